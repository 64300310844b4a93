// One DBF table as an SQLite virtual table: the module "dbf" and TDBFData, the data source
// behind one virtual table.
//
// Usage. The engine (TDBFDatabase) registers the module once per SQLite connection with
// RegisterDBFModule(db, source), then declares each table when a statement first names it:
//     CREATE VIRTUAL TABLE "<folder>"."<TABLE>" USING dbf
// The module takes no arguments: the table name is looked up in `source`, which owns one
// TDBFData per declared table and outlives the SQLite connection.
//
// Columns. Every field of the file except the Visual FoxPro "_NullFlags" field, in file
// order, with these declared types (the value SQLite sees in brackets):
//     C, V          VARCHAR(n)        [text, trailing blanks removed, UTF-8]
//     M             TEXT              [text; a binary memo gives a blob]
//     N, F with d>0 NUMERIC(n, d)     [real when the stored number has at most 15 significant
//                                      digits (exact at that precision), else its exact text]
//     N, F, d = 0   BIGINT            [integer]
//     N, F wider    NUMERIC TEXT(n, d) COLLATE DECIMAL
//                                     [the exact decimal text: fields that can hold more
//                                      digits than a double keeps (d > 0 and n > 16, or d = 0
//                                      and n >= 19); text affinity and the DECIMAL collation
//                                      make comparisons, ORDER BY, min() and max() numeric
//                                      while every stored digit is handed on]
//     I, +          INTEGER           [integer]
//     B (VFP), O    DOUBLE            [real]
//     Y             MONEY TEXT COLLATE DECIMAL
//                                     [exact text with four decimals: an amount has up to 19
//                                      digits; compared and ordered as a number, as below]
//     D             DATE              [text yyyy-mm-dd]
//     T, @          DATETIME          [text yyyy-mm-dd hh:nn:ss, ".zzz" when there are ms]
//     L             BOOLEAN           [integer 1/0]
//     0             VARBYTES(n)       [blob]
//     B (dBase), G, P, Q, W  BLOB     [blob]
// A column is NOT NULL when the reader can never give it a NULL (and AllFieldsAsNullable is
// off). Deleted records are never returned. The rowid is the record number (1-based).
//
// Changes. INSERT appends records, UPDATE changes them in place (columns the statement does
// not set keep their bytes), DELETE marks them deleted; TDBFTableWriter (dbf/DbfTableWriter.h)
// encodes the values and refuses those that do not fit. SQLite's transactions are the table's:
// a write transaction holds the table's lock, a failed statement or ROLLBACK (TO a savepoint)
// returns the files to their bytes before it, COMMIT writes the header.
//
// Constraints. WHERE terms =, <, <=, >, >=, <> on a column are handed to the table
// (SQLite still checks them: nothing is omitted). The table skips records that fail a term
// only where its comparison is certainly the one SQLite makes (same storage class,
// binary collation); otherwise the record is passed on for SQLite to decide. Records come
// from a full scan, or, when a record finder serves a term, from the record numbers it gives:
// IndexOnReading=ikLocal builds an in-memory index of the constrained column on first use;
// ikNative asks the table's production index (DBFIndexFinder.h). With several terms served,
// only the records found for every term are read.
//
// Connection options that shape a table (DBFConnectionStringBuilder.h has them all):
//   DBFFormat / CodePage       how the file is read (detected per table / forced)
//   AnsiCodePage               the page of tables whose header names none (no .cpg file)
//   IgnoreDataErrors           an undecodable value reads as NULL and is counted once per
//                              record and field, however often it is read (TDBFData::
//                              ReadIssues); without it the statement fails, naming field,
//                              file and record
//   AllFieldsAsNullable        no column is NOT NULL; undecodable values read as NULL
//   IdentifierCase             case of the column names
//   IndexOnReading             ikLocal or ikNative, as above
//
// Values are decoded only in xColumn: a count(*) reads records but decodes no field.
// Everything here runs on the thread that uses the SQLite connection.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/DbfTable.h"
#include "dbf/engine/DBFConnectionStringBuilder.h"

struct sqlite3;

namespace veltrastor {

// The declared SQL type of a column (see the table above).
enum class TDBFSqlType : uint8_t {
  Varchar, Text, Numeric, BigInt, Integer, Double, Money, Date, DateTime, Boolean, VarBytes, Blob,
  ExactNumeric,  // NUMERIC handed to SQLite as exact decimal text (see above)
};
std::string_view SqlTypeName(TDBFSqlType type);  // "VARCHAR", "NUMERIC", ...

struct TDBFColumn {
  int fieldNo = 0;
  std::string name;           // as SQLite knows it (a duplicate name gets "_2", "_3", ...)
  TDBFFieldDef field;
  TDBFSqlType sqlType = TDBFSqlType::Text;
  std::string declaredType;   // "VARCHAR(20)", "NUMERIC(10, 2)", "BIGINT", ...
  bool required = false;      // declared NOT NULL
  bool autoIncrement = false;
};

// The SQL type of a field (as declared in the virtual table), its field data type and its
// data-access type.
TDBFSqlType SqlTypeOf(const TDBFFieldDef& field, TDBFFormat format);
TFieldType FieldDataTypeOf(TDBFSqlType type, bool useUnicode);

// A WHERE term's value, copied out of SQLite.
struct TDBFKey {
  enum Kind : uint8_t { kNull, kInteger, kReal, kText, kBlob } kind = kNull;
  int64_t integer = 0;
  double real = 0;
  std::string text;
};

enum class TDBFSearchOp : uint8_t { Eq, Lt, Le, Gt, Ge, Ne };

struct TDBFSearchTerm {
  int column = 0;  // index into TDBFData::Columns()
  TDBFSearchOp op = TDBFSearchOp::Eq;
  TDBFKey key;
};

// The hook through which indexes feed scans: given one term, the record numbers (0-based,
// ascending, deleted ones allowed) of every record that may satisfy it. The scan still
// checks every term on every record it reads, so a finder may return more records than
// match, never fewer. A finder belongs to one TDBFData.
class TDBFRecordFinder {
 public:
  virtual ~TDBFRecordFinder() = default;
  // False when the finder cannot serve this term (the scan then reads every record).
  virtual bool FindRecords(const TDBFSearchTerm& term, std::vector<int64_t>& recNos) = 0;
  // Whether terms on column `column` may be served (the plan's cost follows it).
  virtual bool CanServe(int /*column*/) const { return true; }
  // All terms of the scan about to ask FindRecords, valid until the next call (an index
  // whose tag holds only the records a condition accepts may serve a scan whose terms imply
  // that condition).
  virtual void SetScanTerms(const std::vector<TDBFSearchTerm>& /*terms*/) {}
};

class TDBFLocalIndex;
class TDBFTableWriter;
class TDBFIndexFile;

// One table of the folder as a virtual table's data source. Owns the table file objects
// its scans use (one per open cursor, kept for reuse until the connection closes) and the
// local indexes. Used from one thread.
class TDBFDataSource;

class TDBFData {
 public:
  // Opens and describes the file. Throws what TDBFDBase::OpenTable throws. `owner`, when
  // given, is told of every file object opened or given back (TDBFDataSource::TrimOpenFiles), so that
  // it can keep the number of open files bounded; it must outlive this object.
  TDBFData(std::string fileName, std::string tableName, const TDBFConnectionOptions& options,
           TDBFDataSource* owner = nullptr);
  ~TDBFData();
  TDBFData(const TDBFData&) = delete;
  TDBFData& operator=(const TDBFData&) = delete;

  const std::string& FileName() const { return fileName_; }
  const std::string& TableName() const { return tableName_; }
  const TDBFConnectionOptions& Options() const { return options_; }
  TDBFFormat Format() const { return format_; }
  const std::vector<TDBFColumn>& Columns() const { return columns_; }
  int64_t RecordCount() const { return recordCount_; }
  // "CREATE TABLE x(...)" for sqlite3_declare_vtab.
  std::string DeclareSql() const;

  // A table file object for one scan, positioned nowhere in particular; owned here and
  // handed back with ReleaseFile. A file object is re-opened when the file changed size since
  // it was opened (records appended), so that a new scan sees the file as it is now.
  TDBFDBase* AcquireFile();
  void ReleaseFile(TDBFDBase* file);
  // File objects open now (each holds the table's file and its memo file), and those of
  // them no scan is using.
  size_t OpenFileCount() const;
  size_t IdleFileCount() const;
  // Closes the file objects no scan is using, and the production index file when no scan
  // runs; the next scan opens them again.
  void CloseIdleFiles();
  // When a scan last took or gave back a file object (the owner's clock, see TrimOpenFiles).
  uint64_t LastUse() const { return lastUse_; }

  // The finder that serves scans under the connection's IndexOnReading, or null.
  TDBFRecordFinder* RecordFinder();
  // Replaces the finder of IndexOnReading=ikNative (tests).
  void SetProductionIndexFinder(std::unique_ptr<TDBFRecordFinder> finder);
  // The table's production index (opened with the table when its header announces one), or
  // null: none, or it failed to open under IgnoreIndexErrors (a note of ReadIssues names it).
  const TDBFIndexFile* IndexFile() const { return indexFile_.get(); }
  // Notes a problem with the production index among the read issues (once per text).
  void NoteIndexProblem(const std::string& why);

  // Records the scans of this table have read (positioned on), for tests and benchmarks.
  uint64_t RecordsRead() const { return recordsRead_; }
  void CountRead() { ++recordsRead_; }

  // Writing (INSERT, UPDATE, DELETE through the virtual table): BeginWrite opens the table
  // for writing and takes its lock (see TDBFTableWriter) when a write transaction starts;
  // EndWrite(true) commits, EndWrite(false) returns the files to where they were. Writer() is
  // null outside a write transaction. Scans started meanwhile see the changes made so far.
  // `db`: the connection whose functions compute the production index's keys.
  void BeginWrite(sqlite3* db);
  void EndWrite(bool commit);
  TDBFTableWriter* Writer() const { return writer_.get(); }
  // Tells the scans that the file changed (their buffered records are stale).
  void Changed();
  // The production index file was replaced, created or deleted (REINDEX, PACK, ZAP, CREATE
  // and DROP INDEX): opened again.
  void IndexRewritten();

  // Invalid values read as NULL since the last ResetReadIssues (each record's field counted
  // once, through whichever file object it was read), and the first messages.
  uint64_t WarningCount() const { return issues_.count; }
  const std::vector<std::string>& WarningMessages() const { return issues_.messages; }
  // The invalid values, the short-file state of the file as last opened, and the notes on it.
  const TDBFWarnings& ReadIssues() const { return issues_; }
  // True when a scan or index build took a file object since the last ResetReadIssues.
  bool ReadSinceReset() const { return readSinceReset_; }
  // Starts counting afresh (a reader opens): values already counted count again when read.
  void ResetReadIssues();

 private:
  struct Slot;
  void Describe(TDBFDBase& file);
  void OpenIndex(TDBFDBase& file);
  TDBFReadOptions ReadOptions();

  std::string fileName_;
  std::string tableName_;
  TDBFConnectionOptions options_;
  TDBFFormat format_ = TDBFFormat::dfAuto;
  int64_t recordCount_ = 0;
  std::vector<TDBFColumn> columns_;
  TDBFWarnings issues_;  // shared by the file objects below, which it outlives
  bool readSinceReset_ = false;
  uint64_t recordsRead_ = 0;
  struct Slot {
    std::unique_ptr<TDBFDBase> file;
    uintmax_t size = 0;  // of the file when it was opened
    uint64_t changes = 0;  // changes_ when it was opened
    bool busy = false;
  };
  std::vector<Slot> files_;
  TDBFDataSource* owner_ = nullptr;
  uint64_t lastUse_ = 0;
  std::unique_ptr<TDBFLocalIndex> localIndex_;
  std::unique_ptr<TDBFIndexFile> indexFile_;
  std::unique_ptr<TDBFRecordFinder> productionIndex_;
  bool indexChanged_ = false;  // a writer changed the production index: read its roots again
  std::unique_ptr<TDBFTableWriter> writer_;
  uint64_t changes_ = 0;  // bumped whenever this connection changed the file
};

// What the module asks its owner for: the data source of a declared table.
class TDBFDataSource {
 public:
  virtual ~TDBFDataSource() = default;
  // The data of the table declared under `sqlName` (compared without regard to ASCII case),
  // or null.
  virtual TDBFData* FindData(std::string_view sqlName) = 0;
  // A ticking clock for TDBFData::LastUse.
  virtual uint64_t NextUse() { return 0; }
  // `data` opened or gave back a file object: the owner may close idle ones of other tables.
  virtual void TrimOpenFiles(TDBFData& /*data*/) {}
};

// Orders two texts as the decimal numbers they spell ("-1234567890123456.78" < "5" <
// "1000.5", "5.0" = "5", exponents allowed); a text that is no number sorts after every
// number, and two such texts by their bytes. The DECIMAL collation of the module.
int CompareDecimalText(std::string_view a, std::string_view b);

// Registers the module "dbf" and its DECIMAL collation on `db`. Requires: `source`
// outlives `db`.
void RegisterDBFModule(sqlite3* db, TDBFDataSource* source);

// How a decoded value is handed to SQLite (the bracketed forms above). The views stay valid
// while `value` and `out` do.
struct TDBFSqlValue {
  enum Kind : uint8_t { kNull, kInteger, kReal, kText, kBlob } kind = kNull;
  int64_t integer = 0;
  double real = 0;
  std::string_view text;
  char buffer[40];
};
void ToSqlValue(const TDBFValue& value, TDBFSqlValue& out);
// Column `col` of the current record of `file` as SQLite receives it (exact-text columns as
// text, D dates as yyyy-mm-dd, the rest through ToSqlValue). Texts stay valid while the
// record and `out` do. An undecodable value raises or reads as NULL as the table's options say.
void ColumnSqlValue(const TDBFColumn& col, TDBFDBase& file, TDBFSqlValue& out);
// The same for `value`, the column's value in the current record as the table decoded it
// (TDBFDBase::GetFieldValues: a row's values in one call).
void ColumnSqlValue(const TDBFColumn& col, const TDBFDBase& file, const TDBFValue& value, TDBFSqlValue& out);

}  // namespace veltrastor
