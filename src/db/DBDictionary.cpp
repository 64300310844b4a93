/*
 * Reads the descriptions of tables, columns and indexes from the connection's catalogue, and
 * builds the standard statement texts. SetConnection must come first: Conn and Helper raise until
 * a connection is set, and with it a helper made from the provider name. Name qualification goes
 * through the helper, and catalogue queries get schema and table through MetaName as restrictions.
 * GetTableInfo reads the columns, then calls ReadIndexes, then the ReadExtraInfo hook, filling the
 * name=value lists of one TTableInfo.
 */
#include "db/DBDictionary.h"

#include "app/Log.h"
#include "dac/DacConnection.h"
#include "db/DBObjectFactory.h"
#include "platform/Errors.h"
#include "platform/Text.h"

namespace veltrastor {

std::string ConnectionTextOf(const TDacConnection& c) {
  std::string s;
  if (!c.Username.empty()) s += c.Username + "@";
  if (!c.Server.empty()) s += c.Server + ":";
  if (c.Port > 0) s += IntToStr(c.Port) + ":";
  if (!c.Database.empty()) s += c.Database;
  // Example: user "u", server "h", port 5432 and no database give "u@h:5432:", then "u@h:5432".
  if (!s.empty() && s.back() == ':') s.pop_back();
  return s;
}

TDBDictionary::~TDBDictionary() = default;

void TDBDictionary::SetConnection(TDacConnection* connection) {
  connection_ = connection;
  // The old helper is dropped first, so setting null leaves no helper and Helper() raises.
  helper_.reset();
  if (connection_) {
    helper_ = TDBObjectFactory::CreateDBHelper(connection_->ProviderName());
    helper_->SetConnection(connection_);
  }
}

TDacConnection& TDBDictionary::Conn() const {
  if (!connection_) throw Error(ClassName() + ": no connection");
  return *connection_;
}

TDBHelper& TDBDictionary::Helper() const {
  if (!helper_) throw Error(ClassName() + ": no connection, so no database helper");
  return *helper_;
}

std::string TDBDictionary::GetProviderName() const { return connection_ ? connection_->ProviderName() : ""; }

bool TDBDictionary::SupportsSchemas() const {
  std::string p = LowerCase(GetProviderName());
  // Compared after lower-casing, so "SQLite" also counts; with no connection the name is "", which
  // gives true.
  return !(p == "access" || p == "sqlite" || p == "dbf");
}

std::string TDBDictionary::GetDatabaseName() const { return connection_ ? connection_->Database : ""; }

std::string TDBDictionary::GetQualifiedName(const std::string& schema, const std::string& table) const {
  return Helper().QualifiedName(schema, table);
}

std::string TDBDictionary::GetSelectAllSql(const std::string& schema, const std::string& table) const {
  return "select * from " + GetQualifiedName(schema, table);
}

std::string TDBDictionary::GetCountSql(const std::string& schema, const std::string& table) const {
  return "select count(1) from " + GetQualifiedName(schema, table);
}

std::string TDBDictionary::GetWriteTargetWarning(const std::string&, const std::string&) { return {}; }

std::string TDBDictionary::GetDropTableSql(const std::string& schema, const std::string& table) {
  return "drop table " + GetQualifiedName(schema, table);
}

bool TDBDictionary::CanCountRecords(const std::string& sql) const { return Helper().CanCountRecords(connection_, sql); }

void TDBDictionary::ReadExtraInfo(const std::string&, const std::string&, TTableInfo&) {}

namespace {
TDacRestrictions Restrict(const std::string& schema, const std::string& table) {
  TDacRestrictions r;
  r["TABLE_SCHEMA"] = schema;
  r["TABLE_NAME"] = table;
  return r;
}
std::string Lower(const TDacQuery& q, const char* name) { return LowerCase(q.AsString(name)); }
}  // namespace

StringList TDBDictionary::GetDBFieldTypes(const std::string& schema, const std::string& table) {
  TLog::Global().Debug("TDBDictionary.GetDBFieldTypes: " + schema + "." + table);
  StringList out;
  auto q = Conn().OpenMetadata(TDacMetaKind::Columns, Restrict(MetaName(schema), MetaName(table)));
  while (q->Next()) {
    std::string t = Lower(*q, "DATA_TYPE");
    std::string type = t;
    // Decimal types get (precision,scale), e.g. "numeric(10,2)", and the listed character and
    // binary types get (length); any other type stays bare and lower-cased. Unlike GetTableInfo,
    // varchar2 and nvarchar2 stay bare here and a length of -1 is kept as read.
    if (t == "decimal" || t == "numeric")
      type = t + "(" + q->AsString("DATA_PRECISION") + "," + q->AsString("DATA_SCALE") + ")";
    else if (t == "varchar" || t == "nvarchar" || t == "char" || t == "nchar" || t == "vargraphic" || t == "varbinary")
      type = t + "(" + q->AsString("DATA_LENGTH") + ")";
    out.Add(q->AsString("COLUMN_NAME") + "=" + type);
  }
  return out;
}

std::unique_ptr<TTableInfo> TDBDictionary::GetTableInfo(const std::string& schema, const std::string& table) {
  TLog::Global().Debug("TDBDictionary.GetTableInfo: " + MetaName(schema) + "." + MetaName(table));
  auto info = std::make_unique<TTableInfo>();
  info->SchemaName = schema;
  info->TableName = table;
  {
    // This query lives in its own block, so it is released before ReadIndexes opens its own
    // queries.
    auto q = Conn().OpenMetadata(TDacMetaKind::Columns, Restrict(MetaName(schema), MetaName(table)));
    while (q->Next()) {
      std::string t = Lower(*q, "DATA_TYPE");
      std::string type = t;
      if (t == "decimal" || t == "numeric") {
        type = t + "(" + q->AsString("DATA_PRECISION") + "," + q->AsString("DATA_SCALE") + ")";
      } else if (t == "varchar" || t == "nvarchar" || t == "varchar2" || t == "nvarchar2" || t == "vargraphic" ||
                 t == "varbinary") {
        std::string len = q->AsString("DATA_LENGTH");
        // A length of "-1" is written as MAX, e.g. "nvarchar(MAX)".
        type = t + "(" + (len == "-1" ? std::string("MAX") : len) + ")";
      } else if (t == "char" || t == "nchar") {
        type = t + "(" + q->AsString("DATA_LENGTH") + ")";
      }
      std::string name = q->AsString("COLUMN_NAME");
      info->FieldNames.Add(name);
      info->FieldTypes.Add(name + "=" + type);
      // NOT NULL only when NULLABLE reads exactly "0".
      info->NotNullFlags.Add(name + "=" + FlagToText(q->AsString("NULLABLE") == "0"));
      // Each column starts as "No"; ReadIndexes then adds its index lines to this same list.
      info->IndexKinds.Add(name + "=No");
      // DEFAULT_VALUE and REQUIRED may be missing from the result: a missing default gives
      // "name=", and a missing REQUIRED adds no line, so RequiredFlags can be shorter than
      // FieldNames.
      int d = q->FieldIndex("DEFAULT_VALUE");
      info->DefaultValues.Add(name + "=" + (d >= 0 ? q->AsString(d) : std::string()));
      int r = q->FieldIndex("REQUIRED");
      if (r >= 0) info->RequiredFlags.Add(name + "=" + FlagToText(q->AsString(r) == "1"));
    }
  }
  ReadIndexes(schema, table, *info);
  ReadExtraInfo(schema, table, *info);
  return info;
}

void TDBDictionary::ReadIndexes(const std::string& schema, const std::string& table, TTableInfo& info) {
  {
    auto q = Conn().OpenMetadata(TDacMetaKind::Indexes, Restrict(MetaName(schema), MetaName(table)));
    while (q->Next()) {
      std::string name = q->AsString("INDEX_NAME");
      // A UNIQUE value counts when it reads as a flag text or as "1".
      bool unique = TextToFlag(q->AsString("UNIQUE")) || q->AsString("UNIQUE") == "1";
      std::string kind = unique ? "UNIQUE" : "NON_UNIQUE";
      // Coming from GetTableInfo, IndexKinds already holds one "column=No" line per column, so an
      // index named like a column replaces that line rather than adding one.
      int i = info.IndexKinds.IndexOfName(name);
      if (i >= 0) info.IndexKinds[static_cast<size_t>(i)] = name + "=" + kind;
      else info.IndexKinds.Add(name + "=" + kind);
    }
  }
  auto q = Conn().OpenMetadata(TDacMetaKind::IndexColumns, Restrict(MetaName(schema), MetaName(table)));
  while (q->Next()) {
    std::string name = q->AsString("INDEX_NAME");
    std::string col = q->AsString("COLUMN_NAME");
    int i = info.IndexColumns.IndexOfName(name);
    // The columns of one index are joined in the order of the catalogue rows, e.g. "ix=a,b".
    if (i >= 0) info.IndexColumns[static_cast<size_t>(i)] += "," + col;
    else info.IndexColumns.Add(name + "=" + col);
  }
}

StringList TDBDictionary::GetUniqueKeyColumns(const std::string& schema, const std::string& table) {
  TTableInfo info;
  info.SchemaName = schema;
  info.TableName = table;
  // Works on a fresh description, so IndexKinds here holds index lines only.
  ReadIndexes(schema, table, info);
  StringList out;
  for (size_t i = 0; i < info.IndexKinds.Count(); ++i) {
    if (info.IndexKinds.ValueFromIndex(i) != "UNIQUE") continue;
    std::string cols = info.IndexColumns.Value(info.IndexKinds.Name(i));
    // Only single-column unique indexes are taken: a comma marks a composite index, and an empty
    // value marks an index without column rows.
    if (!cols.empty() && cols.find(',') == std::string::npos) out.Add(cols);
  }
  return out;
}

StringList TDBDictionary::GetFieldNames(const std::string& schema, const std::string& table) {
  StringList out;
  std::string sql;
  try {
    // "where 1=0" returns no rows, so the open only delivers the result's column list.
    sql = GetSelectAllSql(schema, table) + " where 1=0";
    auto q = Conn().NewQuery();
    q->SetParamCheck(false);
    q->SetSQL(sql);
    q->Open();
    for (int i = 0; i < q->FieldCount(); ++i) out.Add(q->Field(i).Name);
    q->Close();
  } catch (const std::exception& e) {
    TLog::Global().Error("TDBDictionary.GetFieldNames: " + sql + " failed: " + e.what());
  }
  TLog::Global().Debug("TDBDictionary.GetFieldNames: " + sql);
  return out;
}

std::string TUniDBDictionary::GetConnectionText() const { return ConnectionTextOf(Conn()); }

StringList TUniDBDictionary::GetTableNames(const std::string& schema) { return GetTableNamesByType(schema, "TABLE"); }

StringList TUniDBDictionary::GetViewNames(const std::string& schema) { return GetTableNamesByType(schema, "VIEW"); }

std::unique_ptr<TDacQuery> TUniDBDictionary::NewQuery() const { return Conn().NewQuery(); }

StringList TUniDBDictionary::GetTableNamesByType(const std::string& schema, const std::string& type) {
  TDacRestrictions r;
  // The connection's database is passed as the catalog restriction, besides schema and type.
  r["TABLE_CATALOG"] = Conn().Database;
  r["TABLE_SCHEMA"] = MetaName(schema);
  r["TABLE_TYPE"] = type;
  auto q = Conn().OpenMetadata(TDacMetaKind::Tables, r);
  StringList out;
  while (q->Next()) out.Add(q->AsString("TABLE_NAME"));
  return out;
}

}  // namespace veltrastor
