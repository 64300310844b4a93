// Regional settings the value-format tests inject.
#pragma once

#include "platform/RegionalSettings.h"

namespace veltrastor::test {

// German: decimal comma, "." groups thousands, German short and long month names.
inline RegionalSettings GermanSettings() {
  RegionalSettings rs;
  rs.decimalSeparator = ',';
  rs.thousandSeparator = '.';
  rs.dateSeparator = '.';
  rs.shortMonthNames = {"Jan", "Feb", "M\xC3\xA4r", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
  rs.longMonthNames = {"Januar", "Februar", "M\xC3\xA4rz", "April",   "Mai",      "Juni",
                       "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
  rs.timeAMString = "";
  rs.timePMString = "";
  return rs;
}

// Chinese AM/PM designators (上午 / 下午) with English month names.
inline RegionalSettings ChineseAmPmSettings() {
  RegionalSettings rs;
  rs.timeAMString = "\xE4\xB8\x8A\xE5\x8D\x88";
  rs.timePMString = "\xE4\xB8\x8B\xE5\x8D\x88";
  return rs;
}

}  // namespace veltrastor::test
