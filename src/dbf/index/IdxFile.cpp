/*
 * Reads and writes the uncompressed FoxPro .idx, whose one tag is described from the 512-byte
 * header. ReadNode decodes a 512-byte node into the shared Node form that the base class walks and
 * searches. The writing hooks put nodes, sibling links, the end-of-file offset and the root offset
 * back in the same layout, each after CheckWritable. Header fields and node links are
 * little-endian, while entry pointers are big-endian.
 */
#include "dbf/index/IdxFile.h"

#include <cstring>

#include "dbf/DbfTable.h"
#include "platform/Errors.h"

namespace veltrastor {

namespace {
// Le32 and Be32 cast the top byte to uint32_t, so a shift into bit 31 cannot overflow int.
uint32_t Le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint32_t Be32(const unsigned char* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
void PutLe32(char* p, uint64_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>(v >> (8 * i));
}
constexpr unsigned kCompact = 0x20;  // header option: nodes packed as in a .cdx file
// Stops at the first NUL within `n` bytes, then drops trailing spaces.
std::string CText(const unsigned char* p, size_t n) {
  std::string s(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), n));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}
}  // namespace

TIDXFile::TIDXFile(const std::string& path, const TDBFDBase& table, bool writable)
    : TDBFIndexFile(path, writable) {
  unsigned char h[512] = {};
  ReadExact(0, h, sizeof h, "TIDXFile.Open exception");
  TDBFIndexTag tag;
  size_t slash = path.find_last_of('/');
  tag.name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  tag.headerOffset = 0;
  if ((h[14] & kCompact) != 0)
    throw FormatError("Index file \"" + path + "\" is a compact .idx, which this program does not read");
  // Header layout: root offset at 0, end-of-file offset at 8, key length at 12, options at 14, key
  // expression at 16, FOR condition at 236.
  tag.root = Le32(h);
  tag.keyLength = static_cast<uint32_t>(h[12] | h[13] << 8);
  tag.unique = (h[14] & 0x01) != 0;
  tag.expression = CText(h + 16, 220);
  tag.filter = CText(h + 236, 220);
  tag.hasFilter = !tag.filter.empty();
  Describe(tag, 0, table);
  // A node must hold two entries beside its 12-byte head: key length 250 gives 12 + 2 * 254 = 520
  // > 512 and fails, while 248 gives exactly 512. This runs after Describe, so a bad expression is
  // reported first.
  if (12 + 2 * (size_t(tag.keyLength) + 4) > 512) Fail(&tag, "keys of " + std::to_string(tag.keyLength) + " bytes");
  tags_.push_back(std::move(tag));
}

void TIDXFile::ReadNode(const TDBFIndexTag& tag, uint64_t offset, Node& node) const {
  unsigned char buf[512];
  ReadExact(offset, buf, sizeof buf, "TIDXFile node exception");
  const unsigned attr = buf[0] | buf[1] << 8;
  const unsigned n = buf[2] | buf[3] << 8;
  const size_t kl = tag.keyLength, step = kl + 4;
  // With keyLength 10 (step 14), at most 35 entries fit: 12 + 35 * 14 = 502.
  if (12 + n * step > 512)
    Fail(&tag, "a node at offset " + std::to_string(offset) + " claims " + std::to_string(n) + " keys");
  node.leaf = (attr & 0x02) != 0;
  node.root = (attr & 0x01) != 0;
  const uint32_t left = Le32(buf + 4), right = Le32(buf + 8);
  // 0xFFFFFFFF on disk means no sibling, kept as -1 in Node.
  node.left = left == 0xFFFFFFFFu ? -1 : int64_t(left);
  node.right = right == 0xFFFFFFFFu ? -1 : int64_t(right);
  node.recNos.clear();
  node.lastChild = -1;
  node.pointers.resize(n);
  node.keys.resize(n * kl);
  for (unsigned i = 0; i < n; ++i) {
    const unsigned char* e = buf + 12 + i * step;
    std::memcpy(node.keys.data() + i * kl, e, kl);
    node.pointers[i] = Be32(e + kl);
  }
}

bool TIDXFile::Fits(const TDBFIndexTag& tag, const Node& node) const {
  return 12 + node.Count() * (size_t(tag.keyLength) + 4) <= 512;
}

void TIDXFile::WriteNode(const TDBFIndexTag& tag, uint64_t offset, const Node& node) {
  if (!WriteIfFits(tag, offset, node)) Fail(&tag, "a node does not fit");
}

bool TIDXFile::WriteIfFits(const TDBFIndexTag& tag, uint64_t offset, const Node& node) {
  CheckWritable(tag);
  if (!Fits(tag, node)) return false;
  char buf[512] = {};
  const size_t kl = tag.keyLength;
  // Bit 1 marks a leaf and bit 0 the root, as ReadNode decodes them.
  buf[0] = static_cast<char>((node.leaf ? 2 : 0) | (node.root ? 1 : 0));
  buf[2] = static_cast<char>(node.Count());
  buf[3] = static_cast<char>(node.Count() >> 8);
  PutLe32(buf + 4, node.left < 0 ? 0xFFFFFFFFu : uint64_t(node.left));
  PutLe32(buf + 8, node.right < 0 ? 0xFFFFFFFFu : uint64_t(node.right));
  for (size_t i = 0; i < node.Count(); ++i) {
    char* e = buf + 12 + i * (kl + 4);
    std::memcpy(e, node.keys.data() + i * kl, kl);
    const uint32_t p = node.pointers[i];
    // Most significant byte first, the order Be32 reads.
    for (int b = 0; b < 4; ++b) e[kl + b] = static_cast<char>(p >> (8 * (3 - b)));
  }
  File().WriteAt(offset, buf, sizeof buf);
  return true;
}

void TIDXFile::SetSibling(const TDBFIndexTag& tag, uint64_t offset, bool right, int64_t sibling) {
  CheckWritable(tag);
  CheckNodeOffset(tag, offset);
  char b[4];
  PutLe32(b, sibling < 0 ? 0xFFFFFFFFu : uint64_t(sibling));
  File().WriteAt(offset + (right ? 8 : 4), b, 4);
}

uint64_t TIDXFile::AllocateNode(TDBFIndexTag& tag) {
  CheckWritable(tag);
  // Rounds the size up to a node boundary (1500 becomes 1536), writes a zeroed node there, then
  // sets the header's end-of-file offset past it.
  const uint64_t offset = (File().Size() + 511) / 512 * 512;
  char zero[512] = {};
  File().WriteAt(offset, zero, sizeof zero);
  char end[4];
  PutLe32(end, offset + 512);
  File().WriteAt(8, end, 4);
  return offset;
}

void TIDXFile::SetRoot(TDBFIndexTag& tag, uint64_t offset) {
  CheckWritable(tag);
  char b[4];
  PutLe32(b, offset);
  // Both the header and tag.root change, so later descents start at the new root.
  File().WriteAt(0, b, 4);
  tag.root = offset;
}

}  // namespace veltrastor
