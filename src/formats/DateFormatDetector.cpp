/*
 * Names the first catalogue layout a sample value matches. On first use, each raw layout is
 * expanded into an anchored regex plus the tokens its capture groups carry, and the whole
 * catalogue is compiled into one static structure. A detector trims the value, uppercases it in
 * ASCII and unquotes it into its scratch_ buffer, then tries the regexes in catalogue order. The
 * first hit gives the index; Detect maps a miss to kCannotDetect. Each call rewrites scratch_, so
 * one detector serves one caller at a time.
 */
#include "formats/DateFormatDetector.h"

// Must come before including pcre2.h to select the 8-bit code-unit API.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include "platform/Errors.h"
#include "platform/Text.h"

namespace veltrastor {

namespace {

// The catalogue, in the order that breaks ties: the first entry that matches decides.
// Layouts are written in building blocks (expanded by ExpandLayout below); a blank stands for
// one or more white-space characters; every other character is literal.
struct RawEntry {
  const char* name;
  const char* layout;
};

// Order decides ties. "01/02/2020" is taken as mm/dd/yyyy, because that entry comes before
// dd/mm/yyyy. "13/02/2020" fails M and falls through to dd/mm/yyyy. For yyyymmdd, Y4C accepts only
// 19xx or 20xx, so "30001231" matches no entry.
constexpr RawEntry kRawCatalogue[] = {
    {"dd/mon/yyyy:hh24:mi:ss TZR", "{D}/{MON}/{Y4}:{H}:{MI}:{S} {TZ}"},
    {"mon dd yyyy hh:miAM", "{MON} {D} {Y4} {H}:{MI}{AM}"},
    {"mm/dd/yyyy", "{M}/{D}/{Y4}"},
    {"yyyy.mm.dd", "{Y4}.{M}.{D}"},
    {"dd/mm/yyyy", "{D}/{M}/{Y4}"},
    {"dd.mm.yyyy", "{D}.{M}.{Y4}"},
    {"dd-mm-yyyy", "{D}-{M}-{Y4}"},
    {"dd mon yyyy", "{D} {MON} {Y4}"},
    {"mon dd, yyyy", "{MON} {D}, {Y4}"},
    {"hh24:mi:ss", "{H}:{MI}:{S}"},
    {"mon dd yyyy hh:mi:ss:fffAM", "{MON} {D} {Y4} {H}:{MI}:{S}:{F3}{AM}"},
    {"mm-dd-yyyy", "{M}-{D}-{Y4}"},
    {"yyyy/mm/dd", "{Y4}/{M}/{D}"},
    {"yyyymmdd", "{Y4C}{MM}{DD}"},
    {"yyyymmddhh24miss", "{Y4}{MM}{DD}{H}{MI}{S}"},
    {"dd mon yyyy hh24:mi:ss:fff", "{D} {MON} {Y4} {H}:{MI}:{S}:{F3}"},
    {"hh24:mi:ss:fff", "{H}:{MI}:{S}:{F3}"},
    {"hh24:mi:ss AM", "{H}:{MI}:{S} {AM}"},
    {"yyyy-mm-dd hh24:mi:ss", "{Y4}-{M}-{D} {H}:{MI}:{S}"},
    {"yyyy-mm-dd hh24:mi", "{Y4}-{M}-{D} {H}:{MI}"},
    {"yyyymmdd hh24:mi:ss", "{Y4}{MM}{DD} {H}:{MI}:{S}"},
    {"yyyy-mm-dd hh24:mi:ss.f", "{Y4}-{M}-{D} {H}:{MI}:{S}.{F1}"},
    {"yyyy-mm-dd hh24:mi:ss.ff", "{Y4}-{M}-{D} {H}:{MI}:{S}.{F2}"},
    {"yyyy-mm-dd hh24:mi:ss.fff", "{Y4}-{M}-{D} {H}:{MI}:{S}.{F3}"},
    {"yyyy-mm-ddThh24:mi:ss.fff", "{Y4}-{M}-{D}T{H}:{MI}:{S}.{F3}"},
    {"yyyy.mm.dd hh24:mi:ss.fff", "{Y4}.{M}.{D} {H}:{MI}:{S}.{F3}"},
    {"yyyy mm dd hh24:mi:ss", "{Y4} {M} {D} {H}:{MI}:{S}"},
    {"mm/dd/yy", "{M}/{D}/{Y2}"},
    {"yy.mm.dd", "{Y2}.{M}.{D}"},
    {"dd/mm/yy", "{D}/{M}/{Y2}"},
    {"dd.mm.yy", "{D}.{M}.{Y2}"},
    {"dd-mm-yy", "{D}-{M}-{Y2}"},
    {"dd mon yy", "{D} {MON} {Y2}"},
    {"mon dd, yy", "{MON} {D}, {Y2}"},
    {"mm-dd-yy", "{M}-{D}-{Y2}"},
    {"yy/mm/dd", "{Y2}/{M}/{D}"},
    {"yymmdd", "{Y2}{MM}{DD}"},
    {"yyyymm", "{Y4}{MM}"},
    {"yyyy-mm", "{Y4}-{MM}"},
    {"mm/dd/yy hh:mi:ss AM", "{M}/{D}/{Y2} {H}:{MI}:{S} {AM}"},
    {"yyyy-mm-dd", "{Y4}-{M}-{D}"},
    {"dd/mm/yyyy hh24:mi:ss", "{D}/{M}/{Y4} {H}:{MI}:{S}"},
    {"mm.dd.yyyy hh24.mi.ss", "{M}.{D}.{Y4} {H}.{MI}.{S}"},
    {"yyyy/mm/dd hh24:mi", "{Y4}/{M}/{D} {H}:{MI}"},
    {"dd/mm/yyyy hh24:mi", "{D}/{M}/{Y4} {H}:{MI}"},
    {"dd-mon-yy", "{D}-{MON}-{Y2}"},
    {"yyyy/mm/dd AM hh:mi:ss", "{Y4}/{M}/{D} {AM} {H}:{MI}:{S}"},
    {"yyyy-mm-dd AM hh:mi:ss", "{Y4}-{M}-{D} {AM} {H}:{MI}:{S}"},
    {"yyyy-mm-dd-hh24.mi.ss.ffffff", "{Y4}-{M}-{D}-{H}.{MI}.{S}.{F6}"},
    {"yyyy-mm-dd hh24:mi:ss.ffffff", "{Y4}-{M}-{D} {H}:{MI}:{S}.{F6}"},
    {"yyyy-mm-dd hh24:mi:ss.fffffff", "{Y4}-{M}-{D} {H}:{MI}:{S}.{F7}"},
    {"yyyy-mm-dd hh24:mi:ss.fffffffff", "{Y4}-{M}-{D} {H}:{MI}:{S}.{F9}"},
    {"yyyy-mm-dd hh24:mi:ss.fffffff TZR", "{Y4}-{M}-{D} {H}:{MI}:{S}.{F7} {TZ}"},
    {"yyyy-mm-dd hh24:mi:ss.ffffffTZR", "{Y4}-{M}-{D} {H}:{MI}:{S}.{F6}{TZ}"},
    {"dy, dd mon yyyy", "{WD}, {D} {MON} {Y4}"},
    {"dy, dd mon yyyy hh24:mi:ss TZR", "{WD}, {D} {MON} {Y4} {H}:{MI}:{S} {TZ}"},
    {"dy mon dd yyyy hh24:mi:ss GMTTZR", "{WD} {MON} {D} {Y4} {H}:{MI}:{S} GMT{TZ}"},
    {"dy mon dd hh24:mi:ss TZR yyyy", "{WD} {MON} {D} {H}:{MI}:{S} {TZ} {Y4}"},
    {"ISODate", "{ISODATE}"},
    {"yyyy-mm-dd hh24:mi:ssTZR", "{Y4}-{M}-{D} {H}:{MI}:{S}{TZ}"},
    {"yyyy-mm-dd hh24:mi:ssZ", "{Y4}-{M}-{D} {H}:{MI}:{S}Z"},
    {"yyyy-mm-ddThh24:mi:ssZ", "{Y4}-{M}-{D}T{H}:{MI}:{S}Z"},
    {"yyyy-mm-ddThh24:mi:ss.fffZ", "{Y4}-{M}-{D}T{H}:{MI}:{S}.{F3}Z"},
    {"yyyy-mm-ddThh24:mi:ss.ffffffZ", "{Y4}-{M}-{D}T{H}:{MI}:{S}.{F6}Z"},
    {"yyyy-mm-ddThh24:mi:ss.ffffff", "{Y4}-{M}-{D}T{H}:{MI}:{S}.{F6}"},
    {"yyyy-mm-ddThh24:mi:ss", "{Y4}-{M}-{D}T{H}:{MI}:{S}"},
    {"yyyy-mm-ddThh24:mi:ssTZR", "{Y4}-{M}-{D}T{H}:{MI}:{S}{TZ}"},
    {"yyyy-mm-ddThh24:mi:ss.fffTZR", "{Y4}-{M}-{D}T{H}:{MI}:{S}.{F3}{TZ}"},
    {"dd.mm.yyyy.", "{D}.{M}.{Y4}."},
    {"dd.mm.yyyy. hh24:mi:ss", "{D}.{M}.{Y4}. {H}:{MI}:{S}"},
    {"dd.mm.yyyy hh24:mi:ss", "{D}.{M}.{Y4} {H}:{MI}:{S}"},
    {"yyyy/mm/dd hh24:mi:ss", "{Y4}/{M}/{D} {H}:{MI}:{S}"},
    {"mm/dd/yy hh24:mi:ss", "{M}/{D}/{Y2} {H}:{MI}:{S}"},
    {"dd-mm-yy hh24:mi", "{D}-{M}-{Y2} {H}:{MI}"},
    {"mm/dd/yyyy hh:mi:ss AM", "{M}/{D}/{Y4} {H}:{MI}:{S} {AM}"},
    {"dd/mm/yyyy hh:mi:ss AM", "{D}/{M}/{Y4} {H}:{MI}:{S} {AM}"},
    {"mm/dd/yy hh:mi AM", "{M}/{D}/{Y2} {H}:{MI} {AM}"},
    {"dd/mm/yyyy hh24.mi", "{D}/{M}/{Y4} {H}.{MI}"},
    {"yyyy_mm_dd_hh24:mi:ss", "{Y4}_{M}_{D}_{H}:{MI}:{S}"},
    {"yyyy_mm_dd hh24:mi:ss", "{Y4}_{M}_{D} {H}:{MI}:{S}"},
    {"yyyy_mm_dd hh24_mi_ss", "{Y4}_{M}_{D} {H}_{MI}_{S}"},
    {"yyyy:mm:dd", "{Y4}:{M}:{D}"},
    {"yyyy:mm:dd hh24:mi:ss", "{Y4}:{M}:{D} {H}:{MI}:{S}"},
    {"yyyy:mm:dd hh24:mi:ssTZR", "{Y4}:{M}:{D} {H}:{MI}:{S}{TZ}"},
    {"yyyy-mm-dd hh24:mi:ss UTC", "{Y4}-{M}-{D} {H}:{MI}:{S} UTC"},
    {"Excel Time", "0.{N*}"},
    {"Excel Date", "{N1-5}"},
    {"Excel DateTime", "{N1-5}.{N*}"},
};

struct Block {
  const char* name;
  const char* regex;  // groups inside are capturing exactly where the decoder expects them
  // One token per capture group, in group order. A block whose group carries no date part still
  // lists None (the N blocks) so later groups keep their positions. WD has no group and so no
  // token.
  std::vector<TDateToken> tokens;
};

// ASCII classes written out, so that nothing depends on the library's character tables.
#define VT_WS "[\\t\\n\\v\\f\\r ]"
// Hours 0-24 and minutes 0-59, each with an optional leading zero.
#define VT_H "(2[0-4]|1[0-9]|0?[0-9])"
#define VT_MI "([0-5]?[0-9])"

const std::vector<Block>& Blocks() {
  static const std::vector<Block> blocks = {
      {"Y4C", "((?:19|20)[0-9]{2})", {TDateToken::Year4}},
      {"Y4", "([0-9]{4})", {TDateToken::Year4}},
      {"Y2", "([0-9]{2})", {TDateToken::Year2}},
      {"MM", "(1[0-2]|0[0-9])", {TDateToken::Month2}},
      {"MON", "([^0-9\\t\\n\\v\\f\\r \\-\\\\]*)", {TDateToken::MonthWord}},
      {"M", "(1[0-2]|0?[0-9])", {TDateToken::Month}},
      {"DD", "([12][0-9]|3[01]|0[0-9])", {TDateToken::Day2}},
      {"D", "([12][0-9]|3[01]|0?[0-9])", {TDateToken::Day}},
      {"AM", "([^0-9\\t\\n\\v\\f\\r ]*)", {TDateToken::AmPm}},
      {"H", VT_H, {TDateToken::Hour}},
      {"MI", VT_MI, {TDateToken::Minute}},
      {"S", "(0?[0-9]|[1-5][0-9])", {TDateToken::Second}},
      {"F1", "([0-9])", {TDateToken::Fraction}},
      {"F2", "([0-9]{2})", {TDateToken::Fraction}},
      {"F3", "([0-9]{3})", {TDateToken::Fraction}},
      {"F6", "([0-9]{6})", {TDateToken::Fraction}},
      {"F7", "([0-9]{7})", {TDateToken::Fraction}},
      {"F9", "([0-9]{9})", {TDateToken::Fraction}},
      {"TZ", "[+-]?" VT_H ":?" VT_MI "?", {TDateToken::Hour, TDateToken::Minute}},
      {"WD", "[A-Za-z0-9_]{3}", {}},
      {"N1-5", "([0-9]{1,5})", {TDateToken::None}},
      {"N*", "([0-9]*)", {TDateToken::None}},
  };
  return blocks;
}

// A layout is read left to right. Each {name} adds its block's regex and tokens, so groupTokens[i]
// describes capture group i+1.
TDateFormatEntry ExpandLayout(const RawEntry& raw) {
  TDateFormatEntry entry;
  entry.formatName = raw.name;
  entry.layout = raw.layout;
  std::string_view layout = raw.layout;
  if (layout == "{ISODATE}") {
    // The one entry that is not anchored at the end: the value need only begin with it.
    entry.pattern = "^ISODATE";
    return entry;
  }
  std::string re = "^";
  for (size_t i = 0; i < layout.size();) {
    char c = layout[i];
    if (c == '{') {
      size_t close = layout.find('}', i);
      std::string_view name = layout.substr(i + 1, close - i - 1);
      const Block* found = nullptr;
      // Names are compared whole, so "Y4" never picks up "Y4C".
      for (const Block& b : Blocks())
        if (name == b.name) found = &b;
      // An unknown name fails while the catalogue is being built on first use.
      if (found == nullptr) throw std::logic_error("unknown date layout block " + std::string(name));
      re += found->regex;
      entry.groupTokens.insert(entry.groupTokens.end(), found->tokens.begin(), found->tokens.end());
      i = close + 1;
    } else if (c == ' ') {
      // E.g. "dd mon yyyy" accepts "05  JAN\t2020".
      re += VT_WS "+";
      ++i;
    } else {
      // Regex metacharacters become literals: "yyyy.mm.dd" gets "\." and so matches only a dot,
      // not any character.
      if (std::string_view(".\\^$|?*+()[]{}-/").find(c) != std::string_view::npos) re += '\\';
      re += c;
      ++i;
    }
  }
  // With PCRE2_DOLLAR_ENDONLY below, "$" matches only at the very end, not before a trailing
  // newline.
  re += '$';
  entry.pattern = std::move(re);
  return entry;
}

// entries[i] and regexes[i] describe the same layout. indexByUpperName maps a name, uppercased, to
// that i.
struct CompiledCatalogue {
  std::vector<TDateFormatEntry> entries;
  std::vector<Regex> regexes;
  std::unordered_map<std::string, int> indexByUpperName;
};

const CompiledCatalogue& Compiled() {
  // Built on first call; initialising a function-local static is thread-safe in C++11 and later.
  static const CompiledCatalogue catalogue = [] {
    CompiledCatalogue c;
    for (const RawEntry& raw : kRawCatalogue) {
      c.entries.push_back(ExpandLayout(raw));
      c.regexes.emplace_back(c.entries.back().pattern, PCRE2_DOLLAR_ENDONLY, true);
      // If two names differed only in case, emplace would keep the first index.
      c.indexByUpperName.emplace(UpperCase(raw.name), static_cast<int>(c.entries.size() - 1));
    }
    return c;
  }();
  return catalogue;
}

// Only a value wrapped in quote at both ends changes. A doubled inner quote becomes one, e.g.
// 'it''s' -> it's. Shorter or unwrapped text stays as is.
void Unquote(std::string& s, char quote) {
  if (s.size() < 2 || s.front() != quote || s.back() != quote) return;
  std::string out;
  out.reserve(s.size() - 2);
  for (size_t i = 1; i + 1 < s.size(); ++i) {
    out += s[i];
    if (s[i] == quote && i + 2 < s.size() && s[i + 1] == quote) ++i;
  }
  s.swap(out);
}

}  // namespace

// TDateToken::None and any other value give "".
const char* DateTokenName(TDateToken token) {
  switch (token) {
    case TDateToken::Year4: return "YEAR_4_REG";
    case TDateToken::Year2: return "YEAR_2_REG";
    case TDateToken::Month: return "MONTH_D_REG";
    case TDateToken::Month2: return "MONTH_D_2_REG";
    case TDateToken::MonthWord: return "MONTH_W_REG";
    case TDateToken::Day: return "DAY_REG";
    case TDateToken::Day2: return "DAY_2_REG";
    case TDateToken::Hour: return "HOUR_REG";
    case TDateToken::Minute: return "MINUTE_REG";
    case TDateToken::Second: return "SECOND_REG";
    case TDateToken::Fraction: return "F_REG";
    default: return "";
  }
}

TDateFormatDetector::TDateFormatDetector() : regexes_(Compiled().regexes) {}

const std::vector<TDateFormatEntry>& TDateFormatDetector::Catalogue() { return Compiled().entries; }

const TDateFormatEntry& TDateFormatDetector::Entry(size_t i) const { return Compiled().entries.at(i); }

// Case-insensitive: "YYYYMMDD" and "yyyymmdd" give the same index. An unknown name gives -1.
int TDateFormatDetector::IndexOfName(std::string_view formatName) {
  const auto& map = Compiled().indexByUpperName;
  auto it = map.find(UpperCase(formatName));
  return it == map.end() ? -1 : it->second;
}

// Uppercasing touches only ASCII letters, so month words and literal "T", "Z", "GMT" and "UTC"
// match the uppercase layouts, while other bytes stay as they are.
void TDateFormatDetector::PrepareForMatch(std::string_view value, std::string& out) {
  std::string_view t = TrimView(value);
  out.assign(t);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  // Double quotes are removed before single ones, so '"2020"' keeps its inner double quotes.
  Unquote(out, '"');
  Unquote(out, '\'');
}

int TDateFormatDetector::DetectIndex(std::string_view value) {
  PrepareForMatch(value, scratch_);
  // A blank value is a miss without trying any regex.
  if (scratch_.empty()) return -1;
  for (size_t i = 0; i < regexes_.size(); ++i)
    if (regexes_[i].Search(scratch_)) return static_cast<int>(i);
  return -1;
}

const std::string& TDateFormatDetector::Detect(std::string_view value) {
  // A static object, so the returned reference outlives the call.
  static const std::string cannotDetect = kCannotDetect;
  int i = DetectIndex(value);
  // A reference into the static catalogue, valid for the rest of the run.
  return i < 0 ? cannotDetect : Compiled().entries[static_cast<size_t>(i)].formatName;
}

}  // namespace veltrastor
