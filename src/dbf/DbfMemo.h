// Memo files: the side files that hold memo, binary, general and blob values of a DBF table.
// One class per layout (dBase III, Clipper, dBase IV+, FoxPro, HiPer-Six); layouts are in
// docs/formats/dbf-memo.md. A memo file is owned by its table object, opened read-only, and
// used from one thread at a time. Every block number and length taken from a record or a
// block header is checked against the file size before anything is read or allocated.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "dbf/DbfFile.h"
#include "dbf/DbfValue.h"

namespace veltrastor {

enum class TDBFMemoKind : uint8_t { kDBaseIII, kClipper, kDBaseIV, kFoxPro, kHiPerSix };

class TDBFMemoFile {
 public:
  // Opens `fileName` read-only and reads its header. Throws IoError when it cannot be opened,
  // FormatError ("Error opening memo file\r\n<file>", or a bad block size) when the header
  // is short or unusable.
  static std::unique_ptr<TDBFMemoFile> Open(TDBFMemoKind kind, const std::string& fileName);
  // The layout of a ".dbt" file as the file itself shows it, whatever the table's version
  // byte suggests (`kind`): a first block that starts FF FF 08 00 (with a block size in the
  // header) is dBase IV, FF FF 80 00 is Clipper's 8-byte-header layout, and a dBase IV table's
  // file without block size whose first block has no header is dBase III. Other kinds, and
  // files too short to tell, keep `kind`. Throws IoError when the file cannot be opened.
  static TDBFMemoKind DetectLayout(TDBFMemoKind kind, const std::string& fileName);
  // The dBase III layout. Reads the header; throws as Open does.
  explicit TDBFMemoFile(const std::string& fileName);
  virtual ~TDBFMemoFile() = default;

  TDBFMemoKind Kind() const { return kind_; }
  const std::string& FileName() const { return file_.FileName(); }
  uint32_t BlockSize() const { return blockSize_; }
  uint64_t NextBlock() const { return nextBlock_; }

  // Appends the value that starts at `block` to `out` (`length` is the value's length for
  // HiPer-Six, whose blocks carry none; ignored otherwise). Requires: block > 0.
  // Throws FormatError naming the file and block when the value cannot be read.
  virtual void Read(uint64_t block, uint32_t length, ByteBuffer& out);

 protected:
  TDBFMemoFile(TDBFMemoKind kind, const std::string& fileName);
  // Reads `headerSize` bytes of header; fails with the layout's opening error when short.
  void ReadHeader(size_t headerSize);
  uint32_t Le32(size_t at) const;
  uint32_t Be32(size_t at) const;
  // File offset of `block`, or a FormatError when it lies at or past the end of the file.
  uint64_t BlockOffset(uint64_t block) const;
  [[noreturn]] void Fail(uint64_t block, const std::string& what) const;
  // Reads exactly `length` bytes at `offset` into `out`.
  void ReadExact(uint64_t block, uint64_t offset, uint64_t length, ByteBuffer& out);
  // Up to `length` bytes at `offset` (fewer only at the end of the file), served from the
  // read-ahead window: memo values are mostly read in the order they were written, so one
  // large read serves many values. The view stays valid until the next call.
  std::string_view ReadWindow(uint64_t offset, size_t length);

  TDBFMemoKind kind_;
  TDBFFile file_;
  unsigned char header_[512] = {};
  uint32_t blockSize_ = 512;
  uint64_t nextBlock_ = 0;
  // The read-ahead window: bytes [windowStart_, windowStart_ + window_.Size()) of the file.
  ByteBuffer window_;
  uint64_t windowStart_ = 0;
};

class TDBFClipperMemo : public TDBFMemoFile {
 public:
  explicit TDBFClipperMemo(const std::string& fileName);
  void Read(uint64_t block, uint32_t length, ByteBuffer& out) override;
};

class TDBFIVMemo : public TDBFMemoFile {
 public:
  explicit TDBFIVMemo(const std::string& fileName);
  void Read(uint64_t block, uint32_t length, ByteBuffer& out) override;
};

class TDBFFoxProMemo : public TDBFMemoFile {
 public:
  explicit TDBFFoxProMemo(const std::string& fileName);
  void Read(uint64_t block, uint32_t length, ByteBuffer& out) override;
};

class TDBFHiPerSixMemo : public TDBFMemoFile {
 public:
  explicit TDBFHiPerSixMemo(const std::string& fileName);
  void Read(uint64_t block, uint32_t length, ByteBuffer& out) override;
};

}  // namespace veltrastor
