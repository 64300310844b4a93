/*
 * Carries out the statements that change a DBF folder's files rather than SQLite's schema: CREATE
 * TABLE (also AS SELECT), CREATE [UNIQUE] INDEX, DROP TABLE, DROP INDEX, ALTER TABLE, PACK, ZAP
 * and REINDEX. Recognise picks such a statement out of the SQL text by its first words and finds
 * its end, and Execute dispatches on the first two words to a handler. A small tokenizer
 * (SkipSpace, NextToken, StatementEnd) reads the text, and each handler threads an offset through
 * it by reference. Changes to an existing table go through Maintain, which refuses while this
 * connection is writing or reading that table. Afterwards the handler tells the table's data that
 * it changed, or forgets and reacquires the table so SQLite sees its new shape.
 */
#include "dbf/engine/DBFFileStatement.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>
#include <vector>

#include "dbf/DbfCreate.h"
#include "dbf/DbfTableWriter.h"
#include "app/Log.h"
#include "dbf/engine/DBFDatabase.h"
#include "dbf/engine/DBFDirectCommand.h"
#include "dbf/engine/DBFKeyCalculator.h"
#include "dbf/engine/DBFSQLInfo.h"
#include "platform/Errors.h"
#include "platform/Text.h"

namespace veltrastor {

namespace {

void SkipSpace(std::string_view s, size_t& i) {
  for (;;) {
    while (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ') ++i;
    if (s.substr(i, 2) == "--") {
      while (i < s.size() && s[i] != '\n') ++i;
    } else if (s.substr(i, 2) == "/*") {
      size_t e = s.find("*/", i + 2);
      i = e == std::string_view::npos ? s.size() : e + 2;
    } else {
      return;
    }
  }
}

// The next token: a word, a quoted name (quotes kept) or one other character.
std::string_view NextToken(std::string_view s, size_t& i) {
  // Blanks and comments before the token are passed over, and the result is empty only at the end
  // of the text. A number is not one token: "12.5" gives "12", "." and "5", and "-1" gives "-" and
  // "1".
  SkipSpace(s, i);
  if (i >= s.size()) return {};
  const size_t b = i;
  const char c = s[i];
  if (c == '"' || c == '[' || c == '`' || c == '\'') {
    const char close = c == '[' ? ']' : c;
    ++i;
    for (;;) {
      size_t e = s.find(close, i);
      if (e == std::string_view::npos) { i = s.size(); break; }
      i = e + 1;
      // A doubled closing quote is part of the name or literal, so "a""b" is one token. A "]" is
      // never doubled, and an unclosed quote takes the rest of the text.
      if (close != ']' && i < s.size() && s[i] == close) { ++i; continue; }
      break;
    }
    return s.substr(b, i - b);
  }
  // After its first character a word may also hold "$". Bytes of 0x80 and above count as word
  // characters, so UTF-8 letters stay inside a word.
  if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || static_cast<unsigned char>(c) >= 0x80) {
    while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_' || s[i] == '$' ||
                            static_cast<unsigned char>(s[i]) >= 0x80))
      ++i;
    return s.substr(b, i - b);
  }
  ++i;
  return s.substr(b, 1);
}

// The offset after the statement that starts at `i`: after the first ";" outside literals,
// quoted names, parentheses and comments, or the end of the text.
size_t StatementEnd(std::string_view s, size_t i) {
  // Depth counts parentheses so that a ";" inside them does not end the statement, and an
  // unmatched ")" is ignored rather than making depth negative. A literal or quoted name is a
  // single token, so a ";" inside one is never seen: for "SELECT 'a;b'; SELECT 2" the end falls
  // just after the ";" that follows the literal.
  int depth = 0;
  while (i < s.size()) {
    const size_t before = i;
    std::string_view t = NextToken(s, i);
    // Only blanks and comments remained, so the statement runs to the end of the text.
    if (t.empty() && i >= s.size()) break;
    if (t == "(") ++depth;
    else if (t == ")" && depth > 0) --depth;
    else if (t == ";" && depth == 0) return i;
    if (i == before) ++i;
  }
  return s.size();
}

bool IsWord(std::string_view t, std::string_view word) { return SameText(t, word); }

// A table name, possibly "schema"."name": the last part, unquoted.
std::string ReadTableName(std::string_view s, size_t& i) {
  // For "main"."T" the schema part is dropped and the result is T, unquoted. A missing name, or
  // "(" or ";" in its place, throws. The look-ahead for "." uses its own offset, so i moves past
  // the first part only when a dot follows it.
  std::string_view t = NextToken(s, i);
  if (t.empty() || t == "(" || t == ";") throw Error("TableName expected");
  std::string name = TDBFSQLInfo::UnquoteIdentifier(t);
  size_t j = i;
  SkipSpace(s, j);
  if (j < s.size() && s[j] == '.') {
    i = j + 1;
    t = NextToken(s, i);
    if (t.empty()) throw Error("TableName expected");
    name = TDBFSQLInfo::UnquoteIdentifier(t);
  }
  return name;
}

// "NUMERIC(10, 2)" -> NUMERIC, 10, 2.
void SplitType(const std::string& declared, TColumnInfo& col) {
  // Without parentheses only typeName is set, and length and scale keep their values. A missing
  // ")" takes the rest of the text as the size. A size that stoi cannot read, such as "(abc)",
  // becomes an Error naming the field.
  const size_t open = declared.find('(');
  col.typeName = Trim(std::string_view(declared).substr(0, open));
  if (open == std::string::npos) return;
  const size_t close = declared.find(')', open);
  std::string inside = declared.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
  const size_t comma = inside.find(',');
  try {
    col.length = std::stoi(Trim(inside.substr(0, comma)));
    if (comma != std::string::npos) col.scale = std::stoi(Trim(inside.substr(comma + 1)));
  } catch (const std::exception&) {
    throw Error("Invalid size \"(" + inside + ")\" of the field \"" + col.name + "\"");
  }
}

// Closes the scratch database on every way out of ReadMembers, thrown errors included;
// sqlite3_close accepts a null handle.
struct SqliteHandle {
  sqlite3* db = nullptr;
  ~SqliteHandle() { sqlite3_close(db); }
};

// Reads the column list as SQLite's CREATE TABLE does, in a scratch database of its own.
TTableMembers ReadMembers(std::string_view columnList) {
  SqliteHandle scratch;
  if (sqlite3_open(":memory:", &scratch.db) != SQLITE_OK) throw Error("Cannot open a scratch SQLite database");
  const std::string create = "CREATE TABLE x " + std::string(columnList);
  char* err = nullptr;
  if (sqlite3_exec(scratch.db, create.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::string message = err ? err : "invalid column list";
    sqlite3_free(err);
    throw Error(message);
  }
  TTableMembers members;
  auto query = [&](const char* sql, auto&& row) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(scratch.db, sql, -1, &st, nullptr) != SQLITE_OK) throw Error(sqlite3_errmsg(scratch.db));
    // The guard finalizes the statement even when a row callback throws. Stepping stops at the
    // first result other than SQLITE_ROW.
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, sqlite3_finalize);
    while (sqlite3_step(st) == SQLITE_ROW) row(st);
  };
  auto text = [](sqlite3_stmt* st, int i) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    // A NULL column, such as the default of a column without DEFAULT, becomes an empty string.
    return std::string(t ? t : "");
  };
  std::vector<std::pair<int, int>> primaryKey;  // (position in key, column)
  // The table_info columns are: 1 the name, 2 the declared type, 3 notnull, 4 the default, and 5
  // the column's 1-based position in the primary key, or 0 when it is not in the key.
  query("PRAGMA table_info(x)", [&](sqlite3_stmt* st) {
    TColumnInfo col;
    col.name = text(st, 1);
    SplitType(text(st, 2), col);
    col.notNull = sqlite3_column_int(st, 3) != 0;
    col.defaultValue = text(st, 4);
    if (int pk = sqlite3_column_int(st, 5); pk > 0)
      primaryKey.emplace_back(pk, static_cast<int>(members.columns.size()));
    members.columns.push_back(std::move(col));
  });
  if (!primaryKey.empty()) {
    // Sorting by key position gives the key's column order. For PRIMARY KEY (b, a) over columns a,
    // b, the pairs (2, 0) and (1, 1) sort to column 1 and then column 0.
    std::sort(primaryKey.begin(), primaryKey.end());
    TConstraintInfo pk;
    pk.kind = 0;
    pk.name = "PRIMARY";
    for (auto& [pos, column] : primaryKey) pk.columns.push_back({column});
    members.constraints.push_back(std::move(pk));
  }
  std::vector<std::string> uniques;
  // Column 3 of index_list is the origin, and "u" marks an index made for a UNIQUE constraint, so
  // primary-key indexes are skipped. Column 1 is the index name, and index_info lists that index's
  // columns by cid in its column 1.
  query("PRAGMA index_list(x)", [&](sqlite3_stmt* st) {
    if (text(st, 3) == "u") uniques.push_back(text(st, 1));
  });
  for (const std::string& index : uniques) {
    TConstraintInfo u;
    u.kind = 1;
    u.name = index;
    const std::string sql = "PRAGMA index_info(" + TDBFSQLInfo::QuoteIdentifier(index) + ")";
    query(sql.c_str(), [&](sqlite3_stmt* st) { u.columns.push_back({sqlite3_column_int(st, 1)}); });
    members.constraints.push_back(std::move(u));
  }
  return members;
}

// A value of a SELECT's result, kept until the new table is written.
struct Cell {
  // Only the member that matches type is filled: integer, real, or bytes for text and blobs.
  int type = SQLITE_NULL;
  int64_t integer = 0;
  double real = 0;
  std::string bytes;
};

// The type of a new table's column that holds every value of a result column: the declared
// type where the engine gave one (a DBF column copied), else the narrowest that fits the values.
TColumnInfo ColumnFor(const std::string& name, const std::string& declared, const std::vector<std::vector<Cell>>& rows,
                      size_t column, TDBFFormat format) {
  // A declared type is kept only when a DBF field can hold it; otherwise the type comes from the
  // values. For example, 12, -3.5 and 100.25 print as "12", "-3.5" and "100.25". That gives a
  // sign, 3 whole digits and 2 decimals, so the width is 1 + 3 + 3 = 7 and the column is
  // NUMERIC(7, 2).
  const bool vfp = format == TDBFFormat::dfVisualFoxPro || format == TDBFFormat::dfAuto;
  const bool db7 = format == TDBFFormat::dfdBaseVII;
  TColumnInfo col;
  col.name = name;
  const std::string decl = UpperCase(declared);
  auto sized = [&](const char* type, int length, int scale = -1) {
    col.typeName = type;
    col.length = length;
    col.scale = scale;
    return col;
  };
  int a = 0, b = 0;
  // VARCHAR sizes outside 1..254, such as VARCHAR(300), fall through to the values.
  if (std::sscanf(decl.c_str(), "VARCHAR(%d)", &a) == 1 && a >= 1 && a <= 254) return sized("CHAR", a);
  // The space in the format matches any run of blanks, or none. The scale must leave room for the
  // point and one whole digit: NUMERIC(10, 2) is kept, while NUMERIC(3, 2) falls through.
  if (std::sscanf(decl.c_str(), "NUMERIC(%d, %d)", &a, &b) == 2 && a <= 20 && (b == 0 || b <= a - 2))
    return sized("NUMERIC", a, b);
  if (decl == "DATE") return sized("DATE", -1);
  if (decl == "BOOLEAN") return sized("LOGICAL", -1);
  if (decl == "TEXT") return sized("MEMO", -1);
  if (decl == "BLOB") return sized(vfp ? "BLOB" : "MEMO", -1);
  // DATETIME is kept as DATETIME for Visual FoxPro and dfAuto, and as TIMESTAMP for dBase VII.
  // Other formats take the type from the values.
  if (decl == "DATETIME" && (vfp || db7)) return sized(vfp ? "DATETIME" : "TIMESTAMP", -1);
  bool text = false, blob = false, real = false, any = false;
  size_t longest = 0;
  int whole = 1, decimals = 0;
  bool negative = false;
  for (const auto& row : rows) {
    const Cell& c = row[column];
    if (c.type == SQLITE_NULL) continue;
    any = true;
    if (c.type == SQLITE_TEXT) text = true;
    if (c.type == SQLITE_BLOB) blob = true;
    if (c.type == SQLITE_FLOAT) real = true;
    // Numbers carry no bytes, so longest measures only text and blobs, in bytes.
    longest = std::max(longest, c.bytes.size());
    if (c.type == SQLITE_INTEGER || c.type == SQLITE_FLOAT) {
      char buf[400];
      // Fixed notation without a precision prints the shortest digits that read back as the same
      // double, so 0.1 prints as "0.1". The 400-byte buffer holds even the widest double written
      // out in full.
      auto r = c.type == SQLITE_INTEGER ? std::to_chars(buf, buf + sizeof buf, c.integer)
                                        : std::to_chars(buf, buf + sizeof buf, c.real, std::chars_format::fixed);
      std::string_view t(buf, static_cast<size_t>(r.ptr - buf));
      if (!t.empty() && t[0] == '-') {
        negative = true;
        t.remove_prefix(1);
      }
      const size_t dot = t.find('.');
      whole = std::max(whole, static_cast<int>(dot == std::string_view::npos ? t.size() : dot));
      if (dot != std::string_view::npos) decimals = std::max(decimals, static_cast<int>(t.size() - dot - 1));
    }
  }
  // A column of only NULLs becomes CHAR(1). Any blob outranks any text, and any text outranks
  // numbers.
  if (!any) return sized("CHAR", 1);
  if (blob) return sized(vfp ? "BLOB" : "MEMO", -1);
  if (text) return longest <= 254 ? sized("CHAR", static_cast<int>(std::max<size_t>(longest, 1))) : sized("MEMO", -1);
  // whole starts at 1, so the width is at least 1.
  const int width = (negative ? 1 : 0) + whole + (decimals ? decimals + 1 : 0);
  if (width <= 20) return sized("NUMERIC", width, decimals);
  // Numbers wider than 20 characters fit only a DOUBLE field. That field is used only when at
  // least one value was real and the format is Visual FoxPro, dfAuto or dBase VII; otherwise the
  // statement fails.
  if ((vfp || db7) && real) return sized("DOUBLE", -1);
  throw Error("Column " + name + ": numbers of " + std::to_string(width) +
              " characters do not fit a DBF number field (at most 20)");
}

// CREATE TABLE name AS SELECT ...: a new table file holding the result.
void CreateTableAsSelect(TDBFDatabase& database, const std::string& name, std::string_view select) {
  // The whole result is read into memory first, because a column's type depends on all of its
  // values. Only then is the file created and filled within one BeginWrite/EndWrite. Preparing the
  // SELECT may acquire the tables it names.
  const TDBFConnectionOptions& o = database.Options();
  if (database.Tables().Find(name)) throw Error("Table \"" + name + "\" already exists");
  const std::string sql(select);
  size_t tail = 0;
  sqlite3_stmt* st = TDBFDirectCommand::Prepare(database, sql, 0, tail);
  if (!st) throw Error("SELECT expected after AS");
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, sqlite3_finalize);
  const int n = sqlite3_column_count(st);
  // A statement with no result columns is refused before it is stepped, so it has not run.
  if (n == 0) throw Error("SELECT expected after AS");
  std::vector<std::vector<Cell>> rows;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    std::vector<Cell>& row = rows.emplace_back(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
      Cell& c = row[static_cast<size_t>(k)];
      c.type = sqlite3_column_type(st, k);
      if (c.type == SQLITE_INTEGER) c.integer = sqlite3_column_int64(st, k);
      if (c.type == SQLITE_FLOAT) c.real = sqlite3_column_double(st, k);
      if (c.type == SQLITE_TEXT || c.type == SQLITE_BLOB) {
        const void* p = c.type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_column_text(st, k)) : sqlite3_column_blob(st, k);
        // A zero-length blob can give a null pointer, and "" keeps assign's pointer valid for the
        // length of 0. The length is asked for after the text or blob, as SQLite requires.
        c.bytes.assign(static_cast<const char*>(p ? p : ""), static_cast<size_t>(sqlite3_column_bytes(st, k)));
      }
    }
  }
  // A stepping error is reported with the message of the engine's connection, on which the SELECT
  // was prepared.
  if (rc != SQLITE_DONE) throw Error(sqlite3_errmsg(database.Handle()));
  TTableMembers members;
  for (int k = 0; k < n; ++k) {
    const char* colName = sqlite3_column_name(st, k);
    // SQLite gives a declared type only for a result column that is a table column. An expression
    // gets null, and so its type comes from its values.
    const char* decl = sqlite3_column_decltype(st, k);
    members.columns.push_back(ColumnFor(colName ? colName : "", decl ? decl : "", rows, static_cast<size_t>(k), o.format));
  }
  // The SELECT is finalized before the new table is created and written.
  guard.reset();
  TDBFCreateOptions create;
  create.format = o.format;
  create.codePage = o.codePage;
  create.ansiCodePage = o.ansiCodePage;
  create.identifierCase = o.identifierCase;
  // The returned path is what the cleanup below deletes.
  const std::string path = CreateDBFTable(o.database, name, members, create);
  try {
    database.AcquireTable(name);
    TDBFTable* table = database.Tables().Find(name);
    if (!table || !table->Data()) throw Error("Table " + name + " was created but cannot be opened");
    TDBFData* data = table->Data();
    data->BeginWrite(database.Handle());
    try {
      TDBFTableWriter& w = *data->Writer();
      // For each row, one input per result column is filled and the array is passed to Insert.
      std::vector<TDBFInput> values(static_cast<size_t>(w.Table().FieldCount()));
      for (const auto& row : rows) {
        for (size_t k = 0; k < row.size(); ++k) {
          const Cell& c = row[k];
          TDBFInput& in = values[k];
          // Every member is copied, whatever the kind.
          in.kind = c.type == SQLITE_INTEGER ? TDBFInput::kInteger : c.type == SQLITE_FLOAT ? TDBFInput::kReal
                  : c.type == SQLITE_TEXT ? TDBFInput::kText : c.type == SQLITE_BLOB ? TDBFInput::kBlob : TDBFInput::kNull;
          in.integer = c.integer;
          in.real = c.real;
          in.text = c.bytes;
        }
        w.Insert(values.data());
      }
      data->EndWrite(true);
    } catch (...) {
      // A failed write is ended with false before the outer cleanup deletes the files.
      data->EndWrite(false);
      throw;
    }
  } catch (...) {
    // Nothing of a table that could not be filled stays behind.
    if (TDBFTable* table = database.Tables().Find(name)) database.ForgetTable(*table);
    // The table file is deleted, and so is the memo file beside it when FindSiblingFile finds one
    // with the format's memo extension.
    std::remove(path.c_str());
    const std::string memo = FindSiblingFile(path, DBFMemoExtension(o.format));
    if (!memo.empty()) std::remove(memo.c_str());
    throw;
  }
}

// Declared ahead because CreateTable uses it and it is defined further down.
TDBFTableWriter Maintain(TDBFDatabase& database, TDBFTable& table, const std::string& what);

// Starts with i just after "CREATE TABLE". The IF NOT EXISTS words are read with a look-ahead
// offset, so i moves past them only when all three are there.
void CreateTable(TDBFDatabase& database, std::string_view s, size_t i) {
  size_t j = i;
  bool ifNotExists = false;
  if (IsWord(NextToken(s, j), "IF")) {
    if (!IsWord(NextToken(s, j), "NOT") || !IsWord(NextToken(s, j), "EXISTS"))
      throw Error("Unexpected token " + std::string(NextToken(s, i = j)));
    ifNotExists = true;
    i = j;
  }
  const std::string name = ReadTableName(s, i);
  SkipSpace(s, i);
  if (i >= s.size() || s[i] != '(') throw Error("\"(\" expected after the table name " + name);
  // The text from "(" to the end, less trailing blanks and semicolons, goes whole to SQLite's
  // parser.
  std::string_view rest = s.substr(i);
  while (!rest.empty() && (static_cast<unsigned char>(rest.back()) <= ' ' || rest.back() == ';')) rest.remove_suffix(1);
  const TDBFConnectionOptions& o = database.Options();
  // Existence is checked before the column list is parsed. With IF NOT EXISTS, an existing table
  // ends the statement quietly.
  if (database.Tables().Find(name)) {
    if (ifNotExists) return;
    throw Error("Table \"" + name + "\" already exists");
  }
  TDBFCreateOptions create;
  create.format = o.format;
  create.codePage = o.codePage;
  create.ansiCodePage = o.ansiCodePage;
  create.identifierCase = o.identifierCase;
  TTableMembers members = ReadMembers(rest);
  // An index on one column (PRIMARY KEY) becomes a tag of the production index, named after
  // the column, once the table is there; other constraints are refused by CreateDBFTable.
  std::vector<std::string> tags;
  const TDBFFormat f = o.format;
  // Only for these formats is a one-column primary key turned into a tag; for the other formats it
  // stays among the constraints.
  const bool production = f == TDBFFormat::dfdBaseIV || f == TDBFFormat::dfdBaseV || f == TDBFFormat::dfdBaseVII ||
                          f == TDBFFormat::dfFoxPro2 || f == TDBFFormat::dfVisualFoxPro ||
                          f == TDBFFormat::dfCodebase || f == TDBFFormat::dfAuto;
  if (production)
    std::erase_if(members.constraints, [&](const TConstraintInfo& c) {
      if (c.kind != 0 || c.columns.size() != 1 || c.columns[0].column < 0 ||
          size_t(c.columns[0].column) >= members.columns.size())
        return false;
      tags.push_back(members.columns[size_t(c.columns[0].column)].name);
      return true;
    });
  CreateDBFTable(o.database, name, members, create);
  database.AcquireTable(name);
  if (tags.empty()) return;
  TDBFTable* table = database.GetTable(name);
  if (!table || !table->Data()) throw Error("Table " + name + " was created but cannot be opened");
  try {
    TDBFTableWriter writer = Maintain(database, *table, "CREATE TABLE");
    // Tag names are cut to 10 characters, so the column customer_id gets the tag customer_i. The
    // tags are neither unique nor descending.
    for (const std::string& field : tags) writer.CreateIndex(field.substr(0, 10), field, false, false);
  } catch (...) {
    // The table goes again: the statement leaves the folder as it was.
    try {
      TDBFTableWriter writer = Maintain(database, *table, "CREATE TABLE");
      writer.Drop();
      database.ForgetTable(*table);
    } catch (...) {
    }
    throw;
  }
  // Reached only when tags were made; without them the statement ended after AcquireTable.
  table->Data()->Changed();
  table->Data()->IndexRewritten();
}

// A writer for a maintenance statement: the table's lock, and no transaction of this
// connection or statement reading it in the way.
TDBFTableWriter Maintain(TDBFDatabase& database, TDBFTable& table, const std::string& what) {
  // A writer on the data means this connection's transaction is changing the table. Open files
  // that are not idle mean a statement is still reading it. Only when neither holds is a writer
  // opened on the table's file.
  TDBFData* data = table.Data();
  if (data->Writer())
    throw Error(what + " " + table.TableName + ": a transaction of this connection is changing the table; "
                "COMMIT or ROLLBACK first");
  if (data->OpenFileCount() != data->IdleFileCount())
    throw Error(what + " " + table.TableName + ": a statement of this connection is still reading the table");
  return TDBFTableWriter(data->FileName(), data->TableName(), data->Options().ReadOptions(),
                         TDBFIndexKeys::On(database.Handle()));
}

// The index name after INDEX, and the ON that follows it.
std::string IndexName(std::string_view s, size_t& i) {
  // Reads "idx ON" and leaves i after ON. An index named ON, or a missing ON, throws.
  const std::string_view t = NextToken(s, i);
  if (t.empty() || t == "(" || t == ";" || IsWord(t, "ON")) throw Error("IndexName expected");
  const std::string name = TDBFSQLInfo::UnquoteIdentifier(t);
  if (!IsWord(NextToken(s, i), "ON")) throw Error("TableName expected");
  return name;
}

// An xBase condition as the user wrote it: the statement reaches here with LEFT( and RIGHT(
// quoted as names for SQLite ("LEFT"(), which in xBase would be a text followed by "(".
std::string XBaseText(std::string_view s) {
  // Quoted spans are copied as they are, except a double-quoted LEFT or RIGHT, in any case, that
  // is followed by "(" after optional spaces or tabs: "LEFT"(NAME, 3) becomes LEFT(NAME, 3). An
  // unclosed quote runs to the end of the text.
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c != '\'' && c != '"' && c != '[') {
      out += c;
      ++i;
      continue;
    }
    const size_t close = s.find(c == '[' ? ']' : c, i + 1);
    const size_t end = close == std::string_view::npos ? s.size() : close + 1;
    const std::string_view literal = s.substr(i, end - i);
    size_t k = end;
    while (k < s.size() && (s[k] == ' ' || s[k] == '\t')) ++k;
    const std::string_view inner = literal.size() >= 2 ? literal.substr(1, literal.size() - 2) : std::string_view();
    if (c == '"' && k < s.size() && s[k] == '(' && (SameText(inner, "LEFT") || SameText(inner, "RIGHT")))
      out.append(inner);
    else
      out.append(literal);
    i = end;
  }
  return out;
}

// CREATE [UNIQUE] INDEX name ON table (key [ASC | DESC]) [FOR condition], from after INDEX.
// The key is a field name (plain or quoted) or an xBase expression ("UPPER(NAME)"), the
// condition xBase text ("ACTIVE .AND. !DELETED()"); both are checked with this connection's
// functions before any file is touched.
void CreateIndex(TDBFDatabase& database, std::string_view s, size_t i, bool unique) {
  // Starts with i after INDEX. Every check runs before Maintain opens a writer, so a bad key,
  // condition or table name leaves the files untouched.
  const std::string index = IndexName(s, i);
  const std::string name = ReadTableName(s, i);
  if (NextToken(s, i) != "(") throw Error("Invalid index expression");
  // The tokens up to the matching ")": one name, or an expression; ASC or DESC may end them.
  std::vector<std::string_view> tokens;
  const size_t keyStart = i;
  size_t keyEnd = i;
  // Depth tracks nested parentheses, so the ")" of UPPER(NAME) does not end the key. keyEnd
  // follows the last token, so the key keeps the statement's own spacing.
  for (int depth = 0;;) {
    const std::string_view t = NextToken(s, i);
    if (t.empty() || t == ";") throw Error("Invalid index expression: the ) that closes it is missing");
    if (t == ")" && depth == 0) break;
    depth += t == "(" ? 1 : t == ")" ? -1 : 0;
    tokens.push_back(t);
    keyEnd = i;
  }
  bool descending = false;
  // ASC or DESC counts only after another token, so a field named DESC on its own is the key. For
  // example, (UPPER(NAME) DESC) gives a descending key UPPER(NAME), and (NAME DESC) gives the
  // descending field NAME.
  if (!tokens.empty() && (IsWord(tokens.back(), "ASC") || IsWord(tokens.back(), "DESC")) && tokens.size() > 1) {
    descending = IsWord(tokens.back(), "DESC");
    tokens.pop_back();
    // Tokens are views into s, so their addresses give the offset at which the new last token
    // ends.
    keyEnd = static_cast<size_t>(tokens.back().data() + tokens.back().size() - s.data());
  }
  if (tokens.empty()) throw Error("Invalid index expression");
  const bool oneName = tokens.size() == 1;
  // A single token is a field name, unquoted. Several tokens form an expression, taken from the
  // text between the parentheses.
  const std::string key = oneName ? TDBFSQLInfo::UnquoteIdentifier(tokens.front())
                                  : Trim(XBaseText(s.substr(keyStart, keyEnd - keyStart)));
  std::string filter;
  // The condition is everything after FOR, with a trailing ";" dropped. Any other word after ")"
  // is refused.
  if (std::string_view extra = NextToken(s, i); IsWord(extra, "FOR")) {
    filter = Trim(XBaseText(s.substr(i)));
    if (!filter.empty() && filter.back() == ';') filter = Trim(std::string_view(filter).substr(0, filter.size() - 1));
    if (filter.empty()) throw Error("CREATE INDEX of table " + name + ": a condition is expected after FOR");
  } else if (!extra.empty() && extra != ";") {
    throw Error("Unexpected token " + std::string(extra));
  }
  TDBFTable* table = database.GetTable(name);
  if (!table) throw Error("Table " + name + " not found");
  uint32_t textWidth = 0;
  // Only an expression key or a condition is checked against the table's file; a plain field name
  // is not. An expression key's text width comes from TextKeyWidth, while a field name's width
  // stays 0.
  if (!filter.empty() || !oneName) {
    TDBFDBase* file = table->Data()->AcquireFile();
    const std::string what = "CREATE INDEX of table " + table->TableName + ": the ";
    try {
      if (!oneName) {
        try {
          textWidth = TDBFKeyCalculator::TextKeyWidth(database.Handle(), *file, key);
        } catch (const Error& e) {
          throw Error(what + "key expression " + key + " " + e.what() + "; nothing was changed");
        }
      }
      if (!filter.empty()) {
        try {
          TDBFKeyCalculator::CheckCondition(database.Handle(), *file, filter);
        } catch (const Error& e) {
          throw Error(what + "FOR condition " + filter + " " + e.what() + "; nothing was changed");
        }
      }
    } catch (...) {
      table->Data()->ReleaseFile(file);
      throw;
    }
    // The file is released on both paths before Maintain runs, since Maintain compares open and
    // idle files.
    table->Data()->ReleaseFile(file);
  }
  TDBFTableWriter writer = Maintain(database, *table, "CREATE INDEX");
  writer.CreateIndex(index, key, unique, descending, filter, textWidth);
  table->Data()->CloseIdleFiles();
  table->Data()->Changed();
  table->Data()->IndexRewritten();
}

// The type and options of a column after its name: type [(length [, scale])] and NOT NULL,
// NULL, DEFAULT value in any order. PRIMARY KEY and UNIQUE are refused: a DBF table has no
// constraint that keeps its values unique.
void ReadColumnType(std::string_view s, size_t& i, TColumnInfo& column, const std::string& what) {
  // The size is taken as written, from "(" to the first ")", so "NUMERIC (10, 2)" gives
  // "NUMERIC(10, 2)". Options are read with a look-ahead offset, and i moves past each one only
  // once it is taken, so the first other word is left for the caller.
  const std::string_view type = NextToken(s, i);
  if (type.empty() || type == ";") throw Error("Field type expected after " + column.name);
  std::string declared(type);
  size_t k = i;
  if (NextToken(s, k) == "(") {
    const size_t close = s.find(')', k);
    if (close == std::string_view::npos) throw Error("\")\" expected after the size of " + column.name);
    // k stands after "(", so k - 1 is the "(" itself and the length close - k + 2 takes in the
    // ")".
    declared += std::string(s.substr(k - 1, close - k + 2));
    i = close + 1;
  }
  SplitType(declared, column);
  for (;;) {
    k = i;
    const std::string word = UpperCase(NextToken(s, k));
    if (word == "NOT") {
      const std::string_view next = NextToken(s, k);
      if (!IsWord(next, "NULL"))
        throw Error("\"NULL\" expected after \"NOT\" instead of \"" + std::string(next) + "\"");
      column.notNull = true;
    } else if (word == "NULL") {
      // A bare NULL is kept as the default text "NULL".
      column.defaultValue = "NULL";
    } else if (word == "DEFAULT") {
      SkipSpace(s, k);
      std::string value;
      // A number is one word here: sign, digits, decimals, exponent.
      while (k < s.size() && (std::isdigit(static_cast<unsigned char>(s[k])) || s[k] == '.' ||
                              ((s[k] == '-' || s[k] == '+') && (value.empty() || value.back() == 'e' ||
                                                                  value.back() == 'E')) ||
                              ((s[k] == 'e' || s[k] == 'E') && !value.empty())))
        value += s[k++];
      // A value that does not start like a number is read as one token, so a literal keeps its
      // quotes: DEFAULT 'abc' gives 'abc', and DEFAULT -1.5e3 gives -1.5e3.
      if (value.empty()) value = std::string(NextToken(s, k));
      if (value.empty() || value == ";") throw Error("A value expected after DEFAULT");
      column.defaultValue = value;
    } else if (word == "PRIMARY" || word == "UNIQUE") {
      throw Error(what + ": " + (word == "UNIQUE" ? "UNIQUE" : "PRIMARY KEY") +
                  " cannot be kept by a DBF table (an index tag does not refuse duplicate values); "
                  "nothing was changed. Add the column, then CREATE INDEX on it for searches");
    } else {
      break;
    }
    i = k;
  }
}

// ALTER TABLE name, from after ALTER:
//   ADD [COLUMN] field type [(length [, scale])] [options]
//   DROP [COLUMN] field
//   ALTER [COLUMN] field type [...] [options], MODIFY [COLUMN] field type [...] [options]
//   CHANGE [COLUMN] old new type [...] [options]
//   RENAME COLUMN old TO new
void AlterTable(TDBFDatabase& database, std::string_view s, size_t i) {
  // Starts with i after ALTER. The word COLUMN is optional and read with a look-ahead. RENAME
  // needs it, because RENAME TO would rename the table.
  if (!IsWord(NextToken(s, i), "TABLE")) throw Error("Unexpected token " + std::string(NextToken(s, i = 0)));
  const std::string name = ReadTableName(s, i);
  const std::string action = UpperCase(NextToken(s, i));
  size_t k = i;
  const bool columnWord = IsWord(NextToken(s, k), "COLUMN");
  if (action == "RENAME" && !columnWord)
    throw Error("ALTER TABLE ... RENAME TO is not supported yet for DBF tables; nothing was changed");
  if (action != "ADD" && action != "DROP" && action != "ALTER" && action != "MODIFY" && action != "CHANGE" &&
      action != "RENAME")
    throw Error("Unexpected token " + (action.empty() ? std::string("(end of statement)") : action));
  if (columnWord) i = k;
  const std::string_view fieldToken = NextToken(s, i);
  if (fieldToken.empty() || fieldToken == ";" || fieldToken == "(") throw Error("Field name expected after " + action);
  const std::string field = TDBFSQLInfo::UnquoteIdentifier(fieldToken);
  TColumnInfo column;
  column.name = field;
  // Messages name ADD and DROP as they are, and every other action as ALTER COLUMN.
  const std::string verb = action == "DROP" || action == "ADD" ? action : "ALTER";
  const std::string what = "ALTER TABLE " + name + " " + verb + " COLUMN " + field;
  // field keeps the old name and column.name takes the new one. RENAME has no type after it.
  if (action == "CHANGE" || action == "RENAME") {
    if (action == "RENAME" && !IsWord(NextToken(s, i), "TO")) throw Error("\"TO\" expected after " + field);
    const std::string_view newName = NextToken(s, i);
    if (newName.empty() || newName == ";" || newName == "(") throw Error("The new name expected after " + field);
    column.name = TDBFSQLInfo::UnquoteIdentifier(newName);
  }
  if (action != "DROP" && action != "RENAME") ReadColumnType(s, i, column, what);
  // Anything left after the column definition is refused before the table is looked up.
  if (std::string_view extra = NextToken(s, i); !extra.empty() && extra != ";")
    throw Error("Unexpected token " + std::string(extra));
  TDBFTable* table = database.GetTable(name);
  if (!table) throw Error("Table " + name + " not found");
  {
    TDBFTableWriter writer = Maintain(database, *table, "ALTER TABLE");
    // RENAME reaches AlterColumn with a column whose only set member is its new name.
    if (action == "ADD") writer.AddColumn(column);
    else if (action == "DROP") writer.DropColumn(field);
    else writer.AlterColumn(field, column);
  }
  // SQLite learns the new columns from a table declared anew.
  const std::string tableName = table->TableName;
  database.ForgetTable(*table);
  database.AcquireTable(tableName);
}

}  // namespace

// "DROP VIEW v" and "CREATE TEMP TABLE t (a)" return false and go to SQLite. "CREATE VIEW v AS
// ..." returns true, and Execute then refuses it with "Unexpected token VIEW". end is set only
// when the result is true.
bool TDBFFileStatement::Recognise(std::string_view sql, size_t offset, size_t& end) {
  size_t i = offset;
  std::string_view first = NextToken(sql, i);
  static constexpr std::string_view kWords[] = {"CREATE", "DROP", "ALTER", "PACK", "ZAP", "REINDEX"};
  bool file = false;
  for (std::string_view w : kWords) file = file || IsWord(first, w);
  if (!file) return false;
  // Temporary objects live in the connection and are asked for as such: SQLite's business.
  size_t j = i;
  std::string_view second = NextToken(sql, j);
  if (IsWord(first, "CREATE") && (IsWord(second, "TEMP") || IsWord(second, "TEMPORARY"))) return false;
  if (IsWord(first, "DROP") && !IsWord(second, "TABLE") && !IsWord(second, "INDEX")) {
    // DROP VIEW / TRIGGER of a temporary object
    return false;
  }
  end = StatementEnd(sql, offset);
  return true;
}

// Takes one statement as Recognise delimited it. It returns false only for a DROP TABLE whose name
// GetTable cannot find and that has no IF EXISTS, leaving that statement to SQLite. Every other
// statement returns true or throws.
bool TDBFFileStatement::Execute(TDBFDatabase& database, std::string_view statement) {
  size_t i = 0;
  const std::string first = UpperCase(NextToken(statement, i));
  size_t j = i;
  const std::string second = UpperCase(NextToken(statement, j));
  if (first == "CREATE") {
    if (second == "TABLE") {
      size_t k = j;
      const std::string name = ReadTableName(statement, k);
      // The name is read here only to look for AS. Without AS, CreateTable starts again after
      // TABLE and reads the name itself.
      if (IsWord(NextToken(statement, k), "AS")) {
        std::string_view select = statement.substr(k);
        while (!select.empty() && (static_cast<unsigned char>(select.back()) <= ' ' || select.back() == ';'))
          select.remove_suffix(1);
        CreateTableAsSelect(database, name, select);
        return true;
      }
      CreateTable(database, statement, j);
      return true;
    }
    if (second == "INDEX" || second == "UNIQUE") {
      size_t k = j;
      const bool unique = second == "UNIQUE";
      // UNIQUE must be followed by INDEX, and k then stands after INDEX.
      if (unique && UpperCase(NextToken(statement, k)) != "INDEX") throw Error("Unexpected token UNIQUE");
      CreateIndex(database, statement, k, unique);
      return true;
    }
    throw Error("Unexpected token " + (second.empty() ? std::string("(end of statement)") : second));
  }
  if (first == "DROP" && second == "INDEX") {
    size_t k = j;
    const std::string index = IndexName(statement, k);
    const std::string name = ReadTableName(statement, k);
    TDBFTable* table = database.GetTable(name);
    if (!table) throw Error("Table " + name + " not found");
    TDBFTableWriter writer = Maintain(database, *table, "DROP INDEX");
    writer.DropIndex(index);
    table->Data()->CloseIdleFiles();
    table->Data()->Changed();
    table->Data()->IndexRewritten();
    return true;
  }
  if (first == "DROP" && second == "TABLE") {
    // A table of the connection's own (CREATE TEMP TABLE) is SQLite's to drop.
    size_t k = j;
    bool ifExists = false;
    if (IsWord(NextToken(statement, k), "IF")) {
      ifExists = true;
      NextToken(statement, k);
    } else {
      k = j;
    }
    const std::string name = ReadTableName(statement, k);
    TDBFTable* table = database.GetTable(name);
    if (!table) {
      if (ifExists) return true;
      return false;  // SQLite's own table, or SQLite says it has none
    }
    TDBFTableWriter writer = Maintain(database, *table, "DROP TABLE");
    writer.Drop();
    database.ForgetTable(*table);
    return true;
  }
  // The optional word DBF after PACK changes only the logged message. PACK MEMO is refused.
  if (first == "ZAP" || first == "PACK") {
    size_t k = i;
    bool dbf = false;
    if (first == "PACK") {
      size_t w = k;
      const std::string word = UpperCase(NextToken(statement, w));
      if (word == "MEMO") throw Error("PACK MEMO is not supported yet for DBF tables; nothing was changed");
      if (word == "DBF") {
        dbf = true;
        k = w;
      }
    }
    const std::string name = ReadTableName(statement, k);
    if (std::string_view extra = NextToken(statement, k); !extra.empty() && extra != ";")
      throw Error("Unexpected token " + std::string(extra));
    TDBFTable* table = database.GetTable(name);
    if (!table) throw Error("Table " + name + " not found");
    // The statement's first word, ZAP or PACK, names it in Maintain's messages.
    TDBFTableWriter writer = Maintain(database, *table, first.c_str());
    if (first == "ZAP") {
      writer.Zap();
    } else {
      const int64_t removed = writer.Pack();
      TLog::Global().Info("PACK " + table->TableName + ": " + std::to_string(removed) + " deleted record(s) removed" +
                          (writer.Table().HasMemoFile() && !dbf ? "; the memo file is kept as it is" : ""));
    }
    table->Data()->CloseIdleFiles();
    table->Data()->Changed();
    table->Data()->IndexRewritten();
    return true;
  }
  if (first == "REINDEX") {
    size_t k = i;
    const std::string name = ReadTableName(statement, k);
    if (std::string_view extra = NextToken(statement, k); !extra.empty() && extra != ";")
      throw Error("Unexpected token " + std::string(extra));
    TDBFTable* table = database.GetTable(name);
    if (!table) throw Error("Table " + name + " not found");
    TDBFTableWriter writer = Maintain(database, *table, "REINDEX");
    writer.Reindex();
    table->Data()->CloseIdleFiles();
    table->Data()->Changed();
    table->Data()->IndexRewritten();
    return true;
  }
  if (first == "ALTER") {
    AlterTable(database, statement, i);
    return true;
  }
  // A statement that no branch above handles ends here. For a DROP, the message names its second
  // word, as in "DROP VIEW".
  std::string what = first;
  if (first == "DROP") what += " " + second;
  throw Error(what + " is not supported yet for DBF tables; nothing was changed");
}

}  // namespace veltrastor
