/*
 * Matching and the format list go to whichever parser GetParser returns, so the subclasses only
 * change where the parser comes from and, for file exports, which detected formats are dropped.
 */
#include "formats/DateFormatMatcher.h"

#include "platform/Text.h"

namespace veltrastor {

std::string TDateFormatMatcher::DetectFormat(size_t column, const TSampleRows& rows) {
  TDateFormatParser* parser = GetParser();
  return parser ? parser->DetectColumnFormat(rows, column) : std::string();
}

std::string TDateFormatMatcher::Match(std::string_view fieldName, size_t column, const TSampleRows& rows) {
  if (!IsEnabled() || !IsDateField(fieldName) || GetParser() == nullptr) return {};
  return DetectFormat(column, rows);
}

std::vector<std::string> TDateFormatMatcher::Formats() const {
  TDateFormatParser* parser = GetParser();
  return parser ? parser->FormatList() : std::vector<std::string>();
}

std::string TFileDateFormatMatcher::DetectFormat(size_t column, const TSampleRows& rows) {
  TDateFormatParser* parser = GetParser();
  if (parser == nullptr) return {};
  std::string raw = parser->DetectColumnFormatRaw(rows, column);
  std::string upper = UpperCase(raw);
  // Raw detection gives a neutral name. Undetected values, every Excel name and "yyyymm" give an
  // empty answer, and only the rest are translated into the kind's notation.
  if (upper == "CANNOT DETECT" || upper.find("EXCEL") != std::string::npos || raw == "yyyymm") return {};
  return parser->TranslateFormat(raw);
}

}  // namespace veltrastor
