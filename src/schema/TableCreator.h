// Creating a target table from a TTableInfo: TTableCreator builds one CREATE TABLE statement
// and the CREATE INDEX statements, makes names fit what the target accepts, and runs them
// through the kind's SQL executor. A kind supplies its dialect by overriding the slots
// (TMysqlTableCreator). TCreateDestTableCommand creates a missing target table without asking
// (several-tables conversions).
//
// Generated SQL quotes every identifier with the kind's QuoteName and writes default values
// as escaped literals; index names are made unique with a counter. A creator is built per
// use; it borrows the description and the executor and owns its TDBHelper. One thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/RttiUtil.h"
#include "platform/StringList.h"
#include "schema/TableInfo.h"

namespace veltrastor {

class TDBHelper;
class TDBObjectFactory;
class TSqlExecutor;

class TTableCreator : public TObject {
 public:
  ~TTableCreator() override;

  // Slots.
  virtual void BeforeExecute() {}
  virtual void AfterExecute() {}
  virtual std::unique_ptr<TDBHelper> CreateDBHelper() = 0;
  virtual std::string GetQualifiedTableName() const;
  virtual std::string GetColumnType(const std::string& type) const { return type; }
  // For the column in FieldInfo(), which has a default.
  virtual std::string GetDefaultClause() const = 0;
  virtual std::string GetAutoIncrementClause() const = 0;
  virtual std::string GetTableOptions() const { return ""; }
  virtual bool IndexNamePerTable() const { return true; }
  virtual void FillDataTypes() = 0;
  virtual void FillNoKeyTypes() = 0;
  virtual void SetSqlExecutor(TSqlExecutor* executor);
  virtual int MaxTableNameLength() const { return 255; }
  virtual int MaxFieldNameLength() const { return 255; }
  virtual std::string NormalizeName(const std::string& name) const { return name; }
  virtual bool SupportsAutoIncrement() const { return false; }
  virtual bool SupportsDefaultValues() const { return true; }
  virtual bool SupportsNotNull() const { return true; }
  virtual bool SupportsIndexes() const { return true; }
  // How column `column` (of type `type`) is written inside an index: QuoteName, plus a
  // prefix length where the kind needs one.
  virtual std::string IndexColumnText(const std::string& column, const std::string& type) const;

  // Borrowed; must outlive the building and running.
  void SetTableInfo(TTableInfo* info) { tableInfo_ = info; }
  TTableInfo* TableInfo() const { return tableInfo_; }

  std::string CleanTableName(const std::string& name) const;
  std::string CleanFieldName(const std::string& name) const;
  // Empty when acceptable, else the message to show.
  std::string CheckTableName(const std::string& name) const;
  std::string CheckFieldName(const std::string& name) const;
  std::string CheckIndexName(const std::string& name) const;

  // Builds SqlText and IndexStatements from the description. Raises when the description
  // cannot make a table (no description, no column, a column without a name).
  void BuildStatements();
  // Builds, then runs the CREATE TABLE statement only. A refused statement raises a
  // DatabaseError naming the table, with the server's message and the statement (shortened).
  bool CreateTable();
  // Runs every statement of IndexStatements (built before).
  void CreateIndexes();
  // Builds, runs CREATE TABLE and, when it succeeded, the index statements.
  bool CreateTableWithIndexes();
  // SqlText + CR LF + the index statements, one per line.
  std::string GetSqlText() const;

  const std::string& SqlText() const { return sqlText_; }
  const StringList& IndexStatements() const { return indexStatements_; }
  const StringList& ColumnNames() const { return columnNames_; }
  const StringList& DataTypes() const { return dataTypes_; }
  const StringList& TypeModes() const { return typeModes_; }
  const StringList& NoKeyTypes() const { return noKeyTypes_; }
  const std::string& DefaultType() const { return defaultType_; }
  const TFieldInfo& FieldInfo() const { return fieldInfo_; }
  TDBHelper& DBHelper() const { return *helper_; }
  TSqlExecutor* SqlExecutor() const { return executor_; }

 protected:
  // Derived constructors call it once their overrides are in force.
  void Initialize();
  // Raises when the kind cannot create tables (yet); run before anything is built.
  virtual void CheckSupported() const {}

  StringList dataTypes_;
  StringList noKeyTypes_;
  std::string defaultType_;

 private:
  std::string CleanName(const std::string& name, int limit, bool dottedPaths) const;
  std::string CheckName(const std::string& name, int limit, const char* what) const;
  void PrepareNotNull();
  void MakeColumnNames();
  void FillFieldInfo(size_t column);
  void BuildTableSql();
  void BuildIndexSql();
  bool Run(const std::string& sql);

  TTableInfo* tableInfo_ = nullptr;
  TSqlExecutor* executor_ = nullptr;
  std::unique_ptr<TDBHelper> helper_;
  TFieldInfo fieldInfo_;
  std::string sqlText_;
  StringList indexStatements_;
  StringList columnNames_;
  StringList typeModes_;
  std::vector<std::string> removedQuoteChars_, removedChars_, replacedChars_, replacedWideChars_;
};

// Creates a missing target table for a several-tables conversion, without a dialog.
// Borrows the target factory (its executor and kind) for its lifetime.
class TCreateDestTableCommand {
 public:
  explicit TCreateDestTableCommand(TDBObjectFactory& targetFactory);
  ~TCreateDestTableCommand();

  // Maps the source table (TTableInfoMapper) and creates it without indexes; returns the
  // target table name. The index statements wait for CreateIndexes().
  std::string CreateFromSource(TDBObjectFactory& sourceFactory, const std::string& sourceSchema,
                               const std::string& sourceTable, const std::string& targetSchema,
                               const std::string& targetTable);
  // For a query source: `columns` holds name=type lines (or bare names); returns the cleaned
  // table name.
  std::string CreateFromFieldList(const std::string& schema, const std::string& table, const StringList& columns);
  void CreateIndexes();
  TTableCreator& Creator() const { return *creator_; }

 private:
  TDBObjectFactory& factory_;
  std::unique_ptr<TTableCreator> creator_;
  std::unique_ptr<TTableInfo> info_;
};

// A statement for a message: the whole text when it has at most `limit` characters, else its
// first `limit` characters + " ... (" + its length + " characters)".
std::string ShortStatement(const std::string& sql, size_t limit = 1000);

// The "TableCreator" class of a kind, through the class registry.
std::unique_ptr<TTableCreator> CreateTableCreator(const std::string& kind);

// Fills `info` for CreateFromFieldList: the table name cleaned by `creator`, one column per
// line of `columns` with cleaned names and the line's type, no flags.
void FillInfoFromFieldList(TTableCreator& creator, TTableInfo& info, const std::string& schema,
                           const std::string& table, const StringList& columns);

}  // namespace veltrastor
