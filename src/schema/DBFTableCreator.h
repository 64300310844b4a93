// The table creator slots of the DBF kind. Writing DBF tables comes later: until then every
// attempt to build or create a table raises an error that says so and names the table.
// Registered as "UDBFTableCreator.TDBFTableCreator". One thread.
#pragma once

#include "schema/TableCreator.h"

namespace veltrastor {

class TDBFTableCreator : public TTableCreator {
 public:
  TDBFTableCreator();

  std::unique_ptr<TDBHelper> CreateDBHelper() override;
  std::string GetDefaultClause() const override { return ""; }
  std::string GetAutoIncrementClause() const override { return ""; }
  void FillDataTypes() override;
  void FillNoKeyTypes() override;
  int MaxTableNameLength() const override { return 128; }
  int MaxFieldNameLength() const override { return 10; }

 protected:
  void CheckSupported() const override;
};

void RegisterDBFTableCreator();

}  // namespace veltrastor
