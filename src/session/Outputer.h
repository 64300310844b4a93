// Where a running session reports: an outputer writes lines (to a log file and, in the
// desktop program, to a message box) and observes the row loop's status of each item.
//  - TLogConvertOutputer: unattended runs; the item's summary line at its end.
//  - TProgressConvertOutputer: the wizard's run page; drives a progress monitor.
// Batch outputers show one result per item of a multi-item run. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "session/ProgressMonitor.h"

namespace veltrastor {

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

}  // namespace veltrastor
