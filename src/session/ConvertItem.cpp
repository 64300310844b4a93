/*
 * Readies one item of a run and checks it once its reader is open. Prepare readies the source and
 * takes its reader, makes a writer unless a shared one is kept from an earlier item, wraps the
 * reader when rows are limited, and gives the writer the source structure and a sample cut to the
 * selected columns. AfterReaderOpen checks the skip count again, hands the reader to the
 * bad-record file creator and compares column counts.
 */
#include "session/ConvertItem.h"

#include <fmt/format.h>

#include "app/Log.h"
#include "io/readers/DataReader.h"
#include "io/readers/FilterDataReader.h"
#include "io/writers/BadFileCreator.h"
#include "io/writers/DataWriter.h"
#include "platform/Errors.h"
#include "platform/Text.h"
#include "session/ConvertOptions.h"
#include "session/ConvertTypeOptions.h"
#include "session/DestOptions.h"
#include "schema/TableStruct.h"
#include "session/SourceOptions.h"

namespace veltrastor {

namespace {

void Step(const std::string& text) { TLog::Global().Debug(text); }

}  // namespace

TConvertItem::TConvertItem() : badFileCreator_(std::make_unique<TBadFileCreator>()) {}
TConvertItem::~TConvertItem() = default;

void TConvertItem::SetItemPosition(int64_t index, int64_t count) {
  itemIndex_ = index;
  // A count below 1 is stored as 1, so index 0 of a zero count is still the last item.
  itemCount_ = count < 1 ? 1 : count;
}

bool TConvertItem::SharesWriter() const {
  return (ConvertType && ConvertType->IsNToOne()) || (DestOptions && DestOptions->SeveralIntoOne);
}

void TConvertItem::Prepare() {
  if (!SourceOptions || !DestOptions) throw Error("TConvertItem.Prepare: the item has no source or no target options");
  TLog::GetLogger("cmdline").Debug("SourceOptions.PrepareConvert");
  Step("SourceOptions.PrepareConvert");
  SourceOptions->PrepareConvert();

  Step("SourceOptions.DataReader");
  // The previous item's part-row reader is freed before dataReader_ is pointed at the source's new
  // reader.
  partRowReader_.reset();
  dataReader_ = &SourceOptions->GetDataReader();

  // A later item of a shared target keeps the writer and its started flag. Example: three items
  // into one table make the writer at index 0 and reuse it at 1 and 2.
  if (!SharesWriter() || IsFirstItem() || !dataWriter_) {
    Step("DestOptions.PrepareConvert");
    writerStarted_ = false;
    DestOptions->Refresh();
    DestOptions->ConfigWriter();
    Step("DestOptions.DataWriter");
    dataWriter_ = DestOptions->Writer();
    if (!dataWriter_) throw Error("TConvertItem.Prepare: the target " + DestOptions->ItemCaption() + " has no writer");
  }

  Step("ConfigDataReaderWithConvertRowsSelectOptions");
  if (RowsSelectOptions && RowsSelectOptions->LimitsRows()) {
    // A reader that does not yet know its count (0) passes here, and AfterReaderOpen checks again.
    CheckSkipRows(*dataReader_);
    const int64_t skip = RowsSelectOptions->SkipRows;
    // The third argument is the first row taken. Example: SkipRows 10 with LoadRows 100 takes rows
    // 11 to 110.
    partRowReader_ = std::make_unique<TPartRowDataReader>(*dataReader_, RowsSelectOptions->LoadRows, skip + 1);
    dataReader_ = partRowReader_.get();
  }

  if (dataWriter_->WantsSourceTableStruct()) {
    Step("FDataWriter.InitBySourceTableStruct");
    dataWriter_->InitBySourceTableStruct(SourceOptions->TableStruct());
  }
  const bool tableTarget = ConvertType && ConvertType->DestType == "Table";
  if ((SeveralItems || tableTarget) && dataWriter_->WantsSourceSample()) {
    Step("FDataWriter.ReadSourceSample");
    dataWriter_->ReadSourceSample(SelectedSampleRows());
  }

  Step(SourceOptions->Describe());
  Step(DestOptions->Describe());
  Step(dataReader_->DescribeText());
  Step(dataWriter_->DescribeText());
}

// The sample holds every column the source returned; the writer receives the rows' values
// in the order of the selected columns, so its sample is cut the same way. A selected column
// the sample does not have leaves the writer without a sample rather than with a wrong one.
TSampleRows TConvertItem::SelectedSampleRows() const {
  const TSampleRows& rows = SourceOptions->SampleRows();
  const StringList& selected = SourceOptions->TableStruct().SelectedFieldNames;
  const StringList& origin = SourceOptions->OriginColumnNames;
  if (selected.Empty() || origin.Empty()) return rows;
  std::vector<size_t> columns;
  for (const auto& name : selected) {
    const int k = origin.IndexOf(name);
    if (k < 0) return {};
    columns.push_back(static_cast<size_t>(k));
  }
  TSampleRows out;
  out.reserve(rows.size());
  for (const auto& row : rows) {
    std::vector<std::string> cut;
    cut.reserve(columns.size());
    // Positions a short row lacks become empty strings. Example: origin A,B,C, selected C,A and
    // row x,y,z give z,x.
    for (size_t k : columns) cut.push_back(k < row.size() ? row[k] : std::string());
    out.push_back(std::move(cut));
  }
  return out;
}

// A closed reader may not know its count yet (0); the check runs again once it is open.
void TConvertItem::CheckSkipRows(const TDataReader& reader) const {
  const int64_t n = reader.RecordCount();
  const int64_t skip = RowsSelectOptions->SkipRows;
  // Example: 5 rows with SkipRows 5 raise, while SkipRows 4 leaves row 5.
  if (n > 0 && n <= skip) throw Error("Error: Skip rows (" + IntToStr(skip) + ") >= Total rows (" + IntToStr(n) + ")");
}

void TConvertItem::AfterReaderOpen() {
  if (!dataReader_ || !dataWriter_) throw Error("TConvertItem.AfterReaderOpen: the item is not prepared");
  if (partRowReader_) CheckSkipRows(partRowReader_->Inner());
  badFileCreator_->Init(dataReader_);
  const int readCount = dataReader_->FieldCount();
  const int writeCount = dataWriter_->ColumnCount();
  // Fewer read columns than writer columns pass; only a surplus of read columns raises.
  if (readCount > writeCount)
    throw Error(fmt::format("ReadColumnCount: {} > WriteColumnCount: {}, SourceOptions.SelectedColumnCount: {}, "
                            "SourceOptions.OriginColumnCount: {}. ",
                            readCount, writeCount, SourceOptions ? SourceOptions->SelectedColumnNames.Count() : 0,
                            SourceOptions ? SourceOptions->OriginColumnNames.Count() : 0));
}

bool TConvertItem::WritesData() const { return DestOptions && DestOptions->WritesData(); }

int64_t TConvertItem::ErrorsToAllow() const { return MiscOptions ? MiscOptions->ErrorsToAllow : 0; }

}  // namespace veltrastor
