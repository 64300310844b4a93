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
  std::string name = table;
  try {
    q = OpenIndexColumns(Conn(), schema, name);
  } catch (const std::exception&) {
    name = "[" + table + "]";
    q = OpenIndexColumns(Conn(), schema, name);
  }
  // The tags whose keys are distinct over the whole table.
  StringList unique;
  {
    TDacRestrictions r;
    if (!schema.empty()) r["TABLE_SCHEMA"] = schema;
    r["TABLE_NAME"] = name;
    auto tags = Conn().OpenMetadata(TDacMetaKind::Indexes, r);
    while (tags->Next())
      if (tags->AsString("UNIQUE") == "1") unique.Add(tags->AsString("INDEX_NAME"));
  }
  // One index per indexed field, named after it (a field with several tags gets one); tags on
  // expressions name no field and give none.
  while (q->Next()) {
    std::string col = q->AsString("COLUMN_NAME");
    if (col.empty() || SameText(col, "DELETED")) continue;
    // Unique only where the target compares as the file does: character keys that differ in
    // case or trailing blanks alone would collide under the usual case-insensitive collations.
    const std::string type = LowerCase(info.FieldTypes.Value(col));
    const bool character = type.find("char") != std::string::npos || type.find("text") != std::string::npos;
    const bool isUnique = unique.IndexOf(q->AsString("INDEX_NAME")) >= 0 && !character;
    const std::string kind = isUnique ? "UNIQUE" : "NON_UNIQUE";
    const int k = info.IndexKinds.IndexOfName(col);
    if (info.IndexColumns.IndexOfName(col) >= 0) {
      if (isUnique && k >= 0) info.IndexKinds[static_cast<size_t>(k)] = col + "=UNIQUE";
      continue;
    }
    info.IndexColumns.Add(col + "=" + col);
    if (k >= 0) info.IndexKinds[static_cast<size_t>(k)] = col + "=" + kind;  // the column's "No" line
    else info.IndexKinds.Add(col + "=" + kind);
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
