/*
 * Builds CDX, IDX and MDX index files entirely in a std::string, then hands the bytes to Save,
 * which writes them through a temporary file and renames it over the target. Each writer first
 * checks its tags with CheckTag. It then lays out leaves in full nodes from keys the caller has
 * already ordered, and builds inner levels bottom-up until one node is left. Last, it patches
 * header fields that are only known once the tree is appended, such as the root offset, file size
 * and page counts. A Level carries each node's offset and last key from one pass to the next.
 */
#include "dbf/index/IndexFileWriter.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "dbf/index/CdxFile.h"
#include "dbf/index/MdxFile.h"
#include "platform/Errors.h"

namespace veltrastor {

namespace {

constexpr size_t kCdxNode = 512;
constexpr size_t kMdxBlock = 1024;  // two 512-byte pages

// Writes the low 16 bits little-endian; higher bits of `v` are dropped.
void Le16(std::string& f, size_t at, uint32_t v) {
  f[at] = static_cast<char>(v);
  f[at + 1] = static_cast<char>(v >> 8);
}
void Le32(std::string& f, size_t at, uint64_t v) {
  for (int i = 0; i < 4; ++i) f[at + i] = static_cast<char>(v >> (8 * i));
}
// Big-endian, the form CDX and IDX tree entries use for record numbers and child offsets;
// 0x01020304 lands as bytes 01 02 03 04.
void Be32(std::string& f, size_t at, uint64_t v) {
  for (int i = 0; i < 4; ++i) f[at + i] = static_cast<char>(v >> (8 * (3 - i)));
}
// Returns where the new zeroed span starts, so a node can be filled in place. A later append may
// reallocate the string, so callers keep offsets, never pointers.
uint64_t Append(std::string& file, size_t bytes) {
  uint64_t at = file.size();
  file.append(bytes, '\0');
  return at;
}

// Writes `bytes` to `path` through a temporary file beside it.
void Save(const std::string& path, const std::string& bytes) {
  // `path` is only touched by the rename, after every byte was written and the file closed. A
  // failed write removes the partial temporary and leaves any existing file as it was.
  const std::string temp = path + ".tmp";
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) throw IoError("Cannot create file \"" + temp + "\": " + std::strerror(errno));
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (std::fclose(f) != 0 || !ok) {
    std::remove(temp.c_str());
    throw IoError("Cannot write file \"" + temp + "\"");
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    throw IoError("Cannot replace file \"" + path + "\": " + std::strerror(errno));
  }
}

// One level of a tree being built: per node its offset, last key and last record number.
struct Level {
  // offsets: absolute byte offsets of the nodes in file order. lastKeys: their last keys
  // concatenated, kl bytes each, so node j's key starts at j*kl. lastRecNos: filled only where
  // inner entries need record numbers.
  std::vector<uint64_t> offsets;
  std::string lastKeys;
  std::vector<uint32_t> lastRecNos;
};

// Links the nodes of a CDX level as siblings and marks a lone node as the root.
void LinkCdxLevel(std::string& file, const Level& level) {
  // The previous sibling goes at +4 and the next at +8, with 0xFFFFFFFF at either end; nodes at
  // 1536, 2048 and 2560 give the middle one 1536 and 2560. A level of one node is the root, so bit
  // 0 of its attribute byte is set.
  for (size_t i = 0; i < level.offsets.size(); ++i) {
    const size_t at = level.offsets[i];
    Le32(file, at + 4, i ? level.offsets[i - 1] : 0xFFFFFFFFu);
    Le32(file, at + 8, i + 1 < level.offsets.size() ? level.offsets[i + 1] : 0xFFFFFFFFu);
    if (level.offsets.size() == 1) file[at] = static_cast<char>(file[at] | 1);
  }
}

// The inner levels of a CDX or IDX tree over `level` (its leaves), up to one root; returns
// the root's offset. An entry: the child's largest key, with `recNos` its record number (BE;
// .idx inner nodes keep none), and the child's offset (BE).
uint64_t AddInnerLevels(std::string& file, Level level, size_t kl, bool recNos) {
  // An inner entry is the key plus a 4-byte offset, plus 4 more for the record number in CDX. With
  // kl 10 that is 18 bytes, so (512-12)/18 = 27 children per node; IDX's 14-byte entries give 35.
  const size_t step = kl + (recNos ? 8 : 4);
  const size_t perNode = (kCdxNode - 12) / step;
  // With fewer than two children per node a level would never shrink, and the loop below could not
  // end.
  if (perNode < 2) throw Error("A key of " + std::to_string(kl) + " bytes does not fit an index node");
  // Each pass puts up to perNode consecutive nodes under one new node. For example, 100 leaves at
  // 27 per node give 4 inner nodes (27, 27, 27, 19), then one root. A single leaf skips the loop
  // and is itself the root.
  while (level.offsets.size() > 1) {
    Level up;
    for (size_t first = 0; first < level.offsets.size(); first += perNode) {
      const size_t count = std::min(perNode, level.offsets.size() - first);
      const uint64_t at = Append(file, kCdxNode);
      // The attribute at +0 of an inner node stays 0; only the count at +2 is set, and entries
      // start at +12, after the sibling pointers.
      Le16(file, at + 2, static_cast<uint32_t>(count));
      for (size_t k = 0; k < count; ++k) {
        const size_t e = at + 12 + k * step;
        file.replace(e, kl, level.lastKeys, (first + k) * kl, kl);
        if (recNos) Be32(file, e + kl, level.lastRecNos[first + k]);
        Be32(file, e + step - 4, level.offsets[first + k]);
      }
      up.offsets.push_back(at);
      // The separator passed up is the last key of the group's last child, which is its largest
      // because keys arrive sorted.
      up.lastKeys.append(level.lastKeys, (first + count - 1) * kl, kl);
      if (recNos) up.lastRecNos.push_back(level.lastRecNos[first + count - 1]);
    }
    LinkCdxLevel(file, up);
    level = std::move(up);
  }
  return level.offsets.front();
}

// A CDX tree of packed leaves and plain inner nodes; returns the root's offset.
uint64_t WriteCdxTree(std::string& file, const std::string& keys, const std::vector<uint32_t>& recNos, size_t kl,
                      char fill) {
  // maxRec, the largest record number of the tag, is passed to PackCdxLeaf with every leaf.
  const size_t n = recNos.size();
  uint32_t maxRec = 0;
  for (uint32_t r : recNos) maxRec = std::max(maxRec, r);
  Level level;
  size_t i = 0;
  // This is a do-while so that an empty tag still gets one empty leaf, which becomes the root;
  // such a leaf adds no last key.
  do {
    const uint64_t at = Append(file, kCdxNode);
    // PackCdxLeaf returns how many of the remaining keys it fitted into this 512-byte node. Zero
    // with keys left means not even one fits, and `i` would never advance.
    const size_t count =
        PackCdxLeaf(keys.data() + i * kl, recNos.data() + i, n - i, kl, fill, maxRec, file.data() + at);
    if (count == 0 && i < n) throw Error("A key of " + std::to_string(kl) + " bytes does not fit a CDX leaf");
    // Leaves get attribute 2 and their count here; LinkCdxLevel then adds the sibling pointers
    // and, for a lone leaf, the root bit.
    Le16(file, at, 2);
    Le16(file, at + 2, static_cast<uint32_t>(count));
    i += count;
    level.offsets.push_back(at);
    if (count) {
      level.lastKeys.append(keys, (i - 1) * kl, kl);
      level.lastRecNos.push_back(recNos[i - 1]);
    }
  } while (i < n);
  LinkCdxLevel(file, level);
  return AddInnerLevels(file, std::move(level), kl, true);
}

// `named`: the file keeps the tag's name (a .idx file does not).
void CheckTag(const TIndexTagData& t, bool named = true) {
  // Key lengths must be 1 to 240 bytes, and keys must hold exactly keyLength bytes per record
  // number; 3 records of a 10-byte key need 30 bytes.
  if (t.keyLength == 0 || t.keyLength > 240)
    throw Error("Index tag " + t.name + ": key length " + std::to_string(t.keyLength));
  if (t.keys.size() != size_t(t.keyLength) * t.recNos.size())
    throw Error("Index tag " + t.name + ": the keys do not match the record numbers");
  if (named && (t.name.empty() || t.name.size() > 10))
    throw Error("Index tag \"" + t.name + "\": a name of 1 to 10 characters");
}

}  // namespace

std::string CharKey(std::string_view text, uint32_t keyLength) {
  // "AB" with keyLength 4 gives "AB  ", and "ABCDEF" gives "ABCD".
  std::string k(keyLength, ' ');
  std::memcpy(k.data(), text.data(), std::min<size_t>(keyLength, text.size()));
  return k;
}

bool DBaseNumeric(std::string_view text, unsigned char* out) {
  // The 12 bytes are an exponent byte, a sign/scale byte, then 20 BCD digits in 10 bytes. For
  // "-12.50": digits 1250, two integer digits and two decimals; dropping the trailing zero leaves
  // 125. Byte 0 is 0x34+2 = 0x36, byte 1 is 0x80 | 2<<2 | 1 = 0x89, and bytes 2 and 3 are 0x12 and
  // 0x50.
  std::memset(out, 0, 12);
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  std::string digits;
  int intDigits = 0, decimals = 0;
  bool point = false;
  for (char c : text) {
    if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9') {
      digits += c;
      if (point) ++decimals;
      else ++intDigits;
    } else {
      return false;
    }
  }
  // Text with no digit at all ("", "-", ".") is refused; a second point already failed in the
  // loop.
  if (digits.empty()) return false;
  // 0.d1d2... x 10^exponent with d1 the first digit that is not zero.
  size_t lead = 0;
  while (lead < digits.size() && digits[lead] == '0') ++lead;
  // Leading zeros lower the exponent. "0.05" has one integer digit and digits 005, so lead is 2
  // and the exponent is 1-2 = -1; the stored digit 5 reads as 0.5 x 10^-1.
  int exponent = intDigits - static_cast<int>(lead);
  digits.erase(0, lead);
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  if (digits.size() > 20) return false;
  // Zero in any spelling ("0", "-0.00") ends up with exponent 0, no digits and, by the line below,
  // no sign bit.
  if (digits.empty()) exponent = 0;
  out[0] = static_cast<unsigned char>(0x34 + exponent);
  // The decimal count is clamped to 31 so it stays in bits 2 to 6; bit 0 is always set.
  out[1] = static_cast<unsigned char>((negative && !digits.empty() ? 0x80 : 0) | (std::min(decimals, 31) << 2) | 1);
  for (size_t i = 0; i < digits.size(); ++i)
    out[2 + i / 2] |= static_cast<unsigned char>((digits[i] - '0') << (i % 2 ? 0 : 4));
  return true;
}

void TIndexFileWriter::WriteCdx(const std::string& path, const std::vector<TIndexTagData>& tags) {
  // The first 1024 bytes are the tag directory's own header, filled in at the end once the
  // directory tree's root is known.
  std::string file(1024, '\0');
  std::vector<std::pair<std::string, uint32_t>> directory;
  for (const TIndexTagData& t : tags) {
    CheckTag(t);
    // Each tag gets a 1024-byte header followed directly by its tree; the header's offset becomes
    // the tag's entry in the directory.
    const uint64_t header = Append(file, 1024);
    // The expression and the FOR text, each with a terminating zero, share the 512 bytes from
    // header+512.
    if (t.expression.size() + t.filter.size() + 2 > 512) throw Error("Index tag " + t.name + ": expressions too long");
    // Character keys are padded with blanks, and keys of every other type with zero bytes.
    const uint64_t root = WriteCdxTree(file, t.keys, t.recNos, t.keyLength, t.keyType == 'C' ? ' ' : '\0');
    Le32(file, header, root);
    Le32(file, header + 4, 0xFFFFFFFFu);
    Le16(file, header + 12, t.keyLength);
    file[header + 14] = static_cast<char>(0x60 | (t.unique ? 0x01 : 0) | (t.filter.empty() ? 0 : 0x08));
    file[header + 15] = 1;
    Le16(file, header + 502, t.descending ? 1 : 0);
    Le16(file, header + 504, static_cast<uint32_t>(t.expression.size() + 1));
    Le16(file, header + 506, static_cast<uint32_t>(t.filter.size() + 1));
    Le16(file, header + 510, static_cast<uint32_t>(t.expression.size() + 1));
    file.replace(header + 512, t.expression.size(), t.expression);
    file.replace(header + 512 + t.expression.size() + 1, t.filter.size(), t.filter);
    std::string name = t.name;
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    directory.emplace_back(name, static_cast<uint32_t>(header));
  }
  // The directory is itself a CDX tree, so its keys must ascend; the pairs sort by upper-cased
  // name, then by offset.
  std::sort(directory.begin(), directory.end());
  std::string names;
  std::vector<uint32_t> offsets;
  for (const auto& [name, offset] : directory) {
    names += CharKey(name, 10);
    offsets.push_back(offset);
  }
  // Each directory key is the name blank-padded to 10 bytes, and the tag header's offset takes the
  // record-number slot.
  const uint64_t root = WriteCdxTree(file, names, offsets, 10, ' ');
  Le32(file, 0, root);
  Le32(file, 4, 0xFFFFFFFFu);
  Le16(file, 12, 10);
  file[14] = static_cast<char>(0xE0);
  file[15] = 1;
  Le16(file, 504, 1);
  Le16(file, 506, 1);
  Le16(file, 510, 1);
  Save(path, file);
}

void TIndexFileWriter::WriteIdx(const std::string& path, const TIndexTagData& t) {
  CheckTag(t, false);
  // The expression from byte 16 and the filter from byte 236 must each leave room for a
  // terminating zero inside the 512-byte header.
  if (t.expression.size() > 219 || t.filter.size() > 219) throw Error("Index tag " + t.name + ": expressions too long");
  const size_t kl = t.keyLength;
  // Nodes are uncompressed, key plus 4-byte record number; kl 10 gives 500/14 = 35 entries per
  // node.
  const size_t perNode = (kCdxNode - 12) / (kl + 4);
  if (perNode < 2) throw Error("A key of " + std::to_string(kl) + " bytes does not fit an IDX node");
  std::string file(kCdxNode, '\0');
  // Leaves: key and record number (BE) per entry; inner nodes: each child's largest key and
  // its offset (BE).
  Level level;
  const size_t n = t.recNos.size();
  size_t i = 0;
  // As in CDX, an empty tag yields one empty leaf, which becomes the root.
  do {
    const size_t count = std::min(perNode, n - i);
    const uint64_t at = Append(file, kCdxNode);
    Le16(file, at, 2);
    Le16(file, at + 2, static_cast<uint32_t>(count));
    for (size_t k = 0; k < count; ++k) {
      const size_t e = at + 12 + k * (kl + 4);
      file.replace(e, kl, t.keys, (i + k) * kl, kl);
      Be32(file, e + kl, t.recNos[i + k]);
    }
    i += count;
    level.offsets.push_back(at);
    if (count) level.lastKeys.append(t.keys, (i - 1) * kl, kl);
  } while (i < n);
  LinkCdxLevel(file, level);
  Le32(file, 0, AddInnerLevels(file, std::move(level), kl, false));
  Le32(file, 4, 0xFFFFFFFFu);
  // Byte 8 holds the total file size, which is only known once every node has been appended.
  Le32(file, 8, file.size());
  Le16(file, 12, static_cast<uint32_t>(kl));
  file[14] = static_cast<char>((t.unique ? 0x01 : 0) | (t.filter.empty() ? 0 : 0x08));
  file.replace(16, t.expression.size(), t.expression);
  file.replace(236, t.filter.size(), t.filter);
  Save(path, file);
}

void TIndexFileWriter::WriteMdx(const std::string& path, const std::string& tableName, int updated,
                                const std::vector<TIndexTagData>& tags) {
  // At most 47 tags are written. Their 32-byte entries start at 512+32, and the slot at 512 stays
  // empty.
  if (tags.size() > 47) throw Error("Too much indexes");
  // These four pages are the header page, then the tag table from byte 512.
  std::string file(4 * 512, '\0');  // the header and the tag table
  // `updated` is yyyymmdd. It is split here and stored both at bytes 1..3 and at 44..46; TMDXFile
  // reads 44..46 and compares it with the table's date.
  const int year = updated / 10000, month = updated / 100 % 100, day = updated % 100;
  for (size_t ti = 0; ti < tags.size(); ++ti) {
    const TIndexTagData& t = tags[ti];
    CheckTag(t);
    if (t.expression.size() > 219) throw Error("Index tag " + t.name + ": expression too long");
    const size_t kl = t.keyLength;
    // An entry is the 4-byte pointer plus the key, rounded up to a multiple of 4. kl 10 gives krl
    // 16, so (1024-12)/16 = 63 entries per block.
    const size_t krl = (kl + 4 + 3) / 4 * 4;
    const size_t maxKeys = (kMdxBlock - 12) / krl;
    if (maxKeys < 3) throw Error("Index tag " + t.name + ": keys too long for a block");
    const uint64_t header = Append(file, kMdxBlock);
    // firstBlock is the tag's first tree block, directly after its header block.
    const uint64_t firstBlock = file.size();
    // Leaves: record number and key per entry, a zero pointer after the last.
    Level level;
    const size_t n = t.recNos.size();
    size_t i = 0;
    do {
      const size_t count = std::min(maxKeys, n - i);
      const uint64_t at = Append(file, kMdxBlock);
      // A leaf starts with its count, and its entries start at +8 as record number then key. The 4
      // bytes after the last entry stay zero, which TMDXFile::ReadNode takes as a leaf.
      Le32(file, at, count);
      for (size_t k = 0; k < count; ++k) {
        const size_t e = at + 8 + k * krl;
        Le32(file, e, t.recNos[i + k]);
        file.replace(e + 4, kl, t.keys, (i + k) * kl, kl);
      }
      level.offsets.push_back(at);
      if (count) level.lastKeys.append(t.keys, (i + count - 1) * kl, kl);
      i += count;
    } while (i < n);
    // Inner blocks: per child but the last its page and its largest key; the last child's
    // page after the last key.
    while (level.offsets.size() > 1) {
      Level up;
      for (size_t first = 0; first < level.offsets.size(); first += maxKeys) {
        const size_t count = std::min(maxKeys, level.offsets.size() - first);
        const uint64_t at = Append(file, kMdxBlock);
        // An inner block with count children stores count-1 keys. Three children give P0 K0 P1 K1
        // P2 with count field 2. ReadNode reads P2, the pointer after the last key, as lastChild,
        // and a nonzero value marks the block as inner.
        Le32(file, at, count - 1);
        for (size_t k = 0; k < count; ++k) {
          const size_t e = at + 8 + k * krl;
          // Pointers are page numbers, offset/512, which TMDXFile::ChildOffset multiplies back.
          Le32(file, e, level.offsets[first + k] / 512);
          if (k + 1 < count) file.replace(e + 4, kl, level.lastKeys, (first + k) * kl, kl);
        }
        up.offsets.push_back(at);
        up.lastKeys.append(level.lastKeys, (first + count - 1) * kl, kl);
      }
      level = std::move(up);
    }
    Le32(file, header, level.offsets.front() / 512);
    // This is the number of pages from the tag's header to the current end; TMDXFile::AllocateNode
    // adds to this field later.
    Le32(file, header + 4, (file.size() - header) / 512);
    file[header + 8] = static_cast<char>(0x10 | (t.descending ? 0x08 : 0) | (t.unique ? 0x40 : 0));
    file[header + 9] = t.keyType;
    Le16(file, header + 12, static_cast<uint32_t>(kl));
    Le16(file, header + 14, static_cast<uint32_t>(maxKeys));
    Le16(file, header + 18, static_cast<uint32_t>(krl));
    file[header + 20] = 1;
    file[header + 23] = t.unique ? 0x40 : 0;
    file.replace(header + 24, t.expression.size(), t.expression);
    if (!t.filter.empty()) {
      // The FOR condition: its mark, and its text further on in the tag header's block.
      if (t.filter.size() > TMDXFile::kFilterSize - 1) throw Error("Index tag " + t.name + ": FOR condition too long");
      file[header + 245] = 1;
      file.replace(header + TMDXFile::kFilterAt, t.filter.size(), t.filter);
    }
    file[header + 246] = 1;
    Le32(file, header + 248, firstBlock / 512);
    // This is the page of the tag's last block; AllocateNode overwrites it with each new block.
    Le32(file, header + 252, (file.size() - kMdxBlock) / 512);
    // The tag table's entry.
    const size_t e = 512 + (ti + 1) * 32;
    Le32(file, e, header / 512);
    file.replace(e + 4, std::min<size_t>(t.name.size(), 10), t.name, 0, 10);
    // The entry's flag byte repeats the flags written at header+8.
    file[e + 15] = file[header + 8];
    file[e + 19] = 2;
    file[e + 20] = t.keyType;
  }
  file[0] = 2;
  file[1] = static_cast<char>(year - 1900);
  file[2] = static_cast<char>(month);
  file[3] = static_cast<char>(day);
  file.replace(4, std::min<size_t>(tableName.size(), 15), tableName, 0, 15);
  // The reader parses these fields: block size in pages at 20 (TMDXFile accepts 1 to 64), the tag
  // entry size at 26 and the tag count at 28.
  Le16(file, 20, 2);
  Le16(file, 22, kMdxBlock);
  file[24] = 1;
  file[25] = 48;
  file[26] = 32;
  Le16(file, 28, static_cast<uint32_t>(tags.size()));
  // The page count at 32 is the next free page, where TMDXFile::AllocateNode appends its first
  // block.
  Le32(file, 32, file.size() / 512);
  file[44] = static_cast<char>(year - 1900);
  file[45] = static_cast<char>(month);
  file[46] = static_cast<char>(day);
  Save(path, file);
}

}  // namespace veltrastor
