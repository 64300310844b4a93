#include "dbf/index/DbfIndexFile.h"

#include <algorithm>

#include "dbf/DbfTable.h"
#include "dbf/index/CdxFile.h"
#include "dbf/index/IdxFile.h"
#include "dbf/index/MdxFile.h"
#include "platform/Errors.h"
#include "platform/Text.h"

namespace veltrastor {

namespace {
constexpr size_t kMaxDepth = 64;
}  // namespace

TDBFIndexFile::TDBFIndexFile(const std::string& path) : file_(path) {}

TDBFIndexFile::~TDBFIndexFile() = default;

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

int TDBFIndexFile::GetIndexNo(std::string_view name) const {
  for (size_t i = 0; i < tags_.size(); ++i)
    if (SameText(tags_[i].name, name)) return static_cast<int>(i);
  return -1;
}

std::vector<std::string> TDBFIndexFile::GetIndexFields() const {
  std::vector<std::string> out;
  for (const auto& t : tags_) out.push_back(t.expression);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::string TDBFIndexFile::GetIndexExpressionFieldName(int idxNo) const {
  const TDBFIndexTag& t = Tag(idxNo);
  return t.fieldNo >= 0 ? t.parsed.Root().text : std::string();
}

void TDBFIndexFile::ReadExact(uint64_t offset, void* buffer, size_t length, const char* what) const {
  if (offset > file_.Size() || file_.Size() - offset < length || file_.ReadAt(offset, buffer, length) != length)
    throw FormatError(std::string(what) + " (index file \"" + FileName() + "\")");
}

void TDBFIndexFile::Fail(const TDBFIndexTag* tag, const std::string& what) const {
  std::string where = "index file \"" + FileName() + "\"";
  if (tag) where += ", tag " + tag->name;
  throw FormatError("Damaged index: " + what + " (" + where + ")");
}

void TDBFIndexFile::CheckNodeOffset(const TDBFIndexTag& tag, uint64_t offset) const {
  if (offset == 0 || offset % 512 != 0 || offset > file_.Size() || file_.Size() - offset < NodeSize())
    Fail(&tag, "a node at offset " + std::to_string(offset) + " lies outside the file");
}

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

void TDBFIndexFile::Walk(const TDBFIndexTag& tag, const KeyTest* before, const KeyTest* after,
                         const Visit& visit) const {
  struct Level {
    Node node;
    size_t pos = 0;
  };
  std::vector<Level> path;
  path.reserve(8);
  const uint64_t maxNodes = file_.Size() / NodeSize() + 1;
  uint64_t visited = 0;
  const size_t kl = tag.keyLength;
  auto key = [&](const Node& n, size_t i) { return std::string_view(n.keys).substr(i * kl, kl); };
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
    for (; leaf.pos < n.Count(); ++leaf.pos) {
      std::string_view k = key(n, leaf.pos);
      if (after && (*after)(k)) return;
      if (n.pointers[leaf.pos] == 0) Fail(&tag, "an entry names record 0");
      if (!visit(n.pointers[leaf.pos], k)) return;
    }
    path.pop_back();
    uint64_t next = 0;
    while (!path.empty()) {
      Level& up = path.back();
      ++up.pos;
      if (child(up.node, up.pos, next)) break;
      path.pop_back();
    }
    if (path.empty()) return;
    for (;;) {  // the leftmost leaf below `next`
      Level& level = read(next);
      level.pos = 0;
      if (level.node.leaf) break;
      if (!child(level.node, 0, next)) Fail(&tag, "an inner node without a child pointer");
    }
  }
}

}  // namespace veltrastor
