// The status of one item's run, observed by the outputs: the row counts, times, why the run
// stopped and the last error, the captions of source and target, and five events. Owned by
// the converter and reused for every item. One thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace veltrastor {

class TConvertStatus {
 public:
  using Event = std::function<void(TConvertStatus&)>;

  int64_t TotalRows = 0;       // the reader's count at the start; -1 when it cannot tell
  int64_t ConvertedRows = 0;   // rows that reached the target
  int64_t SkippedRows = 0;     // rows the write mode skipped by design (their key exists already)
  int64_t ErrorCount = 0;      // rows rejected (bad-record file)
  // The source could not be read whole (a file shorter than its header says): the item is
  // only partly converted even without row errors.
  bool SourceIncomplete = false;
  double StartTime = 0;        // milliseconds of a steady clock
  double EndTime = 0;
  std::string StopMessage;
  std::string LastErrorMessage;
  std::string SourceCaption;
  std::string TargetCaption;
  // Lines about the item that its end reports beside the counts (values read as NULL, ...).
  std::vector<std::string> Notes;

  Event OnStart, OnEnd, OnError, OnStop, OnProgress;

  // Milliseconds since StartTime.
  double ElapsedMs() const;
  // Counts 0, messages and notes empty, StartTime now.
  void Reset();
  // Takes every value of `other` (counts, times, messages, captions, notes), not its events.
  void AssignData(const TConvertStatus& other);

  void FireStart() { Fire(OnStart); }
  void FireEnd() { Fire(OnEnd); }
  void FireError() { Fire(OnError); }
  void FireStop() { Fire(OnStop); }
  void FireProgress() { Fire(OnProgress); }

  // Milliseconds of the steady clock now.
  static double NowMs();

 private:
  void Fire(const Event& e) {
    if (e) e(*this);
  }
};

}  // namespace veltrastor
