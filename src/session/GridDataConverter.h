// The row loop of one session item: rows pass from the item's reader to its writer one row
// and one column at a time; rows that fail go to the item's bad-record file and count
// against the item's "ErrorsToAllow". The converter borrows the item (and through it the
// reader, writer and bad-record file) and is reused for every item of a run. Main thread
// only; Stop may be called from the status events between rows.
//
// Counting: every row read ends as exactly one of converted (it reached the target), skipped
// (Append and Replace skip a row whose key the target holds already) or an error (rejected:
// its own statement failed or the target refused it later as part of a batch, also in the
// final flush after the last row; the row is in the bad-record file). Failures of the run
// itself (start, end, the bad-record file notice) are reported as run errors and do not add
// to the count. A lost connection that cannot be re-established ends the item with an
// exception that says how many rows were not written.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "session/IterativeConverter.h"

namespace veltrastor {

class TConvertItem;
class TDataReader;
class TDataWriter;
class TBadFileCreator;
class TConnectionLostError;

class TGridDataConverter : public TIterativeConverter {
 public:
  TGridDataConverter();
  ~TGridDataConverter() override;

  // Borrowed; the item whose current options the next Run converts.
  void SetConvertItem(TConvertItem* item) { item_ = item; }
  TConvertItem* ConvertItem() const { return item_; }
  // Rows of the last run that reached the target.
  int64_t ConvertedRows() { return Status().ConvertedRows; }
  int64_t ErrorCount() { return Status().ErrorCount; }

  // Called between rows so that a display can process its events (and a Stop can arrive).
  std::function<void()> OnProcessMessages;

 protected:
  void Init() override;
  void StartConvert() override;
  void EndConvert() override;
  void Cleanup() override;
  bool HasNext() override;
  void Next() override;
  void ConvertOneRecord() override;
  bool TotalUnknown() const override;
  void CalcTotalRows() override;
  int64_t CurrentIndex() const override;
  int64_t SkippedRows() const override;
  void ProcessMessages() override;

 private:
  // A failed Write: the rows it concerns go to the bad-record file and count as errors.
  void RecordWriteError(const std::exception& e);
  // The writer's AfterWork (`finish`) or Flush, with rows the target rejected then recorded
  // like any row failure.
  void FinishWriter(bool finish);
  // The reader's undecodable values and a short source become notes of the item's end.
  void NoteReadIssues();
  // The target's connection was lost for good: the item ends with an exception that says how
  // many rows were not written and how many were not read.
  [[noreturn]] void StopOnLostConnection(const TConnectionLostError& e);
  bool StartsWriter() const;
  bool FinishesWriter() const;

  TConvertItem* item_ = nullptr;
  TDataReader* reader_ = nullptr;
  TDataWriter* writer_ = nullptr;
  TBadFileCreator* badFile_ = nullptr;
  int columnCount_ = 0;
  int64_t skippedAtStart_ = 0;  // the writer's skipped rows before this run (a shared writer counts on)
};

}  // namespace veltrastor
