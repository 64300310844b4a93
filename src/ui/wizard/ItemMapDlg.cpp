/*
 * Maps each chosen source item to a destination table on a wizard page. rows_ holds one
 * TItemMapRow per source item, and FillGrid rebuilds the grid from it with a label and view
 * button, a destination combo box and a Fields button on each row. Bind must run first, because
 * the other methods go through sourceSet_, destSet_ and itemMap_. Source or destination changes
 * reread the destination list, match names with AutoMatchItems and regenerate field maps, which
 * FieldsMaps() keeps by source item name. LoadSessionOptions, SaveSessionOptions, Validate and
 * AfterRun move rows_ to and from itemMap_->Items.
 */
#include "ui/wizard/ItemMapDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>
#include <exception>

#include "db/DBDictionary.h"
#include "db/DBObjectFactory.h"
#include "schema/TableCreator.h"
#include "session/ConvertSession.h"
#include "session/DestOptions.h"
#include "session/ItemMapOptions.h"
#include "session/SetOptions.h"
#include "session/SourceOptions.h"
#include "ui/QtText.h"
#include "ui/create/CreateTableCommand.h"
#include "ui/tree/ViewDataForm.h"
#include "ui/wizard/MapFieldsDlg.h"

namespace veltrastor::ui {

// One field-map dialog is made here and reused by every EditFields call.
TItemMapDlg::TItemMapDlg(QWidget* parent) : TSessionPageDlg(parent), mapFields_(std::make_unique<TMapFieldsDlg>(this)) {
  setObjectName("ItemMapDlg");
  grid_ = new QTableWidget(0, ColCount, PageArea());
  grid_->setObjectName("grdTables");
  grid_->setAccessibleName("Source and destination tables");
  grid_->setHorizontalHeaderLabels({"Include", "Source Item", "Destination Item", "Fields", "Result", "Rows"});
  // Cells are never edited in place; the widgets set into them take the input.
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->verticalHeader()->setVisible(false);
  grid_->horizontalHeader()->setSectionResizeMode(ColSource, QHeaderView::Stretch);
  grid_->horizontalHeader()->setSectionResizeMode(ColDest, QHeaderView::Stretch);
  grid_->setColumnWidth(ColFields, 90);
  // Rows are ticked when they are built and take their entry's flag from a session.
  grid_->setColumnHidden(ColInclude, true);
  grid_->setColumnHidden(ColResult, true);
  grid_->setColumnHidden(ColRows, true);
  PageLayout()->addWidget(grid_, 1);

  auto* row = new QHBoxLayout;
  selectAll_ = new QPushButton("Select &All", PageArea());
  selectAll_->setObjectName("btnSelectAll");
  // The select buttons are hidden but still wired below, and they tick through the Include column.
  selectAll_->hide();
  selectNone_ = new QPushButton("Select &None", PageArea());
  selectNone_->setObjectName("btnSelectNone");
  selectNone_->hide();
  createTable_ = new QPushButton("&Create Table...", PageArea());
  createTable_->setObjectName("btnCreateTable");
  createTable_->setToolTip("Designs a target table for the selected row from its source table");
  row->addWidget(selectAll_);
  row->addWidget(selectNone_);
  row->addWidget(createTable_);
  row->addStretch(1);
  PageLayout()->addLayout(row);

  connect(createTable_, &QPushButton::clicked, this, [this] {
    const int r = grid_->currentRow();
    // currentRow is -1 when no row is current.
    if (r < 0) {
      ShowMessage("Select the row of the source table first.", "grdTables");
      return;
    }
    CreateTable(r);
  });
  connect(grid_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    // Only ticks in the Include column reach rows_, not while Loading() holds and not for rows
    // beyond rows_.
    if (Loading() || item->column() != ColInclude || item->row() >= static_cast<int>(rows_.size())) return;
    rows_[static_cast<size_t>(item->row())].Include = item->checkState() == Qt::Checked;
  });
  auto tickAll = [this](bool tick) {
    // Each setCheckState fires itemChanged, so the handler above copies the tick into rows_.
    for (int r = 0; r < grid_->rowCount(); ++r)
      grid_->item(r, ColInclude)->setCheckState(tick ? Qt::Checked : Qt::Unchecked);
  };
  connect(selectAll_, &QPushButton::clicked, this, [tickAll] { tickAll(true); });
  connect(selectNone_, &QPushButton::clicked, this, [tickAll] { tickAll(false); });
}

TItemMapDlg::~TItemMapDlg() = default;

void TItemMapDlg::Bind(TConvertSession& session) {
  // dynamic_cast on a reference throws std::bad_cast when the session holds other kinds of sets.
  sourceSet_ = &dynamic_cast<TNItemSourceSetOptions&>(session.SourceSet());
  destSet_ = &dynamic_cast<TNItemDestSetOptions&>(session.DestSet());
  itemMap_ = &dynamic_cast<TNToNItemMapOptions&>(session.ItemMap());
}

// Returns a reference, so SetValue and Delete change the stored maps directly.
StringList& TItemMapDlg::FieldsMaps() const { return itemMap_->DestColumns().FieldsMaps; }

QComboBox* TItemMapDlg::DestinationBox(int row) const {
  return qobject_cast<QComboBox*>(grid_->cellWidget(row, ColDest));
}

QToolButton* TItemMapDlg::SourceButton(int row) const {
  QWidget* cell = grid_->cellWidget(row, ColSource);
  // The source cell is a container widget, so its button is found by object name.
  return cell ? cell->findChild<QToolButton*>("btnSourceItem") : nullptr;
}

QToolButton* TItemMapDlg::FieldsButton(int row) const {
  return qobject_cast<QToolButton*>(grid_->cellWidget(row, ColFields));
}

void TItemMapDlg::ReadDestinations() {
  // RefreshTableNames runs before TableNames so the list reflects the schema as it is now.
  try {
    destSet_->Container().RefreshTableNames();
    destinations_ = DestinationList(destSet_->Container().TableNames());
  } catch (const std::exception& e) {
    // On failure the list is built from no names and the error is shown on the grid.
    destinations_ = DestinationList({});
    ShowMessage(std::string("Can not list the tables of the target schema:\n") + e.what(), "grdTables");
  }
}

void TItemMapDlg::FillGrid() {
  // The guard spans the whole rebuild; the item-changed handler and DestinationChosen return early
  // while Loading() holds.
  TLoadGuard guard(*this);
  // Zero rows first discards the old items and cell widgets.
  grid_->setRowCount(0);
  grid_->setRowCount(static_cast<int>(rows_.size()));
  for (int r = 0; r < static_cast<int>(rows_.size()); ++r) {
    const TItemMapRow& row = rows_[static_cast<size_t>(r)];
    auto* tick = new QTableWidgetItem;
    tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    tick->setCheckState(row.Include ? Qt::Checked : Qt::Unchecked);
    grid_->setItem(r, ColInclude, tick);
    // The name is drawn by the cell's own label (beside its button); the item keeps it for
    // accessibility and sorting only.
    auto* name = new QTableWidgetItem;
    name->setData(Qt::UserRole, Q(row.SourceName));
    name->setData(Qt::AccessibleTextRole, Q(row.SourceName));
    grid_->setItem(r, ColSource, name);

    auto* source = new QWidget(grid_);
    auto* sourceLayout = new QHBoxLayout(source);
    sourceLayout->setContentsMargins(4, 0, 0, 0);
    sourceLayout->addWidget(new QLabel(Q(row.SourceName), source), 1);
    auto* view = new QToolButton(source);
    view->setObjectName("btnSourceItem");
    view->setText("...");
    view->setToolTip("Shows the rows of " + Q(row.SourceName));
    sourceLayout->addWidget(view);
    grid_->setCellWidget(r, ColSource, source);
    // Each lambda captures its row index; every FillGrid rebuilds all rows, so the indices stay
    // matched to rows_.
    connect(view, &QToolButton::clicked, this, [this, r] {
      grid_->selectRow(r);
      ViewData(r);
    });

    auto* dest = new QComboBox(grid_);
    dest->setObjectName("cbbDestItem");
    for (const std::string& d : destinations_) dest->addItem(Q(d));
    // findText gives -1 for a name not in the list, which leaves the box with no current entry.
    dest->setCurrentIndex(dest->findText(Q(row.DestName), Qt::MatchFixedString));
    grid_->setCellWidget(r, ColDest, dest);
    // activated fires only on a user's choice, so ChooseDestination calls DestinationChosen
    // itself.
    connect(dest, &QComboBox::activated, this, [this, r] { DestinationChosen(r); });

    auto* fields = new QToolButton(grid_);
    fields->setObjectName("btnFields");
    fields->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    fields->setText("Fields");
    fields->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    fields->setToolTip("Maps the fields of " + Q(row.SourceName));
    grid_->setCellWidget(r, ColFields, fields);
    connect(fields, &QToolButton::clicked, this, [this, r] {
      grid_->selectRow(r);
      EditFields(r);
    });

    grid_->setItem(r, ColResult, new QTableWidgetItem);
    auto* rows = new QToolButton(grid_);
    rows->setObjectName("btnRows");
    rows->setText("...");
    grid_->setCellWidget(r, ColRows, rows);
    connect(rows, &QToolButton::clicked, this, [this, r] { ViewData(r, true); });
  }
}

void TItemMapDlg::MatchAndGenerate() {
  std::unique_ptr<TTableCreator> creator;
  try {
    // If no creator is made, the lambda below returns each name unchanged.
    creator = CreateTableCreator(TargetFactory().GetDBKind());
  } catch (const std::exception&) {
    // Without the target's naming rule the names are matched as they are.
  }
  AutoMatchItems(rows_, destinations_,
                 [&creator](const std::string& name) { return creator ? creator->CleanTableName(name) : name; });
  FillGrid();
  RegenerateFieldMaps();
}

bool TItemMapDlg::GenerateFieldMap(size_t row, std::string& error) {
  const TItemMapRow& r = rows_[row];
  try {
    // SelectItemPair makes this pair current, so SourceOptions and DestOptions refer to it.
    SelectItemPair(*sourceSet_, *destSet_, r.SourceName, r.DestName);
    FieldsMaps().SetValue(r.SourceName, GenerateFieldMapText(sourceSet_->SourceOptions(), destSet_->DestOptions()));
    return true;
  } catch (const std::exception& e) {
    // On failure any stored map for the source is removed, so no map made for an earlier
    // destination stays.
    const int at = FieldsMaps().IndexOfName(r.SourceName);
    if (at >= 0) FieldsMaps().Delete(static_cast<size_t>(at));
    error = "Can not map the fields of " + r.SourceName + " to " + r.DestName + ":\n" + e.what();
    return false;
  }
}

void TItemMapDlg::RegenerateFieldMaps(bool onlyMissing) {
  // Each row reads its source sample and its target's structure: the hourglass meanwhile.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  std::string errors;
  for (size_t r : RowsWithExistingDestination(rows_)) {
    // With onlyMissing, sources that already have a map keep it, which is how LoadSessionOptions
    // keeps stored maps.
    if (onlyMissing && FieldsMaps().IndexOfName(rows_[r].SourceName) >= 0) continue;
    std::string error;
    // Errors are separated by a blank line and shown together in one message after the loop.
    if (!GenerateFieldMap(r, error)) errors += (errors.empty() ? "" : "\n\n") + error;
  }
  QApplication::restoreOverrideCursor();
  if (!errors.empty()) ShowMessage(errors, "grdTables");
}

void TItemMapDlg::DestinationChosen(int row) {
  if (Loading() || row < 0 || row >= static_cast<int>(rows_.size())) return;
  TItemMapRow& r = rows_[static_cast<size_t>(row)];
  r.DestName = S(DestinationBox(row)->currentText());
  // Choosing a destination also ticks the row, in rows_ and in the grid.
  r.Include = true;
  grid_->item(row, ColInclude)->setCheckState(Qt::Checked);
  std::string error;
  // A map is generated only when the row's destination exists.
  if (HasExistingDestination(r) && !GenerateFieldMap(static_cast<size_t>(row), error)) ShowMessage(error, "grdTables");
}

void TItemMapDlg::ChooseDestination(int row, const std::string& name) {
  QComboBox* box = DestinationBox(row);
  if (!box) return;
  // setCurrentIndex does not emit activated, hence the direct call to DestinationChosen.
  box->setCurrentIndex(box->findText(Q(name), Qt::MatchFixedString));
  DestinationChosen(row);
}

void TItemMapDlg::SourceChanged() {
  if (!sourceSet_) return;
  rows_ = RowsForSources(sourceSet_->Choice().SourceItems.Items);
  // The destination list is reread only when it holds at most one entry.
  if (destinations_.Count() <= 1) ReadDestinations();
  MatchAndGenerate();
}

void TItemMapDlg::DestChanged() {
  if (!destSet_) return;
  ReadDestinations();
  MatchAndGenerate();
}

void TItemMapDlg::LoadSessionOptions() {
  if (!itemMap_) return;
  ReadDestinations();
  // Stored items are matched against destinations_, so the list is read first.
  LoadItemMapRows(rows_, itemMap_->Items, destinations_);
  FillGrid();
  // Rows into existing tables without a stored map get the automatic one.
  RegenerateFieldMaps(true);
}

void TItemMapDlg::SaveSessionOptions() {
  if (itemMap_) itemMap_->Items = StoreItemMapRows(rows_);
}

bool TItemMapDlg::Validate() {
  const TPageCheck check = CheckItemMapRows(rows_, FieldsMaps());
  if (check.Passed()) return true;
  // check.Row at zero or above points at the row that failed, which is selected before the
  // message.
  if (check.Row >= 0) grid_->selectRow(check.Row);
  ShowMessage(check.Message, "grdTables");
  return false;
}

void TItemMapDlg::AfterRun() {
  if (!itemMap_) return;
  ApplyCreatedTables(rows_, itemMap_->Items, destinations_);
  FillGrid();
}

bool TItemMapDlg::EditFields(int row) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return false;
  const TItemMapRow& r = rows_[static_cast<size_t>(row)];
  // A row without an existing destination is refused before the session is touched.
  if (!HasExistingDestination(r)) {
    ShowMessage("You need choice a destination item before config fields.", "grdTables");
    return false;
  }
  try {
    SelectItemPair(*sourceSet_, *destSet_, r.SourceName, r.DestName);
  } catch (const std::exception& e) {
    ShowMessage("Can not map the fields of " + r.SourceName + " to " + r.DestName + ":\n" + e.what(), "grdTables");
    return false;
  }
  const std::string source = r.SourceName;
  auto& dest = dynamic_cast<TTableDestOptions&>(destSet_->DestOptions());
  const std::optional<std::string> text =
      mapFields_->Edit(sourceSet_->SourceOptions(), dest, FieldsMaps().Value(source));
  // An empty optional from Edit leaves the stored map unchanged and returns false.
  if (!text) return false;
  FieldsMaps().SetValue(source, *text);
  return true;
}

void TItemMapDlg::ViewData(int row, bool destination) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  const TItemMapRow& r = rows_[static_cast<size_t>(row)];
  // The destination's rows are shown only when that destination exists.
  if (destination && !HasExistingDestination(r)) return;
  try {
    TDBObjectFactory& factory = destination ? TargetFactory() : SourceFactory();
    // Only the destination query is schema-qualified; the source uses an empty schema.
    const std::string schema = destination ? destSet_->Container().SchemaName : std::string();
    auto* viewer = new TViewDataForm(this);
    // The viewer is parented to the page and deleted when it is closed.
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->SetFactory(&factory);
    viewer->ShowData(factory.GetDictionary().GetSelectAllSql(schema, destination ? r.DestName : r.SourceName));
  } catch (const std::exception& e) {
    ShowMessage(e.what(), "grdTables");
  }
}

bool TItemMapDlg::CreateTable(int row) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return false;
  const std::string source = rows_[static_cast<size_t>(row)].SourceName;
  std::string created;
  try {
    const int index = sourceSet_->IndexOfItem(source);
    // A source item not in the set throws into the catch below, which shows the message.
    if (index < 0) throw std::runtime_error("the source table " + source + " is not among the chosen tables");
    sourceSet_->SelectItem(index);
    // The design starts from every column of the table, whatever a field map selected.
    sourceSet_->SourceOptions().SelectAllColumns();
    // A false result from the dialog returns false and leaves rows_ and the grid unchanged.
    if (!CreateDestTableWithDialog(this, sourceSet_->SourceOptions(), TargetFactory(),
                                   destSet_->Container().EffectiveSchema(), created))
      return false;
  } catch (const std::exception& e) {
    ShowMessage("Can not design a table from " + source + ":\n" + e.what(), "grdTables");
    return false;
  }
  ReadDestinations();
  // The created name is added before the list's last entry only when the reread list lacks it.
  if (destinations_.IndexOf(created) < 0) destinations_.Insert(destinations_.Count() - 1, created);
  TItemMapRow& r = rows_[static_cast<size_t>(row)];
  r.Include = true;
  // DestName takes the list's spelling of the created table.
  r.DestName = destinations_[static_cast<size_t>(destinations_.IndexOf(created))];
  FillGrid();
  grid_->selectRow(row);
  std::string error;
  if (!GenerateFieldMap(static_cast<size_t>(row), error)) ShowMessage(error, "grdTables");
  // Emitted only after a table was created and the grid rebuilt; a failed map shows a message but
  // still counts as a change.
  emit OptionsChanged();
  return true;
}

}  // namespace veltrastor::ui
