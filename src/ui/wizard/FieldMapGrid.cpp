/*
 * Edits a list of field-map rows in a table. SetRows builds one row of items for each
 * TFieldMapRow, the delegate supplies the combo-box and line editors, and RowAt and Rows read the
 * cells back. Each row also shows values from sample_. Once SetPreviewContext has given a source
 * and a destination, each row shows a preview from PreviewFieldMapRow, and its text is cached in
 * previewTexts_. Changes the grid makes itself run with updating_ raised, so OnItemChanged ignores
 * them. User edits to Include, target, format or NULLIF emit RowsEdited, and a target edit also
 * emits TargetFieldChosen.
 */
#include "ui/wizard/FieldMapGrid.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <QStyledItemDelegate>
#include <exception>

#include "session/FieldMapRules.h"
#include "session/SourceOptions.h"
#include "ui/QtText.h"
#include "ui/wizard/FieldFormatDlg.h"

namespace veltrastor::ui {

namespace {

// A value on one line: line breaks shown as a return sign.
QString OneLine(const std::string& v) {
  QString s = Q(v);
  // "\r\n" is replaced before the lone characters so that a Windows line break becomes one return
  // sign, not two: "a\r\nb" gives "a", the sign, then "b".
  s.replace("\r\n", QString(QChar(0x21B5))).replace('\n', QChar(0x21B5)).replace('\r', QChar(0x21B5));
  return s;
}

// A sample value: an empty one is shown as "(empty)".
QString ShownValue(const std::string& v) { return v.empty() ? QStringLiteral("(empty)") : OneLine(v); }

}  // namespace

// The cell editors: a list of the target fields (empty allowed), an editable list of the
// formats, a line for the NULLIF text. Each editor is named after its column and row, so that
// assistive technology and tests find it.
class TFieldMapDelegate : public QStyledItemDelegate {
 public:
  // Parented to the grid, so the grid deletes it; grid_ lets the editors read the grid's lists and
  // cells.
  explicit TFieldMapDelegate(TFieldMapGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The header item or the row's source item may be missing; the accessible name then uses empty
    // text for it.
    const QString caption =
        grid_->horizontalHeaderItem(index.column()) ? grid_->horizontalHeaderItem(index.column())->text() : QString();
    const QString source = grid_->item(index.row(), TFieldMapGrid::ColSource)
                               ? grid_->item(index.row(), TFieldMapGrid::ColSource)->text()
                               : QString();
    QWidget* editor = nullptr;
    if (index.column() == TFieldMapGrid::ColTarget || index.column() == TFieldMapGrid::ColFormat) {
      auto* box = new QComboBox(parent);
      const bool target = index.column() == TFieldMapGrid::ColTarget;
      box->setObjectName(target ? "cbbTableField" : "cbbFieldFormat");
      // The target list is not editable and starts with an empty entry, so a field can be cleared;
      // the format list accepts typed text.
      box->setEditable(!target);
      if (target) box->addItem(QString());
      // The lists are read each time an editor is made, so a later SetTargetFields or SetFormats
      // shows up in the next editor opened.
      for (const std::string& s : target ? Fields() : Formats()) box->addItem(Q(s));
      if (!target) {
        // Typed text stays as typed (the list is there for choosing).
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setCompleter(nullptr);
      }
      // A choice from the list is taken at once (typing is taken on Enter or when leaving).
      connect(box, &QComboBox::activated, this, [this, box] {
        // createEditor is const, but commitData and closeEditor are signals that need a non-const
        // sender, hence the cast.
        auto* self = const_cast<TFieldMapDelegate*>(this);
        emit self->commitData(box);
        emit self->closeEditor(box, QAbstractItemDelegate::NoHint);
      });
      editor = box;
    } else {
      editor = QStyledItemDelegate::createEditor(parent, option, index);
      if (editor) editor->setObjectName("edtNullIf");
    }
    // For example "Table Field of Name" for the target cell of the source column "Name".
    if (editor) editor->setAccessibleName(caption + " of " + source);
    return editor;
  }

  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
      const QString text = index.data(Qt::EditRole).toString();
      // MatchFixedString compares without case, so a cell holding "yyyy-mm-dd" selects a
      // "YYYY-MM-DD" entry, and the list's spelling is what setModelData writes back.
      const int at = box->findText(text, Qt::MatchFixedString);
      // A name that is not in the target list selects index 0, the empty entry, so committing that
      // editor clears the field.
      if (at >= 0)
        box->setCurrentIndex(at);
      else if (box->isEditable())
        box->setEditText(text);
      else
        box->setCurrentIndex(0);
      // Typing on the cell replaces what it held, as in a spreadsheet.
      if (box->lineEdit()) box->lineEdit()->selectAll();
      return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
  }

  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
      // currentText covers both an entry chosen from the list and text typed into the editable
      // format box.
      model->setData(index, box->currentText(), Qt::EditRole);
      return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
  }

 private:
  // Reads the grid's private lists through the friend declaration in the header.
  std::vector<std::string> Fields() const { return grid_->targetFields_.Items(); }
  std::vector<std::string> Formats() const { return grid_->formats_.Items(); }

  TFieldMapGrid* grid_;
};

TFieldMapGrid::TFieldMapGrid(QWidget* parent) : QTableWidget(parent) {
  setObjectName("grdFields");
  setAccessibleName("Columns Map");
  setColumnCount(ColCount);
  SetCaptions(TCaptions::ColumnsMap);
  setItemDelegate(new TFieldMapDelegate(this));
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // Editing starts on a double click, F2, any key or a click on a selected cell; edit() takes a
  // double click on a format cell for itself.
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
  setTabKeyNavigation(true);
  setWordWrap(false);
  horizontalHeader()->setSectionResizeMode(ColInclude, QHeaderView::ResizeToContents);
  horizontalHeader()->setStretchLastSection(true);
  setColumnWidth(ColSource, 140);
  setColumnWidth(ColTarget, 150);
  setColumnWidth(ColFormat, 170);
  setColumnWidth(ColSample, 200);
  // The format column stays hidden until SetFormats gets a non-empty list, and NULLIF stays hidden
  // until SetShowsNullIf(true).
  setColumnHidden(ColFormat, true);
  setColumnHidden(ColNullIf, true);
  connect(this, &QTableWidget::itemChanged, this, &TFieldMapGrid::OnItemChanged);
}

TFieldMapGrid::~TFieldMapGrid() = default;

void TFieldMapGrid::SetCaptions(TCaptions captions) {
  const bool page = captions == TCaptions::ColumnsMap;
  // The seven labels follow the Column enum order, from ColInclude to ColPreview.
  setHorizontalHeaderLabels({"Include", page ? "File Column" : "Source Field",
                             page ? "Table Field" : "Destination Field", page ? "Date/Number Format" : "Date Format",
                             "NULLIF", "Sample Values", "Converted Values"});
}

void TFieldMapGrid::SetShowsNullIf(bool shown) {
  showsNullIf_ = shown;
  setColumnHidden(ColNullIf, !shown);
}

void TFieldMapGrid::SetTargetFields(const StringList& fields) { targetFields_ = fields; }

void TFieldMapGrid::SetFormats(const StringList& formats) {
  formats_ = formats;
  UpdateFormatColumn();
}

void TFieldMapGrid::UpdateFormatColumn() { setColumnHidden(ColFormat, formats_.Empty()); }

void TFieldMapGrid::SetRows(const std::vector<TFieldMapRow>& rows) {
  ++updating_;
  // Shrinking to zero first drops every old item, so each row gets fresh items.
  setRowCount(0);
  setRowCount(static_cast<int>(rows.size()));
  // previewTexts_ gets one entry per row before RefreshAll, because RefreshPreview writes by row
  // index.
  previewTexts_.assign(rows.size(), std::string());
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const TFieldMapRow& row = rows[static_cast<size_t>(r)];
    auto* include = new QTableWidgetItem();
    include->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    include->setCheckState(row.Include ? Qt::Checked : Qt::Unchecked);
    // Flag rides in the Include item's UserRole and is not shown, so RowAt returns it as it came
    // in.
    include->setData(Qt::UserRole, row.Flag);
    include->setData(Qt::AccessibleTextRole, "Include " + Q(row.SourceName));
    setItem(r, ColInclude, include);
    auto* source = new QTableWidgetItem(Q(row.SourceName));
    source->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    setItem(r, ColSource, source);
    setItem(r, ColTarget, new QTableWidgetItem(Q(row.TargetName)));
    setItem(r, ColFormat, new QTableWidgetItem(Q(row.Format)));
    setItem(r, ColNullIf, new QTableWidgetItem(Q(row.NullIf)));
    for (int c : {int(ColSample), int(ColPreview)}) {
      auto* shown = new QTableWidgetItem();
      shown->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      setItem(r, c, shown);
    }
  }
  RefreshAll();
  --updating_;
}

// Needs every cell of row r to hold an item, as SetRows builds them.
TFieldMapRow TFieldMapGrid::RowAt(int r) const {
  TFieldMapRow row;
  row.Include = item(r, ColInclude)->checkState() == Qt::Checked;
  row.Flag = item(r, ColInclude)->data(Qt::UserRole).toBool();
  row.SourceName = S(item(r, ColSource)->text());
  row.TargetName = S(item(r, ColTarget)->text());
  row.Format = S(item(r, ColFormat)->text());
  row.NullIf = S(item(r, ColNullIf)->text());
  return row;
}

std::vector<TFieldMapRow> TFieldMapGrid::Rows() const {
  std::vector<TFieldMapRow> rows;
  for (int r = 0; r < rowCount(); ++r) rows.push_back(RowAt(r));
  return rows;
}

// Emits no RowsEdited: updating_ masks the format cell's change, so callers that act for the user
// emit it themselves.
void TFieldMapGrid::SetRowFormat(int row, const std::string& format) {
  if (row < 0 || row >= rowCount()) return;
  ++updating_;
  item(row, ColFormat)->setText(Q(format));
  RefreshPreview(row);
  --updating_;
}

void TFieldMapGrid::SetSample(const TSampleRows& sample) {
  sample_ = sample;
  ++updating_;
  RefreshAll();
  --updating_;
}

void TFieldMapGrid::SetPreviewContext(TSourceOptions* source, TDestOptions* dest) {
  source_ = source;
  dest_ = dest;
  ++updating_;
  for (int r = 0; r < rowCount(); ++r) RefreshPreview(r);
  --updating_;
}

void TFieldMapGrid::SetPreviewCount(int count) {
  // Clamped to at least one, so 0 or -5 becomes 1.
  previewCount_ = count < 1 ? 1 : count;
  ++updating_;
  RefreshAll();
  --updating_;
}

void TFieldMapGrid::SelectAll(bool include) {
  ++updating_;
  // Ticks are set with updating_ raised, so OnItemChanged emits nothing per row; one RowsEdited
  // follows the loop.
  for (int r = 0; r < rowCount(); ++r) item(r, ColInclude)->setCheckState(include ? Qt::Checked : Qt::Unchecked);
  --updating_;
  emit RowsEdited();
}

void TFieldMapGrid::SelectGridRow(int row) {
  if (row < 0 || row >= rowCount()) return;
  // Putting the current cell in the target column lets typing after a check message edit the field
  // at once.
  setCurrentCell(row, ColTarget);
  selectRow(row);
  scrollToItem(item(row, ColTarget));
  setFocus(Qt::OtherFocusReason);
}

void TFieldMapGrid::DetectRowFormat(int row) {
  if (row < 0 || row >= rowCount() || !dest_ || !source_) return;
  const std::string target = S(item(row, ColTarget)->text());
  std::string format;
  try {
    // The row index is used as the source column index, as RefreshSampleColumn does with
    // SampleColumn.
    format = DetectFieldFormat(*dest_, target, static_cast<size_t>(row), source_->SampleRows());
  } catch (const std::exception& e) {
    // Shown in the row's preview: the format stays as it was.
    item(row, ColPreview)->setText(Q(std::string("format detection failed: ") + e.what()));
    item(row, ColPreview)->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
    return;
  }
  SetRowFormat(row, format);
}

bool TFieldMapGrid::EditRowFormat(int row) {
  if (row < 0 || row >= rowCount()) return false;
  TFieldFormatDlg dialog(this);
  dialog.SetRow(source_, dest_, row, RowAt(row), formats_);
  if (dialog.exec() != QDialog::Accepted) return false;
  // SetRowFormat masks the cell change with updating_, so RowsEdited is emitted here, once, after
  // OK.
  SetRowFormat(row, dialog.Format());
  emit RowsEdited();
  return true;
}

std::string TFieldMapGrid::PreviewText(int row) const {
  if (row < 0 || static_cast<size_t>(row) >= previewTexts_.size()) return "";
  return previewTexts_[static_cast<size_t>(row)];
}

bool TFieldMapGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
  // With a preview context, a double click on a format cell opens the dialog instead of the inline
  // list, and false tells the view that no editor opened. Without a context, the inline editor is
  // used.
  if (index.isValid() && index.column() == ColFormat && trigger == QAbstractItemView::DoubleClicked && dest_ &&
      source_) {
    EditRowFormat(index.row());
    return false;
  }
  return QTableWidget::edit(index, trigger, event);
}

void TFieldMapGrid::contextMenuEvent(QContextMenuEvent* event) {
  // A mouse click takes the row under the pointer (-1 over empty space); the Menu key takes the
  // current row.
  const int row = event->reason() == QContextMenuEvent::Mouse ? rowAt(event->pos().y()) : currentRow();
  QMenu menu(this);
  QAction* format = menu.addAction("Field &Format...");
  format->setObjectName("actFieldFormat");
  QAction* detect = menu.addAction("&Detect Format");
  detect->setObjectName("actDetectFormat");
  // Both actions are disabled when there is no row, when the context is missing or when no formats
  // are set.
  const bool usable = row >= 0 && dest_ && source_;
  format->setEnabled(usable && !formats_.Empty());
  detect->setEnabled(usable && !formats_.Empty());
  QAction* chosen = menu.exec(event->globalPos());
  if (chosen == format) {
    EditRowFormat(row);
  } else if (chosen == detect) {
    DetectRowFormat(row);
    // RowsEdited follows a detection whether or not it succeeded.
    emit RowsEdited();
  }
}

void TFieldMapGrid::OnItemChanged(QTableWidgetItem* changed) {
  // updating_ above zero means the grid itself wrote the cell.
  if (updating_ > 0 || !changed) return;
  const int row = changed->row();
  switch (changed->column()) {
    case ColInclude:
      emit RowsEdited();
      break;
    case ColTarget:
      ++updating_;
      RefreshPreview(row);
      --updating_;
      emit TargetFieldChosen(row);
      emit RowsEdited();
      break;
    case ColFormat:
    case ColNullIf:
      ++updating_;
      RefreshPreview(row);
      --updating_;
      emit RowsEdited();
      break;
    default:
      break;
  }
}

void TFieldMapGrid::RefreshAll() {
  // Keeps previewTexts_ as long as the table when the row count changed outside SetRows.
  previewTexts_.resize(static_cast<size_t>(rowCount()));
  for (int r = 0; r < rowCount(); ++r) {
    RefreshSampleColumn(r);
    RefreshPreview(r);
  }
}

void TFieldMapGrid::RefreshSampleColumn(int row) {
  // With previewCount_ 3 and values "a", "", "b", "c", the cell shows "a | (empty) | b" and the
  // tool tip shows all four, one per line.
  const std::vector<std::string> values = SampleColumn(sample_, static_cast<size_t>(row));
  QStringList shown, all;
  for (size_t i = 0; i < values.size(); ++i) {
    if (static_cast<int>(i) < previewCount_) shown << ShownValue(values[i]);
    all << ShownValue(values[i]);
  }
  QTableWidgetItem* cell = item(row, ColSample);
  cell->setText(shown.join(" | "));
  cell->setToolTip(all.join("\n"));
}

void TFieldMapGrid::RefreshPreview(int row) {
  QTableWidgetItem* cell = item(row, ColPreview);
  if (!cell) return;
  // The icon and refused count are reset first, so a row that lost its target or its refusals
  // shows neither.
  cell->setIcon(QIcon());
  cell->setData(Qt::UserRole, 0);
  std::string text, tip;
  const TFieldMapRow current = RowAt(row);
  if (!source_ || !dest_ || current.TargetName.empty()) {
    cell->setText(QString());
    // The tool tip explains an empty preview only when a destination is set and the target is
    // empty; a missing context gives no tip.
    cell->setToolTip(current.TargetName.empty() && dest_ ? "no target field: the column is not written" : "");
    previewTexts_[static_cast<size_t>(row)].clear();
    return;
  }
  size_t refused = 0;
  try {
    const TFieldPreview p =
        PreviewFieldMapRow(*source_, *dest_, static_cast<size_t>(row), current, static_cast<size_t>(previewCount_));
    refused = p.RefusedCount();
    std::vector<std::string> parts;
    if (!p.Note.empty()) tip = p.Note + "\n";
    for (const TValuePreview& v : p.Values) {
      // For two values where the second is refused with reason R, the cell reads "W | refused
      // (R)". The tool tip gives Note first, then "s -> W" and "(empty) -> refused: R" on separate
      // lines.
      parts.push_back(v.Refused ? "refused" : S(OneLine(v.Written)));
      tip += (v.Source.empty() ? std::string("(empty)") : v.Source) + " -> " +
             (v.Refused ? "refused: " + v.Reason : v.Written) + "\n";
    }
    for (size_t i = 0; i < parts.size(); ++i) text += (i ? " | " : "") + parts[i];
    if (refused > 0) {
      // The first reason is in the cell itself, every reason in the tool tip.
      for (const TValuePreview& v : p.Values)
        if (v.Refused) {
          text += "  (" + v.Reason + ")";
          break;
        }
    }
  } catch (const std::exception& e) {
    // A failed preview puts its message in both the cell and the tool tip and counts as one
    // refusal, so the warning icon shows.
    text = std::string("no preview: ") + e.what();
    tip = text;
    refused = 1;
  }
  // Only the last line's newline is dropped; inner lines keep theirs.
  if (!tip.empty() && tip.back() == '\n') tip.pop_back();
  cell->setText(Q(text));
  cell->setToolTip(Q(tip));
  cell->setData(Qt::AccessibleDescriptionRole, Q(tip));
  // UserRole holds the refused count, which is 0 after the reset above when nothing was refused.
  cell->setData(Qt::UserRole, static_cast<int>(refused));
  if (refused > 0) cell->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
  previewTexts_[static_cast<size_t>(row)] = text;
}

}  // namespace veltrastor::ui
