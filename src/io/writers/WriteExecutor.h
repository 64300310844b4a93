// Write executors: how the rows a database writer receives reach the server. The writer
// picks one by name and forwards the row loop's calls (Start, SetValue per field, PostRow per
// row, Finish). Every executor keeps the same promises:
//   - Append and Replace skip rows that collide with an existing key; skipped rows are
//     counted and logged once per batch, never reported as errors;
//   - a row the server would store altered (truncated, clipped, zeroed, a date it could not
//     read) is not stored: it is rejected with the server's message, like a row the server
//     refuses, and its values are kept for the bad-record file, also for the final batch;
//   - batches are capped by rows and by bytes under the server's @@max_allowed_packet;
//   - numbers, decimals and currency travel as exact text, never through a float;
//   - a deadlock or a lost connection replays the rows not yet committed, or names exactly
//     the rows that were lost;
//   - a connection that is lost and can not be re-established (one attempt per failure) ends
//     the run: the rows not committed are rejected as lost, TConnectionLostError is raised,
//     and every later PostRow and Finish rejects its rows and raises it again at once, without
//     another attempt to connect. The next run's Start tries to reopen the connection once;
//   - a value, or a row, larger than the server accepts in one statement (@@max_allowed_packet
//     less room for the statement) is refused alone before anything is sent: the row fails
//     with a message naming the field, its size and the limit, and its values are not kept;
//     the other rows of its batch are written. A large row that fits goes in a statement of
//     its own;
//   - a row is counted as written only once the server has committed it; every row posted is
//     written, skipped (Append and Replace, a duplicate key) or rejected, never two of these.
// Executors:
//   "values_array"  multi-row INSERT IGNORE (or INSERT ... ON DUPLICATE KEY UPDATE) text
//   "one_by_one"    one prepared statement run per row, a commit every CommitInterval rows
//   "simple_upsert" an update per row, an insert when it changed no row
//   "batch_operate" one prepared statement run for a whole batch with array binding
//   "loader"        LOAD DATA LOCAL INFILE fed from memory, one load per batch
// An executor borrows its connection and statement builder from the writer and is used by
// one thread. "batch_operate" and "loader" send a full batch from a sender thread of their own
// and return to the row loop, which fills the next batch meanwhile; the batch in flight is
// completed (committed, or written again row by row, its rejected rows recorded) before the
// next one is sent and at Finish or Abort. Rows rejected in a batch are therefore raised one
// batch later, by a later PostRow or by Finish. While a batch is in flight only the sender
// thread uses the connection.
// Each batch (one by one: each CommitInterval rows) is one transaction. Its commit begins the
// next batch's transaction (COMMIT AND CHAIN) while rows keep coming, so a batch costs the
// server one round trip less; Finish, Flush and Abort leave no transaction open. A batch
// executor's first batch is small (1,000 rows) and each batch written cleanly lets the next
// grow twofold up to the batch size; a rejected row sets it back, so that a refusal early in
// a run, or after another one, is raised after few rows.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "io/writers/SqlCreator.h"
#include "platform/Errors.h"

typedef struct st_mysql MYSQL;

namespace veltrastor {

class TDacConnection;
class TMysqlConnection;

// A row the server did not store.
struct TRejectedRow {
  int64_t Row = 0;                  // 0-based number of the row in the writer's run
  std::vector<std::string> Values;  // the values as the writer received them
  std::string ValueList;            // the values as SQL literals, "1,'Smith, J.'" (empty when unknown)
  std::string Message;              // statement and server message, or why the row was lost
};

struct TWriteCounts {
  int64_t Written = 0;   // rows the server accepted
  int64_t Skipped = 0;   // rows skipped because they collide with an existing key
  int64_t Rejected = 0;  // rows not stored (see TRejectedRow)
};

// Raised when rows of a batch were rejected; the rows are in the executor's RejectedRows.
class TRowsRejectedError : public Error {
 public:
  TRowsRejectedError(const std::string& message, int64_t rows) : Error(message), rows_(rows) {}
  int64_t Rows() const { return rows_; }

 private:
  int64_t rows_;
};

// Raised when the connection to the server was lost and could not be re-established: the
// rows not committed were rejected as lost (they are in the executor's RejectedRows, like any
// rejected rows; Rows() counts those of this raise) and the executor writes nothing more in
// this run: every later PostRow rejects its row and raises this again, and so does Finish.
// Also raised by Start when the connection is closed and reopening it fails (Rows() 0).
class TConnectionLostError : public TRowsRejectedError {
 public:
  TConnectionLostError(const std::string& message, int64_t rows) : TRowsRejectedError(message, rows) {}
};

// Opens `connection` again when it is not connected (lost in an earlier run): one attempt.
// Raises TConnectionLostError (Rows() 0) naming the server and `table` when that fails. Start
// does this; a writer that uses the connection before its executor starts calls it first.
void ReopenLostConnection(TDacConnection& connection, const std::string& table);

struct TWriteLimits {
  int BatchRows = 0;        // 0: the executor's own default
  int64_t BatchBytes = 0;   // 0: the default (a quarter of @@max_allowed_packet, at most 16 MiB)
};

class TDBWriteExecutor {
 public:
  virtual ~TDBWriteExecutor();

  virtual std::string Name() const = 0;
  void SetSqlCreator(TSqlCreator* creator) { creator_ = creator; }
  void SetFieldNames(const std::vector<std::string>& names) { fieldNames_ = names; }
  void SetLimits(const TWriteLimits& limits) { limits_ = limits; }
  // Borrows the connection (the original's AttachQuery).
  virtual void AttachConnection(TDacConnection* connection);

  virtual void Start();
  // Value of field i of the row `row` (0-based in the run), as text.
  void SetValue(int64_t row, int i, std::string_view value);
  // The row is complete. Raises Error (or DatabaseError) when this row alone fails: a value
  // that can not be written, a value or row too large for one statement, the server refusing
  // it (one-by-one); the row is then counted as rejected but is not among RejectedRows (the
  // caller has its source values). Raises TRowsRejectedError when rows of a batch were
  // rejected (they are in RejectedRows), TConnectionLostError when the connection is gone.
  void PostRow(int64_t row);
  // Writes what is pending and ends the run; raises TRowsRejectedError like PostRow, and
  // TConnectionLostError whenever the connection was given up in this run.
  virtual void Finish();
  // Writes what is pending (committed, or its rows rejected) and goes on with the run; raises
  // like Finish. For a run shared by several sources, between them.
  void Flush();
  // Ends the run without writing pending rows (after a failure of the row loop).
  virtual void Abort();

  int BatchSize() const { return batchRows_; }
  int64_t BatchBytes() const { return batchBytes_; }
  // @@max_allowed_packet of the server, read at Start, and the bytes one row's statement may
  // take (that less room for the statement's own text).
  int64_t MaxPacket() const { return maxPacket_; }
  int64_t RowByteLimit() const { return rowLimit_; }
  // True once the connection was lost and could not be re-established in this run.
  bool ConnectionLost() const { return dead_; }
  // The value lists of the rows rejected by the last failed batch, each after CR LF.
  const std::string& ErrorRows() const { return errorRows_; }
  const std::vector<TRejectedRow>& RejectedRows() const { return rejected_; }
  // The rejected rows since the last call, handed over.
  std::vector<TRejectedRow> TakeRejectedRows();
  const TWriteCounts& Counts() const { return counts_; }
  // Statements sent to the server that carried rows (batches and single rows).
  int64_t StatementCount() const { return statements_; }

 protected:
  struct ExecResult {
    int64_t affected = 0;
    unsigned warnings = 0;
  };
  struct Warning {
    std::string level;
    unsigned code = 0;
    std::string message;
  };

  // Subclass hooks.
  virtual int DefaultBatchRows() const = 0;
  // Called once Start has prepared the builder and read the server's limits.
  virtual void StartExecutor() = 0;
  // Converts the row at `index` of the group into the executor's own form (statement text,
  // bound arrays, load buffer), or runs it (one by one). Raises for a value that cannot be
  // written or a row the server refuses; AddRow undoes its own partial work and the base
  // drops the row.
  virtual void AddRow(size_t index) = 0;
  // The bytes the group holds in the executor's own form.
  virtual int64_t PendingBytes() const = 0;
  // Sends the group as one statement. Raises DatabaseError.
  virtual ExecResult ExecuteGroup() = 0;
  // The group is done (written, replayed or lost): forget its rows.
  virtual void ClearExecutorGroup() = 0;
  // After a reconnect: prepare statements again.
  virtual void Reconnected() {}
  // One-by-one: true when rows are executed in AddRow and the group only awaits its commit.
  virtual bool RowsRunImmediately() const { return false; }
  // One-by-one: commits the group's rows (already run) and counts them as written; a failure
  // rejects them (nothing is raised: the caller raises what was rejected).
  virtual void CommitRunRows();
  // Sending in the background: true when a full group goes out on a sender thread while the
  // row loop fills the next one. Such an executor splits ExecuteGroup in two: PrepareSend
  // (row loop's thread) makes the group's own form ready to go, SendPrepared (sender thread)
  // runs it touching nothing but the statement and the client handle; SwapExecutorGroups
  // exchanges the executor's form of the group being filled with that of the group in flight.
  virtual bool SendsInBackground() const { return false; }
  virtual void PrepareSend() {}
  virtual ExecResult SendPrepared() { return {}; }
  virtual void SwapExecutorGroups() {}
  // Waits for the sender thread without completing its group (for destructors, which must
  // stop it before the statement it uses goes away).
  void JoinSender();

  // Group rows (rows sent or about to be sent, not yet committed).
  size_t GroupRows() const { return groupRowNumbers_.size(); }
  int64_t GroupRowNumber(size_t index) const { return groupRowNumbers_[index]; }
  // The values of a group row, in field order (views into the group's storage).
  const std::vector<std::string_view>& RowValues(size_t index);
  std::string_view RowValue(size_t index, size_t field) const;
  // The group's values, back to back (what RowValues views). Its buffer stays where it is
  // while the group is in flight: it is never the string's inner buffer (see Start).
  const std::string& GroupValues() const { return raw_; }

  // The connection's client handle; raises when it is not a MySQL connection.
  MYSQL* Handle() const;
  TMysqlConnection& Mysql() const { return *mysql_; }
  // Runs a statement over the text protocol; logs it through the connection's hook.
  ExecResult RunSql(std::string_view sql);
  std::vector<Warning> ShowWarnings(unsigned limit = 0);
  void Begin();
  // Commits; while the run goes on it begins the next transaction at once (COMMIT AND CHAIN)
  // and the transaction stays open. EndTransaction ends such a transaction.
  void Commit();
  void EndTransaction();
  void Rollback();

  // What a failed statement of the group means: written again (a deadlock, or a lost
  // connection that came back), the group lost (LoseGroup has named its rows), or a failure of
  // the rows themselves (rolled back; the caller decides).
  enum class GroupFailure { Retry, Lost, Other };
  GroupFailure OnGroupFailure(const DatabaseError& e, int& deadlocks, bool& reconnected);
  // Writes the group (batch executors): the fast path and, when the server raised anything
  // but duplicate-key skips, the group again row by row.
  void FlushGroup();
  // Waits for the group in flight, if any, and completes it like FlushGroup would have.
  void CompleteSentGroup();
  // Runs the group's rows one statement each (without IGNORE, under a savepoint) inside a
  // transaction: duplicates are skipped, refused or altered rows rejected, the rest written.
  void ReplayRowsSingly();
  // Reopens a lost connection; false when it can not, and then the run is over (dead_):
  // no further attempt is made in this run.
  bool Reconnect(std::string& why);
  // Records every row of the group as lost with `why` (the first loss of a run is logged with
  // its rows; later ones are counted and summed up at the end of the run).
  void LoseGroup(const std::string& why);
  // Raises TRowsRejectedError if a row was rejected since the last raise; when the connection
  // is gone for good, TConnectionLostError (also when nothing was rejected).
  void RaisePending();
  // Raises Error "field F holds N bytes, more than ..." for group row `index`, whose statement
  // would take `statementBytes`, when that is more than the row limit.
  void CheckRowFits(size_t index, int64_t statementBytes);
  std::string TooLargeText(size_t field, int64_t valueBytes, int64_t statementBytes) const;
  void Reject(size_t index, const std::string& message);
  [[noreturn]] void ThrowRejected();
  void LogSkipped(int64_t skipped, const std::vector<Warning>& warnings);
  // A one-row statement with literals, for replays and messages.
  void RowStatement(std::string& sql, size_t index);
  std::string ValueListOf(size_t index);
  std::string TableName() const;
  std::string ServerName() const;
  bool InsertMode() const;
  static bool IsLostConnection(unsigned code);
  void ClearGroup();
  // Drops the last group row (one by one: a row that was skipped and needs no replay).
  void DropLastGroupRow();

  TSqlCreator* creator_ = nullptr;
  TDacConnection* connection_ = nullptr;
  TMysqlConnection* mysql_ = nullptr;
  std::vector<std::string> fieldNames_;
  TWriteLimits limits_;
  int batchRows_ = 100;
  int firstGroupRows_ = 100;     // the run's first group (batch executors), and after a rejected row
  int groupRowsCap_ = 100;       // rows of the group being filled, growing from firstGroupRows_ to batchRows_
  int64_t batchBytes_ = 0;
  int64_t maxPacket_ = 0;
  TWriteCounts counts_;
  int64_t statements_ = 0;
  std::string errorRows_;
  std::vector<TRejectedRow> rejected_;
  size_t rejectedReported_ = 0;  // rejected_ entries already raised
  std::string collectedErrors_;
  int64_t rejectedSinceRaise_ = 0;
  TSqlTemplate singleTemplate_;  // the one-row statement (no IGNORE)
  bool started_ = false;
  bool inTransaction_ = false;
  bool chain_ = true;             // Commit begins the next transaction (rows may follow)
  int64_t rowLimit_ = 0;          // bytes a row's statement may take
  bool dead_ = false;             // the connection is lost for this run
  std::string deadWhy_;
  int64_t lostRows_ = 0;          // rows lost in this run
  int64_t lostLogged_ = 0;        // of these, the rows named by the logged line
  std::string restoreSqlMode_;   // set when Start made the session strict

 private:
  // What the sender thread made of a group.
  struct SendOutcome {
    ExecResult result;
    std::exception_ptr error;  // DatabaseError
    bool executed = false;     // the statement ran
    bool committed = false;    // no warnings: committed on the sender thread
    bool open = false;         // a transaction is left open
    bool chained = false;      // the commit began the next transaction
  };
  // The group's values, with the row numbers (the stored form of a group).
  struct GroupStore {
    std::string raw;                 // values, back to back
    std::vector<size_t> valueEnds;   // end offset of each value in raw
    std::vector<char> valueNull;     // 1 where the value is NULL (parallel to valueEnds)
    std::vector<int64_t> rowNumbers;
  };

  void BeginRow(int64_t row);
  // The pending rows of the run: the group being filled and the group in flight.
  void WritePending();
  // Writes the group while the row being filled (complete, not yet in the group) waits.
  void FlushBeforeOpenRow();
  [[noreturn]] void ThrowRowError(int64_t row, const std::exception& e);
  void LogLostSummary();
  // Writes the current group; `first` is the outcome of its first attempt made on the sender
  // thread (nullptr: the attempt is made here).
  void WriteGroup(SendOutcome* first);
  void SendGroupInBackground();
  // Exchanges the group being filled with the group in flight (stored and own form).
  void SwapGroups();

  size_t nfields_ = 0;
  GroupStore group_;                // the group being filled (current)
  GroupStore sent_;                 // the group in flight
  std::string& raw_ = group_.raw;
  std::vector<size_t>& valueEnds_ = group_.valueEnds;
  std::vector<char>& valueNull_ = group_.valueNull;
  std::vector<int64_t>& groupRowNumbers_ = group_.rowNumbers;
  std::thread sender_;
  bool sending_ = false;            // a group is in flight (sender_ may have finished)
  SendOutcome sendOutcome_;
  int64_t openRow_ = -1;            // row whose values are arriving
  size_t openRawStart_ = 0;
  size_t openValueStart_ = 0;
  int openTooLarge_ = -1;           // field of the open row whose value was refused for its size
  int64_t openTooLargeBytes_ = 0;
  std::vector<std::string_view> rowViews_;
  std::string stmtScratch_;
};

// Makes the executor of that name ("values_array", "one_by_one", "simple_upsert",
// "batch_operate", "loader"; any other name gives "one_by_one"). An executor that can not
// write the mode passes it to one that can: "values_array" writes Update row by row, "loader"
// writes Update, Upsert and blob fields with array binding.
std::unique_ptr<TDBWriteExecutor> CreateWriteExecutor(const std::string& name, TWriteMode mode, bool hasBlob);

class TValuesArrayExecutor;
class TOneByOneExecutor;
class TSimpleUpsertExecutor;
class TBatchOperateExecutor;
class TLoaderExecutor;

}  // namespace veltrastor
