// Creating DBF tables: a member list (columns and constraints, as CREATE TABLE gives them)
// becomes a new table file of one format, with an empty memo file when a column is of a memo
// type. Layouts: docs/formats/dbf-table.md and docs/formats/dbf-memo.md.
//
// Type names (any case) and the letters they give: CHAR C, VARCHAR V, NUMBER/NUMERIC N,
// FLOAT F, DATE D, TIME/DATETIME T, TIMESTAMP @, BINARY B, INT/INTEGER I, CURRENCY Y,
// LOGICAL L, MEMO M, GENERAL G, PICTURE P, AUTOINC +, DOUBLE O, BLOB W, VARBINARY Q,
// NULLFLAGS 0. A letter must be one the format allows; Visual FoxPro turns AUTOINC into an
// autoincrementing I and DOUBLE into B, and gives every column that is not NOT NULL a null
// bit (the hidden "_NullFlags" field is added as the last field).
//
// Nothing is cut to fit: a field name longer than the format holds (10 characters, 31 for
// dBase VII), a name that is not plain ASCII letters, digits and "_" starting with a letter,
// a duplicate name, a length outside the type's range or a record longer than 65,535 bytes
// is refused with a message naming the table and the column. Files are written beside
// nothing: an existing table, memo or index file of the same name is never overwritten.
#pragma once

#include <string>
#include <vector>

#include "dbf/DbfCodePages.h"
#include "dbf/DbfTable.h"

namespace veltrastor {

struct TColumnInfo {
  std::string name;
  std::string typeName;       // "CHAR", "NUMERIC", ...
  std::string defaultValue;   // text of the DEFAULT clause; kept, not written
  int length = -1;            // -1: none given
  int scale = -1;
  bool notNull = false;
};

struct TIndexColumnInfo {
  int column = 0;  // into TTableMembers::columns
};

struct TConstraintInfo {
  int kind = 0;  // 0 index (PRIMARY KEY, CREATE INDEX), 1 unique constraint
  std::string name;
  std::vector<TIndexColumnInfo> columns;
};

struct TTableMembers {
  std::vector<TColumnInfo> columns;
  std::vector<TConstraintInfo> constraints;
};

struct TDBFCreateOptions {
  TDBFFormat format = TDBFFormat::dfVisualFoxPro;  // dfAuto counts as Visual FoxPro
  // The code page named in the header; dpDefault: the page of `ansiCodePage`.
  TDBFCodePage codePage = TDBFCodePage::dpDefault;
  int ansiCodePage = 1252;
  TDBFIdentifierCase identifierCase = TDBFIdentifierCase::icOriginal;
};

// Creates `folder`/`tableName` (".dbf" appended when the name has no extension) and, when a
// column is of a memo type, its memo file. Returns the table file's path. Raises Error with
// the texts above, and "Table "X" already exists" when a file of that name (any case) is
// there. A failure leaves no file behind.
std::string CreateDBFTable(const std::string& folder, const std::string& tableName, const TTableMembers& members,
                           const TDBFCreateOptions& options);

// One new field: its descriptor (32 bytes, 48 in dBase VII) placed at `offset` in the record,
// its length, whether it refers into a memo file, and how many bits of the Visual FoxPro
// _NullFlags field it takes. Raises Error naming the table and column for an unknown type, a
// type the format does not take, a bad name or length (the checks of CreateDBFTable but the
// one for duplicate names).
struct TDBFNewField {
  std::string descriptor;
  uint32_t length = 0;
  bool memo = false;
  int nullBits = 0;
  char letter = 0;
};
TDBFNewField DBFFieldDescriptor(TDBFFormat format, const TColumnInfo& col, const std::string& tableName,
                                uint32_t offset);

// The letter a type name gives ('\0' for an unknown name), and whether the format takes it.
char DBFTypeLetter(std::string_view typeName);
bool DBFTypeAllowed(TDBFFormat format, char letter);
// The header's first byte of a table of the format with or without a memo file.
uint8_t DBFVersionByte(TDBFFormat format, bool memo);
// The longest field name the format holds.
int DBFMaxFieldNameLength(TDBFFormat format);
// The memo file extension of the format (".dbt", ".fpt", ".smt").
const char* DBFMemoExtension(TDBFFormat format);
// Writes an empty memo file of the format's layout; `tableName` goes into the dBase IV header.
// Raises IoError; never overwrites an existing file.
void CreateDBFMemoFile(const std::string& path, TDBFFormat format, const std::string& tableName);

}  // namespace veltrastor
