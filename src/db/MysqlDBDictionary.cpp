/*
 * Reads the MySQL catalogue from INFORMATION_SCHEMA over the connection returned by Conn(). Each
 * table query appends the shared name filter and binds schema and table through OpenNamed. A blank
 * schema falls back to the connection's database through SchemaOrDefault. GetTableInfo fills
 * name=value lists from COLUMNS and then from STATISTICS. GetWriteTargetWarning checks the Galera
 * variables first, then counts primary-key constraints, and turns any failure into an empty
 * answer.
 */
#include "db/MysqlDBDictionary.h"

#include <algorithm>

#include "app/Log.h"
#include "dac/DacConnection.h"
#include "platform/Text.h"

namespace veltrastor {

namespace {
// Each name must match both under "=" and under BINARY. The BINARY test asks for the same bytes,
// so "Orders" does not find "orders".
constexpr const char* kNameFilter =
    " WHERE TABLE_SCHEMA = :schema AND BINARY TABLE_SCHEMA = BINARY :schema"
    " AND TABLE_NAME = :table AND BINARY TABLE_NAME = BINARY :table";

// Builds a new query on each call, binds both named parameters used by the filter, and returns it
// already open for the caller to step through with Next.
std::unique_ptr<TDacQuery> OpenNamed(TDacConnection& c, const std::string& sql, const std::string& schema,
                                     const std::string& table) {
  auto q = c.NewQuery();
  q->SetSQL(sql);
  q->Params()["schema"] = TDacValue::Text(schema);
  q->Params()["table"] = TDacValue::Text(table);
  q->Open();
  return q;
}
}  // namespace

std::string TMysqlDBDictionary::SchemaOrDefault(const std::string& schema) const {
  std::string s = Trim(schema);
  // Trimming makes a schema of spaces count as blank.
  return s.empty() ? Conn().Database : s;
}

StringList TMysqlDBDictionary::GetSchemaNames() {
  auto q = Conn().NewQuery();
  q->SetSQL("select SCHEMA_NAME from INFORMATION_SCHEMA.SCHEMATA");
  q->Open();
  StringList out;
  while (q->Next()) out.Add(q->AsString(0));
  return out;
}

std::string TMysqlDBDictionary::GetDefaultSchema() { return Conn().Database; }

StringList TMysqlDBDictionary::GetTableNames(const std::string& schema) {
  return GetTableNamesByType(SchemaOrDefault(schema), "BASE TABLE");
}

StringList TMysqlDBDictionary::GetDBFieldTypes(const std::string& schema, const std::string& table) {
  TLog::Global().Debug("TMysqlDBDictionary.GetDBFieldTypes: " + schema + "." + table);
  auto q = OpenNamed(Conn(),
                     std::string("SELECT COLUMN_NAME, COLUMN_TYPE FROM INFORMATION_SCHEMA.COLUMNS") + kNameFilter +
                         " ORDER BY ORDINAL_POSITION",
                     SchemaOrDefault(schema), table);
  StringList out;
  while (q->Next()) out.Add(q->AsString(0) + "=" + LowerCase(q->AsString(1)));
  return out;
}

std::unique_ptr<TTableInfo> TMysqlDBDictionary::GetTableInfo(const std::string& schema, const std::string& table) {
  TLog::Global().Debug("TMysqlDBDictionary.GetTableInfo: " + schema + "." + table);
  auto info = std::make_unique<TTableInfo>();
  // The result keeps the schema as given (possibly empty), while the queries use the resolved name
  // in s.
  info->SchemaName = schema;
  info->TableName = table;
  const std::string s = SchemaOrDefault(schema);
  {
    auto q = OpenNamed(Conn(),
                       std::string("SELECT COLUMN_NAME, DATA_TYPE, COLUMN_DEFAULT, IS_NULLABLE, "
                                   "CHARACTER_MAXIMUM_LENGTH, NUMERIC_PRECISION, NUMERIC_SCALE, EXTRA "
                                   "FROM INFORMATION_SCHEMA.COLUMNS") +
                           kNameFilter + " ORDER BY ORDINAL_POSITION",
                       s, table);
    while (q->Next()) {
      const std::string name = q->AsString(0);
      const std::string t = LowerCase(q->AsString(1));
      std::string type = t;
      // Types containing "decimal" or "numeric" take precision and scale, so decimal with 10 and 2
      // becomes "decimal(10,2)".
      if (t.find("decimal") != std::string::npos || t.find("numeric") != std::string::npos)
        type = t + "(" + q->AsString(5) + "," + q->AsString(6) + ")";
      else if (t == "char" || t == "varchar" || t == "enum" || t == "varbinary")
        type = t + "(" + q->AsString(4) + ")";
      info->FieldNames.Add(name);
      info->FieldTypes.Add(name + "=" + type);
      info->NotNullFlags.Add(name + "=" + FlagToText(q->AsString(3) == "NO"));
      // A column is flagged as auto-increment only when EXTRA equals "auto_increment" exactly.
      info->AutoIncrementFlags.Add(name + "=" + FlagToText(q->AsString(7) == "auto_increment"));
      info->DefaultValues.Add(name + "=" + q->AsString(2));
    }
  }
  auto q = OpenNamed(Conn(),
                     std::string("SELECT INDEX_NAME, COLUMN_NAME, NON_UNIQUE, SEQ_IN_INDEX FROM INFORMATION_SCHEMA.STATISTICS") +
                         kNameFilter,
                     s, table);
  struct Row {
    std::string index, column, nonUnique;
    int64_t seq;
    // The position of this row's index among the indexes in the order they were first met.
    size_t order;  // first appearance of the index
  };
  std::vector<Row> rows;
  std::vector<std::string> indexOrder;
  while (q->Next()) {
    Row r{q->AsString(0), q->AsString(1), q->AsString(2), q->AsInt64(3), 0};
    auto it = std::find(indexOrder.begin(), indexOrder.end(), r.index);
    // When the index is new, the distance equals the list size, which is the slot push_back gives
    // it next. Rows PRIMARY, idx_a, PRIMARY get orders 0, 1, 0.
    r.order = static_cast<size_t>(it - indexOrder.begin());
    if (it == indexOrder.end()) indexOrder.push_back(r.index);
    rows.push_back(std::move(r));
  }
  // Index columns in their index's order, whatever order the catalogue returns them in.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    // Indexes keep their first-seen order, and the columns within each index follow SEQ_IN_INDEX.
    // Ties keep the catalogue order.
    return a.order != b.order ? a.order < b.order : a.seq < b.seq;
  });
  for (const Row& r : rows) {
    // Primary-key columns only get a flag in PrimaryKeyFlags and never appear in IndexColumns or
    // IndexKinds.
    if (r.index == "PRIMARY") {
      info->PrimaryKeyFlags.Add(r.column + "=" + FlagToText(true));
      continue;
    }
    int i = info->IndexColumns.IndexOfName(r.index);
    // Later columns are appended to the index's entry, so "idx_a=col1" grows to "idx_a=col1,col2".
    if (i >= 0) info->IndexColumns[static_cast<size_t>(i)] += "," + r.column;
    else info->IndexColumns.Add(r.index + "=" + r.column);
    // NON_UNIQUE "0" means unique. The kind is rewritten for each column row, so one entry per
    // index remains.
    std::string kind = r.nonUnique == "0" ? "UNIQUE" : "NON_UNIQUE";
    int k = info->IndexKinds.IndexOfName(r.index);
    if (k >= 0) info->IndexKinds[static_cast<size_t>(k)] = r.index + "=" + kind;
    else info->IndexKinds.Add(r.index + "=" + kind);
  }
  return info;
}

std::string TMysqlDBDictionary::GetWriteTargetWarning(const std::string& schema, const std::string& table) {
  const std::string s = SchemaOrDefault(schema);
  try {
    {
      // A server without the wsrep variables (MySQL) is no cluster node either.
      auto q = Conn().NewQuery();
      q->SetSQL("select @@global.wsrep_on, @@global.wsrep_provider");
      q->Open();
      // Any of these cases means the server is not treated as a cluster node: no row, wsrep_on
      // other than "1", or a NULL provider or "none".
      if (!q->Next() || q->AsString(0) != "1" || q->IsNull(1) || SameText(Trim(q->AsString(1)), "none")) return {};
    }
    auto q = OpenNamed(Conn(),
                       std::string("SELECT COUNT(*) FROM INFORMATION_SCHEMA.TABLE_CONSTRAINTS") + kNameFilter +
                           " AND CONSTRAINT_TYPE = 'PRIMARY KEY'",
                       s, table);
    // No warning when the count is missing or at least one primary key exists.
    if (!q->Next() || q->AsInt64(0) > 0) return {};
  } catch (const std::exception& e) {
    TLog::Global().Debug("TMysqlDBDictionary.GetWriteTargetWarning " + s + "." + table + ": " + e.what());
    // Any error, such as unknown wsrep variables, is only logged at debug level and gives no
    // warning.
    return {};
  }
  // Reached only on a cluster node for a table with no primary-key constraint.
  return "Warning: target table " + GetQualifiedName(s, table) +
         " has no primary key: the Galera cluster replicates its rows, but every update or delete on it scans the whole "
         "table on every node.";
}

}  // namespace veltrastor
