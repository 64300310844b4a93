// The table creator slots of the DBF kind: CREATE TABLE statements that the DBF engine
// carries out on the folder's files, in the format of the connection's "DBFFormat" option
// (dfAuto creates Visual FoxPro tables). Column names are cut to what a field descriptor
// holds (10 characters; 31 for dBase VII); character columns longer than a DBF character field
// (254) become memos, so that no value is cut. The engine refuses index statements (writing
// tables with indexes is not supported yet): SupportsIndexes() is false. Registered as "UDBFTableCreator.TDBFTableCreator". One thread.
#pragma once

#include "schema/TableCreator.h"

namespace veltrastor {

class TDBFTableCreator : public TTableCreator {
 public:
  TDBFTableCreator();

  std::unique_ptr<TDBHelper> CreateDBHelper() override;
  std::string GetColumnType(const std::string& type) const override;
  std::string GetDefaultClause() const override { return ""; }
  std::string GetAutoIncrementClause() const override { return ""; }
  void FillDataTypes() override;
  void FillNoKeyTypes() override;
  // Also reads the connection's format (see Format()).
  void SetSqlExecutor(TSqlExecutor* executor) override;
  int MaxTableNameLength() const override { return 128; }
  int MaxFieldNameLength() const override;
  bool SupportsDefaultValues() const override { return false; }
  bool SupportsIndexes() const override { return false; }

  // The "DBFFormat" option of the executor's connection ("dfAuto" without one).
  const std::string& Format() const { return format_; }

 private:
  bool VisualFoxPro() const { return format_ == "dfAuto" || format_ == "dfVisualFoxPro"; }
  std::string format_ = "dfAuto";
};

void RegisterDBFTableCreator();

}  // namespace veltrastor
