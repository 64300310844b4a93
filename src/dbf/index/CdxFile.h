// The FoxPro 2, Visual FoxPro and Codebase compound index (".cdx"): a tag directory (itself a
// small tree whose keys are the tag names) and one tree of 512-byte nodes per tag, inner
// nodes plain, leaves packed. Layout: docs/formats/dbf-index.md. Opened through
// TDBFIndexFile::Open.
#pragma once

#include "dbf/index/DbfIndexFile.h"

namespace veltrastor {

class TCDXFile : public TDBFIndexFile {
 public:
  // Reads the header, the tag directory and each tag's header. Throws FormatError
  // "TCDXFile.Open exception" (short header), "TCDXFile node exception" (short tag header),
  // and the damage TDBFIndexFile names.
  // `writable`: open for Insert and Remove (TDBFIndexFile::OpenForUpdate).
  TCDXFile(const std::string& path, const TDBFDBase& table, bool writable = false);
  TIndexFileType FileType() const override { return TIndexFileType::itCDX; }

 protected:
  void ReadNode(const TDBFIndexTag& tag, uint64_t offset, Node& node) const override;
  size_t NodeSize() const override { return 512; }
  bool Fits(const TDBFIndexTag& tag, const Node& node) const override;
  void WriteNode(const TDBFIndexTag& tag, uint64_t offset, const Node& node) override;
  bool WriteIfFits(const TDBFIndexTag& tag, uint64_t offset, const Node& node) override;
  void SetSibling(const TDBFIndexTag& tag, uint64_t offset, bool right, int64_t sibling) override;
  uint64_t AllocateNode(TDBFIndexTag& tag) override;
  void SetRoot(TDBFIndexTag& tag, uint64_t offset) override;

 private:
  // The node's 512 bytes into `buf`; false when a leaf's entries do not all fit.
  bool Lay(const TDBFIndexTag& tag, const Node& node, char* buf) const;
};

// Packs the leaf entries (keys of `kl` bytes, record numbers) into the 512-byte node `node`
// (header from byte 12 on, packed entries, key bytes from the end), as many as fit from the
// first; returns how many. Record-number bits follow `maxRecNo` (at least 16 bits); duplicate
// and trailing counts take the bit length of `kl`; `fill` is the trailing byte cut from keys
// (blank for character keys, zero otherwise). Attributes, count and siblings are the caller's.
size_t PackCdxLeaf(const char* keys, const uint32_t* recNos, size_t n, size_t kl, char fill, uint32_t maxRecNo,
                   char* node);

}  // namespace veltrastor
