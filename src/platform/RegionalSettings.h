// The user's regional settings: separators, month and day names, AM/PM designators and the
// "ANSI" code page. One struct, handed to whatever formats or parses text for the user, so
// that nothing depends on the C library's locale. Tests build their own (comma decimal
// separator, other month names). The process default is set once at start-up and then only
// read; it is not locked.
#pragma once

#include <array>
#include <string>

namespace veltrastor {

struct RegionalSettings {
  char decimalSeparator = '.';
  char thousandSeparator = ',';
  char dateSeparator = '/';
  char timeSeparator = ':';
  std::string shortDateFormat = "m/d/yyyy";
  std::string longDateFormat = "dddd, mmmm d, yyyy";
  std::string shortTimeFormat = "h:nn AMPM";
  std::string longTimeFormat = "h:nn:ss AMPM";
  std::string timeAMString = "AM";
  std::string timePMString = "PM";
  std::array<std::string, 12> shortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::array<std::string, 12> longMonthNames{"January", "February", "March",     "April",
                                             "May",     "June",     "July",      "August",
                                             "September", "October", "November", "December"};
  std::array<std::string, 7> shortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::array<std::string, 7> longDayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                          "Thursday", "Friday", "Saturday"};
  // Code page of "ANSI" text: DBF data with language-driver byte 0, names. Default 1252.
  int ansiCodePage = 1252;
  // Display name of the user's language ("English (United States)").
  std::string languageName = "English (United States)";

  // US English defaults, independent of the environment.
  static RegionalSettings English() { return RegionalSettings{}; }
  // The defaults with separators and language taken from the environment's LC_NUMERIC,
  // LC_TIME and LANG names (only the few locales whose separators we know; others: defaults).
  static RegionalSettings FromEnvironment();
};

// The process default: set once at start-up, read everywhere else.
const RegionalSettings& DefaultRegionalSettings();
void SetDefaultRegionalSettings(const RegionalSettings& settings);

}  // namespace veltrastor
