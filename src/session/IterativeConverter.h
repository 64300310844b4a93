// The row loop without knowing rows: a converter walks its source one step at a time,
// counts errors against the allowed number, stops when asked, and reports through a status
// (see ConvertStatus.h). TGridDataConverter fills the steps with a reader and a writer.
// Progress events are sent at most a few times a second (and once at the end), while the
// counts in the status are exact after every row. One thread; Stop may be called from the
// event handlers between rows, or from another thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "session/ConvertStatus.h"

namespace veltrastor {

class TIterativeConverter {
 public:
  TIterativeConverter();
  virtual ~TIterativeConverter();

  // The whole run: Init, StartConvert, the row loop, EndConvert; Cleanup always. Returns true
  // or raises.
  bool Run();
  void Stop() { stopRequested_ = true; }
  bool IsStopped() const { return stopRequested_; }

  TConvertStatus& Status() { return *status_; }
  int64_t ErrorsToAllow() const { return errorsToAllow_; }
  void SetErrorsToAllow(int64_t n) { errorsToAllow_ = n; }
  int64_t ProcessedRows() const { return processedRows_; }
  // The step the loop was in when it failed ("HasNext", "ConvertOneRecord", ...).
  std::string CurrentStep() const { return currentStep_; }
  // Minimum time between progress events, in milliseconds (0: after every row).
  void SetProgressIntervalMs(double ms) { progressIntervalMs_ = ms; }
  double ProgressIntervalMs() const { return progressIntervalMs_; }

 protected:
  virtual void Init() {}
  virtual void StartConvert();
  virtual void EndConvert();
  virtual void Cleanup() {}
  virtual bool HasNext() = 0;
  virtual void Next() = 0;
  virtual void ConvertOneRecord() = 0;
  virtual bool TotalUnknown() const { return status_->TotalRows == -1; }
  virtual void CalcTotalRows() = 0;
  virtual int64_t CurrentIndex() const = 0;
  // Rows of this run that the target skipped by design (a key it holds already); they are
  // neither converted nor errors.
  virtual int64_t SkippedRows() const { return 0; }
  // Lets a display process its pending events between rows (the desktop program sets it).
  virtual void ProcessMessages() {}

  // Adds an error: count + `rows` (a batch the target rejected counts each of its rows),
  // last error = text + CR LF + message, and the message at error level on the global logger
  // for the first 5 errors of a run. OnError fires for the first kShownErrors errors of a
  // run; later ones are counted and told once at the end, so that a failing server cannot
  // flood the log with one message per batch.
  void RecordError(const std::string& text, const std::string& message, int64_t rows = 1);
  // Converted rows = rows handed to the writer so far (`posted`) less the errors and the
  // skipped rows; the status's skipped count follows the writer.
  void UpdateCounts(int64_t posted);
  // True once the error count passed the allowed number; the first time it sets the stop
  // message and fires OnStop.
  bool ErrorLimitPassed();
  // Tells the errors that OnError did not show (see RecordError), once.
  void ReportHiddenErrors();

  static constexpr int kShownErrors = 10;
  // A failure of the run itself (start or end): "On record index " + index + ", " + message.
  void RecordRunError(const std::string& message);
  void SetStep(const char* step) { currentStep_ = step; }  // a literal: set for every row

 private:
  bool StopConditionHolds();
  void MaybeFireProgress(bool force);

  std::atomic<bool> stopRequested_{false};  // Stop may come from another thread
  int64_t errorsToAllow_ = 0;
  std::unique_ptr<TConvertStatus> status_;
  int loggedErrors_ = 0;
  int64_t shownErrors_ = 0;
  int64_t hiddenErrors_ = 0;
  bool limitReported_ = false;
  int64_t processedRows_ = 0;
  const char* currentStep_ = "";
  double progressIntervalMs_ = 250;
  double lastProgressMs_ = 0;
  static constexpr int kRowsPerClockRead = 16;
  int rowsSinceClock_ = 0;  // rows since MaybeFireProgress last read the clock
};

}  // namespace veltrastor
