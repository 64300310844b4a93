/*
 * Implements the create-table dialog: a row with the name and schema, a field-type mode box, and
 * column and index grids on tabs that can be swapped for a read-only SQL view. The grids are a
 * view of the TCreateTableForm built from the table creator. ReadGrids copies the widgets into the
 * form, and WriteGrids rebuilds every row from it with writing_ set, so that signal handlers
 * ignore these programmatic changes. OK reads the grids, runs the form's check, builds the SQL and
 * asks the form to create the table. It then shows the outcome in a window-modal message form, and
 * the dialog is accepted only after a success.
 */
#include "ui/create/CreateTableDlg.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

#include "app/Log.h"
#include "db/DBDictionary.h"
#include "platform/Errors.h"
#include "platform/SettingsStore.h"
#include "platform/Text.h"
#include "schema/CreateTableForm.h"
#include "schema/TableCreator.h"
#include "ui/QtText.h"
#include "ui/main/WindowGeometry.h"
#include "ui/sql/SqlEditor.h"
#include "ui/sql/SqlMessageForm.h"

namespace veltrastor::ui {

namespace {

// Set on each row's field-name item: the type the form held for that column when the grid was
// written. ReadGrids reads it back into AutoType.
constexpr int kAutoTypeRole = Qt::UserRole;  // the type a column row was loaded with


QStringList Texts(const StringList& list) {
  QStringList out;
  for (const auto& s : list) out << Q(s);
  return out;
}

// Not auto-default, so pressing Enter while a grid button has focus still goes to OK, the one
// default button.
QPushButton* Button(const char* name, const QString& caption, const QString& hint, QWidget* parent) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  b->setToolTip(hint);
  b->setAutoDefault(false);
  return b;
}

// qobject_cast gives null when the cell holds no widget or a widget that is not a check box.
QCheckBox* CheckCell(QTableWidget* grid, int row, int column) {
  return qobject_cast<QCheckBox*>(grid->cellWidget(row, column));
}

QComboBox* ComboCell(QTableWidget* grid, int row, int column) {
  return qobject_cast<QComboBox*>(grid->cellWidget(row, column));
}

// Gives empty text for a cell that has no item.
QString CellText(QTableWidget* grid, int row, int column) {
  QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text() : QString();
}

}  // namespace

// The size and the saved geometry are applied after Build. If the saved geometry cannot be read,
// the error is logged and the 720x480 size stays.
TCreateTableDlg::TCreateTableDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("CreateTableDlg");
  setWindowTitle("Create Table");
  setSizeGripEnabled(true);
  Build();
  resize(720, 480);
  try {
    RestoreWindowGeometry(*this, TSettingsStore::Default());
  } catch (const std::exception& e) {
    TLog::Global().Error(std::string("Create Table: its saved position could not be read: ") + e.what());
  }
}

TCreateTableDlg::~TCreateTableDlg() = default;

void TCreateTableDlg::Build() {
  auto* nameLabel = new QLabel("&Table Name", this);
  edtTableName_ = new QLineEdit(this);
  edtTableName_->setObjectName("edtTableName");
  edtTableName_->setAccessibleName("Table Name");
  nameLabel->setBuddy(edtTableName_);
  lblSchema_ = new QLabel("&Schema", this);
  lblSchema_->setObjectName("lblSchema");
  cbbSchema_ = new QComboBox(this);
  cbbSchema_->setObjectName("cbbSchema");
  cbbSchema_->setAccessibleName("Schema");
  lblSchema_->setBuddy(cbbSchema_);
  auto* modeLabel = new QLabel("&Field Type ", this);
  cbbFieldTypeMode_ = new QComboBox(this);
  cbbFieldTypeMode_->setObjectName("cbbFieldTypeMode");
  cbbFieldTypeMode_->setAccessibleName("Field Type");
  // Until a creator is set, the only mode offered is auto-detect.
  cbbFieldTypeMode_->addItem(kAutoDetectMode);
  modeLabel->setBuddy(cbbFieldTypeMode_);
  // Choosing a mode re-types the columns, except while writing_ is set.
  connect(cbbFieldTypeMode_, &QComboBox::currentIndexChanged, this, &TCreateTableDlg::FieldTypeModeChosen);

  auto* top = new QGridLayout;
  top->addWidget(nameLabel, 0, 0);
  top->addWidget(edtTableName_, 0, 1);
  top->addWidget(lblSchema_, 0, 2);
  top->addWidget(cbbSchema_, 0, 3);
  top->addWidget(modeLabel, 1, 0);
  top->addWidget(cbbFieldTypeMode_, 1, 1);
  top->setColumnStretch(1, 2);
  top->setColumnStretch(3, 1);

  // Column grid.
  grdColumns_ = new QTableWidget(0, 6, this);
  grdColumns_->setObjectName("grdColumns");
  grdColumns_->setAccessibleName("Columns");
  grdColumns_->setHorizontalHeaderLabels(
      {"Field Name", "Data Type", "Default ", "Not Null", "Primary Key", "Auto Increament"});
  // A single selected cell makes the current row the one that Delete removes.
  grdColumns_->setSelectionBehavior(QAbstractItemView::SelectItems);
  grdColumns_->setSelectionMode(QAbstractItemView::SingleSelection);
  grdColumns_->horizontalHeader()->setSectionResizeMode(kColFieldName, QHeaderView::Stretch);
  grdColumns_->horizontalHeader()->setSectionResizeMode(kColDataType, QHeaderView::Stretch);
  grdColumns_->horizontalHeader()->setSectionResizeMode(kColDefault, QHeaderView::Stretch);
  for (int c : {kColNotNull, kColPrimaryKey, kColAutoIncrement})
    grdColumns_->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
  btnInsertColumn_ = Button("btnInsertColumn", "&Insert Column", "Insert Column", this);
  btnDeleteColumn_ = Button("btnDeleteColumn", "&Delete Column", "Delete Column", this);
  connect(btnInsertColumn_, &QPushButton::clicked, this, [this] { InsertRow(grdColumns_); });
  connect(btnDeleteColumn_, &QPushButton::clicked, this,
          [this] { DeleteRow(grdColumns_, "Please select the COLUMN you want to delete."); });
  auto* columnsPage = new QWidget(this);
  columnsPage->setObjectName("tsColumns");
  auto* columnButtons = new QHBoxLayout;
  columnButtons->addWidget(btnInsertColumn_);
  columnButtons->addWidget(btnDeleteColumn_);
  columnButtons->addStretch(1);
  auto* columnsLayout = new QVBoxLayout(columnsPage);
  columnsLayout->addLayout(columnButtons);
  columnsLayout->addWidget(grdColumns_, 1);

  // Index grid. Its buttons' hints read as the column page's do.
  grdIndexes_ = new QTableWidget(0, 3, this);
  grdIndexes_->setObjectName("grdIndexes");
  grdIndexes_->setAccessibleName("Indexes");
  grdIndexes_->setHorizontalHeaderLabels({"Index Name", "Columns", "Index Type"});
  grdIndexes_->setSelectionMode(QAbstractItemView::SingleSelection);
  grdIndexes_->horizontalHeader()->setSectionResizeMode(kIdxName, QHeaderView::Stretch);
  grdIndexes_->horizontalHeader()->setSectionResizeMode(kIdxColumns, QHeaderView::Stretch);
  grdIndexes_->horizontalHeader()->setSectionResizeMode(kIdxType, QHeaderView::ResizeToContents);
  btnInsertIndex_ = Button("btnInsertIndex", "I&nsert Index", "Insert Column", this);
  btnDeleteIndex_ = Button("btnDeleteIndex", "D&elete Index", "Delete Column", this);
  connect(btnInsertIndex_, &QPushButton::clicked, this, [this] { InsertRow(grdIndexes_); });
  connect(btnDeleteIndex_, &QPushButton::clicked, this,
          [this] { DeleteRow(grdIndexes_, "Please select the INDEX you want to delete."); });
  auto* indexesPage = new QWidget(this);
  indexesPage->setObjectName("tsIndexes");
  auto* indexButtons = new QHBoxLayout;
  indexButtons->addWidget(btnInsertIndex_);
  indexButtons->addWidget(btnDeleteIndex_);
  indexButtons->addStretch(1);
  auto* indexesLayout = new QVBoxLayout(indexesPage);
  indexesLayout->addLayout(indexButtons);
  indexesLayout->addWidget(grdIndexes_, 1);

  pages_ = new QTabWidget(this);
  pages_->setObjectName("pcDesign");
  pages_->addTab(columnsPage, "&Columns");
  pages_->addTab(indexesPage, "Inde&xes");

  synSql_ = new TSqlEditor(this);
  synSql_->setObjectName("synSql");
  synSql_->setAccessibleName("SQL");
  synSql_->setReadOnly(true);

  views_ = new QStackedWidget(this);
  views_->setObjectName("pnlViews");
  views_->addWidget(pages_);
  views_->addWidget(synSql_);

  btnChangeView_ = new QToolButton(this);
  btnChangeView_->setObjectName("btnChangeView");
  btnChangeView_->setAccessibleName("Change View");
  btnChangeView_->setToolTip("Switch between the form and its SQL");
  btnChangeView_->setPopupMode(QToolButton::MenuButtonPopup);
  btnChangeView_->setText("View Form");
  auto* viewMenu = new QMenu(btnChangeView_);
  viewMenu->setObjectName("pmChangeView");
  QAction* viewSql = viewMenu->addAction("View SQL");
  viewSql->setObjectName("actViewSql");
  QAction* viewForm = viewMenu->addAction("View Form");
  viewForm->setObjectName("actViewForm");
  btnChangeView_->setMenu(viewMenu);
  // The menu entries choose a view directly; a click on the button itself toggles between the two.
  connect(viewSql, &QAction::triggered, this, [this] { ShowSql(true); });
  connect(viewForm, &QAction::triggered, this, [this] { ShowSql(false); });
  connect(btnChangeView_, &QToolButton::clicked, this, [this] { ShowSql(!ShowsSql()); });

  okBtn_ = new QPushButton("OK", this);
  okBtn_->setObjectName("OKBtn");
  okBtn_->setDefault(true);
  cancelBtn_ = new QPushButton("Cancel", this);
  cancelBtn_->setObjectName("CancelBtn");
  cancelBtn_->setAutoDefault(false);
  connect(okBtn_, &QPushButton::clicked, this, &TCreateTableDlg::OkClicked);
  connect(cancelBtn_, &QPushButton::clicked, this, &TCreateTableDlg::CancelClicked);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(btnChangeView_);
  bottom->addStretch(1);
  bottom->addWidget(okBtn_);
  bottom->addWidget(cancelBtn_);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(views_, 1);
  layout->addLayout(bottom);

  // Opened with open(), not exec, so OkClicked returns at once. Its finished signal accepts the
  // dialog only when closeAfterMessage_ is set, and the flag is cleared first so the accept
  // happens once.
  sqlMessage_ = new TSqlMessageForm(this);
  sqlMessage_->setWindowModality(Qt::WindowModal);
  connect(sqlMessage_, &QDialog::finished, this, [this] {
    if (closeAfterMessage_) {
      closeAfterMessage_ = false;
      accept();
    }
  });

  setTabOrder(edtTableName_, cbbSchema_);
  setTabOrder(cbbSchema_, cbbFieldTypeMode_);
  setTabOrder(cbbFieldTypeMode_, pages_);
  setTabOrder(pages_, btnChangeView_);
  setTabOrder(btnChangeView_, okBtn_);
  setTabOrder(okBtn_, cancelBtn_);
  // Hidden until SetDictionary or SetSchemas supplies schema names.
  lblSchema_->setVisible(false);
  cbbSchema_->setVisible(false);
}

// Throws when no creator was set; otherwise it returns the form with the grids' current contents
// read in.
TCreateTableForm& TCreateTableDlg::Form() {
  if (!form_) throw Error("TCreateTableDlg: no table creator set");
  ReadGrids();
  return *form_;
}

// Replaces the form. The mode box is refilled under writing_, so the clear and the refill do not
// fire FieldTypeModeChosen. A hidden column marks a feature the kind lacks, and ReadGrids treats
// it as never ticked. With no creator, every column and the index tab stay shown. WriteGrids then
// rebuilds the grids from the new form, or leaves them empty when there is none.
void TCreateTableDlg::SetTableCreator(TTableCreator* creator) {
  creator_ = creator;
  form_ = creator ? std::make_unique<TCreateTableForm>(*creator) : nullptr;
  writing_ = true;
  cbbFieldTypeMode_->clear();
  if (form_) cbbFieldTypeMode_->addItems(Texts(form_->FieldTypeModes()));
  else cbbFieldTypeMode_->addItem(kAutoDetectMode);
  writing_ = false;
  grdColumns_->setColumnHidden(kColDefault, creator && !creator->SupportsDefaultValues());
  grdColumns_->setColumnHidden(kColNotNull, creator && !creator->SupportsNotNull());
  grdColumns_->setColumnHidden(kColAutoIncrement, creator && !creator->SupportsAutoIncrement());
  pages_->setTabVisible(1, !creator || creator->SupportsIndexes());
  WriteGrids();
}

// Without a dictionary, or when the database has no schemas, the box is emptied and hidden, so
// GetSchemaName returns empty.
void TCreateTableDlg::SetDictionary(TDBDictionary* dictionary) {
  dictionary_ = dictionary;
  const bool schemas = dictionary && dictionary->SupportsSchemas();
  if (!schemas) {
    SetSchemas({}, "");
    lblSchema_->setVisible(false);
    cbbSchema_->setVisible(false);
    return;
  }
  // The current schema is the one the connection works in; without one, the default.
  std::string current = dictionary->GetConnection() ? dictionary->GetDatabaseName() : std::string();
  if (current.empty()) current = dictionary->GetDefaultSchema();
  SetSchemas(dictionary->GetSchemaNames(), current);
}

// findText gives -1 for a name not in the list, which leaves no schema chosen. An empty list hides
// the row.
void TCreateTableDlg::SetSchemas(const StringList& names, const std::string& current) {
  cbbSchema_->clear();
  cbbSchema_->addItems(Texts(names));
  cbbSchema_->setCurrentIndex(cbbSchema_->findText(Q(current)));
  const bool shown = !names.Empty();
  lblSchema_->setVisible(shown);
  cbbSchema_->setVisible(shown);
}

void TCreateTableDlg::ChooseSchema(const std::string& schema) {
  cbbSchema_->setCurrentIndex(cbbSchema_->findText(Q(schema)));
}

void TCreateTableDlg::SetTableName(const std::string& name) {
  // The creator cleans the name only when one is set and the dialog is editable.
  edtTableName_->setText(Q(creator_ && !viewOnly_ ? creator_->CleanTableName(name) : name));
}

std::string TCreateTableDlg::GetTableName() const { return S(edtTableName_->text()); }

std::string TCreateTableDlg::GetSchemaName() const {
  // With no items, this returns empty rather than the box's current text.
  return cbbSchema_->count() > 0 ? S(cbbSchema_->currentText()) : std::string();
}

// The grids are read first, so the form still holds the user's edits when it loads the list; the
// column tab is then brought forward.
void TCreateTableDlg::LoadColumnList(const StringList& list) {
  if (!form_) throw Error("TCreateTableDlg.LoadColumnList: no table creator set");
  ReadGrids();
  form_->LoadColumnList(list);
  WriteGrids();
  pages_->setCurrentIndex(0);
}

void TCreateTableDlg::LoadDescription(const TTableInfo& description) {
  if (!form_) throw Error("TCreateTableDlg.LoadDescription: no table creator set");
  // The schema is chosen from the description before the form loads. A name not in the box leaves
  // none chosen.
  const int schema = cbbSchema_->findText(Q(description.SchemaName));
  cbbSchema_->setCurrentIndex(schema);
  form_->LoadDescription(description, !viewOnly_);
  // The name shown is the form's table name after loading, not the description's name as given.
  edtTableName_->setText(Q(form_->TableName));
  WriteGrids();
  pages_->setCurrentIndex(0);
}

// Should be called before loading, because SetTableName and LoadDescription consult viewOnly_.
// WriteGrids then rebuilds the rows, so the type and check widgets take on the new enabled state.
void TCreateTableDlg::SetViewOnly(bool on) {
  viewOnly_ = on;
  for (QPushButton* b : {btnInsertColumn_, btnDeleteColumn_, btnInsertIndex_, btnDeleteIndex_}) b->setVisible(!on);
  edtTableName_->setReadOnly(on);
  // A structure on view: nothing in it can change, not even the types by their mode.
  cbbSchema_->setEnabled(!on);
  cbbFieldTypeMode_->setEnabled(!on);
  const auto triggers = on ? QAbstractItemView::NoEditTriggers
                           : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                 QAbstractItemView::AnyKeyPressed;
  grdColumns_->setEditTriggers(triggers);
  grdIndexes_->setEditTriggers(triggers);
  WriteGrids();
}

// --- grids ---------------------------------------------------------------------------------

void TCreateTableDlg::AddColumnRow(int at) {
  // Inserts row `at` with items for the name and the default, an editable type combo and three
  // check boxes. The combo lists the creator's types, accepts any typed text without adding it,
  // and starts with nothing chosen.
  grdColumns_->insertRow(at);
  auto* name = new QTableWidgetItem;
  grdColumns_->setItem(at, kColFieldName, name);
  grdColumns_->setItem(at, kColDefault, new QTableWidgetItem);
  auto* type = new QComboBox(grdColumns_);
  type->setObjectName("cbbDataType");
  type->setAccessibleName("Data Type");
  type->setEditable(true);
  type->setInsertPolicy(QComboBox::NoInsert);
  if (creator_) type->addItems(Texts(creator_->DataTypes()));
  type->setCurrentIndex(-1);
  type->setEnabled(!viewOnly_);
  grdColumns_->setCellWidget(at, kColDataType, type);
  for (auto [column, name] : {std::pair{kColNotNull, "Not Null"}, std::pair{kColPrimaryKey, "Primary Key"},
                              std::pair{kColAutoIncrement, "Auto Increament"}}) {
    auto* box = new QCheckBox(grdColumns_);
    box->setObjectName(QString("chk") + QString(name).remove(' '));
    box->setAccessibleName(name);
    box->setEnabled(!viewOnly_);
    grdColumns_->setCellWidget(at, column, box);
    // The row is found by searching for the box, because rows shift as others are inserted or
    // deleted. Example: unticking Not Null in row 2 unticks row 2's key and counter boxes. Ticking
    // Primary Key ticks Not Null unless that column is hidden. The cascaded setChecked calls
    // re-enter this handler and change nothing further.
    connect(box, &QCheckBox::toggled, this, [this, box, column](bool on) {
      if (writing_) return;
      for (int r = 0; r < grdColumns_->rowCount(); ++r) {
        if (grdColumns_->cellWidget(r, column) != box) continue;
        // Unticking "Not Null" unticks the key and the counter; ticking either of those
        // ticks "Not Null" (a key column is never NULL).
        if (column == kColNotNull && !on) {
          CheckCell(grdColumns_, r, kColPrimaryKey)->setChecked(false);
          CheckCell(grdColumns_, r, kColAutoIncrement)->setChecked(false);
        } else if (column != kColNotNull && on && !grdColumns_->isColumnHidden(kColNotNull)) {
          CheckCell(grdColumns_, r, kColNotNull)->setChecked(true);
        }
        // The current cell follows the box that was clicked.
        grdColumns_->setCurrentCell(r, column);
      }
    });
  }
}

void TCreateTableDlg::AddIndexRow(int at) {
  grdIndexes_->insertRow(at);
  grdIndexes_->setItem(at, kIdxName, new QTableWidgetItem);
  grdIndexes_->setItem(at, kIdxColumns, new QTableWidgetItem);
  auto* kind = new QComboBox(grdIndexes_);
  kind->setObjectName("cbbIndexType");
  kind->setAccessibleName("Index Type");
  kind->addItems({"UNIQUE", "NON_UNIQUE"});
  // New indexes start as NON_UNIQUE, the second item.
  kind->setCurrentIndex(1);
  kind->setEnabled(!viewOnly_);
  grdIndexes_->setCellWidget(at, kIdxType, kind);
}

void TCreateTableDlg::ReadGrids() {
  // Does nothing without a form. Columns and indexes are rebuilt in grid row order, so the form
  // matches the grids row for row.
  if (!form_) return;
  form_->TableName = S(edtTableName_->text());
  form_->SchemaName = GetSchemaName();
  form_->FieldTypeMode = S(cbbFieldTypeMode_->currentText());
  form_->Columns.clear();
  for (int r = 0; r < grdColumns_->rowCount(); ++r) {
    TCreateColumnRow row;
    row.Name = S(CellText(grdColumns_, r, kColFieldName));
    if (QComboBox* type = ComboCell(grdColumns_, r, kColDataType)) row.Type = S(type->currentText());
    row.Default = S(CellText(grdColumns_, r, kColDefault));
    // Hidden boxes stand for what the kind does not support: never ticked.
    auto ticked = [this, r](int column) {
      return !grdColumns_->isColumnHidden(column) && CheckCell(grdColumns_, r, column) &&
             CheckCell(grdColumns_, r, column)->isChecked();
    };
    row.NotNull = ticked(kColNotNull);
    row.PrimaryKey = ticked(kColPrimaryKey);
    row.AutoIncrement = ticked(kColAutoIncrement);
    // The type loaded for the row travels on the name item and is read back from there.
    if (QTableWidgetItem* item = grdColumns_->item(r, kColFieldName))
      row.AutoType = S(item->data(kAutoTypeRole).toString());
    form_->Columns.push_back(std::move(row));
  }
  form_->Indexes.clear();
  for (int r = 0; r < grdIndexes_->rowCount(); ++r) {
    TCreateIndexRow row;
    row.Name = S(CellText(grdIndexes_, r, kIdxName));
    row.Columns = S(CellText(grdIndexes_, r, kIdxColumns));
    if (QComboBox* kind = ComboCell(grdIndexes_, r, kIdxType)) row.Kind = S(kind->currentText());
    form_->Indexes.push_back(std::move(row));
  }
}

void TCreateTableDlg::WriteGrids() {
  // All widget changes happen under writing_, so no toggle cascade and no mode change runs while
  // rows are built. With no form, both grids stay empty.
  writing_ = true;
  grdColumns_->setRowCount(0);
  grdIndexes_->setRowCount(0);
  if (form_) {
    for (size_t i = 0; i < form_->Columns.size(); ++i) {
      const TCreateColumnRow& row = form_->Columns[i];
      const int r = static_cast<int>(i);
      AddColumnRow(r);
      grdColumns_->item(r, kColFieldName)->setText(Q(row.Name));
      grdColumns_->item(r, kColFieldName)->setData(kAutoTypeRole, Q(row.AutoType));
      ComboCell(grdColumns_, r, kColDataType)->setCurrentText(Q(row.Type));
      grdColumns_->item(r, kColDefault)->setText(Q(row.Default));
      CheckCell(grdColumns_, r, kColNotNull)->setChecked(row.NotNull);
      CheckCell(grdColumns_, r, kColPrimaryKey)->setChecked(row.PrimaryKey);
      CheckCell(grdColumns_, r, kColAutoIncrement)->setChecked(row.AutoIncrement);
    }
    for (size_t i = 0; i < form_->Indexes.size(); ++i) {
      const TCreateIndexRow& row = form_->Indexes[i];
      const int r = static_cast<int>(i);
      AddIndexRow(r);
      grdIndexes_->item(r, kIdxName)->setText(Q(row.Name));
      grdIndexes_->item(r, kIdxColumns)->setText(Q(row.Columns));
      // Any index kind other than exactly "UNIQUE" is shown as NON_UNIQUE.
      ComboCell(grdIndexes_, r, kIdxType)->setCurrentText(Q(row.Kind == "UNIQUE" ? "UNIQUE" : "NON_UNIQUE"));
    }
    // Set under writing_, so the form's mode is shown without re-typing the columns.
    cbbFieldTypeMode_->setCurrentText(Q(form_->FieldTypeMode));
  }
  writing_ = false;
}

void TCreateTableDlg::InsertRow(QTableWidget* grid) {
  // A current row past the end is clamped to the last row. Example: with 3 rows and row 1 current,
  // the new row goes at 2; with no current row, it goes at 0.
  int row = grid->currentRow();
  if (row >= grid->rowCount()) row = grid->rowCount() - 1;
  const int at = grid->rowCount() > 0 && row >= 0 ? row + 1 : 0;
  writing_ = true;
  if (grid == grdColumns_) AddColumnRow(at);
  else AddIndexRow(at);
  writing_ = false;
  grid->setCurrentCell(at, 0);
  grid->setFocus();
}

void TCreateTableDlg::DeleteRow(QTableWidget* grid, const char* message) {
  // Does nothing on an empty grid. With no valid current cell, the user is told to select one.
  if (grid->rowCount() == 0) return;
  int row = grid->currentRow();
  if (row >= grid->rowCount()) row = grid->rowCount() - 1;
  if (row < 0 || !grid->currentIndex().isValid()) {
    Message(message);
    return;
  }
  grid->removeRow(row);
  // The current cell moves to the same index, or to the new last row. Example: deleting row 4 of 5
  // selects the new row 3.
  if (grid->rowCount() > 0) grid->setCurrentCell(std::min(row, grid->rowCount() - 1), 0);
}

void TCreateTableDlg::FieldTypeModeChosen(int) {
  // Ignored while the grids are being written. The grids are read first so the form re-types the
  // user's current columns; only the type combos are written back.
  if (writing_ || !form_) return;
  ReadGrids();
  form_->ApplyFieldTypeMode(S(cbbFieldTypeMode_->currentText()));
  writing_ = true;
  // The loop stops at whichever is shorter, the grid or the form's column list.
  for (int r = 0; r < grdColumns_->rowCount() && r < static_cast<int>(form_->Columns.size()); ++r)
    ComboCell(grdColumns_, r, kColDataType)->setCurrentText(Q(form_->Columns[static_cast<size_t>(r)].Type));
  writing_ = false;
}

// --- views, checks and creating -------------------------------------------------------------

bool TCreateTableDlg::ShowsSql() const { return views_->currentWidget() == synSql_; }

void TCreateTableDlg::ShowSql(bool on) {
  // Going back to the form needs no building.
  if (!on) {
    btnChangeView_->setText("View Form");
    views_->setCurrentWidget(pages_);
    return;
  }
  std::string sql;
  try {
    // Built from the grids' current contents. If building throws, a message is shown and the view
    // stays where it was.
    sql = Form().BuildSqlText();
  } catch (const std::exception& e) {
    Message(Q(std::string("The SQL of table ") + S(edtTableName_->text()) + " cannot be built: " + e.what()));
    return;
  }
  btnChangeView_->setText("View SQL");
  // The editor is made writable only for as long as it takes to set its text.
  synSql_->setReadOnly(false);
  synSql_->setText(Q(sql));
  synSql_->setReadOnly(true);
  views_->setCurrentWidget(synSql_);
}

void TCreateTableDlg::FocusCheck(int control, int row, int column) {
  // Brings up the form view and, for a grid, its tab, then focuses the control the check named. A
  // negative row focuses only the grid. A negative column becomes 0 for the current cell.
  switch (control) {
    case TCreateFormCheck::kTableName:
      views_->setCurrentWidget(pages_);
      btnChangeView_->setText("View Form");
      edtTableName_->setFocus();
      edtTableName_->selectAll();
      break;
    case TCreateFormCheck::kColumns:
    case TCreateFormCheck::kIndexes: {
      QTableWidget* grid = control == TCreateFormCheck::kColumns ? grdColumns_ : grdIndexes_;
      views_->setCurrentWidget(pages_);
      btnChangeView_->setText("View Form");
      pages_->setCurrentIndex(control == TCreateFormCheck::kColumns ? 0 : 1);
      grid->setFocus();
      if (row >= 0) {
        grid->setCurrentCell(row, std::max(column, 0));
        grid->scrollToItem(grid->item(row, 0));
        if (QWidget* cell = grid->cellWidget(row, column)) cell->setFocus();
      }
      break;
    }
    default:
      break;
  }
}

void TCreateTableDlg::Message(const QString& text) {
  // Window-modal over the dialog, without a loop of its own; the focus set by a check returns
  // when it closes.
  QWidget* focus = QApplication::focusWidget();
  auto* box = new QMessageBox(QMessageBox::Warning, "Create Table", text, QMessageBox::Ok, this);
  box->setObjectName("msgCreateTable");
  box->setAttribute(Qt::WA_DeleteOnClose);
  // Only focus inside this dialog is restored. QPointer turns null if that widget is deleted
  // before the box closes.
  QPointer<QWidget> back(focus && isAncestorOf(focus) ? focus : nullptr);
  connect(box, &QMessageBox::finished, this, [this, back] {
    activateWindow();
    if (back) back->setFocus();
  });
  box->open();
}

void TCreateTableDlg::OkClicked() {
  // A view-only dialog just closes, with created_ false.
  if (viewOnly_) {
    created_ = false;
    accept();
    return;
  }
  created_ = false;
  if (!form_) {
    Message("No table creator is set: the table cannot be created.");
    return;
  }
  ReadGrids();
  const TCreateFormCheck check = form_->Check();
  if (!check.Passed()) {
    // The check may have unticked a primary key.
    writing_ = true;
    // Only the reported row's primary-key box is set back from the form.
    if (check.Focus == TCreateFormCheck::kColumns && check.Row >= 0)
      CheckCell(grdColumns_, check.Row, kColPrimaryKey)
          ->setChecked(form_->Columns[static_cast<size_t>(check.Row)].PrimaryKey);
    writing_ = false;
    FocusCheck(check.Focus, check.Row, check.Column);
    Message(Q(check.Message));
    return;
  }
  const std::string table = Trim(form_->TableName);
  std::string sql;
  // Building first means a statement that cannot be built is reported before anything runs.
  try {
    sql = form_->BuildSqlText();
  } catch (const std::exception& e) {
    Message(Q("Table " + Trim(table) + " cannot be created: " + e.what()));
    return;
  }
  bool ok = false;
  std::string failure;
  // An exception from Create is kept as the failure text, so a thrown error and a false result
  // both end in the failure message and a log line.
  try {
    ok = form_->Create();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  TLog::Global().Info(std::string("TCreateTableDlg: table ") + Trim(table) + (ok ? " created" : " not created") +
                      (failure.empty() ? "" : ": " + failure));
  created_ = ok;
  // The second argument is true on failure; the form's SQL text is shown with the outcome.
  sqlMessage_->ShowMessageText(ok ? "Table created." : Q("Table create failed.\n" + failure), !ok);
  sqlMessage_->ShowSql(Q(form_->SqlText()));
  // The dialog closes once the message is read when the table was created; otherwise it stays
  // with everything the user entered.
  closeAfterMessage_ = ok;
  // Returns at once. On failure the dialog stays open behind the window-modal message, with every
  // entry kept.
  sqlMessage_->open();
}

void TCreateTableDlg::CancelClicked() {
  created_ = false;
  reject();
}

int TCreateTableDlg::exec() {
  // Both flags are reset, so each run starts as not created and will not close after a message
  // left over from an earlier run.
  created_ = false;
  closeAfterMessage_ = false;
  return QDialog::exec();
}

void TCreateTableDlg::done(int result) {
  // Accept and reject both end here, so the geometry is saved on every close. A save error is
  // logged, and the dialog closes anyway.
  try {
    SaveWindowGeometry(*this, TSettingsStore::Default());
  } catch (const std::exception& e) {
    TLog::Global().Error(std::string("Create Table: its position could not be saved: ") + e.what());
  }
  QDialog::done(result);
}

}  // namespace veltrastor::ui
