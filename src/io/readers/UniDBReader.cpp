/*
 * Implements the reader over a data-access connection. Open runs the script, counts rows through a
 * wrapping count statement, opens a query on the last statement and fetches the first row. After
 * Open, Next, Value and FilteredValue read that cursor forward. Value renders each value using the
 * types and per-column buffers captured at open, and a returned view stays valid only until the
 * next call for that column.
 */
#include "io/readers/UniDBReader.h"

#include <cstdio>

#include "app/Log.h"
#include "dac/DacConnection.h"
#include "dac/SqlScript.h"
#include "db/DBHelper.h"
#include "io/readers/LobConvertOptions.h"
#include "io/readers/ReadIssueSource.h"
#include "platform/Errors.h"
#include "platform/Folders.h"
#include "platform/MyIniFile.h"
#include "platform/Text.h"

namespace veltrastor {

TUniDBReader::TUniDBReader() = default;
TUniDBReader::~TUniDBReader() = default;

// The old helper and issue source are dropped first, so a null connection leaves both null.
void TUniDBReader::SetConnection(TDacConnection* connection) {
  connection_ = connection;
  helper_.reset();
  issueSource_.reset();
  if (connection_) {
    helper_ = TRttiUtil::CreateAs<TDBHelper>(QualifiedClassName(connection_->ProviderName(), "DBHelper"),
                                             "TDBHelper");
    issueSource_ = TReadIssueSource::ForKind(connection_->ProviderName());
  }
}

void TUniDBReader::ResetReadIssues() {
  if (issueSource_ && connection_) issueSource_->Reset(*connection_);
}

TReadIssues TUniDBReader::ReadIssues() const {
  if (!issueSource_ || !connection_) return {};
  return issueSource_->Issues(*connection_);
}

void TUniDBReader::ResetBuffers() {
  buffers_.assign(static_cast<size_t>(FieldCount()), std::string());
  types_.clear();
  if (query_)
    for (int i = 0; i < query_->FieldCount(); ++i) types_.push_back(query_->Field(i).DataType);
}

void TUniDBReader::FillFieldNames() {
  // Names are filled once: a later Open keeps the first query's names until Close clears them.
  if (!fieldNames_.empty() || !query_) return;
  for (int i = 0; i < query_->FieldCount(); ++i) fieldNames_.push_back(query_->Field(i).Name);
}

void TUniDBReader::RunScriptAndOpen(const std::string& sql) {
  if (!connection_) throw Error("TUniDBReader.Open: the reader has no connection.");
  std::vector<TSqlStatement> statements = SplitSqlScript(sql, connection_->ScriptDialect());
  if (statements.empty()) throw Error("TUniDBReader.Open: the SQL holds no statement.");
  std::string current;
  try {
    // Every statement but the last runs for its effect; the last gives the rows and the count.
    for (size_t k = 0; k + 1 < statements.size(); ++k) {
      current = statements[k].Text;
      connection_->ExecSQL(current);
    }
    current = statements.back().Text;
    countSql_ = current;
    CountRecords();  // before the rows stream: a streaming result allows no second statement
    query_ = connection_->NewQuery();
    query_->SetParamCheck(false);
    query_->SetSQL(current);
    query_->Open();
  } catch (const std::exception& e) {
    TLog::Global().Debug(std::string("Script Error: ") + e.what() + "\r\n" + current);
    TLog::GetLogger("cmdline").Error(std::string("Run sql error: ") + e.what() + "\r\n" + current);
    // No half-open query stays behind; the error is logged with the failing statement and
    // rethrown.
    query_.reset();
    throw;
  }
}

void TUniDBReader::Open() {
  TLog::Global().Debug("TUniDBReader.Open");
  TLog::Global().Debug(SQL);
  if (query_) query_->Close();
  query_.reset();
  hasRow_ = false;
  countSql_ = SQL;
  ResetReadIssues();
  RunScriptAndOpen(SQL);
  FillFieldNames();
  ResetBuffers();
  // Files are written only for unload options asking for separate files; plain options keep values
  // inline.
  auto* unload = dynamic_cast<TBlobUnloadOptions*>(LobOptions);
  exportBlobs_ = unload && unload->ToSeparateFile;
  currentIndex_ = 1;
  hasRow_ = false;
  // The first row is fetched now, so HasRow holds right after Open with currentIndex_ at 1.
  hasRow_ = query_->Next();
}

void TUniDBReader::OpenFirst(int rows) {
  if (ItemKind != "Table") {
    Open();
    return;
  }
  // The limited statement is used for this sample only: the reader's SQL stays whole, so a
  // later Open reads every row.
  std::string limited = helper_ ? helper_->LimitSql(SQL, rows) : SQL;
  TLog::Global().Debug("TUniDBReader.OpenFirst");
  TLog::Global().Debug(limited);
  if (query_) query_->Close();
  query_.reset();
  hasRow_ = false;
  // The count covers the whole SQL, not the sample: a 10,000-row table sampled at 100 still
  // reports 10,000.
  countSql_ = SQL;
  ResetReadIssues();
  CountRecords();
  // At most two tries. A retry happens only when the first error, trimmed, is exactly "Invalid
  // expression"; otherwise query_ stays null and hasRow_ false.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      query_ = connection_->NewQuery();
      query_->SetParamCheck(false);
      query_->SetSQL(limited);
      query_->Open();
      break;
    } catch (const std::exception& e) {
      query_.reset();
      if (attempt == 0 && Trim(e.what()) == "Invalid expression") continue;
      // The sample stays empty; the reason is kept in the log instead of being dropped.
      TLog::Global().Error(std::string("TUniDBReader.OpenFirst: ") + e.what());
      return;
    }
  }
  FillFieldNames();
  ResetBuffers();
  if (currentIndex_ < 1) currentIndex_ = 1;
  hasRow_ = query_ && query_->Next();
}

void TUniDBReader::Close() {
  fieldNames_.clear();
  if (query_) query_->Close();
  query_.reset();
  hasRow_ = false;
  recordCount_ = 0;
}

void TUniDBReader::CountRecords() {
  // For example, "select * from t" becomes "select count(1) from (select * from t) a".
  std::string sql = "select count(1) from (" + countSql_ + ") a";
  if (!connection_) {
    recordCount_ = -1;
    return;
  }
  try {
    auto q = connection_->NewQuery();
    q->SetParamCheck(false);
    q->SetSQL(sql);
    q->Open();
    // An empty result also gives -1, so 0 comes only from an actual count of zero.
    recordCount_ = q->Next() ? q->AsInt64(0) : -1;
    q->Close();
  } catch (const std::exception& e) {
    TLog::Global().Error("count query error: " + sql + "\r\n" + e.what());
    recordCount_ = -1;
  }
}

void TUniDBReader::GotoIndex(int64_t index) {
  TLog::Global().Debug("TUniDBReader.GotoIndex, param index: " + IntToStr(index) +
                       ", self index: " + IntToStr(currentIndex_) + ", RecNo: " + IntToStr(currentIndex_));
  // Row 1 asked from another position raises Error when no active query or row remains. The loop
  // only moves forward, so a lower index leaves the position unchanged.
  if (index == 1 && index != currentIndex_) {
    if (!query_) throw Error("Query is nil");
    if (!query_->Active()) throw Error("Query is not active");
    if (!hasRow_) throw Error("Query is end");
  }
  while (currentIndex_ < index && hasRow_) Next();
}

void TUniDBReader::Next() {
  // The index advances even past the end, leaving it one beyond the last row.
  ++currentIndex_;
  // A cursor that fails ends the rows: the error reaches the caller once, and a caller that
  // goes on finds no further row instead of the same failing one again.
  hasRow_ = false;
  hasRow_ = query_ && query_->Next();
}

bool TUniDBReader::IsNull(int i) const { return !hasRow_ || !query_ || query_->IsNull(i); }

std::string_view TUniDBReader::Value(int i) {
  if (!hasRow_ || !query_) return {};
  // A NULL reads as empty text, and empty text stays empty through every rule below: the
  // value's text alone decides, without asking the query whether it is NULL.
  std::string_view raw = query_->AsStringView(i);
  if (raw.empty()) return {};
  switch (types_[static_cast<size_t>(i)]) {
    case TDacDataType::Bytes: {
      std::string& buf = buffers_[static_cast<size_t>(i)];
      buf.clear();
      // Fixed binary becomes upper-case hex in the column's buffer, so bytes 0x0A 0xFF give
      // "0AFF".
      AppendHexUpper(buf, raw);
      return buf;
    }
    case TDacDataType::DateTime:
    case TDacDataType::Time: {
      // A fraction of zeros is dropped ("13:45:00.000" -> "13:45:00"), so that whole seconds
      // read the same from every source; any other fraction stays.
      size_t dot = raw.rfind('.');
      if (dot != std::string_view::npos && dot + 1 < raw.size() &&
          raw.find_first_not_of('0', dot + 1) == std::string_view::npos)
        return raw.substr(0, dot);
      return raw;
    }
    case TDacDataType::Boolean: {
      std::string_view t = TrimView(raw);
      // Trimmed "0", "false", "f" or "n" in any case reads "0". Text that trims to empty stays
      // empty, and anything else, such as "yes" or "2", reads "1".
      if (t == "0" || SameText(t, "false") || SameText(t, "f") || SameText(t, "n")) return "0";
      if (t.empty()) return {};
      return "1";
    }
    default:
      return raw;
  }
}

std::string_view TUniDBReader::FilteredValue(int i) {
  if (!exportBlobs_ || IsNull(i)) return Value(i);
  TDacDataType t = query_->Field(i).DataType;
  // Only Blob and Memo columns holding a value are written to a file and replaced by its path.
  if (t != TDacDataType::Blob && t != TDacDataType::Memo) return Value(i);
  return ExportBlob(i, query_->AsStringView(i));
}

std::string_view TUniDBReader::ExportBlob(int i, std::string_view bytes) {
  auto* unload = static_cast<TBlobUnloadOptions*>(LobOptions);
  // With 1000 per folder, row 2345 goes to folder 00000002 as 00002345.<field>.blob. A count of
  // zero or less uses 1000.
  int64_t perFolder = unload->FolderFileCount > 0 ? unload->FolderFileCount : 1000;
  char d[24], r[24];
  std::snprintf(d, sizeof d, "%.8lld", static_cast<long long>(currentIndex_ / perFolder));
  std::snprintf(r, sizeof r, "%.8lld", static_cast<long long>(currentIndex_));
  std::string folder = unload->FolderRoot + "/" + d;
  ForceFolders(folder);
  // The path is kept in the column's buffer so the returned view outlives this call.
  std::string& path = buffers_[static_cast<size_t>(i)];
  path = folder + "/" + r + "." + FieldName(i) + ".blob";
  WriteFileAtomically(path, bytes);
  return path;
}

}  // namespace veltrastor
