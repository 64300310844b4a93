/*
 * Keeps the run clock in steady-clock milliseconds and implements the two bulk updates: Reset
 * starts a new run, and AssignData copies one status's values into another while each keeps its
 * own events.
 */
#include "session/ConvertStatus.h"

#include <chrono>

namespace veltrastor {

double TConvertStatus::NowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

double TConvertStatus::ElapsedMs() const { return NowMs() - StartTime; }

// TotalRows, the captions and the events are kept; only the per-run values restart.
void TConvertStatus::Reset() {
  ConvertedRows = 0;
  SkippedRows = 0;
  ErrorCount = 0;
  SourceIncomplete = false;
  Notes.clear();
  StopMessage.clear();
  LastErrorMessage.clear();
  StartTime = NowMs();
  EndTime = 0;
}

void TConvertStatus::AssignData(const TConvertStatus& other) {
  TotalRows = other.TotalRows;
  ConvertedRows = other.ConvertedRows;
  SkippedRows = other.SkippedRows;
  ErrorCount = other.ErrorCount;
  SourceIncomplete = other.SourceIncomplete;
  StartTime = other.StartTime;
  EndTime = other.EndTime;
  StopMessage = other.StopMessage;
  LastErrorMessage = other.LastErrorMessage;
  SourceCaption = other.SourceCaption;
  TargetCaption = other.TargetCaption;
  Notes = other.Notes;
}

}  // namespace veltrastor
