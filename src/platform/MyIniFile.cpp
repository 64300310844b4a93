/*
 * Keeps an INI file as its list of text lines, so comments, blank lines and order survive edits,
 * and finds sections and keys by scanning that list. Reads first reload the file when its
 * modification time, size or inode changed since the last load, unless edits are pending. Edits go
 * through Changed, which marks the list dirty and saves at once when autoFlush_ is set, else in
 * UpdateFile or the destructor. Saving replaces the file through a synced temporary file and a
 * rename.
 */
#include "platform/MyIniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include "platform/Errors.h"
#include "platform/Text.h"
#include "platform/Utf8.h"

namespace veltrastor {

namespace {

// "[ Main ] ; note" gives "Main"; text after the first ']' is ignored.
std::string_view SectionNameOf(std::string_view line) {
  std::string_view t = TrimView(line);
  if (t.size() < 2 || t.front() != '[') return {};
  size_t close = t.find(']');
  if (close == std::string_view::npos) return {};
  return TrimView(t.substr(1, close - 1));
}

bool IsSectionHeader(std::string_view line) {
  std::string_view t = TrimView(line);
  return t.size() >= 2 && t.front() == '[' && t.find(']') != std::string_view::npos;
}

bool IsComment(std::string_view line) {
  std::string_view t = TrimView(line);
  return !t.empty() && t.front() == ';';
}

// Splits "key=value" at the first "="; false when there is none.
bool SplitEntry(std::string_view line, std::string_view& key, std::string_view& value) {
  // "a = b=c" gives key "a" and value "b=c"; both sides are trimmed, so a value's outer spaces are
  // lost.
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  key = TrimView(line.substr(0, eq));
  value = TrimView(line.substr(eq + 1));
  return true;
}

std::string ErrnoText() { return std::strerror(errno); }

}  // namespace

std::string ReadFileBytes(const std::string& fileName) {
  int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw IoError("Cannot open file \"" + fileName + "\": " + ErrnoText());
  std::string data;
  // Reads in 64 KiB chunks, retrying reads cut short by signals; the descriptor is closed before
  // any throw.
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::string err = ErrnoText();
      ::close(fd);
      throw IoError("Cannot read file \"" + fileName + "\": " + err);
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return data;
}

void WriteFileAtomically(const std::string& fileName, std::string_view bytes, unsigned mode) {
  std::filesystem::path target(fileName);
  std::filesystem::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  std::random_device rd;
  // The temporary file sits in the target's folder, because rename replaces a file in one step
  // only within one file system; the leading dot hides it.
  std::string tmp = (dir / ("." + target.filename().string() + ".tmp" + std::to_string(rd()))).string();
  // O_EXCL with the random suffix keeps two writers from sharing a temporary; open's mode is
  // narrowed by the umask, so fchmod below sets it as asked.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) throw IoError("Cannot create file \"" + fileName + "\": " + ErrnoText());
  ::fchmod(fd, mode);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::string err = ErrnoText();
      ::close(fd);
      ::unlink(tmp.c_str());
      throw IoError("Cannot write file \"" + fileName + "\": " + err);
    }
    done += static_cast<size_t>(n);
  }
  // The data reaches the disk before the rename makes it visible; EINVAL, from files that cannot
  // be synced, is not a failure. On each failure the temporary is removed and the old file stays.
  if (::fsync(fd) != 0 && errno != EINVAL) {
    std::string err = ErrnoText();
    ::close(fd);
    ::unlink(tmp.c_str());
    throw IoError("Cannot write file \"" + fileName + "\": " + err);
  }
  ::close(fd);
  if (::rename(tmp.c_str(), fileName.c_str()) != 0) {
    std::string err = ErrnoText();
    ::unlink(tmp.c_str());
    throw IoError("Cannot write file \"" + fileName + "\": " + err);
  }
}

TMyIniFile::TMyIniFile(std::string fileName) : fileName_(std::move(fileName)) { Load(); }

TMyIniFile::~TMyIniFile() {
  if (dirty_) {
    // A destructor must not throw, so a failed save is only printed.
    try {
      UpdateFile();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
    }
  }
}

void TMyIniFile::Load() const {
  lines_.clear();
  struct stat st {};
  // A missing file or no file name gives an empty list and stamps of -1, the same values
  // ReloadIfChanged uses when stat fails.
  if (fileName_.empty() || ::stat(fileName_.c_str(), &st) != 0) {
    loadedMtimeNs_ = -1;
    loadedSize_ = -1;
    return;
  }
  std::string bytes = ReadFileBytes(fileName_);
  loadedMtimeNs_ = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  loadedSize_ = static_cast<int64_t>(st.st_size);
  loadedInode_ = st.st_ino;
  std::string_view view(bytes);
  if (view.size() >= 3 && view.substr(0, 3) == "\xEF\xBB\xBF") view.remove_prefix(3);
  std::string text = EnsureUtf8(view);
  StringList list;
  list.SetText(text);
  lines_ = list.Items();
}

void TMyIniFile::ReloadIfChanged() const {
  // While edits are pending, the disk copy is not loaded over them.
  if (dirty_ || fileName_.empty()) return;
  struct stat st {};
  int64_t mtime = -1, size = -1;
  uint64_t inode = 0;
  if (::stat(fileName_.c_str(), &st) == 0) {
    mtime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    size = static_cast<int64_t>(st.st_size);
    inode = st.st_ino;
  }
  // The inode catches a file replaced by rename, as WriteFileAtomically does, even when time and
  // size match.
  if (mtime != loadedMtimeNs_ || size != loadedSize_ || inode != loadedInode_) Load();
}

int TMyIniFile::FindSection(std::string_view section) const {
  std::string_view want = TrimView(section);
  // The first header whose name matches through SameText wins.
  for (size_t i = 0; i < lines_.size(); ++i)
    if (IsSectionHeader(lines_[i]) && SameText(SectionNameOf(lines_[i]), want))
      return static_cast<int>(i);
  return -1;
}

// A section runs to the next header or the end, so its trailing blank lines belong to it.
int TMyIniFile::SectionEnd(int sec) const {
  size_t i = static_cast<size_t>(sec) + 1;
  while (i < lines_.size() && !IsSectionHeader(lines_[i])) ++i;
  return static_cast<int>(i);
}

int TMyIniFile::FindKey(int sec, std::string_view key) const {
  std::string_view want = TrimView(key);
  int end = SectionEnd(sec);
  for (int i = sec + 1; i < end; ++i) {
    std::string_view k, v;
    if (!IsComment(lines_[static_cast<size_t>(i)]) && SplitEntry(lines_[static_cast<size_t>(i)], k, v) &&
        SameText(k, want))
      return i;
  }
  return -1;
}

std::string TMyIniFile::ReadString(std::string_view section, std::string_view key,
                                   std::string_view fallback) const {
  ReloadIfChanged();
  int sec = FindSection(section);
  // A missing section or key gives fallback, but a key present with an empty value gives "".
  if (sec < 0) return std::string(fallback);
  int line = FindKey(sec, key);
  if (line < 0) return std::string(fallback);
  std::string_view k, v;
  SplitEntry(lines_[static_cast<size_t>(line)], k, v);
  return std::string(v);
}

int64_t TMyIniFile::ReadInteger(std::string_view section, std::string_view key,
                                int64_t fallback) const {
  std::string s = ReadString(section, key, "");
  std::string_view t = TrimView(s);
  // "0x1F" gives 31; a non-hex digit, or a value that would pass INT64_MAX, gives fallback. "0x"
  // alone goes to StrToIntDef.
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    int64_t v = 0;
    for (char c : t.substr(2)) {
      int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10
              : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
      if (d < 0 || v > (INT64_MAX >> 4)) return fallback;
      v = v * 16 + d;
    }
    return v;
  }
  return StrToIntDef(t, fallback);
}

bool TMyIniFile::ReadBool(std::string_view section, std::string_view key, bool fallback) const {
  std::string s = ReadString(section, key, "");
  auto v = TryStrToInt(s);
  // Any non-zero integer is true; text that TryStrToInt does not take as a number gives fallback.
  return v ? *v != 0 : fallback;
}

void TMyIniFile::WriteString(std::string_view section, std::string_view key,
                             std::string_view value) {
  // A line break would split the value into further lines of the file.
  if (value.find_first_of("\r\n") != std::string_view::npos)
    throw Error("Cannot write the value of [" + std::string(section) + "] " + std::string(key) +
                " to \"" + fileName_ + "\": it holds a line break");
  ReloadIfChanged();
  std::string entry = std::string(TrimView(key)) + "=" + std::string(value);
  int sec = FindSection(section);
  if (sec < 0) {
    // A new section is appended at the end, after one blank separator line unless the last line is
    // already blank.
    if (!lines_.empty() && !TrimView(lines_.back()).empty()) lines_.emplace_back();
    lines_.push_back("[" + std::string(TrimView(section)) + "]");
    lines_.push_back(std::move(entry));
  } else if (int line = FindKey(sec, key); line >= 0) {
    // Only the first occurrence of a repeated key is replaced.
    lines_[static_cast<size_t>(line)] = std::move(entry);
  } else {
    int end = SectionEnd(sec);
    // A new key goes after the section's last non-blank line: for "[A]", "x=1", "", "[B]" the end
    // is 3 and the insertion point 2, which keeps the blank line before [B].
    int insertAt = end;
    while (insertAt > sec + 1 && TrimView(lines_[static_cast<size_t>(insertAt - 1)]).empty()) --insertAt;
    lines_.insert(lines_.begin() + insertAt, std::move(entry));
  }
  Changed();
}

void TMyIniFile::WriteInteger(std::string_view section, std::string_view key, int64_t value) {
  WriteString(section, key, IntToStr(value));
}

void TMyIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, BoolToIni(value));
}

bool TMyIniFile::SectionExists(std::string_view section) const {
  ReloadIfChanged();
  return FindSection(section) >= 0;
}

bool TMyIniFile::ValueExists(std::string_view section, std::string_view key) const {
  ReloadIfChanged();
  int sec = FindSection(section);
  return sec >= 0 && FindKey(sec, key) >= 0;
}

void TMyIniFile::ReadSection(std::string_view section, StringList& keys) const {
  keys.Clear();
  ReloadIfChanged();
  int sec = FindSection(section);
  if (sec < 0) return;
  int end = SectionEnd(sec);
  for (int i = sec + 1; i < end; ++i) {
    std::string_view k, v;
    // Keys are unique and in first-seen order; empty keys and ';' lines are skipped.
    if (!IsComment(lines_[static_cast<size_t>(i)]) && SplitEntry(lines_[static_cast<size_t>(i)], k, v) &&
        !k.empty() && keys.IndexOf(k) < 0)
      keys.Add(std::string(k));
  }
}

void TMyIniFile::ReadSections(StringList& sections) const {
  sections.Clear();
  ReloadIfChanged();
  for (const auto& line : lines_)
    if (IsSectionHeader(line)) {
      std::string name(SectionNameOf(line));
      if (sections.IndexOf(name) < 0) sections.Add(std::move(name));
    }
}

void TMyIniFile::ReadSectionValues(std::string_view section, StringList& values) const {
  values.Clear();
  StringList keys;
  ReadSection(section, keys);
  // Each value comes through ReadString, so a repeated key yields its first value.
  for (const auto& k : keys) values.Add(k + "=" + ReadString(section, k, ""));
}

void TMyIniFile::EraseSection(std::string_view section) {
  ReloadIfChanged();
  bool any = false;
  // Searches again after each removal, so every section of that name goes, each with its lines up
  // to the next header.
  for (int sec = FindSection(section); sec >= 0; sec = FindSection(section)) {
    int end = SectionEnd(sec);
    lines_.erase(lines_.begin() + sec, lines_.begin() + end);
    any = true;
  }
  if (any) Changed();
}

void TMyIniFile::DeleteKey(std::string_view section, std::string_view key) {
  ReloadIfChanged();
  int sec = FindSection(section);
  if (sec < 0) return;
  int line = FindKey(sec, key);
  if (line < 0) return;
  lines_.erase(lines_.begin() + line);
  Changed();
}

std::string TMyIniFile::ContentText() const {
  std::string text;
  for (const auto& l : lines_) {
    text += l;
    // Every line, the last included, ends in CR LF.
    text += "\r\n";
  }
  return text;
}

void TMyIniFile::Changed() {
  dirty_ = true;
  if (autoFlush_) UpdateFile();
}

void TMyIniFile::UpdateFile() {
  if (!dirty_) return;
  // Without a file name the list lives in memory only, and the edit counts as saved.
  if (fileName_.empty()) {
    dirty_ = false;
    return;
  }
  unsigned mode = 0644;
  struct stat st {};
  // The old file's permission bits are kept; a new file gets 0644.
  if (::stat(fileName_.c_str(), &st) == 0) mode = st.st_mode & 07777;
  WriteFileAtomically(fileName_, ContentText(), mode);
  dirty_ = false;
  // The stamps come from the file just written, so the next read does not reload this object's own
  // output.
  if (::stat(fileName_.c_str(), &st) == 0) {
    loadedMtimeNs_ = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    loadedSize_ = static_cast<int64_t>(st.st_size);
    loadedInode_ = st.st_ino;
  }
}

}  // namespace veltrastor
