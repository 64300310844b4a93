// The "DBF" connection of the data-access layer: a folder of DBF tables as an SQL database
// (the engine of TDBFDatabase). Options are set by name before Open (see
// DBFConnectionStringBuilder.h for each); Database is the folder. Queries made by NewQuery
// borrow the connection and must be freed before it. One thread per connection.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dac/DacConnection.h"
#include "dbf/engine/DBFConnectionStringBuilder.h"
#include "dbf/engine/DBFDatabase.h"

namespace veltrastor {

class TDBFDatabase;

class TDBFConnection : public TDacConnection {
 public:
  TDBFConnection();
  ~TDBFConnection() override;

  // Reads the options, lists the folder's tables and opens the engine. Raises Error
  // "\"<folder>\" is not a valid path" or the option's error.
  void Open() override;
  void Close() override;
  bool Connected() const override { return database_ != nullptr; }
  std::unique_ptr<TDacQuery> NewQuery() override;
  // Changes of data through the engine are not made yet: a transaction only marks its span.
  void StartTransaction() override { inTransaction_ = true; }
  void Commit() override { inTransaction_ = false; }
  void Rollback() override { inTransaction_ = false; }
  bool InTransaction() const override { return inTransaction_; }
  // SQLite's literal rule: a single quote is doubled.
  std::string EscapeString(std::string_view text) const override;
  std::string ServerVersion() const override;
  // Interrupts the engine's running statement (sqlite3_interrupt); it ends with the error
  // "interrupted". Any thread, while the connection is open.
  bool CancelRunning(std::string* error = nullptr) override;
  std::unique_ptr<TDacQuery> OpenMetadata(TDacMetaKind kind, const TDacRestrictions& restrictions) override;
  // The catalogue by the engine's own kind names ("MetaDataKinds", "Restrictions", "Tables",
  // "Columns", "Indexes", "IndexColumns", "Constraints", "ConstraintColumns") with their own
  // column sets; another kind raises Error "Unsupported metadata kind".
  std::unique_ptr<TDacQuery> OpenMetadata(std::string_view kind, const TDacRestrictions& restrictions);
  std::string Describe() const override { return "DBF folder " + Database; }

  // Requires: Connected().
  TDBFDatabase& Engine();
  const TDBFConnectionOptions& Options() const { return options_; }
  // Invalid values read as NULL (IgnoreDataErrors) since Open or the last ResetReadIssues,
  // each record's field counted once, and the first messages.
  uint64_t DataWarningCount() const;
  std::vector<std::string> DataWarningMessages() const;
  // Those values with the short files and notes of the tables read; empty when not open.
  TDBFReadSummary ReadIssues() const;
  // Starts counting afresh (a reader opens); nothing when not open.
  void ResetReadIssues();

 private:
  void RequireOpen() const;

  TDBFConnectionOptions options_;
  std::unique_ptr<TDBFDatabase> database_;
  bool inTransaction_ = false;
};

}  // namespace veltrastor
