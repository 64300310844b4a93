// The base of every option object of a session ("model"): it saves its keys into one section
// of an ini file, loads them back, compares itself with another model of its class, and
// re-derives its dependent state after a load (Refresh). A session saves all its models into
// one ini object and writes the file once. One thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/RttiUtil.h"

namespace veltrastor {

class TMyIniFile;

// A selected source item that a session does not convert, and why ("no entry in the table
// map", "no such table in FOLDER", ...).
struct TUnconvertedItem {
  std::string Name;
  std::string Reason;
  friend bool operator==(const TUnconvertedItem&, const TUnconvertedItem&) = default;
};

class TDataConvertModel : public TObject {
 public:
  virtual void SaveToIni(TMyIniFile& ini, const std::string& section) const = 0;
  virtual void LoadFromIni(const TMyIniFile& ini, const std::string& section) = 0;
  virtual bool SameAs(const TDataConvertModel& other) const = 0;
  virtual void Refresh() {}
  // "DataConvertModel class " + the class name.
  virtual std::string Describe() const;

  // The same through a file (written once, atomically).
  void SaveToFile(const std::string& fileName, const std::string& section) const;
  void LoadFromFile(const std::string& fileName, const std::string& section);
};

// Session values read strictly. A missing key or an empty value gives `fallback`; a value
// that is not valid for its key raises FormatError "Invalid value "V" of key "K" in section
// [S] of FILE: expected ...", so that a session never runs with a silently changed setting.
// Whole numbers may be decimal or hexadecimal ("0x1F", "$1F", as older files have them).
int64_t ReadSessionInteger(const TMyIniFile& ini, const std::string& section, const std::string& key,
                           int64_t fallback, int64_t min, int64_t max);
// "1"/"0" (any whole number: not 0 is true), "true"/"false" in any case.
bool ReadSessionBool(const TMyIniFile& ini, const std::string& section, const std::string& key, bool fallback);
// Raises the FormatError above for `value`.
[[noreturn]] void InvalidSessionValue(const TMyIniFile& ini, const std::string& section, const std::string& key,
                                      const std::string& value, const std::string& expected);

// Multi-line texts in one ini value: CR LF is written "{<br>}", a lone LF "{<lf>}" and a lone
// CR "{<cr>}", so every kind of line break comes back as it was; "{<br>}" also reads files
// written by older versions.
std::string EncodeLineBreaks(const std::string& text);
std::string DecodeLineBreaks(const std::string& text);

}  // namespace veltrastor
