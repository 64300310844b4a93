#include "dbf/source/DBFDBDictionary.h"

#include "dac/DacConnection.h"
#include "platform/Text.h"

namespace veltrastor {

namespace {
std::unique_ptr<TDacQuery> OpenIndexColumns(TDacConnection& c, const std::string& schema, const std::string& table) {
  TDacRestrictions r;
  if (!schema.empty()) r["TABLE_SCHEMA"] = schema;
  r["TABLE_NAME"] = table;
  return c.OpenMetadata(TDacMetaKind::IndexColumns, r);
}
}  // namespace

void TDBFDBDictionary::ReadIndexes(const std::string& schema, const std::string& table, TTableInfo& info) {
  std::unique_ptr<TDacQuery> q;
  try {
    q = OpenIndexColumns(Conn(), schema, table);
  } catch (const std::exception&) {
    q = OpenIndexColumns(Conn(), schema, "[" + table + "]");
  }
  while (q->Next()) {
    std::string col = q->AsString("COLUMN_NAME");
    if (col.empty() || SameText(col, "DELETED") || info.IndexKinds.IndexOfName(col) >= 0) continue;
    info.IndexKinds.Add(col + "=NON_UNIQUE");
    info.IndexColumns.Add(col + "=" + col);
  }
}

StringList TDBFDBDictionary::GetUniqueKeyColumns(const std::string& schema, const std::string& table) {
  TTableInfo info;
  ReadIndexes(schema, table, info);
  StringList out;
  for (size_t i = 0; i < info.IndexColumns.Count(); ++i) out.Add(info.IndexColumns.ValueFromIndex(i));
  return out;
}

std::string TDBFDBDictionary::GetDropTableSql(const std::string&, const std::string& table) {
  return "drop table " + table;
}

}  // namespace veltrastor
