/*
 * Converts between civil dates and the day count from 1899-12-30 with integer arithmetic, splits
 * and builds times of day in milliseconds, and maps values to and from the floating day number.
 * The encoders validate first and leave the output unchanged on invalid parts; the decoders assume
 * a value already in range.
 */
#include "platform/DateTime.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include <fmt/format.h>

namespace veltrastor {

namespace {
// Days from 1970-01-01 (Howard Hinnant's civil-days algorithm).
int64_t DaysFromCivil1970(int64_t y, unsigned m, unsigned d) {
  // January and February count as months 11 and 12 of the previous year, so a leap day falls at
  // the end of the shifted year; era rounds down for negative years, each era being 146097 days.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // The constant moves the origin from 1 March of year 0 to 1970-01-01; DaysFromCivil then adds
  // kUnixEpochDays, so 1970-01-01 gives 0 + 25569 = 25569.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}
}  // namespace

int32_t DaysFromCivil(int year, int month, int day) {
  return static_cast<int32_t>(DaysFromCivil1970(year, static_cast<unsigned>(month),
                                                static_cast<unsigned>(day)) +
                              kUnixEpochDays);
}

void CivilFromDays(int32_t days, int& year, int& month, int& day) {
  int64_t z = static_cast<int64_t>(days) - kUnixEpochDays + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Year of era with the cycle's leap days taken out; for 1970-01-01, doe 135080 gives yoe 369,
  // doy 306 and mp 10, hence January 1 of 1969 + 1.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<int>(y + (m <= 2));
  month = static_cast<int>(m);
  day = static_cast<int>(d);
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool IsValidDate(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month);
}

bool IsValidTime(int hour, int minute, int second, int millisecond) {
  return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60 &&
         millisecond >= 0 && millisecond < 1000;
}

bool TryEncodeDate(int year, int month, int day, DateTime& out) {
  if (!IsValidDate(year, month, day)) return false;
  out.days = DaysFromCivil(year, month, day);
  out.ms = 0;
  return true;
}

bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                       int millisecond, DateTime& out) {
  if (!IsValidDate(year, month, day) || !IsValidTime(hour, minute, second, millisecond))
    return false;
  out.days = DaysFromCivil(year, month, day);
  out.ms = ((hour * 60 + minute) * 60 + second) * 1000 + millisecond;
  return true;
}

void DecodeDate(const DateTime& value, int& year, int& month, int& day) {
  CivilFromDays(value.days, year, month, day);
}

void DecodeTime(const DateTime& value, int& hour, int& minute, int& second, int& millisecond) {
  int ms = value.ms;
  // Example: 45,296,789 ms gives 789 ms, 56 s, 34 min and 12 h.
  millisecond = ms % 1000;
  ms /= 1000;
  second = ms % 60;
  ms /= 60;
  minute = ms % 60;
  hour = ms / 60;
}

// Day 0 gives (0 + 13) % 7 = 6, so 7; day -1 gives (-1 + 13) % 7 = 5, a Friday. Adding 7 keeps the
// remainder of negative days from going below 0.
int DayOfWeek(const DateTime& value) {
  // 1899-12-30 was a Saturday (7).
  int r = static_cast<int>((static_cast<int64_t>(value.days) % 7 + 7 + 6) % 7);
  return r + 1;
}

double ToDayNumber(const DateTime& value) {
  double frac = static_cast<double>(value.ms) / kMsPerDay;
  // Before the epoch the fraction is subtracted: day -1 at 06:00 becomes -1.25, and FromDayNumber
  // turns -1.25 back into day -1 at 06:00.
  return value.days >= 0 ? value.days + frac : value.days - frac;
}

DateTime FromDayNumber(double dayNumber) {
  DateTime r;
  // NaN and infinities give the default value, day 0 at midnight.
  if (!std::isfinite(dayNumber)) return r;
  double whole = std::trunc(dayNumber);
  double frac = std::fabs(dayNumber - whole);
  int64_t ms = std::llround(frac * kMsPerDay);
  // Rounding can reach a whole day: 2.9999999999 gives 86,400,000 ms, which carries into day 3 at
  // 00:00, or one day further back for negative numbers.
  if (ms >= kMsPerDay) {
    ms -= kMsPerDay;
    whole += dayNumber >= 0 ? 1 : -1;
  }
  r.days = static_cast<int32_t>(whole);
  r.ms = static_cast<int32_t>(ms);
  return r;
}

DateTime NowLocal() {
  using namespace std::chrono;
  auto now = system_clock::now();
  auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count();
  std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  localtime_r(&secs, &tm);
  DateTime r;
  // A leap second of 60 is clamped to 59, since IsValidTime would reject it and leave r at day 0.
  TryEncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                    tm.tm_sec > 59 ? 59 : tm.tm_sec, static_cast<int>(ms % 1000), r);
  return r;
}

std::string IsoDate(const DateTime& value) {
  int y, m, d;
  DecodeDate(value, y, m, d);
  return fmt::format("{:04d}-{:02d}-{:02d}", y, m, d);
}

std::string IsoDateTime(const DateTime& value) {
  int y, m, d, h, n, s, z;
  DecodeDate(value, y, m, d);
  DecodeTime(value, h, n, s, z);
  // Milliseconds are decoded but not shown.
  return fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}", y, m, d, h, n, s);
}

}  // namespace veltrastor
