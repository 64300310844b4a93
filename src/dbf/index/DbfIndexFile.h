// Reading DBF index files: the production indexes (".mdx" of dBase IV, V and VII; ".cdx" of
// FoxPro 2, Visual FoxPro and Codebase) and the FoxPro single-tag ".idx". Layouts:
// docs/formats/dbf-index.md.
//
// Use: TDBFIndexFile::Open(path, table) picks the class by the file's extension, reads the
// header and every tag's description (name, key expression, FOR filter, key type and length,
// unique, descending), parses the key expressions against the table's fields, and reads no
// tree node. Then:
//   - ForEachKey(tag, visit) walks every entry of a tag in key order;
//   - Scan(tag, before, after, visit) descends to the first entry that is not `before` the
//     searched range and walks until an entry is `after` it: only the nodes on the way and
//     those holding the range are read.
// Keys are handed over as the stored bytes (CDX leaf keys unpacked); IndexKeys.h decodes
// and encodes them.
//
// Nothing in the file is trusted: every node offset is checked against the file size and the
// node size, the depth of a descent is bounded, a walk that meets more nodes than the file
// holds (a loop of sibling or child links) stops, entry counts and packed sizes are checked
// against the node. Each failure is a FormatError naming the file and the tag. Read-only; one
// thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/DbfFile.h"
#include "dbf/index/DbfExpression.h"

namespace veltrastor {

class TDBFDBase;

// Index file kinds; classes exist for itMDX, itCDX and itIDX.
enum class TIndexFileType : uint8_t { itNDX, itMDX, itCDX, itNTX, itNSX, itIDX };

struct TDBFIndexTag {
  std::string name;        // as stored (CDX: trimmed)
  std::string expression;  // the key expression text
  std::string filter;      // the FOR condition's text (empty when the file keeps none: see hasFilter)
  bool hasFilter = false;  // the tag holds only the records its FOR condition accepts
  char keyType = 'C';      // the type letter of the keys: C, N, D, F, I, +, @, O, B, T, Y, L
  uint32_t keyLength = 0;  // bytes of one key
  bool unique = false;
  bool descending = false;
  bool nullable = false;   // CDX keys of nullable fields carry a leading 0x80 / 0x00 byte
  // The walk meets the keys in ascending order although the tag is descending (CDX and IDX
  // keep descending tags ascending and read them backwards; MDX stores them descending).
  bool storedAscending = false;
  int fieldNo = -1;        // the table's field when the expression is exactly one field name
  TDBFExpression parsed;   // the key expression, parsed
  TDBFExpression parsedFilter;  // the FOR condition, parsed (empty when its text is unknown)
  uint64_t headerOffset = 0;
  uint64_t root = 0;       // file offset of the root node (MDX: of the root block)
};

class TDBFIndexFile {
 public:
  // What a walk is given for each entry: the record number (from 1) and the key bytes (valid
  // during the call). Return false to stop the walk.
  using Visit = std::function<bool(uint32_t recNo, std::string_view key)>;
  // Whether a key lies before (or after) the searched range, in the tag's stored order.
  using KeyTest = std::function<bool(std::string_view key)>;

  // Opens the index at `path` for `table` (its fields name the key expressions' fields).
  // The kind follows the extension (".mdx", ".cdx", ".idx", any case). Throws IoError when the
  // file cannot be read, FormatError when it is malformed or names what the table lacks.
  static std::unique_ptr<TDBFIndexFile> Open(const std::string& path, const TDBFDBase& table);
  // The production index of `table` (its header's flag set and the file beside it), or null
  // when the table has none. A production index the header announces but that is not there
  // leaves the table readable: null, and `missing` (when given) says so naming the file.
  // Throws like Open.
  static std::unique_ptr<TDBFIndexFile> OpenProductionIndex(const TDBFDBase& table, std::string* missing = nullptr);
  // The production index extension of a table format (".mdx", ".cdx"), or empty.
  static const char* ProductionIndexExt(const TDBFDBase& table);

  virtual ~TDBFIndexFile();
  TDBFIndexFile(const TDBFIndexFile&) = delete;
  TDBFIndexFile& operator=(const TDBFIndexFile&) = delete;

  virtual TIndexFileType FileType() const = 0;
  const std::string& FileName() const { return path_; }
  // Gives the file's descriptor back (an idle table keeps few files open); the next read opens
  // the file again. The tags stay described.
  void CloseFile() const { file_.reset(); }
  bool FileOpen() const { return file_ != nullptr; }

  int GetIndexCount() const { return static_cast<int>(tags_.size()); }
  const TDBFIndexTag& Tag(int idxNo) const { return tags_[static_cast<size_t>(idxNo)]; }
  // Tag number by name without regard to case; -1 when absent.
  int GetIndexNo(std::string_view name) const;
  const std::string& GetIndexName(int idxNo) const { return Tag(idxNo).name; }
  bool GetIndexIsDescending(int idxNo) const { return Tag(idxNo).descending; }
  bool GetIndexIsUnique(int idxNo) const { return Tag(idxNo).unique; }
  char GetIndexKeyType(int idxNo) const { return Tag(idxNo).keyType; }
  uint32_t GetIndexKeyLength(int idxNo) const { return Tag(idxNo).keyLength; }
  const std::string& GetIndexExpression(int idxNo) const { return Tag(idxNo).expression; }
  // The key expressions of all tags, sorted, each once.
  std::vector<std::string> GetIndexFields() const;
  // The field name of a one-field expression, else empty.
  std::string GetIndexExpressionFieldName(int idxNo) const;

  // Every entry of tag `idxNo` in stored order (descending tags: largest key first).
  void ForEachKey(int idxNo, const Visit& visit) const;
  // The entries from the first one for which `before` is false up to the last one for which
  // `after` is false, in stored order. `before` must hold for a prefix of the stored order and
  // `after` for a suffix.
  void Scan(int idxNo, const KeyTest& before, const KeyTest& after, const Visit& visit) const;

  // Maintenance (what writing a table needs), on an index opened with OpenForUpdate; MDX, CDX
  // and uncompressed IDX files. Entries are ordered by key in the tag's stored order, then by record
  // number. Keys are keyLength bytes in the tag's form (DBFKeyCalculator computes them).
  static std::unique_ptr<TDBFIndexFile> OpenForUpdate(const std::string& path, const TDBFDBase& table);
  // -1, 0, 1 as key `a` sorts before, with, after `b` in the tag's stored order.
  int CompareKeys(int idxNo, std::string_view a, std::string_view b) const;
  // Whether the tag has the entry (key, recNo).
  bool Find(int idxNo, std::string_view key, uint32_t recNo) const;
  // Adds the entry; a full node is split in two (a full root makes a new root). Throws
  // FormatError naming the tag when the tree is damaged, IoError when writing fails.
  void Insert(int idxNo, std::string_view key, uint32_t recNo);
  // Removes the entry; false when the tag has none. A node left empty leaves its parent, and a
  // leaf whose right neighbour's entries fit beside its own is merged with it.
  bool Remove(int idxNo, std::string_view key, uint32_t recNo);
  // Writes of Insert and Remove keep their old bytes in `undo` from now on (null: no more); a
  // table writer rolls them back with Undo, which also reads the tags' roots again.
  void SetUndo(TDBFFileUndo* undo) { File().SetUndo(undo); }
  TDBFFileUndo::Level MarkUndo(TDBFFileUndo& undo) const { return undo.Mark(File().Size()); }
  void Undo(TDBFFileUndo& undo, const TDBFFileUndo::Level& level);
  // Gives the file back and reads the tags' roots again: a writer elsewhere has changed it.
  void Reload();
  // Records the date of the index's last update where the format keeps one (MDX), as the
  // table's header does.
  virtual void StampUpdate(int year, int month, int day) { (void)year, (void)month, (void)day; }

 protected:
  // One node as the walk sees it: entries with their keys and pointers (record numbers in
  // leaves, child offsets in inner nodes), and for MDX inner blocks the rightmost child.
  struct Node {
    bool leaf = false;
    bool root = false;               // CDX: the attribute bit
    int64_t left = -1, right = -1;   // CDX: sibling nodes' offsets (-1: none)
    std::vector<uint32_t> pointers;  // per entry
    std::vector<uint32_t> recNos;    // CDX inner entries: the record number beside the key
    std::string keys;                // entries' keys, keyLength bytes each
    int64_t lastChild = -1;          // MDX: the pointer after the last key
    size_t Count() const { return pointers.size(); }
  };

  explicit TDBFIndexFile(const std::string& path, bool writable = false);

  // Writing hooks of the formats that can be updated.
  // Whether `node` can be written as one node of the tag.
  virtual bool Fits(const TDBFIndexTag& tag, const Node& node) const;
  virtual void WriteNode(const TDBFIndexTag& tag, uint64_t offset, const Node& node);
  // Writes `node` when it fits in one node; false (nothing written) when it does not.
  virtual bool WriteIfFits(const TDBFIndexTag& tag, uint64_t offset, const Node& node);
  // Sets the right (or left) sibling link of the node at `offset` (CDX; -1: none), leaving
  // its entries as they were written.
  virtual void SetSibling(const TDBFIndexTag& tag, uint64_t offset, bool right, int64_t sibling);
  // The offset of a fresh node for the tag (the file grows).
  virtual uint64_t AllocateNode(TDBFIndexTag& tag);
  virtual void SetRoot(TDBFIndexTag& tag, uint64_t offset);

  // Reads the node at file offset `offset` of tag `tag` into `node`. Throws FormatError.
  virtual void ReadNode(const TDBFIndexTag& tag, uint64_t offset, Node& node) const = 0;
  // File offset of child `pointer` of an inner node.
  virtual uint64_t ChildOffset(uint32_t pointer) const { return pointer; }
  virtual size_t NodeSize() const = 0;

  // Reads `length` bytes at `offset` or throws FormatError "<what>" naming the file.
  void ReadExact(uint64_t offset, void* buffer, size_t length, const char* what) const;
  // Throws FormatError: `what` in index file F, tag T.
  [[noreturn]] void Fail(const TDBFIndexTag* tag, const std::string& what) const;
  // Checks that a node of NodeSize() bytes lies inside the file at `offset`.
  void CheckNodeOffset(const TDBFIndexTag& tag, uint64_t offset) const;
  // Parses the tag's expression and filter against the table; the key type follows the
  // expression where the file states none (`keyType` 0). Throws FormatError naming the tag.
  void Describe(TDBFIndexTag& tag, char keyType, const TDBFDBase& table);

  // Throws FormatError naming the tag unless the index was opened for update.
  void CheckWritable(const TDBFIndexTag& tag) const;

  // The file, opened again when it was given back.
  TDBFFile& File() const;

  std::vector<TDBFIndexTag> tags_;
  bool writable_ = false;

 private:
  struct Step {
    uint64_t offset = 0;
    Node node;
    size_t pos = 0;  // inner: the child taken; leaf: the entry
  };
  static size_t ChildCount(const Node& n) { return n.Count() + (n.lastChild > 0 ? 1 : 0); }
  // Down to the leaf where (key, recNo) is or belongs.
  void Descend(const TDBFIndexTag& tag, std::string_view key, uint32_t recNo, std::vector<Step>& path) const;
  // Moves `path` to the first entry of the next leaf; false at the end of the tag.
  bool NextLeaf(const TDBFIndexTag& tag, std::vector<Step>& path) const;
  // Finds the entry; `path` ends at it when found.
  bool Locate(const TDBFIndexTag& tag, std::string_view key, uint32_t recNo, std::vector<Step>& path) const;
  // Writes the path's nodes from `level` up, splitting those that do not fit.
  void Store(TDBFIndexTag& tag, std::vector<Step>& path, size_t level);
  // Sets the key under which the parent at `level` knows its child at `pos` (and above, while
  // that child is the last).
  void RaiseMax(const TDBFIndexTag& tag, std::vector<Step>& path, size_t level, std::string_view key, uint32_t recNo,
                std::vector<bool>& dirty) const;
  void RemoveChild(TDBFIndexTag& tag, std::vector<Step>& path, size_t level);
  void Walk(const TDBFIndexTag& tag, const KeyTest* before, const KeyTest* after, const Visit& visit) const;

  std::string path_;
  mutable std::unique_ptr<TDBFFile> file_;
};

}  // namespace veltrastor
