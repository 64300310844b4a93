// The catalogue reader of a database kind: schemas, tables, views, columns with their types,
// indexes and table descriptions (TTableInfo), and the standard statement texts. The
// dictionary borrows its connection and owns the kind's TDBHelper, made from the
// connection's provider name when the connection is set. Schema and table names reach the
// server only as bound parameters. Returned lists and descriptions belong to the caller.
// One thread.
#pragma once

#include <memory>
#include <string>

#include "app/RttiUtil.h"
#include "db/DBHelper.h"
#include "platform/StringList.h"
#include "schema/TableInfo.h"

namespace veltrastor {

class TDacConnection;
class TDacQuery;

// The connection text: user + "@", server + ":", port + ":" when above 0, database; one
// trailing ":" removed.
std::string ConnectionTextOf(const TDacConnection& connection);

class TDBDictionary : public TObject {
 public:
  ~TDBDictionary() override;

  // Fills IndexKinds and IndexColumns of `info` from the catalogue.
  virtual void ReadIndexes(const std::string& schema, const std::string& table, TTableInfo& info);
  // Run last by GetTableInfo; does nothing here.
  virtual void ReadExtraInfo(const std::string& schema, const std::string& table, TTableInfo& info);
  // Every schema or table name given to the catalogue passes through it.
  virtual std::string MetaName(const std::string& name) const { return name; }
  virtual std::string GetConnectionText() const = 0;
  virtual StringList GetSchemaNames() = 0;
  virtual std::string GetDefaultSchema() = 0;
  virtual StringList GetTableNames(const std::string& schema) = 0;
  virtual StringList GetViewNames(const std::string& schema) = 0;
  // column=type lines in catalogue order.
  virtual StringList GetDBFieldTypes(const std::string& schema, const std::string& table);
  virtual std::unique_ptr<TTableInfo> GetTableInfo(const std::string& schema, const std::string& table);
  // Columns of the single-column unique indexes, in index order.
  virtual StringList GetUniqueKeyColumns(const std::string& schema, const std::string& table);
  virtual std::string GetDropTableSql(const std::string& schema, const std::string& table);
  // What a run that writes rows into the table should be warned of, naming the table; empty
  // when nothing (here: always empty). Never raises: a catalogue that cannot say gives empty.
  virtual std::string GetWriteTargetWarning(const std::string& schema, const std::string& table);

  // Keeps the connection (borrowed) and makes the helper of its provider.
  void SetConnection(TDacConnection* connection);
  TDacConnection* GetConnection() const { return connection_; }
  std::string GetProviderName() const;
  // False for the providers "access", "sqlite" and "dbf" (lower-cased).
  bool SupportsSchemas() const;
  std::string GetDatabaseName() const;
  std::string GetQualifiedName(const std::string& schema, const std::string& table) const;
  std::string GetSelectAllSql(const std::string& schema, const std::string& table) const;
  std::string GetCountSql(const std::string& schema, const std::string& table) const;
  // Result column names of "select * ... where 1=0". A failure is logged and gives the names
  // gathered so far (normally none).
  StringList GetFieldNames(const std::string& schema, const std::string& table);
  bool CanCountRecords(const std::string& sql) const;
  TDBHelper& Helper() const;

 protected:
  // Requires: a connection.
  TDacConnection& Conn() const;

 private:
  TDacConnection* connection_ = nullptr;
  std::unique_ptr<TDBHelper> helper_;
};

// The dictionary over the data-access layer's catalogue (TDacConnection::OpenMetadata).
class TUniDBDictionary : public TDBDictionary {
 public:
  std::string GetConnectionText() const override;
  StringList GetTableNames(const std::string& schema) override;
  StringList GetViewNames(const std::string& schema) override;
  // A query on the dictionary's connection; the caller owns it.
  std::unique_ptr<TDacQuery> NewQuery() const;
  StringList GetTableNamesByType(const std::string& schema, const std::string& type);
};

}  // namespace veltrastor
