/*
 * Adapts the base date parser to DBF values. InitSpecialFormats lists the layouts needing
 * reshaping. RewriteSpecialValue rewrites, in place, the base's currentValue_ according to
 * effectiveFormat_, putting date parts year first with "-" between them and keeping any time after
 * a blank; where a branch checks the length, a value of another length is left as it was.
 * CleanValue runs the base's cleaning steps in a fixed order, and TranslateFormat converts the
 * neutral notation into this one.
 */
#include "formats/DBFDateFormatParser.h"

#include "platform/Text.h"

namespace veltrastor {

namespace {

std::string Before(const std::string& s, std::string_view x) {
  size_t p = s.find(x);
  return p == std::string::npos ? s : s.substr(0, p);
}

std::string After(const std::string& s, std::string_view x) {
  size_t p = s.find(x);
  return p == std::string::npos ? std::string() : s.substr(p + x.size());
}

// Characters `from`..`to` (1-based, inclusive), clipped to the text.
std::string Chars(const std::string& s, size_t from, size_t to) {
  // to past the end is clipped by substr: Chars("2020", 3, 8) gives "20". A start past the end
  // gives "".
  if (from > s.size()) return {};
  return s.substr(from - 1, to - from + 1);
}

std::string ReplaceChars(std::string s, char from, char to) {
  for (char& c : s)
    if (c == from) c = to;
  return s;
}

// "d.m.y" (three "."-separated parts, more are ignored) as "y-m-d".
std::string DayMonthYearToIso(const std::string& date) {
  // "31.12.2020." gives parts "31", "12", "2020" and returns "2020-12-31". With only "31.12", the
  // third part is empty: "-12-31".
  std::string parts[3];
  size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    size_t dot = date.find('.', start);
    parts[i] = date.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (dot == std::string::npos) {
      start = date.size();
    } else {
      start = dot + 1;
    }
  }
  return parts[2] + "-" + parts[1] + "-" + parts[0];
}

}  // namespace

// Initialize runs once this object is fully built, so any virtual calls it makes reach this
// class's overrides.
TDBFDateFormatParser::TDBFDateFormatParser(const RegionalSettings& rs) : TDateFormatParser(rs, DeferInit{}) {
  Initialize();
}

std::string TDBFDateFormatParser::TranslateFormat(std::string_view format) const {
  // "hh24" is replaced before the 'f's: "hh24:mi:ss.fff" -> "hh:mi:ss.nnn".
  return ReplaceChars(ReplaceAll(format, "hh24", "hh"), 'f', 'n');
}

void TDBFDateFormatParser::InitSpecialFormats() {
  specialFormats_ = {"yyyy.mm.dd",
                     "dd.mm.yyyy",
                     "yyyymmdd",
                     "yyyymm",
                     "yymmdd",
                     "dd/mm/yy",
                     "dd.mm.yy",
                     "dd-mm-yy",
                     "yy.mm.dd",
                     "yy/mm/dd",
                     "dd mon yy",
                     "mon dd, yy",
                     "yyyy-mm-ddThh24:mi:ss.fff",
                     "mm.dd.yyyy hh24.mi.ss",
                     "dd.mm.yyyy hh24:mi:ss",
                     "yyyy_mm_dd_hh24:mi:ss",
                     "yyyymmdd hh24:mi:ss",
                     "yyyy-mm-dd-hh24.mi.ss.ffffff",
                     "yyyy-mm-dd hh24.mi.ss.ff",
                     "yyyy.mm.dd hh24:mi:ss.fff",
                     "yyyymmddhh24miss",
                     "dd.mm.yyyy.",
                     "dd.mm.yyyy. hh24:mi:ss",
                     "yyyy:mm:dd",
                     "yyyy:mm:dd hh24:mi:ss",
                     "yyyy:mm:dd hh24:mi:ssTZR",
                     "dy mon dd hh24:mi:ss TZR yyyy"};
}

void TDBFDateFormatParser::RewriteSpecialValue() {
  std::string& v = currentValue_;
  const std::string& f = effectiveFormat_;
  const size_t L = v.size();
  if (f == "yyyy.mm.dd" || f == "dd.mm.yyyy") {
    v = ReplaceChars(v, '.', '-');
  } else if (f == "yyyymmdd") {
    // "20201231" -> "2020-12-31".
    if (L == 8) v = Chars(v, 1, 4) + "-" + Chars(v, 5, 6) + "-" + Chars(v, 7, 8);
  } else if (f == "yyyymm") {
    // No length check here: "202012" -> "2020-12-01".
    v = Chars(v, 1, 4) + "-" + Chars(v, 5, 6) + "-01";
  } else if (f == "yymmdd") {
    if (L == 6) v = Chars(v, 1, 2) + "-" + Chars(v, 3, 4) + "-" + Chars(v, 5, 6);
  } else if (f == "dd/mm/yy" || f == "dd.mm.yy" || f == "dd-mm-yy") {
    // "31/12/20": characters 7-8, 4-5 and 1-2 give "20-12-31".
    if (L == 8) v = Chars(v, 7, 8) + "-" + Chars(v, 4, 5) + "-" + Chars(v, 1, 2);
  } else if (f == "yy.mm.dd") {
    if (L == 8) v = ReplaceChars(v, '.', '-');
  } else if (f == "yy/mm/dd") {
    if (L == 8) v = ReplaceChars(v, '/', '-');
  } else if (f == "dd mon yy") {
    if (L >= 9) {
      std::string afterFirst = After(v, " ");
      // "05 JAN 21" (L=9): the last two characters, the word after the first blank, then the first
      // word give "21 JAN 05".
      v = v.substr(L - 2) + " " + Trim(Before(afterFirst, " ")) + " " + Trim(Before(v, " "));
    }
  } else if (f == "mon dd, yy") {
    if (L >= 9) {
      std::string afterFirst = After(v, " ");
      // "JAN 05, 21": the text after the comma, the first word, then the day before the comma give
      // "21 JAN 05".
      v = Trim(After(v, ",")) + " " + Trim(Before(v, " ")) + " " + Trim(Before(afterFirst, ","));
    }
  } else if (f == "yyyy-mm-ddThh24:mi:ss.fff") {
    v = ReplaceChars(v, 'T', ' ');
  } else if (f == "mm.dd.yyyy hh24.mi.ss") {
    if (v.find(' ') != std::string::npos)
      v = ReplaceChars(Before(v, " "), '.', '/') + " " + ReplaceChars(After(v, " "), '.', ':');
  } else if (f == "dd.mm.yyyy hh24:mi:ss" || f == "dd.mm.yyyy. hh24:mi:ss") {
    if (v.find(' ') != std::string::npos) v = DayMonthYearToIso(Before(v, " ")) + " " + After(v, " ");
  } else if (f == "yyyymmdd hh24:mi:ss") {
    if (v.find(' ') != std::string::npos) {
      std::string date = Before(v, " ");
      v = Chars(date, 1, 4) + "-" + Chars(date, 5, 6) + "-" + Chars(date, 7, 8) + " " + After(v, " ");
    }
  } else if (f == "yyyy_mm_dd_hh24:mi:ss") {
    // The first two underscores become '-' and the third a blank: "2020_12_31_23:59:58" ->
    // "2020-12-31 23:59:58". Fewer underscores stop the loop early.
    for (char to : {'-', '-', ' '}) {
      size_t p = v.find('_');
      if (p == std::string::npos) break;
      v[p] = to;
    }
  } else if (f == "yyyy-mm-dd-hh24.mi.ss.ffffff") {
    // Character 11 (the '-' after the date) becomes a blank: "2020-12-31-23.59.58.123456" ->
    // "2020-12-31 23.59.58.123456".
    if (L >= 19) v = Chars(v, 1, 10) + " " + v.substr(11);
  } else if (f == "yyyy-mm-dd hh24.mi.ss.ff") {
    // Keeps "yyyy-mm-dd hh.mi.ss" and drops the fraction.
    if (L >= 22) v = Chars(v, 1, 19);
  } else if (f == "yyyy.mm.dd hh24:mi:ss.fff") {
    if (L >= 22) v = ReplaceChars(Chars(v, 1, 19), '.', '-');
  } else if (f == "yyyymmddhh24miss") {
    if (L == 14)
      v = Chars(v, 1, 4) + "-" + Chars(v, 5, 6) + "-" + Chars(v, 7, 8) + " " + Chars(v, 9, 10) + ":" +
          Chars(v, 11, 12) + ":" + Chars(v, 13, 14);
  } else if (f == "dd.mm.yyyy.") {
    v = DayMonthYearToIso(v);
  } else if (f == "yyyy:mm:dd") {
    v = ReplaceChars(v, ':', '-');
  } else if (f == "yyyy:mm:dd hh24:mi:ss" || f == "yyyy:mm:dd hh24:mi:ssTZR") {
    if (v.find(' ') != std::string::npos) v = ReplaceChars(Before(v, " "), ':', '-') + " " + After(v, " ");
  } else if (f == "dy mon dd hh24:mi:ss TZR yyyy") {
    if (L >= 19) {
      // The last four characters are taken as the year. The last eight of the remaining head are
      // taken as the time; its first occurrence there becomes a blank, and the time goes after the
      // year.
      std::string year = v.substr(L - 4);
      std::string rest = v.substr(0, L - 5 - 6);
      std::string time = rest.size() >= 8 ? rest.substr(rest.size() - 8) : rest;
      size_t p = rest.find(time);
      if (p != std::string::npos) rest.replace(p, time.size(), " ");
      v = rest + year + " " + time;
    }
  }
}

void TDBFDateFormatParser::CleanValue() {
  TranslateMonthNames();
  TranslateAmPm();
  UnwrapIsoDate();
  StripTimeZone();
  StripTrailingZ();
  StripFraction();
  ReplaceTWithBlank();
  StripDayOfWeek();
}

// The factory makes a new parser with DefaultRegionalSettings on every creation.
void RegisterDBFDateFormatParser() {
  TRttiUtil::RegisterClassType(QualifiedClassName("DBF", "DateFormatParser"), [] {
    return std::unique_ptr<TObject>(std::make_unique<TDBFDateFormatParser>(DefaultRegionalSettings()));
  });
}

}  // namespace veltrastor
