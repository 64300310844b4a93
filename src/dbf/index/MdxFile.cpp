#include "dbf/index/MdxFile.h"

#include <cstring>

#include "dbf/DbfTable.h"
#include "platform/Errors.h"

namespace veltrastor {

namespace {
uint32_t Le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
constexpr int kMaxTags = 48;
}  // namespace

TMDXFile::TMDXFile(const std::string& path, const TDBFDBase& table) : TDBFIndexFile(path) {
  unsigned char h[48] = {};
  ReadExact(0, h, 47, "TMDXFile.Open exception");
  const uint16_t blockPages = Le16(h + 20);
  if (blockPages == 0 || blockPages > 64) Fail(nullptr, "block size of " + std::to_string(blockPages) + " pages");
  blockBytes_ = size_t(blockPages) * 512;
  const unsigned tagSize = h[26];
  const unsigned used = Le16(h + 28);
  if (used > kMaxTags) Fail(nullptr, std::to_string(used) + " tags in use (at most 48)");
  if (used > 0 && tagSize < 32) Fail(nullptr, "tag entries of " + std::to_string(tagSize) + " bytes");
  lastUpdate_ = (1900 + h[44]) * 10000 + h[45] * 100 + h[46];
  const int tableDate = table.LastUpdate();
  if (used > 0 && lastUpdate_ < tableDate)
    Fail(nullptr, "the index is older than its table (index updated " + std::to_string(lastUpdate_) +
                      ", table " + std::to_string(tableDate) + ")");
  const size_t nameLen = table.DBFFormat() == TDBFFormat::dfdBaseVII ? 33 : 11;
  for (unsigned i = 0; i < used; ++i) {
    unsigned char e[64] = {};
    ReadExact(512 + uint64_t(i + 1) * tagSize, e, 32, "TMDXFile.Open tag exception");
    TDBFIndexTag tag;
    const size_t n = std::min<size_t>(nameLen, 28);
    tag.name.assign(reinterpret_cast<const char*>(e + 4), strnlen(reinterpret_cast<const char*>(e + 4), n));
    while (!tag.name.empty() && tag.name.back() == ' ') tag.name.pop_back();
    const uint32_t headerPage = Le32(e);
    tag.headerOffset = uint64_t(headerPage) * 512;
    unsigned char t[260] = {};
    if (headerPage == 0) Fail(&tag, "the tag header is at page 0");
    ReadExact(tag.headerOffset, t, sizeof t, "TIndexHeader exception");
    tag.root = uint64_t(Le32(t)) * 512;
    tag.keyLength = Le16(t + 12);
    TagLayout layout;
    layout.keyRecLen = Le16(t + 18);
    tag.unique = t[23] != 0 || (t[8] & 0x40) != 0;
    tag.descending = (t[8] & 0x08) != 0;
    tag.expression.assign(reinterpret_cast<const char*>(t + 24), strnlen(reinterpret_cast<const char*>(t + 24), 220));
    while (!tag.expression.empty() && tag.expression.back() == ' ') tag.expression.pop_back();
    // The FOR text is not kept in the tag header: a filtered tag is known by its flag alone.
    tag.hasFilter = t[245] != 0;
    char keyType = static_cast<char>(t[9]);
    if (keyType != 'C' && keyType != 'N' && keyType != 'D' && keyType != 'F' &&
        !(table.DBFFormat() == TDBFFormat::dfdBaseVII &&
          (keyType == 'I' || keyType == '+' || keyType == '@' || keyType == 'O')))
      Fail(&tag, std::string("Unknown fType ") + keyType);
    if (layout.keyRecLen < tag.keyLength + 4 || 8 + 2 * size_t(layout.keyRecLen) > blockBytes_)
      Fail(&tag, "key entries of " + std::to_string(layout.keyRecLen) + " bytes for keys of " +
                     std::to_string(tag.keyLength));
    Describe(tag, keyType, table);
    tags_.push_back(std::move(tag));
    layouts_.push_back(layout);
  }
}

void TMDXFile::ReadNode(const TDBFIndexTag& tag, uint64_t offset, Node& node) const {
  const TagLayout& layout = layouts_[static_cast<size_t>(&tag - tags_.data())];
  unsigned char buf[64 * 512];
  ReadExact(offset, buf, blockBytes_, "TMDXFile block exception");
  const uint32_t n = Le32(buf);
  const size_t krl = layout.keyRecLen;
  if (8 + size_t(n) * krl > blockBytes_)
    Fail(&tag, "a block at offset " + std::to_string(offset) + " claims " + std::to_string(n) + " keys");
  node.pointers.resize(n);
  node.keys.resize(size_t(n) * tag.keyLength);
  for (uint32_t i = 0; i < n; ++i) {
    const unsigned char* e = buf + 8 + size_t(i) * krl;
    node.pointers[i] = Le32(e);
    std::memcpy(node.keys.data() + size_t(i) * tag.keyLength, e + 4, tag.keyLength);
  }
  const size_t extra = 8 + size_t(n) * krl;
  node.lastChild = extra + 4 <= blockBytes_ ? Le32(buf + extra) : 0;
  node.leaf = node.lastChild == 0;
  if (!node.leaf) node.lastChild = static_cast<int64_t>(node.lastChild);
}

}  // namespace veltrastor
