// Date format matchers over a destination that says which fields are dates.
#include <gtest/gtest.h>

#include "formats/DateFormatMatcher.h"
#include "formats/MysqlDateFormatParser.h"

namespace veltrastor {
namespace {

// Stands in for the destination structure: it hands the matcher a parser, treats only the field
// BORN as a date field, and counts every question in `asked` so a test can tell whether the
// matcher consulted it.
class FakeStructure : public TDateFieldSource {
 public:
  explicit FakeStructure(TDateFormatParser* parser) : parser_(parser) {}
  TDateFormatParser* DateFormatParser() const override { return parser_; }
  bool IsDateTimeField(std::string_view name) const override {
    ++asked;
    return name == "BORN";
  }
  // Mutable so that the const IsDateTimeField can still count its calls.
  mutable int asked = 0;

 private:
  TDateFormatParser* parser_;
};

// Each sample row holds one value, so column 0 is the value and any higher column index is beyond
// the row.
TSampleRows Rows(std::initializer_list<const char*> values) {
  TSampleRows rows;
  for (const char* v : values) rows.push_back({v});
  return rows;
}

// The base matcher is disabled and answers "" even for a date field. Its format list is the
// parser's list, and it is empty when there is no parser.
TEST(DateFormatMatcher, BaseMatcherIsDisabled) {
  TMysqlDateFormatParser parser(RegionalSettings::English());
  TDateFormatMatcher m(&parser);
  EXPECT_FALSE(m.IsEnabled());
  EXPECT_EQ(m.Match("BORN", 0, Rows({"2020-01-02"})), "");
  EXPECT_EQ(m.Formats().size(), parser.FormatList().size());
  EXPECT_TRUE(TDateFormatMatcher().Formats().empty());
}

// "whatever" cannot be detected, so the answer is the parser's default code. A structure without a
// parser gives no answer and no formats.
TEST(DateFormatMatcher, TableMatcherAnswersForDateFieldsOnly) {
  TMysqlDateFormatParser parser(RegionalSettings::English());
  FakeStructure structure(&parser);
  TTableDateFormatMatcher m(structure);
  EXPECT_EQ(m.Match("BORN", 0, Rows({"13/02/2020"})), "%d/%m/%Y");
  EXPECT_EQ(m.Match("NAME", 0, Rows({"13/02/2020"})), "");
  EXPECT_EQ(m.Match("BORN", 0, Rows({"202301"})), "%Y%m");
  EXPECT_EQ(m.Match("BORN", 0, Rows({"whatever"})), "%Y-%m-%d %H:%i:%s");
  EXPECT_EQ(m.Formats().front(), "Auto Detect");
  FakeStructure noParser(nullptr);
  TTableDateFormatMatcher without(noParser);
  EXPECT_EQ(without.Match("BORN", 0, Rows({"13/02/2020"})), "");
  EXPECT_TRUE(without.Formats().empty());
}

// The file matcher never asks the structure. Year-month and Excel day numbers give "", and so does
// column 3, which lies past the end of a one-value row.
TEST(DateFormatMatcher, FileMatcherOffersNoExcelOrYearMonthFormats) {
  TMysqlDateFormatParser parser(RegionalSettings::English());
  FakeStructure structure(&parser);
  TFileDateFormatMatcher m(structure);
  EXPECT_EQ(m.Match("ANY", 0, Rows({"13/02/2020"})), "%d/%m/%Y");
  EXPECT_EQ(m.Match("ANY", 0, Rows({"202301"})), "");
  EXPECT_EQ(m.Match("ANY", 0, Rows({"43831"})), "");
  EXPECT_EQ(m.Match("ANY", 0, Rows({"43831.5"})), "");
  EXPECT_EQ(m.Match("ANY", 0, Rows({"nothing"})), "");
  EXPECT_EQ(m.Match("ANY", 3, Rows({"13/02/2020"})), "");
  EXPECT_EQ(structure.asked, 0);  // every field may hold dates
}

}  // namespace
}  // namespace veltrastor
