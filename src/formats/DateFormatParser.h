// The date format parser: how the program handles dates and times that arrive as text.
// It translates neutral format names (see DateFormatDetector.h) into the notation of one
// database kind, offers the list of formats a user can choose from, prepares a text value
// for the target's conversion function (cleaning local month names and AM/PM designators,
// ISODate wrappers, time zones, weekday names), turns Excel day numbers into date text and
// decodes text into a DateTime.
//
// TDateFormatParser is the generic kind; TMysqlDateFormatParser and TDBFDateFormatParser
// override the slots. A kind's parser is a class of the class registry under
// QualifiedClassName(kind, "DateFormatParser"), so a new kind gets its parser by registering
// one class (CreateDateFormatParser). One parser belongs to one table structure. It keeps
// per-value state (the current value) and two per-run caches, so it is used by one thread at
// a time.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/RttiUtil.h"
#include "formats/DateFormatDetector.h"
#include "formats/Regex.h"
#include "platform/DateTime.h"
#include "platform/RegionalSettings.h"

namespace veltrastor {

// Sample rows of a source: one list of strings per row, one string per source column.
using TSampleRows = std::vector<std::vector<std::string>>;

inline constexpr const char* kAutoDetect = "Auto Detect";
inline constexpr const char* kDetectPerRecord = "detect per record";

// Maps the month names and AM/PM designators of the user's regional settings to English.
// Replacements are case-sensitive and touch the first occurrence only.
class TDateLocaleTranslator {
 public:
  explicit TDateLocaleTranslator(const RegionalSettings& rs);

  bool IsLocalAmPm(std::string_view value) const;
  void LocalAmPmToEnglish(std::string& value) const;
  bool HasLocalMonthName(std::string_view value) const;
  void LocalMonthsToEnglish(std::string& value) const;
  // 1..12 for a month word (local or English, short or long, any ASCII case; a short name
  // may be followed by more letters, "Sept"), 0 when the text names no month.
  int MonthNameToNumber(std::string_view text) const;
  // True when `marker` is the PM designator ("PM" or the local one), false for AM;
  // nullopt when it is neither.
  std::optional<bool> IsPmMarker(std::string_view marker) const;

 private:
  std::string am_, pm_;
  std::vector<std::string> localMonths_;      // short names, January first
  std::vector<std::string> localLongMonths_;  // long names
};

class TDateFormatParser : public TObject {
 public:
  explicit TDateFormatParser(const RegionalSettings& rs);
  virtual ~TDateFormatParser();
  TDateFormatParser(const TDateFormatParser&) = delete;
  TDateFormatParser& operator=(const TDateFormatParser&) = delete;

  // Slot 0: fills the special formats (names whose values need rewriting before use).
  virtual void InitSpecialFormats() {}
  // Slot 1: rewrites the current value under the effective (special) format.
  virtual void RewriteSpecialValue() {}
  // Slot 2: the cleaning steps of the kind, in its order.
  virtual void CleanValue() {}
  // Slot 3: a neutral format name in the kind's own notation.
  virtual std::string TranslateFormat(std::string_view format) const;
  // Slot 4: the target-notation format of one value; the default format when undetected.
  virtual std::string DetectAndTranslate(std::string_view value);
  // Slot 5: the format text placed into the target's conversion call. The field data type
  // (an ordinal of the field type list) does not change the answer for any kind yet.
  virtual std::string GetDestDateFormat(std::string_view format, int fieldDataType = 0) const;

  // "Auto Detect", then the target formats in catalogue order.
  const std::vector<std::string>& FormatList() const { return formatList_; }
  void ClearCaches();

  // The value made ready for the target's conversion under `format` (target notation,
  // neutral notation or "detect per record"). The answer refers to the parser's current
  // value and stays valid until the next call. Throws ValueConvertError for an Excel format
  // whose value is not a day number in the date range.
  const std::string& PrepareValue(std::string_view value, std::string_view format);

  // The value decoded under the neutral format name `format`. Throws ValueConvertError
  // naming the value and format when the format is unknown, the value does not have the
  // layout, or the parts make no valid date and time.
  DateTime DecodeValue(std::string_view value, std::string_view format);
  // As DecodeValue, nullopt instead of the error.
  std::optional<DateTime> TryDecodeValue(std::string_view value, std::string_view format,
                                         std::string* whyNot = nullptr);

  // "detect per record": the layout of this one value detected and the value decoded under
  // it. nullopt, with the reason, when no layout fits or its parts make no valid date and
  // time. `formatName` receives the detected format name (a catalogue entry's).
  std::optional<DateTime> TryDecodeDetected(std::string_view value, std::string_view* formatName = nullptr,
                                            std::string* whyNot = nullptr);

  std::string NormalizeFormatName(std::string_view format) const;

  // Column operations over sample rows.
  std::string DetectValueFormat(std::string_view value);  // empties the caches first
  std::string DefaultFormat() const;
  std::string DetectColumnFormat(const TSampleRows& rows, size_t column);
  std::string DetectColumnFormatRaw(const TSampleRows& rows, size_t column);

  // Cleaning steps for CleanValue, each on the current value under the effective format.
  void TranslateMonthNames();
  void TranslateAmPm();
  void UnwrapIsoDate();
  void StripTimeZone();
  void StripTrailingZ();
  void StripFraction();
  void ReplaceTWithBlank();
  void StripDayOfWeek();

  const std::string& CurrentValue() const { return currentValue_; }
  const std::string& EffectiveFormat() const { return effectiveFormat_; }
  const std::string& UserFormat() const { return userFormat_; }
  const std::vector<std::string>& SpecialFormats() const { return specialFormats_; }
  // The neutral format name of a key of the target formats (case-insensitive), or nullopt.
  std::optional<std::string> TargetFormatName(std::string_view targetFormat) const;
  TDateFormatDetector& Detector() { return detector_; }
  const TDateLocaleTranslator& Translator() const { return translator_; }
  const RegionalSettings& Settings() const { return rs_; }

 protected:
  struct DeferInit {};
  // For subclasses: their constructor calls Initialize() once their overrides are in force.
  TDateFormatParser(const RegionalSettings& rs, DeferInit);
  void Initialize();

  std::vector<std::string> specialFormats_;
  std::string currentValue_;
  std::string userFormat_;
  std::string effectiveFormat_;

 private:
  struct Traits {
    bool special = false, excel = false, mon = false, am = false, isoDate = false,
         tzr = false, fraction = false, dy = false, dyComma = false;
  };
  Traits ComputeTraits(std::string_view format) const;
  void ResolveMergedFormat(std::string_view value);
  std::optional<DateTime> TryDecodeEntry(std::string_view value, size_t entry, std::string* whyNot);
  void ExcelConversion();
  bool InCache(const std::vector<std::string>& cache) const;

  RegionalSettings rs_;
  TDateFormatDetector detector_;
  TDateLocaleTranslator translator_;
  std::vector<std::pair<std::string, std::string>> targetFormats_;  // key -> neutral name
  std::vector<std::vector<size_t>> targetMembers_;  // per key: the catalogue entries merged into it
  const std::vector<size_t>* members_ = nullptr;    // of the user format, when several
  std::unordered_map<std::string, size_t> targetIndex_;             // upper-cased key -> index
  std::vector<std::string> formatList_;
  std::vector<Traits> catalogueTraits_;
  std::vector<std::string> monthCache_;
  std::vector<std::string> amPmCache_;
  Traits traits_;
  bool perRecord_ = false;
  bool haveUserFormat_ = false;
  Regex timeZone_;
  Regex fraction_;
  std::string decodeScratch_;
};

// A new parser of `kind`: for an empty kind the generic parser, else the registry's class
// QualifiedClassName(kind, "DateFormatParser"), which must be a TDateFormatParser. Raises
// Error "Can not find class type: ..." for a kind without one, and "Cast Error: ..." when the
// class is not a parser.
std::unique_ptr<TDateFormatParser> CreateDateFormatParser(std::string_view kind);

}  // namespace veltrastor
