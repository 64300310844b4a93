// The SQL dialect of the DBF engine: names in square brackets, no text-to-date function,
// "General" and "Memo" as the large-object type names, and the column types rewritten for
// the table format before a table is created. One thread.
#pragma once

#include "db/DBHelper.h"

namespace veltrastor {

class TDBFDBHelper : public TDBHelper {
 public:
  // The name unchanged when it holds "[", else "[" + name + "]".
  std::string QuoteName(const std::string& name) const override;
  bool HasStringToDateFunction() const override { return false; }
  std::string BlobTypeName() const override { return "General"; }
  std::string LongTextTypeName() const override { return "Memo"; }
  // For formats other than Visual FoxPro: varchar(255) -> char(254), varchar(n) -> char(n),
  // datetime -> date, integer/double/float -> numeric. The format is the target connection's
  // "DBFFormat" ("dfVisualFoxPro" without one; "dfAuto" counts as Visual FoxPro).
  void AdjustColumnTypes(StringList& types) const override;
  // The format AdjustColumnTypes uses; set by whoever knows the target connection.
  void SetTargetFormat(std::string format) { targetFormat_ = std::move(format); }

 private:
  std::string targetFormat_ = "dfVisualFoxPro";
};

// AdjustColumnTypes for one type text and format.
std::string AdjustDBFColumnType(const std::string& type, const std::string& format);

}  // namespace veltrastor
