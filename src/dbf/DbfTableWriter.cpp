/*
 * Writes to an existing DBF table in place, and rebuilds it for maintenance. The constructor opens
 * the table through TDBFDBase to learn its layout, then takes an exclusive OFD lock on a second,
 * writable descriptor and snapshots the starting state. Insert, Update and SetDeleted change
 * records, appending memo values through the nested Memo class and moving keys in an open index
 * through a key maker. Mark, RollbackTo and Release keep nested savepoints as Level snapshots plus
 * a log of overwritten record bytes. Commit or Rollback ends the writer, and the destructor rolls
 * back one never committed. PACK, ZAP, DROP, REINDEX and index or column changes build new files
 * beside the old ones and rename them in under a journal that FinishSwap replays after an
 * interrupted run.
 */
#include "dbf/DbfTableWriter.h"

#include <fcntl.h>
#include <signal.h>
#include <libgen.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <utility>

#include "dbf/DbfTextEncoder.h"
#include "dbf/index/DbfIndexFile.h"
#include "dbf/index/IndexFileWriter.h"
#include "platform/DateTime.h"
#include "platform/Errors.h"
#include "platform/Text.h"

namespace veltrastor {

namespace {

// Insert keeps appended records in pending_ and writes them once they reach this many bytes. Every
// read of the file, snapshot and commit also flushes first, so records are never lost between
// runs.
constexpr size_t kFlushBytes = 256 << 10;  // appended records are written in runs of this size
// Bytes after a record that the table's decoding may read (text is scanned 16 bytes a step).
constexpr size_t kDecodeSlack = 16;
// Snapshot saves at most this many bytes that follow the last record. This covers the end-of-file
// mark and anything after it, so Restore can write them back once appended records are cut off.
constexpr size_t kMaxTail = 1 << 20;
// The id of the bottom level the constructor pushes. It is smaller than any id a caller can pass,
// and Mark, Release and RollbackTo all leave levels_[0] in place, so Rollback always finds it.
constexpr int kBaseLevel = INT_MIN;

// Fixed-width integer stores (Put) and loads, little-endian (Le) or big-endian (Be), done one byte
// at a time so neither host byte order nor alignment matters. For example, PutLe32(p, 0x01020304)
// writes 04 03 02 01, and PutBe32 writes 01 02 03 04.
void PutLe32(char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>(v >> (8 * i));
}
void PutBe32(char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>(v >> (24 - 8 * i));
}
void PutLe64(char* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<char>(v >> (8 * i));
}
void PutBe64(char* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<char>(v >> (56 - 8 * i));
}
uint32_t Le32(const char* p) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(p[i]);
  return v;
}
uint32_t Be32(const char* p) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(p[i]);
  return v;
}

// Must be called before any other system call, because the next failing call replaces errno.
std::string Errno() { return std::strerror(errno); }

// Makes a file's bytes durable.
void SyncFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // fsync needs a descriptor, so the file is opened read-only just for this. A file that cannot be
  // opened counts as a failure to make it durable.
  const bool ok = fd >= 0 && ::fsync(fd) == 0;
  // The reason is taken before close, which could change errno.
  const std::string why = ok ? "" : Errno();
  if (fd >= 0) ::close(fd);
  if (!ok) throw IoError("Cannot write " + path + ": " + why);
}

// Removes the temporary files of a swap that is given up.
void RemoveTemporaries(const std::vector<std::pair<std::string, std::string>>& moves) {
  // Only the temporary sources are removed; each pair's target (the live file) is left as it is.
  for (const auto& move : moves) ::unlink(move.first.c_str());
}

// Makes a rename in the folder of `path` durable (best effort: some file systems refuse it).
void SyncFolderOf(const std::string& path) {
  // dirname may change the text it is given, so it gets a copy of the path.
  std::string dir = path;
  // Failing to open or sync the folder is ignored on purpose, so a rename that is already done
  // still counts as done.
  if (int d = ::open(::dirname(dir.data()), O_RDONLY | O_DIRECTORY | O_CLOEXEC); d >= 0) {
    (void)::fsync(d);
    ::close(d);
  }
}

void ReadExact(int fd, uint64_t offset, char* out, size_t size, const std::string& file) {
  size_t done = 0;
  while (done < size) {
    // pread does not move a file position, so the same descriptor can be read at any offset
    // between writes.
    ssize_t n = ::pread(fd, out + done, size - done, static_cast<off_t>(offset + done));
    // An interrupted read is retried. A read of 0 bytes means the file ended early, and it throws
    // like an error does, with the bytes read so far in the message.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      throw IoError("Read " + std::to_string(done) + " bytes instead of " + std::to_string(size) + " (" + file + ")");
    done += static_cast<size_t>(n);
  }
}

uint64_t FileSizeOf(int fd, const std::string& file) {
  struct stat st {};
  // The size comes from the descriptor, so it matches the file this writer has open even if the
  // path has since been renamed over.
  if (::fstat(fd, &st) != 0) throw IoError("Cannot read the size of " + file + ": " + Errno());
  return static_cast<uint64_t>(st.st_size);
}

// A decimal number taken apart: sign, integer digits without leading zeros, decimals
// without trailing zeros. False when the text is not a plain decimal number.
struct Decimal {
  bool negative = false;
  // whole and fraction are views into the text given to ParseDecimal, so that text must outlive
  // them.
  std::string_view whole;
  std::string_view fraction;
};

// Trace: "  -007.250 " gives negative, whole "7" and fraction "25"; ".5" gives fraction "5"; "5."
// gives whole "5"; "-0.00" gives both parts empty and negative false. ".", "", "1e5" and "1,5" are
// refused.
bool ParseDecimal(std::string_view s, Decimal& d) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  d = Decimal();
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    d.negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // i ends at the first character that is not a digit. Only one optional point and its digits may
  // follow.
  size_t i = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  std::string_view whole = s.substr(0, i), fraction;
  if (i < s.size() && s[i] == '.') {
    size_t j = i + 1;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
    fraction = s.substr(i + 1, j - i - 1);
    i = j;
  }
  // Anything left over (a second point, an exponent, letters) refuses the text, and so does a sign
  // or point with no digits.
  if (i != s.size() || (whole.empty() && fraction.empty())) return false;
  while (!whole.empty() && whole.front() == '0') whole.remove_prefix(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  d.whole = whole;
  d.fraction = fraction;
  // With no digits left the value is zero, so a negative sign is dropped. This keeps N fields from
  // storing "-0".
  if (whole.empty() && fraction.empty()) d.negative = false;  // -0 is 0
  return true;
}

// Dates and date-times as text: "yyyy-mm-dd", "yyyymmdd", optionally " hh:mm[:ss[.zzz]]" (or "T").
bool ParseDateTime(std::string_view s, DateTime& out, bool& hasTime) {
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  // Reads exactly n digits starting at `at` into v. It fails when the text is too short or any of
  // those characters is not a digit, so a missing or short field never reads past the end.
  auto num = [&](size_t at, size_t n, int& v) {
    if (at + n > s.size()) return false;
    v = 0;
    for (size_t k = at; k < at + n; ++k) {
      if (s[k] < '0' || s[k] > '9') return false;
      v = v * 10 + (s[k] - '0');
    }
    return true;
  };
  // The time parts start at zero, so a date alone encodes as midnight.
  int y, m, d, hh = 0, mi = 0, ss = 0, ms = 0;
  size_t i;
  // Dashes at places 4 and 7 select the yyyy-mm-dd form; any other text must start with eight
  // digits (yyyymmdd). i is where an optional time may begin.
  if (s.size() >= 10 && s[4] == '-' && s[7] == '-') {
    if (!num(0, 4, y) || !num(5, 2, m) || !num(8, 2, d)) return false;
    i = 10;
  } else {
    if (!num(0, 4, y) || !num(4, 2, m) || !num(6, 2, d)) return false;
    i = 8;
  }
  hasTime = false;
  if (i < s.size()) {
    // Only a space or 'T' may follow the date. Any other trailing text refuses the whole value.
    if (s[i] != ' ' && s[i] != 'T') return false;
    ++i;
    // Hours and minutes are required once a time is started, with a colon between them. The i + 2
    // check keeps s[i + 2] inside the text.
    if (!num(i, 2, hh) || i + 2 >= s.size() || s[i + 2] != ':' || !num(i + 3, 2, mi)) return false;
    i += 5;
    // Seconds are optional; a fraction is allowed only after them.
    if (i < s.size()) {
      if (s[i] != ':' || !num(i + 1, 2, ss)) return false;
      i += 3;
      if (i < s.size()) {
        if (s[i] != '.') return false;
        // n counts the fraction digits after the point: at least one and at most nine, so frac
        // stays well inside an int.
        size_t n = s.size() - i - 1;
        if (n == 0 || n > 9) return false;
        // Scaling: ".5" reads 5 and is raised to 500 ms; ".1230" reads 1230 and loses its extra
        // zero to give 123 ms; ".1234" is refused, because it would need rounding.
        int frac = 0;
        if (!num(i + 1, n, frac)) return false;
        // milliseconds: the first three digits; more digits than that must be zeros
        for (size_t k = n; k < 3; ++k) frac *= 10;
        int64_t scaled = frac;
        for (size_t k = 3; k < n; ++k) {
          if (scaled % 10 != 0) return false;
          scaled /= 10;
        }
        ms = static_cast<int>(scaled);
      }
    }
    // A time of all zeros counts as no time. So "yyyy-mm-dd 00:00:00" is accepted by date-only
    // fields, which refuse only a real time of day.
    hasTime = hh || mi || ss || ms;
  }
  // Year 0 is refused here. Whether the month, day and time ranges are valid is left to
  // TryEncodeDateTime, and its false answer refuses the text as well.
  return y >= 1 && TryEncodeDateTime(y, m, d, hh, mi, ss, ms, out);
}

// An index file named like the table (".mdx", ".cdx", ".idx", ".ntx", ".ndx" in any case) other
// than `except`, or "": one pass over the folder.
std::string IndexFileBeside(const std::string& fileName, const std::string& except) {
  namespace fs = std::filesystem;
  const fs::path table(fileName);
  // Stems are compared after LowerCase, so "t.CDX" belongs to "T.DBF".
  const std::string stem = LowerCase(table.stem().string());
  std::error_code ec;
  // An unreadable folder ends the loop through ec without throwing, and then no index is reported.
  for (fs::directory_iterator it(table.has_parent_path() ? table.parent_path() : fs::path("."), ec), end;
       !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    if (LowerCase(p.stem().string()) != stem) continue;
    const std::string ext = LowerCase(p.extension().string());
    // `except` is compared as the full path text, so the caller passes the production index's path
    // in the same form that directory iteration gives it.
    if ((ext == ".mdx" || ext == ".cdx" || ext == ".idx" || ext == ".ntx" || ext == ".ndx") && p.string() != except)
      return p.string();
  }
  return "";
}

// The first line of a swap journal. A .swap file starting with anything else is not treated as a
// journal.
constexpr std::string_view kSwapMagic = "veltrastor swap 1";
// A larger file is left unread, so the text stays empty and FinishSwap returns false without
// touching anything.
constexpr uint64_t kMaxJournal = 64 << 10;  // a longer one is no journal of ours

// Signal 0 only checks that the process exists. Only ESRCH counts as gone; EPERM (the process
// exists but belongs to someone else) keeps the journal waiting.
bool ProcessGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// A name in a journal: a plain file name in the table's folder made of the table's stem and
// "." or "-" and more ("T.DBF", "T.cdx", "T-new123.cdx"), so that a journal moves no other file.
bool TableOwnedName(std::string_view name, std::string_view stem) {
  // Example with stem "T": "T.DBF", "t.cdx" and "T-new123.cdx" pass; "TX.dbf", "T" and any name
  // holding '/' or a NUL fail. The stem is compared after LowerCase, and the character right after
  // it must be '.' or '-'.
  return name.size() > stem.size() + 1 && name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos &&
         (name[stem.size()] == '.' || name[stem.size()] == '-') &&
         LowerCase(std::string(name.substr(0, stem.size()))) == LowerCase(std::string(stem));
}

// Finishes the journal of `tableFile` (see FinishTableSwap). `ownToo`: a journal of this
// process is finished as well (the caller writes the table and no swap of this process is at
// work); `lock`: the table's lock is taken first (the caller does not hold it).
bool FinishSwap(const std::string& tableFile, bool ownToo, bool lock) {
  namespace fs = std::filesystem;
  // The journal sits beside the table as "<table file>.swap". SwapFiles writes it.
  const std::string journal = tableFile + ".swap";
  std::string text;
  {
    // No journal (or one that cannot be opened) means there is nothing to finish.
    const int fd = ::open(journal.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    try {
      const uint64_t size = FileSizeOf(fd, journal);
      // A file larger than kMaxJournal leaves text empty, which the checks below refuse.
      if (size <= kMaxJournal) {
        text.resize(size_t(size));
        ReadExact(fd, 0, text.data(), text.size(), journal);
      }
    } catch (...) {
      ::close(fd);
      throw;
    }
    ::close(fd);
  }
  // The journal whole, or nothing is done.
  std::vector<std::string_view> lines;
  // Every line must end with '\n'. A last line without one means the journal was cut short, so
  // nothing is done.
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) return false;
    lines.push_back(std::string_view(text).substr(at, end - at));
    at = end + 1;
  }
  // Layout: the magic line, "pid N", one "from<TAB>to" line per rename, then "end". With fewer
  // than three lines there is not even a header.
  if (lines.size() < 3 || lines.front() != kSwapMagic || lines.back() != "end" || !lines[1].starts_with("pid "))
    return false;
  long pidValue = 0;
  const std::string_view digits = lines[1].substr(4);
  // from_chars must use up every digit and give a positive number; "pid 12x" or "pid 0" refuses
  // the journal.
  if (std::from_chars(digits.data(), digits.data() + digits.size(), pidValue).ptr != digits.data() + digits.size() ||
      pidValue <= 0)
    return false;
  const auto pid = static_cast<pid_t>(pidValue);
  // A journal of this process is finished only when ownToo says no swap of ours is running. A
  // journal of another process is finished only when that process is gone.
  if (pid == ::getpid() ? !ownToo : !ProcessGone(pid)) return false;  // its process is at work
  const fs::path table(tableFile);
  // The journal holds bare file names, all resolved in the table's folder.
  const fs::path folder = table.has_parent_path() ? table.parent_path() : fs::path(".");
  const std::string stem = table.stem().string();
  std::vector<std::pair<std::string_view, std::string_view>> moves;
  // Every line between the pid line and "end" must be a move. One malformed or foreign name
  // refuses the whole journal before anything is renamed.
  for (size_t i = 2; i + 1 < lines.size(); ++i) {
    const size_t tab = lines[i].find('\t');
    if (tab == std::string_view::npos) return false;
    const std::string_view from = lines[i].substr(0, tab), to = lines[i].substr(tab + 1);
    if (!TableOwnedName(from, stem) || !TableOwnedName(to, stem)) return false;
    moves.emplace_back(from, to);
  }
  int fd = -1;
  if (lock) {
    // A writer holding the lock finishes the journal itself; a folder that cannot be written
    // leaves the files as they are.
    fd = ::open(tableFile.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && errno != ENOENT) return false;
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    // F_OFD_SETLK does not wait: a lock held by any other open description, including one of this
    // process, makes this call give up and leave the journal to that holder.
    if (fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &l) != 0) {
      ::close(fd);
      return false;
    }
  }
  std::string failure;
  // Renames run in journal order. ENOENT counts as done, because an earlier replay may already
  // have moved that file, so a half-finished replay can be repeated safely.
  for (const auto& [from, to] : moves) {
    const std::string source = (folder / std::string(from)).string(), target = (folder / std::string(to)).string();
    if (::rename(source.c_str(), target.c_str()) != 0 && errno != ENOENT) {
      failure = "Cannot finish replacing the files of " + tableFile + ": cannot rename " + source + " to " + target +
                ": " + Errno();
      break;
    }
  }
  // The journal goes only after every rename is made durable by the folder sync. A stop before the
  // unlink just replays harmless renames next time.
  if (failure.empty()) {
    SyncFolderOf(tableFile);
    ::unlink(journal.c_str());
  }
  // Closing the descriptor releases the lock, on the success path and on a failed rename alike.
  if (fd >= 0) ::close(fd);
  if (!failure.empty()) throw IoError(failure);
  return true;
}

// The article plus kind, used inside refusal messages such as "a text is not a number".
const char* KindName(TDBFInput::Kind k) {
  switch (k) {
    case TDBFInput::kInteger: return "an integer";
    case TDBFInput::kReal: return "a real number";
    case TDBFInput::kText: return "a text";
    case TDBFInput::kBlob: return "a binary value";
    default: return "a value";
  }
}

}  // namespace

// For callers outside a writer: a journal of this very process is left alone, and the table's lock
// is taken for the replay.
bool FinishTableSwap(const std::string& tableFile) { return FinishSwap(tableFile, false, true); }

// ---------------------------------------------------------------------------------------
// The memo file, opened for appending

class TDBFTableWriter::Memo {
 public:
  // Reads up to 512 header bytes, zero-filled past a shorter file, and takes the block size and
  // next free block from them. kDBaseIV: block size LE16 at 20 (default 512), next LE32 at 0.
  // kFoxPro: block size BE16 at 6 (default 64), next BE32 at 0. kHiPerSix: block size LE32 at 4
  // (default 64). Other kinds: 512-byte blocks.
  Memo(const std::string& fileName, TDBFMemoKind kind) : fileName_(fileName), kind_(kind) {
    fd_ = ::open(fileName.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0) throw IoError("Cannot open the memo file " + fileName + " for writing: " + Errno());
    header_.assign(512, '\0');
    const uint64_t size = FileSizeOf(fd_, fileName);
    ReadExact(fd_, 0, header_.data(), static_cast<size_t>(std::min<uint64_t>(size, 512)), fileName);
    switch (kind_) {
      case TDBFMemoKind::kDBaseIV: {
        uint32_t bs = static_cast<unsigned char>(header_[20]) | static_cast<unsigned char>(header_[21]) << 8;
        blockSize_ = bs ? bs : 512;
        next_ = Le32(header_.data());
        break;
      }
      case TDBFMemoKind::kFoxPro: {
        uint32_t bs = static_cast<unsigned char>(header_[6]) << 8 | static_cast<unsigned char>(header_[7]);
        blockSize_ = bs ? bs : 64;
        next_ = Be32(header_.data());
        break;
      }
      case TDBFMemoKind::kHiPerSix:
        blockSize_ = Le32(header_.data() + 4);
        if (blockSize_ == 0) blockSize_ = 64;
        next_ = Le32(header_.data());
        break;
      default:
        blockSize_ = 512;
        next_ = Le32(header_.data());
        break;
    }
    // A next-free-block number inside the header or short of the file's end would make new
    // values overwrite old ones: append after whatever the file holds.
    const uint64_t minNext = (std::max<uint64_t>(size, 512) + blockSize_ - 1) / blockSize_;
    if (next_ < minNext) next_ = minNext;
  }
  ~Memo() {
    if (fd_ >= 0) ::close(fd_);
  }

  TDBFMemoKind Kind() const { return kind_; }
  const std::string& FileName() const { return fileName_; }
  uint64_t Next() const { return next_; }
  // Asked of the file each time, because Append and Restore change it.
  uint64_t Size() const { return FileSizeOf(fd_, fileName_); }
  const std::string& Header() const { return header_; }

  // Appends a value; returns its first block.
  uint64_t Append(std::string_view data, bool text, TDBFTableWriter& w) {
    buffer_.clear();
    uint64_t block = next_;
    switch (kind_) {
      case TDBFMemoKind::kDBaseIII:
        buffer_.append(data);
        buffer_ += "\x1A\x1A";
        break;
      case TDBFMemoKind::kClipper:
      case TDBFMemoKind::kDBaseIV: {
        char h[8];
        PutLe32(h, kind_ == TDBFMemoKind::kClipper ? 0x0080FFFFu : 0x0008FFFFu);
        PutLe32(h + 4, static_cast<uint32_t>(data.size() + 8));
        buffer_.append(h, 8);
        buffer_.append(data);
        break;
      }
      case TDBFMemoKind::kFoxPro: {
        char h[8];
        PutBe32(h, text ? 1 : 0);
        PutBe32(h + 4, static_cast<uint32_t>(data.size()));
        buffer_.append(h, 8);
        buffer_.append(data);
        break;
      }
      case TDBFMemoKind::kHiPerSix: {
        const uint64_t size = FileSizeOf(fd_, fileName_);
        block = std::max<uint64_t>((size + blockSize_ - 1) / blockSize_, next_);
        buffer_.append(data);
        break;
      }
    }
    // Rounded up to whole blocks, at least one. Example: 8 + 1000 bytes in 512-byte blocks gives 2
    // blocks, zero-padded to 1024 bytes, and next_ moves on by 2. A value is never written over
    // another.
    const uint64_t blocks = std::max<uint64_t>(1, (buffer_.size() + blockSize_ - 1) / blockSize_);
    buffer_.resize(static_cast<size_t>(blocks * blockSize_), '\0');
    // Written through the writer so that generation_ counts it like a table write.
    w.WriteAt(fd_, block * blockSize_, buffer_.data(), buffer_.size(), fileName_);
    next_ = block + blocks;
    // The file's header still names the old next block until WriteHeader, which Flush calls.
    dirty_ = true;
    return block;
  }

  // Writes the next free block at byte 0 in the kind's byte order. Byte 0 through the block size
  // is rewritten from the saved header: 22 bytes for kDBaseIV (block size at 20-21), 16 for
  // kHiPerSix, 8 for the others.
  void WriteHeader(TDBFTableWriter& w) {
    if (!dirty_) return;
    if (kind_ == TDBFMemoKind::kFoxPro) PutBe32(header_.data(), static_cast<uint32_t>(next_));
    else PutLe32(header_.data(), static_cast<uint32_t>(next_));
    const size_t n = kind_ == TDBFMemoKind::kDBaseIV ? 22 : kind_ == TDBFMemoKind::kHiPerSix ? 16 : 8;
    w.WriteAt(fd_, 0, header_.data(), n, fileName_);
    dirty_ = false;
  }

  // Makes what was written durable (before a table that refers to it is renamed into place).
  void Sync() const {
    // Used before a table that refers to new values is renamed in, so the table never points at
    // blocks lost in a crash.
    if (::fsync(fd_) != 0) throw IoError("Cannot write " + fileName_ + ": " + Errno());
  }

  // Cuts the file back to a saved size and puts back the saved header and next block. Only
  // min(size, header) bytes are rewritten, so a file that was shorter than its header does not
  // grow.
  void Restore(uint64_t size, uint64_t next, const std::string& header, TDBFTableWriter& w) {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0)
      throw IoError("Cannot cut " + fileName_ + " back to " + std::to_string(size) + " bytes: " + Errno());
    header_ = header;
    w.WriteAt(fd_, 0, header_.data(), std::min<uint64_t>(size, header_.size()), fileName_);
    next_ = next;
    dirty_ = false;
  }

 private:
  std::string fileName_;
  TDBFMemoKind kind_;
  int fd_ = -1;
  std::string header_;
  uint32_t blockSize_ = 512;
  // In blocks, not bytes; block * blockSize_ is the byte offset of the next value.
  uint64_t next_ = 1;
  // Set by Append and cleared by WriteHeader or Restore, so an unchanged memo file keeps its
  // header untouched.
  bool dirty_ = false;
  // Reused by each Append to assemble the head, the value and the padding as one write.
  std::string buffer_;
};

// ---------------------------------------------------------------------------------------

TDBFTableWriter::TDBFTableWriter(const std::string& fileName, const std::string& tableName,
                                 const TDBFReadOptions& options, const TDBFKeyMakerFactory& keys)
    : fileName_(fileName), tableName_(tableName), keyFactory_(keys) {
  // A swap a process left unfinished, before the files are looked at.
  FinishSwap(fileName, true, true);
  // The table is opened only to learn its format, fields, offsets and code page. Records are read
  // through this writer's own descriptor.
  TDBFReadOptions readOptions = options;
  readOptions.readBufferBytes = 0;  // the descriptors are what is needed; records are read here
  // Counts and messages of this opening stay in the table object and are not shared with a
  // caller's warnings.
  readOptions.warnings = nullptr;
  table_ = TDBFDBase::OpenTable(fileName, readOptions);
  const TDBFFormat format = table_->DBFFormat();
  vfp_ = format == TDBFFormat::dfVisualFoxPro;
  db7_ = format == TDBFFormat::dfdBaseVII;
  // Only dfCodebase records lack the leading deletion byte. SetDeleted refuses those tables, and
  // Pack keeps all their records.
  deletionByte_ = format != TDBFFormat::dfCodebase;
  // Formats whose header byte 28, bit 0, can announce a production index.
  const bool productionIndex = format != TDBFFormat::dfdBaseIII && format != TDBFFormat::dfClipper &&
                               format != TDBFFormat::dfHiPerSix;
  // A second descriptor, opened for writing. table_ keeps its own read-only handle, and this
  // descriptor's open description is the one that holds the lock.
  fd_ = ::open(fileName.c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0) throw IoError("Cannot open " + fileName + " for writing: " + Errno());
  try {
    char flags = 0;
    // Byte 28 of the header holds the table flags; bit 0 means a production index exists.
    ReadExact(fd_, 28, &flags, 1, fileName);
    const bool flagged = productionIndex && (flags & 0x01) != 0;
    const std::string production =
        flagged ? FindSiblingFile(fileName, TDBFIndexFile::ProductionIndexExt(*table_)) : std::string();
    // An announced index whose file is missing would be left behind by any write, so the table is
    // refused outright.
    if (flagged && production.empty())
      throw Error("Table " + tableName + " announces a production index, but its " +
                  TDBFIndexFile::ProductionIndexExt(*table_) +
                  " file is missing: the table is not written, so that the index does not fall behind it");
    // A FoxPro single-tag .idx named like the table is kept when it is the table's only index.
    std::string single;
    // Example: T.DBF with only T.IDX and no production index gives single = T.IDX. With T.IDX and
    // T.NTX, other stays set and the table is refused below. Any index file this writer cannot
    // keep up to date refuses writing.
    std::string other = IndexFileBeside(fileName, production);
    if (production.empty() && LowerCase(std::filesystem::path(other).extension().string()) == ".idx" &&
        IndexFileBeside(fileName, other).empty())
      single = std::move(other), other.clear();
    // Index maintenance needs a key maker from the factory; without one, an indexed table cannot
    // be written.
    if ((flagged || !single.empty()) && !keys)
      throw Error("Table " + tableName + " has an index file; writing tables with indexes is not supported here");
    if (!other.empty())
      throw Error("Table " + tableName + " has the index file " + other +
                  ", which this program does not keep up to date: writing the table would leave it behind");
    // An exclusive write lock with l_start and l_len zero, which covers the whole file.
    // F_OFD_SETLK does not wait: a busy table fails at once.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd_, F_OFD_SETLK, &lock) != 0) {
      if (errno == EAGAIN || errno == EACCES)
        throw Error("Table " + tableName + " is in use: another connection or program is writing it");
      throw IoError("Cannot lock " + fileName + ": " + Errno());
    }
    // A PACK or ZAP elsewhere may have put a new file in place after this one was opened.
    struct stat opened {}, now {};
    // The lock is taken on what fd_ opened. If the path now names another inode, someone swapped
    // in a new file after the open, and writing this one would be lost.
    if (::fstat(fd_, &opened) != 0 || ::stat(fileName.c_str(), &now) != 0 || opened.st_ino != now.st_ino ||
        opened.st_dev != now.st_dev)
      throw Error("Table " + tableName + " is in use: another program has just rewritten it; try again");
    recLen_ = table_->RecordLength();
    dataOffset_ = table_->DataOffset();
    // headerArea_ holds every byte before the first record: the header, the field descriptors, the
    // terminator and any properties after it. Header edits and snapshots work on this copy.
    headerArea_.resize(dataOffset_);
    ReadExact(fd_, 0, headerArea_.data(), dataOffset_, fileName);
    // flushedCount_ records are on disk. Records from flushedCount_ up to recordCount_ wait in
    // pending_.
    recordCount_ = flushedCount_ = table_->RecordCount();
    // _NullFlags' offset in the record, where NullBit and SetNullBit address bit b as byte b / 8,
    // bit b % 8.
    if (table_->NullMaskFieldIndex() >= 0) nullFlagsOffset_ = table_->Field(table_->NullMaskFieldIndex()).offset;
    // Text is encoded into the same code page that table_ decodes with, so what is written reads
    // back as given.
    encoder_ = std::make_unique<TDBFTextEncoder>(table_->TextCodePage());
    // The memo file is opened for appending only when table_ found one.
    if (const TDBFMemoFile* m = table_->MemoFile()) memo_ = std::make_unique<Memo>(m->FileName(), m->Kind());
    record_.resize(recLen_);
    if (!production.empty()) {
      OpenIndex(production, keys);
    } else if (!single.empty()) {
      // A single-tag file this program cannot read as an index refuses the table, like any other
      // index file it does not keep.
      try {
        OpenIndex(single, keys);
      } catch (const FormatError& e) {
        throw Error("Table " + tableName + " has the index file " + single +
                    ", which this program does not keep up to date (" + e.what() +
                    "): writing the table would leave it behind");
      }
    }
    // The base level: Rollback restores to it, and Commit keeps only it.
    levels_.push_back(Snapshot(kBaseLevel));
  } catch (...) {
    ::close(fd_);
    throw;
  }
}

TDBFTableWriter::~TDBFTableWriter() {
  // A writer given up without Commit (a failed commit, a connection closed in the middle)
  // leaves the files as they were, as far as they can still be written.
  if (!committed_) {
    // Rollback sets committed_ first, so a restore that throws here is not tried again.
    try {
      Rollback();
    } catch (...) {  // nothing more can be done from a destructor
    }
  }
  // Closing the descriptor that took the OFD lock releases the lock.
  if (fd_ >= 0) ::close(fd_);  // closing the description releases the lock
}

// Loops until every byte is written; EINTR is retried, and a zero or negative write throws with
// the count done. Each completed call increments generation_, whatever file it wrote.
void TDBFTableWriter::WriteAt(int fd, uint64_t offset, const void* data, size_t size, const std::string& file) {
  const char* p = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::pwrite(fd, p + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      throw IoError("Written " + std::to_string(done) + " bytes instead of " + std::to_string(size) + " (" + file +
                    "): " + Errno());
    done += static_cast<size_t>(n);
  }
  ++generation_;
}

// recNo is 0-based and shown 1-based. While AddColumn or AlterColumn encode their field
// (alteredNo_), its name comes from altered_, which table_ does not know yet.
void TDBFTableWriter::Refuse(int64_t recNo, int fieldNo, const std::string& why) const {
  throw Error("Table " + tableName_ + ", record " + std::to_string(recNo + 1) + ", field " +
              (fieldNo == alteredNo_ ? altered_->name : table_->Field(fieldNo).name) + ": " + why);
}

// Bit b of _NullFlags is byte b / 8, bit b % 8, from nullFlagsOffset_. Example: bit 10 is byte 1,
// mask 0x04.
bool TDBFTableWriter::NullBit(const char* record, int bit) const {
  return (static_cast<unsigned char>(record[nullFlagsOffset_ + unsigned(bit) / 8]) >> (bit % 8)) & 1;
}

void TDBFTableWriter::SetNullBit(char* record, int bit, bool on) const {
  auto& b = reinterpret_cast<unsigned char&>(record[nullFlagsOffset_ + unsigned(bit) / 8]);
  const auto mask = static_cast<unsigned char>(1u << (bit % 8));
  b = on ? (b | mask) : (b & ~mask);
}

// Flush comes first, so the file holds every record and an up-to-date header before its size and
// tail are taken. The level keeps the log length, record count, file size, the bytes after the
// records, the header area, the memo file's size, next block and header, and an undo mark of the
// index.
TDBFTableWriter::Level TDBFTableWriter::Snapshot(int id) {
  Flush();
  Level l;
  l.id = id;
  l.logSize = log_.size();
  l.recordCount = recordCount_;
  l.fileSize = FileSizeOf(fd_, fileName_);
  // The byte after the last record. Anything the file holds beyond it (the 0x1A end mark, stray
  // bytes) is the tail.
  const uint64_t end = dataOffset_ + uint64_t(recordCount_) * recLen_;
  if (l.fileSize > end) {
    l.tail.resize(static_cast<size_t>(std::min<uint64_t>(l.fileSize - end, kMaxTail)));
    ReadExact(fd_, end, l.tail.data(), l.tail.size(), fileName_);
  }
  l.headerArea = headerArea_;
  if (memo_) {
    l.memoSize = memo_->Size();
    l.memoNext = memo_->Next();
    l.memoHeader = memo_->Header();
  }
  // MarkUndo returns a position in indexUndo_ that Undo later rolls back to.
  if (index_) l.index = index_->MarkUndo(indexUndo_);
  return l;
}

// pending_ is dropped because records appended after the snapshot are cut off anyway. Log entries
// are written back newest first, so a record changed twice ends up with the bytes it had at the
// level.
void TDBFTableWriter::Restore(const Level& l) {
  pending_.clear();
  for (size_t i = log_.size(); i > l.logSize; --i) {
    const LogEntry& e = log_[i - 1];
    WriteAt(fd_, dataOffset_ + uint64_t(e.recNo) * recLen_, logBytes_.data() + e.at, recLen_, fileName_);
  }
  // Entries are appended in order, so the first dropped entry's offset is where the kept bytes
  // end.
  if (l.logSize < log_.size()) logBytes_.resize(log_[l.logSize].at);
  log_.resize(l.logSize);
  // Truncating to the saved size removes records appended since. The tail is then written back at
  // the old end, because appending had overwritten the 0x1A mark.
  if (::ftruncate(fd_, static_cast<off_t>(l.fileSize)) != 0)
    throw IoError("Cannot cut " + fileName_ + " back to " + std::to_string(l.fileSize) + " bytes: " + Errno());
  const uint64_t end = dataOffset_ + uint64_t(l.recordCount) * recLen_;
  if (!l.tail.empty()) WriteAt(fd_, end, l.tail.data(), l.tail.size(), fileName_);
  headerArea_ = l.headerArea;
  // The header area goes back whole: the record count, date and autoincrement counters.
  WriteAt(fd_, 0, headerArea_.data(), headerArea_.size(), fileName_);
  recordCount_ = flushedCount_ = l.recordCount;
  if (memo_) memo_->Restore(l.memoSize, l.memoNext, l.memoHeader, *this);
  if (index_) {
    index_->Undo(indexUndo_, l.index);
    // The index has changed too, so generation_ counts it.
    ++generation_;
  }
  // The header on disk is the restored one, so a later Flush has nothing to stamp until the next
  // change.
  dirty_ = false;
}

// The record count is LE32 at byte 4, and bytes 1 to 3 are today's year, month and day. The year
// is counted from 2000 in vfp_ tables and from 1900 otherwise, and masked to one byte.
void TDBFTableWriter::StampHeader(std::string& header, int64_t records) const {
  PutLe32(header.data() + 4, static_cast<uint32_t>(records));
  int y = 0, m = 0, d = 0;
  DecodeDate(NowLocal(), y, m, d);
  // Visual FoxPro counts the year from 2000, the other formats from 1900.
  header[1] = static_cast<char>((y - (vfp_ ? 2000 : 1900)) & 0xFF);
  header[2] = static_cast<char>(m);
  header[3] = static_cast<char>(d);
}

void TDBFTableWriter::Mark(int id) {
  while (levels_.size() > 1 && levels_.back().id >= id) levels_.pop_back();
  levels_.push_back(Snapshot(id));
}

void TDBFTableWriter::RollbackTo(int id) {
  // Searches from the innermost level down, never the base. The level itself is kept after the
  // restore, so the same id can be rolled back to again; a missing id does nothing.
  for (size_t i = levels_.size(); i-- > 1;) {
    if (levels_[i].id != id) continue;
    Restore(levels_[i]);
    levels_.resize(i + 1);
    return;
  }
}

void TDBFTableWriter::Release(int id) {
  while (levels_.size() > 1 && levels_.back().id >= id) levels_.pop_back();
}

void TDBFTableWriter::Flush() {
  if (!pending_.empty()) {
    // The 0x1A after the run marks the file's end. The next flush starts at flushedCount_ and
    // overwrites it.
    pending_ += '\x1A';
    WriteAt(fd_, dataOffset_ + uint64_t(flushedCount_) * recLen_, pending_.data(), pending_.size(), fileName_);
    pending_.clear();
    flushedCount_ = recordCount_;
  }
  if (dirty_) {
    // The header is stamped only when records or counters changed.
    StampHeader(headerArea_, recordCount_);
    WriteAt(fd_, 0, headerArea_.data(), headerArea_.size(), fileName_);
    if (index_) {  // an MDX must not be older than its table
      int y = 0, m = 0, d = 0;
      DecodeDate(NowLocal(), y, m, d);
      // The index's own update date is set to today whenever the table header is, so neither looks
      // newer than the other.
      index_->StampUpdate(y, m, d);
    }
    dirty_ = false;
  }
  // Writes the memo header only if values were appended since its last write.
  if (memo_) memo_->WriteHeader(*this);
}

void TDBFTableWriter::Commit() {
  Flush();
  // The log and index undo are cleared because no level can be restored any more. committed_ keeps
  // the destructor from rolling back.
  log_.clear();
  logBytes_.clear();
  levels_.resize(1);
  indexUndo_.Clear();
  committed_ = true;
}

void TDBFTableWriter::Rollback() {
  // A writer can end only once.
  if (committed_) throw Error("Table " + tableName_ + ": a committed transaction cannot be rolled back");
  committed_ = true;  // done with, whatever happens below
  // levels_.front() is the state the constructor found.
  Restore(levels_.front());
  levels_.resize(1);
}

void TDBFTableWriter::CheckRecNo(int64_t recNo) const {
  // recNo is 0-based; the message counts from 1.
  if (recNo < 0 || recNo >= recordCount_)
    throw Error("Table " + tableName_ + " has no record " + std::to_string(recNo + 1));
}

void TDBFTableWriter::ReadRecord(int64_t recNo, char* out) {
  // A record past flushedCount_ lives only in pending_, so it is written out first and then read
  // like any other.
  if (recNo >= flushedCount_) Flush();
  ReadExact(fd_, dataOffset_ + uint64_t(recNo) * recLen_, out, recLen_, fileName_);
}

void TDBFTableWriter::LogRecord(int64_t recNo) {
  // Records appended since the innermost mark go when it is rolled back; only older ones
  // need their bytes kept.
  if (recNo >= levels_.back().recordCount) return;
  // at is the entry's offset in logBytes_, which grows by recLen_ per entry.
  log_.push_back({recNo, logBytes_.size()});
  logBytes_ += record_;
}

int64_t TDBFTableWriter::Insert(const TDBFInput* values) {
  // The new record's number is the current count, 0-based. Index entries use recNo + 1.
  const int64_t recNo = recordCount_;
  char* rec = record_.data();
  // FillRecord blanks every field of the reused record_ buffer first, so nothing from an earlier
  // record remains.
  FillRecord(rec, recNo, values, true);
  if (index_) {
    // Tags whose FOR condition rejects the record get no entry (newIn_ false).
    ComputeKeys(rec, recNo, newKeys_, newIn_, false);
    for (int i = 0; i < index_->GetIndexCount(); ++i)
      if (newIn_[size_t(i)]) AddKey(i, newKeys_[size_t(i)], uint32_t(recNo + 1));
  }
  pending_.append(rec, recLen_);
  ++recordCount_;
  dirty_ = true;
  // The record count in the header is written by the next Flush, because dirty_ is set.
  if (pending_.size() >= kFlushBytes) Flush();
  return recNo;
}

void TDBFTableWriter::Update(int64_t recNo, const TDBFInput* values) {
  CheckRecNo(recNo);
  // record_ keeps the old bytes for the log and the old keys; edited_ gets the new ones.
  ReadRecord(recNo, record_.data());
  edited_ = record_;
  FillRecord(edited_.data(), recNo, values, false);
  // An update that changes no byte writes nothing and logs nothing.
  if (edited_ == record_) return;
  if (index_) {
    // Both key sets are computed before the write, so MoveKeys can move entries whose keys
    // changed.
    ComputeKeys(record_.data(), recNo, oldKeys_, oldIn_, false);
    ComputeKeys(edited_.data(), recNo, newKeys_, newIn_, false);
  }
  LogRecord(recNo);
  // The record is written in place at once; only appended records wait in pending_.
  WriteAt(fd_, dataOffset_ + uint64_t(recNo) * recLen_, edited_.data(), recLen_, fileName_);
  dirty_ = true;
  if (index_) MoveKeys(recNo, false);
}

void TDBFTableWriter::SetDeleted(int64_t recNo, bool deleted) {
  CheckRecNo(recNo);
  if (!deletionByte_)
    throw Error("Table " + tableName_ + " is a Codebase table: its records have no deletion mark, so record " +
                std::to_string(recNo + 1) + " cannot be deleted");
  ReadRecord(recNo, record_.data());
  const char mark = deleted ? '*' : ' ';
  // Setting the mark it already has changes nothing.
  if (record_[0] == mark) return;
  // Most tags keep deleted records as they are; those whose key or FOR condition reads the
  // mark (FOR !DELETED()) follow it.
  if (deletionKeyed_) {
    edited_ = record_;
    edited_[0] = mark;
    ComputeKeys(record_.data(), recNo, oldKeys_, oldIn_, true);
    ComputeKeys(edited_.data(), recNo, newKeys_, newIn_, true);
  }
  LogRecord(recNo);
  // Only the mark byte is written. LogRecord has saved the whole record, so a rollback puts the
  // mark back.
  WriteAt(fd_, dataOffset_ + uint64_t(recNo) * recLen_, &mark, 1, fileName_);
  dirty_ = true;
  if (deletionKeyed_) MoveKeys(recNo, true);
}

// ---------------------------------------------------------------------------------------
// The production index

void TDBFTableWriter::OpenIndex(const std::string& path, const TDBFKeyMakerFactory& keys) {
  // The index is opened against table_, which supplies the field layout the key maker decodes
  // records with.
  index_ = TDBFIndexFile::OpenForUpdate(path, *table_);
  keyMaker_ = keys(*index_, *table_);
  UseKeyMaker();
  // From here, every index change records what it replaced in indexUndo_, which Snapshot marks and
  // Restore undoes.
  index_->SetUndo(&indexUndo_);
}

// Runs again whenever index_ or keyMaker_ is replaced. It also resizes the per-tag key and
// membership buffers to the current tag count.
void TDBFTableWriter::UseKeyMaker() {
  const int count = index_->GetIndexCount();
  deletionKeyed_ = false;
  for (int i = 0; i < count; ++i) {
    const TDBFIndexTag& tag = index_->Tag(i);
    if (!tag.hasFilter) continue;
    // A tag with a FOR condition the key maker cannot evaluate would silently fall behind, so such
    // a tag refuses the table.
    const std::string why = keyMaker_->FilterProblem(i);
    if (why.empty()) continue;
    throw Error("Table " + tableName_ + ": the tag " + tag.name + " of its index " + index_->FileName() +
                " has a FOR condition" + (tag.filter.empty() ? std::string() : " (" + tag.filter + ")") +
                " that this program cannot evaluate (" + why + "), so it does not keep the tag up to date: " +
                "the table is not written");
  }
  tagDeletionKeyed_.assign(size_t(count), 0);
  for (int i = 0; i < count; ++i)
    if (keyMaker_->UsesDeleted(i)) tagDeletionKeyed_[size_t(i)] = 1, deletionKeyed_ = true;
  oldKeys_.resize(size_t(count));
  newKeys_.resize(size_t(count));
  oldIn_.resize(size_t(count));
  newIn_.resize(size_t(count));
}

void TDBFTableWriter::ComputeKeys(const char* record, int64_t recNo, std::vector<std::string>& keys,
                                  std::vector<char>& in, bool deletionKeyedOnly) {
  // The record is copied with kDecodeSlack spare bytes behind it, because the table's decoders
  // read 16 bytes at a time and may run past its end.
  keyed_.resize(recLen_ + kDecodeSlack);
  std::memcpy(keyed_.data(), record, recLen_);
  // table_ decodes this copy as record recNo, so the key maker reads the fields through the usual
  // column decoders.
  table_->UseRecord(keyed_.data(), recNo);
  for (int i = 0; i < index_->GetIndexCount(); ++i) {
    const size_t t = size_t(i);
    // With deletionKeyedOnly, tags that ignore the mark keep stale keys and membership. MoveKeys
    // skips exactly those tags, so the stale values are never read.
    if (deletionKeyedOnly && !tagDeletionKeyed_[t]) continue;
    // in[t] says whether the record passes the tag's FOR condition; only then is a key computed.
    in[t] = keyMaker_->Accepts(i, *table_);
    if (in[t]) keyMaker_->Compute(i, *table_, keys[t]);
  }
}

void TDBFTableWriter::MoveKeys(int64_t recNo, bool deletionKeyedOnly) {
  // Index entries count records from 1.
  const uint32_t r = uint32_t(recNo + 1);
  for (int i = 0; i < index_->GetIndexCount(); ++i) {
    const size_t t = size_t(i);
    if (deletionKeyedOnly && !tagDeletionKeyed_[t]) continue;
    // In the tag before and after (the key may have changed), leaving it, entering it, or
    // outside it throughout.
    if (oldIn_[t] && newIn_[t]) {
      // A key that did not change keeps its entry.
      if (oldKeys_[t] == newKeys_[t]) continue;
      RemoveKey(i, oldKeys_[t], r);
      AddKey(i, newKeys_[t], r);
    } else if (oldIn_[t]) {
      RemoveKey(i, oldKeys_[t], r);
    } else if (newIn_[t]) {
      AddKey(i, newKeys_[t], r);
    }
  }
}

// Scans the range of entries whose key compares equal to `key` and returns the smallest record
// number except `except`, or 0 when there is none. 0 is free because records count from 1.
uint32_t TDBFTableWriter::FirstWithKey(int idxNo, std::string_view key, uint32_t except) {
  uint32_t first = 0;
  index_->Scan(
      idxNo, [&](std::string_view k) { return index_->CompareKeys(idxNo, k, key) < 0; },
      [&](std::string_view k) { return index_->CompareKeys(idxNo, k, key) > 0; },
      [&](uint32_t r, std::string_view) {
        if (r != except && (first == 0 || r < first)) first = r;
        return true;
      });
  return first;
}

void TDBFTableWriter::AddKey(int idxNo, std::string_view key, uint32_t recNo) {
  // A unique tag keeps one entry per key, the lowest record number. Example: key entry at record
  // 7, inserting record 3 replaces it with 3; inserting record 9 adds nothing.
  if (index_->Tag(idxNo).unique) {
    // A unique tag names the first record of each key.
    const uint32_t other = FirstWithKey(idxNo, key, recNo);
    if (other != 0 && other < recNo) return;
    if (other != 0) index_->Remove(idxNo, key, other);
  }
  index_->Insert(idxNo, key, recNo);
}
template <class Visit>
void TDBFTableWriter::ForEachStoredRecord(Visit&& visit) {
  // About 1 MiB per read and at least one record. Example: 300-byte records give 1048576 / 300 =
  // 3495 records per chunk. The file is read directly, so records in pending_ must be flushed
  // before this is called.
  const int64_t chunk = std::max<int64_t>(1, (1 << 20) / recLen_);
  std::string buffer;
  for (int64_t first = 0; first < recordCount_; first += chunk) {
    const int64_t n = std::min(chunk, recordCount_ - first);
    const size_t bytes = size_t(n) * recLen_;
    buffer.resize(bytes + kDecodeSlack);
    // The zeroed slack lets decoders that load 16 bytes at a time read past the last record of the
    // chunk.
    std::memset(buffer.data() + bytes, 0, kDecodeSlack);
    ReadExact(fd_, dataOffset_ + uint64_t(first) * recLen_, buffer.data(), bytes, fileName_);
    for (int64_t i = 0; i < n; ++i)
      if (!visit(static_cast<const char*>(buffer.data() + size_t(i) * recLen_), first + i)) return;
  }
}

// Marks whether the table has a memo file. db7_ tables get a new version byte from DBFVersionByte;
// other non-vfp_ tables flip bit 7 of byte 0. vfp_, dfFoxPro2 and dfCodebase tables also flip bit
// 1 of byte 28.
void TDBFTableWriter::SetMemoMark(std::string& header, TDBFFormat format, bool on) const {
  if (db7_) header[0] = static_cast<char>(DBFVersionByte(format, on));
  else if (!vfp_) header[0] = static_cast<char>(on ? header[0] | 0x80 : header[0] & 0x7F);
  if (vfp_ || format == TDBFFormat::dfFoxPro2 || format == TDBFFormat::dfCodebase)
    header[28] = static_cast<char>(on ? header[28] | 0x02 : header[28] & ~0x02);
}


void TDBFTableWriter::RemoveKey(int idxNo, std::string_view key, uint32_t recNo) {
  const bool unique = index_->Tag(idxNo).unique;
  // Remove answers false when no entry matches this key and record.
  if (!index_->Remove(idxNo, key, recNo)) {
    // The tool that wrote the entry may have keyed the record a little differently (its own
    // upper case beyond ASCII, a number through a double): the record's entry is looked for
    // by record number. A unique tag names only the first record of a key.
    if (unique && FirstWithKey(idxNo, key, 0) != 0) return;
    // Looks for this record's entry under whatever key it was stored with, stopping at the first
    // match.
    std::string stored;
    index_->ForEachKey(idxNo, [&](uint32_t r, std::string_view k) {
      if (r != recNo) return true;
      stored.assign(k);
      return false;
    });
    // Not found under its own key either: the tree is ordered otherwise than by the keys'
    // bytes (a national sort order). Leaving the entry would make the index name the record
    // under a value it no longer has.
    if (stored.empty() || !index_->Remove(idxNo, stored, recNo))
      throw Error("Table " + tableName_ + ", record " + std::to_string(recNo) + ": its entry in the index tag " +
                  index_->Tag(idxNo).name + " of " + index_->FileName() +
                  " cannot be found (the index is sorted in an order this program does not keep); "
                  "the record is not changed");
    // A non-unique tag is done once the record's own entry is gone. A unique one carries on with
    // the stored key, which is what other records must match.
    if (!unique) return;
    key = stored;
  } else if (!unique) {
    return;
  }
  // The key of a unique tag passes to the next record that has it, which only the table knows.
  Flush();
  std::string k;
  ForEachStoredRecord([&](const char* rec, int64_t at) {
    // The record being removed is skipped (at is 0-based, recNo 1-based). The first match in file
    // order is the lowest record number, as a unique tag requires.
    if (at + 1 == recNo) return true;
    table_->UseRecord(rec, at);
    if (!keyMaker_->Accepts(idxNo, *table_)) return true;
    keyMaker_->Compute(idxNo, *table_, k);
    if (k != key) return true;
    index_->Insert(idxNo, key, uint32_t(at + 1));
    return false;
  });
}

// values is indexed by field number and has FieldCount() entries, hidden fields included; those
// are never read.
void TDBFTableWriter::FillRecord(char* record, int64_t recNo, const TDBFInput* values, bool inserting) {
  if (inserting) {
    // A new record is not deleted. dfCodebase records have no such byte.
    if (deletionByte_) record[0] = ' ';
    for (int i = 0; i < table_->FieldCount(); ++i) {
      const TDBFFieldDef& f = table_->Field(i);
      char* p = record + f.offset;
      switch (f.type) {
        // Binary field types, and the _NullFlags field (type '0'), start as zero bytes: no NULL
        // bits and no length bits set.
        case 'I': case 'B': case 'Y': case 'T': case '@': case 'O': case '+': case '0':
          std::memset(p, 0, f.length);
          break;
        default:
          // Blank memo references: four zero bytes (a 4-byte block number) in vfp_ and dfFoxPro2
          // tables; two spaces and eight zeros in a 10-byte dfHiPerSix reference; spaces
          // elsewhere.
          if (f.isMemo && f.length == 4 && (vfp_ || table_->DBFFormat() == TDBFFormat::dfFoxPro2))
            std::memset(p, 0, f.length);
          else if (f.isMemo && table_->DBFFormat() == TDBFFormat::dfHiPerSix && f.length == 10)
            std::memcpy(p, "  \0\0\0\0\0\0\0\0", 10);
          else
            std::memset(p, ' ', f.length);
          break;
      }
      if (f.type == 'I' && db7_) std::memset(p, 0, 4);
    }
  }
  for (int i = 0; i < table_->FieldCount(); ++i) {
    const TDBFFieldDef& f = table_->Field(i);
    if (f.hidden) continue;
    // Fields given kUnchanged keep these blank bytes; autoincrement fields number themselves
    // inside SetField.
    SetField(record, i, values[i], recNo, inserting);
  }
}

void TDBFTableWriter::SetField(char* record, int fieldNo, const TDBFInput& value, int64_t recNo, bool inserting) {
  // During ADD or ALTER COLUMN, the field being built is not in table_ yet, so its definition
  // comes from altered_.
  const TDBFFieldDef& f = fieldNo == alteredNo_ ? *altered_ : table_->Field(fieldNo);
  char* p = record + f.offset;
  const uint32_t len = f.length;
  const bool autoInc = f.type == '+' || (vfp_ && f.type == 'I' && (f.flags & 0x08));

  if (autoInc) {
    // The field's descriptor in headerArea_ holds the counter: the header is 68 or 32 bytes and
    // each descriptor 48 or 32. Changing it here reaches the file with the header at the next
    // Flush.
    char* desc = headerArea_.data() + (db7_ ? 68 : 32) + size_t(fieldNo) * (db7_ ? 48 : 32);
    if (inserting && (value.kind == TDBFInput::kNull || value.kind == TDBFInput::kUnchanged)) {
      if (db7_) {
        // db7_: the next value is LE32 at descriptor byte 42, stored in the record BE with the top
        // bit set. Example: counter 5 writes 80 00 00 05, and the counter becomes 6.
        const uint32_t n = Le32(desc + 42);
        PutLe32(desc + 42, n + 1);
        PutBe32(p, n | 0x80000000u);
      } else {
        // Other formats: the next value is LE32 at descriptor byte 19, with the step in byte 23.
        // Example: next 5, step 1 stores 5 LE and leaves 6.
        const uint32_t n = Le32(desc + 19);
        PutLe32(desc + 19, n + static_cast<unsigned char>(desc[23]));
        PutLe32(p, n);
      }
      return;
    }
    if (value.kind == TDBFInput::kUnchanged) return;
    const int64_t stored = db7_ ? int64_t(Be32(p) & 0x7FFFFFFFu) : int64_t(static_cast<int32_t>(Le32(p)));
    // An update may pass back the stored number unchanged; any other value, or any value on
    // insert, is refused.
    if (!inserting && value.kind == TDBFInput::kInteger && value.integer == stored) return;
    Refuse(recNo, fieldNo, "an autoincrement field takes no value; the table numbers its records itself");
  }
  if (value.kind == TDBFInput::kUnchanged) return;

  if (value.kind == TDBFInput::kNull) {
    // A field with a null bit: the bit is set and the bytes blanked. A V or Q field also gets its
    // length bit set and its last byte set to 0.
    if (f.nullBit >= 0) {
      SetNullBit(record, f.nullBit, true);
      if (f.lengthBit >= 0) {
        SetNullBit(record, f.lengthBit, true);
        std::memset(p, f.type == 'Q' ? 0 : ' ', len);
        p[len - 1] = 0;
      } else if (std::strchr("IBYT", f.type) || f.isMemo) {
        if (f.isMemo && len != 4) std::memset(p, ' ', len);
        else std::memset(p, 0, len);
      } else {
        std::memset(p, ' ', len);
      }
      return;
    }
    // Without a null bit NULL is the blank form, where the format reads that as NULL.
    switch (f.type) {
      case 'N': case 'F': case 'D': case 'L': std::memset(p, ' ', len); return;
      case '@': std::memset(p, 0, len); return;
      case 'I': if (db7_) { std::memset(p, 0, len); return; } break;
      case 'T': std::memset(p, 0, len); return;
      default:
        if (f.isMemo) {
          if (table_->DBFFormat() == TDBFFormat::dfHiPerSix && len == 10) std::memcpy(p, "  \0\0\0\0\0\0\0\0", 10);
          else if (len == 4 && (vfp_ || table_->DBFFormat() == TDBFFormat::dfFoxPro2)) std::memset(p, 0, 4);
          else std::memset(p, ' ', len);
          return;
        }
        break;
    }
    Refuse(recNo, fieldNo, "the field does not accept NULL");
  }
  // A value clears a null bit that an earlier NULL set.
  if (f.nullBit >= 0) SetNullBit(record, f.nullBit, false);

  // Room for the text of any number that to_chars can produce, the longest fixed-notation double
  // included.
  char buf[400];
  // The value as text, for the types that store text.
  auto asText = [&](bool binaryOk) -> std::string_view {
    switch (value.kind) {
      case TDBFInput::kText: return value.text;
      case TDBFInput::kBlob:
        if (!binaryOk) Refuse(recNo, fieldNo, "a binary value cannot be stored in this field");
        return value.text;
      case TDBFInput::kInteger: {
        auto r = std::to_chars(buf, buf + sizeof buf, value.integer);
        return {buf, size_t(r.ptr - buf)};
      }
      case TDBFInput::kReal: {
        auto r = std::to_chars(buf, buf + sizeof buf, value.real);
        return {buf, size_t(r.ptr - buf)};
      }
      default: return {};
    }
  };
  auto encodeText = [&](std::string_view text) -> std::string_view {
    // Blob bytes are stored as given. Text goes through the table's code page into scratch_, and
    // the returned view is valid until the next encode.
    if (value.kind == TDBFInput::kBlob) return text;
    std::string bad;
    if (!encoder_->Encode(text, scratch_, bad))
      Refuse(recNo, fieldNo, "the character " + bad + " has no place in the table's code page " +
                                  std::to_string(encoder_->CodePage()));
    return scratch_;
  };
  // A number as a decimal; reals in their shortest exact form.
  auto asDecimal = [&](Decimal& d) {
    // A real becomes its shortest fixed-notation text that reads back the same: 0.1 gives "0.1",
    // and 1e20 gives twenty-one digits. That text is then parsed like any other.
    std::string_view text;
    if (value.kind == TDBFInput::kReal) {
      if (!std::isfinite(value.real)) Refuse(recNo, fieldNo, "an infinite or undefined number cannot be stored");
      auto r = std::to_chars(buf, buf + sizeof buf, value.real, std::chars_format::fixed);
      text = {buf, size_t(r.ptr - buf)};
    } else if (value.kind == TDBFInput::kInteger) {
      auto r = std::to_chars(buf, buf + sizeof buf, value.integer);
      text = {buf, size_t(r.ptr - buf)};
    } else if (value.kind == TDBFInput::kText) {
      text = value.text;
    } else {
      Refuse(recNo, fieldNo, std::string(KindName(value.kind)) + " is not a number");
    }
    if (!ParseDecimal(text, d))
      Refuse(recNo, fieldNo, "\"" + std::string(text.substr(0, 60)) + "\" is not a number");
  };
  // Only whole numbers pass. The digits are accumulated with an overflow check before each step,
  // then checked against [lo, hi].
  auto asInteger = [&](int64_t lo, int64_t hi) -> int64_t {
    Decimal d;
    asDecimal(d);
    if (!d.fraction.empty()) Refuse(recNo, fieldNo, "the field holds whole numbers only");
    int64_t v = 0;
    if (d.whole.size() > 19) Refuse(recNo, fieldNo, "the number is out of the field's range");
    for (char c : d.whole) {
      // Before v * 10 + digit can exceed INT64_MAX, the value is refused.
      if (v > (INT64_MAX - (c - '0')) / 10) Refuse(recNo, fieldNo, "the number is out of the field's range");
      v = v * 10 + (c - '0');
    }
    if (d.negative) v = -v;
    if (v < lo || v > hi)
      Refuse(recNo, fieldNo, std::to_string(v) + " is out of the field's range " + std::to_string(lo) + " to " +
                                 std::to_string(hi));
    return v;
  };
  auto asDouble = [&]() -> double {
    // Text must be a whole number after Trim: from_chars has to use up every character, and empty
    // text is refused.
    if (value.kind == TDBFInput::kReal) return value.real;
    if (value.kind == TDBFInput::kInteger) return static_cast<double>(value.integer);
    if (value.kind == TDBFInput::kText) {
      std::string t = Trim(value.text);
      double v = 0;
      auto r = std::from_chars(t.data(), t.data() + t.size(), v);
      if (r.ec == std::errc() && r.ptr == t.data() + t.size() && !t.empty()) return v;
    }
    Refuse(recNo, fieldNo, std::string(KindName(value.kind)) + " is not a number");
  };
  auto asDateTime = [&](bool dateOnly, DateTime& dt) {
    bool hasTime = false;
    // Only text is accepted, in the forms ParseDateTime reads.
    if (value.kind != TDBFInput::kText || !ParseDateTime(value.text, dt, hasTime))
      Refuse(recNo, fieldNo, "\"" + std::string(asText(true).substr(0, 60)) +
                                 "\" is not a date (yyyy-mm-dd" + (dateOnly ? "" : " hh:mm:ss") +
                                 ", years 1 to 9999)");
    if (dateOnly && hasTime) Refuse(recNo, fieldNo, "the field holds dates without a time of day");
  };

  if (f.isMemo) {
    // A memo field in a table with no memo file cannot store a value.
    if (!memo_) Refuse(recNo, fieldNo, "the table has no memo file to hold the value");
    const bool binaryField = f.isBinary;
    // Binary fields take the bytes as given; text memo values are encoded into the code page.
    std::string_view bytes = binaryField ? asText(true) : encodeText(asText(true));
    if (memo_->Kind() == TDBFMemoKind::kDBaseIII && bytes.find('\x1A') != std::string_view::npos)
      Refuse(recNo, fieldNo, "a dBase III memo value cannot hold the byte 0x1A, which ends it");
    if (bytes.size() > 0x7FFFFFF0u) Refuse(recNo, fieldNo, "the value is too long for a memo file");
    // Every write appends a new value, and the record points to its first block. The block of the
    // old value is not reused.
    const uint64_t block = memo_->Append(bytes, !binaryField && value.kind != TDBFInput::kBlob, *this);
    // Reference forms: a 10-byte dfHiPerSix field holds 1, 0, the length LE32 and the block LE32.
    // A 4-byte field in vfp_ or dfFoxPro2 holds the block LE32. Anything else holds the block
    // number as right-aligned digits: block 37 in 10 bytes is eight spaces and "37".
    if (memo_->Kind() == TDBFMemoKind::kHiPerSix && len == 10) {
      p[0] = 1;
      p[1] = 0;
      PutLe32(p + 2, static_cast<uint32_t>(bytes.size()));
      PutLe32(p + 6, static_cast<uint32_t>(block));
    } else if (len == 4 && (vfp_ || table_->DBFFormat() == TDBFFormat::dfFoxPro2)) {
      PutLe32(p, static_cast<uint32_t>(block));
    } else {
      auto r = std::to_chars(buf, buf + sizeof buf, block);
      const size_t n = size_t(r.ptr - buf);
      if (n > len) Refuse(recNo, fieldNo, "the memo block number does not fit the field");
      std::memset(p, ' ', len);
      std::memcpy(p + len - n, buf, n);
    }
    return;
  }

  switch (f.type) {
    case 'C': {
      // Text is encoded and padded with spaces. Text longer than the field is refused, never cut.
      std::string_view bytes = encodeText(asText(true));
      if (bytes.size() > len)
        Refuse(recNo, fieldNo, "a text of " + std::to_string(bytes.size()) + " bytes does not fit the field's " +
                                   std::to_string(len));
      std::copy(bytes.begin(), bytes.end(), p);
      std::memset(p + bytes.size(), ' ', len - bytes.size());
      return;
    }
    case 'V': case 'Q': {
      // Q is binary and zero-padded; V is text and space-padded. When the value is shorter than
      // the field, the length bit is set and the last byte holds the length. Example: "abc" in
      // V(10) is "abc", six spaces and the byte 3. A value exactly as long as the field clears the
      // bit.
      std::string_view bytes = f.type == 'Q' ? asText(true) : encodeText(asText(true));
      if (bytes.size() > len)
        Refuse(recNo, fieldNo, "a value of " + std::to_string(bytes.size()) + " bytes does not fit the field's " +
                                   std::to_string(len));
      std::memset(p, f.type == 'Q' ? 0 : ' ', len);
      std::copy(bytes.begin(), bytes.end(), p);
      if (f.lengthBit >= 0) {
        const bool shorter = bytes.size() < len;
        SetNullBit(record, f.lengthBit, shorter);
        if (shorter) p[len - 1] = static_cast<char>(bytes.size());
      }
      return;
    }
    case 'N': case 'F': {
      Decimal d;
      asDecimal(d);
      const uint32_t decimals = f.decimals;
      // Decimals are never rounded away: 1.255 refuses N(6,2).
      if (d.fraction.size() > decimals)
        Refuse(recNo, fieldNo, "the number has more decimals than the field's " + std::to_string(decimals) +
                                   " (N(" + std::to_string(len) + "," + std::to_string(decimals) + "))");
      char text[80];
      size_t n = 0;
      // Characters needed: an optional sign, at least one whole digit, then the point and every
      // decimal. Example: -12.5 into N(6,2) needs 1 + 2 + 3 = 6, giving "-12.50"; 0.5 into N(4,2)
      // gives "0.50".
      const size_t need = (d.negative ? 1 : 0) + std::max<size_t>(d.whole.size(), 1) + (decimals ? decimals + 1 : 0);
      if (need > len)
        Refuse(recNo, fieldNo, "the number needs " + std::to_string(need) + " characters, the field N(" +
                                   std::to_string(len) + "," + std::to_string(decimals) + ") has " +
                                   std::to_string(len));
      if (d.negative) text[n++] = '-';
      if (d.whole.empty()) text[n++] = '0';
      // std::copy appends after any sign or lone zero. When whole is empty it copies nothing.
      n = static_cast<size_t>(std::copy(d.whole.begin(), d.whole.end(), text + n) - text);
      if (decimals) {
        text[n++] = '.';
        n = static_cast<size_t>(std::copy(d.fraction.begin(), d.fraction.end(), text + n) - text);
        for (size_t k = d.fraction.size(); k < decimals; ++k) text[n++] = '0';
      }
      // Numbers are right-aligned with leading spaces.
      std::memset(p, ' ', len - n);
      std::memcpy(p + len - n, text, n);
      return;
    }
    case 'D': {
      DateTime dt;
      asDateTime(true, dt);
      int y, m, dd;
      DecodeDate(dt, y, m, dd);
      // A D field holds eight ASCII digits, yyyymmdd.
      std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, dd);
      std::memcpy(p, buf, 8);
      return;
    }
    case 'L': {
      bool v = false;
      // 0 and 1 as integer or real, and the listed words after Trim and UpperCase, are the only
      // logical inputs.
      if (value.kind == TDBFInput::kInteger && (value.integer == 0 || value.integer == 1)) {
        v = value.integer == 1;
      } else if (value.kind == TDBFInput::kReal && (value.real == 0 || value.real == 1)) {
        v = value.real == 1;
      } else if (value.kind == TDBFInput::kText) {
        std::string t = UpperCase(Trim(value.text));
        if (t == "T" || t == "TRUE" || t == "Y" || t == "YES" || t == "1") v = true;
        else if (t == "F" || t == "FALSE" || t == "N" || t == "NO" || t == "0") v = false;
        else Refuse(recNo, fieldNo, "\"" + t.substr(0, 40) + "\" is not a logical value (true/false, T/F, 1/0)");
      } else {
        Refuse(recNo, fieldNo, std::string(KindName(value.kind)) + " is not a logical value");
      }
      p[0] = v ? 'T' : 'F';
      return;
    }
    case 'I': {
      // dBase VII stores -2147483648 as four zero bytes, which read as NULL.
      const int64_t v = asInteger(db7_ ? INT32_MIN + 1 : INT32_MIN, INT32_MAX);
      if (db7_) PutBe32(p, static_cast<uint32_t>(static_cast<int32_t>(v)) ^ 0x80000000u);
      else PutLe32(p, static_cast<uint32_t>(static_cast<int32_t>(v)));
      return;
    }
    case 'Y': {
      // Currency is stored as the amount times 10,000 in a signed 64-bit LE integer. Example: 12.5
      // gives the digits "125000", which is 125000.
      Decimal d;
      asDecimal(d);
      if (d.fraction.size() > 4) Refuse(recNo, fieldNo, "a currency amount has at most 4 decimals");
      uint64_t v = 0;
      std::string digits(d.whole);
      digits += d.fraction;
      digits.append(4 - d.fraction.size(), '0');
      // Nineteen digits at most, so that v cannot overflow uint64_t before the range check.
      if (digits.size() > 19) Refuse(recNo, fieldNo, "the amount is out of the currency range");
      for (char c : digits) v = v * 10 + uint64_t(c - '0');
      // The negative range reaches one further than INT64_MAX.
      if (v > (d.negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX)))
        Refuse(recNo, fieldNo, "the amount is out of the currency range");
      // Two's complement negation, done on the unsigned value.
      PutLe64(p, d.negative ? ~v + 1 : v);
      return;
    }
    case 'B': {
      // B fields that reach here are not memo references (those took the branch above). They hold
      // the double's bits LE.
      PutLe64(p, std::bit_cast<uint64_t>(asDouble()));
      return;
    }
    // O stores a double so that its bytes sort as numbers. Negatives have every bit inverted;
    // other values have the sign bit set; then the result is written BE. Example: 1.0 (3FF0...)
    // becomes BFF0...; -1.0 (BFF0...) becomes 400F FF.. FF.
    case 'O': {
      if (len != 8) Refuse(recNo, fieldNo, "a double needs a field of 8 bytes");
      double v = asDouble();
      // Comparing -0 equal to 0 and assigning 0 drops the sign, so both zeros store as 80 00 ..
      // 00.
      if (v == 0) v = 0;  // -0 is 0
      uint64_t bits = std::bit_cast<uint64_t>(v);
      bits = (bits & (1ull << 63)) ? ~bits : bits | (1ull << 63);
      if (v == 0) bits = 1ull << 63;
      PutBe64(p, bits);
      return;
    }
    case 'T': case '@': {
      DateTime dt;
      asDateTime(false, dt);
      // T holds two LE32 words: the Julian day number (days plus kJulianDayOfEpoch) and the
      // milliseconds of the day.
      if (f.type == 'T') {
        PutLe32(p, static_cast<uint32_t>(dt.days + kJulianDayOfEpoch));
        PutLe32(p + 4, static_cast<uint32_t>(dt.ms));
      } else {
        // Milliseconds counted from day 1 = 0001-01-01 (as day 0 + 1).
        constexpr int64_t kDay1 = -693'593;
        // '@' is milliseconds as a BE double. The first day of year 1 counts as one whole day,
        // kMsPerDay, and each later day adds one more.
        const double ms = (double(dt.days - kDay1) + 1) * kMsPerDay + dt.ms;
        PutBe64(p, std::bit_cast<uint64_t>(ms));
      }
      return;
    }
    default:
      Refuse(recNo, fieldNo, std::string("fields of type ") + f.type + " cannot be written");
  }
}

// ---------------------------------------------------------------------------------------
// Maintenance

void TDBFTableWriter::StartMaintenance(const char* what) {
  // Maintenance replaces the table's files, so it runs only on a writer with no uncommitted change
  // and no earlier end.
  if (committed_ || !log_.empty() || !pending_.empty() || dirty_)
    throw Error(std::string(what) + " of table " + tableName_ + ": the table has changes not yet committed");
  // Set before any work, so the destructor never rolls a replaced file back, and every later
  // maintenance call is refused.
  committed_ = true;  // the writer's file is replaced: nothing more is written through it
  // A journal still there names temporary files that must not be taken for leftovers.
  FinishSwap(fileName_, true, false);
  // Runs after the journal is finished, so that temporaries the journal still names have already
  // been renamed into place.
  RemoveStaleTemporaries();
}

void TDBFTableWriter::RemoveStaleTemporaries() const {
  // The new files a rewrite builds beside the old ones: "<table file>.tmp<pid>", "<memo
  // file>.tmp<pid>", "<stem>-new<pid>.mdx|.cdx|.idx" (and its own ".tmp"), a swap journal
  // being written, "<table file>.swap.tmp<pid>", and the links an ALTER COLUMN opens the new
  // records through, "<stem>.new<pid>.<ext>". One whose process is gone was left by a
  // process that died; one with this process's number too, as this writer holds the table's
  // lock and no other writer of the table can be at work (the number was used before).
  namespace fs = std::filesystem;
  // Temporary names hold a process number; the loop extracts it from each file name in the table's
  // folder. Examples: "T.dbf.tmp4321" gives 4321, "T.new77.fpt" gives 77, and "T-new12.cdx.tmp" is
  // trimmed to "T-new12.cdx", which gives 12.
  const fs::path table(fileName_);
  const std::string stem = table.stem().string();
  std::vector<std::string> prefixes = {table.filename().string() + ".tmp", table.filename().string() + ".swap.tmp"};
  if (memo_) prefixes.push_back(fs::path(memo_->FileName()).filename().string() + ".tmp");
  std::error_code ec;
  for (fs::directory_iterator it(table.has_parent_path() ? table.parent_path() : fs::path("."), ec), end;
       !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    std::string_view digits;
    for (const std::string& prefix : prefixes)
      if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0)
        digits = std::string_view(name).substr(prefix.size());
    const std::string index = stem + "-new", view = stem + ".new";
    // The "<stem>.new<pid>.<ext>" links: the digits sit between ".new" and the only dot after it.
    if (digits.empty() && name.size() > view.size() && name.compare(0, view.size(), view) == 0) {
      const size_t dot = name.find('.', view.size());
      if (dot != std::string::npos && dot + 1 < name.size() && name.find('.', dot + 1) == std::string::npos)
        digits = std::string_view(name).substr(view.size(), dot - view.size());
    }
    // An index temporary's own ".tmp" is trimmed here, so the index check below can read the
    // digits before the extension.
    if (digits.empty() && name.ends_with(".tmp")) name.resize(name.size() - 4);
    if (digits.empty() && name.size() > index.size() + 4 && name.compare(0, index.size(), index) == 0) {
      const std::string ext = LowerCase(name.substr(name.size() - 4));
      if (ext == ".mdx" || ext == ".cdx" || ext == ".idx")
        digits = std::string_view(name).substr(index.size(), name.size() - index.size() - 4);
    }
    // One to nine digits only, so stol cannot overflow and names like "T.dbf.tmpX" are skipped.
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos)
      continue;
    const pid_t pid = static_cast<pid_t>(std::stol(std::string(digits)));
    if (pid <= 0) continue;
    if (pid != ::getpid() && !(::kill(pid, 0) != 0 && errno == ESRCH)) continue;  // its process may be at work
    std::error_code removed;
    // Removal errors are ignored; a file that stays is tried again next time.
    fs::remove(it->path(), removed);
  }
}

std::string TDBFTableWriter::WriteTemporary(const std::string& path, const std::string& bytes) {
  // One temporary per process and target: "<path>.tmp<pid>". O_EXCL fails rather than reusing a
  // name that already exists.
  const std::string temp = path + ".tmp" + std::to_string(::getpid());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) throw IoError("Cannot create " + temp + ": " + Errno());
  struct stat old {};
  // The new file gets the old file's permission bits when there is an old file, so a swap does not
  // change who may read the table.
  if (::stat(path.c_str(), &old) == 0) (void)::fchmod(fd, old.st_mode & 07777);
  size_t done = 0;
  bool ok = true;
  while (ok && done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  // errno is saved right away, since fsync and close may change it. The message below names the
  // write's error when bytes are missing, and the fsync's otherwise.
  const int err = errno;
  ok = ok && ::fsync(fd) == 0;
  const int syncErr = errno;
  ::close(fd);
  if (!ok) {
    const std::string why = std::strerror(done < bytes.size() ? err : syncErr);
    ::unlink(temp.c_str());
    throw IoError("Cannot write " + temp + " (written " + std::to_string(done) + " bytes instead of " +
                  std::to_string(bytes.size()) + "): " + why);
  }
  return temp;
}

std::string TDBFTableWriter::IndexTemporary(const std::string& path) const {
  // Example: index /d/T.MDX of table /d/T.DBF gives /d/T-new4321.mdx: the table's stem, "-new",
  // the process number and the lowercased extension.
  const std::filesystem::path p(path);
  return (p.parent_path() / (std::filesystem::path(fileName_).stem().string() + "-new" + std::to_string(::getpid()) +
                             LowerCase(p.extension().string())))
      .string();
}

void TDBFTableWriter::SwapFiles(const TMoves& moves) {
  namespace fs = std::filesystem;
  auto rename = [](const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0)
      throw IoError("Cannot rename file, error \"" + Errno() + "\" (" + from + " to " + to + ")");
  };
  std::string journal;
  // A single rename is atomic by itself. Two or more need the journal, so a stop between them can
  // be finished by FinishSwap.
  if (moves.size() > 1) {
    // The journal, durable and in place before the first rename.
    std::string text(kSwapMagic);
    text += "\npid " + std::to_string(::getpid()) + "\n";
    for (const auto& [from, to] : moves)
      text += fs::path(from).filename().string() + '\t' + fs::path(to).filename().string() + '\n';
    text += "end\n";
    journal = fileName_ + ".swap";
    try {
      // The journal is written under a temporary name, synced, renamed into place and its folder
      // synced, so it is never seen half-written.
      rename(WriteTemporary(journal, text), journal);
      SyncFolderOf(journal);
    } catch (...) {
      ::unlink((journal + ".tmp" + std::to_string(::getpid())).c_str());
      ::unlink(journal.c_str());
      RemoveTemporaries(moves);
      throw;
    }
  }
  for (size_t i = 0; i < moves.size(); ++i) {
    try {
      rename(moves[i].first, moves[i].second);
    } catch (const IoError& e) {
      // After the first rename, undoing is impossible. swapPending_ tells callers the new files
      // will appear on the next open, so they keep the memo values those files refer to.
      if (i > 0) {
        // Some files are new already: the journal stays for whoever opens the table next.
        swapPending_ = true;
        throw IoError(std::string(e.what()) + "; the table's files are replaced when it is next opened");
      }
      // The first rename failed, so nothing changed: the journal and every temporary go.
      if (!journal.empty()) ::unlink(journal.c_str());
      RemoveTemporaries(moves);
      throw;
    }
  }
  // The renames are durable before the journal that would redo them is removed.
  SyncFolderOf(fileName_);
  if (!journal.empty()) ::unlink(journal.c_str());
}

void TDBFTableWriter::SwapInTable(const std::string& image) {
  // The table's header carries today's date now; an MDX dated earlier would read as out of
  // date, so a copy of it dated today is swapped in with the table.
  TMoves moves;
  try {
    // Only an MDX is copied and dated. Other index kinds keep their file as it is.
    if (index_ && index_->FileType() == TIndexFileType::itMDX) {
      const std::string path = index_->FileName();
      moves.emplace_back(IndexTemporary(path), path);
      std::filesystem::copy_file(path, moves.back().first, std::filesystem::copy_options::overwrite_existing);
      int y = 0, m = 0, d = 0;
      DecodeDate(NowLocal(), y, m, d);
      // The copy is opened for update only to set its date; the handle closes at the end of the
      // statement.
      TDBFIndexFile::OpenForUpdate(moves.back().first, *table_)->StampUpdate(y, m, d);
      SyncFile(moves.back().first);
    }
    moves.emplace_back(WriteTemporary(fileName_, image), fileName_);
  } catch (const std::filesystem::filesystem_error& e) {
    RemoveTemporaries(moves);
    throw IoError(std::string("Cannot copy the index file: ") + e.what());
  } catch (...) {
    RemoveTemporaries(moves);
    throw;
  }
  // index_ has the old file open, and that file is about to be replaced.
  index_.reset();  // the file it has open is replaced
  SwapFiles(moves);
}

void TDBFTableWriter::SwapInTableWithIndex(const std::string& image, std::vector<TIndexTagData> tags,
                                           uint32_t newRecLen) {
  namespace fs = std::filesystem;
  const std::string indexPath = index_->FileName();
  TMoves moves = {{IndexTemporary(indexPath), indexPath}};
  // The new records open as a table (for the keys) under "<stem>.new<pid>.<ext>", with links to
  // the memo and code page files beside it, each link removed once the table is open.
  const fs::path table(fileName_);
  // The new records are opened as a table by links, because OpenTable finds memo and .cpg files by
  // the table's stem. Example: "/d/T.new4321.dbf" beside "/d/T.new4321.fpt".
  const std::string view =
      (table.parent_path() / (table.stem().string() + ".new" + std::to_string(::getpid()))).string();
  std::vector<std::string> links;
  std::unique_ptr<TDBFDBase> old;
  const uint32_t oldRecLen = recLen_;
  auto removeLinks = [&] {
    for (const std::string& link : links) ::unlink(link.c_str());
    links.clear();
  };
  try {
    moves.emplace_back(WriteTemporary(fileName_, image), fileName_);
    std::vector<std::string> sources = {moves.back().first};
    if (memo_) sources.push_back(memo_->FileName());
    if (std::string cpg = FindSiblingFile(fileName_, ".cpg"); !cpg.empty()) sources.push_back(std::move(cpg));
    for (const std::string& source : sources) {
      // The table's link takes the table's extension, since the temporary's own name ends in
      // ".tmp<pid>". The other links keep their sources' extensions.
      const std::string link = view + (source == moves.back().first ? table.extension().string()
                                                                      : fs::path(source).extension().string());
      if (::link(source.c_str(), link.c_str()) != 0)
        throw IoError("Cannot create " + link + ": " + Errno());
      links.push_back(link);
    }
    TDBFReadOptions options;
    options.format = table_->DBFFormat();
    options.readBufferBytes = 0;
    // The open table keeps its own handles, so the links can go right after the open.
    std::unique_ptr<TDBFDBase> altered = TDBFDBase::OpenTable(links.front(), options);
    removeLinks();
    // The index of the new tags, empty, filled from the new records by the keys of the new table.
    const std::string& temp = moves.front().first;
    const std::string lower = LowerCase(indexPath);
    // The new index file is written empty with the new tag definitions and then filled.
    if (lower.ends_with(".idx")) TIndexFileWriter::WriteIdx(temp, tags.front());
    else if (lower.ends_with(".mdx"))
      TIndexFileWriter::WriteMdx(temp, table.stem().string(), altered->LastUpdate(), tags);
    else TIndexFileWriter::WriteCdx(temp, tags);
    // While the keys are computed, table_ is the new table so that the key maker decodes the new
    // layout; old keeps the writer's own table.
    old = std::exchange(table_, std::move(altered));
    recLen_ = newRecLen;
    index_.reset();
    index_ = TDBFIndexFile::OpenForUpdate(temp, *table_);
    keyMaker_ = keyFactory_(*index_, *table_);
    UseKeyMaker();
    const uint32_t offset = table_->DataOffset();
    // Records come straight from the image in memory, at the new table's data offset and record
    // length.
    RebuildIndex(
        recordCount_, [&](int64_t first, int64_t) { return image.data() + offset + size_t(first) * recLen_; }, temp);
    SyncFile(temp);
  } catch (...) {
    removeLinks();
    RemoveTemporaries(moves);
    // Both are dropped before table_ goes back, because they may refer to the new table.
    keyMaker_.reset(), index_.reset();  // both may refer to the new table
    if (old) table_ = std::move(old), recLen_ = oldRecLen;
    throw;
  }
  keyMaker_.reset(), index_.reset();
  // The writer's own table and record length are put back before the files change names.
  table_ = std::move(old), recLen_ = oldRecLen;
  SwapFiles(moves);
}

int64_t TDBFTableWriter::Pack() {
  StartMaintenance("PACK");
  // The image is the header area, every record not marked deleted, and the 0x1A end mark.
  // dfCodebase records have no mark, so all of them are kept.
  std::string image = headerArea_;
  image.reserve(dataOffset_ + size_t(recordCount_) * recLen_ + 1);
  int64_t kept = 0;
  ForEachStoredRecord([&](const char* rec, int64_t) {
    if (deletionByte_ && rec[0] == '*') return true;
    image.append(rec, recLen_);
    ++kept;
    return true;
  });
  image += '\x1A';
  // The header gets the kept count and today's date.
  StampHeader(image, kept);
  // The new index first, from the new records; the table is renamed last.
  TMoves moves;
  try {
    // Kept records get new numbers, so the index is rebuilt from the image rather than edited.
    if (index_)
      AddRebuiltIndex(moves, kept,
                      [&](int64_t first, int64_t) { return image.data() + dataOffset_ + size_t(first) * recLen_; });
    moves.emplace_back(WriteTemporary(fileName_, image), fileName_);
  } catch (...) {
    RemoveTemporaries(moves);
    throw;
  }
  SwapFiles(moves);
  ++generation_;
  // The number of records removed. recordCount_ still counts the old file, and the writer is not
  // used again.
  return recordCount_ - kept;
}

void TDBFTableWriter::Zap() {
  StartMaintenance("ZAP");
  std::string image = headerArea_;
  // vfp_ tables get no 0x1A after an empty record area.
  if (!vfp_) image += '\x1A';
  StampHeader(image, 0);
  TMoves moves;
  try {
    if (memo_) {
      // The memo file's header as it is, without any value: next free block after the header.
      std::string memo = memo_->Header();
      size_t size = 512;
      switch (memo_->Kind()) {
        case TDBFMemoKind::kFoxPro: PutBe32(memo.data(), 8); break;
        case TDBFMemoKind::kHiPerSix: PutLe32(memo.data(), 8); break;
        case TDBFMemoKind::kDBaseIV: {
          const uint32_t bs = static_cast<unsigned char>(memo[20]) | static_cast<unsigned char>(memo[21]) << 8;
          size = bs ? bs : 512;
          PutLe32(memo.data(), 1);
          break;
        }
        default: PutLe32(memo.data(), 1); break;
      }
      memo.resize(size, '\0');
      moves.emplace_back(WriteTemporary(memo_->FileName(), memo), memo_->FileName());
    }
    // No records: the callback is never called and every tag is written empty.
    if (index_) AddRebuiltIndex(moves, 0, [](int64_t, int64_t) { return static_cast<const char*>(nullptr); });
    moves.emplace_back(WriteTemporary(fileName_, image), fileName_);
  } catch (...) {
    RemoveTemporaries(moves);
    throw;
  }
  SwapFiles(moves);
  ++generation_;
}

void TDBFTableWriter::Drop() {
  StartMaintenance("DROP TABLE");
  // The table first: a memo file left behind by a process stopped in between harms nothing.
  if (::unlink(fileName_.c_str()) != 0 && errno != ENOENT)
    throw IoError("Cannot delete file, error \"" + Errno() + "\" (" + fileName_ + ")");
  if (memo_ && ::unlink(memo_->FileName().c_str()) != 0 && errno != ENOENT)
    throw IoError("Cannot delete file, error \"" + Errno() + "\" (" + memo_->FileName() + ")");
  if (index_ && ::unlink(index_->FileName().c_str()) != 0 && errno != ENOENT)
    throw IoError("Cannot delete file, error \"" + Errno() + "\" (" + index_->FileName() + ")");
  ++generation_;
}

void TDBFTableWriter::Reindex() {
  // Checked before StartMaintenance, so a table without an index keeps a usable writer.
  if (!index_) throw Error("REINDEX of table " + tableName_ + ": the table has no production index");
  StartMaintenance("REINDEX");
  std::string buffer;
  TMoves moves;
  try {
    // Keys are computed from the records on disk; StartMaintenance ensured there are no pending
    // ones.
    AddRebuiltIndex(moves, recordCount_, StoredRecords(buffer));
  } catch (...) {
    RemoveTemporaries(moves);
    throw;
  }
  SwapFiles(moves);
}

TDBFTableWriter::TRecordRuns TDBFTableWriter::StoredRecords(std::string& buffer) {
  // The callback reads n records starting at first into the caller's buffer. The returned pointer
  // is valid until the next call.
  return [this, &buffer](int64_t first, int64_t n) {
    buffer.assign(size_t(n) * recLen_, '\0');
    ReadExact(fd_, dataOffset_ + uint64_t(first) * recLen_, buffer.data(), buffer.size(), fileName_);
    return static_cast<const char*>(buffer.data());
  };
}

void TDBFTableWriter::AddRebuiltIndex(TMoves& moves, int64_t count, const TRecordRuns& records) {
  const std::string path = index_->FileName();
  // The new index is built under its temporary name, and the pair joins the swap.
  moves.emplace_back(IndexTemporary(path), path);
  RebuildIndex(count, records, moves.back().first);
  SyncFile(moves.back().first);  // durable before it takes the old file's name
}

std::vector<TIndexTagData> TDBFTableWriter::IndexTags() const {
  std::vector<TIndexTagData> tags;
  // Tag definitions without keys, for writing a new index file with the same tags.
  for (int i = 0; index_ && i < index_->GetIndexCount(); ++i) {
    const TDBFIndexTag& t = index_->Tag(i);
    TIndexTagData d;
    d.name = t.name, d.expression = t.expression, d.filter = t.filter, d.keyType = t.keyType;
    d.keyLength = t.keyLength, d.unique = t.unique, d.descending = t.descending;
    tags.push_back(std::move(d));
  }
  return tags;
}

void TDBFTableWriter::RefuseSingleTagIndex(const char* what) const {
  // A single-tag .idx cannot have tags added or removed.
  if (index_ && index_->FileType() == TIndexFileType::itIDX)
    throw Error(std::string(what) + " of table " + tableName_ + ": its index is the single-tag file " +
                index_->FileName() + "; tags are added and removed only in a production index (.cdx, .mdx)");
}

void TDBFTableWriter::SetIndexFlag(bool on) {
  // Written at once and synced, outside any transaction: the flag must reach the disk separately
  // from the records.
  char& flags = headerArea_[28];
  if (((flags & 1) != 0) == on) return;
  flags = static_cast<char>(on ? (flags | 1) : (flags & ~1));
  WriteAt(fd_, 28, &flags, 1, fileName_);
  if (::fsync(fd_) != 0) throw IoError("Cannot write " + fileName_ + ": " + Errno());
}

void TDBFTableWriter::ReplaceIndex(const std::string& path, std::vector<TIndexTagData> tags) {
  // The new index is written empty with the given tags, reopened for update so the key maker can
  // read its tags, filled from the stored records and synced. Only then does it take the old
  // file's name, in one rename.
  const std::string temp = IndexTemporary(path);
  try {
    if (LowerCase(path).ends_with(".mdx"))
      TIndexFileWriter::WriteMdx(temp, std::filesystem::path(fileName_).stem().string(), table_->LastUpdate(), tags);
    else TIndexFileWriter::WriteCdx(temp, tags);
    index_.reset();
    index_ = TDBFIndexFile::OpenForUpdate(temp, *table_);
    keyMaker_ = keyFactory_(*index_, *table_);
    UseKeyMaker();
    std::string buffer;
    // RebuildIndex writes the file anew and drops index_, so this writer has no index afterwards.
    RebuildIndex(recordCount_, StoredRecords(buffer), temp);
    SyncFile(temp);  // durable before it takes the old file's name
  } catch (...) {
    ::unlink(temp.c_str());
    throw;
  }
  SwapFiles({{temp, path}});
}

void TDBFTableWriter::CreateIndex(const std::string& name, const std::string& key, bool unique, bool descending,
                                  const std::string& filter, uint32_t textWidth) {
  // Called before the checks below, so even a refused CREATE INDEX ends the writer.
  StartMaintenance("CREATE INDEX");
  const char* ext = TDBFIndexFile::ProductionIndexExt(*table_);
  if (!*ext) throw Error("CREATE INDEX of table " + tableName_ + ": this table format has no production index");
  if (!keyFactory_) throw Error("CREATE INDEX of table " + tableName_ + ": no keys can be made here");
  RefuseSingleTagIndex("CREATE INDEX");
  const bool mdx = std::string(ext) == ".mdx";
  if (name.empty() || name.size() > 10)
    throw Error("CREATE INDEX of table " + tableName_ + ": the tag name " + name + " must have 1 to 10 characters");
  const int fieldNo = table_->GetFieldNo(key);
  // A key made only of name characters is taken as a field name. Example: "NAME" with no such
  // field gives "Field NAME not found", while "UPPER(NAME)" is parsed as an expression.
  const bool plainName = std::all_of(key.begin(), key.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || static_cast<unsigned char>(c) >= 0x80;
  });
  if (fieldNo < 0 && plainName) throw Error("Field " + key + " not found");
  std::vector<TIndexTagData> tags = IndexTags();
  for (const TIndexTagData& t : tags)
    if (LowerCase(t.name) == LowerCase(name))
      throw Error("CREATE INDEX of table " + tableName_ + ": the index already has a tag " + t.name);
  TIndexTagData tag;
  tag.name = UpperCase(name);
  tag.unique = unique;
  tag.descending = descending;
  if (!filter.empty()) {
    // The FOR condition is parsed only to refuse one that cannot be read. The text stored is the
    // caller's own.
    try {
      TDBFExpression condition;
      condition.Parse(filter, *table_);
    } catch (const FormatError& e) {
      throw Error("CREATE INDEX of table " + tableName_ + ": the FOR condition " + filter + " does not parse (" +
                  e.what() + ")");
    }
    tag.filter = filter;
  }
  if (fieldNo >= 0) {
    const TDBFFieldDef& f = table_->Field(fieldNo);
    tag.expression = f.name;
    switch (f.type) {
      case 'C': tag.keyType = 'C', tag.keyLength = f.length; break;
      // Numeric keys are 12 bytes in an MDX and 8 otherwise, whatever the field's width.
      case 'N': case 'F': tag.keyType = 'N', tag.keyLength = mdx ? 12 : 8; break;
      case 'D': tag.keyType = 'D', tag.keyLength = 8; break;
      case 'I': tag.keyType = 'I', tag.keyLength = 4; break;
      default:
        throw Error("CREATE INDEX of table " + tableName_ + ": the field " + f.name + " (type " +
                    std::string(1, f.type) + ") cannot be indexed here");
    }
    // A nullable field's keys start with a byte saying NULL or not (Visual FoxPro).
    if (vfp_ && table_->NullMaskFieldIndex() >= 0 && f.nullBit >= 0) ++tag.keyLength;
  } else {
    // An expression: text keys as wide as the caller found its value on a blank record.
    TDBFExpression parsed;
    try {
      parsed.Parse(key, *table_);
    } catch (const FormatError& e) {
      throw Error("CREATE INDEX of table " + tableName_ + ": the key expression " + key + " does not parse (" +
                  e.what() + ")");
    }
    tag.expression = key;
    switch (parsed.ResultType()) {
      case 'C': tag.keyType = 'C', tag.keyLength = textWidth; break;
      case 'N': tag.keyType = 'N', tag.keyLength = mdx ? 12 : 8; break;
      case 'D': tag.keyType = 'D', tag.keyLength = 8; break;
      default:
        throw Error("CREATE INDEX of table " + tableName_ + ": the key expression " + key + " (type " +
                    std::string(1, parsed.ResultType()) + ") cannot be indexed here");
    }
    if (tag.keyLength == 0)
      throw Error("CREATE INDEX of table " + tableName_ + ": the width of the key " + key + " is not known");
  }
  // Key length limits: 100 bytes in an MDX, 240 otherwise.
  if (tag.keyLength > (mdx ? 100u : 240u))
    throw Error("CREATE INDEX of table " + tableName_ + ": the key of " + tag.expression + " is too long for an index");
  tags.push_back(std::move(tag));
  // An existing index is rewritten in place. Otherwise a new "<stem>.mdx" or "<stem>.cdx" goes in
  // the table's folder.
  const std::string path = index_ ? index_->FileName()
                                  : (std::filesystem::path(fileName_).parent_path() /
                                     (std::filesystem::path(fileName_).stem().string() + (mdx ? ".mdx" : ".cdx")))
                                        .string();
  // The file is in place before the flag announces it, so no reader looks for a missing index.
  ReplaceIndex(path, std::move(tags));
  SetIndexFlag(true);
  ++generation_;
}

void TDBFTableWriter::DropIndex(const std::string& name) {
  StartMaintenance("DROP INDEX");
  RefuseSingleTagIndex("DROP INDEX");
  std::vector<TIndexTagData> tags = IndexTags();
  const auto it = std::find_if(tags.begin(), tags.end(),
                               [&](const TIndexTagData& t) { return LowerCase(t.name) == LowerCase(name); });
  if (it == tags.end()) throw Error("DROP INDEX: table " + tableName_ + " has no index " + name);
  tags.erase(it);
  const std::string path = index_->FileName();
  // Dropping the last tag removes the file and clears the table's index flag.
  if (tags.empty()) {
    // The flag first: a table without it never looks for the file.
    SetIndexFlag(false);
    index_.reset();
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
      throw IoError("Cannot delete file, error \"" + Errno() + "\" (" + path + ")");
  } else {
    ReplaceIndex(path, std::move(tags));
  }
  ++generation_;
}

void TDBFTableWriter::RebuildIndex(int64_t count, const TRecordRuns& records, const std::string& target) {
  const int tagCount = index_->GetIndexCount();
  // Definitions are copied from the open index, with room reserved for one key per record.
  std::vector<TIndexTagData> tags(static_cast<size_t>(tagCount));
  for (int i = 0; i < tagCount; ++i) {
    const TDBFIndexTag& t = index_->Tag(i);
    TIndexTagData& d = tags[size_t(i)];
    d.name = t.name, d.expression = t.expression, d.filter = t.filter, d.keyType = t.keyType;
    d.keyLength = t.keyLength, d.unique = t.unique, d.descending = t.descending;
    d.keys.reserve(size_t(count) * t.keyLength);
    d.recNos.reserve(size_t(count));
  }
  // About 1 MiB of records per call to records, at least one.
  const int64_t chunk = std::max<int64_t>(1, (1 << 20) / recLen_);
  for (int64_t first = 0; first < count; first += chunk) {
    const int64_t n = std::min(chunk, count - first);
    // The pointer is valid for this chunk only; ComputeKeys copies each record before decoding it.
    const char* run = records(first, n);
    for (int64_t r = 0; r < n; ++r) {
      ComputeKeys(run + size_t(r) * recLen_, first + r, newKeys_, newIn_, false);
      for (size_t i = 0; i < tags.size(); ++i)
        if (newIn_[i]) tags[i].Add(newKeys_[i], uint32_t(first + r + 1));
    }
  }
  // Each tag in its stored order, equal keys by record number; a unique tag: the first record.
  std::vector<uint32_t> order;
  for (int i = 0; i < tagCount; ++i) {
    TIndexTagData& d = tags[size_t(i)];
    const size_t kl = d.keyLength;
    auto key = [&](uint32_t at) { return std::string_view(d.keys).substr(size_t(at) * kl, kl); };
    order.resize(d.recNos.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = uint32_t(k);
    // stable_sort keeps equal keys in record order, so the first of each run is the lowest record
    // number. A unique tag keeps only that one.
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return index_->CompareKeys(i, key(a), key(b)) < 0; });
    TIndexTagData sorted = d;
    sorted.keys.clear();
    sorted.recNos.clear();
    for (uint32_t at : order) {
      // Each key is compared with the last one kept, so only the first record of each run of equal
      // keys remains.
      if (d.unique && !sorted.recNos.empty() &&
          index_->CompareKeys(i, std::string_view(sorted.keys).substr(sorted.keys.size() - kl), key(at)) == 0)
        continue;
      sorted.Add(key(at), d.recNos[at]);
    }
    d = std::move(sorted);
  }
  int y = 0, m = 0, day = 0;
  // An MDX is dated today, like the table header that Flush or StampHeader writes.
  DecodeDate(NowLocal(), y, m, day);
  const std::string path = LowerCase(index_->FileName());
  // index_ has the target's old file open. It is dropped before the file is written, and this
  // writer uses no index afterwards.
  index_.reset();  // its descriptor, before the file is replaced
  if (path.ends_with(".idx"))
    TIndexFileWriter::WriteIdx(target, tags.front());
  else if (path.ends_with(".mdx"))
    TIndexFileWriter::WriteMdx(target, std::filesystem::path(fileName_).stem().string(), y * 10000 + m * 100 + day,
                               tags);
  else
    TIndexFileWriter::WriteCdx(target, tags);
  ++generation_;
}

// ---------------------------------------------------------------------------------------
// Adding and dropping fields

namespace {
// The value of a DEFAULT clause: a number, a quoted text, TRUE, FALSE, NULL, CURRENT_DATE or
// CURRENT_TIMESTAMP. kUnchanged when there is none.
TDBFInput DefaultInput(const std::string& literal, std::string& text, const std::string& what) {
  // A kUnchanged input from TDBFInput means there is no default. `text` owns the bytes that
  // in.text points to, so the caller keeps it alive as long as the input.
  TDBFInput in;
  const std::string v = Trim(literal);
  if (v.empty()) return in;
  const std::string upper = UpperCase(v);
  if (upper == "NULL") {
    in.kind = TDBFInput::kNull;
  } else if (upper == "TRUE" || upper == "FALSE") {
    // Booleans become 1 or 0, which the L field and the numeric fields accept alike.
    in.kind = TDBFInput::kInteger, in.integer = upper == "TRUE";
  } else if (upper == "CURRENT_DATE" || upper == "CURRENT_TIMESTAMP") {
    const DateTime now = NowLocal();
    // The current date or time, taken once, as ISO text.
    text = upper == "CURRENT_DATE" ? IsoDate(now) : IsoDateTime(now);
    in.kind = TDBFInput::kText, in.text = text;
  } else if (v.size() >= 2 && (v[0] == '\'' || v[0] == '"') && v.back() == v[0]) {
    text.clear();
    // Quotes are stripped, and a doubled quote is read as one: 'it''s' becomes it's.
    for (size_t i = 1; i + 1 < v.size(); ++i) {
      text += v[i];
      if (v[i] == v[0] && v[i + 1] == v[0]) ++i;  // a doubled quote is one
    }
    in.kind = TDBFInput::kText, in.text = text;
  } else if (Decimal d; ParseDecimal(v, d)) {
    // Numbers stay text, so SetField parses them exactly and no decimal is rounded through a
    // double.
    text = v;
    in.kind = TDBFInput::kText, in.text = text;
  } else {
    throw Error(what + ": DEFAULT " + v + " is not a value that can be stored; give a number, a quoted text, "
                "TRUE, FALSE, NULL, CURRENT_DATE or CURRENT_TIMESTAMP");
  }
  return in;
}

TDBFMemoKind MemoKindOf(TDBFFormat format) {
  switch (format) {
    case TDBFFormat::dfClipper: return TDBFMemoKind::kClipper;
    case TDBFFormat::dfdBaseIV: case TDBFFormat::dfdBaseV: case TDBFFormat::dfdBaseVII: return TDBFMemoKind::kDBaseIV;
    // Formats using the kFoxPro memo layout.
    case TDBFFormat::dfFoxPro2: case TDBFFormat::dfVisualFoxPro: case TDBFFormat::dfCodebase: case TDBFFormat::dfAuto:
      return TDBFMemoKind::kFoxPro;
    case TDBFFormat::dfHiPerSix: return TDBFMemoKind::kHiPerSix;
    default: return TDBFMemoKind::kDBaseIII;
  }
}
}  // namespace


size_t TDBFTableWriter::TerminatorAt() const {
  // The terminator is the first descriptor slot starting with 0x0D. A header area with none throws
  // rather than allowing an edit in the wrong place.
  const size_t head = db7_ ? 68 : 32, step = db7_ ? 48 : 32;
  size_t at = head;
  while (at < headerArea_.size() && headerArea_[at] != '\x0D') at += step;
  if (at >= headerArea_.size())
    throw Error("Table " + tableName_ + ": the header has no end mark after its field descriptors");
  return at;
}

size_t TDBFTableWriter::DescriptorAt(std::string_view name) const {
  // Descriptor names are NUL-padded: 11 bytes, or 32 in db7_ tables. They are compared with
  // SameText. The answer is the byte offset in headerArea_, or npos.
  const size_t head = db7_ ? 68 : 32, step = db7_ ? 48 : 32, nameSize = db7_ ? 32 : 11;
  const size_t end = TerminatorAt();
  for (size_t at = head; at < end; at += step) {
    std::string_view stored(headerArea_.data() + at, nameSize);
    stored = stored.substr(0, stored.find('\0'));
    if (SameText(stored, name)) return at;
  }
  return std::string::npos;
}

int TDBFTableWriter::NullBitsUsed() const {
  int used = 0;
  for (int i = 0; i < table_->FieldCount(); ++i) {
    const TDBFFieldDef& f = table_->Field(i);
    // One past the highest null or length bit of any field. Example: bits 0 to 3 in use give 4,
    // the first free bit.
    used = std::max({used, f.nullBit + 1, f.lengthBit + 1});
  }
  return used;
}

void TDBFTableWriter::AddColumn(const TColumnInfo& column) {
  const TDBFFormat format = table_->DBFFormat();
  const std::string what = "ALTER TABLE " + tableName_ + " ADD COLUMN " + column.name;
  // The new name must not clash with an existing field or with _NullFlags.
  if (const int no = table_->GetFieldNo(column.name); no >= 0 || SameText(column.name, "_NullFlags"))
    throw Error(what + ": the table has a field " + column.name + " already");
  const int nullField = table_->NullMaskFieldIndex();
  // The new field goes after the last one the user sees: before _NullFlags, which stays last,
  // and before any spare byte the records end with (Codebase: the deletion byte's room).
  uint32_t insertAt = 0;
  // insertAt is the end of the last visible field: fields at 1-10 and 11-20 give 21. Any spare
  // byte after them stays after the new field, and in vfp_ tables the new field goes where
  // _NullFlags now begins.
  for (int i = 0; i < table_->FieldCount(); ++i)
    if (!table_->Field(i).hidden) insertAt = std::max(insertAt, table_->Field(i).offset + table_->Field(i).length);
  if (nullField >= 0) insertAt = table_->Field(nullField).offset;
  // The descriptor is made before StartMaintenance, so a bad column definition leaves the writer
  // usable.
  const TDBFNewField added = DBFFieldDescriptor(format, column, tableName_, insertAt);
  StartMaintenance("ALTER TABLE");

  const size_t step = db7_ ? 48 : 32;
  const int usedBits = NullBitsUsed();
  const uint32_t oldFlags = nullField >= 0 ? table_->Field(nullField).length : 0;
  // _NullFlags bytes never shrink. Example: 7 bits used and 2 added give (7 + 2 + 7) / 8 = 2
  // bytes.
  const uint32_t newFlags = vfp_ ? std::max(oldFlags, uint32_t(usedBits + added.nullBits + 7) / 8) : 0;
  const uint32_t newRecLen = recLen_ + added.length + (newFlags - oldFlags);
  if (newRecLen > 65535) throw Error(what + ": records would be longer than 65,535 bytes");

  std::string header = headerArea_;
  // The new descriptor goes before _NullFlags, which stays last, or before the terminator.
  const size_t at = nullField >= 0 ? DescriptorAt("_NullFlags") : TerminatorAt();
  if (at == std::string::npos) throw Error(what + ": the _NullFlags field's descriptor is missing");
  header.insert(at, added.descriptor);
  if (vfp_ && newFlags > 0) {
    if (nullField >= 0) {
      // The _NullFlags descriptor moved one step down; its offset (byte 12) and length (byte 16)
      // now follow the new field.
      char* d = header.data() + at + step;
      PutLe32(d + 12, insertAt + added.length);
      d[16] = static_cast<char>(newFlags);
    } else {
      // A new _NullFlags descriptor: type '0', the new offset and length, and flags 0x05 (system
      // and binary, as TDBFFieldDef describes them).
      std::string d(step, '\0');
      std::memcpy(d.data(), "_NullFlags", 10);
      d[11] = '0';
      PutLe32(d.data() + 12, insertAt + added.length);
      d[16] = static_cast<char>(newFlags);
      d[18] = 0x05;
      header.insert(at + step, d);
    }
  }
  const size_t newOffset = header.size();
  if (newOffset > 65535) throw Error(what + ": too many fields for one header");
  // The data offset and record length are LE16 at bytes 8 and 10, hence the 65,535 limits.
  header[8] = static_cast<char>(newOffset & 0xFF), header[9] = static_cast<char>(newOffset >> 8);
  header[10] = static_cast<char>(newRecLen & 0xFF), header[11] = static_cast<char>(newRecLen >> 8);

  // The new field's bytes in every record: blank as an inserted record has them.
  const char l = added.letter;
  std::string blank(added.length, ' ');
  // Old records get the same blank that an inserted record has in this field.
  BlankField(blank.data(), l, added.length, added.memo);
  // Visual FoxPro: a nullable new field is NULL in the records there are.
  const bool autoInc = SameText(column.typeName, "AUTOINC") || (db7_ && l == '+');
  const bool nullable = vfp_ && !column.notNull && !autoInc;
  // A V or Q field takes the first free bit as its length bit and the next as its null bit.
  // Example: 3 bits used gives length bit 3 and null bit 4.
  const int lengthBit = vfp_ && (l == 'V' || l == 'Q') ? usedBits : -1;
  const int nullBit = nullable ? usedBits + (lengthBit >= 0 ? 1 : 0) : -1;
  const uint32_t flagsAt = insertAt + added.length;
  // The DEFAULT value, stored in every record (an autoincrement field numbers them instead).
  std::string defaultText;
  const TDBFInput defaultValue = DefaultInput(column.defaultValue, defaultText, what);
  // A NULL default is the same as none: nullable vfp_ fields start NULL, and the others start
  // blank.
  const bool hasDefault = defaultValue.kind != TDBFInput::kUnchanged && defaultValue.kind != TDBFInput::kNull;
  if (autoInc && hasDefault)
    throw Error(what + ": an autoincrement field takes no DEFAULT; it numbers the records itself");
  const TDBFFieldDef def = NewFieldDef(added, insertAt, nullBit, lengthBit);
  const int addedNo = table_->FieldCount();
  const uint32_t savedFlagsAt = nullFlagsOffset_;
  // Until this scope ends, SetField takes the new field's definition from altered_ and writes its
  // bits at the new _NullFlags offset, even when building the records throws.
  struct Scope {  // the new field is encoded by SetField while the records are built
    TDBFTableWriter& w;
    uint32_t flagsAt;
    ~Scope() { w.alteredNo_ = -1, w.altered_ = nullptr, w.nullFlagsOffset_ = flagsAt; }
  } scope{*this, savedFlagsAt};
  alteredNo_ = addedNo, altered_ = &def, nullFlagsOffset_ = flagsAt;
  // Copies one bit of the new flags from the default template into a record, setting or clearing
  // it.
  auto copyBit = [&](char* out, const char* from, int bit) {
    if (bit < 0) return;
    const auto mask = static_cast<char>(1 << (bit % 8));
    char& b = out[flagsAt + unsigned(bit) / 8];
    b = static_cast<char>((from[flagsAt + unsigned(bit) / 8] & mask) ? (b | mask) : (b & ~mask));
  };
  // A default that is not a memo value is the same bytes in every record: encoded once, which
  // also refuses a value the field cannot hold when the table has no records.
  std::string withDefault;
  // A non-memo default encodes to the same bytes in every record, so it is encoded once here. A
  // value the field cannot hold is refused even when the table has no records.
  if (hasDefault && !added.memo) {
    withDefault.assign(newRecLen, '\0');
    std::memcpy(withDefault.data() + insertAt, blank.data(), added.length);
    // The null bit is set first so that SetField clears it for the stored value, just as it does
    // on insert.
    if (nullBit >= 0) SetNullBit(withDefault.data(), nullBit, true);
    try {
      SetField(withDefault.data(), addedNo, defaultValue, 0, true);
    } catch (const IoError&) {
      throw;
    } catch (const Error& e) {
      const std::string why = e.what();
      throw Error(what + ": the DEFAULT value does not fit the field:" + why.substr(why.find(':') + 1));
    }
  }

  std::string memoPath;
  // A memo field in a table without a memo file needs a new file, and the header then announces
  // it.
  if (added.memo && !memo_) {
    memoPath = NewMemoPath(what);
    SetMemoMark(header, format, true);
  }

  std::string image = header;
  image.reserve(newOffset + size_t(recordCount_) * newRecLen + 1);
  // A memo file first: a process stopped before the table is renamed leaves the old table
  // beside an empty memo file (or one with values no record refers to), which no reader of
  // that table looks at.
  if (!memoPath.empty()) CreateDBFMemoFile(memoPath, format, std::filesystem::path(fileName_).filename().string());
  const bool memoValues = hasDefault && added.memo;
  // A memo object is needed only when the default is stored as memo values. Otherwise the new file
  // stays empty.
  if (memoValues && !memo_) memo_ = std::make_unique<Memo>(memoPath, MemoKindOf(format));
  // The memo file's state before any value is appended, so a failed swap can cut it back.
  const uint64_t memoSize = memo_ ? memo_->Size() : 0, memoNext = memo_ ? memo_->Next() : 0;
  const std::string memoHeader = memo_ ? memo_->Header() : std::string();
  try {
    ForEachStoredRecord([&](const char* rec, int64_t recNo) {
      const size_t start = image.size();
      // Each new record is laid out in order: the bytes before insertAt, the blank field, the rest
      // of the old record (old flags included), and zero bytes for any new flag bytes.
      image.append(rec, insertAt);
      image += blank;
      image.append(rec + insertAt, recLen_ - insertAt);
      image.append(newFlags - oldFlags, '\0');
      char* out = image.data() + start;
      // A nullable new field starts NULL in every existing record. A non-memo default clears the
      // bit again through copyBit.
      if (nullBit >= 0) out[flagsAt + size_t(nullBit / 8)] |= static_cast<char>(1 << (nullBit % 8));
      if (autoInc) {
        // Existing records are numbered 1, 2, ... in file order.
        const auto n = static_cast<uint32_t>(recNo + 1);
        if (db7_) PutBe32(out + insertAt, n | 0x80000000u);
        else PutLe32(out + insertAt, n);
      } else if (memoValues) {
        // A memo default is appended once per record, since each record needs its own reference.
        SetField(out, addedNo, defaultValue, recNo, true);
      } else if (hasDefault) {
        std::memcpy(out + insertAt, withDefault.data() + insertAt, added.length);
        copyBit(out, withDefault.data(), nullBit);
        copyBit(out, withDefault.data(), lengthBit);
      }
      return true;
    });
    if (autoInc) {  // the next number after the records there are
      const size_t desc = at + (db7_ ? 42 : 19);
      // `at` is where the new descriptor was inserted, so this is its counter: the next number
      // after the records there are.
      PutLe32(image.data() + desc, static_cast<uint32_t>(recordCount_ + 1));
    }
    image += '\x1A';
    StampHeader(image, recordCount_);
    if (memoValues) {
      // The values are synced before the table that refers to them is renamed into place.
      memo_->WriteHeader(*this);
      memo_->Sync();
    }
    SwapInTable(image);
  } catch (...) {
    try {
      // Once some files are swapped, the new table refers to the memo values and the journal will
      // finish the rest, so the values stay.
      if (swapPending_) {  // the new table refers to the values: they stay
      } else if (!memoPath.empty()) {
        memo_.reset();
        ::unlink(memoPath.c_str());
      } else if (memoValues) {
        memo_->Restore(memoSize, memoNext, memoHeader, *this);
      }
    } catch (...) {  // the first error is the one to report
    }
    throw;
  }
  ++generation_;
}

void TDBFTableWriter::DropColumn(const std::string& name) {
  const TDBFFormat format = table_->DBFFormat();
  const std::string what = "ALTER TABLE " + tableName_ + " DROP COLUMN " + name;
  const int fieldNo = table_->GetFieldNo(name);
  // Hidden fields such as _NullFlags cannot be dropped by name.
  if (fieldNo < 0 || table_->Field(fieldNo).hidden) throw Error(what + ": the table has no field " + name);
  const TDBFFieldDef& field = table_->Field(fieldNo);
  int visible = 0;
  bool otherMemo = false;
  for (int i = 0; i < table_->FieldCount(); ++i) {
    if (!table_->Field(i).hidden) ++visible;
    if (i != fieldNo && table_->Field(i).isMemo) otherMemo = true;
  }
  if (visible <= 1) throw Error(what + ": it is the table's only field; a table keeps at least one");
  // Any tag naming the field in its key or FOR condition blocks the drop.
  if (const int i = TagUsing(UpperCase(field.name)); i >= 0)
    throw Error(what + ": the index tag " + index_->Tag(i).name + " uses the field (" + TagText(i) +
                "); drop the tag first (DROP INDEX " + index_->Tag(i).name + " ON " + tableName_ + ")");
  const size_t at = DescriptorAt(field.name);
  if (at == std::string::npos) throw Error(what + ": the field's descriptor is missing");
  const size_t terminator = TerminatorAt();
  // Bytes after the terminator inside the header area are the field properties, which refer to
  // fields by number.
  if (db7_ && terminator + 1 < headerArea_.size())
    throw Error(what + ": the table has dBase VII field properties, which refer to the fields by number; "
                "the field is not dropped");
  StartMaintenance("ALTER TABLE");

  const size_t step = db7_ ? 48 : 32;
  const int nullField = table_->NullMaskFieldIndex();
  const int usedBits = NullBitsUsed();
  // Visual FoxPro: the field's bits leave _NullFlags; the later ones move down.
  std::vector<int> bitTo(size_t(std::max(usedBits, 0)), -1);
  int newBits = 0;
  for (int b = 0; b < usedBits; ++b)
    if (b != field.nullBit && b != field.lengthBit) bitTo[size_t(b)] = newBits++;
  const uint32_t oldFlags = nullField >= 0 ? table_->Field(nullField).length : 0;
  // Flag bytes shrink to what the remaining bits need, and go to 0 when none remain, in which case
  // _NullFlags is dropped.
  const uint32_t newFlags = nullField >= 0 && newBits > 0 ? std::min(oldFlags, uint32_t(newBits + 7) / 8) : 0;
  const uint32_t oldFlagsAt = nullField >= 0 ? table_->Field(nullField).offset : recLen_;
  const uint32_t newRecLen = recLen_ - field.length - (oldFlags - newFlags);

  std::string header = headerArea_;
  header.erase(at, step);
  if (vfp_) {
    // Descriptor offsets (byte 12) are rewritten only in vfp_ tables: each field after the dropped
    // one moves down by its length.
    for (size_t d = db7_ ? 68 : 32; header[d] != '\x0D'; d += step) {
      const uint32_t offset = Le32(header.data() + d + 12);
      if (offset > field.offset) PutLe32(header.data() + d + 12, offset - field.length);
    }
    if (nullField >= 0) {
      // The _NullFlags descriptor is found by its name in the edited header.
      const size_t flagsDesc = std::string_view(header).find("_NullFlags", db7_ ? 68 : 32);
      if (newFlags == 0) header.erase(flagsDesc, step);
      else header[flagsDesc + 16] = static_cast<char>(newFlags);
    }
  }
  // The memo file goes only when the dropped field was the last memo field.
  const bool dropMemo = field.isMemo && !otherMemo && memo_;
  if (dropMemo) {
    SetMemoMark(header, format, false);
  }
  const size_t newOffset = header.size();
  header[8] = static_cast<char>(newOffset & 0xFF), header[9] = static_cast<char>(newOffset >> 8);
  header[10] = static_cast<char>(newRecLen & 0xFF), header[11] = static_cast<char>(newRecLen >> 8);

  const bool remapBits = nullField >= 0 && (field.nullBit >= 0 || field.lengthBit >= 0);
  std::string image = header;
  image.reserve(newOffset + size_t(recordCount_) * newRecLen + 1);
  ForEachStoredRecord([&](const char* rec, int64_t) {
    const size_t start = image.size();
    // The record without the field: the bytes before it, then the bytes after it, old flags
    // included.
    image.append(rec, field.offset);
    image.append(rec + field.offset + field.length, recLen_ - field.offset - field.length);
    if (!remapBits) return true;
    // The flags now start field.length earlier; rebuild them without the field's bits.
    image.resize(start + newRecLen);
    char* flags = image.data() + start + (oldFlagsAt - field.length);
    const char* old = rec + oldFlagsAt;
    std::memset(flags, 0, newFlags);
    for (int b = 0; b < usedBits; ++b)
      if (const int to = bitTo[size_t(b)]; to >= 0 && (old[b / 8] >> (b % 8) & 1))
        flags[to / 8] = static_cast<char>(flags[to / 8] | (1 << (to % 8)));
    return true;
  });
  image += '\x1A';
  StampHeader(image, recordCount_);
  // The memo file is still in place when the table is swapped. It is deleted only after the new
  // table no longer refers to it.
  SwapInTable(image);
  ++generation_;
  // The memo file after the table: a process stopped in between leaves a memo file that the
  // table no longer announces, which harms nothing.
  if (dropMemo && ::unlink(memo_->FileName().c_str()) != 0 && errno != ENOENT)
    throw IoError("Cannot delete file, error \"" + Errno() + "\" (" + memo_->FileName() + ")");
}

std::string TDBFTableWriter::NewMemoPath(const std::string& what) const {
  const std::filesystem::path table(fileName_);
  const std::string ext = table.extension().string();
  std::string memoExt = DBFMemoExtension(table_->DBFFormat());
  // An all-capitals table extension gives an all-capitals memo extension, so the pair matches on
  // case-sensitive file systems.
  if (!ext.empty() && ext == UpperCase(ext)) memoExt = UpperCase(memoExt);
  // An existing memo file is never overwritten or adopted.
  if (const std::string other = FindSiblingFile(fileName_, memoExt); !other.empty())
    throw Error(what + ": a memo file " + other + " is in the folder already; it is left as it is");
  return (table.parent_path() / (table.stem().string() + memoExt)).string();
}

std::string TDBFTableWriter::TagText(int i) const {
  const TDBFIndexTag& tag = index_->Tag(i);
  // The text searched for field names: the key, plus " FOR " and the condition when there is one.
  return tag.filter.empty() ? tag.expression : tag.expression + " FOR " + tag.filter;
}

bool TDBFTableWriter::NamesField(const std::string& expr, const std::string& upper) {
  // A whole-word, case-sensitive match, so callers pass both texts in upper case. Example: "NAME"
  // is found in "UPPER(NAME)" but not in "SURNAME" or "NAME_2".
  auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  for (size_t p = expr.find(upper); p != std::string::npos; p = expr.find(upper, p + 1))
    if ((p == 0 || !word(expr[p - 1])) && (p + upper.size() >= expr.size() || !word(expr[p + upper.size()])))
      return true;
  return false;
}

int TDBFTableWriter::TagUsing(const std::string& upper) const {
  // The first tag whose key or FOR condition names the field, or -1.
  for (int i = 0; index_ && i < index_->GetIndexCount(); ++i)
    if (NamesField(UpperCase(TagText(i)), upper)) return i;
  return -1;
}

TDBFFieldDef TDBFTableWriter::NewFieldDef(const TDBFNewField& added, uint32_t offset, int nullBit,
                                          int lengthBit) const {
  // The definition comes from the new descriptor's bytes: a NUL-trimmed name of 11 or 32 bytes,
  // decimals at 17 or 34, and vfp_ flags at 18.
  const char* d = added.descriptor.data();
  TDBFFieldDef f;
  f.name = std::string(d, strnlen(d, db7_ ? 32 : 11));
  f.type = added.letter;
  f.length = added.length;
  f.decimals = static_cast<uint8_t>(d[db7_ ? 34 : 17]);
  f.offset = offset;
  f.flags = vfp_ ? static_cast<uint8_t>(d[18]) : 0;
  f.nullBit = nullBit;
  f.nullable = nullBit >= 0;
  f.lengthBit = lengthBit;
  f.isMemo = added.memo;
  // Memo fields other than 'M' are binary, and so is an M field whose flags have 0x04. Among
  // non-memo fields, only Q is.
  f.isBinary = added.memo ? added.letter != 'M' || (f.flags & 0x04) != 0 : added.letter == 'Q';
  return f;
}

// The blank each type starts from, as in FillRecord's insert branch: zeros for binary types and
// 4-byte memo references, two spaces and eight zeros for a 10-byte dfHiPerSix reference, spaces
// otherwise.
void TDBFTableWriter::BlankField(char* p, char letter, uint32_t length, bool memo) const {
  const TDBFFormat format = table_->DBFFormat();
  if (memo) {
    if (length == 4 && (vfp_ || format == TDBFFormat::dfFoxPro2)) std::memset(p, 0, length);
    else if (format == TDBFFormat::dfHiPerSix && length == 10) std::memcpy(p, "  \0\0\0\0\0\0\0\0", 10);
    else std::memset(p, ' ', length);
  } else if (std::strchr("IBYT@O+0", letter)) {
    std::memset(p, 0, length);
  } else {
    std::memset(p, ' ', length);
  }
}

// Turns a decoded value back into an input that SetField accepts, for ALTER COLUMN. `text` owns
// any bytes that in.text points to, so it must outlive the input.
TDBFInput TDBFTableWriter::InputOf(const TDBFValue& v, std::string& text) const {
  TDBFInput in;
  switch (v.kind) {
    case TDBFValueKind::kNull: in.kind = TDBFInput::kNull; return in;
    case TDBFValueKind::kInteger: in.kind = TDBFInput::kInteger, in.integer = v.integer; return in;
    case TDBFValueKind::kDouble: in.kind = TDBFInput::kReal, in.real = v.real; return in;
    case TDBFValueKind::kCurrency: {
      // Currency is shown with four decimals, from the magnitude: -1234567 becomes "-123.4567",
      // and 50 becomes "0.0050".
      const uint64_t a = v.integer < 0 ? ~uint64_t(v.integer) + 1 : uint64_t(v.integer);
      std::string fraction = std::to_string(a % 10000);
      text = (v.integer < 0 ? "-" : "") + std::to_string(a / 10000) + "." +
             std::string(4 - fraction.size(), '0') + fraction;
      break;
    }
    case TDBFValueKind::kDate: text = IsoDate(v.dateTime); break;
    case TDBFValueKind::kDateTime: {
      text = IsoDateTime(v.dateTime);
      // Milliseconds within the second are added only when nonzero, in the ".zzz" form that
      // ParseDateTime accepts.
      if (const int ms = v.dateTime.ms % 1000; ms != 0) {
        char buf[8];
        std::snprintf(buf, sizeof buf, ".%03d", ms);
        text += buf;
      }
      break;
    }
    // "T" and "F" are among the texts an L field accepts.
    case TDBFValueKind::kLogical: text = v.logical ? "T" : "F"; break;
    case TDBFValueKind::kBytes: in.kind = TDBFInput::kBlob, in.text = v.text; return in;
    default: in.kind = TDBFInput::kText, in.text = v.text; return in;  // kText, kDecimal
  }
  in.kind = TDBFInput::kText;
  in.text = text;
  return in;
}


void TDBFTableWriter::AlterColumn(const std::string& name, const TColumnInfo& columnIn) {
  const TDBFFormat format = table_->DBFFormat();
  const std::string what = "ALTER TABLE " + tableName_ + " ALTER COLUMN " + name;
  const int fieldNo = table_->GetFieldNo(name);
  if (fieldNo < 0 || table_->Field(fieldNo).hidden) throw Error(what + ": the table has no field " + name);
  const TDBFFieldDef& field = table_->Field(fieldNo);
  TColumnInfo column = columnIn;
  if (column.name.empty()) column.name = field.name;
  const bool keepType = column.typeName.empty();
  // A rename is any change other than ASCII case.
  const bool renamed = !SameText(column.name, field.name);
  if (renamed && (table_->GetFieldNo(column.name) >= 0 || SameText(column.name, "_NullFlags")))
    throw Error(what + ": the table has a field " + column.name + " already");
  if (!keepType && (SameText(column.typeName, "AUTOINC") || DBFTypeLetter(column.typeName) == '+'))
    throw Error(what + ": a field cannot become an autoincrement field; ADD COLUMN makes a new one, which numbers "
                "the records");
  const size_t at = DescriptorAt(field.name);
  if (at == std::string::npos) throw Error(what + ": the field's descriptor is missing");
  const size_t step = db7_ ? 48 : 32, nameSize = db7_ ? 32 : 11;

  // The new descriptor: the old one renamed, or one made from the column (the index flag kept).
  TDBFNewField added;
  // A rename only: the name is checked as a new field's would be, then the old descriptor is
  // copied with the upper-cased name in its first bytes.
  if (keepType) {
    TColumnInfo probe;  // the new name, checked as a new field's would be
    probe.name = column.name, probe.typeName = "CHAR", probe.length = 1;
    (void)DBFFieldDescriptor(format, probe, tableName_, 0);
    added.descriptor = headerArea_.substr(at, step);
    std::memset(added.descriptor.data(), 0, nameSize);
    const std::string upper = UpperCase(column.name);
    std::memcpy(added.descriptor.data(), upper.data(), upper.size());
    added.length = field.length, added.memo = field.isMemo, added.letter = field.type;
  } else {
    // A new type: the descriptor is made from the column at the field's offset, keeping the old
    // descriptor's index-tag flag byte (37 in db7_, 31 otherwise).
    added = DBFFieldDescriptor(format, column, tableName_, field.offset);
    const size_t flagAt = db7_ ? 37 : 31;
    added.descriptor[flagAt] = headerArea_[at + flagAt];
  }
  // In vfp_ tables, flag bit 0x02 of descriptor byte 18 makes the field nullable.
  const bool newNullable = vfp_ && (static_cast<unsigned char>(added.descriptor[18]) & 0x02) != 0;
  const uint8_t oldDecimals = field.decimals;
  const uint8_t newDecimals = static_cast<uint8_t>(added.descriptor[db7_ ? 34 : 17]);

  // The field's bytes are copied when the field stays what it was (a rename), else every value
  // is decoded and stored again by the rules of Update, into the new layout.
  const bool raw = keepType || (added.letter == field.type && added.length == field.length &&
                                newDecimals == oldDecimals && added.memo == field.isMemo &&
                                (!vfp_ || newNullable == (field.nullBit >= 0)));
  // A tag on the field stays valid only while its keys stay the same: the same bytes, or a
  // number that stays a number (no value is rounded).
  // A tag whose key is the field alone is rebuilt with the new field's keys, the whole index
  // built beside the old one and swapped in with the table.
  std::vector<TIndexTagData> rebuiltTags;
  // A tag naming the field stays as it is when the name and keys do not change: the same bytes, or
  // an N or F field that stays N or F with the same nullability. A renamed field refuses the tag.
  // Other changes rebuild every tag whose key is the field alone, with the new key type and
  // length, for example C(10) to C(20) gives a 20-byte key.
  if (const int t = TagUsing(UpperCase(field.name)); t >= 0) {
    const bool sameKeys = !renamed && (raw || (std::strchr("NF", field.type) && std::strchr("NF", added.letter) &&
                                               newNullable == (field.nullBit >= 0)));
    auto refuse = [&](int i, const std::string& why) {
      throw Error(what + ": the index tag " + index_->Tag(i).name + " uses the field (" + TagText(i) + ")" + why +
                  "; drop the tag first (DROP INDEX " + index_->Tag(i).name + " ON " + tableName_ +
                  ") and create it again afterwards");
    };
    if (renamed) refuse(t, " by its name");
    if (!sameKeys) {
      const bool mdx = index_->FileType() == TIndexFileType::itMDX;
      rebuiltTags = IndexTags();
      for (int i = 0; i < index_->GetIndexCount(); ++i) {
        TIndexTagData& tag = rebuiltTags[size_t(i)];
        if (!NamesField(UpperCase(tag.expression), UpperCase(field.name))) continue;
        if (!SameText(Trim(tag.expression), field.name))
          refuse(i, " in an expression and its keys would change");
        switch (added.letter) {
          case 'C': tag.keyType = 'C', tag.keyLength = added.length; break;
          case 'N': case 'F': tag.keyType = 'N', tag.keyLength = mdx ? 12 : 8; break;
          case 'D': tag.keyType = 'D', tag.keyLength = 8; break;
          case 'I': tag.keyType = 'I', tag.keyLength = 4; break;
          default: refuse(i, std::string(", which cannot index a field of type ") + added.letter);
        }
        // A nullable vfp_ field's key starts with a byte that says NULL or not.
        if (vfp_ && newNullable) ++tag.keyLength;  // a byte saying NULL or not first
        if (added.memo || tag.keyLength > (mdx ? 100u : 240u)) refuse(i, ", which cannot index the new field");
      }
    }
  }

  // Visual FoxPro: the null and length bits of every field, numbered anew in field order.
  const int fieldCount = table_->FieldCount();
  // Bits are renumbered in field order: a V or Q field's length bit first, then its null bit. The
  // altered field uses its new type and nullability.
  const int nullField = table_->NullMaskFieldIndex();
  const uint32_t oldFlags = nullField >= 0 ? table_->Field(nullField).length : 0;
  const uint32_t oldFlagsAt = nullField >= 0 ? table_->Field(nullField).offset : recLen_;
  std::vector<int> newNull(size_t(fieldCount), -1), newLen(size_t(fieldCount), -1);
  int bits = 0;
  for (int i = 0; vfp_ && i < fieldCount; ++i) {
    const TDBFFieldDef& f = table_->Field(i);
    if (f.hidden) continue;
    const char type = i == fieldNo ? added.letter : f.type;
    const bool nullable = i == fieldNo ? newNullable : (f.flags & 0x02) != 0;
    if (type == 'V' || type == 'Q') newLen[size_t(i)] = bits++;
    if (nullable) newNull[size_t(i)] = bits++;
  }
  // The flag bytes grow as needed but never shrink, unless no bits remain.
  const uint32_t newFlags = bits == 0 ? 0 : std::max(oldFlags, uint32_t(bits + 7) / 8);
  const int64_t delta = int64_t(added.length) - int64_t(field.length);
  // _NullFlags moves by the change in the field's length. Example: C(10) to C(25) moves it 15
  // bytes later.
  const uint32_t newFlagsAt = uint32_t(int64_t(oldFlagsAt) + delta);
  const int64_t newRecLen = int64_t(recLen_) + delta + int64_t(newFlags) - int64_t(oldFlags);
  if (newRecLen > 65535) throw Error(what + ": records would be longer than 65,535 bytes");

  // The header: the descriptor replaced, later fields' offsets moved where the descriptors keep
  // them, _NullFlags resized, added or dropped, the memo mark as the fields need it.
  std::string header = headerArea_;
  header.replace(at, step, added.descriptor);
  // Later fields' descriptor offsets move by delta, but only where the descriptor holds the
  // field's real offset. Descriptors that keep another value there are left as they are; db7_
  // descriptors are not touched.
  for (int i = 0; !db7_ && delta != 0 && i < fieldCount; ++i) {
    const TDBFFieldDef& f = table_->Field(i);
    if (i == fieldNo || f.offset <= field.offset) continue;
    const size_t d = DescriptorAt(f.name);
    if (d != std::string::npos && Le32(header.data() + d + 12) == f.offset)
      PutLe32(header.data() + d + 12, uint32_t(int64_t(f.offset) + delta));
  }
  if (vfp_) {
    const size_t flagsDesc = nullField >= 0 ? DescriptorAt("_NullFlags") : std::string::npos;
    if (nullField >= 0 && flagsDesc == std::string::npos)
      throw Error(what + ": the _NullFlags field's descriptor is missing");
    if (nullField >= 0 && newFlags == 0) {
      header.erase(flagsDesc, step);
    } else if (nullField >= 0) {
      header[flagsDesc + 16] = static_cast<char>(newFlags);
    } else if (newFlags > 0) {
      std::string d(step, '\0');
      std::memcpy(d.data(), "_NullFlags", 10);
      d[11] = '0';
      PutLe32(d.data() + 12, newFlagsAt);
      d[16] = static_cast<char>(newFlags);
      d[18] = 0x05;
      // A new _NullFlags descriptor goes last, just before the terminator.
      header.insert(TerminatorAt(), d);
    }
  }
  bool otherMemo = false;
  for (int i = 0; i < fieldCount; ++i) otherMemo = otherMemo || (i != fieldNo && table_->Field(i).isMemo);
  // A memo file is created when the field becomes a memo field and the table has none. The file is
  // dropped when the last memo field stops being one.
  const bool createMemo = added.memo && !memo_;
  const bool dropMemo = field.isMemo && !added.memo && !otherMemo && memo_;
  std::string memoPath;
  if (createMemo) {
    memoPath = NewMemoPath(what);
    SetMemoMark(header, format, true);
  }
  if (dropMemo) SetMemoMark(header, format, false);
  const size_t newOffset = header.size();
  if (newOffset > 65535) throw Error(what + ": too many fields for one header");
  header[8] = static_cast<char>(newOffset & 0xFF), header[9] = static_cast<char>(newOffset >> 8);
  header[10] = static_cast<char>(newRecLen & 0xFF), header[11] = static_cast<char>(newRecLen >> 8);
  // Every check and the whole new header come before this call, so a refused ALTER leaves the
  // writer usable.
  StartMaintenance("ALTER TABLE");

  const TDBFFieldDef def = NewFieldDef(added, field.offset, newNull[size_t(fieldNo)], newLen[size_t(fieldNo)]);
  if (createMemo) {
    CreateDBFMemoFile(memoPath, format, std::filesystem::path(fileName_).filename().string());
    memo_ = std::make_unique<Memo>(memoPath, MemoKindOf(format));
  }
  const uint64_t memoSize = memo_ ? memo_->Size() : 0, memoNext = memo_ ? memo_->Next() : 0;
  const std::string memoHeader = memo_ ? memo_->Header() : std::string();
  // User fields end where _NullFlags starts, or at the record's end.
  const uint32_t userEnd = nullField >= 0 ? oldFlagsAt : recLen_;
  const uint32_t savedFlagsAt = nullFlagsOffset_;
  std::string image = header, text;
  try {
    image.reserve(newOffset + size_t(recordCount_) * size_t(newRecLen) + 1);
    // SetField now encodes the altered field from def and sets its bits in the new flags position.
    alteredNo_ = fieldNo, altered_ = &def, nullFlagsOffset_ = newFlagsAt;
    ForEachStoredRecord([&](const char* old, int64_t recNo) {
      const size_t start = image.size();
      image.resize(start + size_t(newRecLen));
      char* out = image.data() + start;
      // Bytes before the field stay in place. Bytes after it, up to the flags, shift by delta.
      std::memcpy(out, old, field.offset);
      std::memcpy(out + field.offset + added.length, old + field.offset + field.length,
                  userEnd - field.offset - field.length);
      if (newFlags > 0) {
        std::memset(out + newFlagsAt, 0, newFlags);
        for (int i = 0; i < fieldCount; ++i) {
          const TDBFFieldDef& f = table_->Field(i);
          // Every other field's bits are copied to their new numbers. The altered field's bits are
          // copied only for a raw copy, since otherwise SetField sets them.
          if (f.hidden || (i == fieldNo && !raw)) continue;
          for (auto [from, to] : {std::pair(f.nullBit, newNull[size_t(i)]), std::pair(f.lengthBit, newLen[size_t(i)])})
            if (from >= 0 && to >= 0 && (old[oldFlagsAt + unsigned(from) / 8] >> (from % 8) & 1))
              out[newFlagsAt + unsigned(to) / 8] |= static_cast<char>(1 << (to % 8));
        }
      }
      if (raw) {
        std::memcpy(out + field.offset, old + field.offset, field.length);
        return true;
      }
      // table_ still has the old layout, so the old record decodes through the usual column
      // decoders.
      table_->UseRecord(old, recNo);
      const TDBFValue v = table_->GetFieldValue(fieldNo);
      if (v.invalid) Refuse(recNo, fieldNo, "its stored value cannot be read, so it cannot be converted");
      TDBFInput in = InputOf(v, text);
      const bool textField = (def.type == 'C' || def.type == 'V') && !def.isMemo;
      // A NULL into a NOT NULL field is refused only when it was a real NULL (the old field had a
      // null bit). A blank read as NULL becomes empty text for C and V fields.
      if (in.kind == TDBFInput::kNull && def.nullBit < 0) {
        if (field.nullBit >= 0) Refuse(recNo, fieldNo, "the value is NULL, which the new NOT NULL field does not take");
        if (textField) in.kind = TDBFInput::kText, in.text = {};
      }
      // A blank value stays blank: an empty text becomes no number, date or memo value.
      if (in.kind == TDBFInput::kText && in.text.empty() && !textField && def.type != 'Q' &&
          !(def.isMemo && def.nullBit >= 0))
        in.kind = TDBFInput::kNull;
      // The field is blanked first, so a NULL or a shorter value leaves no old bytes behind.
      BlankField(out + field.offset, def.type, def.length, def.isMemo);
      SetField(out, fieldNo, in, recNo, false);
      return true;
    });
    alteredNo_ = -1, altered_ = nullptr, nullFlagsOffset_ = savedFlagsAt;
    image += '\x1A';
    StampHeader(image, recordCount_);
    if (memo_ && !dropMemo) {
      // The values first: a table renamed into place finds every value it refers to.
      memo_->WriteHeader(*this);
      memo_->Sync();
    }
    // Tags that must be rebuilt are swapped in together with the table. Otherwise only the table,
    // plus any MDX redated, is swapped.
    if (rebuiltTags.empty()) SwapInTable(image);
    else SwapInTableWithIndex(image, std::move(rebuiltTags), uint32_t(newRecLen));
  } catch (const std::exception& e) {
    alteredNo_ = -1, altered_ = nullptr, nullFlagsOffset_ = savedFlagsAt;
    try {
      if (swapPending_) {  // the new table refers to the values: they stay
      } else if (createMemo) {
        memo_.reset();
        ::unlink(memoPath.c_str());
      } else if (memo_) {
        memo_->Restore(memoSize, memoNext, memoHeader, *this);
      }
    } catch (...) {  // the first error is the one to report
    }
    // File errors and exceptions that are not Errors pass unchanged. Refusals are prefixed with
    // the statement and say that nothing changed.
    if (dynamic_cast<const IoError*>(&e) || !dynamic_cast<const Error*>(&e)) throw;
    throw Error(what + ": " + e.what() + "; nothing was changed");
  }
  ++generation_;
  // The memo file after the table, as DropColumn does.
  if (dropMemo && ::unlink(memo_->FileName().c_str()) != 0 && errno != ENOENT)
    throw IoError("Cannot delete file, error \"" + Errno() + "\" (" + memo_->FileName() + ")");
}

}  // namespace veltrastor
