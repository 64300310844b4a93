// A folder of DBF files as one SQLite database: the folder's table list (TDBFTables of
// TDBFTable), the in-memory SQLite connection in which each table becomes a virtual table
// of the schema named after the folder, and the acquiring of tables on first use.
// A TDBFDatabase owns its SQLite connection and every table's data; it is used from one
// thread. Statements go through TDBFDirectCommand (DBFDirectCommand.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/engine/DBFConnectionStringBuilder.h"
#include "dbf/engine/DBFData.h"

struct sqlite3;

namespace veltrastor {

// One DBF file of the folder. No file is opened until a statement names the table.
struct TDBFTable {
  std::string FileName;             // full path
  std::string SchemaName;           // the folder
  std::string TableName;            // file name without ".dbf", upper-cased
  std::string NormalizedTableName;  // TableName as an SQL identifier (quoted when needed)
  // The virtual tables declared over this file: its own name, and a name written with the
  // folder path in front when a statement used that form.
  struct Registration {
    std::string sqlName;
    std::unique_ptr<TDBFData> data;
  };
  std::vector<Registration> VirtualTables;
  bool Created() const { return !VirtualTables.empty(); }
  // The data behind the table's own name, or null before it is created.
  TDBFData* Data() const { return VirtualTables.empty() ? nullptr : VirtualTables.front().data.get(); }
};

class TDBFTables {
 public:
  size_t Count() const { return items_.size(); }
  TDBFTable& operator[](size_t i) { return *items_[i]; }
  const TDBFTable& operator[](size_t i) const { return *items_[i]; }
  // By table name, without regard to ASCII case; null when unknown.
  TDBFTable* Find(std::string_view tableName) const;
  TDBFTable& Add(std::unique_ptr<TDBFTable> table);
  void Remove(const TDBFTable* table);

 private:
  std::vector<std::unique_ptr<TDBFTable>> items_;
};

// What the tables read since the last ResetReadIssues met that they could not read faithfully.
struct TDBFReadSummary {
  uint64_t invalidValues = 0;           // values read as NULL, each record's field once
  std::vector<std::string> messages;    // the first of them, one line each, over all tables
  std::vector<std::string> shortFiles;  // per table whose file ends before its announced records
  std::vector<std::string> notes;       // remarks on the tables read (a code page read as another)
};

class TDBFDatabase : public TDBFDataSource {
 public:
  // Lists the folder's tables (every non-folder entry whose extension is ".dbf" in any
  // case), opens the SQLite connection, attaches the folder's schema and registers the
  // module and the xBase functions. Raises Error "\"<folder>\" is not a valid path" when
  // the folder does not exist.
  explicit TDBFDatabase(const TDBFConnectionOptions& options);
  ~TDBFDatabase() override;
  TDBFDatabase(const TDBFDatabase&) = delete;
  TDBFDatabase& operator=(const TDBFDatabase&) = delete;

  const TDBFConnectionOptions& Options() const { return options_; }
  const std::string& Folder() const { return options_.database; }
  sqlite3* Handle() const { return db_; }
  TDBFTables& Tables() { return tables_; }

  // Makes the table a statement names available to SQLite. `name` is the name as SQLite
  // reports it missing ("CUSTOMER", "\"/data/x\".CUSTOMER" reads as "/data/x.CUSTOMER",
  // "/data/x/CUSTOMER"): quotes are removed, a leading folder path is removed, the rest is
  // looked up among the tables and, when unknown, as a file of the folder. Returns true when
  // a virtual table of that name was declared now; false when the name is no table of the
  // folder or is declared already (the caller then reports SQLite's error).
  // Raises Error "Table name cannot be empty", Error for a name with a path separator in it,
  // and whatever opening the file raises.
  bool AcquireTable(std::string_view name);
  // True when SQLite knows the virtual table `sqlName`; a ROLLBACK undoes a declaration made
  // in its transaction, and AcquireTable then declares the table again.
  bool Declared(const std::string& sqlName);
  // The table of that name, created when it is not yet (for the catalogue); null when the
  // folder has no such table.
  TDBFTable* GetTable(std::string_view tableName);

  // Takes the table out of SQLite and out of the list (its files are the caller's business).
  // Requires: no statement is reading it.
  void ForgetTable(TDBFTable& table);

  TDBFData* FindData(std::string_view sqlName) override;
  uint64_t NextUse() override { return ++clock_; }
  // Keeps at most MaxOpenFiles() file objects open: the idle ones of the tables used least
  // recently are closed (a later scan opens them again).
  void TrimOpenFiles(TDBFData& data) override;
  // The bound: a quarter of the process's descriptor limit, between 8 and 256 (a file object
  // holds a table file and a memo file).
  size_t MaxOpenFiles() const { return maxOpenFiles_; }
  void SetMaxOpenFiles(size_t n) { maxOpenFiles_ = n < 1 ? 1 : n; }
  // File objects open now, over all tables.
  size_t OpenFileCount() const;

  // Invalid values read as NULL in all tables since the last ResetReadIssues, and the first
  // messages.
  uint64_t WarningCount() const;
  std::vector<std::string> WarningMessages() const;
  // Invalid values, short files and notes of the tables read since the last ResetReadIssues.
  TDBFReadSummary ReadIssues() const;
  // Starts counting afresh in every table (a reader opens).
  void ResetReadIssues();

 private:
  void ListTables();
  void Register(TDBFTable& table, const std::string& sqlName);
  void Exec(const std::string& sql);

  TDBFConnectionOptions options_;
  TDBFTables tables_;
  sqlite3* db_ = nullptr;
  uint64_t clock_ = 0;
  size_t maxOpenFiles_ = 64;
};

}  // namespace veltrastor
