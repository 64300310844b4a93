/*
 * Tests for StringList. Name=value lookups ignore case and take the first matching line. SetText
 * splits at CRLF, LF and CR, and Text joins with CRLF. Comma text must read back the same items it
 * writes. Unquoted comma-text entries also end at blanks, and parsing stops at a NUL byte.
 */
#include <gtest/gtest.h>

#include "platform/StringList.h"

namespace veltrastor {
namespace {

TEST(StringList, NameValueLookupIgnoresCase) {
  StringList l;
  l.Add("Name=first");
  l.Add("name=second");
  l.Add("Sql=a=b");
  EXPECT_EQ(l.Value("NAME"), "first");
  EXPECT_EQ(l.Value("sql"), "a=b");
  EXPECT_EQ(l.Value("missing"), "");
  // SetValue rewrites the whole line with the caller's spelling of the name. An empty value
  // deletes the line, leaving two.
  l.SetValue("SQL", "c");
  EXPECT_EQ(l[2], "SQL=c");
  l.SetValue("sql", "");
  EXPECT_EQ(l.Count(), 2u);
}

TEST(StringList, TextSplitsEveryKindOfLineBreak) {
  StringList l;
  l.SetText("a\r\nb\nc\rd\r\n");
  EXPECT_EQ(l.Items(), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(l.Text(), "a\r\nb\r\nc\r\nd\r\n");
}

struct CommaCase {
  std::vector<std::string> items;
  std::string text;
};

class CommaTextRoundTrip : public testing::TestWithParam<CommaCase> {};

TEST_P(CommaTextRoundTrip, WritesAndReadsBack) {
  StringList l(GetParam().items);
  EXPECT_EQ(l.CommaText(), GetParam().text);
  StringList back;
  back.SetCommaText(GetParam().text);
  EXPECT_EQ(back.Items(), GetParam().items);
}

// An item is quoted when it holds a comma, blank or quote, or when it is the only item and empty,
// and inner quotes are doubled. An empty item between or after others is written as nothing
// between commas.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommaTextRoundTrip,
    testing::Values(CommaCase{{"a", "b"}, "a,b"},
                    CommaCase{{"mmm dd, yyyy", "#,##0.00"}, "\"mmm dd, yyyy\",\"#,##0.00\""},
                    CommaCase{{"say \"hi\""}, "\"say \"\"hi\"\"\""},
                    CommaCase{{""}, "\"\""},
                    CommaCase{{"a", "", "c"}, "a,,c"},
                    CommaCase{{"x", ""}, "x,"},
                    CommaCase{{"caf\xC3\xA9"}, "caf\xC3\xA9"}));

TEST(StringList, UnquotedCommaTextEntriesEndAtBlanks) {
  StringList l;
  l.SetCommaText("a b, c");
  EXPECT_EQ(l.Items(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(StringList, DelimitedTextStopsAtNul) {
  StringList l;
  l.SetCommaText(std::string("a,b\0c,d", 7));
  EXPECT_EQ(l.Items(), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace veltrastor
