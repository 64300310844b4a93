// Drives the create-table dialog for its two creating uses. TCreateTableCommand owns one dialog
// and shows it either with a table description (a source table mapped to the target kind) or
// with a column list (a query source's mapped columns, or nothing for a new, empty table).
// CreateDestTableWithDialog is the wizard's "Create New Table"; CreateNewTableWithDialog is the
// database tree's "Create Table". The command borrows the dictionary, the creator and the
// helper; they outlive it. GUI thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/StringList.h"

class QWidget;

namespace veltrastor {
class TDBDictionary;
class TDBObjectFactory;
class TSourceOptions;
class TTableCreateHelper;
class TTableCreator;
struct TTableInfo;
}  // namespace veltrastor

namespace veltrastor::ui {

class TCreateTableDlg;

class TCreateTableCommand {
 public:
  explicit TCreateTableCommand(QWidget* parent);
  ~TCreateTableCommand();
  TCreateTableCommand(const TCreateTableCommand&) = delete;
  TCreateTableCommand& operator=(const TCreateTableCommand&) = delete;

  void SetDictionary(TDBDictionary* dictionary);
  // Also handed to the dialog. Its SQL executor is the one that creates the table.
  void SetTableCreator(TTableCreator* creator);
  // The mapped column list, the column names to make up a list from, the proposed table name.
  void SetHelper(TTableCreateHelper* helper);

  // Loads the description and shows the dialog modally; true when a table was created.
  bool ShowForDescription(TTableInfo& description);
  // Proposes the helper's table name (cleaned) and loads its mapped column list, or, when that
  // is empty, columns of the creator's default type named after the helper's column names;
  // shows the dialog modally; true when a table was created.
  bool ShowForColumnList();
  // The dialog's table name (after it closed: the created table's).
  std::string GetTableName() const;
  // The schema the dialog chose ("" where the database has no schemas).
  std::string GetSchemaName() const;

  TCreateTableDlg& Dialog() const { return *dialog_; }

 private:
  std::unique_ptr<TCreateTableDlg> dialog_;
  TDBDictionary* dictionary_ = nullptr;
  TTableCreator* creator_ = nullptr;
  TTableCreateHelper* helper_ = nullptr;
};

// The wizard's "Create New Table": the create-table dialog for `schema` of the target factory's
// database with the columns mapped from the source options' structure (a table source: the
// table's description mapped to the target kind; a query source: its field types mapped); true
// and the created table's name when a table was created. Errors while reading or mapping the
// source raise to the caller before any dialog shows.
bool CreateDestTableWithDialog(QWidget* parent, TSourceOptions& source, TDBObjectFactory& target,
                               const std::string& schema, std::string& createdTable);

// A database tree's "Create Table": the dialog empty, for the factory's database; true and the
// created table's name when a table was created. The schema box lists `schemas` with `schema`
// chosen when they are given (the tree has read them), else what the dictionary reads.
bool CreateNewTableWithDialog(QWidget* parent, TDBObjectFactory& factory, std::string& createdTable,
                              const StringList* schemas = nullptr, const std::string& schema = "");

// Empty when the factory's kind can create tables, else why not (the creator's own words).
std::string CreateTableUnavailableReason(TDBObjectFactory& factory);

}  // namespace veltrastor::ui
