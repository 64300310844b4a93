/*
 * Builds and drives the one-table target page: schema and table lists, the load type with an
 * update key that is shown only for some load types, and the column-map grid. Bind stores pointers
 * to the session's source options and table destination options, and every later method reads or
 * writes through them, so Bind must run before LoadSessionOptions, SourceChanged or any table
 * change. TableChanged is the hub. It stores the page into the destination options, rereads the
 * target structure and key candidates, and refills the update-key list and the grid, mapping rows
 * automatically on request. Refills from code run under TLoadGuard, so handlers that check
 * Loading() neither call TableChanged again nor emit OptionsChanged.
 */
#include "ui/wizard/SetTableDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <exception>

#include "app/Log.h"
#include "db/DBDictionary.h"
#include "db/DBObjectFactory.h"
#include "platform/Text.h"
#include "schema/TableStruct.h"
#include "session/ConvertSession.h"
#include "session/DestOptions.h"
#include "session/FieldMapRules.h"
#include "session/SetOptions.h"
#include "session/SourceOptions.h"
#include "ui/QtText.h"
#include "ui/create/CreateTableCommand.h"
#include "ui/wizard/FieldMapGrid.h"

namespace veltrastor::ui {

namespace {

// findText with MatchFixedString matches the whole text without regard to case; when nothing
// matches it returns -1, and setCurrentIndex(-1) leaves the box with no current item, so its
// currentText is empty.
void SelectText(QComboBox* box, const std::string& text) { box->setCurrentIndex(box->findText(Q(text), Qt::MatchFixedString)); }
}  // namespace

TSetTableDlg::TSetTableDlg(QWidget* parent) : TSessionPageDlg(parent) {
  setObjectName("SetTableDlg");
  schemaLabel_ = new QLabel("&Schema", PageArea());
  schemaLabel_->setObjectName("lblDestSchema");
  schema_ = new QComboBox(PageArea());
  schema_->setObjectName("cbbDestSchema");
  schemaLabel_->setBuddy(schema_);
  table_ = new QComboBox(PageArea());
  table_->setObjectName("cbbDestTable");
  table_->setMinimumContentsLength(24);
  auto* tableLabel = new QLabel("&Table", PageArea());
  tableLabel->setBuddy(table_);
  newTable_ = new QPushButton("Create &New Table", PageArea());
  newTable_->setObjectName("btnNewTable");
  refresh_ = new QPushButton("&Refresh Tables", PageArea());
  refresh_->setObjectName("btnRefreshTables");
  loadType_ = new QComboBox(PageArea());
  loadType_->setObjectName("cbbLoadType");
  for (const std::string& m : LoadTypeChoices()) loadType_->addItem(Q(m));
  auto* loadLabel = new QLabel("&Load Type ", PageArea());
  loadLabel->setBuddy(loadType_);
  updateKey_ = new QComboBox(PageArea());
  updateKey_->setObjectName("cbbUpdateKey");
  updateKey_->setMinimumContentsLength(16);
  updateKeyLabel_ = new QLabel("Update &Key", PageArea());
  updateKeyLabel_->setObjectName("lblUpdateKey");
  updateKeyLabel_->setBuddy(updateKey_);

  auto* top = new QGridLayout;
  top->addWidget(schemaLabel_, 0, 0);
  top->addWidget(schema_, 0, 1);
  top->addWidget(tableLabel, 1, 0);
  top->addWidget(table_, 1, 1);
  top->addWidget(newTable_, 1, 2);
  top->addWidget(refresh_, 1, 3);
  top->addWidget(loadLabel, 2, 0);
  top->addWidget(loadType_, 2, 1);
  top->addWidget(updateKeyLabel_, 2, 2, Qt::AlignRight);
  top->addWidget(updateKey_, 2, 3);
  top->setColumnStretch(1, 1);
  PageLayout()->addLayout(top);

  auto* mapLabel = new QLabel("Columns Map", PageArea());
  grid_ = new TFieldMapGrid(PageArea());
  mapLabel->setBuddy(grid_);
  selectAll_ = new QPushButton("Select &All", PageArea());
  selectAll_->setObjectName("btnSelectAll");
  selectNone_ = new QPushButton("Select N&one", PageArea());
  selectNone_->setObjectName("btnSelectNone");
  auto* mapRow = new QHBoxLayout;
  mapRow->addWidget(mapLabel);
  mapRow->addStretch(1);
  mapRow->addWidget(selectAll_);
  mapRow->addWidget(selectNone_);
  PageLayout()->addLayout(mapRow);
  PageLayout()->addWidget(grid_, 1);
  resize(fontMetrics().averageCharWidth() * 150, fontMetrics().height() * 38);

  // activated is emitted for user choices only, so these handlers do not react to the lists being
  // filled from code; a new schema lists its tables with no name asked for, then rereads the
  // table.
  connect(schema_, &QComboBox::activated, this, [this] {
    if (Loading()) return;
    FillTables("");
    TableChanged(true);
  });
  connect(table_, &QComboBox::activated, this, [this] {
    if (!Loading()) TableChanged(true);
  });
  connect(refresh_, &QPushButton::clicked, this, &TSetTableDlg::RefreshTables);
  connect(newTable_, &QPushButton::clicked, this, &TSetTableDlg::CreateNewTable);
  // currentTextChanged also fires when the load type is set from code, so the update key's
  // visibility follows loaded sessions too.
  connect(loadType_, &QComboBox::currentTextChanged, this, [this] { ShowUpdateKey(); });
  connect(selectAll_, &QPushButton::clicked, this, [this] {
    grid_->SelectAll(true);
    emit OptionsChanged();
  });
  connect(selectNone_, &QPushButton::clicked, this, [this] {
    grid_->SelectAll(false);
    emit OptionsChanged();
  });
  connect(grid_, &TFieldMapGrid::TargetFieldChosen, this, [this](int row) { grid_->DetectRowFormat(row); });
  // Row edits made while a load is in progress are not reported as user changes.
  connect(grid_, &TFieldMapGrid::RowsEdited, this, [this] {
    if (!Loading()) emit OptionsChanged();
  });
  // Sets the first visibility from the load type that is current after the items were added.
  ShowUpdateKey();
}

void TSetTableDlg::Bind(TConvertSession& session) {
  source_ = &session.SourceSet().SourceOptions();
  // A reference dynamic_cast throws std::bad_cast when the session's destination options are not
  // TTableDestOptions.
  dest_ = &dynamic_cast<TTableDestOptions&>(session.DestSet().DestOptions());
}

// The order is schema, table, load type, update key; a box with no current item gives an empty
// string.
TDestTablePage TSetTableDlg::Page() const {
  return {S(schema_->currentText()), S(table_->currentText()), S(loadType_->currentText()),
          S(updateKey_->currentText())};
}

void TSetTableDlg::ShowUpdateKey() {
  const bool shown = ShowsUpdateKey(S(loadType_->currentText()));
  updateKeyLabel_->setVisible(shown);
  updateKey_->setVisible(shown);
}

void TSetTableDlg::FillSchemas() {
  TDBDictionary& dictionary = TargetFactory().GetDictionary();
  // When ListSchemas returns false, no schema is selected; otherwise the session's saved schema
  // wins and the dictionary's default schema is used only when none is saved.
  if (!ListSchemas(*schemaLabel_, *schema_, dictionary)) return;
  SelectText(schema_, dest_->SchemaName.empty() ? dictionary.GetDefaultSchema() : dest_->SchemaName);
}

void TSetTableDlg::FillTables(const std::string& select) {
  // The guard spans the clear and refill, during which the table box would otherwise report
  // changes.
  TLoadGuard guard(*this);
  table_->clear();
  try {
    tables_ = TargetFactory().GetDictionary().GetTableNames(S(schema_->currentText()));
  } catch (const std::exception& e) {
    // On a failed listing, tables_ is emptied to match the now empty box before the error is
    // shown.
    tables_.Clear();
    ShowMessage(e.what());
  }
  for (const std::string& t : tables_) table_->addItem(Q(t));
  SelectText(table_, select);
}

// A relist only counts as a table change when the selection moved: if "orders" was chosen and has
// since been dropped, currentText becomes empty, differs from "orders", and TableChanged(true)
// runs.
void TSetTableDlg::RefreshTables() {
  const std::string keep = S(table_->currentText());
  FillTables(keep);
  if (S(table_->currentText()) != keep) TableChanged(true);
}

// ClearFields and Refresh replace the field lists with the table's full structure; saving and
// restoring the three lists keeps the session's mapping, which would otherwise be lost. The lists
// are restored even when reading fails, and a blank or all-space table name skips the read.
bool TSetTableDlg::ReadTargetStructure() {
  // The page offers every field of the table, whatever the session maps now.
  const StringList fields = dest_->DestFieldNames, formats = dest_->DateFormats, nullIfs = dest_->NullIfTexts;
  dest_->ClearFields();
  bool ok = true;
  try {
    if (!Trim(dest_->TableName).empty()) dest_->Refresh();
  } catch (const std::exception& e) {
    ok = false;
    ShowMessage("Can not read the target table " + dest_->TableName + ":\n" + e.what(), "cbbDestTable");
  }
  dest_->DestFieldNames = fields;
  dest_->DateFormats = formats;
  dest_->NullIfTexts = nullIfs;
  return ok;
}

void TSetTableDlg::TableChanged(bool autoMap) {
  TLoadGuard guard(*this);
  // The page is stored first so that dest_->TableName and the schema name describe the current
  // selection before the structure is read.
  StoreDestTablePage(Page(), *dest_);
  StringList fields, keys;
  if (!Trim(dest_->TableName).empty() && ReadTargetStructure()) {
    fields = dest_->TableStruct().FieldNames;
    try {
      keys = TargetFactory().GetDictionary().GetUniqueKeyColumns(dest_->EffectiveSchema(), dest_->TableName);
    } catch (const std::exception& e) {
      // A failed key read is only logged, so the update-key list is then built from the fields
      // alone.
      TLog::Global().Info(std::string("Target page: the key candidates could not be read: ") + e.what());
    }
  }
  // The previous update key is kept when it is still offered; otherwise SelectText leaves no key
  // selected.
  const std::string keep = S(updateKey_->currentText());
  updateKey_->clear();
  for (const std::string& k : UpdateKeyChoices(keys, fields)) updateKey_->addItem(Q(k));
  SelectText(updateKey_, keep);
  grid_->SetTargetFields(fields);
  // With no fields (no table, or a failed read) the grid gets no formats either.
  grid_->SetFormats(fields.Empty() ? StringList() : FieldMapFormats(*dest_));
  std::vector<TFieldMapRow> rows = grid_->Rows();
  // Auto-mapping starts from fresh source rows only when the grid is empty, and maps them to
  // fields only when target fields exist; without autoMap the grid's rows are kept as they are.
  if (autoMap) {
    if (rows.empty() && source_) rows = NewFieldMapRows(*source_);
    if (!fields.Empty() && source_) AutoMapFieldMapRows(rows, *source_, *dest_);
  }
  FillGrid(rows);
  // Only the auto-map path announces a change; TableChanged(false) is used while loading, where
  // nothing changed for the user.
  if (autoMap) emit OptionsChanged();
}

void TSetTableDlg::FillGrid(std::vector<TFieldMapRow> rows) {
  grid_->SetRows(rows);
  // Without a source there is no sample or preview context to give the grid.
  if (!source_) return;
  grid_->SetSample(source_->SampleRows());
  const bool hasStructure = !Trim(dest_->TableName).empty() && !grid_->Rows().empty();
  // The preview uses the destination options only when a table is named and the grid has rows;
  // otherwise it gets null.
  grid_->SetPreviewContext(source_, hasStructure ? dest_ : nullptr);
}

void TSetTableDlg::SourceChanged() {
  // Does nothing until Bind has stored both options.
  if (!source_ || !dest_) return;
  {
    TLoadGuard guard(*this);
    // The schema and table lists are filled only when nothing has been listed yet.
    if (tables_.Empty() && table_->count() == 0) {
      FillSchemas();
      FillTables("");
    }
    // A new source replaces the whole map with rows built from its own columns.
    grid_->SetRows(NewFieldMapRows(*source_));
    const std::string same = SameNamedTable(tables_, source_->ItemDisplayName.empty() ? source_->ItemName()
                                                                                       : source_->ItemDisplayName);
    SelectText(table_, same);
  }
  // The guard's block ends first; TableChanged takes its own guard, then may auto-map and emit
  // OptionsChanged.
  TableChanged(true);
}

bool TSetTableDlg::CreateNewTable() {
  std::string created;
  try {
    // A false return means no table was created and the page is left unchanged.
    if (!CreateDestTableWithDialog(this, *source_, TargetFactory(), S(schema_->currentText()), created)) return false;
  } catch (const std::exception& e) {
    ShowMessage(std::string("Can not design a table from the source:\n") + e.what());
    return false;
  }
  FillTables(created);
  // When the created name is not among the relisted tables, it is added by hand so that it can be
  // chosen.
  if (table_->currentIndex() < 0) {
    // Created under another letter case or schema than listed: list it as created.
    table_->addItem(Q(created));
    SelectText(table_, created);
  }
  TableChanged(true);
  return true;
}

void TSetTableDlg::LoadSessionOptions() {
  TLoadGuard guard(*this);
  // The saved page is read before the schema and table lists are refilled.
  const TDestTablePage page = LoadDestTablePage(*dest_);
  FillSchemas();
  FillTables(page.Table);
  SelectText(loadType_, page.LoadType);
  ShowUpdateKey();
  std::vector<TFieldMapRow> rows = source_ ? LoadFieldMapRows(*source_, *dest_) : std::vector<TFieldMapRow>();
  grid_->SetRows(rows);
  // TableChanged(false) rebuilds the fields and key list around the loaded rows without re-mapping
  // them or reporting a change.
  TableChanged(false);
  // The update key is chosen only after TableChanged has refilled its list; a saved key that is no
  // longer a candidate is added back so it is not lost.
  SelectText(updateKey_, page.UpdateKey);
  if (updateKey_->currentIndex() < 0 && !page.UpdateKey.empty()) {
    updateKey_->addItem(Q(page.UpdateKey));
    SelectText(updateKey_, page.UpdateKey);
  }
}

void TSetTableDlg::SaveSessionOptions() {
  StoreDestTablePage(Page(), *dest_);
  if (source_) StoreFieldMapRows(grid_->Rows(), *source_, *dest_);
}

bool TSetTableDlg::Validate() {
  // The table is checked against the listed names before the map is checked.
  if (!ShowCheck(CheckDestTablePage(Page(), tables_))) return false;
  const std::vector<TFieldMapRow> rows = grid_->Rows();
  int row = -1;
  const std::string page = Page().LoadType;
  // The update key takes part only for load types that show it; `row` comes back as the offending
  // grid row, or stays -1 when no single row is at fault.
  std::string message = CheckFieldMapRows(rows, ShowsUpdateKey(page) ? Page().UpdateKey : std::string(), row);
  if (message.empty() && source_) {
    // The page is stored before the format check so that the destination options match the current
    // table and load type.
    StoreDestTablePage(Page(), *dest_);
    message = CheckFieldMapFormats(*source_, *dest_, rows, row);
  }
  if (message.empty()) return true;
  if (row >= 0) grid_->SelectGridRow(row);
  ShowMessage(message, "grdFields");
  return false;
}

}  // namespace veltrastor::ui
