// The date format parser of the MySQL target: neutral names become the format codes of
// MySQL's STR_TO_DATE ("%Y-%m-%d %H:%i:%s"), and values are reshaped where MySQL cannot read
// them as they stand (seven fraction digits, a marker between date and time, time zones,
// weekday names). Registered as "UMysqlDateFormatParser.TMysqlDateFormatParser".
// Same threading rules as its base.
#pragma once

#include "formats/DateFormatParser.h"

namespace veltrastor {

class TMysqlDateFormatParser final : public TDateFormatParser {
 public:
  explicit TMysqlDateFormatParser(const RegionalSettings& rs);

  void InitSpecialFormats() override;
  void RewriteSpecialValue() override;
  void CleanValue() override;
  std::string TranslateFormat(std::string_view format) const override;
  std::string GetDestDateFormat(std::string_view format, int fieldDataType = 0) const override;
};

// Registers TMysqlDateFormatParser as "UMysqlDateFormatParser.TMysqlDateFormatParser" (made
// with the user's regional settings). Harmless when called again.
void RegisterMysqlDateFormatParser();

}  // namespace veltrastor
