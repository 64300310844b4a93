// What kind of conversion a session is: "TableToTable", "QueryToTable", "TableSetToTable" or
// "TableSetToTableSet", with the source and target item kinds ("Table", "Query", "TableSet").
// Keys "ConvertType", "SourceType", "DestType", "SourceStoreType". Plain model; one thread.
#pragma once

#include <optional>

#include "session/DataConvertModel.h"

namespace veltrastor {

class TConvertTypeOptions : public TDataConvertModel {
 public:
  std::string ConvertType;
  std::string SourceType;
  std::string DestType;
  std::string SourceStoreType;

  TConvertTypeOptions() = default;
  // Splits the name at its first "To": "TableSetToTable" -> source "TableSet", target "Table".
  explicit TConvertTypeOptions(const std::string& convertType);
  // A copy; an empty source or target type is filled from the convert type.
  std::unique_ptr<TConvertTypeOptions> Copy() const;

  void SaveToIni(TMyIniFile& ini, const std::string& section) const override;
  void LoadFromIni(const TMyIniFile& ini, const std::string& section) override;
  bool SameAs(const TDataConvertModel& other) const override;
  std::string Describe() const override;

  static bool IsSetType(const std::string& type) { return type.find("Set") != std::string::npos; }
  bool IsOneToOne() const { return !IsSetType(SourceType) && !IsSetType(DestType); }
  bool IsNToOne() const { return IsSetType(SourceType) && !IsSetType(DestType); }
  bool IsNToN() const { return IsSetType(SourceType) && IsSetType(DestType); }
  // "tables" for "TableSet", "collections" for "MongoCollectionSet", "files" otherwise.
  static std::string ItemsWord(const std::string& type);
};

// The section of a session file ("Load", "Unload", "Import", "Export", "Convert"), found by
// searching the file's text, or empty when it is not a session file.
std::string FindSessionSection(const std::string& fileName);
// The convert type stored in a session file; none when the file has no session section or
// its "SourceType" or "DestType" is empty.
std::optional<TConvertTypeOptions> ReadConvertType(const std::string& fileName);

}  // namespace veltrastor
