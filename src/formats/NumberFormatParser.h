// Recognises how a number or boolean is written in a source column (decimal comma, boolean
// words, hexadecimal, a dollar amount, NumberInt(...)/NumberLong(...) wrappers) and rewrites
// values into plain number text. The SQL statement builder and the write executors detect a
// column's format once and rewrite every value of the column with it.
//
// Holds a copy of the decimal separator taken when it is created; no other state, so one
// parser may be used from several threads.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/RegionalSettings.h"

namespace veltrastor {

enum class TNumberFormat {
  nfUndefined,  // not yet detected
  nfNethedland, // decimal comma: "," separates the fraction, "." may group thousands
  nfBoolean,
  nfHex,        // hexadecimal digits without prefix
  nfDollar,
  nfNumberInt,
  nfNumberLong,
  nfNormal,     // decimal point; "," groups thousands
};

// "nfNethedland", ... (the text the log shows).
const char* NumberFormatName(TNumberFormat format);

// The outcome of detecting a whole column from sample values.
struct TColumnNumberFormat {
  TNumberFormat format = TNumberFormat::nfUndefined;
  // True when two samples need different formats: rewriting one of them under the other's
  // format would give a different number. `format` is then the first sample's format and
  // `message` names the column and the two values.
  bool mixed = false;
  std::string message;
};

class TNumberFormatParser {
 public:
  explicit TNumberFormatParser(const RegionalSettings& rs);

  TNumberFormat DetectNumberFormat(std::string_view value) const;

  // The value rewritten under `format`. `mode` "DB" gives the text of a typed parameter and
  // "SQL" the literal written into SQL text: both always carry a decimal point. Any other
  // mode gives the user's regional form (decimal separator of the settings), for display.
  // Throws ValueConvertError for hexadecimal text that is no 64-bit number.
  std::string RewriteNumber(std::string_view value, TNumberFormat format, std::string_view mode) const;
  // As RewriteNumber, into `out` (its capacity is reused: no allocation per value).
  void RewriteNumberTo(std::string& out, std::string_view value, TNumberFormat format,
                       std::string_view mode) const;

  // The format of a column from its sample values (empty values are skipped).
  TColumnNumberFormat DetectColumnNumberFormat(const std::vector<std::string>& samples,
                                               std::string_view columnName) const;

  char DecimalSeparator() const { return decimalSeparator_; }

 private:
  char decimalSeparator_;
};

// True for text that may be written unquoted into SQL as a number: an optional "-" or "+",
// digits with at most one ".", at least one digit, and an optional exponent.
bool IsSqlNumberLiteral(std::string_view text);

}  // namespace veltrastor
