// The key bytes of an index tag for a record, computed from the tag's key expression with the
// engine's xBase functions: the parsed expression becomes one SQLite expression over
// parameters ("UPPER(NAME)+DTOS(BORN)" -> SELECT UPPER(?1) || DTOS(?2)) prepared once on a
// connection where TDBFFunctionManager registered the functions; each record's field values
// are bound (character fields padded to their width, as xBase sees them) and the result is
// turned into the tag's key form (IndexKeys.h): text into the table's code page, cut and
// blank-padded; numbers, dates and date-times as the index kind stores them.
//
// A tag's FOR condition ("ACTIVE .AND. !DELETED()") becomes a second statement the same way:
// a record belongs to the tag while it is true. DELETED() and RECNO() are the record's own
// deletion mark and number, bound like fields.
//
// For checking an index against its table and for the writers that keep indexes up to date.
// One object per tag; used by one thread with its connection, which must outlive it.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "dbf/DbfTableWriter.h"

#include "dbf/index/DbfIndexFile.h"

struct sqlite3;
struct sqlite3_stmt;

namespace veltrastor {

class TDBFDBase;

class TDBFKeyCalculator {
 public:
  // Throws Error naming the tag when the expression has no SQL form here (an operator on
  // kinds the engine does not combine) or names a function the engine lacks.
  TDBFKeyCalculator(sqlite3* db, const TDBFIndexTag& tag, TIndexFileType kind, const TDBFDBase& table);
  ~TDBFKeyCalculator();
  TDBFKeyCalculator(const TDBFKeyCalculator&) = delete;
  TDBFKeyCalculator& operator=(const TDBFKeyCalculator&) = delete;

  // Checks the FOR condition of a tag about to be made for `table`: it parses against the
  // table's fields, is logical, and the functions on `db` evaluate it. Throws Error saying why
  // not ("does not parse: ...", "is not a logical expression", "cannot be evaluated here (...)").
  static void CheckCondition(sqlite3* db, const TDBFDBase& table, const std::string& condition);
  // The width of the text key a new tag on `expression` gets, as xBase gives it: the length of
  // the expression's value on a blank record (character fields all blanks, other fields
  // empty), in characters of the table's code page; 0 for an expression of another type that
  // the engine evaluates. Throws
  // Error saying why the expression makes no key here ("does not parse: ...", "cannot be
  // evaluated here (...)", "is empty on a blank record").
  static uint32_t TextKeyWidth(sqlite3* db, const TDBFDBase& table, const std::string& expression);

  // The SQL the expression became.
  const std::string& Sql() const { return key_.sql; }
  // The key of the current record of `table` (keyLength bytes) into `key`.
  void Compute(TDBFDBase& table, std::string& key);
  // Why the tag's FOR condition cannot be evaluated here (its text unknown, a function the
  // engine lacks), or empty: no condition, or one that can.
  const std::string& FilterProblem() const { return filterProblem_; }
  // Whether the current record of `table` belongs to the tag: true without a FOR condition.
  // Throws Error naming the tag when the condition cannot be evaluated (FilterProblem).
  bool Accepts(TDBFDBase& table);
  // Whether the key or the FOR condition reads the record's deletion mark.
  bool UsesDeleted() const { return usesDeleted_; }

 private:
  // One expression as a prepared SELECT over parameters.
  struct Statement {
    sqlite3_stmt* stmt = nullptr;
    std::string sql;
    std::vector<int> params;  // field number of each parameter (or kDeletedParam, kRecNoParam)
  };
  // Prepares `e`; throws Error with the reason.
  void Prepare(sqlite3* db, const TDBFExpression& e, const TDBFDBase& table, Statement& out);
  // Binds the current record's values and steps: the result is column 0.
  void Run(Statement& s, TDBFDBase& table);
  void Encode(std::string_view utf8, std::string& out) const;

  const TDBFIndexTag& tag_;
  TIndexFileType kind_;
  Statement key_;
  Statement filter_;  // stmt null: no condition, or one that cannot be evaluated
  std::string filterProblem_;
  bool usesDeleted_ = false;
  std::unordered_map<std::string, char> encode_;  // UTF-8 of a character -> its byte
  bool utf8_ = false;
};

// The keys of every tag of an index, for a table writer that keeps the index up to date.
class TDBFIndexKeys : public TDBFKeyMaker {
 public:
  // Throws like TDBFKeyCalculator for the first tag whose keys cannot be computed (a FOR
  // condition that cannot be evaluated is told by FilterProblem instead).
  TDBFIndexKeys(sqlite3* db, const TDBFIndexFile& index, const TDBFDBase& table);
  void Compute(int idxNo, TDBFDBase& table, std::string& key) override;
  bool Accepts(int idxNo, TDBFDBase& table) override;
  bool UsesDeleted(int idxNo) const override;
  std::string FilterProblem(int idxNo) const override;
  // The factory a writer on connection `db` is given.
  static TDBFKeyMakerFactory On(sqlite3* db);

 private:
  std::vector<std::unique_ptr<TDBFKeyCalculator>> tags_;
};

}  // namespace veltrastor
