// Recognises how a number or boolean is written in a source column (decimal comma, boolean
// words, hexadecimal, a dollar amount, NumberInt(...)/NumberLong(...) wrappers) and rewrites
// values into plain number text.
//
// The SQL statement builder converts a column's values through a TNumberColumn: the column's
// decimal convention (point or comma) and radix (decimal or hexadecimal) are decided by the
// sample or by the first value that tells them apart, and then hold for the column. A value
// that would read as another number under the column's format is refused, never rewritten.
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
// How a format writes numbers, for messages: "decimal point, \",\" groups thousands", ...
const char* NumberFormatDescription(TNumberFormat format);

// What the values of one column have shown of how it writes its numbers.
struct TNumberColumn {
  // nfNormal (decimal point, "," groups thousands), nfNethedland (decimal comma, "." groups
  // thousands) or nfHex once decided; nfUndefined while no value has told.
  TNumberFormat format = TNumberFormat::nfUndefined;
  // A value was taken as a decimal number, so the column is not hexadecimal (its convention
  // may still be open: "10" and "1E5" read the same with a point or a comma).
  bool decimal = false;
  // The value that decided `format` (for messages).
  std::string decidedBy;
};

// The outcome of converting one value of a column.
enum class TNumberFit {
  Ok,           // the SQL number literal is in `out`
  NotANumber,   // no number in any format
  OtherFormat,  // a number, but under the column's format it would be another one
};

// The outcome of detecting a whole column from sample values.
struct TColumnNumberFormat {
  // The column's format: nfNormal, nfNethedland or nfHex; nfBoolean or nfDollar when the
  // samples are boolean words or dollar amounts written with a point; nfUndefined when no
  // sample is a number.
  TNumberFormat format = TNumberFormat::nfUndefined;
  // The state to convert the column's values with.
  TNumberColumn column;
  // True when a sample does not fit the format the others decided: it would be refused.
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

  // The format of a column from its sample values (empty values are skipped). Hexadecimal
  // only when every sample is hexadecimal and one of them is nothing else ("1A"); "1E5" alone
  // is scientific notation.
  TColumnNumberFormat DetectColumnNumberFormat(const std::vector<std::string>& samples,
                                               std::string_view columnName) const;

  // Converts one value of `column` into an SQL number literal (decimal point, no grouping)
  // in `out`, deciding the column's format where the value is the first to tell it. Accepts
  // blanks and quotes around the value, a leading or trailing sign, an exponent, a "$" or
  // "US$" amount, NumberInt(...)/NumberLong(...) and the boolean words. No allocation once
  // `out` has grown.
  TNumberFit ToSqlNumber(std::string& out, std::string_view value, TNumberColumn& column) const;

  char DecimalSeparator() const { return decimalSeparator_; }

 private:
  char decimalSeparator_;
};

// True for text that may be written unquoted into SQL as a number: an optional "-" or "+",
// digits with at most one ".", at least one digit, and an optional exponent.
bool IsSqlNumberLiteral(std::string_view text);

}  // namespace veltrastor
