// The item of a session that is about to run: the session's SelectItem fills it with the
// current source and target options and the session's rows-select and misc options; the row
// loop's Init calls Prepare, which readies the source, makes the reader (limited to the
// selected rows), readies the target and takes its writer. The item owns the bad-record file
// creator and the part-row reader it puts over the source's reader; the options, reader and
// writer belong to the session and its options. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace veltrastor {

class TConvertTypeOptions;
class TSourceOptions;
class TDestOptions;
class TConvertRowsSelectOptions;
class TConvertMiscOptions;
class TDataReader;
class TDataWriter;
class TBadFileCreator;
class TPartRowDataReader;

class TConvertItem {
 public:
  TConvertItem();
  ~TConvertItem();
  TConvertItem(const TConvertItem&) = delete;
  TConvertItem& operator=(const TConvertItem&) = delete;

  // Filled by the session's SelectItem (all borrowed).
  bool SeveralItems = false;
  TConvertTypeOptions* ConvertType = nullptr;
  TSourceOptions* SourceOptions = nullptr;
  TDestOptions* DestOptions = nullptr;
  TConvertRowsSelectOptions* RowsSelectOptions = nullptr;
  TConvertMiscOptions* MiscOptions = nullptr;

  // The reader and writer of the run, set by Prepare (borrowed from the options, or the
  // item's own part-row reader over the source's reader).
  TDataReader* DataReader() const { return dataReader_; }
  TDataWriter* DataWriter() const { return dataWriter_; }
  TBadFileCreator& BadFileCreator() { return *badFileCreator_; }

  // Where this item stands in the run (0-based index of item count), set by the executor
  // after SelectItem. Several-into-one targets keep one writer for all items: it is made for
  // the first item, started before the first item's rows and finished after the last item's.
  void SetItemPosition(int64_t index, int64_t count);
  int64_t ItemIndex() const { return itemIndex_; }
  int64_t ItemCount() const { return itemCount_; }
  // True when the target is one table fed by several items (a table set into one table).
  bool SharesWriter() const;
  bool IsFirstItem() const { return itemIndex_ == 0; }
  bool IsLastItem() const { return itemIndex_ + 1 >= itemCount_; }
  // Whether the writer has had BeforeWork and still awaits its AfterWork (the row loop keeps
  // it, so that a writer shared by several items is started and finished once).
  bool WriterStarted() const { return writerStarted_; }
  void SetWriterStarted(bool on) { writerStarted_ = on; }

  // Readies source and target and makes the reader and writer of the run. Raises with the
  // rows-selection text "Error: Skip rows (...) >= Total rows (...)" when nothing is left.
  // Requires: SourceOptions, DestOptions, RowsSelectOptions and MiscOptions set.
  void Prepare();
  // The reader is open: the bad-record file learns its columns; raises when the reader
  // has more columns than the writer has fields.
  void AfterReaderOpen();
  // False for targets that only create structures ("Struct Only").
  bool WritesData() const;
  // The misc options' "ErrorsToAllow" (0: no limit).
  int64_t ErrorsToAllow() const;

 private:
  // The source sample with the selected columns only, in their order.
  std::vector<std::vector<std::string>> SelectedSampleRows() const;
  void CheckSkipRows(const TDataReader& reader) const;

  TDataReader* dataReader_ = nullptr;
  TDataWriter* dataWriter_ = nullptr;
  std::unique_ptr<TBadFileCreator> badFileCreator_;
  std::unique_ptr<TPartRowDataReader> partRowReader_;
  int64_t itemIndex_ = 0;
  int64_t itemCount_ = 1;
  bool writerStarted_ = false;
};

}  // namespace veltrastor
