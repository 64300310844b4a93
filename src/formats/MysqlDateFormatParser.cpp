#include "formats/MysqlDateFormatParser.h"

#include "platform/Text.h"

namespace veltrastor {

namespace {

void ReplaceEvery(std::string& s, std::string_view from, std::string_view to) {
  size_t pos = 0;
  while ((pos = s.find(from, pos)) != std::string::npos) {
    s.replace(pos, from.size(), to);
    pos += to.size();
  }
}

}  // namespace

TMysqlDateFormatParser::TMysqlDateFormatParser(const RegionalSettings& rs)
    : TDateFormatParser(rs, DeferInit{}) {
  Initialize();
}

std::string TMysqlDateFormatParser::TranslateFormat(std::string_view format) const {
  std::string s(format);
  static constexpr std::pair<const char*, const char*> kCodes[] = {
      {"yyyy", "%Y"}, {"yy", "%y"}, {"mm", "%m"},   {"mon", "%M"}, {"dy", "%w"}, {"dd", "%d"},
      {"hh24", "%H"}, {"hh", "%h"}, {"mi", "%i"},   {"ss", "%s"},  {"AM", "%p"}};
  for (const auto& [from, to] : kCodes) ReplaceEvery(s, from, to);
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    if (s[i] == 'f') {
      while (i < s.size() && s[i] == 'f') ++i;
      out += "%f";
    } else {
      out += s[i++];
    }
  }
  ReplaceEvery(out, "%%f", "%f");
  return out;
}

void TMysqlDateFormatParser::InitSpecialFormats() {
  specialFormats_.clear();
  for (const TDateFormatEntry& e : TDateFormatDetector::Catalogue())
    if (UpperCase(e.formatName).find("TZR") != std::string::npos) specialFormats_.push_back(e.formatName);
  for (const char* f : {"yyyy-mm-dd hh24:mi:ss.fffffff", "yyyy/mm/dd AM hh:mi:ss", "yyyy-mm-dd AM hh:mi:ss",
                        "dy, dd mon yyyy"})
    specialFormats_.push_back(f);
}

void TMysqlDateFormatParser::RewriteSpecialValue() {
  std::string& v = currentValue_;
  const std::string& f = effectiveFormat_;
  if (f == "yyyy-mm-dd hh24:mi:ss.fffffff") {
    // MySQL reads at most six fraction digits.
    if (!v.empty()) v.pop_back();
  } else if (f == "yyyy-mm-dd hh24:mi:ss.fffffff TZR") {
    StripTimeZone();
    v = Trim(v);
    if (!v.empty()) v.pop_back();
  } else if (f == "yyyy/mm/dd AM hh:mi:ss" || f == "yyyy-mm-dd AM hh:mi:ss") {
    // The marker moves from between date and time to the end, where %p reads it.
    size_t first = v.find(' ');
    if (first == std::string::npos) return;
    size_t next = v.find(' ', first + 1);
    if (next == std::string::npos) return;
    std::string marker = v.substr(first + 1, next - first - 1);
    v.erase(first, 1 + marker.size());
    v += ' ';
    v += marker;
  } else if (f == "dy mon dd hh24:mi:ss TZR yyyy") {
    // "Mon Jan 02 15:04:05 +0700 2006" -> "Mon Jan 02 15:04:05 2006 +0700": the year moves
    // before the zone, which StripTimeZone then removes from the end.
    std::string t = TrimRight(v);
    size_t yearBlank = t.find_last_of(" \t");
    if (yearBlank == std::string::npos) return;
    std::string year = t.substr(yearBlank + 1);
    std::string rest = TrimRight(std::string_view(t).substr(0, yearBlank));
    size_t zoneBlank = rest.find_last_of(" \t");
    if (zoneBlank == std::string::npos) return;
    std::string zone = rest.substr(zoneBlank + 1);
    rest.resize(zoneBlank + 1);
    v = rest + year + " " + zone;
  }
}

void TMysqlDateFormatParser::CleanValue() {
  TranslateMonthNames();
  TranslateAmPm();
  UnwrapIsoDate();
  StripTimeZone();
  // An ISODate's own "Z" has no place in its conversion format (GetDestDateFormat).
  if (effectiveFormat_.find("ISODate") != std::string::npos) StripTrailingZ();
  StripDayOfWeek();
}

std::string TMysqlDateFormatParser::GetDestDateFormat(std::string_view format, int) const {
  std::string s = NormalizeFormatName(format);
  ReplaceEvery(s, "Excel DateTime", "%Y-%m-%d %H:%i:%s");
  ReplaceEvery(s, "Excel Date", "%Y-%m-%d");
  ReplaceEvery(s, "Excel Time", "%H:%i:%s");
  ReplaceEvery(s, "%p %h:%i:%s", "%h:%i:%s %p");
  // Offsets, "GMT"/"UTC" and weekday names are removed from the values by CleanValue.
  for (const char* gone : {" TZR", "TZR", "GMT,", " GMT", "GMT", "%w,", "%w "}) ReplaceEvery(s, gone, "");
  // MySQL reads %p only after a 12-hour code: "hh24:mi:ss AM" values are on the 12-hour clock.
  if (s.find("%p") != std::string::npos) ReplaceEvery(s, "%H", "%h");
  return Trim(s);
}

void RegisterMysqlDateFormatParser() {
  TRttiUtil::RegisterClassType(QualifiedClassName("Mysql", "DateFormatParser"), [] {
    return std::unique_ptr<TObject>(std::make_unique<TMysqlDateFormatParser>(DefaultRegionalSettings()));
  });
}

}  // namespace veltrastor
