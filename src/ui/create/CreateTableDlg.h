// The "Create Table" dialog: the table name, the schema, the field type mode, the column and
// index grids, a read-only SQL view of the statements "OK" would run, and "OK"/"Cancel". The
// rows, their loading, checks and the creating itself belong to TCreateTableForm (core); the
// dialog shows them, gives the focus to what a check found and reports the creation in the
// "Sql Message" window (window-modal; once a table was created, closing it closes the dialog).
// A refused CREATE keeps the dialog open with what the user entered. In view-only mode (a
// table's structure) "OK" only closes it. Check messages open over the dialog without a loop of
// their own. The dialog keeps its size and position between runs (the settings store, by its
// objectName "CreateTableDlg"). GUI thread only.
#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "platform/StringList.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QTabWidget;
class QToolButton;

namespace veltrastor {
class TDBDictionary;
class TCreateTableForm;
class TTableCreator;
struct TTableInfo;
}  // namespace veltrastor

namespace veltrastor::ui {

class TSqlEditor;
class TSqlMessageForm;

class TCreateTableDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TCreateTableDlg(QWidget* parent = nullptr);
  ~TCreateTableDlg() override;

  // The data type choices, the shown grid columns, the index page and the field type modes
  // follow the creator (borrowed; it outlives the dialog or the next call).
  void SetTableCreator(TTableCreator* creator);
  // The schema box: shown when the dictionary has schemas, listing them with the current (or
  // default) schema chosen. Borrowed.
  void SetDictionary(TDBDictionary* dictionary);
  // Chooses `schema` in the schema box (nothing chosen when it is not listed).
  void ChooseSchema(const std::string& schema);
  void SetTableName(const std::string& name);  // cleaned by the creator
  std::string GetTableName() const;
  std::string GetSchemaName() const;
  void LoadColumnList(const StringList& list);
  // Names are cleaned by the creator unless the dialog is view-only (an existing table is
  // shown as it is); call SetViewOnly first for that.
  void LoadDescription(const TTableInfo& description);
  // Hides the insert and delete buttons; "OK" only closes.
  void SetViewOnly(bool on = true);
  bool ViewOnly() const { return viewOnly_; }
  // True when a table was created by the last "OK".
  bool Created() const { return created_; }
  // The schema box filled from names already read (the database tree has them), instead of
  // reading them through the dictionary; `current` is chosen.
  void SetSchemas(const StringList& names, const std::string& current);

  // "View SQL" / "View Form".
  void ShowSql(bool on);
  bool ShowsSql() const;

  QTableWidget& ColumnGrid() const { return *grdColumns_; }
  QTableWidget& IndexGrid() const { return *grdIndexes_; }
  TSqlEditor& SqlEditor() const { return *synSql_; }
  TSqlMessageForm& SqlMessage() const { return *sqlMessage_; }

  // The form as the grids show it now.
  TCreateTableForm& Form();

  int exec() override;
  void done(int result) override;

 private:
  void Build();
  void OkClicked();
  void CancelClicked();
  void FieldTypeModeChosen(int index);
  void InsertRow(QTableWidget* grid);
  void DeleteRow(QTableWidget* grid, const char* message);
  void ReadGrids();
  void WriteGrids();
  void AddColumnRow(int at);
  void AddIndexRow(int at);
  void FocusCheck(int control, int row, int column);
  void Message(const QString& text);

  TTableCreator* creator_ = nullptr;
  TDBDictionary* dictionary_ = nullptr;
  std::unique_ptr<TCreateTableForm> form_;
  bool viewOnly_ = false;
  bool created_ = false;
  bool writing_ = false;  // the grids are being filled by the dialog itself
  bool closeAfterMessage_ = false;  // a table was created: closing "Sql Message" closes the dialog

  QLineEdit* edtTableName_;
  QLabel* lblSchema_;
  QComboBox* cbbSchema_;
  QComboBox* cbbFieldTypeMode_;
  QTabWidget* pages_;
  QStackedWidget* views_;
  QTableWidget* grdColumns_;
  QTableWidget* grdIndexes_;
  QPushButton* btnInsertColumn_;
  QPushButton* btnDeleteColumn_;
  QPushButton* btnInsertIndex_;
  QPushButton* btnDeleteIndex_;
  QToolButton* btnChangeView_;
  TSqlEditor* synSql_;
  QPushButton* okBtn_;
  QPushButton* cancelBtn_;
  TSqlMessageForm* sqlMessage_;
};

}  // namespace veltrastor::ui
