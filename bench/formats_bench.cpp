// Value formats throughput: for each family of date and number layouts, detection of
// 1,000,000 values (what "detect per record" costs; a column is normally detected once on
// its sample) and the per-row rewrite of 1,000,000 values under the column's format.
// Usage: bench_formats [VALUES] (values per figure, default 1,000,000). Prints "label: value"
// lines; the last is the headline (slowest per-row date rewrite).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "formats/DateFormatParser.h"
#include "formats/MysqlDateFormatParser.h"
#include "formats/NumberFormatParser.h"

using namespace veltrastor;

namespace {

// Values per printed figure; main sets it from the argument before any timing, so every figure
// uses the same count.
size_t gValues = 1'000'000;

// Calls body with i running from 0 to gValues - 1, adds each returned size to sink, and returns
// gValues divided by the elapsed wall seconds: 1,000,000 calls in 0.25 s print 4,000,000 values/s.
template <class F>
double PerSecond(F&& body) {
  auto start = std::chrono::steady_clock::now();
  size_t sink = 0;
  for (size_t i = 0; i < gValues; ++i) sink += body(i);
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (sink == 42) std::fputs("", stderr);  // keeps the work
  return static_cast<double>(gValues) / s;
}

struct DateFamily {
  const char* label;
  std::vector<std::string> values;
};

// Builds n values by calling f with the indices 0 to n - 1 in order.
std::vector<std::string> Make(size_t n, const std::function<std::string(size_t)>& f) {
  std::vector<std::string> v;
  for (size_t i = 0; i < n; ++i) v.push_back(f(i));
  return v;
}

// Zero-pads to at least two digits; callers pass numbers below 100, so 7 gives "07" and 42 gives
// "42".
std::string Two(size_t n) {
  char b[8];
  std::snprintf(b, sizeof b, "%02zu", n);
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  // std::atoll yields 0 for text that is not a number, so an argument such as "abc" ends in the
  // usage line and exit code 2, like "0" or "-5".
  if (argc > 1) {
    const long long n = std::atoll(argv[1]);
    if (n <= 0) {
      std::fprintf(stderr, "usage: bench_formats [VALUES > 0]\n");
      return 2;
    }
    gValues = static_cast<size_t>(n);
  }
  const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Each family holds 1000 strings, and PerSecond indexes them with i % size, so a million calls
  // pass over each string a thousand times; date_iso at i = 5 gives "2005-06-06".
  std::vector<DateFamily> dates = {
      {"date_iso", Make(1000, [](size_t i) { return std::string("20") + Two(i % 30) + "-" + Two(i % 12 + 1) + "-" + Two(i % 28 + 1); })},
      {"date_us", Make(1000, [](size_t i) { return Two(i % 12 + 1) + "/" + Two(i % 28 + 1) + "/19" + Two(i % 100); })},
      {"datetime_fraction7", Make(1000, [](size_t i) {
         return std::string("2020-") + Two(i % 12 + 1) + "-" + Two(i % 28 + 1) + " " + Two(i % 24) + ":" + Two(i % 60) + ":" +
                Two(i % 60) + ".1234567";
       })},
      {"rfc2822_zone", Make(1000, [&](size_t i) {
         return std::string("Mon, ") + Two(i % 28 + 1) + " " + months[i % 12] + " 2006 15:04:05 +0700";
       })},
      {"ampm_marker_first", Make(1000, [](size_t i) {
         return std::string("2020/") + Two(i % 12 + 1) + "/" + Two(i % 28 + 1) + (i % 2 ? " PM " : " AM ") + Two(i % 12 + 1) + ":04:05";
       })},
      {"excel_datetime", Make(1000, [](size_t i) { return std::to_string(40000 + i) + ".25"; })},
      {"unrecognised", Make(1000, [](size_t i) { return std::string("n/a-") + std::to_string(i); })},
  };

  TMysqlDateFormatParser parser(RegionalSettings::English());
  double slowestRewrite = 1e300;
  for (DateFamily& f : dates) {
    const auto& v = f.values;
    // The detected index, shifted by one, feeds the sink.
    double detect = PerSecond([&](size_t i) { return static_cast<size_t>(parser.Detector().DetectIndex(v[i % v.size()]) + 1); });
    TSampleRows sample;
    // The column's format is detected once, from the first ten values as a one-column sample, and
    // that code is then used for every rewrite.
    for (size_t i = 0; i < 10; ++i) sample.push_back({v[i]});
    std::string code = parser.DetectColumnFormat(sample, 0);
    double rewrite = PerSecond([&](size_t i) { return parser.PrepareValue(v[i % v.size()], code).size(); });
    std::printf("date %s detect: %.0f values/s\n", f.label, detect);
    std::printf("date %s rewrite: %.0f values/s\n", f.label, rewrite);
    // The unrecognised family gets no decode figure and is kept out of the slowest-rewrite
    // headline.
    if (std::string(f.label) != "unrecognised") {
      // The format for decoding comes from the first value alone.
      std::string neutral = parser.DetectValueFormat(v[0]);
      double decode = PerSecond([&](size_t i) {
        auto dt = parser.TryDecodeValue(v[i % v.size()], neutral);
        // A failed decode adds 0 to the sink.
        return dt ? static_cast<size_t>(dt->days) : 0u;
      });
      std::printf("date %s decode: %.0f values/s\n", f.label, decode);
      if (rewrite < slowestRewrite) slowestRewrite = rewrite;
    }
  }

  struct NumberFamily {
    const char* label;
    std::vector<std::string> values;
  };
  std::vector<NumberFamily> numbers = {
      {"normal", Make(1000, [](size_t i) { return std::to_string(i * 1000 + 7) + "." + Two(i % 100); })},
      {"grouped", Make(1000, [](size_t i) { return std::to_string(i + 1) + ",234,567.89"; })},
      {"decimal_comma", Make(1000, [](size_t i) { return std::to_string(i + 1) + ".234,5" + std::to_string(i % 10); })},
      {"boolean", Make(1000, [](size_t i) { return i % 2 ? "Yes" : "no"; })},
      {"hex", Make(1000, [](size_t i) {
         char b[24];
         // Hex digits of i + 1 followed by a literal A: i = 0 gives "1A", i = 9 gives "AA".
         std::snprintf(b, sizeof b, "%zXA", i + 1);
         return std::string(b);
       })},
      {"dollar", Make(1000, [](size_t i) { return std::string("$") + std::to_string(i) + ".50"; })},
  };
  TNumberFormatParser numberParser(RegionalSettings::English());
  double slowestNumber = 1e300;
  for (NumberFamily& f : numbers) {
    const auto& v = f.values;
    double detect = PerSecond([&](size_t i) { return static_cast<size_t>(numberParser.DetectNumberFormat(v[i % v.size()])); });
    // As with dates, the format is detected from the first value only and reused for every
    // rewrite.
    TNumberFormat format = numberParser.DetectNumberFormat(v[0]);
    std::string out;
    // The output string is reused across calls, and its size after each rewrite is what the sink
    // adds.
    double rewrite = PerSecond([&](size_t i) {
      numberParser.RewriteNumberTo(out, v[i % v.size()], format, "SQL");
      return out.size();
    });
    std::printf("number %s detect: %.0f values/s\n", f.label, detect);
    std::printf("number %s rewrite: %.0f values/s\n", f.label, rewrite);
    // Unlike the date loop, every number family, boolean and hex included, can set the slowest
    // figure.
    if (rewrite < slowestNumber) slowestNumber = rewrite;
  }
  std::printf("number rewrite slowest family: %.0f values/s\n", slowestNumber);
  // Printed last, so the final line is the headline the opening comment names.
  std::printf("date rewrite slowest family: %.0f values/s\n", slowestRewrite);
  return 0;
}
