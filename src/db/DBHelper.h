// The SQL dialect of a database kind: name quoting, string escaping, parameter forms, upsert
// text, row limits, type names, commit interval. Each user creates its own helper by kind
// (TDBObjectFactory::CreateDBHelper) and frees it; a helper has no state beyond an optional
// borrowed connection whose own escaping it then uses. One thread.
#pragma once

#include <string>

#include "app/RttiUtil.h"
#include "platform/StringList.h"
#include "schema/FieldDataTypes.h"

namespace veltrastor {

class TDacConnection;

class TDBHelper : public TObject {
 public:
  virtual std::string QuoteName(const std::string& name) const { return name; }
  // Base: every "'" doubled.
  virtual std::string EscapeString(const std::string& text) const;
  virtual bool UseTransactions() const { return true; }
  // Rows between commits in row-by-row writing.
  virtual int CommitInterval() const { return 1000; }
  // Base raises "Class: " + class name + " Should implement BuildUpsertSql".
  virtual std::string BuildUpsertSql(const std::string& schema, const std::string& table,
                                     const StringList& values, const StringList& fields,
                                     const std::string& key) const;
  virtual std::string ParamRef(const std::string& param, TFieldType type) const;
  virtual std::string LobParamRef(const std::string& param, TFieldType type) const;
  // A value equal to it is passed to the server unquoted; empty = none.
  virtual std::string DateKeyword() const { return ""; }
  virtual bool HasStringToDateFunction() const = 0;
  // When HasStringToDateFunction: raises "Class: " + class name +
  // " Should implement GetStringToDateFunction"; else "".
  virtual std::string GetStringToDateFunction(TFieldType type) const;
  // A statement that proves the connection alive; empty = use the connection's state.
  virtual std::string PingSql() const { return ""; }
  virtual std::string LimitSql(const std::string& sql, int64_t rows) const;
  virtual std::string BlobTypeName() const { return "BLOB"; }
  virtual std::string LongTextTypeName() const { return "CLOB"; }
  virtual bool CanCountRecords(TDacConnection* connection, const std::string& sql) const;
  // `types` holds column=type lines; a kind may rewrite types before a table is created.
  virtual void AdjustColumnTypes(StringList& types) const;

  // QuoteName(Trim(table)), with QuoteName(Trim(schema)) + "." in front when the schema is
  // not blank.
  std::string QualifiedName(const std::string& schema, const std::string& table) const;
  // QuoteName of every entry, joined with ",".
  std::string JoinQuotedNames(const StringList& names) const;

  // Borrowed; lets EscapeString follow the connection's own rules. May be null.
  void SetConnection(TDacConnection* connection) { connection_ = connection; }
  TDacConnection* Connection() const { return connection_; }

 private:
  TDacConnection* connection_ = nullptr;
};

}  // namespace veltrastor
