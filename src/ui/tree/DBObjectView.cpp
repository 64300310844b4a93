/*
 * Drives a tree of one database side: the database, its Tables and Views folders, their objects
 * and, once a table is expanded, its columns, together with the actions and context menu that act
 * on them. Every catalogue access goes through Read, which runs the work on a TCatalogWorker
 * thread and applies the result on the GUI thread. generation_ drops results from before the last
 * ClearView, refreshes_ lets only the latest whole-tree read fill the tree, and filling_ keeps the
 * schema box's own changes from starting reads.
 */
#include "ui/tree/DBObjectView.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QStyle>
#include <QTreeWidget>
#include <exception>
#include <memory>

#include "dac/DacConnection.h"
#include "db/DBDictionary.h"
#include "db/DBObjectCatalog.h"
#include "db/DBObjectFactory.h"
#include "db/SqlExecutor.h"
#include "platform/Errors.h"
#include "schema/TableCreator.h"
#include "ui/QtText.h"
#include "ui/create/CreateTableCommand.h"
#include "ui/create/CreateTableDlg.h"
#include "ui/tree/CatalogWorker.h"

namespace veltrastor::ui {

namespace {

// Each node carries its NodeKind in this role, which KindOf reads back (0 for a null item).
constexpr int kKindRole = Qt::UserRole;
constexpr int kLoadedRole = Qt::UserRole + 1;  // a table's columns have been read


int KindOf(const QTreeWidgetItem* item) { return item ? item->data(0, kKindRole).toInt() : 0; }

QTreeWidgetItem* NewNode(QTreeWidgetItem* parent, const QString& text, int kind, QStyle::StandardPixmap icon,
                         const QStyle* style) {
  auto* item = new QTreeWidgetItem(parent, QStringList(text));
  item->setData(0, kKindRole, kind);
  item->setIcon(0, style->standardIcon(icon));
  return item;
}

// A linear search for the first child whose caption equals the name exactly; a null parent gives
// null.
QTreeWidgetItem* ChildNamed(QTreeWidgetItem* parent, const QString& name) {
  if (!parent) return nullptr;
  for (int i = 0; i < parent->childCount(); ++i)
    if (parent->child(i)->text(0) == name) return parent->child(i);
  return nullptr;
}

}  // namespace

TDBObjectView::TDBObjectView(QTreeWidget* tree, QLabel* schemaLabel, QComboBox* schemaBox, QObject* parent)
    : QObject(parent), tree_(tree), schemaLabel_(schemaLabel), schemaBox_(schemaBox), worker_(new TCatalogWorker(this)) {
  // Actions start disabled; UpdateItems enables them once a factory is set.
  auto item = [this](const char* name, const char* caption, const char* hint) {
    auto* a = new QAction(caption, tree_);
    a->setObjectName(name);
    a->setStatusTip(hint);
    a->setToolTip(hint);
    a->setEnabled(false);
    return a;
  };
  refresh_ = item("actRefresh", "Refresh", "Refresh Object Tree");
  create_ = item("actCreateTable", "Create Table", "Create New Table");
  drop_ = item("actDropTable", "Drop Table", "Drop Table");
  struct_ = item("actViewTableStruct", "View Table Struct", "View Table Struct");
  viewData_ = item("actViewTableData", "View Table Data", "View Table Data");
  separator_ = new QAction(tree_);
  separator_->setSeparator(true);
  const QList<QAction*> before = tree_->actions();
  // The actions are placed before any the tree already had, so they head the popup.
  tree_->insertActions(before.isEmpty() ? nullptr : before.first(),
                       {refresh_, create_, drop_, struct_, viewData_, separator_});

  // The popup opens without blocking (popup, not exec), so that it can be worked by the
  // keyboard, the mouse and the tests alike.
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* popup = new QMenu(tree_);
  popup->setObjectName(tree_->objectName() + "Popup");
  popup->setToolTipsVisible(true);
  connect(tree_, &QWidget::customContextMenuRequested, this, [this, popup](const QPoint& pos) {
    // The menu is rebuilt from the tree's actions at each request, so actions added to the tree
    // later also appear.
    popup->clear();
    popup->addActions(tree_->actions());
    popup->popup(tree_->viewport()->mapToGlobal(pos));
  });

  connect(refresh_, &QAction::triggered, this, &TDBObjectView::RefreshTree);
  connect(create_, &QAction::triggered, this, &TDBObjectView::CreateTable);
  connect(drop_, &QAction::triggered, this, &TDBObjectView::DropTable);
  connect(struct_, &QAction::triggered, this, &TDBObjectView::ViewTableStruct);
  // "View Table Data" is forwarded as the viewTableData signal, as is a double click on a table or
  // view.
  connect(viewData_, &QAction::triggered, this, &TDBObjectView::viewTableData);
  connect(tree_, &QTreeWidget::itemExpanded, this, &TDBObjectView::Expanded);
  connect(tree_, &QTreeWidget::itemSelectionChanged, this, &TDBObjectView::SelectionChanged);
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
    if (KindOf(item) == kTable || KindOf(item) == kView) emit viewTableData();
  });
  connect(schemaBox_, &QComboBox::currentIndexChanged, this, &TDBObjectView::SchemaChosen);
  // One busy cursor covers all running reads, following the worker's changes between idle and
  // busy.
  connect(worker_, &TCatalogWorker::busyChanged, this, [this](bool busy) {
    if (busy)
      tree_->setCursor(Qt::BusyCursor);
    else
      tree_->unsetCursor();
  });
}

TDBObjectView::~TDBObjectView() = default;

// Looked up by exact caption; separator_ is not searched.
QAction* TDBObjectView::MenuItem(const QString& caption) const {
  for (QAction* a : {refresh_, create_, drop_, struct_, viewData_})
    if (a->text() == caption) return a;
  return nullptr;
}

bool TDBObjectView::Busy() const { return worker_->Busy(); }

std::string TDBObjectView::DatabaseCaption() const {
  return factory_ ? factory_->GetDictionary().GetDatabaseName() : std::string();
}

void TDBObjectView::SetFactory(TDBObjectFactory* factory) {
  // ClearView bumps the generation first, so reads still running for the previous factory are
  // ignored.
  ClearView();
  factory_ = factory;
  if (!factory_) return;
  // Whether this side can have tables created (the kind's creator says why not).
  createUnavailable_ = CreateTableUnavailableReason(*factory_);
  create_->setToolTip(createUnavailable_.empty() ? "Create New Table"
                                                 : Q("Create New Table: not available here yet (" +
                                                     createUnavailable_ + ")"));
  create_->setStatusTip(create_->toolTip());
  TDBDictionary& dictionary = factory_->GetDictionary();
  const bool schemas = dictionary.SupportsSchemas();
  schemaLabel_->setVisible(schemas);
  schemaBox_->setVisible(schemas);
  const std::string schema = schemas ? dictionary.GetDefaultSchema() : std::string();

  auto* root = NewNode(nullptr, Q(DatabaseCaption()), kDatabase, QStyle::SP_DriveHDIcon, tree_->style());
  tree_->addTopLevelItem(root);
  // The folders show an expander before anything is read, so they can be opened while the list
  // loads.
  for (auto [kind, caption] : {std::pair{kTables, "Tables"}, std::pair{kViews, "Views"}}) {
    auto* folder = NewNode(root, caption, kind, QStyle::SP_DirIcon, tree_->style());
    folder->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  }
  root->setExpanded(true);

  auto names = std::make_shared<StringList>();
  auto list = std::make_shared<TDBObjectList>();
  // Taking a new refresh number also makes any earlier refresh that is still running stale.
  const unsigned refresh = ++refreshes_;
  Read(
      "Cannot read the tables of " + DatabaseCaption(),
      [names, list, schemas, schema](TDBDictionary& d) {
        if (schemas) *names = d.GetSchemaNames();
        *list = ReadDBObjects(d, schema, {});
      },
      [this, refresh, names, list, schemas, schema] {
        if (schemas) {
          // filling_ stops SchemaChosen from changing the database and refreshing while the names
          // are added. findText gives -1 when the default schema is not among them, which leaves
          // no choice made.
          filling_ = true;
          for (const std::string& n : *names) schemaBox_->addItem(Q(n));
          schemaBox_->setCurrentIndex(schemaBox_->findText(Q(schema)));
          schemaBox_->setEnabled(true);
          filling_ = false;
        }
        // The schema box is filled even when a later refresh has overtaken this read; only the
        // tree waits for the latest one.
        if (refresh == refreshes_) Fill(*list, {}, "", false, false);
      },
      nullptr);
  UpdateItems();
}

void TDBObjectView::ClearView() {
  // Any read started before this no longer matches generation_, so Read drops its result.
  ++generation_;
  factory_ = nullptr;
  filling_ = true;
  schemaBox_->clear();
  filling_ = false;
  schemaBox_->setEnabled(false);
  tree_->clear();
  UpdateItems();
}

void TDBObjectView::RefreshTree() {
  if (!factory_) return;
  // Expanded tables are collected so that their columns are read again and their nodes reopened.
  StringList open;
  QTreeWidgetItem* tables = Folder(kTables);
  if (tables)
    for (int i = 0; i < tables->childCount(); ++i)
      if (tables->child(i)->isExpanded()) open.Add(tables->child(i)->text(0).toStdString());
  const bool tablesOpen = tables && tables->isExpanded();
  const bool viewsOpen = Folder(kViews) && Folder(kViews)->isExpanded();
  const std::string selected = SelectedObject();
  const std::string schema = SelectedSchema();
  auto list = std::make_shared<TDBObjectList>();
  // Reads end in any order: only the latest refresh fills the tree.
  const unsigned refresh = ++refreshes_;
  Read(
      "Cannot read the tables of " + (schema.empty() ? DatabaseCaption() : schema),
      [list, schema, open](TDBDictionary& d) { *list = ReadDBObjects(d, schema, open); },
      [this, refresh, list, open, selected, tablesOpen, viewsOpen] {
        if (refresh == refreshes_) Fill(*list, open, selected, tablesOpen, viewsOpen);
      },
      nullptr);
}

void TDBObjectView::Read(const std::string& failure, std::function<void(TDBDictionary&)> work,
                         std::function<void()> apply, std::function<void()> failed) {
  const unsigned generation = generation_;
  // refreshed is emitted after success and after failure alike, but not for a dropped result.
  auto done = [this, generation, failure, apply, failed](const std::string& error) {
    if (generation != generation_) return;  // logged off or on again meanwhile
    if (error.empty()) {
      apply();
    } else {
      if (failed) failed();
      ShowMessage(Q(failure + ": " + error));
    }
    emit refreshed();
  };
  try {
    worker_->Start(factory_->GetConnection(), std::move(work), done);
  } catch (const std::exception& e) {
    // A connection that cannot be copied fails synchronously, through the same path as a failed
    // read.
    done(e.what());
  }
}

// The folders are found by kind under the single root; the result is null when the tree is empty.
QTreeWidgetItem* TDBObjectView::Folder(NodeKind kind) const {
  QTreeWidgetItem* root = tree_->topLevelItem(0);
  if (!root) return nullptr;
  for (int i = 0; i < root->childCount(); ++i)
    if (KindOf(root->child(i)) == kind) return root->child(i);
  return nullptr;
}

void TDBObjectView::Fill(const TDBObjectList& list, const StringList& open, const std::string& selected,
                         bool tablesOpen, bool viewsOpen) {
  QTreeWidgetItem* tables = Folder(kTables);
  QTreeWidgetItem* views = Folder(kViews);
  // A cleared tree has no folders, so a late result is left unused.
  if (!tables || !views) return;
  // Updates are held off while the children are replaced, which avoids a repaint for each item.
  tree_->setUpdatesEnabled(false);
  qDeleteAll(tables->takeChildren());
  qDeleteAll(views->takeChildren());
  for (const std::string& t : list.tables) {
    auto* item = NewNode(tables, Q(t), kTable, QStyle::SP_FileIcon, tree_->style());
    // Tables show an expander before their columns are read; views never get one.
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  }
  for (const std::string& v : list.views) NewNode(views, Q(v), kView, QStyle::SP_FileLinkIcon, tree_->style());
  tables->setExpanded(tablesOpen);
  views->setExpanded(viewsOpen);
  // Columns that came with the list are filled at once, and the tables that were open before are
  // reopened.
  for (const auto& [table, columns] : list.columns) {
    QTreeWidgetItem* item = ChildNamed(tables, Q(table));
    if (!item) continue;
    FillColumns(item, columns);
    if (open.IndexOf(table) >= 0) item->setExpanded(true);
  }
  tree_->topLevelItem(0)->setExpanded(true);
  QTreeWidgetItem* select = nullptr;
  // The earlier selection is found again by name, tables before views, so a table and a view of
  // the same name select the table.
  if (!selected.empty()) select = ChildNamed(tables, Q(selected)) ? ChildNamed(tables, Q(selected)) : ChildNamed(views, Q(selected));
  tree_->setUpdatesEnabled(true);
  if (select) {
    tree_->setCurrentItem(select);
    tree_->scrollToItem(select);
  } else {
    // When the old selection no longer exists, nothing stays selected.
    tree_->clearSelection();
    tree_->scrollToTop();
  }
  UpdateItems();
}

void TDBObjectView::FillColumns(QTreeWidgetItem* table, const StringList& columns) {
  qDeleteAll(table->takeChildren());
  for (const std::string& c : columns) NewNode(table, Q(c), kColumn, QStyle::SP_ArrowRight, tree_->style());
  // The loaded flag stops Expanded from reading these columns again, and a table with no columns
  // loses its expander.
  table->setData(0, kLoadedRole, true);
  table->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

void TDBObjectView::Expanded(QTreeWidgetItem* item) {
  // Nothing is read for a node that is already loaded or already has children. That includes the
  // "Reading..." placeholder of a read still running, so expanding the node again starts no second
  // read.
  if (KindOf(item) != kTable || item->data(0, kLoadedRole).toBool() || item->childCount() > 0) return;
  const QString table = item->text(0);
  auto* reading = new QTreeWidgetItem(item, QStringList("Reading..."));
  reading->setData(0, kKindRole, kPlaceholder);
  // The placeholder is only enabled, so it cannot be selected.
  reading->setFlags(Qt::ItemIsEnabled);
  const std::string schema = SelectedSchema();
  auto columns = std::make_shared<StringList>();
  // The node may have been replaced by a refresh meanwhile: it is found again by name.
  auto node = [this, table]() { return ChildNamed(Folder(kTables), table); };
  Read(
      "Cannot read the columns of " + table.toStdString(),
      [columns, schema, name = table.toStdString()](TDBDictionary& d) { *columns = ReadTableColumns(d, schema, name); },
      [this, node, columns] {
        // A refresh may have filled the node meanwhile; its columns are then kept.
        if (QTreeWidgetItem* n = node(); n && !n->data(0, kLoadedRole).toBool()) FillColumns(n, *columns);
      },
      [this, node] {
        // On failure the placeholder is removed and the node collapsed, so expanding it again
        // starts a new read.
        if (QTreeWidgetItem* n = node(); n && !n->data(0, kLoadedRole).toBool()) {
          qDeleteAll(n->takeChildren());
          n->setExpanded(false);
        }
        RefreshTree();  // the table may be gone
      });
}

std::string TDBObjectView::SelectedTable() const {
  QTreeWidgetItem* item = tree_->currentItem();
  // The current item counts only while it is also selected, because clearSelection leaves a
  // current item behind.
  if (!item || !item->isSelected() || KindOf(item) != kTable) return {};
  return item->text(0).toStdString();
}

std::string TDBObjectView::SelectedObject() const {
  QTreeWidgetItem* item = tree_->currentItem();
  if (!item || !item->isSelected() || (KindOf(item) != kTable && KindOf(item) != kView)) return {};
  return item->text(0).toStdString();
}

std::string TDBObjectView::SelectedSchema() const { return schemaBox_->currentText().toStdString(); }

void TDBObjectView::SelectionChanged() { UpdateItems(); }

void TDBObjectView::UpdateItems() {
  const bool on = factory_ != nullptr;
  refresh_->setEnabled(on);
  create_->setEnabled(on);
  // Viewing the structure and dropping need a selected table; "View Table Data" is on whenever a
  // side is set.
  struct_->setEnabled(on && !SelectedTable().empty());
  drop_->setEnabled(on && !SelectedTable().empty());
  viewData_->setEnabled(on);
}

void TDBObjectView::SchemaChosen(int index) {
  // Index -1 comes from clearing the box.
  if (filling_ || !factory_ || index < 0) return;
  const std::string schema = SelectedSchema();
  // The root's caption becomes the chosen schema.
  if (QTreeWidgetItem* root = tree_->topLevelItem(0)) root->setText(0, Q(schema));
  TDacConnection& connection = factory_->GetConnection();
  // Only on MySQL is the side's own connection switched to the schema. A failure is reported, and
  // the tree is refreshed anyway.
  if (connection.ProviderName() == "MySQL") {
    try {
      connection.ChangeDatabase(schema);
    } catch (const std::exception& e) {
      ShowMessage(Q("Cannot change to the schema " + schema + ": " + e.what()));
    }
  }
  RefreshTree();
}

void TDBObjectView::DropTable() {
  const std::string table = SelectedTable();
  if (!factory_ || table.empty()) {
    ShowMessage("Please select a table.");
    return;
  }
  auto* box = new QMessageBox(QMessageBox::Question, "Veltrastor", Q("Drop table " + table + "?"),
                              QMessageBox::Ok | QMessageBox::Cancel, tree_->window());
  box->setObjectName("msgDropTable");
  box->setDefaultButton(QMessageBox::Cancel);
  box->setAttribute(Qt::WA_DeleteOnClose);
  // The generation is captured, so logging off or on again while the box is open turns the answer
  // into nothing.
  const unsigned generation = generation_;
  connect(box, &QMessageBox::finished, this, [this, box, table, generation](int) {
    if (box->clickedButton() != box->button(QMessageBox::Ok) || generation != generation_ || !factory_) return;
    const std::string schema = SelectedSchema();
    // The statement is built on the GUI thread from the side's dictionary and run on the read's
    // copy.
    const std::string sql = factory_->GetDictionary().GetDropTableSql(schema, table);
    Read(
        "Cannot drop table " + table,
        [sql, schema, table](TDBDictionary& d) {
          TUniSqlExecutor executor;
          executor.SetConnection(d.GetConnection());
          executor.ExecuteSql(sql);
          // A statement that succeeds without removing the table (the DBF engine drops only its
          // own view of a file) is not a drop.
          if (d.GetTableNames(schema).IndexOf(table) >= 0)
            throw DatabaseError("the table is still in " + (schema.empty() ? d.GetDatabaseName() : schema) +
                                " after \"" + sql + "\".");
        },
        // The statement ran on the read's own connection (which the executor reopens on DBF); the
        // side's connection is left alone, as an SQL window may be using it.
        [this] { RefreshTree(); },
        nullptr);
  });
  box->open();
}

QStringList TDBObjectView::SchemaNames() const {
  QStringList out;
  for (int i = 0; i < schemaBox_->count(); ++i) out << schemaBox_->itemText(i);
  return out;
}

void TDBObjectView::CreateTable() {
  if (!factory_) return;
  if (!createUnavailable_.empty()) {
    // Nothing is created: the user is told so instead.
    ShowMessage(Q("The tables of " + DatabaseCaption() + " cannot be changed yet, so no table is created here: " +
                  createUnavailable_));
    return;
  }
  std::string created;
  try {
    StringList schemas;
    for (const QString& s : SchemaNames()) schemas.Add(s.toStdString());
    // The schema box's names were read already; a side without schemas has none.
    CreateNewTableWithDialog(tree_->window(), *factory_, created, schemas.Empty() ? nullptr : &schemas,
                             SelectedSchema());
  } catch (const std::exception& e) {
    ShowMessage(Q("Cannot create a table in " + DatabaseCaption() + ": " + e.what()));
  }
  // The tree is read again whatever the dialog did, including after an error.
  RefreshTree();
}

void TDBObjectView::ViewTableStruct() {
  const std::string table = SelectedTable();
  if (!factory_ || table.empty()) {
    ShowMessage("Please select a table.");
    return;
  }
  const std::string schema = SelectedSchema();
  // Shared between the read thread, which fills it, and the GUI-thread apply, which shows it.
  auto info = std::make_shared<std::unique_ptr<TTableInfo>>();
  Read(
      "Cannot read the structure of " + table,
      [info, schema, table](TDBDictionary& d) { *info = d.GetTableInfo(schema, table); },
      [this, info] {
        // A null info shows nothing.
        if (!factory_ || !*info) return;
        try {
          std::unique_ptr<TTableCreator> creator = CreateTableCreator(factory_->GetDBKind());
          TCreateTableDlg dialog(tree_->window());
          // The dialog lives on the stack, so it must not delete itself when closed.
          dialog.setAttribute(Qt::WA_DeleteOnClose, false);
          dialog.SetTableCreator(creator.get());
          StringList schemas;
          for (const QString& s : SchemaNames()) schemas.Add(s.toStdString());
          dialog.SetSchemas(schemas, (*info)->SchemaName);
          dialog.SetViewOnly();
          dialog.LoadDescription(**info);
          dialog.exec();
        } catch (const std::exception& e) {
          ShowMessage(Q("Cannot show the structure of " + (*info)->TableName + ": " + e.what()));
        }
      },
      nullptr);
}

void TDBObjectView::ShowMessage(const QString& text) {
  // Messages never block: each box is parented to the tree's window, opened with open and deleted
  // when closed.
  auto* box = new QMessageBox(QMessageBox::Warning, "Veltrastor", text, QMessageBox::Ok, tree_->window());
  box->setObjectName("msgDBObjectView");
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

}  // namespace veltrastor::ui
