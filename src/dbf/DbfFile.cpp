/*
 * Gives the DBF readers a file with positional reads and writes that retry when interrupted, and
 * keeps the file size the writes produce. When an undo log is attached, WriteAt first hands each
 * range to TDBFFileUndo::Keep, which saves the bytes as they stood at the last Mark. Undo writes
 * them back and cuts the file to its marked size. FindSiblingFile looks up a side file by stem and
 * extension, ignoring case.
 */
#include "dbf/DbfFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/Errors.h"

namespace veltrastor {

TDBFFile::TDBFFile(std::string fileName, bool writable) : fileName_(std::move(fileName)) {
  fd_ = ::open(fileName_.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd_ < 0)
    throw IoError("Cannot open file \"" + fileName_ + "\": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    // errno is saved before close, which may change it.
    int err = errno;
    ::close(fd_);
    fd_ = -1;
    throw IoError("Cannot open file \"" + fileName_ + "\": " +
                  (S_ISREG(st.st_mode) ? std::strerror(err) : "not a regular file"));
  }
  size_ = static_cast<uint64_t>(st.st_size);
}

TDBFFile::~TDBFFile() {
  if (fd_ >= 0) ::close(fd_);
}

size_t TDBFFile::ReadAt(uint64_t offset, void* buffer, size_t length) const {
  size_t done = 0;
  auto* dst = static_cast<char*>(buffer);
  while (done < length) {
    ssize_t got = ::pread(fd_, dst + done, length - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      throw IoError("Read error in file \"" + fileName_ + "\" at offset " +
                    std::to_string(offset + done) + ": " + std::strerror(errno));
    }
    // End of file: the short count goes back to the caller, who takes it as the end of the data.
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

void TDBFFile::WriteAt(uint64_t offset, const void* data, size_t length) {
  // Kept before the write, so Keep reads the bytes this write is about to replace.
  if (undo_) undo_->Keep(*this, offset, length);
  size_t done = 0;
  const auto* src = static_cast<const char*>(data);
  while (done < length) {
    ssize_t put = ::pwrite(fd_, src + done, length - done, static_cast<off_t>(offset + done));
    if (put < 0) {
      if (errno == EINTR) continue;
      throw IoError("Write error in file \"" + fileName_ + "\" at offset " + std::to_string(offset + done) + ": " +
                    std::strerror(errno));
    }
    done += static_cast<size_t>(put);
  }
  // Size only grows here; Truncate is the only way to shrink it.
  size_ = std::max(size_, offset + length);
}

void TDBFFile::Truncate(uint64_t size) {
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0)
    throw IoError("Cannot cut file \"" + fileName_ + "\" back to " + std::to_string(size) + " bytes: " +
                  std::strerror(errno));
  size_ = size;
}

TDBFFileUndo::Level TDBFFileUndo::Mark(uint64_t fileSize) {
  kept_.clear();
  limit_ = fileSize;
  return {entries_.size(), fileSize};
}

void TDBFFileUndo::Keep(const TDBFFile& file, uint64_t offset, size_t length) {
  if (offset >= limit_) return;
  // Only bytes below the marked size are kept. Example: limit 1000, offset 990, length 20 keeps 10
  // bytes; the other 10 go when Undo truncates.
  const size_t n = static_cast<size_t>(std::min<uint64_t>(length, limit_ - offset));
  // Keyed by exact offset: a write starting elsewhere inside a kept range keeps its bytes again.
  size_t& kept = kept_[offset];
  if (kept >= n) return;  // the bytes as they were at the mark are kept already
  kept = n;
  const size_t at = bytes_.size();
  bytes_.resize(at + n);
  const size_t got = file.ReadAt(offset, bytes_.data() + at, n);
  // A short read keeps only the bytes that existed.
  bytes_.resize(at + got);
  entries_.push_back({offset, at, got});
}

void TDBFFileUndo::Undo(TDBFFile& file, const Level& level) {
  TDBFFileUndo* const was = this;
  // Detached while restoring, so the write-backs are not themselves kept.
  file.SetUndo(nullptr);
  // Newest first, so overlapping entries end with the oldest bytes in place.
  for (size_t i = entries_.size(); i > level.entries; --i) {
    const Entry& e = entries_[i - 1];
    file.WriteAt(e.offset, bytes_.data() + e.at, e.length);
  }
  if (level.entries < entries_.size()) bytes_.resize(entries_[level.entries].at);
  entries_.resize(level.entries);
  file.Truncate(level.size);
  file.SetUndo(was);
  // Same level as before: the next writes keep their old bytes again, against the restored size.
  kept_.clear();
  limit_ = level.size;
}

void TDBFFileUndo::Clear() {
  entries_.clear();
  bytes_.clear();
  kept_.clear();
}

std::string FindSiblingFile(const std::string& path, const std::string& extension) {
  namespace fs = std::filesystem;
  fs::path p(path);
  std::string wanted = p.stem().string() + extension;
  fs::path dir = p.has_parent_path() ? p.parent_path() : fs::path(".");
  std::error_code ec;
  fs::path exact = dir / wanted;
  // The exact name is tried first, which avoids reading the directory.
  if (fs::is_regular_file(exact, ec)) return exact.string();
  auto lower = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
  };
  const std::string key = lower(wanted);
  std::string found;
  // A directory error ends the scan quietly; what was found so far is returned, possibly empty.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (lower(it->path().filename().string()) == key && it->is_regular_file(ec)) {
      std::string candidate = it->path().string();
      // Among names that differ only in case, the smallest path wins, so the result does not
      // depend on directory order.
      if (found.empty() || candidate < found) found = candidate;  // stable choice
    }
  }
  return found;
}

}  // namespace veltrastor
