// Dates and times as whole days plus milliseconds, never as a floating day number.
// Day 0 is 1899-12-30, the epoch of the day numbers that DBF "T" fields and the original
// platform's date-time values count from, so that conversions stay exact. Plain value type.
#pragma once

#include <cstdint>
#include <string>

namespace veltrastor {

struct DateTime {
  int32_t days = 0;  // days since 1899-12-30 (negative before it)
  int32_t ms = 0;    // milliseconds since midnight, 0 .. 86,399,999

  friend bool operator==(const DateTime&, const DateTime&) = default;
  friend auto operator<=>(const DateTime&, const DateTime&) = default;
};

constexpr int32_t kMsPerDay = 86'400'000;
// Day number of 1970-01-01 in our epoch.
constexpr int32_t kUnixEpochDays = 25'569;
// Julian day number of 1899-12-30 (DBF "T" and "@" fields store Julian days).
constexpr int32_t kJulianDayOfEpoch = 2'415'019;

// Proleptic Gregorian calendar. Valid for years -9999 .. 9999.
int32_t DaysFromCivil(int year, int month, int day);
void CivilFromDays(int32_t days, int& year, int& month, int& day);

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
bool IsValidDate(int year, int month, int day);
bool IsValidTime(int hour, int minute, int second, int millisecond);

// False when the parts do not form a valid date/time; `out` is then unchanged.
bool TryEncodeDate(int year, int month, int day, DateTime& out);
bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                       int millisecond, DateTime& out);
void DecodeDate(const DateTime& value, int& year, int& month, int& day);
void DecodeTime(const DateTime& value, int& hour, int& minute, int& second, int& millisecond);
// 1 = Sunday .. 7 = Saturday.
int DayOfWeek(const DateTime& value);

// The original platform's floating day number (time as a fraction; before the epoch the
// fraction counts forward from the whole day, as that platform does). Rounded to the ms.
double ToDayNumber(const DateTime& value);
DateTime FromDayNumber(double dayNumber);

// Local wall-clock time now.
DateTime NowLocal();

// "yyyy-mm-dd", "hh:nn:ss", "yyyy-mm-dd hh:nn:ss" (the canonical text forms).
std::string IsoDate(const DateTime& value);
std::string IsoDateTime(const DateTime& value);

}  // namespace veltrastor
