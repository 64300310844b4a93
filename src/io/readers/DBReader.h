// Readers over a database source: a table (item kind "Table", SQL "select * from " + the
// quoted name) or a query (item kind "Query", the user's SQL), with the names used for the
// caption and the bad-record file name, the record count of the last count and the column
// names of the result. One thread at a time.
#pragma once

#include <string>
#include <vector>

#include "io/readers/DataReader.h"

namespace veltrastor {

class TLobConvertOptions;

class TDBReader : public TDataReader {
 public:
  std::string ItemKind = "Table";  // "Table" or "Query"
  std::string SQL;
  std::string SchemaName;
  std::string TableName;
  // Not owned; only TBlobUnloadOptions with ToSeparateFile changes reading.
  TLobConvertOptions* LobOptions = nullptr;

  int64_t RecordCount() const override { return recordCount_; }
  int FieldCount() const override { return static_cast<int>(fieldNames_.size()); }
  std::string FieldName(int i) const override { return fieldNames_.at(static_cast<size_t>(i)); }
  // "From Table: " + [schema "."] table, or "From Query: " + the SQL (long SQL shortened to its
  // first 40 characters, "   ......   " and its last 20).
  std::string Caption() const override;
  // documents folder + "Veltrastor/" (created) + the table name lower-cased + "_bad.csv".
  std::string BadFileName() const override;
  virtual void SetFetchRows(int rows) { fetchRows_ = rows; }
  virtual int FetchRows() const { return fetchRows_; }

 protected:
  int64_t recordCount_ = -1;
  std::vector<std::string> fieldNames_;
  int fetchRows_ = 50;
};

}  // namespace veltrastor
