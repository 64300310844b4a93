#include "session/ConvertOptions.h"

#include "platform/MyIniFile.h"
#include "platform/Text.h"

namespace veltrastor {

bool TConvertRowsSelectOptions::LimitsRows() const { return SameText(LoadRowsType, "part"); }

void TConvertRowsSelectOptions::SaveToIni(TMyIniFile& ini, const std::string& section) const {
  ini.WriteString(section, "LoadRowsType", LoadRowsType);
  ini.WriteInteger(section, "LoadRows", LoadRows);
  ini.WriteInteger(section, "SkipRows", SkipRows);
}

void TConvertRowsSelectOptions::LoadFromIni(const TMyIniFile& ini, const std::string& section) {
  LoadRowsType = ini.ReadString(section, "LoadRowsType", "");
  LoadRows = ini.ReadInteger(section, "LoadRows", 0);
  SkipRows = ini.ReadInteger(section, "SkipRows", 0);
}

bool TConvertRowsSelectOptions::SameAs(const TDataConvertModel& other) const {
  const auto* o = dynamic_cast<const TConvertRowsSelectOptions*>(&other);
  return o && LoadRowsType == o->LoadRowsType && LoadRows == o->LoadRows && SkipRows == o->SkipRows;
}

void TConvertMiscOptions::SaveToIni(TMyIniFile& ini, const std::string& section) const {
  ini.WriteString(section, "ErrorsToAllow", IntToStr(ErrorsToAllow));
  ini.WriteString(section, "LogFile", LogFile);
}

void TConvertMiscOptions::LoadFromIni(const TMyIniFile& ini, const std::string& section) {
  ErrorsToAllow = ini.ReadInteger(section, "ErrorsToAllow", 50);
  LogFile = ini.ReadString(section, "LogFile", "");
}

bool TConvertMiscOptions::SameAs(const TDataConvertModel& other) const {
  const auto* o = dynamic_cast<const TConvertMiscOptions*>(&other);
  return o && ErrorsToAllow == o->ErrorsToAllow && LogFile == o->LogFile;
}

}  // namespace veltrastor
