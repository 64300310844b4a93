// Small text helpers with the original platform's rules: Trim removes characters <= ' ',
// case-insensitive comparison is ASCII-only (names, keys), StrToBool accepts the numbers and
// the words "true"/"false". Locale-free; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrastor {

std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
std::string_view TrimView(std::string_view s);

std::string UpperCase(std::string_view s);  // ASCII letters only
std::string LowerCase(std::string_view s);  // ASCII letters only
bool SameText(std::string_view a, std::string_view b);  // ASCII case-insensitive
int CompareText(std::string_view a, std::string_view b);
bool StartsText(std::string_view prefix, std::string_view s);
bool ContainsText(std::string_view haystack, std::string_view needle);

std::string IntToStr(int64_t value);
// Whole decimal number with optional sign and surrounding blanks; no other characters.
std::optional<int64_t> TryStrToInt(std::string_view s);
int64_t StrToIntDef(std::string_view s, int64_t fallback);

// "-1"/"1"/any non-zero number -> true, "0" -> false, "true"/"false" (any case) as words.
std::optional<bool> TryStrToBool(std::string_view s);
bool StrToBoolDef(std::string_view s, bool fallback);
// Flag text inside composite values: "-1" / "0".
inline const char* BoolToFlag(bool b) { return b ? "-1" : "0"; }
// Ini-file booleans: "1" / "0".
inline const char* BoolToIni(bool b) { return b ? "1" : "0"; }

// Replace every occurrence of `from` (case-sensitive). `from` must not be empty.
std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to);

// The pieces of `text` between the separators (an empty text gives one empty piece).
std::vector<std::string> SplitString(std::string_view text, char separator);
// The items joined with the separator.
std::string JoinStrings(const std::vector<std::string>& items, char separator);

// Line breaks of every kind (CR LF, LF, CR) written as CR LF.
std::string ToCrLf(std::string_view s);

}  // namespace veltrastor
