// The rows of one query result, kept compactly for a grid that shows them while they are
// still arriving. One thread appends (the thread that reads the cursor), any thread reads;
// every call takes the store's lock.
//
// Layout: each row is packed into a chunk (1 MiB; a larger row gets a chunk of its own) as a
// run of cells, each a varint of (length + 1) followed by the bytes, 0 for NULL. A row is
// found through an index of 8 bytes per row (chunk number and offset).
//
// Memory bound: the chunks held in memory never exceed MemoryBudget (64 MiB by default) plus
// two chunks (the one being filled and the one read back last); older chunks are written to
// an unnamed spill file (tmpfile in TMPDIR, gone when the store goes) and read back when a row
// of theirs is asked for (the least recently used ones are let go first). With the index, a
// result of R rows uses at most
//   MemoryBudget + 2 * 1 MiB + 8 * R bytes (+ 4 KiB of index slack),
// where a row larger than 1 MiB widens its own chunk. MemoryBound() computes it.
// Rows beyond MaxRows (10,000,000 by default) are not kept: Append returns false and the
// store reports that it stopped (Truncated), so the index stays under 80 MB.
// When the spill file can not be written, Append raises Error naming the file's folder.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace veltrastor {

class TResultStore {
 public:
  static constexpr size_t kChunkSize = 1u << 20;
  static constexpr size_t kDefaultMemoryBudget = 64u << 20;
  static constexpr int64_t kDefaultMaxRows = 10'000'000;

  explicit TResultStore(int columnCount, size_t memoryBudget = kDefaultMemoryBudget,
                        int64_t maxRows = kDefaultMaxRows);
  ~TResultStore();
  TResultStore(const TResultStore&) = delete;
  TResultStore& operator=(const TResultStore&) = delete;

  int ColumnCount() const { return columnCount_; }

  // Appends a row of ColumnCount cells; cells[i] is NULL when isNull[i] is true or when cells
  // has no entry i (an empty `isNull` means no NULLs among the cells given). Returns false,
  // keeping nothing, once MaxRows rows are held.
  bool Append(const std::vector<std::string_view>& cells, const std::vector<bool>& isNull);
  // The same, cell by cell: BeginRow, AddCell for each column, EndRow (false past MaxRows).
  void BeginRow();
  void AddCell(std::string_view value, bool isNull);
  bool EndRow();

  int64_t RowCount() const;
  // True when rows were refused because MaxRows was reached.
  bool Truncated() const;

  // One cell copied out; returns false for NULL (out emptied) and for a row or column out of
  // range.
  bool Cell(int64_t row, int column, std::string& out) const;
  bool IsNull(int64_t row, int column) const;
  // The whole row: cells[i] and nulls[i] for each column.
  void Row(int64_t row, std::vector<std::string>& cells, std::vector<bool>& nulls) const;

  // Bytes of row data held in memory now, the index included.
  size_t MemoryUsed() const;
  // The bound documented above for the rows held now.
  size_t MemoryBound() const;
  size_t MemoryBudget() const { return budget_; }
  int64_t MaxRows() const { return maxRows_; }
  // Bytes written to the spill file so far.
  uint64_t SpilledBytes() const;

 private:
  struct TChunk {
    std::vector<char> Data;  // empty while spilled
    size_t Size = 0;
    uint64_t FileOffset = 0;
    bool Spilled = false;
    uint64_t LastUse = 0;
  };
  const char* RowPointerLocked(int64_t row) const;
  const char* CellPointerLocked(int64_t row, int column, uint64_t& prefix) const;
  void EnsureResidentLocked(size_t chunkIndex) const;
  void SpillLocked(size_t keep) const;
  size_t ResidentBytesLocked() const;

  const int columnCount_;
  const size_t budget_;
  const int64_t maxRows_;
  mutable std::mutex mutex_;
  mutable std::vector<TChunk> chunks_;
  std::deque<uint64_t> index_;  // chunk << 32 | offset
  std::string pending_;         // the row being built by AddCell
  int pendingCells_ = 0;
  bool truncated_ = false;
  mutable std::FILE* spill_ = nullptr;
  mutable uint64_t spillEnd_ = 0;
  mutable uint64_t useClock_ = 0;
  mutable size_t resident_ = 0;
};

}  // namespace veltrastor
