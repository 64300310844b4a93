#include "io/writers/DataWriter.h"

#include <algorithm>

#include "app/Log.h"
#include "dac/DacConnection.h"
#include "dac/MysqlConnection.h"
#include "io/writers/MysqlWriter.h"
#include "platform/Errors.h"
#include "platform/Folders.h"
#include "platform/MyIniFile.h"
#include "platform/Text.h"
#include "schema/TableStruct.h"

namespace veltrastor {

std::string TDataWriter::DescribeText() const { return "DataWriter class " + ClassName() + "\r\n Desc: " + Caption(); }

// ---------------------------------------------------------------------------------------------

TDBWriter::TDBWriter() : sqlCreator_(std::make_unique<TSqlCreator>()) {}
TDBWriter::~TDBWriter() = default;

StringList TDBWriter::GetFieldNames() const { return tableStruct_ ? tableStruct_->SelectedFieldNames : StringList(); }

bool TDBWriter::WantsSourceSample() const { return tableStruct_ != nullptr; }

void TDBWriter::InitBySourceTableStruct(TTableStruct& source) {
  if (tableStruct_) tableStruct_->TakeSourceFieldTypes(source);
}

void TDBWriter::ReadSourceSample(const TSampleRows& rows) {
  if (tableStruct_) tableStruct_->ReadSourceSample(rows);
}

void TDBWriter::SetTableStruct(TDBTableStruct* structure) {
  tableStruct_ = structure;
  DescribeTargetToCreator();
}

std::string TDBWriter::GetLoadType() const { return tableStruct_ ? tableStruct_->LoadType : std::string(); }

TWriteTableDesc TableDescOf(const TDBTableStruct& s) {
  TWriteTableDesc d;
  d.DBType = s.DBType().empty() ? "Mysql" : s.DBType();
  d.SchemaName = s.SchemaName;
  d.TableName = s.TableName;
  d.LoadType = s.LoadType;
  d.UpdateKey = s.UpdateKey;
  d.Fields = s.SelectedFieldNames.Items();
  d.FieldDBTypes = s.FieldDBTypes;
  if (s.FieldTypeCount() > 0) {
    for (const auto& f : s.SelectedFieldNames)
      d.FieldTypes.emplace_back(f, s.FieldType(f).value_or(TFieldType::ftUnknown));
  }
  d.DateFormats = s.DateFormats;
  d.NullIfTexts = s.NullIfTexts;
  d.NumericFields = s.NumericFields;
  d.DateParser = s.DateFormatParser();
  d.SourceTypes = s.SourceFieldTypes;
  // The sample by field: position i of a sample row is the i-th selected field. Rows of
  // another width hold the source's columns in some other order and are not used.
  if (!s.SourceSample.empty() && s.SourceSample.front().size() == d.Fields.size()) {
    d.SampleValues.resize(d.Fields.size());
    for (const auto& row : s.SourceSample)
      for (size_t i = 0; i < d.Fields.size() && i < row.size(); ++i) d.SampleValues[i].push_back(row[i]);
  }
  return d;
}

void TDBWriter::DescribeTargetToCreator() {
  sqlCreator_->SetTableDesc(tableStruct_ ? TableDescOf(*tableStruct_) : TWriteTableDesc());
}

// ---------------------------------------------------------------------------------------------

TUniDBWriter::TUniDBWriter() = default;
TUniDBWriter::~TUniDBWriter() = default;

void TUniDBWriter::BeforeWork() {
  RowCount = 0;
  writePath_.clear();
  SkipWork = false;
  counts_ = {};
  finalRejected_.clear();
  executor_.reset();
  if (GetFieldNames().Empty())
    throw Error("FieldNames is not init." + (tableStruct_ ? " (table " + tableStruct_->TableName + ")" : std::string()));
  // A connection an earlier run lost is opened again before the table is touched.
  if (connection_) ReopenLostConnection(*connection_, sqlCreator_->GetQualifiedTableName());
  BeforeStart();
  if (SkipWork) return;
  // The builder is prepared before the table is touched, so that a statement it refuses
  // (an Update whose key names no target field) leaves the table as it was.
  DescribeTargetToCreator();
  sqlCreator_->SetConnection(connection_);
  sqlCreator_->Prepare();
  BeforePrepare();
  ChooseExecutor();
  if (writePath_.empty()) writePath_ = ExecutorName;
  if (!executorOverride_.empty()) ExecutorName = executorOverride_;  // tests pick an executor
  executor_ = CreateWriteExecutor(ExecutorName, sqlCreator_->Mode(), sqlCreator_->HasBlobField());
  if (!executorOverride_.empty()) writePath_ = executor_->Name() + " (chosen for this run)";
  else if (writePath_.rfind(executor_->Name(), 0) != 0)  // the named executor handed the mode to another
    writePath_ = executor_->Name() + " (for this write mode, in place of " + writePath_ + ")";
  executor_->SetSqlCreator(sqlCreator_.get());
  executor_->SetFieldNames(GetFieldNames().Items());
  TWriteLimits limits = WriteSettings().Limits;
  if (limits_.BatchRows > 0) limits.BatchRows = limits_.BatchRows;
  if (limits_.BatchBytes > 0) limits.BatchBytes = limits_.BatchBytes;
  executor_->SetLimits(limits);
  executor_->AttachConnection(connection_);
  TLog::Global().Debug("TUniDBWriter.BeforeWork, executor " + executor_->Name() + " for " +
                       sqlCreator_->GetQualifiedTableName());
  executor_->Start();
  // Emptied only once the executor has started: one that refuses to start (simple_upsert
  // without an update key) leaves the table as it was.
  if (sqlCreator_->Mode() == TWriteMode::Replace) EmptyTableForReplace();
}

void TUniDBWriter::EmptyTableForReplace() {
  if (!connection_) throw Error("TUniDBWriter: no connection to empty table " + sqlCreator_->GetQualifiedTableName());
  const std::string truncate = sqlCreator_->BuildTruncateSql();
  try {
    connection_->ExecSQL(truncate);
    return;
  } catch (const std::exception& e) {
    TLog::Global().Info("\"" + truncate + "\" failed (" + e.what() + "); the rows are deleted instead");
  }
  const std::string del = sqlCreator_->BuildDeleteAllSql();
  try {
    connection_->ExecSQL(del);
  } catch (const DatabaseError&) {
    throw;
  } catch (const std::exception& e) {
    throw DatabaseError(del + "\r\n" + e.what());
  }
}

void TUniDBWriter::AfterWork() {
  if (!executor_) {
    AfterFinish();
    return;
  }
  std::unique_ptr<TDBWriteExecutor> ex = std::move(executor_);
  struct Done {
    TUniDBWriter* self;
    TDBWriteExecutor* ex;
    ~Done() {
      self->counts_ = ex->Counts();
      for (auto& r : ex->TakeRejectedRows()) self->finalRejected_.push_back(std::move(r));
    }
  };
  {
    Done done{this, ex.get()};
    ex->Finish();
  }
  AfterFinish();
}

void TUniDBWriter::Flush() {
  if (!executor_) return;
  try {
    executor_->Flush();
  } catch (...) {
    counts_ = executor_->Counts();
    throw;
  }
  counts_ = executor_->Counts();
}

void TUniDBWriter::SetValue(int i, std::string_view value) {
  if (!executor_) throw Error("TUniDBWriter.SetValue: BeforeWork has not run");
  executor_->SetValue(RowCount, i, value);
}

void TUniDBWriter::Write() {
  if (!executor_) throw Error("TUniDBWriter.Write: BeforeWork has not run");
  // Every row posted takes its number, also when it or rows of its batch were refused, so
  // that later messages name the right source row.
  try {
    executor_->PostRow(RowCount);
  } catch (...) {
    ++RowCount;
    counts_ = executor_->Counts();
    throw;
  }
  ++RowCount;
  counts_ = executor_->Counts();
}

bool TUniDBWriter::IsBatchWriter() const {
  const std::string name = executor_ ? executor_->Name() : ExecutorName;
  return !SameText(name, "one_by_one") && !SameText(name, "simple_upsert");
}

std::string TUniDBWriter::GetErrorRows() const { return executor_ ? executor_->ErrorRows() : std::string(); }

std::string TUniDBWriter::Caption() const { return "To Table: " + sqlCreator_->GetQualifiedTableName(); }

std::vector<TRejectedRow> TUniDBWriter::TakeRejectedRows() {
  std::vector<TRejectedRow> out = std::move(finalRejected_);
  finalRejected_.clear();
  if (executor_)
    for (auto& r : executor_->TakeRejectedRows()) out.push_back(std::move(r));
  return out;
}

// ---------------------------------------------------------------------------------------------

namespace {

// Whether some unique index of the target lies within the update key, so that an insert of
// an existing key collides and turns into an update. Without one, "insert ... on duplicate
// key update" would insert every row again.
bool KeyIsUnique(TDacConnection& connection, const TWriteTableDesc& desc) {
  std::vector<std::string> key;
  for (const std::string& k : SplitString(desc.UpdateKey, ',')) {
    std::string t = Trim(k);
    if (!t.empty()) key.push_back(LowerCase(t));
  }
  auto q = connection.NewQuery();
  q->SetSQL(
      "select index_name, column_name from information_schema.statistics where non_unique = 0 and "
      "table_schema = if(:schema = '', database(), :schema) and table_name = :table order by index_name, seq_in_index");
  q->Params()["schema"] = TDacValue::Text(desc.SchemaName);
  q->Params()["table"] = TDacValue::Text(desc.TableName);
  q->Open();
  std::string index;
  bool within = false, any = false;
  while (q->Next()) {
    std::string name = q->AsString(0);
    if (name != index) {
      if (any && within) return true;
      index = name;
      any = true;
      within = true;
    }
    within = within && std::find(key.begin(), key.end(), LowerCase(q->AsString(1))) != key.end();
  }
  return any && within;
}

}  // namespace

void TMysqlWriter::ChooseExecutor() {
  const TWriteMode mode = sqlCreator_->Mode();
  const bool blob = sqlCreator_->HasBlobField();
  const bool appendOrReplace = mode == TWriteMode::Append || mode == TWriteMode::Replace;
  std::string configured = LowerCase(Trim(WriteSettings().WriteExecutor));
  if (configured.empty()) configured = "auto";
  if (configured != "auto") {
    ExecutorName = configured;
    writePath_ = ExecutorName + " (chosen in config.ini)";
  } else {
    // The fastest path that gives the same rows, skips and rejections as every other. Update
    // and Upsert stay row by row: the error limit then stops them at the very row it names.
    auto* mysql = dynamic_cast<TMysqlConnection*>(connection_);
    if (!appendOrReplace) {
      ExecutorName = "one_by_one";
      writePath_ = "one_by_one (row by row, as Update and Upsert are written)";
    } else if (!blob && mysql && mysql->AllowsLocalInfile()) {
      ExecutorName = "loader";
      writePath_ = "loader (LOAD DATA LOCAL from memory; the connection allows local infile)";
    } else if (mysql && mysql->SupportsBulkExecution()) {
      ExecutorName = "batch_operate";
      writePath_ = "batch_operate (array binding; the server supports bulk execution)";
    } else if (!blob) {
      ExecutorName = "values_array";
      writePath_ = "values_array (multi-row inserts; the server has no bulk execution)";
    } else {
      ExecutorName = "one_by_one";
      writePath_ = "one_by_one (row by row; the server has no bulk execution and the rows hold blobs)";
    }
  }
  if (mode == TWriteMode::Upsert && connection_ && !KeyIsUnique(*connection_, sqlCreator_->TableDesc())) {
    // Update by the key, insert when nothing matched: right without a unique index too.
    TLog::Global().Info("Table " + sqlCreator_->GetQualifiedTableName() + " has no unique index within the update key (" +
                        sqlCreator_->TableDesc().UpdateKey + "); rows are updated by the key or inserted one by one");
    ExecutorName = "simple_upsert";
    writePath_ = "simple_upsert (no unique index within the update key)";
  }
}

void RegisterMysqlWriterClasses() { TRttiUtil::RegisterClass<TMysqlWriter>("UMysqlWriter.TMysqlWriter"); }

// ---------------------------------------------------------------------------------------------

TWriteSettings TWriteSettings::LoadFromFile(const std::string& configIniPath) {
  TWriteSettings s;
  TMyIniFile ini(configIniPath);
  s.WriteExecutor = Trim(ini.ReadString("DBImport", "WriteExecutor", ""));
  int64_t rows = ini.ReadInteger("DBImport", "WriteBatchRows", 0);
  int64_t bytes = ini.ReadInteger("DBImport", "WriteBatchBytes", 0);
  s.Limits.BatchRows = rows > 0 && rows <= 1000000 ? static_cast<int>(rows) : 0;
  s.Limits.BatchBytes = bytes > 0 ? bytes : 0;
  return s;
}

const TWriteSettings& WriteSettings() {
  static const TWriteSettings settings = [] {
    try {
      return TWriteSettings::LoadFromFile(AppDataFolder("Veltrastor") + "config.ini");
    } catch (const std::exception& e) {
      TLog::Global().Debug(std::string("config.ini not read for the write settings: ") + e.what());
      return TWriteSettings{};
    }
  }();
  return settings;
}

}  // namespace veltrastor
