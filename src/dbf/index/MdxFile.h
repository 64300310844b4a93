// The dBase IV, V and VII production index (".mdx"): a header, up to 48 tags, one B-tree of
// blocks per tag. Layout: docs/formats/dbf-index.md. Opened through TDBFIndexFile::Open.
#pragma once

#include "dbf/index/DbfIndexFile.h"

namespace veltrastor {

class TMDXFile : public TDBFIndexFile {
 public:
  // Reads the header, the tag table and each tag's header. Throws FormatError
  // "TMDXFile.Open exception" (short header), "TMDXFile.Open tag exception" (short tag entry),
  // "TIndexHeader exception" (short tag header), and the damage TDBFIndexFile names.
  // `writable`: open for Insert and Remove (TDBFIndexFile::OpenForUpdate).
  TMDXFile(const std::string& path, const TDBFDBase& table, bool writable = false);
  TIndexFileType FileType() const override { return TIndexFileType::itMDX; }

  // A tag's FOR condition: its text (zero-ended) at this offset of the tag header's block,
  // in at most this many bytes; byte 245 of the tag header marks that there is one.
  static constexpr size_t kFilterAt = 762;
  static constexpr size_t kFilterSize = 220;

  // The header's last update date as yyyymmdd.
  int LastUpdate() const { return lastUpdate_; }
  void StampUpdate(int year, int month, int day) override;

 protected:
  void ReadNode(const TDBFIndexTag& tag, uint64_t offset, Node& node) const override;
  uint64_t ChildOffset(uint32_t pointer) const override { return uint64_t(pointer) * 512; }
  size_t NodeSize() const override { return blockBytes_; }
  bool Fits(const TDBFIndexTag& tag, const Node& node) const override;
  void WriteNode(const TDBFIndexTag& tag, uint64_t offset, const Node& node) override;
  uint64_t AllocateNode(TDBFIndexTag& tag) override;
  void SetRoot(TDBFIndexTag& tag, uint64_t offset) override;

 private:
  struct TagLayout {
    uint32_t keyRecLen = 0;
    uint32_t maxKeys = 0;  // per block
  };
  const TagLayout& LayoutOf(const TDBFIndexTag& tag) const {
    return layouts_[static_cast<size_t>(&tag - tags_.data())];
  }
  size_t blockBytes_ = 1024;
  int lastUpdate_ = 0;
  std::vector<TagLayout> layouts_;  // per tag
};

}  // namespace veltrastor
