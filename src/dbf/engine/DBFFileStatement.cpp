#include "dbf/engine/DBFFileStatement.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "dbf/DbfCreate.h"
#include "dbf/DbfTableWriter.h"
#include "app/Log.h"
#include "dbf/engine/DBFDatabase.h"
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
      if (close != ']' && i < s.size() && s[i] == close) { ++i; continue; }
      break;
    }
    return s.substr(b, i - b);
  }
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
  int depth = 0;
  while (i < s.size()) {
    const size_t before = i;
    std::string_view t = NextToken(s, i);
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
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, sqlite3_finalize);
    while (sqlite3_step(st) == SQLITE_ROW) row(st);
  };
  auto text = [](sqlite3_stmt* st, int i) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    return std::string(t ? t : "");
  };
  std::vector<std::pair<int, int>> primaryKey;  // (position in key, column)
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
    std::sort(primaryKey.begin(), primaryKey.end());
    TConstraintInfo pk;
    pk.kind = 0;
    pk.name = "PRIMARY";
    for (auto& [pos, column] : primaryKey) pk.columns.push_back({column});
    members.constraints.push_back(std::move(pk));
  }
  std::vector<std::string> uniques;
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
  std::string_view rest = s.substr(i);
  while (!rest.empty() && (static_cast<unsigned char>(rest.back()) <= ' ' || rest.back() == ';')) rest.remove_suffix(1);
  const TDBFConnectionOptions& o = database.Options();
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
  CreateDBFTable(o.database, name, members, create);
  database.AcquireTable(name);
}

// A writer for a maintenance statement: the table's lock, and no transaction of this
// connection or statement reading it in the way.
TDBFTableWriter Maintain(TDBFTable& table, const std::string& what) {
  TDBFData* data = table.Data();
  if (data->Writer())
    throw Error(what + " " + table.TableName + ": a transaction of this connection is changing the table; "
                "COMMIT or ROLLBACK first");
  if (data->OpenFileCount() != data->IdleFileCount())
    throw Error(what + " " + table.TableName + ": a statement of this connection is still reading the table");
  return TDBFTableWriter(data->FileName(), data->TableName(), data->Options().ReadOptions());
}

}  // namespace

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

bool TDBFFileStatement::Execute(TDBFDatabase& database, std::string_view statement) {
  size_t i = 0;
  const std::string first = UpperCase(NextToken(statement, i));
  size_t j = i;
  const std::string second = UpperCase(NextToken(statement, j));
  if (first == "CREATE") {
    if (second == "TABLE") {
      size_t k = j;
      ReadTableName(statement, k);
      if (IsWord(NextToken(statement, k), "AS"))
        throw Error("CREATE TABLE ... AS SELECT is not supported yet for DBF tables; nothing was changed "
                    "(CREATE TEMP TABLE makes a table that lives in this connection only)");
      CreateTable(database, statement, j);
      return true;
    }
    if (second == "INDEX")
      throw Error("CREATE INDEX is not supported yet for DBF tables; nothing was changed");
    throw Error("Unexpected token " + (second.empty() ? std::string("(end of statement)") : second));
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
    TDBFTableWriter writer = Maintain(*table, "DROP TABLE");
    writer.Drop();
    database.ForgetTable(*table);
    return true;
  }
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
    TDBFTableWriter writer = Maintain(*table, first.c_str());
    if (first == "ZAP") {
      writer.Zap();
    } else {
      const int64_t removed = writer.Pack();
      TLog::Global().Info("PACK " + table->TableName + ": " + std::to_string(removed) + " deleted record(s) removed" +
                          (writer.Table().HasMemoFile() && !dbf ? "; the memo file is kept as it is" : ""));
    }
    table->Data()->CloseIdleFiles();
    table->Data()->Changed();
    return true;
  }
  std::string what = first;
  if (first == "DROP" || first == "ALTER") what += " " + second;
  throw Error(what + " is not supported yet for DBF tables; nothing was changed");
}

}  // namespace veltrastor
