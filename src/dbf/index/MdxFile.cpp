/*
 * Opens a dBase production index and serves its B-tree blocks to the generic index code of
 * TDBFIndexFile. The constructor reads the file header, each tag-table entry and each tag header,
 * and checks them. For each tag it stores a TagLayout in layouts_ at the same position as the tag
 * in tags_; LayoutOf finds it from the tag's address, so every tag passed in must be an element of
 * tags_. The other methods read and write blocks, grow the file one block at a time through the
 * header's page count, and patch header fields in place.
 */
#include "dbf/index/MdxFile.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "dbf/DbfTable.h"
#include "platform/Errors.h"

namespace veltrastor {

namespace {
uint32_t Le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
constexpr int kMaxTags = 48;
}  // namespace

TMDXFile::TMDXFile(const std::string& path, const TDBFDBase& table, bool writable)
    : TDBFIndexFile(path, writable) {
  unsigned char h[48] = {};
  // Bytes 0..46 hold the block size in pages at 20, the tag entry size at 26, the tags in use at
  // 28 and the update date at 44..46.
  ReadExact(0, h, 47, "TMDXFile.Open exception");
  const uint16_t blockPages = Le16(h + 20);
  // ReadNode's stack buffer holds 64 pages, so larger blocks are refused.
  if (blockPages == 0 || blockPages > 64) Fail(nullptr, "block size of " + std::to_string(blockPages) + " pages");
  blockBytes_ = size_t(blockPages) * 512;
  const unsigned tagSize = h[26];
  const unsigned used = Le16(h + 28);
  if (used > kMaxTags) Fail(nullptr, std::to_string(used) + " tags in use (at most 48)");
  if (used > 0 && tagSize < 32) Fail(nullptr, "tag entries of " + std::to_string(tagSize) + " bytes");
  // The date is built as yyyymmdd. A header with tags in use must not be older than the table.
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
    // The name starts at byte 4 of a 32-byte read, so at most 28 bytes are taken, even for dBase
    // VII's 33-byte names.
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
    // The stored maximum, with 0 read as 0xFFFF, is capped by what a block holds; 1024-byte blocks
    // with 16-byte entries allow 63.
    layout.maxKeys = layout.keyRecLen ? std::min<uint32_t>(Le16(t + 14) ? Le16(t + 14) : 0xFFFF,
                                                           static_cast<uint32_t>((blockBytes_ - 12) / layout.keyRecLen))
                                      : 0;
    tag.unique = t[23] != 0 || (t[8] & 0x40) != 0;
    tag.descending = (t[8] & 0x08) != 0;
    tag.expression.assign(reinterpret_cast<const char*>(t + 24), strnlen(reinterpret_cast<const char*>(t + 24), 220));
    while (!tag.expression.empty() && tag.expression.back() == ' ') tag.expression.pop_back();
    // A filtered tag is marked here, its text kept further on in the block (where dBase and
    // the xBase libraries that follow it put it). Text that is missing there or that does not
    // read as a condition over the table leaves the condition unknown: the tag is then never
    // searched and its table not written.
    tag.hasFilter = t[245] != 0;
    // The text is read only when it lies inside the tag's block (762 + 220 = 982 of 1024 bytes)
    // and inside the file.
    if (tag.hasFilter && blockBytes_ >= kFilterAt + kFilterSize &&
        File().Size() >= tag.headerOffset + kFilterAt + kFilterSize) {
      char text[kFilterSize + 1] = {};
      ReadExact(tag.headerOffset + kFilterAt, text, kFilterSize, "TIndexHeader exception");
      std::string filter(text, strnlen(text, kFilterSize));
      while (!filter.empty() && filter.back() == ' ') filter.pop_back();
      try {
        TDBFExpression e;
        e.Parse(filter, table);
        // Only a condition of logical type is kept. A parse error or another result type leaves
        // hasFilter set and the filter empty.
        if (e.ResultType() == 'L') tag.filter = std::move(filter);
      } catch (const FormatError&) {
      }
    }
    char keyType = static_cast<char>(t[9]);
    if (keyType != 'C' && keyType != 'N' && keyType != 'D' && keyType != 'F' &&
        !(table.DBFFormat() == TDBFFormat::dfdBaseVII &&
          (keyType == 'I' || keyType == '+' || keyType == '@' || keyType == 'O')))
      Fail(&tag, std::string("Unknown fType ") + keyType);
    // An entry must hold the key and its 4-byte pointer, and a block must hold at least two
    // entries after its 8-byte head.
    if (layout.keyRecLen < tag.keyLength + 4 || 8 + 2 * size_t(layout.keyRecLen) > blockBytes_)
      Fail(&tag, "key entries of " + std::to_string(layout.keyRecLen) + " bytes for keys of " +
                     std::to_string(tag.keyLength));
    Describe(tag, keyType, table);
    tags_.push_back(std::move(tag));
    layouts_.push_back(layout);
  }
}

void TMDXFile::ReadNode(const TDBFIndexTag& tag, uint64_t offset, Node& node) const {
  const TagLayout& layout = LayoutOf(tag);
  unsigned char buf[64 * 512];
  ReadExact(offset, buf, blockBytes_, "TMDXFile block exception");
  const uint32_t n = Le32(buf);
  const size_t krl = layout.keyRecLen;
  // A count whose entries would overrun the block is reported as damage instead of being read.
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
  // The pointer after the last entry is an inner block's last child; zero, or no room left for it,
  // marks a leaf.
  node.lastChild = extra + 4 <= blockBytes_ ? Le32(buf + extra) : 0;
  node.leaf = node.lastChild == 0;
  if (!node.leaf) node.lastChild = static_cast<int64_t>(node.lastChild);
}

bool TMDXFile::Fits(const TDBFIndexTag& tag, const Node& node) const { return node.Count() <= LayoutOf(tag).maxKeys; }

void TMDXFile::WriteNode(const TDBFIndexTag& tag, uint64_t offset, const Node& node) {
  CheckWritable(tag);
  // A node with more entries than maxKeys is refused here rather than written past the block.
  if (!Fits(tag, node)) Fail(&tag, "a block does not fit");
  const TagLayout& layout = LayoutOf(tag);
  std::vector<char> buf(blockBytes_, '\0');
  auto le32 = [&](size_t at, uint64_t v) {
    for (int i = 0; i < 4; ++i) buf[at + i] = static_cast<char>(v >> (8 * i));
  };
  le32(0, node.Count());
  for (size_t i = 0; i < node.Count(); ++i) {
    const size_t e = 8 + i * layout.keyRecLen;
    le32(e, node.pointers[i]);
    std::memcpy(buf.data() + e + 4, node.keys.data() + i * tag.keyLength, tag.keyLength);
  }
  // After the last key: the last child of an inner block, zero in a leaf.
  le32(8 + node.Count() * layout.keyRecLen, node.leaf ? 0 : uint64_t(node.lastChild));
  File().WriteAt(offset, buf.data(), buf.size());
}

uint64_t TMDXFile::AllocateNode(TDBFIndexTag& tag) {
  CheckWritable(tag);
  // A new block at the header's page count, which grows by a block; the tag's header counts
  // it too and names it its last block.
  unsigned char h[4];
  // The page count at 32 is the next free page. It must lie at or past the end of the file, so no
  // existing block is overwritten.
  ReadExact(32, h, 4, "TMDXFile.Open exception");
  const uint32_t page = Le32(h);
  const uint64_t offset = uint64_t(page) * 512;
  if (offset < File().Size()) Fail(&tag, "the header's page count lies inside the file");
  std::vector<char> zero(blockBytes_, '\0');
  File().WriteAt(offset, zero.data(), zero.size());
  const uint32_t pages = static_cast<uint32_t>(blockBytes_ / 512);
  auto put32 = [&](uint64_t at, uint32_t v) {
    unsigned char b[4];
    for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
    File().WriteAt(at, b, 4);
  };
  // The header's page count and the tag's page count at +4 grow by the block's pages, and +252
  // records the new block's page; WriteMdx sets the same three fields.
  put32(32, page + pages);
  unsigned char t[8];
  ReadExact(tag.headerOffset, t, 8, "TIndexHeader exception");
  put32(tag.headerOffset + 4, Le32(t + 4) + pages);
  put32(tag.headerOffset + 252, page);
  return offset;
}

void TMDXFile::StampUpdate(int year, int month, int day) {
  const unsigned char b[3] = {static_cast<unsigned char>(year - 1900), static_cast<unsigned char>(month),
                              static_cast<unsigned char>(day)};
  // Three bytes at 44: year minus 1900, month and day, as the constructor reads them.
  File().WriteAt(44, b, 3);
}

void TMDXFile::SetRoot(TDBFIndexTag& tag, uint64_t offset) {
  CheckWritable(tag);
  unsigned char b[4];
  // The offset is divided by 512 and stored as a page number in the tag header's first four bytes.
  const uint32_t page = static_cast<uint32_t>(offset / 512);
  for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(page >> (8 * i));
  File().WriteAt(tag.headerOffset, b, 4);
  tag.root = offset;
}

}  // namespace veltrastor
