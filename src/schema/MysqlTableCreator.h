// The MySQL dialect of table creation: grave-accent quoting, AUTO_INCREMENT, utf8mb4 tables,
// defaults by column type, 64-character names folded to lower case when cleaned, and index
// columns that InnoDB can only index by a prefix (text, blob, long varchar) written with one.
// Registered as "UMysqlTableCreator.TMysqlTableCreator". One thread.
#pragma once

#include "schema/TableCreator.h"

namespace veltrastor {

// Bytes InnoDB (DYNAMIC rows) takes at most from one column into an index key.
inline constexpr int64_t kInnodbMaxKeyPartBytes = 3072;

class TMysqlTableCreator : public TTableCreator {
 public:
  TMysqlTableCreator();

  std::unique_ptr<TDBHelper> CreateDBHelper() override;
  std::string GetDefaultClause() const override;
  std::string GetAutoIncrementClause() const override { return " AUTO_INCREMENT"; }
  std::string GetTableOptions() const override;
  void FillDataTypes() override;
  void FillNoKeyTypes() override;
  int MaxTableNameLength() const override { return 64; }
  int MaxFieldNameLength() const override { return 64; }
  std::string NormalizeName(const std::string& name) const override;
  bool SupportsAutoIncrement() const override { return true; }
  std::string IndexColumnText(const std::string& column, const std::string& type) const override;
};

// Makes the MySQL table creator (and the MySQL helper it uses) known to the class registry.
// Harmless when called again.
void RegisterMysqlTableCreator();

}  // namespace veltrastor
