// Readers that show part of another reader: TFilterDataReader forwards everything to an
// inner reader (not owned); TPartColumnDataReader shows a subset or reordering of its
// columns; TPartRowDataReader a window of its rows. One thread at a time.
#pragma once

#include <memory>

#include "io/readers/DataReader.h"
#include "platform/StringList.h"

namespace veltrastor {

class TFilterDataReader : public TDataReader {
 public:
  explicit TFilterDataReader(TDataReader& inner) : inner_(inner) {}

  int64_t CurrentIndex() const override { return inner_.CurrentIndex(); }
  std::string PositionText() const override { return inner_.PositionText(); }
  bool HeaderLine() const override { return inner_.HeaderLine(); }
  std::string DescribeText() const override;
  void Open() override { inner_.Open(); }
  void Close() override { inner_.Close(); }
  // A wrapped reader never opens only its first rows.
  void OpenAll() override { Open(); }
  void OpenFirst(int) override { Open(); }
  void GotoIndex(int64_t index) override { inner_.GotoIndex(index); }
  bool HasRow() const override { return inner_.HasRow(); }
  void Next() override { inner_.Next(); }
  std::string FieldName(int i) const override { return inner_.FieldName(i); }
  std::string_view Value(int i) override { return inner_.Value(i); }
  std::string_view FilteredValue(int i) override { return inner_.FilteredValue(i); }
  bool IsNull(int i) const override { return inner_.IsNull(i); }
  int64_t RecordCount() const override { return inner_.RecordCount(); }
  int FieldCount() const override { return inner_.FieldCount(); }
  bool IsForwardOnly() const override { return false; }
  std::string Caption() const override { return inner_.Caption(); }
  std::string BadFileName() const override { return inner_.BadFileName(); }
  TReadIssues ReadIssues() const override { return inner_.ReadIssues(); }

  TDataReader& Inner() const { return inner_; }

 protected:
  TDataReader& inner_;
};

// Column k shows inner column map[k]; "-1" shows a column without source (empty, NULL).
// The map is parsed once, at construction; an entry that is not an integer raises Error.
class TPartColumnDataReader : public TFilterDataReader {
 public:
  TPartColumnDataReader(TDataReader& inner, const StringList& map);

  std::string FieldName(int i) const override;
  std::string_view Value(int i) override;
  std::string_view FilteredValue(int i) override;
  bool IsNull(int i) const override;
  int FieldCount() const override { return static_cast<int>(map_.size()); }

 private:
  int Source(int i) const { return map_.at(static_cast<size_t>(i)); }
  std::vector<int> map_;
};

// Rows S .. S+L-1 of the inner reader, numbered from 1. With an unknown inner count (-1) the
// window's count stays unknown and the window ends by itself after L rows.
class TPartRowDataReader : public TFilterDataReader {
 public:
  TPartRowDataReader(TDataReader& inner, int64_t limit, int64_t startRow)
      : TFilterDataReader(inner), limit_(limit), start_(startRow < 1 ? 1 : startRow) {}

  int64_t RecordCount() const override;
  void GotoIndex(int64_t index) override { inner_.GotoIndex(index + start_ - 1); }
  int64_t CurrentIndex() const override { return inner_.CurrentIndex() - start_ + 1; }
  bool HasRow() const override;

 private:
  int64_t limit_;
  int64_t start_;
};

// Owns one part-column reader at a time.
class TPartColumnDataReaderAdapter {
 public:
  TPartColumnDataReader& Make(TDataReader& inner, const StringList& map) {
    current_.reset();
    current_ = std::make_unique<TPartColumnDataReader>(inner, map);
    return *current_;
  }

 private:
  std::unique_ptr<TPartColumnDataReader> current_;
};

}  // namespace veltrastor
