// The MySQL catalogue reader: INFORMATION_SCHEMA queries with the schema and table names
// bound as parameters (compared exactly, so table-name case counts on a case-sensitive
// server). An empty schema means the connection's database. One thread.
#pragma once

#include "db/DBDictionary.h"

namespace veltrastor {

class TMysqlDBDictionary : public TUniDBDictionary {
 public:
  StringList GetSchemaNames() override;
  std::string GetDefaultSchema() override;
  StringList GetTableNames(const std::string& schema) override;
  // column=COLUMN_TYPE lower-cased ("int(11) unsigned", "enum('a','b')").
  StringList GetDBFieldTypes(const std::string& schema, const std::string& table) override;
  std::unique_ptr<TTableInfo> GetTableInfo(const std::string& schema, const std::string& table) override;
  // On a Galera cluster node (wsrep on, with a provider): a table without a primary key is
  // named in a warning, since the cluster replicates its rows but every update or delete on
  // it scans the whole table on every node. Empty otherwise, and when the server cannot say.
  std::string GetWriteTargetWarning(const std::string& schema, const std::string& table) override;

 private:
  std::string SchemaOrDefault(const std::string& schema) const;
};

}  // namespace veltrastor
