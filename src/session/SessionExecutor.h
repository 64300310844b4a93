// Runs a whole conversion session item by item: each item is selected, converted by the row
// loop (TGridDataConverter), and classified "Success", "Partly" or "Failed"; progress and
// summary lines go to the outputer and the debug log, one result per item to the optional
// batch outputer. A failing item is reported and the next one runs. The executor borrows the
// session and the outputers and owns its converter; it is made for one run of one session.
//
// A several-into-several session converts several items at once when its ParallelItems (see
// TConvertMiscOptions) is above 1: each worker thread has connections of its own (made from
// the settings of the application's), a working copy of the session and a converter, and
// takes the next item when it is done; items that write one target table go to one worker,
// in their order. Each item's lines are kept and written whole when the item ends (its status
// events replayed on the outputer), so the log never mixes items; the outcomes, counts and
// summary are those of a run one item after the other. A worker that cannot connect leaves
// its items to the others, and what no worker took runs here afterwards.
//
// Execute and every outputer call happen on the thread that calls Execute; Stop may come from
// the status events, the display's event processing, or another thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "session/ConvertStatus.h"

namespace veltrastor {

class TConvertSession;
class TOutputer;
class TConvertOutputer;
class TBatchOutputer;
class TGridDataConverter;

class TSessionExecutor {
 public:
  virtual ~TSessionExecutor();

  // Borrowed.
  virtual void SetSession(TConvertSession* session) { session_ = session; }
  void SetOutputer(TOutputer* outputer) { outputer_ = outputer; }
  // True when the run ended without an escaping exception.
  virtual bool Execute() = 0;
  virtual void Stop() = 0;

  TConvertSession* Session() const { return session_; }
  TOutputer* Outputer() const { return outputer_; }

 protected:
  TConvertSession* session_ = nullptr;
  TOutputer* outputer_ = nullptr;
};

// The outcome of one item of the last run.
struct TItemOutcome {
  std::string Caption;
  std::string Outcome;  // "Success", "Partly" or "Failed"
  int64_t Rows = 0;     // converted rows (0 for "Failed")
};

class TConvertSessionExecutor : public TSessionExecutor {
 public:
  TConvertSessionExecutor();
  ~TConvertSessionExecutor() override;

  // Also hands the session's item to the converter.
  void SetSession(TConvertSession* session) override;
  bool Execute() override;
  // Asks the current item to stop before its next row and starts no further item; writes
  // "Stopped".
  void Stop() override;
  virtual void Convert();

  // Borrowed; optional.
  void SetBatchOutputer(TBatchOutputer* batch) { batch_ = batch; }
  TGridDataConverter& Converter() { return *converter_; }

  // Whether to keep a copy of the session as the recent-session file; by default only when
  // the application runs interactively.
  void SetSaveRecentSession(bool on) { saveRecent_ = on; }

  // The last run's result, readable after Execute (e.g. for an exit status).
  const std::vector<TItemOutcome>& Outcomes() const { return outcomes_; }
  int64_t SucceededCount() const { return CountOf("Success"); }
  int64_t PartlyCount() const { return CountOf("Partly"); }
  int64_t FailedCount() const { return CountOf("Failed"); }
  int64_t TotalConvertedRows() const { return totalRows_; }
  // Rows the write mode skipped (their key existed) and rows rejected, over all items.
  int64_t TotalSkippedRows() const { return totalSkipped_; }
  int64_t TotalRejectedRows() const { return totalRejected_; }
  // True when Execute returned false (an exception escaped the run).
  bool RunFailed() const { return runFailed_; }
  // The number of items the last run converted at once (1: one after the other).
  int ParallelItemsUsed() const { return parallelUsed_; }

 private:
  using LineSink = std::function<void(const std::string&)>;
  // What one item's run gave.
  struct ItemRun {
    int64_t Index = 0;
    std::string Caption;
    std::string Outcome;  // "Success", "Partly" or "Failed"
    int64_t Rows = 0, Skipped = 0, Rejected = 0;
    std::string SourceName, TargetName;  // for the batch outputer
    // A worker's item: the field map its copy of the session holds for the source table after
    // the item (generated for a table the item created), for the session itself.
    bool HasFieldMap = false;
    std::string FieldMapSource, FieldMapText;
    // The item-map entry the item ran as, and its target table after the run (a table made
    // for a "To Be Created" entry is named there from then on).
    int64_t MapOrigin = -1;
    std::string MapTargetName;
  };
  // One entry of an item's kept output: a line, or a status event with the status as it was.
  struct KeptOutput {
    enum Kind { Line, Start, Error, Stop, End } kind = Line;
    std::string text;
    TConvertStatus status;
  };
  struct Worker;

  void WriteLine(const std::string& text);
  // Selects item i of `session`, runs it on `converter` and classifies it; its lines go to
  // `line`.
  ItemRun RunItem(TConvertSession& session, TGridDataConverter& converter, int64_t i, const LineSink& line);
  void ReportFailure(const LineSink& line, const std::string& place, const std::string& message);
  // Records the outcome and tells the batch outputer.
  void ReportOutcome(const ItemRun& run);
  void SaveRecentSession();
  void ReopenLostConnections(const LineSink& line);
  bool WantsRecentSession() const;
  int64_t CountOf(const std::string& outcome) const;
  // The items in groups that must run one after the other (those that write one target
  // table), in item order; empty when the session's items do not run in parallel.
  std::vector<std::vector<int64_t>> ParallelGroups() const;
  // Runs the groups on up to `workers` threads; returns the items that ran, in item order,
  // and leaves the items no worker took in `left`.
  std::vector<ItemRun> ConvertInParallel(std::vector<std::vector<int64_t>> groups, int workers,
                                         std::vector<int64_t>& left);
  void WorkerMain(Worker& worker, const std::string& sessionCopy);
  void Replay(const std::vector<KeptOutput>& kept);

  int64_t itemCount_ = 0;
  std::unique_ptr<TGridDataConverter> converter_;
  TBatchOutputer* batch_ = nullptr;
  std::atomic<bool> stopRequested_{false};
  int64_t totalRows_ = 0;
  int64_t totalSkipped_ = 0;
  int64_t totalRejected_ = 0;
  int saveRecent_ = -1;  // -1: ask the application
  bool runFailed_ = false;
  std::vector<TItemOutcome> outcomes_;
  int parallelUsed_ = 1;

  // The parallel run's shared state (under mutex_).
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::vector<int64_t>> queue_;  // groups not yet taken, in order
  size_t nextGroup_ = 0;
  std::vector<Worker*> workers_;             // running workers (Stop reaches their converters)
  struct Finished {
    ItemRun run;
    std::vector<KeptOutput> kept;
  };
  std::vector<Finished> finished_;          // items done, not yet written out
  int running_ = 0;
  TConvertStatus replay_;                    // the status the outputer sees in a parallel run
  std::atomic<bool> parallelRunning_{false};
  std::atomic<bool> stopLinePending_{false}; // "Stopped", for the executor's thread to write
};

}  // namespace veltrastor
