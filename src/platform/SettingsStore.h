// The per-user settings store that stands in for the original's registry: one ini file
// (settings.ini in the "Veltrastor" application data folder) with one section per key path
// ("Software\Quillane\Veltrastor", "Software\Quillane\Veltrastor\TableSessions", ...).
// Every change is a locked read-modify-write (flock on a lock file beside it, then temp file +
// rename), so that an unattended run and the desktop program can update recent lists at the
// same time without losing each other's changes. Safe from several processes; one object is
// used from one thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace veltrastor {

// The key path of the program's own values.
inline constexpr const char* kRegistryKey = "Software\\Quillane\\Veltrastor";

class TSettingsStore {
 public:
  // The store in settings.ini of the "Veltrastor" application data folder.
  static TSettingsStore& Default();
  explicit TSettingsStore(std::string fileName);

  const std::string& FileName() const { return fileName_; }

  // The value's text. As the original's registry reading does, a missing value is created
  // empty and the empty text returned.
  std::string ReadValue(std::string_view keyPath, std::string_view name);
  void WriteValue(std::string_view keyPath, std::string_view name, std::string_view value);

  // An ordered list kept under a key path as "Count" and "Item1".."ItemN".
  std::vector<std::string> ReadList(std::string_view keyPath);
  void WriteList(std::string_view keyPath, const std::vector<std::string>& items);

 private:
  std::string fileName_;
};

// A most-recently-used list of texts (file names) under a key path of a settings store: the
// newest first, no duplicates (compared exactly), at most `capacity` entries.
class TMruList {
 public:
  TMruList(TSettingsStore& store, std::string keyPath, size_t capacity = 10);
  // The entries as stored now.
  std::vector<std::string> Items() const;
  // Puts `item` first (moving it when present) and saves.
  void Add(const std::string& item);
  void Remove(const std::string& item);
  void Clear();

 private:
  TSettingsStore& store_;
  std::string keyPath_;
  size_t capacity_;
};

}  // namespace veltrastor
