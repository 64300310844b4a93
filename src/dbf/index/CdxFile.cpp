/*
 * Reads and writes a compound index made of 512-byte nodes. The constructor walks the tag
 * directory, which is itself a tree keyed by tag name, and loads each tag's header, key expression
 * and FOR expression. ReadNode decodes inner nodes as fixed entries and leaves as packed entries.
 * PackCdxLeaf packs leaves, and Fits and Lay use it to test and build a node image before
 * WriteIfFits or WriteNode store it. AllocateNode, SetSibling and SetRoot extend the file and
 * patch its links in place.
 */
#include "dbf/index/CdxFile.h"

#include <algorithm>
#include <cstring>

#include "dbf/DbfTable.h"
#include "platform/Errors.h"

namespace veltrastor {

namespace {
// Headers and sibling links are little-endian; inner-node record numbers and child offsets are
// big-endian.
uint32_t Le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Be32(const unsigned char* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
// One header read covers the tag fields in its first 512 bytes and the expression pool in the 512
// bytes after them.
constexpr size_t kHeader = 1024;

std::string Trimmed(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  return std::string(s);
}
}  // namespace

TCDXFile::TCDXFile(const std::string& path, const TDBFDBase& table, bool writable)
    : TDBFIndexFile(path, writable) {
  unsigned char h[kHeader];
  ReadExact(0, h, kHeader, "TCDXFile.Open exception");
  // The directory: a tree like any tag's, whose keys are the tag names and whose record
  // numbers are the offsets of the tags' headers.
  TDBFIndexTag directory;
  directory.name = "(tag directory)";
  directory.root = Le32(h);
  directory.keyLength = Le16(h + 12);
  directory.keyType = 'C';
  if (directory.keyLength == 0 || directory.keyLength > 240)
    Fail(&directory, "key length " + std::to_string(directory.keyLength));
  std::vector<std::pair<std::string, uint32_t>> entries;
  tags_.push_back(directory);  // walked as tag 0, then replaced by the tags it names
  // The callback returns false once more than 1000 names are held, and the check below then
  // rejects the file.
  ForEachKey(0, [&](uint32_t offset, std::string_view key) {
    entries.emplace_back(Trimmed(key), offset);
    return entries.size() <= 1000;
  });
  tags_.clear();
  if (entries.size() > 1000) Fail(&directory, "more than 1000 tags");
  for (const auto& [name, offset] : entries) {
    TDBFIndexTag tag;
    tag.name = name;
    tag.headerOffset = offset;
    // Tag headers lie on 512-byte boundaries, so an offset of 0 or one such as 700 counts as
    // damage.
    if (offset == 0 || offset % 512 != 0) Fail(&tag, "the tag header is at offset " + std::to_string(offset));
    unsigned char t[kHeader];
    ReadExact(offset, t, kHeader, "TCDXFile node exception");
    tag.root = Le32(t);
    tag.keyLength = Le16(t + 12);
    const uint8_t options = t[14];
    tag.unique = (options & 0x01) != 0;
    tag.descending = Le16(t + 502) != 0;
    tag.storedAscending = true;
    const unsigned exprLen = Le16(t + 504), filterLen = Le16(t + 506);
    // Both expressions share the 512-byte pool. strnlen reads at most length-1 bytes of each, so a
    // filter length of 0 or 1 gives no FOR condition.
    if (exprLen == 0 || exprLen > 512 || exprLen + size_t(filterLen) > 512)
      Fail(&tag, "expression lengths " + std::to_string(exprLen) + " and " + std::to_string(filterLen));
    const char* pool = reinterpret_cast<const char*>(t + 512);
    tag.expression = Trimmed(std::string_view(pool, strnlen(pool, exprLen - 1)));
    if (filterLen > 1)
      tag.filter = Trimmed(std::string_view(pool + exprLen, strnlen(pool + exprLen, filterLen - 1)));
    tag.hasFilter = !tag.filter.empty();
    Describe(tag, 0, table);
    if (tag.fieldNo >= 0 && table.Field(tag.fieldNo).nullable) tag.nullable = true;
    // An inner node must hold two entries of key plus 8 bytes after its 12-byte header, which caps
    // keys at 242 bytes: 12 + 2 × (242 + 8) = 512.
    if (12 + 2 * (size_t(tag.keyLength) + 8) > 512) Fail(&tag, "keys of " + std::to_string(tag.keyLength) + " bytes");
    tags_.push_back(std::move(tag));
  }
}

void TCDXFile::ReadNode(const TDBFIndexTag& tag, uint64_t offset, Node& node) const {
  unsigned char buf[512];
  ReadExact(offset, buf, sizeof buf, "TCDXFile node exception");
  // Attribute bit 0x01 marks the root and 0x02 a leaf. A sibling link of all ones means there is
  // none and becomes -1.
  const unsigned attr = Le16(buf);
  const unsigned n = Le16(buf + 2);
  const size_t kl = tag.keyLength;
  auto damaged = [&](const std::string& what) {
    Fail(&tag, "the node at offset " + std::to_string(offset) + " " + what);
  };
  node.leaf = (attr & 0x02) != 0;
  node.root = (attr & 0x01) != 0;
  const uint32_t left = Le32(buf + 4), right = Le32(buf + 8);
  node.left = left == 0xFFFFFFFFu ? -1 : int64_t(left);
  node.right = right == 0xFFFFFFFFu ? -1 : int64_t(right);
  node.lastChild = -1;
  node.pointers.resize(n);
  node.recNos.clear();
  node.keys.resize(n * kl);
  // Each inner entry is the key followed by a big-endian record number and child offset. The count
  // is checked against the node size before any entry is copied.
  if (!node.leaf) {
    const size_t step = kl + 8;
    if (12 + n * step > 512) damaged("claims " + std::to_string(n) + " keys");
    node.recNos.resize(n);
    for (unsigned i = 0; i < n; ++i) {
      const unsigned char* e = buf + 12 + i * step;
      std::memcpy(node.keys.data() + i * kl, e, kl);
      node.recNos[i] = Be32(e + kl);
      node.pointers[i] = Be32(e + kl + 4);
    }
    return;
  }
  // A packed leaf: per entry a little-endian number holding record number, duplicate count
  // (bytes shared with the previous key) and trailing count (fill bytes cut from the end);
  // the remaining key bytes stored from the node's end backwards.
  const uint32_t recMask = Le32(buf + 14);
  const unsigned dupMask = buf[18], trailMask = buf[19];
  const unsigned recBits = buf[20], dupBits = buf[21], bpe = buf[23];
  // The masks, bit widths and bytes per entry at bytes 14 to 23 are checked before use, because a
  // bad width would read entries past their bytes.
  if (bpe == 0 || bpe > 8 || recBits > 32 || recBits + dupBits + buf[22] > bpe * 8u)
    damaged("has an impossible entry layout");
  if (24 + size_t(n) * bpe > 512) damaged("claims " + std::to_string(n) + " keys");
  // The packer cut blanks from character keys and NULs from other keys, so the same fill is
  // restored here.
  const char fill = tag.keyType == 'C' ? ' ' : '\0';
  size_t end = 512;
  const size_t floor = 24 + size_t(n) * bpe;
  char* prev = nullptr;
  // Example with kl = 5: after "ABD  ", an entry with dup 2 and trail 2 takes the one fresh byte
  // "C" and rebuilds "ABC  ". In a leaf, pointers hold the record numbers.
  for (unsigned i = 0; i < n; ++i) {
    uint64_t v = 0;
    for (unsigned b = 0; b < bpe; ++b) v |= uint64_t(buf[24 + i * bpe + b]) << (8 * b);
    const uint32_t recNo = static_cast<uint32_t>(v & recMask);
    const size_t dup = (v >> recBits) & dupMask;
    const size_t trail = (v >> (recBits + dupBits)) & trailMask;
    if (dup + trail > kl || (i == 0 && dup > 0)) damaged("holds a key that does not unpack");
    const size_t fresh = kl - dup - trail;
    // Key bytes grow down from 512 while entries grow up from 24; floor stops the two from
    // overlapping.
    if (end < floor + fresh) damaged("holds more key bytes than it has room for");
    end -= fresh;
    char* key = node.keys.data() + i * kl;
    if (dup) std::memcpy(key, prev, dup);
    std::memcpy(key + dup, buf + end, fresh);
    std::memset(key + dup + fresh, fill, trail);
    node.pointers[i] = recNo;
    prev = key;
  }
}

// Packs as many keys as fit into one leaf image and returns that count, which callers compare with
// n. Bytes 0 to 11 are left for the caller to fill.
size_t PackCdxLeaf(const char* keys, const uint32_t* recNos, size_t n, size_t kl, char fill, uint32_t maxRecNo,
                   char* node) {
  // Example: kl = 10 needs 4 count bits, and maxRecNo 1000 needs 10 record bits (never fewer than
  // 8). 10 + 8 = 18 bits round up to bpe = 3, and the spare bits widen the record field to 24 - 8
  // = 16.
  unsigned countBits = 0;
  for (size_t v = kl; v; v >>= 1) ++countBits;
  unsigned recBits = 0;
  for (uint32_t v = std::max<uint32_t>(maxRecNo, 255); v; v >>= 1) ++recBits;
  const unsigned bpe = (recBits + 2 * countBits + 7) / 8;
  recBits = bpe * 8 - 2 * countBits;
  std::memset(node + 12, 0, 500);
  size_t count = 0, end = 512;
  const char* prev = nullptr;
  for (; count < n; ++count) {
    const char* key = keys + count * kl;
    size_t dup = 0, trail = 0;
    if (prev)
      while (dup < kl && key[dup] == prev[dup]) ++dup;
    while (trail < kl - dup && key[kl - 1 - trail] == fill) ++trail;
    const size_t fresh = kl - dup - trail;
    // Stops at the first entry whose slot and fresh bytes would not fit beside those already
    // stored.
    if (24 + (count + 1) * bpe + (512 - end) + fresh > 512) break;
    const uint64_t v = recNos[count] | (uint64_t(dup) << recBits) | (uint64_t(trail) << (recBits + countBits));
    for (unsigned b = 0; b < bpe; ++b) node[24 + count * bpe + b] = static_cast<char>(v >> (8 * b));
    end -= fresh;
    std::memcpy(node + end, key + dup, fresh);
    prev = key;
  }
  // A record width of 32 bits or more gets an all-ones 32-bit mask. The free space is written
  // little-endian at bytes 12 and 13.
  const uint64_t recMask = recBits >= 32 ? 0xFFFFFFFFu : (uint64_t(1) << recBits) - 1;
  const unsigned countMask = (1u << countBits) - 1;
  const size_t free = end - 24 - count * bpe;
  node[12] = static_cast<char>(free);
  node[13] = static_cast<char>(free >> 8);
  for (int i = 0; i < 4; ++i) node[14 + i] = static_cast<char>(recMask >> (8 * i));
  node[18] = static_cast<char>(countMask);
  node[19] = static_cast<char>(countMask);
  node[20] = static_cast<char>(recBits);
  node[21] = static_cast<char>(countBits);
  node[22] = static_cast<char>(countBits);
  node[23] = static_cast<char>(bpe);
  return count;
}

bool TCDXFile::Fits(const TDBFIndexTag& tag, const Node& node) const {
  // An inner node fits by arithmetic alone. A leaf fits only if a trial pack into scratch takes
  // every entry, because compression makes its size depend on the keys.
  if (!node.leaf) return 12 + node.Count() * (size_t(tag.keyLength) + 8) <= 512;
  char scratch[512];
  uint32_t maxRec = 0;
  for (uint32_t r : node.pointers) maxRec = std::max(maxRec, r);
  return PackCdxLeaf(node.keys.data(), node.pointers.data(), node.Count(), tag.keyLength,
                     tag.keyType == 'C' ? ' ' : '\0', maxRec, scratch) == node.Count();
}

bool TCDXFile::Lay(const TDBFIndexTag& tag, const Node& node, char* buf) const {
  std::memset(buf, 0, 512);
  const size_t kl = tag.keyLength;
  auto le32 = [&](size_t at, uint64_t v) {
    for (int i = 0; i < 4; ++i) buf[at + i] = static_cast<char>(v >> (8 * i));
  };
  auto be32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) buf[at + i] = static_cast<char>(v >> (8 * (3 - i)));
  };
  const unsigned attr = (node.leaf ? 2u : 0u) | (node.root ? 1u : 0u);
  buf[0] = static_cast<char>(attr);
  buf[2] = static_cast<char>(node.Count());
  buf[3] = static_cast<char>(node.Count() >> 8);
  le32(4, node.left < 0 ? 0xFFFFFFFFu : uint64_t(node.left));
  le32(8, node.right < 0 ? 0xFFFFFFFFu : uint64_t(node.right));
  if (node.leaf) {
    uint32_t maxRec = 0;
    for (uint32_t r : node.pointers) maxRec = std::max(maxRec, r);
    return PackCdxLeaf(node.keys.data(), node.pointers.data(), node.Count(), kl, tag.keyType == 'C' ? ' ' : '\0',
                       maxRec, buf) == node.Count();
  }
  if (!Fits(tag, node)) return false;
  for (size_t i = 0; i < node.Count(); ++i) {
    const size_t e = 12 + i * (kl + 8);
    std::memcpy(buf + e, node.keys.data() + i * kl, kl);
    be32(e + kl, i < node.recNos.size() ? node.recNos[i] : 0);
    be32(e + kl + 4, node.pointers[i]);
  }
  return true;
}

void TCDXFile::WriteNode(const TDBFIndexTag& tag, uint64_t offset, const Node& node) {
  if (!WriteIfFits(tag, offset, node))
    Fail(&tag, node.leaf ? "a leaf does not fit its node" : "an inner node does not fit");
}

bool TCDXFile::WriteIfFits(const TDBFIndexTag& tag, uint64_t offset, const Node& node) {
  CheckWritable(tag);
  char buf[512];
  // Nothing is written when the node does not fit, so the old node stays and the caller gets
  // false.
  if (!Lay(tag, node, buf)) return false;
  File().WriteAt(offset, buf, sizeof buf);
  return true;
}

void TCDXFile::SetSibling(const TDBFIndexTag& tag, uint64_t offset, bool right, int64_t sibling) {
  CheckWritable(tag);
  CheckNodeOffset(tag, offset);
  const uint32_t v = sibling < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(sibling);
  const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                              static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
  // Only the 4-byte link is patched: left at node byte 4, right at byte 8.
  File().WriteAt(offset + (right ? 8 : 4), b, 4);
}

uint64_t TCDXFile::AllocateNode(TDBFIndexTag& tag) {
  CheckWritable(tag);
  // New nodes go at the end, rounded up to 512, so a 1500-byte file gets its node at 1536; writing
  // the zeros extends the file.
  const uint64_t offset = (File().Size() + 511) / 512 * 512;
  char zero[512] = {};
  File().WriteAt(offset, zero, sizeof zero);
  return offset;
}

void TCDXFile::SetRoot(TDBFIndexTag& tag, uint64_t offset) {
  CheckWritable(tag);
  unsigned char b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(offset >> (8 * i));
  // The root is stored little-endian in the tag header's first 4 bytes, where the constructor
  // reads it.
  File().WriteAt(tag.headerOffset, b, 4);
  tag.root = offset;
}

}  // namespace veltrastor
