// Ini files with the rules of the original platform's private-profile functions, which
// session files, config.ini and the settings store rely on: sections and keys compared
// without regard to ASCII case, the first of duplicate sections or keys wins, keys and values
// trimmed, only the first "=" splits, new keys appended at the end of their section, every
// other line kept as it was. Values of any length are read whole. Files are read as UTF-8
// (text that is not valid UTF-8 is read as Windows-1252) with CR LF or LF line ends and
// written as UTF-8 with CR LF, atomically (temp file + rename). Each write reaches the disk
// before it returns unless automatic flushing is switched off (then UpdateFile writes).
// A read notices when another writer has changed the file and reloads it.
// One object is used from one thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/StringList.h"

namespace veltrastor {

class TMyIniFile {
 public:
  // Reads the file when it exists; a missing file is an empty ini. Raises IoError when an
  // existing file cannot be read.
  explicit TMyIniFile(std::string fileName);
  ~TMyIniFile();
  TMyIniFile(const TMyIniFile&) = delete;
  TMyIniFile& operator=(const TMyIniFile&) = delete;

  const std::string& FileName() const { return fileName_; }

  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view fallback) const;
  int64_t ReadInteger(std::string_view section, std::string_view key, int64_t fallback) const;
  // "1"/"0"; other numbers: non-zero is true; anything else gives the fallback.
  bool ReadBool(std::string_view section, std::string_view key, bool fallback) const;

  // Raises Error when the value holds a line break (it would end the line in the file).
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int64_t value);
  void WriteBool(std::string_view section, std::string_view key, bool value);

  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;
  // Key names of the section, in file order (first of duplicates only).
  void ReadSection(std::string_view section, StringList& keys) const;
  void ReadSections(StringList& sections) const;
  // "key=value" entries of the section.
  void ReadSectionValues(std::string_view section, StringList& values) const;
  void EraseSection(std::string_view section);
  void DeleteKey(std::string_view section, std::string_view key);

  // When off, writes stay in memory until UpdateFile (or destruction, which writes and
  // swallows nothing: a failed write on destruction is reported on stderr).
  void SetAutoFlush(bool on) { autoFlush_ = on; }
  // Writes pending changes. Raises IoError naming the file when it cannot be written.
  void UpdateFile();

  // The whole content as it would be written.
  std::string ContentText() const;

 private:
  struct Line {
    std::string text;
  };
  void ReloadIfChanged() const;
  void Load() const;
  // Index of the header line of the first section of that name, or -1.
  int FindSection(std::string_view section) const;
  // Index of the line of the key in the section starting at header `sec`, or -1.
  int FindKey(int sec, std::string_view key) const;
  int SectionEnd(int sec) const;
  void Changed();

  std::string fileName_;
  mutable std::vector<std::string> lines_;
  mutable int64_t loadedMtimeNs_ = -1;
  mutable int64_t loadedSize_ = -1;
  mutable uint64_t loadedInode_ = 0;
  bool autoFlush_ = true;
  bool dirty_ = false;
};

// Writes `bytes` to `fileName` through a temporary file in the same folder and a rename.
// Raises IoError naming the file on failure. `mode` is applied to the new file.
void WriteFileAtomically(const std::string& fileName, std::string_view bytes,
                         unsigned mode = 0644);

// Reads a whole file; raises IoError naming it when it cannot be read.
std::string ReadFileBytes(const std::string& fileName);

}  // namespace veltrastor
