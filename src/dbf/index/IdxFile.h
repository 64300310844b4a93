// The FoxPro single-tag index (".idx", uncompressed): a 512-byte header with the key and FOR
// expressions, then 512-byte nodes whose entries are the key and a big-endian pointer (a
// record number in leaves, a child's offset in inner nodes, whose key is the largest of the
// child's subtree; inner nodes keep no record numbers).
// Layout: docs/formats/dbf-index.md. Opened through TDBFIndexFile::Open.
#pragma once

#include "dbf/index/DbfIndexFile.h"

namespace veltrastor {

class TIDXFile : public TDBFIndexFile {
 public:
  // The one tag is named after the file (its name without folder). Throws FormatError
  // "TIDXFile.Open exception" (short header), for a compact .idx (its nodes are packed like a
  // .cdx file's; not read here), and the damage TDBFIndexFile names.
  // `writable`: open for Insert and Remove (TDBFIndexFile::OpenForUpdate).
  TIDXFile(const std::string& path, const TDBFDBase& table, bool writable = false);
  TIndexFileType FileType() const override { return TIndexFileType::itIDX; }

 protected:
  void ReadNode(const TDBFIndexTag& tag, uint64_t offset, Node& node) const override;
  size_t NodeSize() const override { return 512; }
  bool Fits(const TDBFIndexTag& tag, const Node& node) const override;
  void WriteNode(const TDBFIndexTag& tag, uint64_t offset, const Node& node) override;
  bool WriteIfFits(const TDBFIndexTag& tag, uint64_t offset, const Node& node) override;
  void SetSibling(const TDBFIndexTag& tag, uint64_t offset, bool right, int64_t sibling) override;
  // New nodes go at the end of the file; the header's end-of-file offset follows.
  uint64_t AllocateNode(TDBFIndexTag& tag) override;
  void SetRoot(TDBFIndexTag& tag, uint64_t offset) override;
};

}  // namespace veltrastor
