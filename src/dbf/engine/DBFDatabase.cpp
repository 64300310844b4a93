/*
 * Serves a folder of DBF files as one in-memory SQLite database. The constructor lists the
 * folder's ".dbf" files as tables without opening them, opens the connection and attaches a schema
 * named after the folder. When a statement names a table, AcquireTable finds it, or a file made
 * since, and Register gives it a TDBFData declared as a virtual table. Each registration's data
 * keeps its open files, last use and read warnings. TrimOpenFiles and the warning methods walk
 * every registration of every table.
 */
#include "dbf/engine/DBFDatabase.h"

#include <sqlite3.h>
#include <sys/resource.h>

#include "dac/DacConnection.h"

#include <algorithm>
#include <filesystem>

#include "dbf/engine/DBFFunctions.h"
#include "dbf/engine/DBFSQLInfo.h"
#include "platform/Errors.h"
#include "platform/Text.h"

namespace veltrastor {

namespace fs = std::filesystem;

// A linear, case-insensitive search that returns the first match; ListTables relies on this to
// keep only the first of two names differing in case.
TDBFTable* TDBFTables::Find(std::string_view tableName) const {
  for (const auto& t : items_)
    if (SameText(t->TableName, tableName)) return t.get();
  return nullptr;
}

TDBFTable& TDBFTables::Add(std::unique_ptr<TDBFTable> table) {
  items_.push_back(std::move(table));
  return *items_.back();
}

void TDBFTables::Remove(const TDBFTable* table) {
  // Destroys the table together with its registrations' data; any pointer to it dangles
  // afterwards.
  std::erase_if(items_, [&](const auto& t) { return t.get() == table; });
}

TDBFDatabase::TDBFDatabase(const TDBFConnectionOptions& options) : options_(options) {
  std::error_code ec;
  // The error_code overload makes an unreadable path report as an invalid path instead of throwing
  // filesystem_error.
  if (options_.database.empty() || !fs::is_directory(options_.database, ec))
    throw Error("\"" + options_.database + "\" is not a valid path");
  ListTables();
  struct rlimit limit {};
  // For example, a soft limit of 1024 gives 256, 20 gives 5 clamped up to 8, and 4096 gives 1024
  // clamped down to 256. An unlimited limit or a failed call gives 256.
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    maxOpenFiles_ = std::clamp<size_t>(static_cast<size_t>(limit.rlim_cur / 4), 8, 256);
  else
    maxOpenFiles_ = 256;
  // Before SQLite's first use in the process: no global lock around every allocation for
  // memory statistics nobody reads (later calls are refused by SQLite and change nothing).
  static const int kConfigured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  (void)kConfigured;
  // A connection is used from one thread: no lock around each call.
  int rc = sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  // A failed open can still return a handle carrying the message, which must be closed. With no
  // handle, the message comes from the result code.
  if (rc != SQLITE_OK) {
    std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close(db_);
    db_ = nullptr;
    throw DatabaseError("Cannot open the SQL engine for the folder " + options_.database + ": " + message,
                        static_cast<unsigned>(rc));
  }
  try {
    sqlite3_extended_result_codes(db_, 1);
    // Every virtual table lives in this attached schema, so Register, Declared and ForgetTable all
    // qualify names with the quoted folder path.
    Exec("ATTACH DATABASE ':memory:' AS " + TDBFSQLInfo::QuoteIdentifier(options_.database));
    RegisterDBFModule(db_, this);
    TDBFFunctionManager::RegisterFunctions(db_);
  } catch (...) {
    sqlite3_close(db_);
    db_ = nullptr;
    throw;
  }
}

TDBFDatabase::~TDBFDatabase() {
  // The virtual tables point into the tables' data: close SQLite first.
  if (db_) sqlite3_close_v2(db_);
}

void TDBFDatabase::Exec(const std::string& sql) {
  char* err = nullptr;
  int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    // The message is copied before the buffer sqlite3_exec allocated is freed.
    std::string message = err ? err : sqlite3_errmsg(db_);
    sqlite3_free(err);
    ThrowSqlError(sql, message, static_cast<unsigned>(rc));
  }
}

void TDBFDatabase::ListTables() {
  std::vector<fs::path> files;
  std::error_code ec;
  // Listing stops at the first iteration error, which is raised after the loop. An entry whose
  // type cannot be read counts as a non-directory and is kept if its extension matches.
  for (fs::directory_iterator it(options_.database, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ec2;
    if (it->is_directory(ec2)) continue;
    const fs::path& p = it->path();
    if (LowerCase(p.extension().string()) == ".dbf") files.push_back(p);
  }
  if (ec) throw IoError("Cannot list the folder " + options_.database + ": " + ec.message());
  // Sorting makes the listing order fixed, so which of two case-variant files is kept does not
  // depend on directory order.
  std::sort(files.begin(), files.end());
  for (const fs::path& p : files) {
    auto t = std::make_unique<TDBFTable>();
    t->FileName = p.string();
    t->SchemaName = options_.database;
    t->TableName = UpperCase(p.stem().string());
    t->NormalizedTableName = TDBFSQLInfo::NormalizeIdentifier(t->TableName);
    if (!tables_.Find(t->TableName)) tables_.Add(std::move(t));  // a.dbf beside A.DBF: the first
  }
}

// Searches every registration of every table, ignoring case. Register refuses duplicates, so a
// name matches at most one data.
TDBFData* TDBFDatabase::FindData(std::string_view sqlName) {
  for (size_t i = 0; i < tables_.Count(); ++i)
    for (auto& r : tables_[i].VirtualTables)
      if (SameText(r.sqlName, sqlName)) return r.data.get();
  return nullptr;
}

void TDBFDatabase::Register(TDBFTable& table, const std::string& sqlName) {
  if (sqlName.empty()) throw Error("Table name cannot be empty");
  if (FindData(sqlName)) throw Error("Table " + sqlName + " already registered");
  // The registration exists before the declaration runs and is popped if the declaration fails, so
  // a failed CREATE leaves no data behind.
  table.VirtualTables.push_back(
      {sqlName, std::make_unique<TDBFData>(table.FileName, table.TableName, options_, this)});
  // The new data is passed as the one data that must not have its files closed.
  TrimOpenFiles(*table.VirtualTables.back().data);
  try {
    Exec("CREATE VIRTUAL TABLE " + TDBFSQLInfo::QuoteIdentifier(options_.database) + "." +
         TDBFSQLInfo::QuoteIdentifier(sqlName) + " USING dbf");
  } catch (...) {
    table.VirtualTables.pop_back();
    throw;
  }
}

bool TDBFDatabase::AcquireTable(std::string_view requested) {
  std::string name = TDBFSQLInfo::UnquoteIdentifier(requested);
  bool pathForm = false;  // "<folder>/NAME" as one identifier: declared under that name
  const std::string& folder = options_.database;
  // With folder "/data/x", "/data/x/CUSTOMER" gives pathForm true and name "CUSTOMER", while
  // "/data/x.CUSTOMER" gives pathForm false and the same name. Every run of '/' and '.' after the
  // folder is skipped.
  if (name.size() > folder.size() && StartsText(folder, name) &&
      (name[folder.size()] == '/' || name[folder.size()] == '.')) {
    pathForm = name[folder.size()] == '/';
    size_t i = folder.size();
    while (i < name.size() && (name[i] == '/' || name[i] == '.')) ++i;
    name = name.substr(i);
  }
  if (name.empty()) throw Error("Table name cannot be empty");
  // The explicit length of 3 puts the NUL byte in the set of refused characters.
  if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos)
    throw Error("Invalid table name \"" + std::string(requested) +
                "\": a table name cannot contain a path separator (folder " + folder + ")");
  TDBFTable* table = tables_.Find(name);
  bool added = false;
  if (!table) {
    // A file made after the connection opened.
    std::error_code ec;
    // Matches file names case-insensitively against name plus ".dbf"; the first match in directory
    // order wins.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      std::string file = it->path().filename().string();
      std::error_code ec2;
      if (!it->is_directory(ec2) && SameText(file, name + ".dbf")) {
        auto t = std::make_unique<TDBFTable>();
        t->FileName = it->path().string();
        t->SchemaName = folder;
        t->TableName = UpperCase(name);
        t->NormalizedTableName = TDBFSQLInfo::NormalizeIdentifier(t->TableName);
        table = &tables_.Add(std::move(t));
        added = true;
        break;
      }
    }
    if (!table) return false;
  }
  // The path form keeps the whole unquoted text as the SQL name, so it gets its own registration
  // and data beside the plain name.
  const std::string sqlName = pathForm ? TDBFSQLInfo::UnquoteIdentifier(requested) : table->TableName;
  if (FindData(sqlName)) {
    if (Declared(sqlName)) return false;  // declared already: acquiring cannot help
    // Declared inside a transaction that was rolled back: SQLite forgot the declaration with the
    // rest of the transaction. The table's data stays registered; it is declared again.
    Exec("CREATE VIRTUAL TABLE " + TDBFSQLInfo::QuoteIdentifier(options_.database) + "." +
         TDBFSQLInfo::QuoteIdentifier(sqlName) + " USING dbf");
    return true;
  }
  try {
    Register(*table, sqlName);
  } catch (...) {
    // Only a table this call added is dropped from the list; a table listed earlier stays.
    if (added) tables_.Remove(table);
    throw;
  }
  return true;
}

bool TDBFDatabase::Declared(const std::string& sqlName) {
  // The name is compared without case, as FindData compares it.
  const std::string sql = "SELECT 1 FROM " + TDBFSQLInfo::QuoteIdentifier(options_.database) +
                          ".sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE";
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = sqlite3_errmsg(db_);
    sqlite3_finalize(stmt);
    ThrowSqlError(sql, message, static_cast<unsigned>(rc));
  }
  sqlite3_bind_text(stmt, 1, sqlName.data(), static_cast<int>(sqlName.size()), SQLITE_TRANSIENT);
  rc = sqlite3_step(stmt);
  sqlite3_finalize(stmt);
  // Finding no row and a step error both read as not declared.
  return rc == SQLITE_ROW;
}

void TDBFDatabase::ForgetTable(TDBFTable& table) {
  // Every registration's virtual table is dropped before the table and its data are destroyed. If
  // a DROP throws, the table stays listed.
  for (auto& r : table.VirtualTables)
    Exec("DROP TABLE " + TDBFSQLInfo::QuoteIdentifier(options_.database) + "." + TDBFSQLInfo::QuoteIdentifier(r.sqlName));
  tables_.Remove(&table);
}

TDBFTable* TDBFDatabase::GetTable(std::string_view tableName) {
  // Only quotes are removed here; a path-form name finds no listed table and goes through
  // AcquireTable.
  TDBFTable* table = tables_.Find(TDBFSQLInfo::UnquoteIdentifier(tableName));
  if (!table) {
    if (!AcquireTable(tableName)) return tables_.Find(TDBFSQLInfo::UnquoteIdentifier(tableName));
    return tables_.Find(TDBFSQLInfo::UnquoteIdentifier(tableName));
  }
  // A listed table never used before is registered under its own upper-cased name.
  if (!table->Created()) Register(*table, table->TableName);
  return table;
}

size_t TDBFDatabase::OpenFileCount() const {
  size_t n = 0;
  for (size_t i = 0; i < tables_.Count(); ++i)
    for (const auto& r : tables_[i].VirtualTables) n += r.data->OpenFileCount();
  return n;
}

void TDBFDatabase::TrimOpenFiles(TDBFData& opened) {
  size_t open = OpenFileCount();
  // Each round closes the idle files of the other data with the smallest LastUse. For example,
  // with a bound of 8 and 11 open, closing 2 idle files leaves 9, then 1 more leaves 8 and the
  // loop stops.
  while (open > maxOpenFiles_) {
    TDBFData* oldest = nullptr;
    for (size_t i = 0; i < tables_.Count(); ++i)
      for (const auto& r : tables_[i].VirtualTables) {
        TDBFData* d = r.data.get();
        if (d == &opened || d->IdleFileCount() == 0) continue;
        if (!oldest || d->LastUse() < oldest->LastUse()) oldest = d;
      }
    if (!oldest) break;  // every other file is in use by a scan
    open -= oldest->IdleFileCount();
    oldest->CloseIdleFiles();
  }
}

uint64_t TDBFDatabase::WarningCount() const {
  uint64_t n = 0;
  for (size_t i = 0; i < tables_.Count(); ++i)
    for (const auto& r : tables_[i].VirtualTables) n += r.data->WarningCount();
  return n;
}

TDBFReadSummary TDBFDatabase::ReadIssues() const {
  TDBFReadSummary out;
  for (size_t i = 0; i < tables_.Count(); ++i)
    for (const auto& r : tables_[i].VirtualTables) {
      // Invalid-value counts and messages come from every registration. Short files and notes come
      // only from data read since the last reset.
      const TDBFWarnings& w = r.data->ReadIssues();
      out.invalidValues += w.count;
      for (const auto& m : w.messages)
        if (out.messages.size() < TDBFWarnings::kMaxMessages) out.messages.push_back(m);
      if (!r.data->ReadSinceReset()) continue;
      if (w.shortFile) out.shortFiles.push_back(w.shortFileText);
      out.notes.insert(out.notes.end(), w.notes.begin(), w.notes.end());
    }
  return out;
}

void TDBFDatabase::ResetReadIssues() {
  for (size_t i = 0; i < tables_.Count(); ++i)
    for (const auto& r : tables_[i].VirtualTables) r.data->ResetReadIssues();
}

// Keeps the first kMaxMessages messages in table-list order, then registration order.
std::vector<std::string> TDBFDatabase::WarningMessages() const {
  std::vector<std::string> out;
  for (size_t i = 0; i < tables_.Count(); ++i)
    for (const auto& r : tables_[i].VirtualTables)
      for (const auto& m : r.data->WarningMessages())
        if (out.size() < TDBFWarnings::kMaxMessages) out.push_back(m);
  return out;
}

}  // namespace veltrastor
