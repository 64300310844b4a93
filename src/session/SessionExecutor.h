// Runs a whole conversion session item by item: each item is selected, converted by the row
// loop (TGridDataConverter), and classified "Success", "Partly" or "Failed"; progress and
// summary lines go to the outputer and the debug log, one result per item to the optional
// batch outputer. A failing item is reported and the next one runs. The executor borrows the
// session and the outputers and owns its converter; it is made for one run of one session.
// Main thread only; Stop is meant to be called between rows (from the status events or the
// display's event processing).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

 private:
  void WriteLine(const std::string& text);
  void ReportFailure(const std::string& place, const std::string& message);
  void ReportOutcome(const std::string& outcome, int64_t rows);
  void SaveRecentSession();
  void ReopenLostConnections();
  bool WantsRecentSession() const;
  int64_t CountOf(const std::string& outcome) const;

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
  std::string currentCaption_;
};

}  // namespace veltrastor
