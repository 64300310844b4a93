// Substitution variables of SQL scripts and the progress display's arithmetic.
#include <gtest/gtest.h>

#include "formats/DefinedValuesParser.h"
#include "formats/MathUtil.h"

namespace veltrastor {
namespace {

// Builds a StringList from literals in the given order, so each test can write its script inline.
StringList Lines(std::initializer_list<const char*> lines) {
  StringList l;
  for (const char* s : lines) l.Add(s);
  return l;
}

TEST(DefinedValuesParser, DefinesReplaceReferences) {
  StringList script = Lines({"DEFINE owner = sales", "select * from &&owner.orders;", "-- &&OWNER again"});
  TDefinedValuesParser p(script);
  p.CollectDefines();
  // Collected definitions print as "name=value" lines ending in "\r\n", with the blanks around "="
  // dropped; references match without regard to case, so "&&OWNER" also becomes "sales".
  EXPECT_EQ(p.Definitions().Text(), "owner=sales\r\n");
  p.ApplyDefines();
  EXPECT_EQ(script[0], "DEFINE owner = sales");  // the definition line stays
  EXPECT_EQ(script[1], "select * from sales.orders;");
  EXPECT_EQ(script[2], "-- sales again");
}

TEST(DefinedValuesParser, SeveralDefinitionsQuotedValuesAndBlanks) {
  // One DEFINE line can follow other words and hold several names; blanks around "=" and a quoted
  // value with a space are accepted, and lookups ignore case ("B").
  StringList script = Lines({"x DEFINE a=1 b  =  2 c=\"two words\"", "&&a &&b &&c &&d &&ab"});
  TDefinedValuesParser p(script);
  p.CollectDefines();
  EXPECT_EQ(p.Definitions().Value("a"), "1");
  EXPECT_EQ(p.Definitions().Value("B"), "2");
  EXPECT_EQ(p.Definitions().Value("c"), "two words");
  p.ApplyDefines();
  // Whole names only: "&&ab" is not "&&a" followed by "b"; undefined names stay.
  EXPECT_EQ(script[1], "1 2 two words &&d &&ab");
  // Names referenced but never defined are listed in the order they appear.
  EXPECT_EQ(p.RemainingMacros(), (std::vector<std::string>{"d", "ab"}));
}

TEST(DefinedValuesParser, LowerCaseDefineIsNoDefinition) {
  // Only the upper-case keyword starts a definition, so "a" stays undefined and "&&a" is left as
  // written.
  StringList script = Lines({"define a=1", "&&a"});
  TDefinedValuesParser p(script);
  p.CollectDefines();
  EXPECT_TRUE(p.Definitions().Empty());
  p.ApplyDefines();
  EXPECT_EQ(script[1], "&&a");
}

TEST(DefinedValuesParser, AskValueUsesTheInjectedPrompt) {
  StringList script;
  std::string caption, prompt;
  // The injected prompt receives caption and question; returning nullopt stands for a cancelled
  // prompt.
  TDefinedValuesParser p(script, [&](const std::string& c, const std::string& q) -> std::optional<std::string> {
    caption = c;
    prompt = q;
    return q.find("cancel") != std::string::npos ? std::nullopt : std::optional<std::string>("42");
  });
  EXPECT_EQ(p.AskValue("limit"), "42");
  EXPECT_EQ(caption, "Set Value");
  EXPECT_EQ(prompt, "Enter value for \"limit\"");
  // A cancelled prompt yields an empty string, as does a parser built without a prompt.
  EXPECT_EQ(p.AskValue("cancel"), "");
  StringList none;
  EXPECT_EQ(TDefinedValuesParser(none).AskValue("x"), "");
}

TEST(SplitCommandLineWords, FollowsCommandLineRules) {
  using V = std::vector<std::string>;
  EXPECT_EQ(SplitCommandLineWords("DEFINE a=1\tb=2"), (V{"DEFINE", "a=1", "b=2"}));
  // Quotes group blanks into a word but are dropped: "a b" joins c into one word, and empty quotes
  // add nothing.
  EXPECT_EQ(SplitCommandLineWords("x=\"a b\"c"), (V{"x=a bc"}));
  EXPECT_EQ(SplitCommandLineWords("\"\"skip"), (V{"skip"}));
  EXPECT_EQ(SplitCommandLineWords("   "), V{});
}

TEST(MathUtil, FormatDuration) {
  // 360,000,000 ms is 100 hours: the hour field neither wraps at 24 nor stops at two digits.
  const std::pair<int64_t, const char*> cases[] = {
      {3'725'000, "01:02:05"}, {0, "00:00:00"},        {1'500, "00:00:02"},  // halves to even
      {2'500, "00:00:02"},     {59'600, "00:01:00"},   // rounding carries into the minutes
      {360'000'000, "100:00:00"},
  };
  for (auto [ms, text] : cases) EXPECT_EQ(FormatDuration(ms), text) << ms;
}

TEST(MathUtil, RemainingTime) {
  // Time per unit done times units left: 1000 / 25 × (100 − 25) = 3000.
  EXPECT_DOUBLE_EQ(RemainingTime(25, 100, 1000), 3000);
  // No progress or no total gives 0 instead of dividing by zero.
  EXPECT_DOUBLE_EQ(RemainingTime(0, 100, 1000), 0);
  EXPECT_DOUBLE_EQ(RemainingTime(5, 0, 1000), 0);
}

}  // namespace
}  // namespace veltrastor
