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

// Keys "ErrorsToAllow" (50 when absent from a file; 0 = no limit in a new session),
// "LogFile" and "ParallelItems" (how many items of a several-into-several session convert at
// once, each over connections of its own; 0 or absent: [DBImport] ParallelItems of
// config.ini, else the number of cores, at most 4; 1: one after the other).
class TConvertMiscOptions : public TDataConvertModel {
 public:
  int64_t ErrorsToAllow = 0;
  std::string LogFile;
  int64_t ParallelItems = 0;
  // More connections at once than this would only queue at the server.
  static constexpr int64_t kMaxParallelItems = 32;

  // The number of items to convert at once: ParallelItems, else config.ini's, else the
  // default; at least 1.
  int EffectiveParallelItems() const;

  void SaveToIni(TMyIniFile& ini, const std::string& section) const override;
  void LoadFromIni(const TMyIniFile& ini, const std::string& section) override;
  bool SameAs(const TDataConvertModel& other) const override;
};

}  // namespace veltrastor
