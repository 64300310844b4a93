/*
 * Packs each appended row into a byte string of varint-prefixed cells, copies it into the last
 * chunk (or a new one when it does not fit) and records the chunk number and offset in the index.
 * After a chunk is added or read back, SpillLocked writes the least recently used chunks to an
 * unnamed temporary file until the held chunks fit the budget, and reads load a spilled chunk back
 * on demand through EnsureResidentLocked. The public calls other than BeginRow and AddCell take
 * mutex_; the Locked helpers expect it held, and a pointer they return into a chunk stays usable
 * only while it is held, since a later call may spill that chunk.
 */
#include "dac/ResultStore.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/types.h>

#include "platform/Errors.h"

namespace veltrastor {

namespace {

// Base-128, low group first: seven bits per byte, the high bit set on every byte but the last; 300
// becomes 0xAC 0x02.
void PutVarint(std::string& out, uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7F) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

// Reads the form PutVarint writes and returns the pointer past it; there is no bound check, so it
// must only be pointed at bytes PutVarint wrote.
const char* GetVarint(const char* p, uint64_t& v) {
  v = 0;
  int shift = 0;
  while (true) {
    const auto b = static_cast<unsigned char>(*p++);
    v |= static_cast<uint64_t>(b & 0x7F) << shift;
    if (!(b & 0x80)) return p;
    shift += 7;
  }
}

// Used only to name the folder in error messages: TMPDIR when set and not empty, else /tmp.
std::string SpillFolder() {
  const char* t = std::getenv("TMPDIR");
  return t && *t ? t : "/tmp";
}

}  // namespace

TResultStore::TResultStore(int columnCount, size_t memoryBudget, int64_t maxRows)
    : columnCount_(columnCount), budget_(memoryBudget), maxRows_(maxRows) {}

TResultStore::~TResultStore() {
  if (spill_) std::fclose(spill_);
}

// A column past the end of cells is NULL, a shorter isNull leaves the remaining cells non-NULL,
// and cells beyond ColumnCount are dropped.
bool TResultStore::Append(const std::vector<std::string_view>& cells, const std::vector<bool>& isNull) {
  BeginRow();
  for (int i = 0; i < columnCount_; ++i) {
    const size_t k = static_cast<size_t>(i);
    const bool null = k >= cells.size() || (k < isNull.size() && isNull[k]);
    AddCell(k < cells.size() && !null ? cells[k] : std::string_view(), null);
  }
  return EndRow();
}

void TResultStore::BeginRow() {
  pending_.clear();
  pendingCells_ = 0;
}

// NULL is the single byte 0; a value is varint(length + 1) and its bytes, so an empty string
// (prefix 1) stays distinct from NULL; "abc" is 0x04 'a' 'b' 'c'.
void TResultStore::AddCell(std::string_view value, bool isNull) {
  if (isNull) {
    pending_.push_back('\0');
  } else {
    PutVarint(pending_, static_cast<uint64_t>(value.size()) + 1);
    pending_.append(value.data(), value.size());
  }
  ++pendingCells_;
}

// Pads a short row with NULLs, so readers that skip cells by count find ColumnCount cells in each
// row.
bool TResultStore::EndRow() {
  while (pendingCells_ < columnCount_) AddCell({}, true);
  std::lock_guard<std::mutex> lock(mutex_);
  // Once MaxRows rows are held the row is dropped and the store marks itself truncated; every
  // later EndRow returns false as well.
  if (static_cast<int64_t>(index_.size()) >= maxRows_) {
    truncated_ = true;
    return false;
  }
  if (chunks_.empty() || chunks_.back().Spilled ||
      chunks_.back().Size + pending_.size() > chunks_.back().Data.size()) {
    TChunk c;
    c.Data.resize(std::max(kChunkSize, pending_.size()));
    c.LastUse = ++useClock_;
    resident_ += c.Data.size();
    chunks_.push_back(std::move(c));
    // The new chunk is the last one and therefore pinned, so the chunk that was last until now
    // becomes a spill candidate.
    SpillLocked(chunks_.size() - 1);
  }
  TChunk& c = chunks_.back();
  std::memcpy(c.Data.data() + c.Size, pending_.data(), pending_.size());
  // Chunk number in the high 32 bits, offset in the low 32: offset 500 of chunk 3 is 3 << 32 |
  // 500.
  index_.push_back((static_cast<uint64_t>(chunks_.size() - 1) << 32) | c.Size);
  c.Size += pending_.size();
  return true;
}

void TResultStore::SpillLocked(size_t keep) const {
  // Writes out the least recently used chunks (never the one being filled nor `keep`, the one
  // just read back) until the chunks held, those two apart, fit the budget.
  auto pinned = [&](size_t i) { return i + 1 == chunks_.size() || i == keep; };
  size_t pinnedBytes = 0;
  for (size_t i = 0; i < chunks_.size(); ++i)
    if (pinned(i) && !chunks_[i].Spilled) pinnedBytes += chunks_[i].Data.size();
  // Example: budget 64 MiB, 66 MiB held of which the pinned last chunk is 1 MiB: 66 > 65, so one
  // unpinned 1 MiB chunk goes and the loop stops at 65.
  while (resident_ > budget_ + pinnedBytes) {
    size_t victim = chunks_.size();
    for (size_t i = 0; i < chunks_.size(); ++i) {
      if (chunks_[i].Spilled || pinned(i)) continue;
      if (victim == chunks_.size() || chunks_[i].LastUse < chunks_[victim].LastUse) victim = i;
    }
    // Only pinned or already spilled chunks are left, so memory stays above the budget for now.
    if (victim == chunks_.size()) return;
    TChunk& c = chunks_[victim];
    if (!spill_) {
      spill_ = std::tmpfile();
      if (!spill_)
        throw Error("Can not make a spill file for the query result in " + SpillFolder() + ": " +
                    std::strerror(errno));
    }
    // A chunk read back keeps its place in the file; a chunk new to the file goes at its end.
    if (c.FileOffset == 0) {
      // The flush pushes the bytes out of the stream buffer, so a write error is raised here
      // rather than at a later read-back.
      if (fseeko(spill_, static_cast<off_t>(spillEnd_), SEEK_SET) != 0 ||
          std::fwrite(c.Data.data(), 1, c.Size, spill_) != c.Size || std::fflush(spill_) != 0)
        throw Error("Can not write the spill file of the query result in " + SpillFolder() + ": " +
                    std::strerror(errno));
      c.FileOffset = spillEnd_ + 1;  // 1-based: 0 means "not in the file"
      spillEnd_ += c.Size;
    }
    resident_ -= c.Data.size();
    // Swapping with an empty vector releases the storage; clearing it would keep the capacity
    // allocated.
    std::vector<char>().swap(c.Data);
    c.Spilled = true;
  }
}

// LastUse is bumped even for a chunk already in memory, which is what SpillLocked orders its
// victims by. A chunk read back is sized to its filled bytes and passed as `keep`, so the caller's
// read can use it.
void TResultStore::EnsureResidentLocked(size_t chunkIndex) const {
  TChunk& c = chunks_[chunkIndex];
  c.LastUse = ++useClock_;
  if (!c.Spilled) return;
  c.Data.resize(c.Size);
  if (fseeko(spill_, static_cast<off_t>(c.FileOffset - 1), SEEK_SET) != 0 ||
      std::fread(c.Data.data(), 1, c.Size, spill_) != c.Size)
    throw Error("Can not read back the spill file of the query result in " + SpillFolder() + ": " +
                std::strerror(errno));
  c.Spilled = false;
  resident_ += c.Data.size();
  SpillLocked(chunkIndex);
}

const char* TResultStore::RowPointerLocked(int64_t row) const {
  if (row < 0 || row >= static_cast<int64_t>(index_.size())) return nullptr;
  const uint64_t at = index_[static_cast<size_t>(row)];
  const size_t chunk = static_cast<size_t>(at >> 32);
  EnsureResidentLocked(chunk);
  return chunks_[chunk].Data.data() + (at & 0xFFFFFFFFu);
}

int64_t TResultStore::RowCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int64_t>(index_.size());
}

bool TResultStore::Truncated() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return truncated_;
}

// The cell's bytes, after its length prefix (0: NULL, else length + 1), or null when the row
// is not stored. Requires: the lock is held, `column` is in range.
const char* TResultStore::CellPointerLocked(int64_t row, int column, uint64_t& prefix) const {
  // Skips earlier cells: prefix 0 (NULL) has no bytes after it, prefix k has k - 1.
  const char* p = RowPointerLocked(row);
  if (!p) return nullptr;
  for (int i = 0; i < column; ++i) {
    p = GetVarint(p, prefix);
    if (prefix) p += prefix - 1;
  }
  return GetVarint(p, prefix);
}

bool TResultStore::Cell(int64_t row, int column, std::string& out) const {
  out.clear();
  if (column < 0 || column >= columnCount_) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  uint64_t v = 0;
  const char* p = CellPointerLocked(row, column, v);
  if (!p || !v) return false;
  out.assign(p, static_cast<size_t>(v - 1));
  return true;
}

// A row out of range gives false, the same answer as a non-NULL cell.
bool TResultStore::IsNull(int64_t row, int column) const {
  if (column < 0 || column >= columnCount_) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  uint64_t v = 0;
  return CellPointerLocked(row, column, v) && v == 0;
}

// For a row out of range every cell comes back empty and marked NULL.
void TResultStore::Row(int64_t row, std::vector<std::string>& cells, std::vector<bool>& nulls) const {
  cells.resize(static_cast<size_t>(columnCount_));
  nulls.assign(static_cast<size_t>(columnCount_), true);
  std::lock_guard<std::mutex> lock(mutex_);
  const char* p = RowPointerLocked(row);
  if (!p) {
    for (auto& c : cells) c.clear();
    return;
  }
  uint64_t v = 0;
  for (size_t i = 0; i < cells.size(); ++i) {
    p = GetVarint(p, v);
    if (v) {
      cells[i].assign(p, static_cast<size_t>(v - 1));
      nulls[i] = false;
      p += v - 1;
    } else {
      cells[i].clear();
    }
  }
}

size_t TResultStore::MemoryUsed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // resident_ counts the full size of each chunk held, filled or not, plus 8 bytes a row; the
  // deque's block overhead is left out.
  return resident_ + index_.size() * sizeof(uint64_t);
}

size_t TResultStore::MemoryBound() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // The chunk being filled and the one read back last are held beyond the budget; a chunk is
  // larger than kChunkSize only when one row is.
  size_t largest = kChunkSize;
  for (const TChunk& c : chunks_) largest = std::max(largest, c.Size);
  // The index lives in the deque's blocks: one partly used block at most beyond 8 bytes a row.
  return budget_ + 2 * largest + index_.size() * sizeof(uint64_t) + 4096;
}

// A chunk spilled again after a read-back is not rewritten, so its bytes are counted once.
uint64_t TResultStore::SpilledBytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return spillEnd_;
}

}  // namespace veltrastor
