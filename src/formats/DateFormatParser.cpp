/*
 * Text dates take two paths here. PrepareValue cleans one value for the target's own conversion:
 * it turns the user's format into a neutral name and its traits each time the format changes,
 * detects each value under "detect per record", narrows a merged target key to one member, applies
 * the special or Excel rewrite and then the kind's CleanValue steps, all on currentValue_.
 * TryDecodeEntry instead matches a catalogue expression and builds a DateTime from its capture
 * groups by the entry's group tokens. Initialize must run once the kind's overrides are in force,
 * because it builds the target keys, format list and traits through TranslateFormat and
 * InitSpecialFormats.
 */
#include "formats/DateFormatParser.h"

#include <charconv>
#include <cmath>

#include "formats/ValueConvertError.h"
#include "platform/NumberFormat.h"
#include "platform/Text.h"

namespace veltrastor {

namespace {

// Index i is month i+1. The keys are lower case and are compared with SameText, so "JAN" and "Jan"
// match too.
const char* const kEnglishMonthKeys[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                           "jul", "aug", "sep", "oct", "nov", "dec"};
const char* const kEnglishLongMonths[12] = {"january", "february", "march",     "april",
                                            "may",     "june",     "july",      "august",
                                            "september", "october", "november", "december"};

bool Contains(std::string_view s, std::string_view what) { return s.find(what) != std::string_view::npos; }

bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// An empty `from` replaces nothing, so an empty local designator or month name leaves the value as
// it is.
bool ReplaceFirst(std::string& s, std::string_view from, std::string_view to) {
  if (from.empty()) return false;
  size_t pos = s.find(from);
  if (pos == std::string::npos) return false;
  s.replace(pos, from.size(), to);
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The whole trimmed text must be the number: " 07 " gives 7, while "7a", "" or a value out of int
// range give the fallback.
int ToInt(std::string_view s, int fallback) {
  s = TrimView(s);
  int v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || s.empty()) return fallback;
  return v;
}

// The trailing time-zone offset: a sign (or white space before it), an hour, an optional
// ":" and optional minutes, at the end of the value.
constexpr const char* kTimeZonePattern =
    "(?:[+-]|(?<=[\\t\\n\\v\\f\\r ]))(2[0-4]|1[0-9]|0?[0-9]):?([0-5]?[0-9])?$";
// A fraction of a second at the end, optionally followed by an AM/PM marker.
constexpr const char* kFractionPattern =
    "([:.])([0-9]{1,9})[\\t\\n\\v\\f\\r ]?[AaPp]?[Mm]?$";

}  // namespace

// ---------------------------------------------------------------------------------------
// TDateLocaleTranslator

TDateLocaleTranslator::TDateLocaleTranslator(const RegionalSettings& rs)
    : am_(rs.timeAMString), pm_(rs.timePMString) {
  // The loops below index both lists from 0 to 11, so the settings are expected to hold twelve
  // names each.
  localMonths_.assign(rs.shortMonthNames.begin(), rs.shortMonthNames.end());
  localLongMonths_.assign(rs.longMonthNames.begin(), rs.longMonthNames.end());
}

bool TDateLocaleTranslator::IsLocalAmPm(std::string_view value) const {
  // Empty designators are tested first because Contains with an empty needle would report a match
  // at position 0.
  return (!am_.empty() && Contains(value, am_)) || (!pm_.empty() && Contains(value, pm_));
}

void TDateLocaleTranslator::LocalAmPmToEnglish(std::string& value) const {
  // AM is replaced before PM, each at its first case-sensitive occurrence only.
  ReplaceFirst(value, am_, "AM");
  ReplaceFirst(value, pm_, "PM");
}

// A local name that already is the English key but for letter case ("Jan") needs no
// translation: the target reads month names in any case.
bool TDateLocaleTranslator::HasLocalMonthName(std::string_view value) const {
  for (size_t i = 0; i < 12; ++i) {
    const std::string& m = localMonths_[i];
    // Empty short names are skipped for the same reason as in IsLocalAmPm: an empty name is found
    // in every value.
    if (!m.empty() && !SameText(m, kEnglishMonthKeys[i]) && Contains(value, m)) return true;
  }
  return false;
}

void TDateLocaleTranslator::LocalMonthsToEnglish(std::string& value) const {
  // The English key written in is lower case ("jan"). An empty local name replaces nothing because
  // ReplaceFirst refuses an empty search text.
  for (size_t i = 0; i < 12; ++i)
    if (!SameText(localMonths_[i], kEnglishMonthKeys[i])) ReplaceFirst(value, localMonths_[i], kEnglishMonthKeys[i]);
}

// Tried in order: an exact long name (local or English), then a value starting with a local short
// name, then the first three letters against the English keys. "Sept." loses its dot, matches no
// long name, and its prefix "Sep" gives 9 unless a local short name matched first.
int TDateLocaleTranslator::MonthNameToNumber(std::string_view text) const {
  std::string_view t = TrimView(text);
  if (!t.empty() && t.back() == '.') t.remove_suffix(1);
  if (t.empty()) return 0;
  for (int i = 0; i < 12; ++i)
    if (SameText(t, localLongMonths_[static_cast<size_t>(i)]) || SameText(t, kEnglishLongMonths[i]))
      return i + 1;
  for (int i = 0; i < 12; ++i) {
    const std::string& local = localMonths_[static_cast<size_t>(i)];
    if (!local.empty() && t.size() >= local.size() && SameText(t.substr(0, local.size()), local))
      return i + 1;
  }
  // Text shorter than three letters cannot match an English key and gives 0.
  for (int i = 0; i < 12; ++i)
    if (t.size() >= 3 && SameText(t.substr(0, 3), kEnglishMonthKeys[i])) return i + 1;
  return 0;
}

// PM is tested before AM, and the single letters "P" and "A" count. Empty or other text gives
// nullopt, and the decoder then leaves the hour as written.
std::optional<bool> TDateLocaleTranslator::IsPmMarker(std::string_view marker) const {
  std::string_view m = TrimView(marker);
  if (SameText(m, "PM") || SameText(m, "P") || (!pm_.empty() && SameText(m, pm_))) return true;
  if (SameText(m, "AM") || SameText(m, "A") || (!am_.empty() && SameText(m, am_))) return false;
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------
// TDateFormatParser

TDateFormatParser::TDateFormatParser(const RegionalSettings& rs)
    : TDateFormatParser(rs, DeferInit{}) {
  // The base constructor's virtual calls reach only the generic overrides. Subclasses therefore
  // construct through DeferInit and call Initialize themselves.
  Initialize();
}

// Only the two cleaning expressions are compiled here. The format tables, the format list and the
// traits stay empty until Initialize.
TDateFormatParser::TDateFormatParser(const RegionalSettings& rs, DeferInit)
    : rs_(rs),
      translator_(rs),
      timeZone_(kTimeZonePattern, 0, true),
      fraction_(kFractionPattern, 0, true) {}

TDateFormatParser::~TDateFormatParser() = default;

// Catalogue entries are grouped by their translated name, upper-cased. A target key keeps the
// spelling of its first entry and the neutral name of its last, and targetMembers_ records every
// entry merged into the key, in catalogue order.
void TDateFormatParser::Initialize() {
  const auto& catalogue = TDateFormatDetector::Catalogue();
  for (const TDateFormatEntry& e : catalogue) {
    std::string key = TranslateFormat(e.formatName);
    std::string upper = UpperCase(key);
    auto it = targetIndex_.find(upper);
    // The entry's catalogue index is taken from its position in the vector, because the loop walks
    // the vector by reference.
    size_t entryIndex = static_cast<size_t>(&e - catalogue.data());
    if (it != targetIndex_.end()) {
      // Keys equal but for letter case merge: the first keeps its place, the later name wins.
      targetFormats_[it->second].second = e.formatName;
      targetMembers_[it->second].push_back(entryIndex);
    } else {
      targetIndex_.emplace(std::move(upper), targetFormats_.size());
      targetFormats_.emplace_back(std::move(key), e.formatName);
      targetMembers_.push_back({entryIndex});
    }
  }
  // This must come before the traits loop, because ComputeTraits marks a format as special only
  // when it is already in specialFormats_.
  InitSpecialFormats();
  formatList_.clear();
  formatList_.push_back(kAutoDetect);
  for (const auto& [key, name] : targetFormats_) formatList_.push_back(key);
  catalogueTraits_.clear();
  for (const TDateFormatEntry& e : catalogue) catalogueTraits_.push_back(ComputeTraits(e.formatName));
}

std::string TDateFormatParser::TranslateFormat(std::string_view format) const {
  // In the generic kind, a neutral name is its own target notation.
  return std::string(format);
}

std::string TDateFormatParser::DetectAndTranslate(std::string_view value) {
  std::string translated = TranslateFormat(DetectValueFormat(value));
  // The comparison ignores case, so the detector's "Cannot Detect" is caught and the translated
  // default format takes its place.
  if (SameText(translated, "CANNOT DETECT")) return DefaultFormat();
  return translated;
}

std::string TDateFormatParser::GetDestDateFormat(std::string_view format, int) const {
  return std::string(format);
}

std::optional<std::string> TDateFormatParser::TargetFormatName(std::string_view targetFormat) const {
  // The answer is the neutral name merged into the key last.
  auto it = targetIndex_.find(UpperCase(targetFormat));
  if (it == targetIndex_.end()) return std::nullopt;
  return targetFormats_[it->second].second;
}

void TDateFormatParser::ClearCaches() {
  monthCache_.clear();
  amPmCache_.clear();
}

// The traits are plain substring tests on the name and are case-sensitive, except "MON". For
// example, "hh24:mi:ss.fff" sets fraction through its "f", and "dy, dd mon yyyy" sets dy, dyComma
// and mon.
TDateFormatParser::Traits TDateFormatParser::ComputeTraits(std::string_view f) const {
  Traits t;
  for (const std::string& s : specialFormats_)
    if (s == f) t.special = true;
  t.excel = f == "Excel DateTime" || f == "Excel Date" || f == "Excel Time";
  t.mon = Contains(UpperCase(f), "MON");
  t.am = Contains(f, "AM");
  t.isoDate = Contains(f, "ISODate");
  t.tzr = Contains(f, "TZR");
  t.fraction = Contains(f, "f");
  t.dy = Contains(f, "dy");
  t.dyComma = Contains(f, "dy,");
  return t;
}

// An empty value comes back unchanged and leaves the resolved format untouched. The format is
// resolved again only when it differs from the last one seen. IndexOfName ignores case, so the
// catalogue traits are reused only when the names match exactly, and are computed otherwise.
const std::string& TDateFormatParser::PrepareValue(std::string_view value, std::string_view format) {
  currentValue_.assign(value);
  if (value.empty()) return currentValue_;
  if (!haveUserFormat_ || format != userFormat_) {
    // Resolved once per format; a column keeps its format for the whole run.
    userFormat_.assign(format);
    haveUserFormat_ = true;
    perRecord_ = SameText(format, kDetectPerRecord);
    members_ = nullptr;
    if (!perRecord_) {
      auto it = targetIndex_.find(UpperCase(format));
      // members_ is set only for a key that merged more than one entry. For a single-entry key the
      // effective format is already that entry's name.
      if (it != targetIndex_.end() && targetMembers_[it->second].size() > 1) members_ = &targetMembers_[it->second];
      effectiveFormat_ = it != targetIndex_.end() ? targetFormats_[it->second].second : std::string(format);
      int idx = TDateFormatDetector::IndexOfName(effectiveFormat_);
      traits_ = idx >= 0 && TDateFormatDetector::Catalogue()[static_cast<size_t>(idx)].formatName ==
                                effectiveFormat_
                    ? catalogueTraits_[static_cast<size_t>(idx)]
                    : ComputeTraits(effectiveFormat_);
    }
  }
  if (perRecord_) {
    // Each value is detected on its own. An undetected value gets "Cannot Detect" and all-false
    // traits, so the trait-driven cleaning steps leave it alone.
    int idx = detector_.DetectIndex(value);
    if (idx < 0) {
      effectiveFormat_.assign(kCannotDetect);
      traits_ = Traits{};
    } else {
      effectiveFormat_.assign(TDateFormatDetector::Catalogue()[static_cast<size_t>(idx)].formatName);
      traits_ = catalogueTraits_[static_cast<size_t>(idx)];
    }
  }
  // This runs before the special and Excel steps so that they see the member's traits.
  if (members_ != nullptr) ResolveMergedFormat(value);
  if (traits_.special)
    RewriteSpecialValue();
  else if (traits_.excel)
    ExcelConversion();
  CleanValue();
  return currentValue_;
}

// A target key that stands for several catalogue names (MySQL's "%Y-%m-%d %H:%i:%s.%f" for
// every fraction length) resolves, per value, to the member whose layout the value has, so
// that the rewrite of that layout (seven fraction digits cut to six) still applies.
void TDateFormatParser::ResolveMergedFormat(std::string_view value) {
  // Matching runs on the prepared copy (trimmed, upper-cased, unquoted) and takes the first
  // member, in catalogue order, that matches. When none matches, the effective format and traits
  // stay as the previous value left them.
  TDateFormatDetector::PrepareForMatch(value, decodeScratch_);
  for (size_t i : *members_) {
    if (detector_.EntryRegex(i).Search(decodeScratch_)) {
      const std::string& name = TDateFormatDetector::Catalogue()[i].formatName;
      if (name != effectiveFormat_) {
        effectiveFormat_.assign(name);
        traits_ = catalogueTraits_[i];
      }
      return;
    }
  }
}

// The number is read under the regional settings. The range bounds are computed once, from
// 0001-01-01 up to but excluding 10000-01-01.
void TDateFormatParser::ExcelConversion() {
  std::optional<double> number = TryStrToFloat(currentValue_, rs_);
  if (!number || !std::isfinite(*number)) {
    throw ValueConvertError("'" + currentValue_ + "' is not a day number (date format \"" +
                            effectiveFormat_ + "\")");
  }
  static const double kMin = DaysFromCivil(1, 1, 1);
  static const double kMax = DaysFromCivil(10000, 1, 1);
  if (*number < kMin || *number >= kMax) {
    throw ValueConvertError("'" + FloatToStr(*number, RegionalSettings::English()) +
                            "' is not a valid date and time");
  }
  DateTime dt = FromDayNumber(*number);
  // A '.' or the regional decimal separator marks a time part: "45000" becomes an ISO date and
  // "45000.5" an ISO date-time.
  bool hasFraction = currentValue_.find('.') != std::string::npos ||
                     currentValue_.find(rs_.decimalSeparator) != std::string::npos;
  // The target's conversion formats are fixed ("%H:%i:%s"), so the separators are too.
  if (*number < 1) {
    // Any number below 1, zero and negatives included, keeps only what follows the first 11
    // characters of the ISO date-time text.
    std::string iso = IsoDateTime(dt);
    currentValue_.assign(iso, 11, std::string::npos);
  } else if (hasFraction) {
    currentValue_ = IsoDateTime(dt);
  } else {
    currentValue_ = IsoDate(dt);
  }
}

// The caches hold the effective formats under which local names were seen, and are searched
// linearly.
bool TDateFormatParser::InCache(const std::vector<std::string>& cache) const {
  for (const std::string& f : cache)
    if (f == effectiveFormat_) return true;
  return false;
}

// Once a format has shown a local month name, later values under that format are translated
// without the check or the mon trait. The cache is emptied by ClearCaches and DetectValueFormat.
void TDateFormatParser::TranslateMonthNames() {
  if (InCache(monthCache_)) {
    translator_.LocalMonthsToEnglish(currentValue_);
  } else if (traits_.mon && translator_.HasLocalMonthName(currentValue_)) {
    monthCache_.push_back(effectiveFormat_);
    translator_.LocalMonthsToEnglish(currentValue_);
  }
}

// This uses the same caching as TranslateMonthNames, keyed on the AM/PM trait and designators.
void TDateFormatParser::TranslateAmPm() {
  if (InCache(amPmCache_)) {
    translator_.LocalAmPmToEnglish(currentValue_);
  } else if (traits_.am && translator_.IsLocalAmPm(currentValue_)) {
    amPmCache_.push_back(effectiveFormat_);
    translator_.LocalAmPmToEnglish(currentValue_);
  }
}

// The positions found in the upper-cased copy are applied to the original value, and 9 is the
// length of `ISODATE("`. `ISODate("2020-01-02T03:04:05Z")` becomes `2020-01-02T03:04:05Z`. A
// missing opening or closing part leaves the value unchanged.
void TDateFormatParser::UnwrapIsoDate() {
  if (!traits_.isoDate) return;
  // The wrapper is found in any letter case, as detection finds it.
  std::string upper = UpperCase(currentValue_);
  size_t open = upper.find("ISODATE(\"");
  if (open == std::string::npos) return;
  size_t start = open + 9;
  size_t close = currentValue_.find("\")", start);
  if (close == std::string::npos) return;
  currentValue_ = currentValue_.substr(start, close - start);
}

void TDateFormatParser::StripTimeZone() {
  if (!traits_.tzr && !traits_.isoDate) return;
  // The offset found is erased: "2020-01-02 03:04:05+02:00" loses "+02:00". The regular expression
  // also accepts an hour after white space with no sign.
  if (timeZone_.Search(currentValue_)) {
    size_t start = timeZone_.MatchStart();
    currentValue_.erase(start, timeZone_.MatchEnd() - start);
  }
  if (EndsWith(currentValue_, "GMT")) currentValue_.resize(currentValue_.find("GMT"));
  if (EndsWith(currentValue_, "UTC")) currentValue_.resize(currentValue_.find("UTC"));
}

void TDateFormatParser::StripTrailingZ() {
  // Only one trailing upper-case 'Z' is removed, whatever the traits.
  if (!currentValue_.empty() && currentValue_.back() == 'Z') currentValue_.pop_back();
}

// Only the separator and its digits are erased, so a following marker stays: "03:04:05.123 PM"
// becomes "03:04:05 PM".
void TDateFormatParser::StripFraction() {
  if (!traits_.fraction && !traits_.isoDate) return;
  if (!fraction_.Search(currentValue_)) return;
  size_t start = fraction_.MatchStart();
  // A ":" only introduces a fraction after hours, minutes and seconds ("hh:mi:ss:fff");
  // otherwise it is the seconds of a value written without a fraction.
  if (fraction_.Group(1) == ":") {
    // The colon of the match itself is not counted. "03:04:05:123" has two colons before the match
    // and loses ":123", while "03:04:05" matches ":05" with one colon before it and is kept.
    size_t colons = 0;
    for (size_t i = 0; i < start; ++i) colons += currentValue_[i] == ':';
    if (colons < 2) return;
  }
  currentValue_.erase(start, 1 + fraction_.Group(2).size());
}

void TDateFormatParser::ReplaceTWithBlank() {
  // Only the "T" that joins a date to its time; the letter inside a month or weekday name
  // ("Tue", "OCT") stays.
  for (size_t i = 1; i + 1 < currentValue_.size(); ++i) {
    // Only the first such 'T' changes: "2020-01-02T03:04" becomes "2020-01-02 03:04".
    if (currentValue_[i] == 'T' && IsDigit(currentValue_[i - 1]) && IsDigit(currentValue_[i + 1])) {
      currentValue_[i] = ' ';
      return;
    }
  }
}

// Everything up to and including the first separator is dropped, a comma when the name has "dy,"
// and a blank otherwise: "Tue, 02 Jan 2020" becomes "02 Jan 2020". A value with no separator is
// emptied.
void TDateFormatParser::StripDayOfWeek() {
  if (!traits_.dy) return;
  char sep = traits_.dyComma ? ',' : ' ';
  size_t pos = currentValue_.find(sep);
  if (pos == std::string::npos) {
    currentValue_.clear();
    return;
  }
  currentValue_ = Trim(std::string_view(currentValue_).substr(pos + 1));
}

std::string TDateFormatParser::NormalizeFormatName(std::string_view format) const {
  // Any name containing ISODATE, in any case, maps to the ISO layout in the kind's notation.
  if (Contains(UpperCase(format), "ISODATE")) return TranslateFormat("yyyy-mm-ddThh24:mi:ss.fffTZR");
  return TranslateFormat(format);
}

std::string TDateFormatParser::DetectValueFormat(std::string_view value) {
  // Each detection starts with empty month and AM/PM caches.
  ClearCaches();
  return detector_.Detect(value);
}

std::string TDateFormatParser::DefaultFormat() const { return TranslateFormat("yyyy-mm-dd hh24:mi:ss"); }

// Every non-empty value other than "N/A" is detected, and the last one detected decides. Rows too
// short for the column are skipped, and a column beyond the first row's width gives the default
// format.
std::string TDateFormatParser::DetectColumnFormat(const TSampleRows& rows, size_t column) {
  std::string result = DefaultFormat();
  if (rows.empty() || column >= rows.front().size()) return result;
  for (const auto& row : rows) {
    if (column >= row.size()) continue;
    const std::string& v = row[column];
    if (v.empty() || UpperCase(v) == "N/A") continue;
    result = DetectValueFormat(v);
  }
  if (SameText(result, kCannotDetect)) result = DefaultFormat();
  if (result != DefaultFormat()) result = TranslateFormat(result);
  return result;
}

// Unlike DetectColumnFormat, "N/A" is detected like any other value and the neutral name is
// returned untranslated. The upper-case "CANNOT DETECT" differs in case from the detector's
// answer, so callers compare without case, as TFileDateFormatMatcher does.
std::string TDateFormatParser::DetectColumnFormatRaw(const TSampleRows& rows, size_t column) {
  std::string result = "CANNOT DETECT";
  if (rows.empty() || column >= rows.front().size()) return result;
  for (const auto& row : rows) {
    if (column >= row.size()) continue;
    if (!row[column].empty()) result = DetectValueFormat(row[column]);
  }
  return result;
}

DateTime TDateFormatParser::DecodeValue(std::string_view value, std::string_view format) {
  std::string why;
  std::optional<DateTime> dt = TryDecodeValue(value, format, &why);
  if (!dt) throw ValueConvertError(why);
  return *dt;
}

std::optional<DateTime> TDateFormatParser::TryDecodeValue(std::string_view value, std::string_view format,
                                                          std::string* whyNot) {
  auto fail = [&](const std::string& why) -> std::optional<DateTime> {
    if (whyNot) *whyNot = why;
    return std::nullopt;
  };
  // The format name is looked up without regard to case.
  int idx = TDateFormatDetector::IndexOfName(format);
  if (idx < 0)
    return fail("'" + std::string(value) + "' cannot be decoded: \"" + std::string(format) + "\" is not a known date format");
  return TryDecodeEntry(value, static_cast<size_t>(idx), whyNot);
}

// There are three routes: the ISODate wrapper decodes its inner value, the Excel names decode a
// day number, and every other entry matches its expression and reads the capture groups.
std::optional<DateTime> TDateFormatParser::TryDecodeEntry(std::string_view value, size_t idx, std::string* whyNot) {
  auto fail = [&](const std::string& why) -> std::optional<DateTime> {
    if (whyNot) *whyNot = why;
    return std::nullopt;
  };
  // Built only on failure: decoding a good value allocates nothing.
  auto quoted = [value] { return "'" + std::string(value) + "'"; };
  const TDateFormatEntry& entry = TDateFormatDetector::Catalogue()[idx];

  if (entry.formatName == "ISODate") {
    // Decode what the wrapper holds.
    std::string inner(value);
    std::string upper = UpperCase(inner);
    size_t open = upper.find("ISODATE(\"");
    // When there is no opening part, close stays npos and the value fails as not a wrapper.
    size_t close = open == std::string::npos ? open : inner.find("\")", open + 9);
    if (close == std::string::npos) return fail(quoted() + " is not an ISODate(\"...\") value");
    inner = inner.substr(open + 9, close - open - 9);
    int innerIdx = detector_.DetectIndex(inner);
    // An inner value that is itself an ISODate wrapper is refused, so only one level of wrapper is
    // decoded.
    if (innerIdx < 0 || TDateFormatDetector::Catalogue()[static_cast<size_t>(innerIdx)].formatName == "ISODate")
      return fail(quoted() + " holds no date in a known format");
    return TryDecodeValue(inner, TDateFormatDetector::Catalogue()[static_cast<size_t>(innerIdx)].formatName, whyNot);
  }
  // All three Excel names decode the full day number, time part included, under the same range as
  // ExcelConversion.
  if (entry.formatName.rfind("Excel ", 0) == 0) {
    std::optional<double> number = TryStrToFloat(value, rs_);
    if (!number || !std::isfinite(*number) || *number < DaysFromCivil(1, 1, 1) ||
        *number >= DaysFromCivil(10000, 1, 1))
      return fail(quoted() + " is not a valid day number for date format \"" + entry.formatName + "\"");
    return FromDayNumber(*number);
  }

  // The groups are read from decodeScratch_, the upper-cased prepared copy. The month and AM/PM
  // lookups ignore case for this reason, and decodeScratch_ must not be reused until the loop
  // ends.
  TDateFormatDetector::PrepareForMatch(value, decodeScratch_);
  Regex& re = detector_.EntryRegex(idx);
  if (!re.Search(decodeScratch_))
    return fail(quoted() + " does not have the date format \"" + entry.formatName + "\"");

  // Parts the layout lacks keep these values, so a time-only layout decodes onto 1900-01-01.
  int year = 1900, month = 1, day = 1, hour = 0, minute = 0, second = 0, ms = 0;
  bool haveHour = false, haveMinute = false;
  std::optional<bool> pm;
  for (size_t i = 0; i < entry.groupTokens.size() && i < re.CaptureCount(); ++i) {
    // Capture groups are numbered from 1, so group i+1 pairs with token i.
    std::string_view g = TrimView(re.Group(static_cast<uint32_t>(i + 1)));
    switch (entry.groupTokens[i]) {
      case TDateToken::Year4: year = ToInt(g, 1900); break;
      case TDateToken::Year2: {
        // The two-digit year pivots as the target's own conversion does: 70-99 are 19xx.
        int yy = ToInt(g, 0);
        // For example, "69" gives 2069 and "70" gives 1970.
        year = yy < 70 ? 2000 + yy : 1900 + yy;
        break;
      }
      case TDateToken::Month:
      case TDateToken::Month2: month = ToInt(g, 1); break;
      case TDateToken::MonthWord: {
        month = translator_.MonthNameToNumber(g);
        if (month == 0)
          return fail(quoted() + " has no month name that is known (\"" + std::string(g) + "\"), date format \"" +
                      entry.formatName + "\"");
        break;
      }
      case TDateToken::Day:
      case TDateToken::Day2: day = ToInt(g, 1); break;
      case TDateToken::Hour:
        // Only the first hour group, and below the first minute group, is used. Later ones are
        // ignored.
        if (!haveHour) hour = ToInt(g, 0), haveHour = true;
        break;
      case TDateToken::Minute:
        if (!haveMinute) minute = ToInt(g, 0), haveMinute = true;
        break;
      case TDateToken::Second: second = ToInt(g, 0); break;
      case TDateToken::Fraction: {
        // Digits beyond milliseconds are cut; one or two digits are tenths and hundredths.
        int scaled = 0;
        // The first three digits are kept and right-padded with zeros: "5" gives 500 ms, "12"
        // gives 120 and "1234567" gives 123. An empty group gives 0.
        for (size_t k = 0; k < 3; ++k) scaled = scaled * 10 + (k < g.size() ? g[k] - '0' : 0);
        ms = scaled;
        break;
      }
      // A later AmPm group overwrites an earlier one. An unknown marker leaves the hour as
      // written.
      case TDateToken::AmPm: pm = translator_.IsPmMarker(g); break;
      case TDateToken::None: break;
    }
  }
  if (pm.has_value()) {
    // 12 AM is midnight, 12 PM is noon; an hour already past 12 is taken as it stands.
    if (*pm && hour < 12) hour += 12;
    if (!*pm && hour == 12) hour = 0;
  }
  DateTime dt;
  // Impossible combinations such as 30 February fail here with the format named in the reason.
  if (!TryEncodeDateTime(year, month, day, hour, minute, second, ms, dt))
    return fail(quoted() + " is not a valid date and time under the date format \"" + entry.formatName + "\"");
  return dt;
}

std::optional<DateTime> TDateFormatParser::TryDecodeDetected(std::string_view value, std::string_view* formatName,
                                                             std::string* whyNot) {
  const int idx = detector_.DetectIndex(value);
  if (idx < 0) {
    if (whyNot) *whyNot = "'" + std::string(value) + "' has no date or time layout that can be detected";
    return std::nullopt;
  }
  // `formatName` refers to the catalogue's own string. The entry is then decoded by its index,
  // with no name lookup.
  if (formatName) *formatName = TDateFormatDetector::Catalogue()[static_cast<size_t>(idx)].formatName;
  return TryDecodeEntry(value, static_cast<size_t>(idx), whyNot);
}

std::unique_ptr<TDateFormatParser> CreateDateFormatParser(std::string_view kind) {
  // An empty kind gets the generic parser under the default regional settings.
  if (kind.empty()) return std::make_unique<TDateFormatParser>(DefaultRegionalSettings());
  return TRttiUtil::CreateAs<TDateFormatParser>(QualifiedClassName(kind, "DateFormatParser"),
                                                "TDateFormatParser");
}

}  // namespace veltrastor
