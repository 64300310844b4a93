/*
 * Maps TFieldType ordinals to their names through one table indexed by ordinal, derives the
 * lower-case short names used as type map keys, sorts types into blob, memo, date-time and numeric
 * groups, and converts booleans to and from the flag text of name=value lists.
 */
#include "schema/FieldDataTypes.h"

#include <array>
#include <charconv>

namespace veltrastor {
namespace {

// Entry i must be the name of the enumerator with ordinal i, since both lookups go by position.
constexpr std::array<std::string_view, kFieldTypeCount> kNames = {
    "ftUnknown",     "ftString",     "ftSmallint",      "ftInteger",     "ftWord",
    "ftBoolean",     "ftFloat",      "ftCurrency",      "ftBCD",         "ftDate",
    "ftTime",        "ftDateTime",   "ftBytes",         "ftVarBytes",    "ftAutoInc",
    "ftBlob",        "ftMemo",       "ftGraphic",       "ftFmtMemo",     "ftParadoxOle",
    "ftDBaseOle",    "ftTypedBinary", "ftCursor",       "ftFixedChar",   "ftWideString",
    "ftLargeint",    "ftADT",        "ftArray",         "ftReference",   "ftDataSet",
    "ftOraBlob",     "ftOraClob",    "ftVariant",       "ftInterface",   "ftIDispatch",
    "ftGuid",        "ftTimeStamp",  "ftFMTBcd",        "ftFixedWideChar", "ftWideMemo",
    "ftOraTimeStamp", "ftOraInterval", "ftLongWord",    "ftShortint",    "ftByte",
    "ftExtended",    "ftConnection", "ftParams",        "ftStream",      "ftTimeStampOffset",
    "ftObject",      "ftSingle",
};

}  // namespace

std::string_view FieldTypeName(TFieldType type) {
  auto i = static_cast<size_t>(type);
  // An ordinal outside the table gives "ftUnknown".
  return i < kNames.size() ? kNames[i] : kNames[0];
}

std::optional<TFieldType> FieldTypeFromName(std::string_view name) {
  // A linear search with exact, case-sensitive comparison, so "ftstring" gives nullopt.
  for (size_t i = 0; i < kNames.size(); ++i)
    if (kNames[i] == name) return static_cast<TFieldType>(i);
  return std::nullopt;
}

std::string FieldTypeShortName(TFieldType type) {
  std::string lower;
  for (char c : FieldTypeName(type))
    lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  std::string out;
  for (size_t i = 0; i < lower.size(); ++i) {
    // Every "ft" pair is skipped, not only the leading one: "ftLargeint" lowers to "ftlargeint"
    // and gives "largeint".
    if (lower.compare(i, 2, "ft") == 0) {
      ++i;
      continue;
    }
    out += lower[i];
  }
  return out;
}

bool IsBlobType(TFieldType t) {
  using enum TFieldType;
  return t == ftVarBytes || t == ftBlob || t == ftGraphic || t == ftOraBlob;
}

bool IsMemoType(TFieldType t) {
  using enum TFieldType;
  return t == ftMemo || t == ftFmtMemo || t == ftOraClob || t == ftWideMemo;
}

bool IsLobType(TFieldType t) { return IsBlobType(t) || IsMemoType(t); }

bool IsDateTimeType(TFieldType t) {
  using enum TFieldType;
  return t == ftDate || t == ftTime || t == ftDateTime || t == ftTimeStamp ||
         t == ftTimeStampOffset;
}

bool IsNumericType(TFieldType t) {
  using enum TFieldType;
  switch (t) {
    // Only these nine types count; ftFMTBcd, ftLongWord, ftByte, ftExtended and ftSingle give
    // false.
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD:
    case ftAutoInc: case ftLargeint: case ftShortint:
      return true;
    default:
      return false;
  }
}

const char* FlagToText(bool flag) { return flag ? "-1" : "0"; }

bool TextToFlag(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  if (text.size() == 4) {
    bool isTrue = true;
    for (size_t i = 0; i < 4; ++i)
      if ((text[i] | 0x20) != "true"[i]) isTrue = false;
    if (isTrue) return true;
  }
  std::string_view digits = text;
  // One sign is allowed; after it only digits may follow, so "1.0" and "yes" are false.
  if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
  if (digits.empty()) return false;
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  // Any non-zero digit makes it true: "-1" and "+7" are true, while "0", "-00" and "" are false.
  for (char c : digits)
    if (c != '0') return true;
  return false;
}

}  // namespace veltrastor
