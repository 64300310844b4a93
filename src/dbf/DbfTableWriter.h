// Writing records of an existing DBF table: appending, changing and marking records deleted,
// memo values appended to the memo file, the header's record count and date of last update
// kept, and an undo log so that a transaction (or a savepoint inside it) can be rolled back
// byte for byte. Layouts: docs/formats/dbf-table.md and docs/formats/dbf-memo.md.
//
// Use: a TDBFTableWriter is made when a write transaction on the table starts and ends with
// Commit() or Rollback(); meanwhile Insert/Update/Delete change records. Opening takes an
// advisory lock (an open-file-description fcntl lock on the whole table file) that a second
// writer, in this process or another, does not get: it fails with "table is in use". Readers
// take no lock and are never blocked; they see the records as they were when the writer last
// flushed (Flush writes appended records, the header and the memo header).
//
// Values are refused, never cut or rounded: text longer than the field, a number with more
// digits or decimals than N(n,d) holds, a date out of range, a NULL into a field that cannot
// hold one. The message names the table, the record (1-based) and the field; the record is
// then left as it was.
//
// A production index (MDX, CDX: the header's flag) is kept up to date when the writer is given
// a key maker (the keys come from the tags' key expressions, which the engine computes): an
// inserted record's keys are added, a changed record whose key changed has the old key removed
// and the new one added, and a deleted record keeps its keys, as in the files of dBase and
// FoxPro. A unique tag keeps the first record of each key. A tag with a FOR condition holds
// only the records that satisfy it: a record enters and leaves the tag as its values (and,
// for a condition such as !DELETED(), its deletion mark) change. The index file's changes
// share the table's undo log and lock. Refused, as their indexes would go stale: a table with
// a production index and no key maker, whose production index file is missing, whose index
// has a tag with a FOR condition this program cannot evaluate (an MDX keeps no text of it),
// or with another index file beside it (.ntx, .ndx, a second one). A FoxPro single-tag .idx
// named like a table without a production index is kept the same way (an uncompressed one;
// a compact .idx is refused).
// One thread; owns its file descriptors.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/DbfCreate.h"
#include "dbf/DbfFile.h"
#include "dbf/DbfTable.h"
#include "dbf/index/IndexFileWriter.h"

namespace veltrastor {

class TDBFTextEncoder;
class TDBFIndexFile;

// The keys of records for the tags of the index a writer keeps.
class TDBFKeyMaker {
 public:
  virtual ~TDBFKeyMaker() = default;
  // The key of tag `idxNo` (its keyLength bytes) for the current record of `table` into `key`.
  virtual void Compute(int idxNo, TDBFDBase& table, std::string& key) = 0;
  // Whether the current record belongs to tag `idxNo`: its FOR condition holds (true for a
  // tag without one).
  virtual bool Accepts(int idxNo, TDBFDBase& table) { return (void)idxNo, (void)table, true; }
  // Whether the key or the FOR condition of tag `idxNo` reads the deletion mark (DELETED()).
  virtual bool UsesDeleted(int idxNo) const { return (void)idxNo, false; }
  // Why the FOR condition of tag `idxNo` cannot be evaluated, or empty.
  virtual std::string FilterProblem(int idxNo) const { return (void)idxNo, std::string(); }
};
// Rewrites that replace several files of a table at once (PACK and ZAP: the table, its memo
// file and its index) build every new file beside the old one under a temporary name, make
// them durable, and then write a journal "<table file>.swap" (written under a temporary name and
// renamed into place) before the first rename:
//   veltrastor swap 1
//   pid <process id>
//   <temporary name>\t<final name>     one line per file, both in the table's folder
//   end
// Each file is then renamed over its final name in the journal's order (the table last) and the
// journal removed. A process stopped in between leaves the journal: whoever next opens the table
// finishes it (renames each temporary file still there, in order; one that is gone was renamed
// already) and removes it, so the table and its index are either all old or all new. A journal
// of a process still running is left to it; one that is not whole, or names a file that is not
// the table's, is left alone and nothing is renamed.
// FinishTableSwap does this for a reader of `tableFile` (the engine and TDBFDBase::OpenTable
// call it): only a journal of a process that is gone, and only when it can take the table's
// lock (a writer at work finishes it itself). Returns whether it finished one. Raises IoError
// when a rename fails.
bool FinishTableSwap(const std::string& tableFile);

// Makes the key maker of an index opened for `table`. Throws Error naming a tag whose keys it
// cannot compute.
using TDBFKeyMakerFactory =
    std::function<std::unique_ptr<TDBFKeyMaker>(const TDBFIndexFile& index, const TDBFDBase& table)>;

// One value given for a field.
struct TDBFInput {
  enum Kind : uint8_t {
    kUnchanged,  // keep the field as it is (UPDATE of other columns); on insert: blank
    kNull, kInteger, kReal, kText, kBlob,
  } kind = kUnchanged;
  int64_t integer = 0;
  double real = 0;
  std::string_view text;  // kText (UTF-8) and kBlob
};

class TDBFTableWriter {
 public:
  // Opens `fileName` for writing and takes its lock. `tableName` names the table in messages.
  // Raises Error "Table X is in use: another connection or program is writing it", and Error
  // for a table whose index cannot be kept (above), and what opening the table and its index
  // raises. `keys`: how the production index's keys are made (none: tables with one refused).
  TDBFTableWriter(const std::string& fileName, const std::string& tableName, const TDBFReadOptions& options,
                  const TDBFKeyMakerFactory& keys = {});
  ~TDBFTableWriter();
  TDBFTableWriter(const TDBFTableWriter&) = delete;
  TDBFTableWriter& operator=(const TDBFTableWriter&) = delete;

  const std::string& TableName() const { return tableName_; }
  const TDBFDBase& Table() const { return *table_; }
  int64_t RecordCount() const { return recordCount_; }

  // Appends a record: `values` has one entry per field (FieldCount(), hidden ones ignored).
  // Autoincrement fields given NULL get the next value. Returns the new record number (0-based).
  int64_t Insert(const TDBFInput* values);
  // Changes record `recNo` (0-based): kUnchanged entries keep their bytes.
  void Update(int64_t recNo, const TDBFInput* values);
  // Marks record `recNo` deleted (or live again).
  void SetDeleted(int64_t recNo, bool deleted);

  // Savepoints: Mark(id) remembers the state; RollbackTo(id) returns to it (and keeps it);
  // Release(id) forgets it and every later one.
  void Mark(int id);
  void RollbackTo(int id);
  void Release(int id);
  // Writes what is pending (appended records, header, memo header).
  void Flush();
  // Flushes; the changes stay. The writer is done with then (Rollback refuses).
  void Commit();
  // Returns the table and its memo file to the state they had when the writer was made; a
  // writer destroyed without Commit does so too. The writer is done with then.
  void Rollback();
  // Bumped whenever bytes of the file change: readers holding records in memory re-read.
  uint64_t Generation() const { return generation_; }

  // Maintenance, each on a writer that has changed nothing; the writer is done afterwards.
  // Pack and Zap build the new table file (and memo file and index) beside the old ones and
  // swap them in as one step (FinishTableSwap above), so that a process stopped at any moment
  // leaves the old table with its index or the new one with its index.
  // Pack: the table without its deleted records (the memo file stays as it is: the values
  // of the records kept are where they were). Returns the number of records removed.
  int64_t Pack();
  // Zap: the table without any record, and an empty memo file.
  void Zap();
  // Drop: the table file, its memo file and its production index deleted.
  void Drop();
  // Reindex: every tag of the production index rebuilt from the table's records (deleted ones
  // included, as dBase and FoxPro keep them; a unique tag: the first record of each key), the
  // new index file written beside the old one and renamed into place. Pack and Zap rebuild the
  // index the same way after the table. Raises Error when the table has no production index.
  void Reindex();
  // CreateIndex: a tag `name` on `key` added to the production index (a new .mdx
  // or .cdx file, and the header's flag, when the table has none); DropIndex: the tag removed
  // (the file deleted and the flag cleared with the last one). The index file is built beside
  // the old one and renamed into place. Raise Error naming what is missing or not indexable.
  // `key` is a field name or an xBase expression ("UPPER(NAME)"); a text expression's keys
  // are `textWidth` characters wide (TDBFKeyCalculator::TextKeyWidth). With `filter`, the
  // tag holds only the records that FOR condition (xBase text) accepts.
  void CreateIndex(const std::string& name, const std::string& key, bool unique, bool descending,
                   const std::string& filter = {}, uint32_t textWidth = 0);
  void DropIndex(const std::string& name);
  // AddColumn: the table with one more field after the others, blank in every record (NULL in
  // a Visual FoxPro table where the field is nullable), and a new memo file when the field is
  // the table's first memo field. DropColumn: the table without the field; the memo file goes
  // with the last memo field, and a field a tag of the production index uses is refused, naming
  // the tag. Both build the new table file beside the old one and rename it into place; records
  // keep their numbers and deleted marks, so the production index stays valid as it is. Errors
  // (unknown or duplicate field, bad name, type or length, the last field) change nothing.
  // A DEFAULT value of the added column is stored in every record there is (by the rules of
  // Insert: a value that does not fit is refused); an autoincrement column numbers the records
  // 1..n in file order and goes on from n + 1.
  void AddColumn(const TColumnInfo& column);
  void DropColumn(const std::string& name);
  // AlterColumn: field `name` becomes `column` (its name, type, length, decimals, NOT NULL);
  // an empty column.typeName keeps the type (a rename). Every record's value is converted by
  // the rules of Update: a value the new field cannot hold (text too long, a number too wide or
  // with more decimals, a text that is no number or date, a NULL into a NOT NULL field) is
  // refused naming the record, and nothing is changed. Memo and character fields convert both
  // ways (a new memo file when the table had none; the memo file goes with the last memo
  // field). A tag of the production index that uses the field is kept as it is when its keys
  // stay the same (a number field's width or decimals); a tag whose key is the field alone is
  // rebuilt with the new field's keys (the whole index built beside the old one and swapped in
  // with the table); a tag using it in an expression, or by its name in a rename, is refused
  // naming the tag. Built beside the old file and renamed into place, like AddColumn.
  void AlterColumn(const std::string& name, const TColumnInfo& column);

 private:
  // Reads the stored records in runs of about 1 MiB (each followed by zeroed decoding slack)
  // and calls visit(record, index) for each, index from 0, until it returns false.
  template <class Visit>
  void ForEachStoredRecord(Visit&& visit);
  // Sets or clears the header's mark that the table has a memo file, as this format keeps it.
  void SetMemoMark(std::string& header, TDBFFormat format, bool on) const;

  struct Level {
    int id = 0;
    size_t logSize = 0;
    int64_t recordCount = 0;
    uint64_t fileSize = 0;
    std::string tail;        // the bytes after the last record (the end-of-file mark)
    std::string headerArea;  // header and descriptors
    uint64_t memoSize = 0;
    uint64_t memoNext = 0;
    std::string memoHeader;
    TDBFFileUndo::Level index;
  };
  struct LogEntry {
    int64_t recNo;
    size_t at;  // of the record's old bytes in logBytes_
  };
  class Memo;

  Level Snapshot(int id);
  void Restore(const Level& level);
  void FillRecord(char* record, int64_t recNo, const TDBFInput* values, bool inserting);
  void SetField(char* record, int fieldNo, const TDBFInput& value, int64_t recNo, bool inserting);
  [[noreturn]] void Refuse(int64_t recNo, int fieldNo, const std::string& why) const;
  void ReadRecord(int64_t recNo, char* out);
  void WriteAt(int fd, uint64_t offset, const void* data, size_t size, const std::string& file);
  void LogRecord(int64_t recNo);
  void CheckRecNo(int64_t recNo) const;
  void SetNullBit(char* record, int bit, bool on) const;
  void StartMaintenance(const char* what);
  // The record count and today's date into a header.
  void StampHeader(std::string& header, int64_t records) const;
  // Writes `bytes` to a new durable file beside `path`; returns its name ("<path>.tmp<pid>").
  static std::string WriteTemporary(const std::string& path, const std::string& bytes);
  // The name a new index file replacing `path` is built under: "<stem>-new<pid>.<ext>".
  std::string IndexTemporary(const std::string& path) const;
  // Renames each of `moves` (temporary, final; all durable, all in the table's folder) over
  // its final name as one step: with more than one, through the journal described above.
  // When it fails before the first rename, the temporary files are removed; after it, the
  // journal stays for the next opener and swapPending_ is set.
  using TMoves = std::vector<std::pair<std::string, std::string>>;
  void SwapFiles(const TMoves& moves);
  bool NullBit(const char* record, int bit) const;
  // The production index: opening it for update, the keys of a record, adding and removing.
  void OpenIndex(const std::string& path, const TDBFKeyMakerFactory& keys);
  // Takes keyMaker_ for the tags of index_: refuses a FOR condition it cannot evaluate, notes
  // which tags follow the deletion mark and sizes the per-tag scratch.
  void UseKeyMaker();
  // Each tag's membership (its FOR condition) into `in` and, where in, its key into `keys`;
  // with `deletionKeyedOnly`, only for the tags whose key or condition reads the deletion mark.
  void ComputeKeys(const char* record, int64_t recNo, std::vector<std::string>& keys, std::vector<char>& in,
                   bool deletionKeyedOnly);
  // Moves record `recNo` in each tag from its old state (oldKeys_, oldIn_) to its new one.
  void MoveKeys(int64_t recNo, bool deletionKeyedOnly);
  // The smallest record number (from 1) under `key` in tag `idxNo` other than `except`; 0: none.
  uint32_t FirstWithKey(int idxNo, std::string_view key, uint32_t except);
  void AddKey(int idxNo, std::string_view key, uint32_t recNo);
  void RemoveKey(int idxNo, std::string_view key, uint32_t recNo);
  // A whole new index file at `target` from `count` records read by `records(first, n)` in
  // runs; the index kept is closed.
  using TRecordRuns = std::function<const char*(int64_t first, int64_t n)>;
  void RebuildIndex(int64_t count, const TRecordRuns& records, const std::string& target);
  // Reads runs of the stored records into `buffer` for RebuildIndex.
  TRecordRuns StoredRecords(std::string& buffer);
  // Rebuilds the index from `count` records into a durable temporary file beside it and adds
  // its move to `moves`.
  void AddRebuiltIndex(TMoves& moves, int64_t count, const TRecordRuns& records);
  // Writes an index file of `tags` (descriptions only) beside the table, fills it from the
  // records and renames it to `path`.
  void ReplaceIndex(const std::string& path, std::vector<TIndexTagData> tags);
  void SetIndexFlag(bool on);
  // Throws Error "<what> of table T: ..." when the index kept is a FoxPro single-tag .idx.
  void RefuseSingleTagIndex(const char* what) const;
  // The descriptions of the tags of the production index.
  std::vector<TIndexTagData> IndexTags() const;

  // The descriptor area of headerArea_: where descriptor `name` starts (npos: absent) and
  // where the terminator is.
  size_t DescriptorAt(std::string_view name) const;
  size_t TerminatorAt() const;
  // Bits of _NullFlags the fields take.
  int NullBitsUsed() const;
  // The first tag of the index whose key expression or FOR condition names field `upper`, or -1.
  int TagUsing(const std::string& upper) const;
  // Whether the upper-cased expression `expr` names field `upper` (as a whole word).
  static bool NamesField(const std::string& expr, const std::string& upper);
  // A tag as the messages show it: its key expression, and " FOR " its condition when it has one.
  std::string TagText(int i) const;
  // The TDBFFieldDef of a field made from `added` (a new descriptor) at `offset`, with the
  // given null and length bits.
  TDBFFieldDef NewFieldDef(const TDBFNewField& added, uint32_t offset, int nullBit, int lengthBit) const;
  // Fills a field's bytes with its blank form (as an inserted record has them).
  void BlankField(char* p, char letter, uint32_t length, bool memo) const;
  // A decoded value as the input that stores it again.
  TDBFInput InputOf(const TDBFValue& value, std::string& text) const;
  // Removes temporary files that a writer of this table left when its process died.
  void RemoveStaleTemporaries() const;
  // The name of the memo file a table without one gets (its extension cased like the table's);
  // raises Error (`what`: the statement) when a memo file of that name is in the folder.
  std::string NewMemoPath(const std::string& what) const;
  // Replaces the table file with `image` (ALTER TABLE); an MDX production index is swapped in
  // with it, dated today like the table.
  void SwapInTable(const std::string& image);
  // Replaces the table file with `image` (records of `newRecLen` bytes) and the production index
  // with one of `tags` (descriptions only) built from those records, as one step.
  void SwapInTableWithIndex(const std::string& image, std::vector<TIndexTagData> tags, uint32_t newRecLen);

  std::string fileName_;
  std::string tableName_;
  std::unique_ptr<TDBFDBase> table_;  // descriptors, code page
  std::unique_ptr<TDBFTextEncoder> encoder_;
  std::unique_ptr<Memo> memo_;
  int fd_ = -1;
  uint32_t recLen_ = 0;
  uint32_t dataOffset_ = 0;
  bool deletionByte_ = true;
  bool vfp_ = false;
  bool db7_ = false;
  uint32_t nullFlagsOffset_ = 0;
  std::string headerArea_;
  int64_t recordCount_ = 0;   // records in the file, pending appends included
  int64_t flushedCount_ = 0;  // records written to the file
  std::string pending_;       // appended records not yet written
  bool dirty_ = false;        // the header must be written
  std::vector<Level> levels_;
  std::vector<LogEntry> log_;
  std::string logBytes_;      // the old bytes of the logged records, one after the other
  std::string record_;        // scratch record
  std::string edited_;        // the record being changed
  std::string scratch_;       // encoded text
  uint64_t generation_ = 0;
  bool committed_ = false;
  bool swapPending_ = false;  // a swap failed after its first rename: its journal finishes it
  std::unique_ptr<TDBFIndexFile> index_;  // the production index kept, or null
  std::unique_ptr<TDBFKeyMaker> keyMaker_;
  TDBFKeyMakerFactory keyFactory_;
  TDBFFileUndo indexUndo_;
  std::vector<std::string> oldKeys_, newKeys_;  // per tag
  std::vector<char> oldIn_, newIn_;              // per tag: the record satisfies its FOR condition
  std::vector<char> tagDeletionKeyed_;           // per tag: its key or condition reads DELETED()
  bool deletionKeyed_ = false;                   // some tag does
  std::string keyed_;                            // the record keys are made of, with slack
  // While AlterColumn converts the records: field `alteredNo_` is encoded as `altered_`.
  int alteredNo_ = -1;
  const TDBFFieldDef* altered_ = nullptr;
};

}  // namespace veltrastor
