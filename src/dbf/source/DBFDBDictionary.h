// The catalogue of a folder of DBF tables: tables are the folder's .dbf files; there are no
// schemas or views; indexes are the index files' tags (each recorded as a non-unique index
// named after its column). One thread.
#pragma once

#include "db/DBDictionary.h"

namespace veltrastor {

class TDBFDBDictionary : public TUniDBDictionary {
 public:
  StringList GetSchemaNames() override { return {}; }
  StringList GetViewNames(const std::string&) override { return {}; }
  std::string GetDefaultSchema() override { return ""; }
  // "IndexColumns" of the catalogue (retried once with the table name in square brackets);
  // every column but DELETED becomes a NON_UNIQUE index of its own name.
  void ReadIndexes(const std::string& schema, const std::string& table, TTableInfo& info) override;
  // The columns of the indexes ReadIndexes finds, in their order.
  StringList GetUniqueKeyColumns(const std::string& schema, const std::string& table) override;
  // "drop table " + table.
  std::string GetDropTableSql(const std::string& schema, const std::string& table) override;
};

}  // namespace veltrastor
