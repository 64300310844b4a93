// Writes the statements of a conversion into a text file instead of a database (the
// "SaveToSqlFile" option): the same statement builder as the database writers, every value
// written as a literal, one statement per row ending in ";" and CR LF; "Replace" starts with a
// delete of all rows. The table structure is borrowed; one thread.
#pragma once

#include <memory>

#include "io/writers/FileWriter.h"
#include "io/writers/SqlCreator.h"

namespace veltrastor {

class TDBTableStruct;

class TSqlWriter : public TFlatFileWriter {
 public:
  TSqlWriter();
  ~TSqlWriter() override;

  void SetTableStruct(TDBTableStruct* structure) { tableStruct_ = structure; }
  // Without a table structure (tests, tools): the target described directly.
  void SetTableDesc(const TWriteTableDesc& desc);
  TSqlCreator& SqlCreator() { return *creator_; }

  StringList GetFieldNames() const override;
  bool WantsSourceSample() const override { return true; }
  void ReadSourceSample(const TSampleRows& rows) override;
  void BeforeWork() override;
  void BeginRow() override;
  void SetValue(int i, std::string_view value) override;
  void Write() override;

 private:
  TDBTableStruct* tableStruct_ = nullptr;
  std::unique_ptr<TSqlCreator> creator_;
  bool haveDesc_ = false;
  TSqlTemplate template_;
  std::vector<std::string> values_;
  std::vector<std::string_view> views_;
};

}  // namespace veltrastor
