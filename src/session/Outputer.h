// Where a running session reports: an outputer writes lines (to a log file and, in the
// desktop program, to a message box) and observes the row loop's status of each item.
//  - TLogConvertOutputer: unattended runs; the item's summary line at its end.
//  - TProgressConvertOutputer: the wizard's run page; drives a progress monitor.
// Batch outputers show one result per item of a multi-item run; TGridBatchOutputer keeps a
// grid of the items with their outcomes. An outputer is used by the run's thread only; the
// desktop program's views and boxes carry what they are given to the screen.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/StringList.h"
#include "session/ProgressMonitor.h"

namespace veltrastor {

class TConvertSession;
class TConvertStatus;

// "5 rows skipped: the key already exists in the target." (empty when none was skipped).
std::string SkippedRowsText(const TConvertStatus& status);

class TOutputer {
 public:
  virtual ~TOutputer() = default;
  explicit TOutputer(std::string logFileName = "") : logFileName_(std::move(logFileName)) {}

  virtual void Attach(TConvertStatus& status) = 0;
  virtual void Reset() {}
  // One timestamped line in the log file (when there is one). A line that cannot be written
  // is reported once (standard error and the global log) and never raises.
  virtual void WriteLine(const std::string& text);

  const std::string& LogFileName() const { return logFileName_; }
  void SetLogFileName(std::string name) { logFileName_ = std::move(name); }

 private:
  std::string logFileName_;
  bool logFailed_ = false;
};

class TConvertOutputer : public TOutputer {
 public:
  using TOutputer::TOutputer;
  // Connects the status's events to the Status operations below.
  void Attach(TConvertStatus& status) override;
  virtual void StatusError(TConvertStatus& status) = 0;
  virtual void StatusStop(TConvertStatus& status) = 0;
  virtual void StatusStart(TConvertStatus& status) = 0;
  virtual void StatusEnd(TConvertStatus& status) = 0;
  virtual void StatusProgress(TConvertStatus& status) = 0;
};

class TLogConvertOutputer : public TConvertOutputer {
 public:
  using TConvertOutputer::TConvertOutputer;
  void StatusError(TConvertStatus& status) override;
  void StatusStop(TConvertStatus& status) override;
  void StatusStart(TConvertStatus&) override {}
  void StatusEnd(TConvertStatus& status) override;
  void StatusProgress(TConvertStatus& status) override;

  // Called with every progress event (throttled by the row loop), e.g. for a terminal line.
  std::function<void(const TConvertStatus&)> OnProgressLine;
};

// A multi-line text box of the run page.
class IMessageBox {
 public:
  virtual ~IMessageBox() = default;
  virtual void Clear() = 0;
  virtual void AppendLine(const std::string& text) = 0;
};

class TProgressConvertOutputer : public TConvertOutputer {
 public:
  TProgressConvertOutputer(IProgressView* view, IMessageBox* messages, std::string logFileName = "");
  void Reset() override;
  void WriteLine(const std::string& text) override;
  void StatusError(TConvertStatus& status) override;
  void StatusStop(TConvertStatus&) override {}
  void StatusStart(TConvertStatus& status) override;
  void StatusEnd(TConvertStatus& status) override;
  void StatusProgress(TConvertStatus& status) override;
  TGUIProgressMonitor& Monitor() { return monitor_; }

 private:
  TGUIProgressMonitor monitor_;
  IMessageBox* messages_;
};

// One result per item of a multi-item run.
class TBatchOutputer {
 public:
  virtual ~TBatchOutputer() = default;
  virtual void SetItem(const std::string&) {}
  virtual void SetOutcome(const std::string&) {}
  virtual void SetItemRows(int64_t) {}
  virtual void SetTarget(const std::string&) {}
  virtual void Start() {}
  virtual void SetItemCount(int64_t) {}
  virtual void Finish(int64_t) {}
  virtual void Message(const std::string&) {}
};

class TProgressBatchOutputer : public TBatchOutputer {
 public:
  TProgressBatchOutputer(IProgressView* view, std::string itemsWord);
  void SetItem(const std::string& source) override;
  void SetOutcome(const std::string& outcome) override;
  void SetItemRows(int64_t n) override;
  void SetTarget(const std::string& target) override;
  void Start() override;
  void SetItemCount(int64_t n) override;
  void Finish(int64_t totalRows) override;
  void Message(const std::string& text) override;
  int64_t ItemsDone() const { return done_; }

 private:
  void ShowDone();
  TGUIProgressMonitor monitor_;
  std::string item_, target_;
  int64_t itemRows_ = 0;
  int64_t done_ = 0;
};

// How an item's outcome is coloured in the item grid ("Failed" red, "Partly" purple,
// "Success" green, any other word olive); None for a row without outcome.
enum class TOutcomeRole { None, Failed, Partly, Success, Other };
TOutcomeRole OutcomeRoleOf(const std::string& outcome);

// The item grid of the run page, one row per item: item, outcome, converted rows, target.
// Implemented by the desktop program; written only through these calls.
class IItemGrid {
 public:
  virtual ~IItemGrid() = default;
  // A row for an item the grid did not list yet, at the end.
  virtual void AddRow(const std::string& item) = 0;
  // Empties the outcome and row-count cells of every row.
  virtual void ClearResults() = 0;
  virtual void SetOutcome(int row, const std::string& outcome, TOutcomeRole role) = 0;
  virtual void SetRows(int row, int64_t rows) = 0;
  // The target's name; a cell that offers a list selects it (added when missing).
  virtual void SetTarget(int row, const std::string& target) = 0;
};

// Writes each item's result into the grid's row for that item: the row whose item text equals
// the name exactly, else ignoring letter case; an item that has no row gets one at the end.
class TGridBatchOutputer : public TBatchOutputer {
 public:
  // `items`: the grid's rows as it shows them now. The grid is borrowed.
  TGridBatchOutputer(IItemGrid* grid, StringList items);
  void SetItem(const std::string& source) override;
  void SetOutcome(const std::string& outcome) override;
  void SetItemRows(int64_t n) override;
  void SetTarget(const std::string& target) override;
  void Start() override;
  // The row of SetItem's item (-1 before any).
  int CurrentRow() const { return row_; }
  // Exact match first, then ignoring case; -1 when none.
  int FindRow(const std::string& item) const;

 private:
  IItemGrid* grid_;
  StringList items_;
  int row_ = -1;
};

// The names of the session's items in run order: the chosen tables of a set, else the one
// source item's name.
StringList SessionItemNames(const TConvertSession& session);

}  // namespace veltrastor
