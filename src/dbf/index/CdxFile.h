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
  TCDXFile(const std::string& path, const TDBFDBase& table);
  TIndexFileType FileType() const override { return TIndexFileType::itCDX; }

 protected:
  void ReadNode(const TDBFIndexTag& tag, uint64_t offset, Node& node) const override;
  size_t NodeSize() const override { return 512; }
};

}  // namespace veltrastor
