#include "session/GridDataConverter.h"

#include "io/writers/NullValue.h"

#include <algorithm>

#include "app/Log.h"
#include "io/readers/DataReader.h"
#include "io/writers/BadFileCreator.h"
#include "io/writers/DataWriter.h"
#include "io/writers/WriteExecutor.h"
#include "platform/Errors.h"
#include "platform/Text.h"
#include "platform/Utf8.h"
#include "session/ConvertItem.h"

namespace veltrastor {

namespace {

void Debug(const std::string& text) { TLog::Global().Debug(text); }

}  // namespace

TGridDataConverter::TGridDataConverter() = default;
TGridDataConverter::~TGridDataConverter() = default;

// A writer shared by the items of a several-into-one target starts with the first item that
// reaches its rows and finishes after the last item, or after the item that was stopped (no
// later item runs then).
bool TGridDataConverter::StartsWriter() const { return !item_->SharesWriter() || !item_->WriterStarted(); }
bool TGridDataConverter::FinishesWriter() const {
  return !item_->SharesWriter() || item_->IsLastItem() || IsStopped();
}

void TGridDataConverter::Init() {
  reader_ = nullptr;
  writer_ = nullptr;
  badFile_ = nullptr;
  columnCount_ = 0;
  skippedAtStart_ = 0;
  if (!item_) throw Error("TGridDataConverter.Init: no convert item");
  Debug("TGridDataConverter.Init ConvertItem.Prepare");
  item_->Prepare();
  Debug("TGridDataConverter.Init DataReader");
  TDataReader* reader = item_->DataReader();
  if (!reader) throw Error("TGridDataConverter.Init: the item has no data reader");
  Debug("TGridDataConverter.Init DataWriter");
  TDataWriter* writer = item_->DataWriter();
  if (!writer) throw Error("TGridDataConverter.Init: the item has no data writer");
  Debug("TGridDataConverter.Init BadFileCreator");
  SetErrorsToAllow(item_->ErrorsToAllow());
  Status().SourceCaption = reader->Caption();
  Status().TargetCaption = writer->Caption();
  Debug("TGridDataConverter.Init DataReader.Open");
  reader_ = reader;  // from here on Cleanup closes it
  reader_->Open();
  writer_ = writer;
  Debug("TGridDataConverter.Init ConvertItem.DoAfterDataReaderOpen");
  item_->AfterReaderOpen();
  Debug("TGridDataConverter.Init BadFileCreator.StartCreate");
  badFile_ = &item_->BadFileCreator();
  badFile_->StartCreate();
  columnCount_ = reader_->FieldCount();
}

void TGridDataConverter::StartConvert() {
  TIterativeConverter::StartConvert();
  try {
    if (StartsWriter()) {
      item_->SetWriterStarted(false);
      writer_->BeforeWork();
      item_->SetWriterStarted(true);
    }
    // The run log names the path the rows take, once per item.
    if (const std::string path = writer_->WritePath(); !path.empty()) Status().Notes.push_back("Write path: " + path);
    skippedAtStart_ = writer_->SkippedRows();
    if (!reader_->IsForwardOnly() && reader_->RecordCount() > 0) reader_->GotoIndex(1);
  } catch (const std::exception& e) {
    const std::string message = e.what();
    RecordRunError(message);
    throw Error(message);
  }
}

bool TGridDataConverter::HasNext() { return reader_->HasRow(); }

void TGridDataConverter::Next() {
  const int64_t before = reader_->CurrentIndex();
  try {
    reader_->Next();
  } catch (const std::exception& e) {
    RecordError("Read Data Error, at: " + reader_->PositionText(), e.what());
    // A reader that cannot move past the row would offer it again for ever.
    if (reader_->HasRow() && reader_->CurrentIndex() == before)
      throw Error("Read Data Error, at: " + reader_->PositionText() + ", the reader cannot move to the next row: " +
                  e.what());
  }
}

bool TGridDataConverter::TotalUnknown() const { return reader_->IsForwardOnly(); }

void TGridDataConverter::CalcTotalRows() { Status().TotalRows = reader_->RecordCount(); }

int64_t TGridDataConverter::CurrentIndex() const { return reader_ ? reader_->CurrentIndex() : 0; }

int64_t TGridDataConverter::SkippedRows() const { return writer_ ? writer_->SkippedRows() - skippedAtStart_ : 0; }

void TGridDataConverter::ProcessMessages() {
  if (OnProcessMessages) OnProcessMessages();
}

void TGridDataConverter::ConvertOneRecord() {
  try {
    writer_->BeginRow();
  } catch (const std::exception& e) {
    RecordWriteError(e);
    return;
  }
  for (int i = 0; i < columnCount_; ++i) {
    std::string_view value;
    try {
      // Only an empty value can be a NULL: the reader is asked only then.
      value = reader_->FilteredValue(i);
      if (value.empty() && reader_->IsNull(i)) value = NullValue();
    } catch (const std::exception& e) {
      Debug("TGridDataConverter.ConvertOneRecord DataReader.FilteredValue(" + IntToStr(i) + ")");
      RecordError("Read Data Error, at: " + reader_->PositionText(), e.what());
      return;
    }
    try {
      writer_->SetValue(i, value);
    } catch (const std::exception& e) {
      Debug("TGridDataConverter.ConvertOneRecord DataWriter.SetValue(" + IntToStr(i) + ")");
      const std::string text = "Set Value Error, at " + reader_->PositionText() + ", Col: " + IntToStr(i) + " [" +
                               reader_->FieldName(i) + "]" + ", Value: " + std::string(value);
      badFile_->WriteSourceRow();
      RecordError(text, e.what());
      return;
    }
  }
  try {
    writer_->Write();
  } catch (const std::exception& e) {
    const int64_t errors = Status().ErrorCount;
    if (errors < 20)
      Debug("TGridDataConverter.ConvertOneRecord DataWriter.Write " + reader_->PositionText() + ": " + e.what());
    else if (errors == 20)
      Debug("TGridDataConverter.ConvertOneRecord DataWriter.Write Error Count>20");
    RecordWriteError(e);
    if (const auto* lost = dynamic_cast<const TConnectionLostError*>(&e)) {
      UpdateCounts(CurrentIndex());
      StopOnLostConnection(*lost);
    }
  }
}

void TGridDataConverter::StopOnLostConnection(const TConnectionLostError& e) {
  ReportHiddenErrors();
  const std::string what = e.what();
  const size_t eol = what.find("\r\n");
  std::string message = what.substr(0, eol) + "\r\nThe item stopped: " + IntToStr(Status().ErrorCount) +
                        (Status().ErrorCount == 1 ? " row was" : " rows were") + " not written";
  if (badFile_ && badFile_->HasRows()) message += " (they are in the bad-record file " + badFile_->FileName() + ")";
  const int64_t unread = Status().TotalRows > 0 ? Status().TotalRows - CurrentIndex() : 0;
  if (unread > 0) message += "; " + IntToStr(unread) + " rows of the source were not read";
  throw Error(message + ".");
}

void TGridDataConverter::RecordWriteError(const std::exception& e) {
  std::string text = "Write Data Error, at: " + reader_->PositionText() + "\r\n";
  for (int i = 0; i < columnCount_; ++i) {
    std::string value;
    try {
      value = Trim(reader_->Value(i));
    } catch (const std::exception& re) {
      value = std::string("(unreadable: ") + re.what() + ")";
    }
    text += "Col: " + IntToStr(i) + "  Value: " + value + "  Length: " + IntToStr(static_cast<int64_t>(CodePointCount(value))) +
            "\r\n";
  }
  // The rows this failure concerns: those the target rejected (a batch writer's earlier rows
  // among them), and the current row when its own statement failed.
  const auto* batch = dynamic_cast<const TRowsRejectedError*>(&e);
  std::vector<TRejectedRow> rejected = writer_->TakeRejectedRows();
  int64_t rows = 0;
  if (!rejected.empty()) {
    badFile_->WriteRejectedRows(rejected);
    rows += static_cast<int64_t>(rejected.size());
  } else if (batch) {
    const std::string errorRows = writer_->IsBatchWriter() ? writer_->GetErrorRows() : std::string();
    if (!errorRows.empty())
      badFile_->WriteText(errorRows);
    else
      badFile_->WriteSourceRow();
    rows += std::max<int64_t>(1, batch->Rows());
  }
  if (!batch) {
    badFile_->WriteSourceRow();
    ++rows;
  }
  RecordError(text, e.what(), rows);
}

void TGridDataConverter::FinishWriter(bool finish) {
  Debug(finish ? "TGridDataConverter.EndConvert DataWriter.AfterWork" : "TGridDataConverter.EndConvert DataWriter.Flush");
  if (finish) item_->SetWriterStarted(false);
  const int64_t skippedBefore = Status().SkippedRows;
  try {
    if (finish)
      writer_->AfterWork();
    else
      writer_->Flush();
  } catch (const std::exception& e) {
    // Rows of the final batch that the target rejected are row failures like any other: they
    // go to the bad-record file, count as errors and are not converted.
    std::vector<TRejectedRow> rejected = writer_->TakeRejectedRows();
    const auto* batch = dynamic_cast<const TRowsRejectedError*>(&e);
    const auto* lost = dynamic_cast<const TConnectionLostError*>(&e);
    int64_t rows = static_cast<int64_t>(rejected.size());
    if (rows == 0 && batch) rows = batch->Rows();
    if (rows == 0 && lost) StopOnLostConnection(*lost);  // its rows were told when they were lost
    if (rows == 0) {
      RecordRunError(e.what());
      throw;
    }
    if (!rejected.empty()) {
      badFile_->WriteRejectedRows(rejected);
    } else {
      const std::string errorRows = writer_->GetErrorRows();
      if (!errorRows.empty()) badFile_->WriteText(errorRows);
    }
    RecordError("Write Data Error, at: the final batch (" + IntToStr(rows) + (rows == 1 ? " row" : " rows") + ")", e.what(),
                rows);
    Status().ConvertedRows = std::max<int64_t>(0, Status().ConvertedRows - rows);
    if (lost) StopOnLostConnection(*lost);
  }
  // Rows the target refused without raising (the writer kept them) are failures too.
  std::vector<TRejectedRow> late = writer_->TakeRejectedRows();
  if (!late.empty()) {
    const int64_t rows = static_cast<int64_t>(late.size());
    badFile_->WriteRejectedRows(late);
    RecordError("Write Data Error, at: the final batch (" + IntToStr(rows) + (rows == 1 ? " row" : " rows") + ")",
                late.front().Message, rows);
    Status().ConvertedRows = std::max<int64_t>(0, Status().ConvertedRows - rows);
  }
  // Rows of the final batch whose key the target holds already were skipped, not converted.
  Status().SkippedRows = SkippedRows();
  Status().ConvertedRows = std::max<int64_t>(0, Status().ConvertedRows - (Status().SkippedRows - skippedBefore));
  // The final flush may pass the error limit like any other: the item says so.
  ErrorLimitPassed();
}

// What the reader could not read faithfully is told with the item's end: values read as NULL
// (how many, the first few places) and a source shorter than its header says, which makes
// the item only partly converted.
void TGridDataConverter::NoteReadIssues() {
  const TReadIssues issues = reader_->ReadIssues();
  if (issues.InvalidValues > 0) {
    const bool one = issues.InvalidValues == 1;
    std::string note = IntToStr(issues.InvalidValues) + (one ? " value" : " values") +
                       " of the source could not be decoded and " + (one ? "was" : "were") + " written as NULL";
    for (size_t k = 0; k < issues.Examples.size(); ++k) note += (k == 0 ? ": " : "; ") + issues.Examples[k];
    if (issues.InvalidValues > static_cast<int64_t>(issues.Examples.size())) note += "; ...";
    Status().Notes.push_back(note);
  }
  if (issues.ShortFile) {
    Status().SourceIncomplete = true;
    Status().Notes.push_back("The source was not read whole: " + issues.ShortFileText);
  }
}

void TGridDataConverter::EndConvert() {
  // A writer shared with later items writes this item's rows now, so that they count here.
  FinishWriter(FinishesWriter());
  Debug("TGridDataConverter.EndConvert Done");
  NoteReadIssues();
  ReportHiddenErrors();
  if (badFile_->HasRows()) RecordRunError("Please see the Bad File: " + badFile_->FileName() + ".");
  TIterativeConverter::EndConvert();
}

void TGridDataConverter::Cleanup() {
  // A run that failed after the writer started: what the writer holds is written, so that
  // nothing stays open on the target; its failure is logged and does not hide the first one.
  TDataWriter* writer = writer_ ? writer_ : (item_ ? item_->DataWriter() : nullptr);
  if (item_ && item_->WriterStarted() && writer && FinishesWriter()) {
    item_->SetWriterStarted(false);
    try {
      writer->AfterWork();
    } catch (const TConnectionLostError& e) {
      // The loss ended the run and was reported with it.
      TLog::Global().Debug(std::string("TGridDataConverter.Cleanup DataWriter.AfterWork: ") + e.what());
    } catch (const std::exception& e) {
      TLog::Global().Error(std::string("TGridDataConverter.Cleanup DataWriter.AfterWork: ") + e.what());
    }
    if (badFile_) {
      std::vector<TRejectedRow> rejected = writer->TakeRejectedRows();
      if (!rejected.empty()) badFile_->WriteRejectedRows(rejected);
    }
  }
  if (badFile_) badFile_->Finish();
  if (reader_) reader_->Close();
}

}  // namespace veltrastor
