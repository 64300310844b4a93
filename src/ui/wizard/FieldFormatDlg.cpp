/*
 * A dialog for one field-map row's format: it shows the row's source column and target field, lets
 * the user type or pick a format, and previews how the source's sample values would be written
 * with it. SetRow loads the row and the offered formats, and Detect proposes a format from the
 * samples. Each edit of the format text reruns PreviewFieldMapRow and refills the grid and the
 * note; Format returns the trimmed text for the caller to read after OK. The window's geometry is
 * restored on construction and saved in done.
 */
#include "ui/wizard/FieldFormatDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <exception>

#include "app/Log.h"
#include "platform/SettingsStore.h"
#include "session/FieldMapRules.h"
#include "session/SourceOptions.h"
#include "ui/QtText.h"
#include "ui/main/WindowGeometry.h"

namespace veltrastor::ui {

TFieldFormatDlg::TFieldFormatDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("dlgFieldFormat");
  setWindowTitle("Field Format");

  sourceLabel_ = new QLabel(this);
  sourceLabel_->setObjectName("lblSourceColumn");
  targetLabel_ = new QLabel(this);
  targetLabel_->setObjectName("lblTargetField");
  format_ = new QComboBox(this);
  format_->setObjectName("cbbFormat");
  format_->setEditable(true);
  // NoInsert means typing never adds entries to the list of offered formats.
  format_->setInsertPolicy(QComboBox::NoInsert);
  format_->setCompleter(nullptr);  // typed text stays as typed: the preview shows what it means
  format_->setAccessibleName("Format");
  format_->setMinimumContentsLength(24);
  detect_ = new QPushButton("&Detect", this);
  detect_->setObjectName("btnDetect");
  // Not auto-default, so Enter still accepts the dialog after Detect had focus.
  detect_->setAutoDefault(false);
  noteLabel_ = new QLabel(this);
  noteLabel_->setObjectName("lblFormatNote");
  noteLabel_->setWordWrap(true);
  noteLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  preview_ = new QTableWidget(0, 3, this);
  preview_->setObjectName("grdFormatPreview");
  preview_->setAccessibleName("Converted Values");
  preview_->setHorizontalHeaderLabels({"Sample Value", "Written Value", "Reason"});
  preview_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  preview_->setSelectionBehavior(QAbstractItemView::SelectRows);
  preview_->setWordWrap(false);
  preview_->horizontalHeader()->setStretchLastSection(true);
  preview_->setColumnWidth(0, 150);
  preview_->setColumnWidth(1, 150);

  auto* formatRow = new QHBoxLayout();
  formatRow->addWidget(format_, 1);
  formatRow->addWidget(detect_);
  auto* form = new QFormLayout();
  form->addRow("Source column:", sourceLabel_);
  form->addRow("Target field:", targetLabel_);
  auto* formatLabel = new QLabel("&Format:", this);
  formatLabel->setBuddy(format_);
  form->addRow(formatLabel, formatRow);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("btnOK");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("btnCancel");
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(noteLabel_);
  layout->addWidget(preview_, 1);
  layout->addWidget(buttons);

  connect(format_, &QComboBox::editTextChanged, this, [this] { RefreshPreview(); });
  connect(detect_, &QPushButton::clicked, this, &TFieldFormatDlg::Detect);

  // A default size, replaced by the saved geometry when it can be read; a read failure is logged
  // and the default is kept.
  resize(720, 440);
  try {
    RestoreWindowGeometry(*this, TSettingsStore::Default());
  } catch (const std::exception& e) {
    TLog::Global().Error(std::string("Field Format: its saved position could not be read: ") + e.what());
  }
}

TFieldFormatDlg::~TFieldFormatDlg() = default;

void TFieldFormatDlg::SetRow(TSourceOptions* source, TDestOptions* dest, int column, const TFieldMapRow& row,
                             const StringList& formats) {
  // The pointers are borrowed, not owned. Without a source or a target, or with a negative column,
  // the preview stays empty and Detect does nothing.
  source_ = source;
  dest_ = dest;
  column_ = column;
  row_ = row;
  sourceLabel_->setText(Q(row.SourceName));
  targetLabel_->setText(row.TargetName.empty() ? QStringLiteral("(none)") : Q(row.TargetName));
  // Signals are blocked while the list and text are replaced, so the preview runs once at the end
  // rather than for each change.
  format_->blockSignals(true);
  format_->clear();
  for (const std::string& f : formats) format_->addItem(Q(f));
  format_->setEditText(Q(row.Format));
  format_->blockSignals(false);
  // Detect also needs a target field to detect a format for.
  detect_->setEnabled(source_ && dest_ && !row.TargetName.empty());
  RefreshPreview();
}

// Surrounding spaces are dropped, so "  x " gives "x"; the preview uses this same trimmed text.
std::string TFieldFormatDlg::Format() const { return format_->currentText().trimmed().toStdString(); }

// Setting the edit text emits editTextChanged, which refreshes the preview.
void TFieldFormatDlg::SetFormat(const std::string& format) { format_->setEditText(Q(format)); }

void TFieldFormatDlg::Detect() {
  if (!source_ || !dest_ || column_ < 0) return;
  try {
    // The detected format replaces the typed text and, through it, the preview. On failure the
    // text stays and the note gives the reason.
    SetFormat(DetectFieldFormat(*dest_, row_.TargetName, static_cast<size_t>(column_), source_->SampleRows()));
  } catch (const std::exception& e) {
    noteLabel_->setText(Q(std::string("The format could not be detected: ") + e.what()));
  }
}

void TFieldFormatDlg::RefreshPreview() {
  // The grid and note are cleared first, so an early return or an exception leaves no stale rows.
  preview_->setRowCount(0);
  noteLabel_->clear();
  if (!source_ || !dest_ || column_ < 0) return;
  // A copy of the row with the typed format is previewed; row_ keeps the format it was set with.
  TFieldMapRow row = row_;
  row.Format = Format();
  try {
    const TFieldPreview p = PreviewFieldMapRow(*source_, *dest_, static_cast<size_t>(column_), row);
    if (!p.FieldType.empty()) targetLabel_->setText(Q(p.Field + " (" + p.FieldType + ")"));
    // For example, note "Date" with 2 of 10 samples refused gives "Date. 2 of 10 sample values
    // would be refused."
    std::string note = p.Note.empty() ? "" : p.Note + ".";
    if (p.RefusedCount() > 0)
      note += (note.empty() ? "" : " ") + std::to_string(p.RefusedCount()) + " of " + std::to_string(p.Values.size()) +
              " sample values would be refused.";
    noteLabel_->setText(Q(note));
    preview_->setRowCount(static_cast<int>(p.Values.size()));
    const QIcon warning = style()->standardIcon(QStyle::SP_MessageBoxWarning);
    for (int r = 0; r < static_cast<int>(p.Values.size()); ++r) {
      const TValuePreview& v = p.Values[static_cast<size_t>(r)];
      // An empty sample shows as "(empty)"; a refused value shows as "refused" with a warning icon
      // and the reason as its tooltip.
      auto* source = new QTableWidgetItem(v.Source.empty() ? QStringLiteral("(empty)") : Q(v.Source));
      auto* written = new QTableWidgetItem(v.Refused ? QStringLiteral("refused") : Q(v.Written));
      auto* reason = new QTableWidgetItem(Q(v.Reason));
      if (v.Refused) {
        written->setIcon(warning);
        written->setToolTip(Q(v.Reason));
        reason->setToolTip(Q(v.Reason));
      }
      preview_->setItem(r, 0, source);
      preview_->setItem(r, 1, written);
      preview_->setItem(r, 2, reason);
    }
  } catch (const std::exception& e) {
    noteLabel_->setText(Q(std::string("No preview: ") + e.what()));
  }
}

// accept and reject both end here, so the geometry is saved however the dialog ends; a failure to
// save is logged and the dialog still closes.
void TFieldFormatDlg::done(int result) {
  try {
    SaveWindowGeometry(*this, TSettingsStore::Default());
  } catch (const std::exception& e) {
    TLog::Global().Error(std::string("Field Format: its position could not be saved: ") + e.what());
  }
  QDialog::done(result);
}

}  // namespace veltrastor::ui
