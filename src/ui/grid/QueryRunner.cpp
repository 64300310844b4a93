/*
 * Runs SQL text on a borrowed TDacConnection in a worker thread and hands the results back to the
 * runner's thread through queued calls. Start resets state, marks a MySQL connection busy for the
 * worker and then lets the worker go. Work runs the statements, streams rows into a new
 * TResultStore for each row-returning statement and, on MySQL, works out whether the last result
 * can be edited. The worker only fills locals; its final queued call joins the thread, copies them
 * into members and clears running_, so those members are written on the runner's thread only.
 */
#include "ui/grid/QueryRunner.h"

#include <QMetaObject>
#include <QTimer>
#include <chrono>
#include <future>
#include <map>

#include "dac/MysqlConnection.h"
#include "dac/SqlScript.h"
#include "platform/Errors.h"
#include "platform/Text.h"

namespace veltrastor::ui {

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds passed on the monotonic clock since t0.
int64_t MsSince(Clock::time_point t0) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

// Whether a statement gives rows: the words that start a query in the program's dialects.
bool ReturnsRows(std::string_view sql) {
  // Skips opening parentheses and any byte up to a space (whitespace and control characters), then
  // takes the letters after them as the first word: "  (Select 1)" gives "select" and true, while
  // text opening with a comment or a digit gives an empty word and false.
  size_t i = 0;
  while (i < sql.size() && (sql[i] == '(' || static_cast<unsigned char>(sql[i]) <= ' ')) ++i;
  size_t j = i;
  while (j < sql.size() && std::isalpha(static_cast<unsigned char>(sql[j]))) ++j;
  const std::string word = LowerCase(std::string(sql.substr(i, j - i)));
  static const char* const kWords[] = {"select", "with", "show", "describe", "desc", "explain",
                                       "pragma", "values", "table", "help", "analyze", "check", "call",
                                       "checksum", "optimize", "repair"};
  for (const char* w : kWords)
    if (word == w) return true;
  return false;
}

// Backtick-quotes a name for messages and doubles the backticks inside it, so a`b becomes `a``b`.
std::string QuoteName(std::string_view name) { return "`" + ReplaceAll(std::string(name), "`", "``") + "`"; }

}  // namespace

TQueryRunner::TQueryRunner(QObject* parent) : QObject(parent) {}

// Cancels directly on this thread rather than through the killer, then joins both threads so that
// neither outlives the object its lambda captures.
TQueryRunner::~TQueryRunner() {
  if (running_) {
    cancel_ = true;
    if (connection_) connection_->CancelRunning();
  }
  JoinWorker();
  if (killer_.joinable()) killer_.join();
}

void TQueryRunner::SetConnection(TDacConnection* connection) {
  // The worker dereferences connection_ for the whole run, so it can change only after the run's
  // final queued call has cleared running_.
  if (running_) throw Error("The query runner is still running a statement; it can not change its connection");
  connection_ = connection;
}

void TQueryRunner::SetStoreLimits(size_t memoryBudget, int64_t maxRows) {
  memoryBudget_ = memoryBudget;
  maxRows_ = maxRows;
}

// Returns at once when there is no thread; after the join it lifts the busy mark set in Start, so
// that other users of a MySQL connection can run statements again.
void TQueryRunner::JoinWorker() {
  if (!worker_.joinable()) return;
  worker_.join();
  if (auto* mysql = dynamic_cast<TMysqlConnection*>(connection_)) mysql->ClearBusy();
}

void TQueryRunner::Post(std::function<void()> fn) {
  // Queues fn to run on the runner's thread; the worker sends every signal and every member write
  // through here.
  QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

bool TQueryRunner::Run(const QString& sql) {
  if (!connection_) return false;
  // The statement without its delimiter and leading comments; several run as a script.
  auto statements = SplitSqlScript(sql.toStdString(), connection_->ScriptDialect());
  // More than one statement goes through RunScript, which splits the text again.
  if (statements.size() > 1) return RunScript(sql);
  // When the split finds no statement, the raw text is sent as it is.
  return Start(TMode::Statement, {statements.empty() ? sql.toStdString() : statements[0].Text});
}

bool TQueryRunner::RunScript(const QString& script) {
  if (!connection_) return false;
  std::vector<std::string> statements;
  for (auto& s : SplitSqlScript(script.toStdString(), connection_->ScriptDialect())) statements.push_back(s.Text);
  return Start(TMode::Script, std::move(statements));
}

bool TQueryRunner::ApplyUpdates(const QStringList& statements) {
  std::vector<std::string> list;
  for (const QString& s : statements) list.push_back(s.toStdString());
  return Start(TMode::Updates, std::move(list));
}

bool TQueryRunner::Start(TMode mode, std::vector<std::string> statements) {
  // A second Start during a run, or a missing or closed connection, returns false before any
  // signal is sent.
  if (running_ || !connection_ || !connection_->Connected()) return false;
  // The previous run's final call has normally joined the worker already; the killer of an earlier
  // Cancel may still be sleeping and is waited for.
  JoinWorker();
  if (killer_.joinable()) killer_.join();
  cancel_ = false;
  running_ = true;
  updatesRun_ = mode == TMode::Updates;
  rowsAffected_ = 0;
  elapsedMs_ = 0;
  // Applying grid edits keeps the shown result and its edit info; any other run clears them so
  // that the new result replaces them.
  if (mode != TMode::Updates) {
    store_.reset();
    columns_.clear();
    editSchema_.clear();
    editTable_.clear();
    keyColumns_.clear();
    readOnlyReason_.clear();
  }
  emit started();
  working_ = true;
  // Other users of a MySQL connection (a tree, another window) get an error naming the run
  // instead of sharing the client handle with the worker.
  std::promise<void> go;
  // The worker waits on this future so that its statements start only after SetBusy has marked the
  // connection with its thread id, which exists only once the thread does.
  std::future<void> ready = go.get_future();
  worker_ = std::thread([this, mode, s = std::move(statements), ready = std::move(ready)]() mutable {
    ready.wait();
    Work(mode, std::move(s));
  });
  if (auto* mysql = dynamic_cast<TMysqlConnection*>(connection_))
    mysql->SetBusy(mode == TMode::Updates ? "applying edits of a data grid" : "running a statement of the SQL window",
                   worker_.get_id());
  go.set_value();
  return true;
}

void TQueryRunner::Cancel() {
  // The exchange lets only the first Cancel of a run go on; later calls, and calls while idle,
  // return at once.
  if (!running_ || cancel_.exchange(true)) return;
  if (killer_.joinable()) return;  // an earlier request is still on its way
  // The killer gets its own copy of the pointer and never reads connection_.
  TDacConnection* conn = connection_;
  // The request may take a round trip (MySQL); it goes on its own thread so that the window
  // gets control back at once. A statement that had not reached the server yet is asked again.
  killer_ = std::thread([this, conn] {
    // Up to 10 attempts, each followed by up to 10 waits of 50 ms: the request is repeated every
    // 500 ms for at most about 5 s, and it stops as soon as working_ falls or CancelRunning
    // reports a failure.
    for (int attempt = 0; attempt < 10 && working_; ++attempt) {
      std::string error;
      if (!conn->CancelRunning(&error)) return;
      for (int i = 0; i < 10 && working_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
}

// --- the worker ----------------------------------------------------------------------------

namespace {

// What the final queued call reports through finished().
struct TRunOutcome {
  bool Ok = true;
  QString Message;
  int64_t Affected = 0;
};

}  // namespace

// Runs on the worker thread. Results stay in locals and reach the members only through the final
// Post, because the runner's thread may read those members meanwhile.
void TQueryRunner::Work(TMode mode, std::vector<std::string> statements) {
  const auto t0 = Clock::now();
  TRunOutcome out;
  std::string editSchema, editTable;
  std::vector<int> keys;
  QString reason;
  std::shared_ptr<TResultStore> lastStore;
  std::vector<TDacFieldDesc> lastColumns;
  bool truncated = false;
  try {
    TDacConnection& conn = *connection_;
    if (mode == TMode::Updates) {
      // Every statement commits together, or the catch below rolls them all back.
      conn.StartTransaction();
      try {
        for (const std::string& sql : statements) {
          // Throwing here leads to the rollback, so a cancelled batch applies nothing.
          if (cancel_) throw Error("Cancelled by the user before: " + sql);
          auto q = conn.NewQuery();
          q->SetParamCheck(false);
          q->SetSQL(sql);
          int64_t n = q->ExecSQL();
          if (n == 0) {
            // The server counts changed rows: a row set to the values it has counts 0. The
            // row must still be there.
            const size_t where = sql.rfind(" WHERE ");
            // Takes the table as the text from the eighth character, right after "UPDATE ", up to
            // the next space, and the last " WHERE " to the end: "UPDATE `t` SET a=1 WHERE `id`=5"
            // is checked with "SELECT COUNT(*) FROM `t` WHERE `id`=5".
            const size_t table = sql.find(' ', 7);
            auto c = conn.NewQuery();
            c->SetParamCheck(false);
            c->SetSQL("SELECT COUNT(*) FROM " + sql.substr(7, table - 7) + sql.substr(where));
            c->Open();
            if (c->Next()) n = c->AsInt64(0);
            c->Close();
          }
          // Zero rows and more than one row both fail the whole batch through the rollback.
          if (n != 1)
            throw Error(sql + "\r\n" +
                        (n == 0 ? std::string("The row is no longer there (changed or deleted by someone else); nothing was applied")
                                : "The statement changed " + std::to_string(n) + " rows instead of one; nothing was applied"));
          // Counts statements, not server counts, so Affected is the number of statements applied.
          out.Affected += 1;
        }
        conn.Commit();
      } catch (...) {
        try {
          // Rolls back only on a live connection; a failure of the rollback itself is swallowed so
          // that the first exception is rethrown.
          if (conn.Connected()) conn.Rollback();
        } catch (...) {
          // The first failure is what the user needs to read.
        }
        throw;
      }
    } else {
      int index = 0;
      for (const std::string& sql : statements) {
        // A cancel stops the run before the next statement; the rows already fetched stay.
        if (cancel_) break;
        auto q = conn.NewQuery();
        q->SetParamCheck(false);
        q->SetSQL(sql);
        if (ReturnsRows(sql)) {
          q->Open();
          // A statement that looked like a query but gives no columns is just closed.
          if (q->FieldCount() > 0) {
            std::vector<TDacFieldDesc> cols;
            for (int i = 0; i < q->FieldCount(); ++i) cols.push_back(q->Field(i));
            // Each row-returning statement gets a new store; the Post makes it store_ on the
            // runner's thread, so the rows of the last such statement are what stays.
            auto store = std::make_shared<TResultStore>(q->FieldCount(), memoryBudget_, maxRows_);
            Post([this, store, cols] {
              store_ = store;
              columns_ = cols;
              emit columnsReady();
            });
            lastStore = store;
            lastColumns = cols;
            // Rows into the store; every 50 ms (and at the first rows) the model hears of them.
            auto last = Clock::now();
            int64_t n = 0;
            bool first = true;
            while (!cancel_ && q->Next()) {
              store->BeginRow();
              for (int i = 0; i < static_cast<int>(cols.size()); ++i) store->AddCell(q->AsStringView(i), q->IsNull(i));
              // EndRow refuses the row once the store's limits (see SetStoreLimits) are reached.
              if (!store->EndRow()) {
                truncated = true;
                conn.CancelRunning();  // the server stops sending what the grid would not keep
                break;
              }
              ++n;
              // The first report comes at row 100; after that the clock is read only on every
              // 256th row and a report goes out when at least 50 ms have passed since the last
              // one.
              if (first ? n >= 100 : ((n & 255) == 0 && MsSince(last) >= 50)) {
                first = false;
                last = Clock::now();
                Post([this, n] { emit rowsFetched(n); });
              }
            }
            try {
              q->Close();
            } catch (const std::exception&) {
              // Closing a cursor that CancelRunning cut short may throw; the error counts only
              // when neither a cancel nor the truncation caused it.
              if (!cancel_ && !truncated) throw;
            }
            // The final count, so that the model learns of every stored row.
            Post([this, n] { emit rowsFetched(n); });
          } else {
            q->Close();
          }
        } else {
          const int64_t n = q->ExecSQL();
          // Negative counts from ExecSQL are left out of the total.
          if (n > 0) out.Affected += n;
          // index counts every statement of the run, including those that return rows, so it
          // matches the statement's position in the script.
          Post([this, index, n, total = out.Affected] { emit statementDone(index, n, total); });
        }
        ++index;
      }
      // Only a result of a run that was not cancelled is analysed; a truncated result is analysed
      // as well.
      if (lastStore && !cancel_) {
        if (conn.ProviderName() != "MySQL") {
          reason =
              "The result is read-only: rows of DBF tables are changed with INSERT, UPDATE and DELETE statements in the "
              "SQL window.";
        } else {
          // Editable when every column comes from the same table and a primary key, or a
          // unique key over NOT NULL columns, is among them.
          const std::string& schema = lastColumns[0].BaseSchema;
          const std::string& table = lastColumns[0].BaseTable;
          // Editable only when the first column names a table and every column has the same schema
          // and table and a non-empty BaseColumn.
          bool oneTable = !table.empty();
          for (auto& c : lastColumns)
            if (c.BaseTable != table || c.BaseSchema != schema || c.BaseColumn.empty()) oneTable = false;
          if (!oneTable) {
            reason = "The result is read-only: its columns do not all come from one table.";
          } else {
            TDacRestrictions r{{"TABLE_SCHEMA", schema}, {"TABLE_NAME", table}};
            // Nullability by lowercased column name; a name missing here reads as false through
            // operator[], so a key over it is not usable.
            std::map<std::string, bool> notNull;
            {
              auto q = conn.OpenMetadata(TDacMetaKind::Columns, r);
              while (q->Next()) notNull[LowerCase(q->AsString("COLUMN_NAME"))] = q->AsInt64(q->FieldIndex("NULLABLE")) == 0;
            }
            std::map<std::string, bool> unique;
            {
              auto q = conn.OpenMetadata(TDacMetaKind::Indexes, r);
              while (q->Next()) unique[q->AsString("INDEX_NAME")] = q->AsInt64(q->FieldIndex("UNIQUE")) != 0;
            }
            // Consecutive metadata rows with the same index name form one entry, in the order the
            // metadata gives them.
            std::vector<std::pair<std::string, std::vector<std::string>>> indexes;  // primary first
            {
              auto q = conn.OpenMetadata(TDacMetaKind::IndexColumns, r);
              while (q->Next()) {
                std::string name = q->AsString("INDEX_NAME");
                if (indexes.empty() || indexes.back().first != name) indexes.push_back({name, {}});
                indexes.back().second.push_back(q->AsString("COLUMN_NAME"));
              }
            }
            bool anyKey = false;
            std::string missing;
            // The first unique index whose columns are all NOT NULL and all in the result wins: a
            // key (a, b) with a at result column 2 and b at column 0 gives keys {2, 0}.
            for (auto& [name, cols] : indexes) {
              if (!unique[name]) continue;
              bool usable = true;
              for (auto& c : cols)
                if (!notNull[LowerCase(c)]) usable = false;
              if (!usable) continue;
              anyKey = true;
              std::vector<int> found;
              for (auto& c : cols) {
                int at = -1;
                // When several result columns match, the index of the last one is kept.
                for (size_t i = 0; i < lastColumns.size(); ++i)
                  if (SameText(lastColumns[i].BaseColumn, c)) at = static_cast<int>(i);
                if (at < 0) {
                  // The first missing column of the first usable key that the result lacks names
                  // the message.
                  if (missing.empty()) missing = c;
                  found.clear();
                  break;
                }
                found.push_back(at);
              }
              if (!found.empty()) {
                keys = found;
                editSchema = schema;
                editTable = table;
                break;
              }
            }
            // anyKey tells a usable key that is not selected apart from a table with no usable
            // key.
            if (keys.empty())
              reason = anyKey ? QString::fromStdString("The result is read-only: the key column " + QuoteName(missing) +
                                                       " of table " + QuoteName(table) + " is not in it.")
                              : QString::fromStdString("The result is read-only: table " + QuoteName(table) +
                                                       " has no primary key and no unique key over NOT NULL columns.");
          }
        }
      }
    }
  } catch (const std::exception& e) {
    // Any std::exception from a statement, the commit or the metadata fails the run with the
    // exception's text as the message.
    out.Ok = false;
    out.Message = QString::fromStdString(e.what());
  }
  // A cancel replaces any error message, and a partly fetched result becomes read-only.
  if (cancel_) {
    out.Ok = false;
    out.Message = mode == TMode::Updates ? QStringLiteral("Cancelled by the user: nothing was applied.")
                                         : QStringLiteral("Cancelled by the user.");
    if (lastStore) {
      out.Message += QStringLiteral(" %1 rows were fetched before.").arg(lastStore->RowCount());
      reason = QStringLiteral("The result is read-only: its fetch was cancelled.");
      keys.clear();
      editTable.clear();
    }
  } else if (truncated && out.Ok) {
    out.Message = QStringLiteral("The result has more rows than the grid keeps: only the first %1 rows are shown.")
                      .arg(maxRows_);
  }
  const int64_t elapsed = MsSince(t0);
  // Cleared before the Post so that the killer stops repeating its cancel requests.
  working_ = false;
  Post([this, mode, out, elapsed, editSchema, editTable, keys, reason] {
    // The worker is returning from Work when this runs; the join makes sure it is over before
    // running_ clears and another run can start.
    JoinWorker();
    rowsAffected_ = out.Affected;
    elapsedMs_ = elapsed;
    if (mode != TMode::Updates) {
      editSchema_ = editSchema;
      editTable_ = editTable;
      keyColumns_ = keys;
      readOnlyReason_ = reason;
    }
    // Cleared before finished, so a slot connected to it may start another run.
    running_ = false;
    emit finished(out.Ok, out.Affected, elapsed, out.Message);
  });
}

}  // namespace veltrastor::ui
