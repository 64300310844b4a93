/*
 * Implements the part readers. The column reader parses its map into integers once. Each column
 * call then goes through Source to the inner column, and an entry of -1 answers empty or NULL. The
 * row reader shifts indices by the start row and clips its count and HasRow to the limit.
 */
#include "io/readers/FilterDataReader.h"

#include <algorithm>

#include "platform/Errors.h"
#include "platform/Text.h"

namespace veltrastor {

std::string TFilterDataReader::DescribeText() const {
  return "FilterDataReader class " + ClassName() + "\r\n" + " " + inner_.DescribeText();
}

TPartColumnDataReader::TPartColumnDataReader(TDataReader& inner, const StringList& map)
    : TFilterDataReader(inner) {
  for (size_t k = 0; k < map.Count(); ++k) {
    auto v = TryStrToInt(map[k]);
    // Accepts -1 and any non-negative int. Entries such as "abc", "-2" or a value past the int
    // range raise Error naming map position k.
    if (!v || *v < -1 || *v > INT32_MAX)
      throw Error("'" + map[k] + "' is not a valid column number (column " + IntToStr(static_cast<int64_t>(k)) +
                  " of the column map)");
    map_.push_back(static_cast<int>(*v));
  }
}

std::string TPartColumnDataReader::FieldName(int i) const {
  int s = Source(i);
  return s < 0 ? std::string() : inner_.FieldName(s);
}

std::string_view TPartColumnDataReader::Value(int i) {
  int s = Source(i);
  return s < 0 ? std::string_view() : inner_.Value(s);
}

std::string_view TPartColumnDataReader::FilteredValue(int i) {
  int s = Source(i);
  return s < 0 ? std::string_view() : inner_.FilteredValue(s);
}

bool TPartColumnDataReader::IsNull(int i) const {
  int s = Source(i);
  return s < 0 || inner_.IsNull(s);
}

int64_t TPartRowDataReader::RecordCount() const {
  int64_t n = inner_.RecordCount();
  if (n < 0) return -1;
  // The inner rows from start_ on, clipped to limit_ and floored at 0. For example, 10 inner rows
  // with start 4 give 10 + 1 - 4 = 7.
  int64_t count = n + 1 - start_;
  return std::max<int64_t>(0, std::min(count, limit_));
}

bool TPartRowDataReader::HasRow() const {
  return inner_.HasRow() && CurrentIndex() >= 1 && CurrentIndex() <= limit_;
}

}  // namespace veltrastor
