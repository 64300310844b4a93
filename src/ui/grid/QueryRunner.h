// Runs SQL on a borrowed connection on a worker thread, so that the window that asked stays
// responsive. The rows of a statement's result go into a TResultStore as the cursor yields
// them; the grid's model shows them as they arrive. Signals come on the runner's own thread
// (the GUI thread); the worker never touches widgets.
//
// The connection is borrowed: while Running(), nothing else may use it; a MySQL connection
// refuses statements of other threads meanwhile with an error naming the run (SetBusy). Cancel() returns at
// once and the statement stops soon after: on MySQL a second, short-lived connection made
// from the same settings sends KILL QUERY for the running session; on the DBF side SQLite is
// interrupted. A cancelled run ends with finished(false, ..., "Cancelled by the user...").
//
// After a SELECT on a MySQL table the runner finds out whether the result can be edited (all
// columns from one table, a primary or NOT NULL unique key among them): EditTable(), KeyColumns()
// and ReadOnlyReason() say it. ApplyUpdates runs UPDATE statements in one transaction, each
// required to change exactly one row.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dac/DacConnection.h"
#include "dac/ResultStore.h"

namespace veltrastor::ui {

class TQueryRunner : public QObject {
  Q_OBJECT
 public:
  explicit TQueryRunner(QObject* parent = nullptr);
  // Cancels a running statement and waits for the worker.
  ~TQueryRunner() override;

  // The connection the runner uses; it must outlive the runner (or the next SetConnection).
  void SetConnection(TDacConnection* connection);
  TDacConnection* Connection() const { return connection_; }

  // Memory budget and row cap of the stores of later runs (see ResultStore.h).
  void SetStoreLimits(size_t memoryBudget, int64_t maxRows);

  // Runs one statement (its trailing delimiter and leading comments dropped); its rows (if
  // any) go into Store(). A text of several statements runs as RunScript. False (nothing
  // started, no signal) while another run is going or without a connected connection.
  bool Run(const QString& sql);
  // Runs a script statement by statement (split by the connection's dialect), stopping at the
  // first failure; the rows of the last statement that returns rows are kept.
  bool RunScript(const QString& script);
  // Runs `statements` in one transaction; each must change exactly one row, else all are
  // rolled back and the run fails naming the statement.
  bool ApplyUpdates(const QStringList& statements);

  // Returns at once; the run ends with finished(false, ...) soon after.
  void Cancel();
  bool Running() const { return running_; }
  // True when the current or last run is an ApplyUpdates (its started and finished signals
  // are those of the grid's edits, not of a statement the user ran).
  bool UpdatesRun() const { return updatesRun_; }
  bool CancelRequested() const { return cancel_; }

  // The result of the current or last run; null before the first statement with rows.
  std::shared_ptr<TResultStore> Store() const { return store_; }
  const std::vector<TDacFieldDesc>& Columns() const { return columns_; }
  // True when the last run's last statement returned rows (even none).
  bool HasResult() const { return store_ != nullptr; }

  // Editing of the last result: the table ("schema.table" parts) and the key columns'
  // indexes in the result; empty with the reason when the result is read-only.
  const std::string& EditSchema() const { return editSchema_; }
  const std::string& EditTable() const { return editTable_; }
  const std::vector<int>& KeyColumns() const { return keyColumns_; }
  const QString& ReadOnlyReason() const { return readOnlyReason_; }
  bool Editable() const { return !editTable_.empty() && !keyColumns_.empty(); }

  // Rows affected and time of the last finished run.
  int64_t RowsAffected() const { return rowsAffected_; }
  int64_t ElapsedMs() const { return elapsedMs_; }

 signals:
  void started();
  // The result's columns are known (Store() and Columns() are set).
  void columnsReady();
  // `total` rows are in the store so far (at most every 50 ms while rows flow, and at the end).
  void rowsFetched(qint64 total);
  // A statement of a script is done (index from 0, its affected rows, the running total).
  void statementDone(int index, qint64 rowsAffected, qint64 totalAffected);
  // The run is over. ok false: `message` names what failed (the SQL and the server's text).
  void finished(bool ok, qint64 rowsAffected, qint64 elapsedMs, const QString& message);

 private:
  enum class TMode { Statement, Script, Updates };
  bool Start(TMode mode, std::vector<std::string> statements);
  void Work(TMode mode, std::vector<std::string> statements);
  void FetchInto(TDacQuery& query);
  void FindEditKey();
  void Post(std::function<void()> fn);
  void JoinWorker();

  TDacConnection* connection_ = nullptr;
  std::thread worker_;
  std::thread killer_;
  std::atomic<bool> running_{false};
  std::atomic<bool> cancel_{false};
  std::atomic<bool> working_{false};  // the worker runs statements (false once it reports)
  size_t memoryBudget_ = TResultStore::kDefaultMemoryBudget;
  int64_t maxRows_ = TResultStore::kDefaultMaxRows;
  std::shared_ptr<TResultStore> store_;
  std::vector<TDacFieldDesc> columns_;
  std::string editSchema_, editTable_;
  std::vector<int> keyColumns_;
  QString readOnlyReason_;
  int64_t rowsAffected_ = 0;
  bool updatesRun_ = false;
  int64_t elapsedMs_ = 0;
};

}  // namespace veltrastor::ui
