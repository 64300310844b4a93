// The row source of a conversion: a table or query of the source database (or an adapter
// over another reader) with its column names, row count and the values of the current row as
// text. Values are handed out as views into buffers the reader owns and reuses, valid until
// the reader moves or the same column is read again, so that reading a value allocates
// nothing. IsNull tells a NULL from an empty text (both render as empty text).
// A reader is used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/RttiUtil.h"

namespace veltrastor {

// What a reader met since Open that it could not read faithfully.
struct TReadIssues {
  int64_t InvalidValues = 0;          // values that could not be decoded (read as NULL); each value counted once
  std::vector<std::string> Examples;  // the first few (at most 5), each naming the file, the record number and the field, and what was wrong
  bool ShortFile = false;             // a file ended before the record count its header announces
  std::string ShortFileText;          // says so: the file, the announced and the present record count
};

class TDataReader : public TObject {
 public:
  // 1-based number of the current row: 1 after Open, incremented by Next.
  virtual int64_t CurrentIndex() const { return currentIndex_; }
  // " Row " + the current index (used in row error messages).
  virtual std::string PositionText() const;
  virtual bool HeaderLine() const { return false; }
  virtual std::string DescribeText() const;

  virtual void Open() = 0;
  virtual void Close() = 0;
  virtual void OpenAll() { Open(); }
  // The first `rows` rows only, where the reader can (the source sample).
  virtual void OpenFirst(int rows) {
    (void)rows;
    Open();
  }
  virtual void GotoIndex(int64_t index) = 0;
  virtual bool HasRow() const = 0;
  virtual void Next() = 0;

  virtual std::string FieldName(int i) const = 0;
  virtual std::string_view Value(int i) = 0;
  // The value as the row loop reads it (large objects may be exported to files).
  virtual std::string_view FilteredValue(int i) { return Value(i); }
  // True when column i of the current row holds no value (SQL NULL).
  virtual bool IsNull(int i) const = 0;
  // Rows to expect; -1 when unknown.
  virtual int64_t RecordCount() const = 0;
  virtual int FieldCount() const = 0;
  virtual bool IsForwardOnly() const { return false; }
  virtual std::string Caption() const = 0;
  virtual std::string BadFileName() const = 0;
  // What the reader met since Open that it could not read faithfully.
  virtual TReadIssues ReadIssues() const { return {}; }

 protected:
  int64_t currentIndex_ = 0;
};

// Bytes as upper-case hexadecimal, two digits per byte, appended to `out`.
void AppendHexUpper(std::string& out, std::string_view bytes);

}  // namespace veltrastor
