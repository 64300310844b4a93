// Memo-file readers; byte layouts in docs/formats/dbf-memo.md.
#include "dbf/DbfMemo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/Errors.h"

namespace veltrastor {

std::unique_ptr<TDBFMemoFile> TDBFMemoFile::Open(TDBFMemoKind kind, const std::string& fileName) {
  switch (kind) {
    case TDBFMemoKind::kDBaseIII: return std::make_unique<TDBFMemoFile>(fileName);
    case TDBFMemoKind::kClipper: return std::make_unique<TDBFClipperMemo>(fileName);
    case TDBFMemoKind::kDBaseIV: return std::make_unique<TDBFIVMemo>(fileName);
    case TDBFMemoKind::kFoxPro: return std::make_unique<TDBFFoxProMemo>(fileName);
    case TDBFMemoKind::kHiPerSix: return std::make_unique<TDBFHiPerSixMemo>(fileName);
  }
  throw FormatError("Unknown memo file kind for \"" + fileName + "\"");
}

TDBFMemoKind TDBFMemoFile::DetectLayout(TDBFMemoKind kind, const std::string& fileName) {
  if (kind != TDBFMemoKind::kDBaseIII && kind != TDBFMemoKind::kClipper && kind != TDBFMemoKind::kDBaseIV)
    return kind;
  TDBFFile file(fileName);
  unsigned char head[22] = {};
  const size_t got = file.ReadAt(0, head, sizeof head);
  if (got < 4) return kind;  // opening it says what is wrong
  auto le32 = [](const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  };
  auto signAt = [&](uint64_t offset) -> uint32_t {
    unsigned char sign[4];
    return file.ReadAt(offset, sign, 4) == 4 ? le32(sign) : 0;
  };
  constexpr uint32_t kIVSign = 0x0008FFFF;       // FF FF 08 00
  constexpr uint32_t kClipperSign = 0x0080FFFF;  // FF FF 80 00
  const uint32_t blockSize = got >= 22 ? uint32_t(head[20]) | uint32_t(head[21]) << 8 : 0;
  const uint32_t nextBlock = le32(head);
  // The first value's block: at the header's block size, or after a 512-byte header.
  const uint32_t atBlockSize = blockSize ? signAt(blockSize) : 0;
  const uint32_t at512 = signAt(512);
  if (blockSize != 0 && (atBlockSize == kIVSign || at512 == kIVSign)) return TDBFMemoKind::kDBaseIV;
  if (at512 == kClipperSign) return TDBFMemoKind::kClipper;
  // A dBase IV table beside a dBase III memo file: no block size, values without headers.
  if (kind == TDBFMemoKind::kDBaseIV && blockSize == 0 && nextBlock > 1 && at512 != kIVSign &&
      file.Size() > 512)
    return TDBFMemoKind::kDBaseIII;
  return kind;
}

TDBFMemoFile::TDBFMemoFile(TDBFMemoKind kind, const std::string& fileName)
    : kind_(kind), file_(fileName) {}

TDBFMemoFile::TDBFMemoFile(const std::string& fileName)
    : kind_(TDBFMemoKind::kDBaseIII), file_(fileName) {
  ReadHeader(4);
}

void TDBFMemoFile::ReadHeader(size_t headerSize) {
  size_t got = file_.ReadAt(0, header_, headerSize);
  if (got < headerSize) throw FormatError("Error opening memo file\r\n" + FileName());
  nextBlock_ = Le32(0);
}

uint32_t TDBFMemoFile::Le32(size_t at) const {
  return uint32_t(header_[at]) | uint32_t(header_[at + 1]) << 8 | uint32_t(header_[at + 2]) << 16 |
         uint32_t(header_[at + 3]) << 24;
}
uint32_t TDBFMemoFile::Be32(size_t at) const {
  return uint32_t(header_[at]) << 24 | uint32_t(header_[at + 1]) << 16 |
         uint32_t(header_[at + 2]) << 8 | uint32_t(header_[at + 3]);
}

void TDBFMemoFile::Fail(uint64_t block, const std::string& what) const {
  throw FormatError(what + " (memo block " + std::to_string(block) + " of \"" + FileName() + "\")");
}

uint64_t TDBFMemoFile::BlockOffset(uint64_t block) const {
  // block < 2^32 and blockSize_ < 2^16: no overflow.
  uint64_t offset = block * blockSize_;
  if (offset >= file_.Size())
    Fail(block, "Memo block lies past the end of the memo file (" + std::to_string(file_.Size()) +
                    " bytes)");
  return offset;
}

namespace {
// A forward read lands within this distance of the window's end: read a whole window ahead.
// Anything else (the first read, a jump back or far ahead) reads only a little more than it
// needs, so that tables whose memo values lie scattered do not pay for bytes never used.
constexpr size_t kWindowBytes = 64 << 10;
constexpr size_t kScatteredReadBytes = 4 << 10;
}  // namespace

std::string_view TDBFMemoFile::ReadWindow(uint64_t offset, size_t length) {
  const uint64_t end = windowStart_ + window_.Size();
  if (offset >= windowStart_ && offset <= end && length <= end - offset)
    return {window_.Data() + (offset - windowStart_), length};
  if (offset >= file_.Size()) return {};
  const bool forward = window_.Size() > 0 && offset >= windowStart_ && offset < end + kWindowBytes;
  size_t want = std::max(length, forward ? kWindowBytes : kScatteredReadBytes);
  if (want > file_.Size() - offset) want = static_cast<size_t>(file_.Size() - offset);
  // Emptied before the read: a read that throws leaves no stale bytes behind.
  window_.Clear();
  windowStart_ = offset;
  char* dst = window_.Reserve(want);
  const size_t got = file_.ReadAt(offset, dst, want);
  window_.Grow(got);
  return {window_.Data(), std::min(length, got)};
}

void TDBFMemoFile::ReadExact(uint64_t block, uint64_t offset, uint64_t length, ByteBuffer& out) {
  if (offset > file_.Size() || length > file_.Size() - offset)
    Fail(block, "Memo value of " + std::to_string(length) +
                    " bytes runs past the end of the memo file (" + std::to_string(file_.Size()) +
                    " bytes)");
  if (length == 0) return;
  auto failShort = [&](size_t got, uint64_t wanted) {
    Fail(block, "DBT read error, " + std::to_string(got) + " bytes instead of " +
                    std::to_string(wanted));
  };
  if (length <= kWindowBytes) {
    std::string_view bytes = ReadWindow(offset, static_cast<size_t>(length));
    if (bytes.size() != length) failShort(bytes.size(), length);
    out.Append(bytes);
    return;
  }
  // Large values straight into the caller's buffer (the length is bounded by the file size).
  char* dst = out.Reserve(static_cast<size_t>(length));
  size_t got = file_.ReadAt(offset, dst, static_cast<size_t>(length));
  if (got != length) failShort(got, length);
  out.Grow(got);
}

// dBase III: the bytes up to the first 0x1A, which may lie in any later block. The scan ends
// at the end of the file at the latest (a value without terminator is taken up to there).
void TDBFMemoFile::Read(uint64_t block, uint32_t /*length*/, ByteBuffer& out) {
  uint64_t offset = BlockOffset(block);
  while (offset < file_.Size()) {
    std::string_view bytes = ReadWindow(offset, blockSize_);
    if (bytes.empty()) break;
    const void* end = std::memchr(bytes.data(), 0x1A, bytes.size());
    if (end) {
      out.Append(bytes.data(), static_cast<size_t>(static_cast<const char*>(end) - bytes.data()));
      return;
    }
    out.Append(bytes);
    offset += bytes.size();
  }
}

TDBFClipperMemo::TDBFClipperMemo(const std::string& fileName)
    : TDBFMemoFile(TDBFMemoKind::kClipper, fileName) {
  ReadHeader(4);
}

// Clipper files come in two layouts: values with an 8-byte header (FF FF 80 00 or at least
// one 0xFF in the first two bytes, then the total length) and plain dBase III values ended
// by 0x1A. The first bytes of the value's block tell which.
void TDBFClipperMemo::Read(uint64_t block, uint32_t length, ByteBuffer& out) {
  uint64_t offset = BlockOffset(block);
  std::string_view bytes = ReadWindow(offset, 8);
  const auto* head = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t got = bytes.size();
  if (got >= 2 && (head[0] == 0xFF || head[1] == 0xFF)) {
    if (got < 8)
      Fail(block, "DBT read error, " + std::to_string(got) + " bytes instead of 8");
    uint32_t total = uint32_t(head[4]) | uint32_t(head[5]) << 8 | uint32_t(head[6]) << 16 |
                     uint32_t(head[7]) << 24;
    if (total < 8) Fail(block, "Invalid DBT format: block length " + std::to_string(total));
    ReadExact(block, offset + 8, total - 8, out);
    return;
  }
  TDBFMemoFile::Read(block, length, out);
}

TDBFIVMemo::TDBFIVMemo(const std::string& fileName) : TDBFMemoFile(TDBFMemoKind::kDBaseIV, fileName) {
  ReadHeader(22);
  blockSize_ = uint32_t(header_[20]) | uint32_t(header_[21]) << 8;
  if (blockSize_ == 0)
    throw FormatError("Invalid memo block size 0 in memo file \"" + FileName() + "\"");
}

void TDBFIVMemo::Read(uint64_t block, uint32_t /*length*/, ByteBuffer& out) {
  uint64_t offset = BlockOffset(block);
  std::string_view bytes = ReadWindow(offset, 8);
  const auto* head = reinterpret_cast<const unsigned char*>(bytes.data());
  if (bytes.size() < 8)
    Fail(block, "DBT read error, " + std::to_string(bytes.size()) + " bytes instead of 8");
  uint32_t sign = uint32_t(head[0]) | uint32_t(head[1]) << 8 | uint32_t(head[2]) << 16 |
                  uint32_t(head[3]) << 24;
  uint32_t total = uint32_t(head[4]) | uint32_t(head[5]) << 8 | uint32_t(head[6]) << 16 |
                   uint32_t(head[7]) << 24;
  char text[64];
  if (sign != 0x0008FFFF) {
    std::snprintf(text, sizeof text, "Wrong DBT BlockHeader Sign %.8X", sign);
    Fail(block, text);
  }
  if (total < 8) {
    std::snprintf(text, sizeof text, "Wrong DBT BlockHeader Size %.8X", total);
    Fail(block, text);
  }
  ReadExact(block, offset + 8, total - 8, out);
}

TDBFFoxProMemo::TDBFFoxProMemo(const std::string& fileName)
    : TDBFMemoFile(TDBFMemoKind::kFoxPro, fileName) {
  ReadHeader(512);
  nextBlock_ = Be32(0);
  blockSize_ = uint32_t(header_[6]) << 8 | uint32_t(header_[7]);
  if (blockSize_ == 0)
    throw FormatError("Invalid memo block size 0 in memo file \"" + FileName() + "\"");
}

void TDBFFoxProMemo::Read(uint64_t block, uint32_t /*length*/, ByteBuffer& out) {
  uint64_t offset = BlockOffset(block);
  std::string_view bytes = ReadWindow(offset, 8);
  const auto* head = reinterpret_cast<const unsigned char*>(bytes.data());
  if (bytes.size() < 8)
    Fail(block, "DBT read error, " + std::to_string(bytes.size()) + " bytes instead of 8");
  uint32_t length = uint32_t(head[4]) << 24 | uint32_t(head[5]) << 16 | uint32_t(head[6]) << 8 |
                    uint32_t(head[7]);
  ReadExact(block, offset + 8, length, out);
}

TDBFHiPerSixMemo::TDBFHiPerSixMemo(const std::string& fileName)
    : TDBFMemoFile(TDBFMemoKind::kHiPerSix, fileName) {
  ReadHeader(16);
  uint32_t size = Le32(4);
  if (size == 0 || size > 0xFFFF)
    throw FormatError("Invalid memo block size " + std::to_string(size) + " in memo file \"" +
                      FileName() + "\"");
  blockSize_ = size;
}

void TDBFHiPerSixMemo::Read(uint64_t block, uint32_t length, ByteBuffer& out) {
  ReadExact(block, BlockOffset(block), length, out);
}

}  // namespace veltrastor
