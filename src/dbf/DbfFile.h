// A file for the DBF readers: positional reads (pread) that never move a shared offset. Opened
// read-only unless asked to be writable (index maintenance), when WriteAt writes in place.
// Owns its descriptor. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace veltrastor {

class TDBFFile {
 public:
  // Throws IoError naming the file when it cannot be opened.
  explicit TDBFFile(std::string fileName, bool writable = false);
  ~TDBFFile();
  TDBFFile(const TDBFFile&) = delete;
  TDBFFile& operator=(const TDBFFile&) = delete;

  const std::string& FileName() const { return fileName_; }
  uint64_t Size() const { return size_; }
  // Reads up to `length` bytes at `offset`; fewer only at the end of the file. Throws IoError.
  size_t ReadAt(uint64_t offset, void* buffer, size_t length) const;
  // Writes `length` bytes at `offset` (the file grows when it ends before). Requires: opened
  // writable. Throws IoError.
  void WriteAt(uint64_t offset, const void* data, size_t length);

 private:
  std::string fileName_;
  int fd_ = -1;
  uint64_t size_ = 0;
};

// The file next to `path` whose name is `path`'s stem plus `extension` (".fpt"), found
// without regard to case; empty when there is none.
std::string FindSiblingFile(const std::string& path, const std::string& extension);

}  // namespace veltrastor
