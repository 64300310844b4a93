// The FoxPro single-tag index (".idx", uncompressed): a 512-byte header with the key and FOR
// expressions, then 512-byte nodes whose entries are the key and a big-endian pointer.
// Layout: docs/formats/dbf-index.md. Opened through TDBFIndexFile::Open.
#pragma once

#include "dbf/index/DbfIndexFile.h"

namespace veltrastor {

class TIDXFile : public TDBFIndexFile {
 public:
  // The one tag is named after the file (its name without folder). Throws FormatError
  // "TIDXFile.Open exception" (short header) and the damage TDBFIndexFile names.
  TIDXFile(const std::string& path, const TDBFDBase& table);
  TIndexFileType FileType() const override { return TIndexFileType::itIDX; }

 protected:
  void ReadNode(const TDBFIndexTag& tag, uint64_t offset, Node& node) const override;
  size_t NodeSize() const override { return 512; }
};

}  // namespace veltrastor
