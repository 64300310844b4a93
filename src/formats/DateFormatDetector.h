// Names the layout of a date or time written as text. TDateFormatDetector holds the ordered
// catalogue of the 88 layouts the program knows (a regular expression and a format name in
// the neutral notation each) and answers the first entry that matches a value.
//
// Neutral notation: "yyyy" "yy" "mm" "mon" "dd" "dy" "hh24" "hh" "mi" "ss" runs of "f" "AM"
// "TZR", everything else literal; plus the four special names "ISODate", "Excel Date",
// "Excel Time" and "Excel DateTime".
//
// The expressions are compiled (and JIT-compiled) once per process and shared; each detector
// has its own match data, so a detector is used by one thread at a time.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "formats/Regex.h"

namespace veltrastor {

// What one capture group of a catalogue pattern holds. The decoder reads the groups back by it.
enum class TDateToken {
  None,       // carries nothing the decoder uses
  Year4,      // "YEAR_4_REG"
  Year2,      // "YEAR_2_REG"
  Month,      // "MONTH_D_REG"
  Month2,     // "MONTH_D_2_REG"
  MonthWord,  // "MONTH_W_REG"
  Day,        // "DAY_REG"
  Day2,       // "DAY_2_REG"
  Hour,       // "HOUR_REG"
  Minute,     // "MINUTE_REG"
  Second,     // "SECOND_REG"
  Fraction,   // "F3_REG" .. "F9_REG" (and the one- and two-digit fractions)
  AmPm,       // the AM/PM marker
};

// The token name of the map the decoder uses ("YEAR_4_REG"), empty for None and AmPm.
const char* DateTokenName(TDateToken token);

struct TDateFormatEntry {
  std::string formatName;              // neutral notation, e.g. "dd/mm/yyyy"
  std::string layout;                  // the pattern in building blocks, e.g. "{D}/{M}/{Y4}"
  std::string pattern;                 // the PCRE2 expression compiled from the layout
  std::vector<TDateToken> groupTokens; // one per capture group, in textual order
};

inline constexpr const char* kCannotDetect = "Cannot Detect";

class TDateFormatDetector {
 public:
  TDateFormatDetector();

  // The format name of one value, or "Cannot Detect". The value is trimmed of blanks and
  // control characters, upper-cased (ASCII) and unquoted before matching.
  const std::string& Detect(std::string_view value);
  // Index into the catalogue of the first entry that matches, or -1.
  int DetectIndex(std::string_view value);

  size_t Count() const { return regexes_.size(); }
  const TDateFormatEntry& Entry(size_t i) const;
  // The compiled expression of entry i, with this detector's match data.
  Regex& EntryRegex(size_t i) { return regexes_[i]; }

  // The immutable catalogue shared by all detectors.
  static const std::vector<TDateFormatEntry>& Catalogue();
  // Index of the entry with this format name (ASCII case-insensitive), or -1.
  static int IndexOfName(std::string_view formatName);

  // The value as matching sees it: trimmed, upper-cased, unquoted. Written into `out`.
  static void PrepareForMatch(std::string_view value, std::string& out);

 private:
  std::vector<Regex> regexes_;
  std::string scratch_;
};

}  // namespace veltrastor
