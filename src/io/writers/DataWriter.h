// The row sink of a conversion and the database writers. The row loop hands a writer one row
// at a time: BeginRow, SetValue for every field in order, Write; BeforeWork before the first
// row and AfterWork after the last. TDBWriter writes into a table described by a
// TDBTableStruct (borrowed) through its own statement builder; TUniDBWriter runs the rows
// through a write executor on a borrowed connection. A writer lives across runs; its
// executor exists only between BeforeWork and AfterWork. One thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/RttiUtil.h"
#include "formats/DateFormatParser.h"
#include "io/writers/SqlCreator.h"
#include "io/writers/WriteExecutor.h"
#include "platform/StringList.h"

namespace veltrastor {

class TTableStruct;
class TDBTableStruct;
class TDacConnection;

class TDataWriter : public TObject {
 public:
  // The target field names, in the order in which values arrive.
  virtual StringList GetFieldNames() const = 0;
  virtual void BeforeWork() {}
  virtual void AfterWork() {}
  // Writes the rows it holds and goes on (a writer shared by several sources, between them);
  // raises like Write for rows the target rejected.
  virtual void Flush() {}
  virtual void BeginRow() {}
  // Value of target field i of the current row, as text.
  virtual void SetValue(int i, std::string_view value) {
    (void)i;
    (void)value;
  }
  // The current row is complete.
  virtual void Write() {}
  // True when rows reach the target in batches, so that a failure concerns a batch.
  virtual bool IsBatchWriter() const { return false; }
  // The rejected rows of the last failed batch (value lists, each after CR LF).
  virtual std::string GetErrorRows() const { return ""; }
  virtual std::string Caption() const { return ""; }
  virtual bool WantsSourceTableStruct() const { return true; }
  virtual void InitBySourceTableStruct(TTableStruct& source) { (void)source; }
  virtual bool WantsSourceSample() const { return false; }
  virtual void ReadSourceSample(const TSampleRows& rows) { (void)rows; }
  // Rows the target did not store since the last call, with their values and messages (a
  // batch writer's rejected rows, also those of the final batch rejected in AfterWork).
  virtual std::vector<TRejectedRow> TakeRejectedRows() { return {}; }
  // Rows since BeforeWork that the write mode skipped by design (Append and Replace skip a row
  // whose key the target holds already). Exact once the rows' batch was sent.
  virtual int64_t SkippedRows() const { return 0; }
  // How the rows of the current run reach the target ("batch_operate (array binding; ...)"),
  // for the run log; empty when there is nothing to choose.
  virtual std::string WritePath() const { return ""; }

  // "DataWriter class " + class name + CR LF + " Desc: " + Caption().
  std::string DescribeText() const;
  int ColumnCount() const { return static_cast<int>(GetFieldNames().Count()); }
};

// What the statement builder needs to know of a target table structure.
TWriteTableDesc TableDescOf(const TDBTableStruct& structure);

class TDBWriter : public TDataWriter {
 public:
  TDBWriter();
  ~TDBWriter() override;

  StringList GetFieldNames() const override;
  // The source's column types (so that a date column's dates are never taken for "no date")
  // and its sample (number formats, dates to detect) describe the values that will arrive.
  bool WantsSourceTableStruct() const override { return tableStruct_ != nullptr; }
  void InitBySourceTableStruct(TTableStruct& source) override;
  bool WantsSourceSample() const override;
  void ReadSourceSample(const TSampleRows& rows) override;

  // Borrowed; its fields, formats, write mode and key describe the target.
  void SetTableStruct(TDBTableStruct* structure);
  TDBTableStruct* TableStruct() const { return tableStruct_; }
  std::string GetLoadType() const;
  TSqlCreator& SqlCreator() { return *sqlCreator_; }

 protected:
  // The builder's description of the target from the table structure.
  void DescribeTargetToCreator();

  TDBTableStruct* tableStruct_ = nullptr;
  std::unique_ptr<TSqlCreator> sqlCreator_;
};

class TUniDBWriter : public TDBWriter {
 public:
  TUniDBWriter();
  ~TUniDBWriter() override;

  void BeforeWork() override;
  void AfterWork() override;
  void Flush() override;
  void SetValue(int i, std::string_view value) override;
  void Write() override;
  bool IsBatchWriter() const override;
  std::string GetErrorRows() const override;
  std::string Caption() const override;
  std::vector<TRejectedRow> TakeRejectedRows() override;
  int64_t SkippedRows() const override { return counts_.Skipped; }
  std::string WritePath() const override { return writePath_; }

  // Sets ExecutorName (and may say why in writePath_).
  virtual void ChooseExecutor() { ExecutorName = "one_by_one"; }
  virtual void BeforeStart() {}
  virtual void BeforePrepare() {}
  virtual void AfterFinish() {}

  // Borrowed.
  void SetConnection(TDacConnection* connection) { connection_ = connection; }
  TDacConnection* Connection() const { return connection_; }
  // Forces an executor for the next runs (tests, benchmarks); empty = the writer's choice.
  void SetExecutorOverride(std::string name) { executorOverride_ = std::move(name); }
  void SetWriteLimits(const TWriteLimits& limits) { limits_ = limits; }

  // The executor of the current run (null outside BeforeWork..AfterWork).
  TDBWriteExecutor* Executor() const { return executor_.get(); }
  // Counts of the current or last run.
  const TWriteCounts& Counts() const { return counts_; }

  int64_t RowCount = 0;
  bool SkipWork = false;
  std::string ExecutorName;

 protected:
  void EmptyTableForReplace();

  TDacConnection* connection_ = nullptr;
  std::unique_ptr<TDBWriteExecutor> executor_;
  std::string executorOverride_;
  TWriteLimits limits_;
  TWriteCounts counts_;
  std::vector<TRejectedRow> finalRejected_;  // rejected in AfterWork, after the executor went
  std::string writePath_;                     // the executor of this run and why
};

// The write settings of config.ini ([DBImport] WriteExecutor, WriteBatchRows,
// WriteBatchBytes); read once per process from the application data folder.
struct TWriteSettings {
  std::string WriteExecutor;  // empty or "auto": the writer's own choice
  TWriteLimits Limits;
  static TWriteSettings LoadFromFile(const std::string& configIniPath);
};
const TWriteSettings& WriteSettings();

}  // namespace veltrastor
