/*
 * Writes each converted row as one SQL statement line in a text file. BeforeWork takes the target
 * from the table structure if one is set, else from SetTableDesc. It then prepares the builder,
 * opens the file, writes a delete of all rows for Replace, and sizes one value slot per field. For
 * each row, BeginRow clears the slots, SetValue fills them and Write fills the template. SetValue
 * before BeforeWork always throws, since there are no slots yet.
 */
#include "io/writers/SqlWriter.h"

#include "platform/Errors.h"
#include "schema/TableStruct.h"

namespace veltrastor {

TSqlWriter::TSqlWriter() : creator_(std::make_unique<TSqlCreator>()) { Encoding = "UTF-8"; }
TSqlWriter::~TSqlWriter() = default;

void TSqlWriter::SetTableDesc(const TWriteTableDesc& desc) {
  creator_->SetTableDesc(desc);
  haveDesc_ = true;
}

StringList TSqlWriter::GetFieldNames() const {
  if (tableStruct_) return tableStruct_->SelectedFieldNames;
  return StringList(creator_->TableDesc().Fields);
}

void TSqlWriter::ReadSourceSample(const TSampleRows& rows) {
  if (tableStruct_) tableStruct_->ReadSourceSampleForToFile(rows);
}

void TSqlWriter::BeforeWork() {
  if (tableStruct_) {
    creator_->SetTableDesc(TableDescOf(*tableStruct_));
  } else if (!haveDesc_) {
    throw Error("TSqlWriter.BeforeWork: no target table is set for " + FileName);
  }
  creator_->Prepare();  // refuses an Update without a usable key before the file is touched
  Open();
  if (creator_->Mode() == TWriteMode::Replace) WriteText(creator_->BuildDeleteAllSql() + ";\r\n");
  template_ = creator_->StatementTemplate(false);
  values_.assign(creator_->FieldCount(), std::string());
}

void TSqlWriter::BeginRow() {
  // Clearing keeps each slot's capacity; a field never set in this row is written from an empty
  // text.
  for (auto& v : values_) v.clear();
}

void TSqlWriter::SetValue(int i, std::string_view value) {
  if (i < 0 || static_cast<size_t>(i) >= values_.size())
    throw Error("TSqlWriter.SetValue: no target field at position " + std::to_string(i) + " (" + FileName + ")");
  values_[static_cast<size_t>(i)].assign(value);
}

void TSqlWriter::Write() {
  // The views point into values_, so they are rebuilt for every row rather than kept across rows.
  views_.assign(values_.begin(), values_.end());
  CurrentLine.clear();
  creator_->FillTemplate(CurrentLine, template_, views_);
  CurrentLine += ";\r\n";
  WriteText(CurrentLine);
}

}  // namespace veltrastor
