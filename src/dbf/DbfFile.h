// A file opened read-only for the DBF readers: positional reads (pread) that never move a
// shared offset and never write. Owns its descriptor. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace veltrastor {

class TDBFFile {
 public:
  // Throws IoError naming the file when it cannot be opened.
  explicit TDBFFile(std::string fileName);
  ~TDBFFile();
  TDBFFile(const TDBFFile&) = delete;
  TDBFFile& operator=(const TDBFFile&) = delete;

  const std::string& FileName() const { return fileName_; }
  uint64_t Size() const { return size_; }
  // Reads up to `length` bytes at `offset`; fewer only at the end of the file. Throws IoError.
  size_t ReadAt(uint64_t offset, void* buffer, size_t length) const;

 private:
  std::string fileName_;
  int fd_ = -1;
  uint64_t size_ = 0;
};

// The file next to `path` whose name is `path`'s stem plus `extension` (".fpt"), found
// without regard to case; empty when there is none.
std::string FindSiblingFile(const std::string& path, const std::string& extension);

}  // namespace veltrastor
