// A file for the DBF readers: positional reads (pread) that never move a shared offset. Opened
// read-only unless asked to be writable (index maintenance), when WriteAt writes in place.
// Owns its descriptor. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace veltrastor {

class TDBFFile;

// The old bytes of a file's writes, so that they can be undone byte for byte (a table writer's
// rollback of an index file). Levels nest: Mark() starts one and returns what Undo() needs to
// return to it. Within a level, a write of bytes already kept at its offset keeps none its old
// bytes, and bytes past the file's end at the mark keep none (undoing cuts the file back).
class TDBFFileUndo {
 public:
  struct Level {
    size_t entries = 0;
    uint64_t size = 0;
  };
  Level Mark(uint64_t fileSize);
  // Writes the kept bytes back, newest first, and cuts `file` back to the level's size. The
  // level stays the current one.
  void Undo(TDBFFile& file, const Level& level);
  void Clear();
  // Called by TDBFFile::WriteAt before it writes.
  void Keep(const TDBFFile& file, uint64_t offset, size_t length);

 private:
  struct Entry {
    uint64_t offset;
    size_t at, length;  // of the old bytes in bytes_
  };
  std::vector<Entry> entries_;
  std::string bytes_;
  std::unordered_map<uint64_t, size_t> kept_;  // offset -> the longest length kept at it in this level
  uint64_t limit_ = 0;                 // the file's size at the current level's mark
};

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
  // Cuts the file to `size` bytes. Requires: opened writable. Throws IoError.
  void Truncate(uint64_t size);
  // Writes keep their old bytes in `undo` from now on (null: no more).
  void SetUndo(TDBFFileUndo* undo) { undo_ = undo; }
  TDBFFileUndo* Undo() const { return undo_; }

 private:
  std::string fileName_;
  int fd_ = -1;
  uint64_t size_ = 0;
  TDBFFileUndo* undo_ = nullptr;
};

// The file next to `path` whose name is `path`'s stem plus `extension` (".fpt"), found
// without regard to case; empty when there is none.
std::string FindSiblingFile(const std::string& path, const std::string& extension);

}  // namespace veltrastor
