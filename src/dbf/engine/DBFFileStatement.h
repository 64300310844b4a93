// The statements that change a folder's files rather than rows: CREATE TABLE, and the
// statements SQLite would otherwise carry out on its own in-memory database (CREATE VIEW,
// CREATE TRIGGER, DROP, ALTER, ...) or does not know (PACK, ZAP, REINDEX). They are
// recognised before SQLite sees the text, so that no statement reports success for a change
// that never reached the files:
//
//   CREATE TABLE name (columns)   creates the table file (and memo file) in the connection's
//                                 format (dfAuto: Visual FoxPro) and declares it; the column
//                                 list is read by SQLite's own CREATE TABLE rules; a PRIMARY
//                                 KEY on one column becomes a tag of a new production index
//   CREATE VIEW / TRIGGER / ...   "Unexpected token VIEW"
//   PACK, ZAP, DROP TABLE         rewrite (or delete) the table, memo and production index
//   REINDEX name                  rebuilds every tag of the production index from the table
//   CREATE [UNIQUE] INDEX n ON t (field [DESC]) [FOR condition], DROP INDEX n ON t
//                                 add or remove a tag of the production index; the
//                                 condition is xBase text ("ACTIVE .AND. !DELETED()")
//   ALTER TABLE t ADD [COLUMN] c type[(length[, scale])] [NOT NULL | NULL | DEFAULT v]
//                                 one field more; DEFAULT v stored in every record there is
//   ALTER TABLE t DROP [COLUMN] c one field less
//   ALTER TABLE t ALTER [COLUMN] c type[(...)] [options], MODIFY [COLUMN] c type[(...)] ...,
//   CHANGE [COLUMN] c new type[(...)] ..., RENAME COLUMN c TO new
//                                 the field's type, size or name changed, every value
//                                 converted (or the statement refused, naming the record)
//   PRIMARY KEY / UNIQUE in ADD, ALTER ... RENAME TO, PACK MEMO
//                                 refused: "... nothing was changed"
//
// Keywords in any case, names plain or quoted ("x", [x], `x`), optionally qualified by the
// folder's schema name. Used on the connection's thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace veltrastor {

class TDBFDatabase;

class TDBFFileStatement {
 public:
  // True when the statement that starts at `offset` of `sql` (blanks and comments skipped)
  // is a file statement; `end` is then the offset after it (after its ";", when it has one).
  static bool Recognise(std::string_view sql, size_t offset, size_t& end);
  // Carries out the file statement `statement` (as Recognise found it). Raises Error. False
  // when the statement is SQLite's after all (DROP TABLE of a table that is no DBF table).
  static bool Execute(TDBFDatabase& database, std::string_view statement);
};

}  // namespace veltrastor
