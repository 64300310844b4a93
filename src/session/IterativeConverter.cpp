/*
 * Runs a source row by row through the steps a subclass supplies. Run resets the status, calls
 * Init and StartConvert, and loops HasNext, ConvertOneRecord, UpdateCounts, progress and Next
 * until the source ends or a stop condition holds. It then forces a last progress event and calls
 * EndConvert. Cleanup runs whether the run succeeds or fails; on failure, an exception that
 * Cleanup raises is logged, so that the first failure is the one rethrown. Errors pass through
 * RecordError, which fires OnError for the first kShownErrors and keeps a count of the rest for
 * ReportHiddenErrors at the end.
 */
#include "session/IterativeConverter.h"

#include <algorithm>

#include "app/Log.h"
#include "platform/Text.h"

namespace veltrastor {

TIterativeConverter::TIterativeConverter() : status_(std::make_unique<TConvertStatus>()) {}
TIterativeConverter::~TIterativeConverter() = default;

bool TIterativeConverter::Run() {
  // The status is cleared before Init, so a run that fails early does not show the totals of the
  // previous item.
  currentStep_ = "";
  processedRows_ = 0;
  // The counts of an earlier item must not survive a run that fails before it starts.
  status_->TotalRows = 0;
  status_->SourceCaption.clear();
  status_->TargetCaption.clear();
  status_->Reset();
  try {
    Init();
    StartConvert();
    processedRows_ = 0;
    lastProgressMs_ = 0;
    // The counter is one below kRowsPerClockRead, so the first row's increment reaches the limit
    // and reads the clock.
    rowsSinceClock_ = kRowsPerClockRead - 1;  // the first row reports
    while (true) {
      SetStep("HasNext");
      // Stopping is checked once per row, before the row is converted, so a Stop takes effect
      // between rows.
      if (!HasNext() || StopConditionHolds()) break;
      SetStep("ConvertOneRecord");
      ConvertOneRecord();
      SetStep("DoAfterConvertOneRecord");
      UpdateCounts(CurrentIndex());
      MaybeFireProgress(false);
      ProcessMessages();
      SetStep("Next");
      Next();
      ++processedRows_;
    }
    // The step is cleared so that a failure in EndConvert is not reported as a loop step.
    currentStep_ = "";
    MaybeFireProgress(true);
    EndConvert();
  } catch (...) {
    try {
      Cleanup();
    } catch (const std::exception& e) {
      TLog::Global().Error(std::string("Cleanup after a failed run: ") + e.what());
    }
    throw;
  }
  Cleanup();
  return true;
}

void TIterativeConverter::MaybeFireProgress(bool force) {
  // The clock is read every few rows only (and at the first): a row takes microseconds, a
  // report is due every progressIntervalMs_.
  if (!force && progressIntervalMs_ > 0 && ++rowsSinceClock_ < kRowsPerClockRead) return;
  rowsSinceClock_ = 0;
  double now = TConvertStatus::NowMs();
  if (force || progressIntervalMs_ <= 0 || now - lastProgressMs_ >= progressIntervalMs_) {
    lastProgressMs_ = now;
    status_->FireProgress();
  }
}

void TIterativeConverter::UpdateCounts(int64_t posted) {
  status_->SkippedRows = SkippedRows();
  // For example, posted 100, errors 3 and skipped 2 give 95. The result never goes below 0, even
  // when errors counted by batch outnumber the rows posted.
  status_->ConvertedRows = std::max<int64_t>(0, posted - status_->ErrorCount - status_->SkippedRows);
}

void TIterativeConverter::StartConvert() {
  stopRequested_ = false;
  loggedErrors_ = 0;
  shownErrors_ = 0;
  hiddenErrors_ = 0;
  limitReported_ = false;
  CalcTotalRows();
  TLog::Global().Debug("CalcTotalRows: " + IntToStr(status_->TotalRows));
  status_->Reset();
  status_->FireStart();
}

void TIterativeConverter::EndConvert() {
  ReportHiddenErrors();
  const int64_t settled = status_->ConvertedRows + status_->SkippedRows;
  // A clean, unstopped run sets its total to what was actually settled: an estimated 1000 with 990
  // converted and 5 skipped becomes 995.
  if (!stopRequested_ && status_->ErrorCount == 0 && settled != status_->TotalRows) status_->TotalRows = settled;
  status_->EndTime = TConvertStatus::NowMs();
  status_->FireEnd();
}

bool TIterativeConverter::ErrorLimitPassed() {
  // A limit of 0 or less allows any number of errors. With a limit of 10, the 11th error stops the
  // run.
  if (errorsToAllow_ <= 0 || status_->ErrorCount <= errorsToAllow_) return false;
  if (!limitReported_) {
    limitReported_ = true;
    status_->StopMessage = "Maxinum error count (" + IntToStr(errorsToAllow_) + ") exceeded. ";
    TLog::Global().Debug(status_->StopMessage);  // the outputs write it (OnStop)
    status_->FireStop();
  }
  return true;
}

bool TIterativeConverter::StopConditionHolds() {
  if (stopRequested_) return true;
  if (ErrorLimitPassed()) return true;
  // A known total stops the loop once the current index passes it.
  if (!TotalUnknown() && status_->TotalRows != -1 && status_->TotalRows < CurrentIndex()) return true;
  return false;
}

void TIterativeConverter::RecordError(const std::string& text, const std::string& message, int64_t rows) {
  // A count below 1 still adds one error.
  status_->ErrorCount += rows < 1 ? 1 : rows;
  status_->LastErrorMessage = text + "\r\n" + message;
  // The first kShownErrors errors are shown one call each, while hidden errors add their row
  // counts, so a rejected batch of 50 adds 50 to the hidden total.
  if (shownErrors_ < kShownErrors) {
    ++shownErrors_;
    status_->FireError();
  } else {
    hiddenErrors_ += rows < 1 ? 1 : rows;
  }
  // The outputs write the error (OnError); the global log keeps the first few for a report.
  if (loggedErrors_ < 5) {
    ++loggedErrors_;
    TLog::Global().Debug(message);
  }
}

void TIterativeConverter::ReportHiddenErrors() {
  if (hiddenErrors_ == 0) return;
  const std::string last = status_->LastErrorMessage;
  // The last error recorded is kept at the end of this summary.
  status_->LastErrorMessage = IntToStr(hiddenErrors_) + " more rejected rows are not described here (the first " +
                              IntToStr(shownErrors_) + " errors are); every rejected row is in the bad-record file. " +
                              "The last error: " + last;
  hiddenErrors_ = 0;
  status_->FireError();
}

void TIterativeConverter::RecordRunError(const std::string& message) {
  // The index is the subclass's CurrentIndex at the moment of the failure.
  status_->LastErrorMessage = "On record index " + IntToStr(CurrentIndex()) + ", " + message;
  status_->FireError();
  TLog::Global().Debug(message);
}

}  // namespace veltrastor
