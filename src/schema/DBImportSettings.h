// The one optional import setting: DefaultFieldType, a database type text that replaces the
// target type of every string field and becomes the table creator's default column type.
// Loaded once at start-up from config.ini ([DBImport] DefaultFieldType=...), read-only after.
#pragma once

#include <string>

namespace veltrastor {

struct TDBImportSettings {
  std::string DefaultFieldType;  // empty when absent

  // Reads [DBImport] DefaultFieldType from the ini file at `configIniPath`. A missing file,
  // section or key gives an empty value; nothing is reported. The file is never written.
  static TDBImportSettings LoadFromFile(const std::string& configIniPath);
};

// The process-wide setting: set once at start-up, read everywhere else.
const TDBImportSettings& DBImportSettings();
void SetDBImportSettings(const TDBImportSettings& settings);

}  // namespace veltrastor
