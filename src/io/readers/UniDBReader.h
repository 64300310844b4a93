// The reader over a connection of the data-access layer (the DBF engine or MySQL): runs the
// SQL (a script whose last statement gives the rows), counts the rows with a separate count
// statement before the rows are read (a failed count is -1, never 0), walks the result
// forward, fetching rows as they are asked for, and renders each value as canonical text:
//   dates yyyy-mm-dd, date-times yyyy-mm-dd hh:nn:ss[.fraction] (a fraction of zeros
//   dropped), times hh:nn:ss,
//   logicals 1/0, fixed binary as upper-case hex, numbers as the source's exact text,
//   NULL as empty text (IsNull tells it apart).
// Large binary values may be exported to files (TBlobUnloadOptions). ReadIssues tells what
// the connection could not read faithfully since Open (values read as NULL, a file shorter
// than its header says), where the connection's kind registers a TReadIssueSource; the counts
// start afresh at each Open and OpenFirst. The connection is borrowed; the query is owned.
// One thread at a time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "io/readers/DBReader.h"

namespace veltrastor {

class TDacConnection;
class TDacQuery;
enum class TDacDataType;
class TDBHelper;
class TReadIssueSource;

class TUniDBReader : public TDBReader {
 public:
  TUniDBReader();
  ~TUniDBReader() override;

  // Borrows the connection; makes the helper of its kind.
  void SetConnection(TDacConnection* connection);
  TDacConnection* Connection() const { return connection_; }

  void Open() override;
  void Close() override;
  void OpenFirst(int rows) override;
  void GotoIndex(int64_t index) override;
  bool HasRow() const override { return hasRow_; }
  void Next() override;
  std::string_view Value(int i) override;
  std::string_view FilteredValue(int i) override;
  bool IsNull(int i) const override;
  bool IsForwardOnly() const override { return true; }
  TReadIssues ReadIssues() const override;

  // Counts the rows of the current SQL (see the class comment).
  void CountRecords();

 private:
  void RunScriptAndOpen(const std::string& sql);
  void FillFieldNames();
  void ResetBuffers();
  void ResetReadIssues();
  std::string_view ExportBlob(int i, std::string_view bytes);

  TDacConnection* connection_ = nullptr;
  std::unique_ptr<TDacQuery> query_;
  std::unique_ptr<TDBHelper> helper_;
  std::unique_ptr<TReadIssueSource> issueSource_;  // null: the kind counts nothing
  bool hasRow_ = false;
  bool exportBlobs_ = false;  // large objects go to files (decided at Open)
  std::string countSql_;  // the statement that gives the rows (last of the script)
  std::vector<std::string> buffers_;  // per column, reused for rendered values
  std::vector<TDacDataType> types_;   // per column of the open query: how its values render
};

}  // namespace veltrastor
