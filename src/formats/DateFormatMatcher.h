// Date format matchers: the field-map page asks one for the date format of a destination
// field and for the list of formats to offer. A matcher combines the destination's knowledge
// of which fields hold dates with the column operations of the date format parser. It owns
// nothing and holds no state beyond what it refers to.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "formats/DateFormatParser.h"

namespace veltrastor {

// What a matcher needs from the destination's table structure. The working table structure
// implements it.
class TDateFieldSource {
 public:
  virtual ~TDateFieldSource() = default;
  virtual TDateFormatParser* DateFormatParser() const = 0;
  virtual bool IsDateTimeField(std::string_view fieldName) const = 0;
};

class TDateFormatMatcher {
 public:
  // Requires: `parser` (may be null) outlives the matcher.
  explicit TDateFormatMatcher(TDateFormatParser* parser = nullptr) : parser_(parser) {}
  virtual ~TDateFormatMatcher() = default;

  virtual TDateFormatParser* GetParser() const { return parser_; }
  virtual std::string DetectFormat(size_t column, const TSampleRows& rows);
  virtual bool IsEnabled() const { return false; }
  virtual bool IsDateField(std::string_view /*fieldName*/) const { return false; }

  // The date format of destination field `fieldName` from source column `column`; empty when
  // the matcher is not enabled, the field holds no dates, or there is no parser.
  std::string Match(std::string_view fieldName, size_t column, const TSampleRows& rows);
  // "Auto Detect" and the parser's formats; empty without a parser.
  std::vector<std::string> Formats() const;

 private:
  TDateFormatParser* parser_;
};

// Over a table destination: its structure says which fields are dates and owns the parser.
class TTableDateFormatMatcher : public TDateFormatMatcher {
 public:
  // Requires: `structure` outlives the matcher.
  explicit TTableDateFormatMatcher(const TDateFieldSource& structure) : structure_(structure) {}
  TDateFormatParser* GetParser() const override { return structure_.DateFormatParser(); }
  bool IsEnabled() const override { return true; }
  bool IsDateField(std::string_view fieldName) const override { return structure_.IsDateTimeField(fieldName); }

 private:
  const TDateFieldSource& structure_;
};

// Over a file export: every field may hold dates; Excel numbers and "yyyymm" are not offered.
class TFileDateFormatMatcher : public TDateFormatMatcher {
 public:
  explicit TFileDateFormatMatcher(const TDateFieldSource& structure) : structure_(structure) {}
  TDateFormatParser* GetParser() const override { return structure_.DateFormatParser(); }
  std::string DetectFormat(size_t column, const TSampleRows& rows) override;
  bool IsEnabled() const override { return true; }
  bool IsDateField(std::string_view) const override { return true; }

 private:
  const TDateFieldSource& structure_;
};

}  // namespace veltrastor
