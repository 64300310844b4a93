// The two plain option objects of every session: which rows to take (rows selection) and
// how many row errors to tolerate plus the run's log file (misc). One thread.
#pragma once

#include <cstdint>

#include "session/DataConvertModel.h"

namespace veltrastor {

// Keys "LoadRowsType" ("All" or "Part"; only "part" in any case limits), "LoadRows",
// "SkipRows".
class TConvertRowsSelectOptions : public TDataConvertModel {
 public:
  std::string LoadRowsType;
  int64_t LoadRows = 0;
  int64_t SkipRows = 0;

  bool LimitsRows() const;
  void SaveToIni(TMyIniFile& ini, const std::string& section) const override;
  void LoadFromIni(const TMyIniFile& ini, const std::string& section) override;
  bool SameAs(const TDataConvertModel& other) const override;
};

// Keys "ErrorsToAllow" (50 when absent from a file; 0 = no limit in a new session) and
// "LogFile".
class TConvertMiscOptions : public TDataConvertModel {
 public:
  int64_t ErrorsToAllow = 0;
  std::string LogFile;

  void SaveToIni(TMyIniFile& ini, const std::string& section) const override;
  void LoadFromIni(const TMyIniFile& ini, const std::string& section) override;
  bool SameAs(const TDataConvertModel& other) const override;
};

}  // namespace veltrastor
