/*
 * Shared reading and maintenance of the B-trees in .mdx, .cdx and .idx index files. The open
 * functions pick the format by file extension; each format supplies node reading, writing, fitting
 * and allocation through virtual methods, and this code walks, searches, inserts into and removes
 * from the trees of tags_. Every search builds a path of nodes from a tag's root down to a leaf.
 * Insert and Remove edit those in-memory copies and write the changed levels back leaf first,
 * splitting a node that no longer fits and removing an emptied one from its parent. An inner key
 * is the largest key of its child's subtree; in .mdx inner nodes the last child sits in lastChild
 * with no key. Malformed trees raise FormatError through Fail.
 */
#include "dbf/index/DbfIndexFile.h"

#include <algorithm>

#include "dbf/DbfTable.h"
#include "dbf/index/CdxFile.h"
#include "dbf/index/IdxFile.h"
#include "dbf/index/IndexKeys.h"
#include "dbf/index/MdxFile.h"
#include "platform/Errors.h"
#include "platform/Text.h"

namespace veltrastor {

namespace {
// Upper bound on tree depth; a deeper path is treated as a damaged or cyclic tree.
constexpr size_t kMaxDepth = 64;
}  // namespace

// The file is opened here; Reload may drop it later, and File reopens it on demand.
TDBFIndexFile::TDBFIndexFile(const std::string& path, bool writable)
    : writable_(writable), path_(path), file_(std::make_unique<TDBFFile>(path, writable)) {}

// Reopens the file lazily after Reload has released it, with the same path and writability.
TDBFFile& TDBFIndexFile::File() const {
  if (!file_) file_ = std::make_unique<TDBFFile>(path_, writable_);
  return *file_;
}

TDBFIndexFile::~TDBFIndexFile() = default;

// The undo can put back an older root pointer, so each tag's root is reread after rolling back.
void TDBFIndexFile::Undo(TDBFFileUndo& undo, const TDBFFileUndo::Level& level) {
  undo.Undo(File(), level);
  Reload();
}

// The undo object is taken from the old file before that file is destroyed, then handed to the
// reopened one. Each tag's root is the 32-bit little-endian value at its headerOffset, turned into
// a byte offset by ChildOffset; e.g. the bytes 02 00 00 00 read as 2.
void TDBFIndexFile::Reload() {
  TDBFFileUndo* undo = file_ ? file_->Undo() : nullptr;
  file_.reset();
  File().SetUndo(undo);
  for (TDBFIndexTag& tag : tags_) {
    unsigned char b[4];
    ReadExact(tag.headerOffset, b, 4, "TIndexHeader exception");
    tag.root = ChildOffset(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
  }
}

// Picks the format from the last four characters of the path in any case, so "TABLE.CDX" opens as
// CDX; a path shorter than four characters matches no format and throws.
std::unique_ptr<TDBFIndexFile> TDBFIndexFile::OpenForUpdate(const std::string& path, const TDBFDBase& table) {
  std::string ext = path.size() >= 4 ? LowerCase(path.substr(path.size() - 4)) : std::string();
  if (ext == ".mdx") return std::make_unique<TMDXFile>(path, table, true);
  if (ext == ".cdx") return std::make_unique<TCDXFile>(path, table, true);
  if (ext == ".idx") return std::make_unique<TIDXFile>(path, table, true);
  throw FormatError("Index file \"" + path + "\": only .mdx, .cdx and .idx files are updated");
}

std::unique_ptr<TDBFIndexFile> TDBFIndexFile::Open(const std::string& path, const TDBFDBase& table) {
  std::string ext = path.size() >= 4 ? LowerCase(path.substr(path.size() - 4)) : std::string();
  if (ext == ".mdx") return std::make_unique<TMDXFile>(path, table);
  if (ext == ".cdx") return std::make_unique<TCDXFile>(path, table);
  if (ext == ".idx") return std::make_unique<TIDXFile>(path, table);
  throw FormatError("Index file \"" + path + "\": not an index kind this program reads (.mdx, .cdx, .idx)");
}

const char* TDBFIndexFile::ProductionIndexExt(const TDBFDBase& table) {
  switch (table.DBFFormat()) {
    case TDBFFormat::dfdBaseIV: case TDBFFormat::dfdBaseV: case TDBFFormat::dfdBaseVII: return ".mdx";
    case TDBFFormat::dfFoxPro2: case TDBFFormat::dfVisualFoxPro: case TDBFFormat::dfCodebase: return ".cdx";
    default: return "";
  }
}

// Returns null when the format has no production index or when bit 0x01 of the table flags is
// clear. When the flag is set but no sibling file with the extension is found, it also returns
// null and, if `missing` is given, fills it with a message instead of throwing.
std::unique_ptr<TDBFIndexFile> TDBFIndexFile::OpenProductionIndex(const TDBFDBase& table, std::string* missing) {
  const std::string ext = ProductionIndexExt(table);
  if (ext.empty() || (table.TableFlags() & 0x01) == 0) return nullptr;
  std::string path = FindSiblingFile(table.FileName(), ext);
  if (path.empty()) {
    if (missing)
      *missing = "The table " + table.FileName() + " announces a production index, but its " + ext +
                 " file is missing: the table is read without it";
    return nullptr;
  }
  return Open(path, table);
}

// Tag names are compared with SameText; the first match wins, and -1 means no tag matched.
int TDBFIndexFile::GetIndexNo(std::string_view name) const {
  for (size_t i = 0; i < tags_.size(); ++i)
    if (SameText(tags_[i].name, name)) return static_cast<int>(i);
  return -1;
}

// The key expressions of all tags, sorted, with identical texts listed once.
std::vector<std::string> TDBFIndexFile::GetIndexFields() const {
  std::vector<std::string> out;
  for (const auto& t : tags_) out.push_back(t.expression);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Empty for a tag whose key is not a single field; otherwise the field name as the table spells
// it, taken from the parsed root.
std::string TDBFIndexFile::GetIndexExpressionFieldName(int idxNo) const {
  const TDBFIndexTag& t = Tag(idxNo);
  return t.fieldNo >= 0 ? t.parsed.Root().text : std::string();
}

// The range test never computes offset + length, which could overflow. An offset past the end, too
// few bytes after it, or a short read all throw `what`.
void TDBFIndexFile::ReadExact(uint64_t offset, void* buffer, size_t length, const char* what) const {
  if (offset > File().Size() || File().Size() - offset < length || File().ReadAt(offset, buffer, length) != length)
    throw FormatError(std::string(what) + " (index file \"" + FileName() + "\")");
}

// Example message: Damaged index: key length 0 (index file "a.cdx", tag NAME).
void TDBFIndexFile::Fail(const TDBFIndexTag* tag, const std::string& what) const {
  std::string where = "index file \"" + FileName() + "\"";
  if (tag) where += ", tag " + tag->name;
  throw FormatError("Damaged index: " + what + " (" + where + ")");
}

// Offset 0 is refused, and every node must start on a 512-byte boundary and lie wholly inside the
// file; e.g. with a 2048-byte file and 512-byte nodes, offset 1536 passes and 2048 fails.
void TDBFIndexFile::CheckNodeOffset(const TDBFIndexTag& tag, uint64_t offset) const {
  if (offset == 0 || offset % 512 != 0 || offset > File().Size() || File().Size() - offset < NodeSize())
    Fail(&tag, "a node at offset " + std::to_string(offset) + " lies outside the file");
}

// Parse errors are rethrown as damage to this tag. A key type stated by the file wins; otherwise
// it comes from the expression, with V read as C and F as N. Key lengths outside 1..240 are
// refused.
void TDBFIndexFile::Describe(TDBFIndexTag& tag, char keyType, const TDBFDBase& table) {
  try {
    tag.parsed.Parse(tag.expression, table);
  } catch (const FormatError& e) {
    Fail(&tag, std::string("the key expression does not parse: ") + e.what());
  }
  if (!tag.filter.empty()) {
    try {
      tag.parsedFilter.Parse(tag.filter, table);
    } catch (const FormatError& e) {
      Fail(&tag, std::string("the FOR condition does not parse: ") + e.what());
    }
  }
  tag.fieldNo = tag.parsed.FieldNo();
  if (keyType) {
    tag.keyType = keyType;
  } else {
    char t = tag.parsed.ResultType();
    tag.keyType = t == 'V' ? 'C' : t == 'F' ? 'N' : t;
  }
  if (tag.keyLength == 0 || tag.keyLength > 240) Fail(&tag, "key length " + std::to_string(tag.keyLength));
}

void TDBFIndexFile::ForEachKey(int idxNo, const Visit& visit) const { Walk(Tag(idxNo), nullptr, nullptr, visit); }

void TDBFIndexFile::Scan(int idxNo, const KeyTest& before, const KeyTest& after, const Visit& visit) const {
  Walk(Tag(idxNo), &before, &after, visit);
}

// Visits entries from the first key for which `before` is false until `after` turns true or
// `visit` returns false; a null test leaves that side of the range open. The path holds one Level
// per tree level, each with the position being followed.
void TDBFIndexFile::Walk(const TDBFIndexTag& tag, const KeyTest* before, const KeyTest* after,
                         const Visit& visit) const {
  struct Level {
    Node node;
    size_t pos = 0;
  };
  std::vector<Level> path;
  path.reserve(8);
  // No walk can read more nodes than the file holds, so more reads than that mean some node was
  // reached twice.
  const uint64_t maxNodes = File().Size() / NodeSize() + 1;
  uint64_t visited = 0;
  const size_t kl = tag.keyLength;
  auto key = [&](const Node& n, size_t i) { return std::string_view(n.keys).substr(i * kl, kl); };
  // Each read checks the visit count, the depth and the offset, then pushes the node onto the path
  // and checks that its keys take exactly Count() × keyLength bytes.
  auto read = [&](uint64_t offset) -> Level& {
    if (++visited > maxNodes) Fail(&tag, "the tree's links form a loop");
    if (path.size() >= kMaxDepth) Fail(&tag, "the tree is deeper than " + std::to_string(kMaxDepth) + " levels");
    CheckNodeOffset(tag, offset);
    path.emplace_back();
    ReadNode(tag, offset, path.back().node);
    const Node& n = path.back().node;
    if (n.keys.size() != n.Count() * kl) Fail(&tag, "a node's keys do not match its entries");
    return path.back();
  };
  // The child of an inner node at `pos`; false when there is none.
  auto child = [&](const Node& n, size_t pos, uint64_t& out) {
    // A position past the keyed entries means lastChild, which counts only when it is positive.
    if (pos < n.Count()) out = ChildOffset(n.pointers[pos]);
    else if (pos == n.Count() && n.lastChild > 0) out = ChildOffset(static_cast<uint32_t>(n.lastChild));
    else return false;
    return true;
  };

  // Down to the leaf that holds the first entry of the range. An inner key is the largest key
  // of its child's subtree: the first child whose key is not before the range.
  uint64_t offset = tag.root;
  for (;;) {
    Level& level = read(offset);
    const Node& n = level.node;
    size_t pos = 0;
    // Binary search for the first key not before the range, which needs `before` to be true for a
    // prefix of the node's keys; e.g. keys [B, D, F] with before = key < C give pos 1.
    if (before) {
      size_t lo = 0, hi = n.Count();
      while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if ((*before)(key(n, mid))) lo = mid + 1;
        else hi = mid;
      }
      pos = lo;
    }
    level.pos = pos;
    if (n.leaf) break;
    if (!child(n, pos, offset)) {
      if (pos == 0 && n.Count() == 0 && n.lastChild <= 0) return;  // an empty tag
      if (pos >= n.Count()) return;  // every key lies before the range
      Fail(&tag, "an inner node without a child pointer");
    }
  }
  // Along the leaves, climbing to the next subtree at each leaf's end.
  for (;;) {
    Level& leaf = path.back();
    const Node& n = leaf.node;
    // Each entry is tested against `after` before it is visited; the first key past the range ends
    // the walk.
    for (; leaf.pos < n.Count(); ++leaf.pos) {
      std::string_view k = key(n, leaf.pos);
      if (after && (*after)(k)) return;
      if (n.pointers[leaf.pos] == 0) Fail(&tag, "an entry names record 0");
      if (!visit(n.pointers[leaf.pos], k)) return;
    }
    // The leaf is done: climb until an ancestor has a later child, then descend to that subtree's
    // leftmost leaf.
    path.pop_back();
    uint64_t next = 0;
    while (!path.empty()) {
      Level& up = path.back();
      ++up.pos;
      if (child(up.node, up.pos, next)) break;
      path.pop_back();
    }
    // No ancestor has a later child, so the last leaf has been read.
    if (path.empty()) return;
    for (;;) {  // the leftmost leaf below `next`
      Level& level = read(next);
      level.pos = 0;
      if (level.node.leaf) break;
      if (!child(level.node, 0, next)) Fail(&tag, "an inner node without a child pointer");
    }
  }
}

// ---------------------------------------------------------------------------------------
// Maintenance: B-tree insertion and removal over the formats' nodes. Inner keys are the
// largest key of their child's subtree (MDX: the last child has none stored).

bool TDBFIndexFile::Fits(const TDBFIndexTag&, const Node&) const { return false; }

// The base Fits returns false, so a format that does not override it makes every Store split.
bool TDBFIndexFile::WriteIfFits(const TDBFIndexTag& tag, uint64_t offset, const Node& node) {
  if (!Fits(tag, node)) return false;
  WriteNode(tag, offset, node);
  return true;
}
// The base write only refuses a read-only index; the formats write the bytes.
void TDBFIndexFile::WriteNode(const TDBFIndexTag& tag, uint64_t, const Node&) { CheckWritable(tag); }

// Rereads the node from the file, changes one link and writes the whole node back; `right` chooses
// which link.
void TDBFIndexFile::SetSibling(const TDBFIndexTag& tag, uint64_t offset, bool right, int64_t sibling) {
  Node n;
  ReadNode(tag, offset, n);
  (right ? n.right : n.left) = sibling;
  WriteNode(tag, offset, n);
}
uint64_t TDBFIndexFile::AllocateNode(TDBFIndexTag& tag) {
  CheckWritable(tag);
  return 0;
}
void TDBFIndexFile::SetRoot(TDBFIndexTag& tag, uint64_t) { CheckWritable(tag); }

void TDBFIndexFile::CheckWritable(const TDBFIndexTag& tag) const {
  if (!writable_) Fail(&tag, "the index is open for reading only");
}

// Keys of .mdx tags with type N, F, D or O compare by the numbers KeyNumber decodes, when both
// decode. All other keys compare bytewise over at most keyLength bytes, so a key that is a prefix
// of the other compares equal. The sign flips for a descending tag unless storedAscending is set.
int TDBFIndexFile::CompareKeys(int idxNo, std::string_view a, std::string_view b) const {
  const TDBFIndexTag& tag = Tag(idxNo);
  int c = 0;
  long double x = 0, y = 0;
  const bool byValue = FileType() == TIndexFileType::itMDX &&
                       (tag.keyType == 'N' || tag.keyType == 'F' || tag.keyType == 'D' || tag.keyType == 'O');
  if (byValue && KeyNumber(tag, FileType(), a, x) && KeyNumber(tag, FileType(), b, y)) {
    c = x < y ? -1 : x > y ? 1 : 0;
  } else {
    const int m = std::memcmp(a.data(), b.data(), std::min<size_t>({a.size(), b.size(), tag.keyLength}));
    c = m < 0 ? -1 : m > 0 ? 1 : 0;
  }
  return tag.descending && !tag.storedAscending ? -c : c;
}

void TDBFIndexFile::Descend(const TDBFIndexTag& tag, std::string_view key, uint32_t recNo,
                            std::vector<Step>& path) const {
  // The tag's number is its place in tags_, so `tag` must be an element of tags_.
  const int idxNo = static_cast<int>(&tag - tags_.data());
  const size_t kl = tag.keyLength;
  path.clear();
  uint64_t offset = tag.root;
  for (;;) {
    if (path.size() >= kMaxDepth) Fail(&tag, "the tree is deeper than " + std::to_string(kMaxDepth) + " levels");
    CheckNodeOffset(tag, offset);
    path.emplace_back();
    Step& step = path.back();
    step.offset = offset;
    ReadNode(tag, offset, step.node);
    const Node& n = step.node;
    if (n.keys.size() != n.Count() * kl) Fail(&tag, "a node's keys do not match its entries");
    // The first entry not before (key, recNo).
    size_t lo = 0, hi = n.Count();
    while (lo < hi) {
      const size_t mid = (lo + hi) / 2;
      const int c = CompareKeys(idxNo, std::string_view(n.keys).substr(mid * kl, kl), key);
      // An inner node without recNos compares as UINT32_MAX, so the search stops at the first
      // equal key and never passes a child that may hold (key, recNo). In a leaf, the pointers are
      // the record numbers.
      const uint32_t r = n.leaf ? n.pointers[mid] : mid < n.recNos.size() ? n.recNos[mid] : UINT32_MAX;
      if (c < 0 || (c == 0 && r < recNo)) lo = mid + 1;
      else hi = mid;
    }
    step.pos = lo;
    if (n.leaf) return;
    // Past every stored key: .mdx follows lastChild, while other formats enter the last child and
    // step pos back to it, so a new largest key lands in the rightmost leaf; e.g. inner keys [B,
    // D] and key E give lo 2, then child 1 with pos 1.
    if (lo == n.Count()) {
      if (n.lastChild > 0) offset = ChildOffset(static_cast<uint32_t>(n.lastChild));
      else if (n.Count() > 0) offset = ChildOffset(n.pointers[--step.pos]);  // beyond the largest key
      else Fail(&tag, "an inner node without children");
    } else {
      offset = ChildOffset(n.pointers[lo]);
    }
  }
}

// Moves the path to the next leaf on the right, found through the parents rather than sibling
// links; returns false when the leaf was the last. Levels below the climbed ancestor are read
// fresh from the file.
bool TDBFIndexFile::NextLeaf(const TDBFIndexTag& tag, std::vector<Step>& path) const {
  path.pop_back();
  while (!path.empty()) {
    Step& up = path.back();
    // An ancestor with a child after the one followed ends the climb.
    if (up.pos + 1 < ChildCount(up.node)) break;
    path.pop_back();
  }
  if (path.empty()) return false;
  ++path.back().pos;
  for (;;) {
    const Node& n = path.back().node;
    const size_t pos = path.back().pos;
    // A position past the keyed entries selects the .mdx lastChild.
    const uint64_t offset = ChildOffset(pos < n.Count() ? n.pointers[pos] : static_cast<uint32_t>(n.lastChild));
    if (path.size() >= kMaxDepth) Fail(&tag, "the tree is deeper than " + std::to_string(kMaxDepth) + " levels");
    CheckNodeOffset(tag, offset);
    path.emplace_back();
    path.back().offset = offset;
    ReadNode(tag, offset, path.back().node);
    if (path.back().node.leaf) return true;
    if (ChildCount(path.back().node) == 0)
      Fail(&tag, "an inner node without children");
  }
}

bool TDBFIndexFile::Locate(const TDBFIndexTag& tag, std::string_view key, uint32_t recNo,
                           std::vector<Step>& path) const {
  const int idxNo = static_cast<int>(&tag - tags_.data());
  const size_t kl = tag.keyLength;
  // From the first entry of the key on: among equal keys the record numbers need not be in
  // order (MDX inner blocks keep no record numbers to steer by).
  Descend(tag, key, 0, path);
  // Each step moves to another leaf, so more steps than the file has nodes means the leaf chain
  // loops.
  for (uint64_t steps = 0; steps <= File().Size() / NodeSize(); ++steps) {
    Step& leaf = path.back();
    for (; leaf.pos < leaf.node.Count(); ++leaf.pos) {
      const int c = CompareKeys(idxNo, std::string_view(leaf.node.keys).substr(leaf.pos * kl, kl), key);
      // A larger key means the run of equal keys has ended without the record.
      if (c > 0) return false;
      if (c == 0 && leaf.node.pointers[leaf.pos] == recNo) return true;
    }
    if (!NextLeaf(tag, path)) return false;
  }
  Fail(&tag, "the tree's links form a loop");
}

bool TDBFIndexFile::Find(int idxNo, std::string_view key, uint32_t recNo) const {
  std::vector<Step> path;
  return Locate(Tag(idxNo), key, recNo, path);
}

// Writes `key` as the largest key into each ancestor above `level` along the path and marks it
// dirty. It stops at the first ancestor whose followed child is not its last, because that
// ancestor's largest key lies in a later child.
void TDBFIndexFile::RaiseMax(const TDBFIndexTag& tag, std::vector<Step>& path, size_t level, std::string_view key,
                             uint32_t recNo, std::vector<bool>& dirty) const {
  const size_t kl = tag.keyLength;
  for (size_t l = level; l-- > 0;) {
    Node& parent = path[l].node;
    const size_t pos = path[l].pos;
    if (pos >= parent.Count()) continue;  // MDX: the last child's largest key is not stored
    parent.keys.replace(pos * kl, kl, key);
    if (pos < parent.recNos.size()) parent.recNos[pos] = recNo;
    dirty[l] = true;
    if (pos + 1 < ChildCount(parent)) return;  // the parent's largest is another's
  }
}

void TDBFIndexFile::Insert(int idxNo, std::string_view key, uint32_t recNo) {
  TDBFIndexTag& tag = tags_[static_cast<size_t>(idxNo)];
  CheckWritable(tag);
  if (key.size() != tag.keyLength) Fail(&tag, "a key of " + std::to_string(key.size()) + " bytes to insert");
  std::vector<Step> path;
  Descend(tag, key, recNo, path);
  // MDX inner blocks keep no record numbers: the descent ends in the first leaf of a run of
  // equal keys, and the entry may belong in a later leaf, after smaller record numbers.
  while (path.back().pos == path.back().node.Count()) {
    std::vector<Step> next = path;
    if (!NextLeaf(tag, next)) break;
    const Node& n = next.back().node;
    size_t pos = 0;
    while (pos < n.Count() && n.pointers[pos] < recNo &&
           CompareKeys(idxNo, std::string_view(n.keys).substr(pos * tag.keyLength, tag.keyLength), key) == 0)
      ++pos;
    if (pos == 0) break;
    next.back().pos = pos;
    path = std::move(next);
  }
  Step& leaf = path.back();
  leaf.node.pointers.insert(leaf.node.pointers.begin() + static_cast<std::ptrdiff_t>(leaf.pos), recNo);
  leaf.node.keys.insert(leaf.pos * tag.keyLength, key);
  std::vector<bool> dirty(path.size(), false);
  // A new last entry is the leaf's new largest key, so the ancestors must learn it.
  if (leaf.pos + 1 == leaf.node.Count()) RaiseMax(tag, path, path.size() - 1, key, recNo, dirty);
  dirty.back() = true;
  // Levels are stored leaf first, so a split that adds a key to a parent's in-memory copy is in
  // place before that parent is written.
  for (size_t l = path.size(); l-- > 0;)
    if (dirty[l]) Store(tag, path, l);
}

// Writes the node at `level` when it fits. Otherwise it splits the node in two and links the new
// node after it among its siblings. It then either puts a new root over both halves or adds the
// new node to the parent and stores the parent in turn.
void TDBFIndexFile::Store(TDBFIndexTag& tag, std::vector<Step>& path, size_t level) {
  const size_t kl = tag.keyLength;
  Step& step = path[level];
  Node& node = step.node;
  if (WriteIfFits(tag, step.offset, node)) return;
  // Split: the first half stays, the second moves to a fresh node.
  Node right;
  right.leaf = node.leaf;
  const bool mdxInner = !node.leaf && node.lastChild > 0;
  const size_t total = ChildCount(node);
  // E.g. a leaf of 5 entries keeps 3 and moves 2; an .mdx inner node of 4 keys plus lastChild has
  // 5 children, keeps 3 and moves 2.
  const size_t keep = mdxInner ? (total + 1) / 2 : (node.Count() + 1) / 2;  // children (MDX inner) or entries
  std::string leftMax;
  uint32_t leftMaxRec = 0;
  if (mdxInner) {
    // Children 0..keep-1 stay; child keep-1 becomes the left node's last child, its stored
    // key the left node's largest.
    leftMax = node.keys.substr((keep - 1) * kl, kl);
    right.pointers.assign(node.pointers.begin() + static_cast<std::ptrdiff_t>(keep), node.pointers.end());
    right.keys = node.keys.substr(keep * kl);
    right.lastChild = node.lastChild;
    // In that example the left node keeps keys and pointers 0 and 1, takes child 2 as lastChild
    // and gives key 2 as leftMax; the right node gets pointer and key 3 with the old lastChild.
    node.lastChild = node.pointers[keep - 1];
    node.pointers.resize(keep - 1);
    node.keys.resize((keep - 1) * kl);
  } else {
    right.pointers.assign(node.pointers.begin() + static_cast<std::ptrdiff_t>(keep), node.pointers.end());
    right.keys = node.keys.substr(keep * kl);
    if (!node.recNos.empty())
      right.recNos.assign(node.recNos.begin() + static_cast<std::ptrdiff_t>(keep), node.recNos.end());
    node.pointers.resize(keep);
    node.keys.resize(keep * kl);
    if (!node.recNos.empty()) node.recNos.resize(keep);
    leftMax = node.keys.substr((keep - 1) * kl, kl);
    // The record number paired with leftMax: the leaf entry's own, an inner node's stored one, or
    // 0 where inner nodes keep none.
    leftMaxRec = node.leaf ? node.pointers.back() : node.recNos.empty() ? 0 : node.recNos.back();
    right.lastChild = node.lastChild;  // -1 or 0
  }
  const uint64_t rightOffset = AllocateNode(tag);
  const bool wasRoot = level == 0;
  right.root = false;
  node.root = false;
  // The new node sits between this node and its old right neighbour in the sibling chain.
  right.left = static_cast<int64_t>(step.offset);
  right.right = node.right;
  if (node.right >= 0) {  // the old right neighbour now follows the new node
    SetSibling(tag, static_cast<uint64_t>(node.right), false, static_cast<int64_t>(rightOffset));
  }
  node.right = static_cast<int64_t>(rightOffset);
  // Both halves are checked before either is written.
  if (!Fits(tag, node) || !Fits(tag, right)) Fail(&tag, "a node does not fit even when split");
  WriteNode(tag, step.offset, node);
  WriteNode(tag, rightOffset, right);
  const bool pages = FileType() == TIndexFileType::itMDX;  // MDX pointers count 512-byte pages
  const uint32_t leftPtr = static_cast<uint32_t>(pages ? step.offset / 512 : step.offset);
  const uint32_t rightPtr = static_cast<uint32_t>(pages ? rightOffset / 512 : rightOffset);
  if (wasRoot) {
    // A new root over the two halves.
    Node root;
    root.leaf = false;
    root.root = true;
    const uint64_t rootOffset = AllocateNode(tag);
    // An .mdx root holds one key with the right half as lastChild. The other formats store both
    // halves with their largest keys: keys [leftMax, rightMax] over pointers [left, right].
    if (FileType() == TIndexFileType::itMDX) {
      root.pointers = {leftPtr};
      root.keys = leftMax;
      root.lastChild = rightPtr;
    } else {
      const std::string rightMax = right.keys.substr((right.Count() - 1) * kl, kl);
      root.pointers = {leftPtr, rightPtr};
      root.keys = leftMax + rightMax;
      if (right.leaf || !right.recNos.empty())  // .idx inner nodes keep none
        root.recNos = {leftMaxRec, right.leaf ? right.pointers.back() : right.recNos.back()};
    }
    WriteNode(tag, rootOffset, root);
    SetRoot(tag, rootOffset);
    return;
  }
  // The parent learns of the new node right after the one split.
  Node& parent = path[level - 1].node;
  const size_t pos = path[level - 1].pos;
  // The old key at pos still names the largest key of the whole former node, which now belongs to
  // the right half, so it moves to pos + 1 and pos takes leftMax; e.g. parent keys [D, K] with
  // child 0 split into [A, B] and [C, D] become [B, D, K].
  if (pos < parent.Count()) {
    parent.pointers.insert(parent.pointers.begin() + static_cast<std::ptrdiff_t>(pos + 1), rightPtr);
    parent.keys.insert((pos + 1) * kl, parent.keys.substr(pos * kl, kl));  // the right half keeps the old largest
    if (!parent.recNos.empty())
      parent.recNos.insert(parent.recNos.begin() + static_cast<std::ptrdiff_t>(pos + 1), parent.recNos[pos]);
    parent.keys.replace(pos * kl, kl, leftMax);
    if (!parent.recNos.empty()) parent.recNos[pos] = leftMaxRec;
  } else {  // MDX: the split node was the parent's last child
    parent.pointers.push_back(leftPtr);
    parent.keys += leftMax;
    parent.lastChild = rightPtr;
  }
  // The parent may now overflow and split in turn, possibly up to the root.
  Store(tag, path, level - 1);
}

void TDBFIndexFile::RemoveChild(TDBFIndexTag& tag, std::vector<Step>& path, size_t level) {
  // The node at path[level + 1] is empty: its parent (path[level]) forgets it.
  const size_t kl = tag.keyLength;
  Step& step = path[level];
  Node& n = step.node;
  const Node& gone = path[level + 1].node;
  if (gone.left >= 0) {  // CDX: the neighbours link past it
    SetSibling(tag, static_cast<uint64_t>(gone.left), true, gone.right);
  }
  if (gone.right >= 0) {
    SetSibling(tag, static_cast<uint64_t>(gone.right), false, gone.left);
  }
  // A keyed child loses its pointer, its key and any record number; a position past the keyed
  // entries is the .mdx lastChild.
  const size_t pos = step.pos;
  if (pos < n.Count()) {
    n.pointers.erase(n.pointers.begin() + static_cast<std::ptrdiff_t>(pos));
    n.keys.erase(pos * kl, kl);
    if (!n.recNos.empty()) n.recNos.erase(n.recNos.begin() + static_cast<std::ptrdiff_t>(pos));
  } else if (n.Count() > 0) {  // MDX: the last child goes; the one before takes its place
    n.lastChild = n.pointers.back();
    n.pointers.pop_back();
    n.keys.resize(n.keys.size() - kl);
  } else {
    n.lastChild = 0;
  }
  const size_t left = ChildCount(n);
  // An inner node left without children is removed from its own parent in turn.
  if (left == 0 && level > 0) {
    RemoveChild(tag, path, level - 1);
    return;
  }
  if (level == 0 && left == 1) {  // a root with one child: the child becomes the root
    const uint64_t child = ChildOffset(n.Count() ? n.pointers[0] : static_cast<uint32_t>(n.lastChild));
    Node only;
    // The promoted child is reread from the file and marked as root before the tag's root pointer
    // moves to it.
    ReadNode(tag, child, only);
    only.root = true;
    WriteNode(tag, child, only);
    SetRoot(tag, child);
    return;
  }
  if (level == 0 && left == 0) {  // the tag is empty: the root becomes an empty leaf
    n = Node();
    n.leaf = true;
    n.root = true;
  }
  WriteNode(tag, step.offset, n);
  // The largest key of this node changed when its last keyed child went.
  if (level > 0 && pos >= n.Count() && n.Count() > 0 && n.lastChild <= 0) {
    std::vector<bool> dirty(path.size(), false);
    // The node's new last key, with its record number where one is kept, goes up to the ancestors,
    // which are written here because this node is already stored.
    RaiseMax(tag, path, level, n.keys.substr((n.Count() - 1) * kl, kl), n.recNos.empty() ? 0 : n.recNos.back(),
             dirty);
    for (size_t l = level; l-- > 0;)
      if (dirty[l]) WriteNode(tag, path[l].offset, path[l].node);
  }
}

// Removes the entry with exactly this key and record number; returns false, with nothing written,
// when the key length differs or no such entry exists.
bool TDBFIndexFile::Remove(int idxNo, std::string_view key, uint32_t recNo) {
  TDBFIndexTag& tag = tags_[static_cast<size_t>(idxNo)];
  CheckWritable(tag);
  std::vector<Step> path;
  if (key.size() != tag.keyLength || !Locate(tag, key, recNo, path)) return false;
  const size_t kl = tag.keyLength;
  const size_t level = path.size() - 1;
  Node& leaf = path.back().node;
  const size_t pos = path.back().pos;
  leaf.pointers.erase(leaf.pointers.begin() + static_cast<std::ptrdiff_t>(pos));
  leaf.keys.erase(pos * kl, kl);
  // An emptied leaf below the root leaves the tree through its parent; an emptied root leaf stays
  // as an empty leaf.
  if (leaf.Count() == 0 && level > 0) {
    RemoveChild(tag, path, level - 1);
    return true;
  }
  std::vector<bool> dirty(path.size(), false);
  // A leaf that lost its largest key: the ancestors learn the new one.
  if (pos == leaf.Count() && leaf.Count() > 0)
    RaiseMax(tag, path, level, leaf.keys.substr((leaf.Count() - 1) * kl, kl), leaf.pointers.back(), dirty);
  // Merge with the right neighbour under the same parent when both fit in one node.
  if (level > 0) {
    Step& up = path[level - 1];
    const size_t total = ChildCount(up.node);
    // Only a neighbour under the same parent is considered, so a leaf that is its parent's last
    // child is not merged.
    if (up.pos + 1 < total) {
      const uint32_t next = up.pos + 1 < up.node.Count() ? up.node.pointers[up.pos + 1]
                                                         : static_cast<uint32_t>(up.node.lastChild);
      const uint64_t rightOffset = ChildOffset(next);
      Node right;
      ReadNode(tag, rightOffset, right);
      Node merged = leaf;
      merged.pointers.insert(merged.pointers.end(), right.pointers.begin(), right.pointers.end());
      merged.keys += right.keys;
      merged.right = right.right;
      // Only a leaf neighbour whose entries fit in one node together with this leaf's is merged;
      // otherwise the leaf is written as it is.
      if (right.leaf && Fits(tag, merged)) {
        leaf = std::move(merged);
        if (up.pos + 1 < up.node.Count()) {  // the merged leaf's largest key is the neighbour's
          up.node.keys.replace(up.pos * kl, kl, up.node.keys.substr((up.pos + 1) * kl, kl));
          if (!up.node.recNos.empty()) up.node.recNos[up.pos] = up.node.recNos[up.pos + 1];
        }
        // The merged leaf is written before RemoveChild runs, because RemoveChild's SetSibling
        // rereads it from the file to link it past the removed neighbour.
        WriteNode(tag, path[level].offset, leaf);
        // The parent forgets the right neighbour; the merged leaf took its largest key.
        up.pos += 1;
        Step gone;
        gone.node = std::move(right);
        gone.offset = rightOffset;
        path.push_back(std::move(gone));  // `up` and `leaf` are not used past here
        // RaiseMax above could only have changed the parent here, because this leaf is not its
        // parent's last child; RemoveChild carries on with that same parent copy.
        RemoveChild(tag, path, level - 1);
        return true;
      }
    }
  }
  // No merge: the leaf and any ancestors that RaiseMax changed are written.
  WriteNode(tag, path[level].offset, leaf);
  for (size_t l = level; l-- > 0;)
    if (dirty[l]) WriteNode(tag, path[l].offset, path[l].node);
  return true;
}

}  // namespace veltrastor
