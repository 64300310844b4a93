// The database object view behind each of the main window's two database trees. It works on
// controls the window owns and hands over (the tree, the schema label and the schema box) and
// puts its own items at the top of the tree's popup menu: "Refresh", "Create Table", "Drop
// Table", "View Table Struct", "View Table Data".
//
// The tree: the database (or, after a schema change, the schema) at the top; under it "Tables"
// and "Views"; under those one node per table or view; under a table its columns ("name
// type"), read when the table is first opened. Every catalogue read runs on a thread of its
// own over a copy of the side's connection (TCatalogWorker) while the tree shows the busy
// cursor; a refresh keeps the opened nodes open (and reads their columns again) and the
// selection when its object is still there. A failed read, a table dropped meanwhile or a lost
// server is reported in a message box over the window; the tree stays usable.
//
// "View Table Data" and a double click on a table or view raise viewTableData(); the window
// decides what shows the data. "Create Table" opens the create-table dialog empty for the
// side's database and refreshes the tree afterwards; on a side whose kind cannot create tables
// yet it says so and creates nothing. "View Table Struct" reads the selected table's
// description (in the background) and shows it in the dialog, read-only. GUI thread.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>

#include "platform/StringList.h"

class QAction;
class QComboBox;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace veltrastor {
class TDBDictionary;
class TDBObjectFactory;
struct TDBObjectList;
}  // namespace veltrastor

namespace veltrastor::ui {

class TCatalogWorker;

class TDBObjectView : public QObject {
  Q_OBJECT
 public:
  // What a node of the tree is (kept in the node's Qt::UserRole data).
  enum NodeKind { kDatabase = 1, kTables, kViews, kTable, kView, kColumn, kPlaceholder };

  // The controls belong to the window and outlive the view (it is their child or sibling).
  TDBObjectView(QTreeWidget* tree, QLabel* schemaLabel, QComboBox* schemaBox, QObject* parent = nullptr);
  ~TDBObjectView() override;

  // After a logon: remembers the factory (borrowed), shows the schema box when the kind has
  // schemas, fills it and the tree (read in the background), enables the menu items.
  void SetFactory(TDBObjectFactory* factory);
  // At logoff: empties the schema box and the tree and disables the menu items; a read still
  // running is forgotten.
  void ClearView();
  // Reads the tables and views again (and the columns of the opened tables).
  void RefreshTree();

  // The selected node's text when it is a table; "" otherwise.
  std::string SelectedTable() const;
  // The selected node's text when it is a table or a view; "" otherwise.
  std::string SelectedObject() const;
  // The schema box's text.
  std::string SelectedSchema() const;
  // A catalogue read is running.
  bool Busy() const;
  TDBObjectFactory* Factory() const { return factory_; }

  // The popup menu's items, by caption ("Refresh", ..., "View Table Data").
  QAction* MenuItem(const QString& caption) const;

 signals:
  // "View Table Data" or a double click on a table or view.
  void viewTableData();
  // The tree has been filled (after SetFactory or RefreshTree) or a read has failed.
  void refreshed();

 private:
  // Runs `work` on a catalogue thread, then `apply` (or `failed` and a message starting with
  // `failure`) here, unless the view was cleared meanwhile.
  void Read(const std::string& failure, std::function<void(TDBDictionary&)> work, std::function<void()> apply,
            std::function<void()> failed);
  void SchemaChosen(int index);
  void Fill(const TDBObjectList& list, const StringList& open, const std::string& selected, bool tablesOpen,
            bool viewsOpen);
  void FillColumns(QTreeWidgetItem* table, const StringList& columns);
  void Expanded(QTreeWidgetItem* item);
  void SelectionChanged();
  void DropTable();
  void CreateTable();
  void ViewTableStruct();
  QStringList SchemaNames() const;
  void ShowMessage(const QString& text);
  void UpdateItems();
  QTreeWidgetItem* Folder(NodeKind kind) const;
  std::string DatabaseCaption() const;

  QTreeWidget* tree_;
  QLabel* schemaLabel_;
  QComboBox* schemaBox_;
  TCatalogWorker* worker_;
  TDBObjectFactory* factory_ = nullptr;
  QAction* refresh_;
  QAction* create_;
  QAction* drop_;
  QAction* struct_;
  QAction* viewData_;
  QAction* separator_;
  unsigned generation_ = 0;  // reads of an earlier generation are not applied
  unsigned refreshes_ = 0;   // refreshes started; only the last one fills the tree
  bool filling_ = false;     // the schema box is being filled by the view itself
  std::string createUnavailable_;  // why the side cannot have tables created; "" when it can
};

}  // namespace veltrastor::ui
