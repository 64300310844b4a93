/*
 * Implements the file-level save and load of models and the strict readers of session values.
 * SaveToFile collects all keys in one ini object with auto-flush off and writes the file once at
 * the end. The integer and bool readers turn a blank value into the fallback and anything
 * unparsable or out of range into a FormatError. Line-break encoding lets a multi-line text live
 * in one ini value.
 */
#include "session/DataConvertModel.h"

#include <optional>

#include "platform/Errors.h"
#include "platform/MyIniFile.h"
#include "platform/Text.h"

namespace veltrastor {

std::string TDataConvertModel::Describe() const { return "DataConvertModel class " + ClassName(); }

void TDataConvertModel::SaveToFile(const std::string& fileName, const std::string& section) const {
  TMyIniFile ini(fileName);
  ini.SetAutoFlush(false);
  SaveToIni(ini, section);
  ini.UpdateFile();
}

void TDataConvertModel::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(fileName);
  LoadFromIni(ini, section);
}

void InvalidSessionValue(const TMyIniFile& ini, const std::string& section, const std::string& key,
                         const std::string& value, const std::string& expected) {
  throw FormatError("Invalid value \"" + value + "\" of key \"" + key + "\" in section [" + section + "] of " +
                    ini.FileName() + ": expected " + expected);
}

namespace {

std::optional<int64_t> ParseSessionInteger(std::string_view t) {
  // Decimal is tried first; the hex forms only when that fails. Example: "$1F" takes the digits
  // "1F" and gives 1*16+15 = 31.
  if (auto v = TryStrToInt(t)) return v;
  std::string_view digits;
  // A bare "0x" or "$" has no digits and is refused, and a sign before a hex prefix is not
  // accepted.
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) digits = t.substr(2);
  else if (t.size() > 1 && t[0] == '$') digits = t.substr(1);
  else return std::nullopt;
  int64_t v = 0;
  for (char c : digits) {
    const int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                  : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
    // Stops before v*16 could pass INT64_MAX; the largest accepted v still leaves room for a digit
    // up to 15.
    if (d < 0 || v > (INT64_MAX >> 4)) return std::nullopt;
    v = v * 16 + d;
  }
  return v;
}

}  // namespace

int64_t ReadSessionInteger(const TMyIniFile& ini, const std::string& section, const std::string& key,
                           int64_t fallback, int64_t min, int64_t max) {
  const std::string raw = ini.ReadString(section, key, "");
  const std::string_view t = TrimView(raw);
  if (t.empty()) return fallback;
  const auto v = ParseSessionInteger(t);
  // The error shows the raw, untrimmed text; min and max are both inclusive.
  if (!v || *v < min || *v > max)
    InvalidSessionValue(ini, section, key, raw,
                        "a whole number from " + IntToStr(min) + " to " + IntToStr(max));
  return *v;
}

bool ReadSessionBool(const TMyIniFile& ini, const std::string& section, const std::string& key, bool fallback) {
  const std::string raw = ini.ReadString(section, key, "");
  if (TrimView(raw).empty()) return fallback;
  const auto v = TryStrToBool(raw);
  if (!v) InvalidSessionValue(ini, section, key, raw, "1 or 0");
  return *v;
}

std::string EncodeLineBreaks(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // CR LF is taken as one pair so that it comes back as CR LF, not as a lone CR and a lone LF.
    // Example: "a\r\nb\nc" becomes "a{<br>}b{<lf>}c".
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += "{<br>}";
      ++i;
    } else if (c == '\n') {
      out += "{<lf>}";
    } else if (c == '\r') {
      out += "{<cr>}";
    } else {
      out += c;
    }
  }
  return out;
}

std::string DecodeLineBreaks(const std::string& text) {
  return ReplaceAll(ReplaceAll(ReplaceAll(text, "{<br>}", "\r\n"), "{<lf>}", "\n"), "{<cr>}", "\r");
}

}  // namespace veltrastor
