// The date format parser of the DBF kind: its notation differs from the neutral one only in
// "hh" for the 24-hour clock and "n" for fraction digits, and values are reshaped into
// year-month-day order with "-" between the date parts. Registered as
// "UDBFDateFormatParser.TDBFDateFormatParser". Same threading rules as its base.
#pragma once

#include "formats/DateFormatParser.h"

namespace veltrastor {

class TDBFDateFormatParser final : public TDateFormatParser {
 public:
  explicit TDBFDateFormatParser(const RegionalSettings& rs);

  void InitSpecialFormats() override;
  void RewriteSpecialValue() override;
  void CleanValue() override;
  std::string TranslateFormat(std::string_view format) const override;
};

// Registers TDBFDateFormatParser as "UDBFDateFormatParser.TDBFDateFormatParser" (made with the
// user's regional settings). Harmless when called again.
void RegisterDBFDateFormatParser();

}  // namespace veltrastor
