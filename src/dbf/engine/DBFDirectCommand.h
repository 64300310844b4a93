// Statements on a DBF folder: TDBFDirectCommand prepares SQL on the engine's SQLite
// connection, acquiring the tables a statement names on the way; TDBFDirectRecordSet is the
// data-access layer's query over it (forward-only: rows are read from the files as Next asks).
// A statement that reads one table whole ("select * from T", "select a, b from T") is
// prepared by SQLite but its rows come from the file directly, value for value the same.
// A record set borrows its connection and is used on the connection's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dac/DacConnection.h"
#include "dbf/engine/DBFData.h"

struct sqlite3_stmt;

namespace veltrastor {

class TDBFDatabase;
class TDBFConnection;

class TDBFDirectCommand {
 public:
  // Prepares the first statement of `sql` (null when only blanks and comments are left, or
  // when it was a statement on the folder's files, carried out here: DBFFileStatement.h) and
  // sets `tail` to the offset of the text after it. When SQLite reports "no such table: X",
  // X is acquired as a table and the preparation repeated, until it succeeds or a name cannot
  // be acquired; then SQLite's error is raised (SQL text, CR LF, message).
  static sqlite3_stmt* Prepare(TDBFDatabase& database, const std::string& sql, size_t offset,
                               size_t& tail);
  // LEFT and RIGHT are join keywords to SQLite, so a call LEFT(s, n) does not parse: every
  // LEFT or RIGHT directly followed by "(" outside literals, quoted names and comments is
  // written "LEFT"( / "RIGHT"(, which SQLite reads as the function. Nothing else changes.
  static std::string QuoteKeywordFunctions(std::string_view sql);
};

// The canonical text of values: integers in decimal; reals in their shortest exact form, with
// at least the declared decimals for NUMERIC(p, s) and four for MONEY columns; BOOLEAN columns
// "true"/"false"; text as it is; blobs as their bytes.
std::string FormatReal(double value, int minDecimals);
// FormatReal into out, reusing its buffer.
void AssignReal(std::string& out, double value, int minDecimals);

class TDBFDirectRecordSet : public TDacQuery {
 public:
  explicit TDBFDirectRecordSet(TDBFConnection& connection);
  ~TDBFDirectRecordSet() override;

  void Open() override;
  bool Next() override;
  int64_t ExecSQL() override;
  void Close() override;
  bool Active() const override { return stmt_ != nullptr; }

  int FieldCount() const override { return static_cast<int>(fields_.size()); }
  const TDacFieldDesc& Field(int index) const override { return fields_[static_cast<size_t>(index)]; }
  bool IsNull(int index) const override;
  std::string_view AsStringView(int index) const override;
  // Invalid values read as NULL while this statement ran.
  unsigned WarningCount() const override { return warnings_; }

  // The storage class of a value of the current row: SQLITE_INTEGER, SQLITE_FLOAT,
  // SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL.
  int ValueType(int index) const;
  // True while a whole-table statement is served from the table's file (see PlanScan).
  bool ReadsFileDirectly() const { return scanFile_ != nullptr; }
  // True while the count of a whole-table statement's rows, counted in the file, is current
  // (see PlanCount).
  bool CountsFileDirectly() const { return countRows_ >= 0; }
  // The column's declared SQL type ("NUMERIC(10, 2)"); empty for an expression.
  const std::string& DeclaredType(int index) const { return decl_[static_cast<size_t>(index)]; }

 private:
  void RunStatements(bool keepLast);
  void Bind(sqlite3_stmt* stmt);
  void Describe();
  void Finish();
  [[noreturn]] void Fail();
  TDBFData* WholeTableSource(sqlite3_stmt* stmt, std::string_view statement, std::vector<const TDBFColumn*>& columns);
  bool PlanScan(std::string_view statement);
  bool PlanCount(std::string_view statement);
  bool NextRecord();

  TDBFConnection& connection_;
  sqlite3_stmt* stmt_ = nullptr;
  bool pendingRow_ = false;  // the first step of Open produced a row not yet handed out
  bool done_ = false;
  std::vector<TDacFieldDesc> fields_;
  std::vector<std::string> decl_;
  std::vector<int> minDecimals_;  // -1: shortest form
  std::vector<bool> boolean_;
  mutable std::vector<std::string> text_;
  uint64_t warningsAtOpen_ = 0;
  unsigned warnings_ = 0;
  // Whole-table statements read the file directly (PlanScan); scanFile_ is set meanwhile.
  TDBFData* scanData_ = nullptr;
  TDBFDBase* scanFile_ = nullptr;
  std::vector<const TDBFColumn*> scanColumns_;
  std::vector<int> scanFieldNos_;         // the columns' fields, decoded in one call a row
  std::vector<TDBFValue> scanDecoded_;
  std::vector<TDBFSqlValue> scanValues_;
  int64_t scanRecNo_ = -1;
  int64_t countRows_ = -1;  // PlanCount's answer while it is the current row; -1 otherwise
};

}  // namespace veltrastor
