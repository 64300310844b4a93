/*
 * Formats signed millisecond counts as "hh:mm:ss" and extrapolates the time left from the share
 * already done.
 */
#include "formats/MathUtil.h"

#include <cstdio>

namespace veltrastor {

std::string FormatDuration(int64_t milliseconds) {
  bool negative = milliseconds < 0;
  // Negating in the form -(x+1)+1 keeps INT64_MIN from overflowing before the value is unsigned.
  uint64_t ms = negative ? static_cast<uint64_t>(-(milliseconds + 1)) + 1 : static_cast<uint64_t>(milliseconds);
  uint64_t seconds = ms / 1000, rest = ms % 1000;
  // For example, 1500 ms gives 1 s with 500 left over; 1 is odd, so the result is 2. For 2500 ms,
  // 2 is even and stays 2.
  if (rest > 500 || (rest == 500 && (seconds % 2) == 1)) ++seconds;
  uint64_t h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s%02llu:%02llu:%02llu", negative ? "-" : "", static_cast<unsigned long long>(h),
                static_cast<unsigned long long>(m), static_cast<unsigned long long>(s));
  return buf;
}

double RemainingTime(double done, double total, double elapsed) {
  if (done == 0 || total == 0) return 0;
  // For example, done 25 of total 100 after 30 s gives 30/0.25 = 120 s in all, so 90 remain.
  return elapsed / (done / total) - elapsed;
}

}  // namespace veltrastor
