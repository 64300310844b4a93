/*
 * Reads, writes and compares the rows-selection and misc options in one section of a session file,
 * and works out how many items convert at once. Each SameAs first checks that the other model has
 * the same class, then compares field by field.
 */
#include "session/ConvertOptions.h"

#include <algorithm>
#include <cstdint>
#include <thread>

#include "platform/Folders.h"
#include "platform/MyIniFile.h"
#include "platform/Text.h"

namespace veltrastor {

// Only a case-insensitive "part" limits; "All" or an empty type takes every row.
bool TConvertRowsSelectOptions::LimitsRows() const { return SameText(LoadRowsType, "part"); }

void TConvertRowsSelectOptions::SaveToIni(TMyIniFile& ini, const std::string& section) const {
  ini.WriteString(section, "LoadRowsType", LoadRowsType);
  ini.WriteInteger(section, "LoadRows", LoadRows);
  ini.WriteInteger(section, "SkipRows", SkipRows);
}

void TConvertRowsSelectOptions::LoadFromIni(const TMyIniFile& ini, const std::string& section) {
  const std::string type = Trim(ini.ReadString(section, "LoadRowsType", ""));
  if (!type.empty() && !SameText(type, "All") && !SameText(type, "Part"))
    InvalidSessionValue(ini, section, "LoadRowsType", type, "All or Part");
  // SkipRows + 1 is the first row taken: it must not overflow.
  const int64_t loadRows = ReadSessionInteger(ini, section, "LoadRows", 0, 0, INT64_MAX - 1);
  const int64_t skipRows = ReadSessionInteger(ini, section, "SkipRows", 0, 0, INT64_MAX - 1);
  // A part of no rows would empty a Replace target and write nothing.
  if (SameText(type, "Part") && loadRows < 1)
    InvalidSessionValue(ini, section, "LoadRows", ini.ReadString(section, "LoadRows", ""),
                        "1 or more rows where \"LoadRowsType\" is Part");
  // The fields change only here, after every value has been read and checked.
  LoadRowsType = type;
  LoadRows = loadRows;
  SkipRows = skipRows;
}

bool TConvertRowsSelectOptions::SameAs(const TDataConvertModel& other) const {
  const auto* o = dynamic_cast<const TConvertRowsSelectOptions*>(&other);
  return o && LoadRowsType == o->LoadRowsType && LoadRows == o->LoadRows && SkipRows == o->SkipRows;
}

void TConvertMiscOptions::SaveToIni(TMyIniFile& ini, const std::string& section) const {
  ini.WriteString(section, "ErrorsToAllow", IntToStr(ErrorsToAllow));
  ini.WriteString(section, "LogFile", LogFile);
  // A value of 0 removes the key rather than writing 0. On load, this falls back to config.ini and
  // then the core count, the same as an absent key.
  if (ParallelItems > 0)
    ini.WriteString(section, "ParallelItems", IntToStr(ParallelItems));
  else
    ini.DeleteKey(section, "ParallelItems");
}

void TConvertMiscOptions::LoadFromIni(const TMyIniFile& ini, const std::string& section) {
  ErrorsToAllow = ReadSessionInteger(ini, section, "ErrorsToAllow", 50, 0, INT64_MAX);
  LogFile = ini.ReadString(section, "LogFile", "");
  ParallelItems = ReadSessionInteger(ini, section, "ParallelItems", 0, 0, kMaxParallelItems);
}

bool TConvertMiscOptions::SameAs(const TDataConvertModel& other) const {
  const auto* o = dynamic_cast<const TConvertMiscOptions*>(&other);
  return o && ErrorsToAllow == o->ErrorsToAllow && LogFile == o->LogFile && ParallelItems == o->ParallelItems;
}

int TConvertMiscOptions::EffectiveParallelItems() const {
  // The value is capped at 32 even when it is set on the field directly, outside LoadFromIni's
  // range.
  if (ParallelItems > 0) return static_cast<int>(std::min<int64_t>(ParallelItems, kMaxParallelItems));
  // config.ini is read once per process, on the first call that gets here. Later edits to it are
  // not seen, and a read failure counts as unset.
  static const int configured = [] {
    try {
      TMyIniFile ini(AppDataFolder("Veltrastor") + "config.ini");
      const int64_t n = ini.ReadInteger("DBImport", "ParallelItems", 0);
      return n > 0 ? static_cast<int>(std::min<int64_t>(n, kMaxParallelItems)) : 0;
    } catch (const std::exception&) {
      return 0;
    }
  }();
  if (configured > 0) return configured;
  const unsigned cores = std::thread::hardware_concurrency();
  // With neither setting, the core count is clamped to 1..4. Example: 8 cores give 4, and an
  // unknown count (0) gives 1.
  return static_cast<int>(std::clamp<unsigned>(cores, 1, 4));
}

}  // namespace veltrastor
