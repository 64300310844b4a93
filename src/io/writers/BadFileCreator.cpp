#include "io/writers/BadFileCreator.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "app/Log.h"
#include "io/readers/DataReader.h"
#include "platform/Errors.h"
#include "platform/Folders.h"

namespace veltrastor {

namespace {

// Whether a file can be written at `path`, tried for real (permissions alone do not tell,
// for instance for root or on a read-only mount) without changing a file that exists there.
bool CanWriteAt(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path p(path);
  try {
    if (p.has_parent_path()) ForceFolders(p.parent_path().string());
  } catch (const std::exception&) {
    return false;
  }
  if (fs::exists(p, ec)) {
    std::FILE* f = std::fopen(path.c_str(), "ab");
    if (!f) return false;
    std::fclose(f);
    return true;
  }
  std::FILE* f = std::fopen(path.c_str(), "wbx");
  if (!f) return false;
  std::fclose(f);
  fs::remove(p, ec);
  return true;
}

// Numbered names after the table's own: one for every run of the same table at once is
// plenty; past this many something else is wrong.
constexpr int kMaxNumberedNames = 1000;

// An exclusive lock on a folder, held while a run chooses its file name there, so that two
// runs can not both find a name free and take it. Where the folder can not be locked (some
// network file systems) the name is chosen without it.
class FolderLock {
 public:
  explicit FolderLock(const std::filesystem::path& folder) {
    fd_ = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) break;
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

// Whether another run holds the file at `path` (an flock on it, shared or exclusive, by any
// process, this one included). A missing file, or one that can not be opened or locked at
// all, is not held: it is treated as before.
bool HeldByAnother(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

// "orders_bad.csv" with number n: "orders_bad.<n>.csv" (a name without extension: "<name>.<n>").
std::string NumberedName(const std::string& path, int n) {
  const std::filesystem::path p(path);
  std::filesystem::path named = p.parent_path() / p.stem();
  return named.string() + "." + std::to_string(n) + p.extension().string();
}

}  // namespace

TBadFileCreator::TBadFileCreator() : writer_(std::make_unique<TTxtWriter>()) { writer_->SetEncoding("UTF-8 + BOM"); }
TBadFileCreator::~TBadFileCreator() {
  try {
    if (isOpen_) writer_->AfterWork();
  } catch (...) {
  }
  ReleaseLock();
}

void TBadFileCreator::ReleaseLock() {
  if (lockFd_ >= 0) ::close(lockFd_);  // closing the last descriptor drops the flock
  lockFd_ = -1;
}

void TBadFileCreator::Init(TDataReader* reader) {
  reader_ = reader;
  fileName_ = reader->BadFileName();
  writer_->SetDelimiter(",");
  writer_->SetQuote('"');
  writer_->SetWriteHeader(reader->HeaderLine());
  StringList names;
  columnCount_ = reader->FieldCount();
  for (int i = 0; i < columnCount_; ++i) names.Add(reader->FieldName(i));
  writer_->SetFieldNames(names);
}

void TBadFileCreator::StartCreate() { hasRows_ = false; }

bool TBadFileCreator::EnsureOpen() {
  if (isOpen_) return true;
  hasRows_ = false;
  try {
    if (!CanWriteAt(fileName_)) {
      std::string folder = DocumentsFolder() + "Veltrastor/";
      ForceFolders(folder);
      fileName_ = folder + std::filesystem::path(fileName_).filename().string();
    }
    FolderLock folder(std::filesystem::path(fileName_).parent_path());
    const std::string base = fileName_;
    std::string name = base;
    for (int n = 2; HeldByAnother(name); ++n) {
      if (n > kMaxNumberedNames)
        throw IoError("Bad file " + base + " and its numbered names up to " + NumberedName(base, kMaxNumberedNames) +
                      " are all held by other runs");
      name = NumberedName(base, n);
    }
    fileName_ = name;
    writer_->SetFileName(fileName_);
    writer_->BeforeWork();
    isOpen_ = true;
    // Held until Finish: other runs see the name taken. Still inside the folder lock, so no
    // run can choose this name between the file's creation and its lock.
    lockFd_ = ::open(fileName_.c_str(), O_RDONLY | O_CLOEXEC);
    if (lockFd_ < 0 || ::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
      const std::string why = std::strerror(errno);
      ReleaseLock();
      TLog::Global().Error("Lock bad file error: " + fileName_ + ": " + why +
                           " (another run of the same table may choose this file too)");
    }
  } catch (const std::exception& e) {
    TLog::Global().Error(std::string("Create bad file error: ") + e.what());
  }
  return isOpen_;
}

void TBadFileCreator::WriteSourceRow() {
  try {
    if (!EnsureOpen()) return;
    writer_->BeginRow();
    for (int i = 0; i < columnCount_; ++i) writer_->SetValue(i, reader_->Value(i));
    writer_->Write();
    hasRows_ = true;
  } catch (const std::exception& e) {
    TLog::Global().Error(std::string("Write bad file error: ") + e.what());
  }
}

void TBadFileCreator::WriteText(const std::string& text) {
  try {
    if (!EnsureOpen()) return;
    writer_->WriteText(text + "\r\n");
    hasRows_ = true;
  } catch (const std::exception& e) {
    TLog::Global().Error(std::string("Write bad file error: ") + e.what());
  }
}

void TBadFileCreator::WriteRejectedRows(const std::vector<TRejectedRow>& rows) {
  if (rows.empty()) return;
  // One CSV line per row, quoted like the rows WriteSourceRow writes, so the file reads the
  // same whichever way a row was refused; the SQL value list only when the values are unknown.
  std::string text;
  for (const auto& r : rows) {
    if (!text.empty()) text += "\r\n";
    if (r.Values.empty()) {
      text += r.ValueList;
      continue;
    }
    for (size_t i = 0; i < r.Values.size(); ++i) {
      if (i) text += ',';
      text += '"';
      for (char c : r.Values[i]) {
        if (c == '\r') c = ' ';
        if (c == '\n') continue;
        if (c == '"') text += '"';
        text += c;
      }
      text += '"';
    }
  }
  WriteText(text);
}

void TBadFileCreator::Finish() {
  if (isOpen_) {
    try {
      writer_->AfterWork();
    } catch (const std::exception& e) {
      TLog::Global().Debug(std::string("Close bad file error: ") + e.what());
    }
  }
  isOpen_ = false;
  if (!hasRows_ && !fileName_.empty()) {
    // Our own empty file, or an earlier run's: never the file another run is writing now.
    std::error_code ec;
    if (lockFd_ >= 0) {
      std::filesystem::remove(fileName_, ec);
    } else {
      FolderLock folder(std::filesystem::path(fileName_).parent_path());
      if (!HeldByAnother(fileName_)) std::filesystem::remove(fileName_, ec);
    }
  }
  ReleaseLock();
}

}  // namespace veltrastor
