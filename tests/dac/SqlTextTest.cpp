// Parameter markers and script splitting: pure text work, no server.
#include <gtest/gtest.h>

#include "dac/SqlParams.h"
#include "dac/SqlScript.h"
#include "platform/Errors.h"

using namespace veltrastor;

namespace {
// The cases below show that this dialect handles # comments, backslash escapes in quotes and the
// DELIMITER command, and that the default dialect handles none of them.
const TSqlDialect kMysql{true, true, true};
const TSqlDialect kPlain{};
}  // namespace

// ParseParamSql replaces each :name marker with ? and lists one name per occurrence, in order.
// Colons inside quotes or comments, in :: casts, in := assignments and in '10:30' are left alone.
TEST(SqlParams, MarkersSkipQuotesCommentsCastsAndAssignments) {
  struct Case {
    const char* sql;
    const char* text;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"select * from t where a=:a and b=:b", "select * from t where a=? and b=?", {"a", "b"}},
      {"select :x, :x", "select ?, ?", {"x", "x"}},  // a name used twice binds twice
      {"select ':no', \":no\", `:no` from t where c=:yes", "select ':no', \":no\", `:no` from t where c=?", {"yes"}},
      {"select 'it\\'s :no' , :p", "select 'it\\'s :no' , ?", {"p"}},
      {"select 'a'':no' , :p", "select 'a'':no' , ?", {"p"}},
      {"select 1 -- :no\n, :p # :no\n", "select 1 -- :no\n, ? # :no\n", {"p"}},
      {"select /* :no */ :p", "select /* :no */ ?", {"p"}},
      {"set @v := 1; select a::int, :p", "set @v := 1; select a::int, ?", {"p"}},
      {"select time '10:30'", "select time '10:30'", {}},
      {"insert into t values(:Größe)", "insert into t values(?)", {"Größe"}},
  };
  for (const auto& c : cases) {
    auto p = ParseParamSql(c.sql, kMysql);
    EXPECT_EQ(p.Text, c.text) << c.sql;
    EXPECT_EQ(p.Names, c.names) << c.sql;
  }
}

// The lookup ignores case: params holds "A" and the SQL asks for "a". One value comes back per
// marker position, so a repeated name yields equal values.
TEST(SqlParams, MissingValueNamesTheParameter) {
  TDacParams params;
  params["A"] = TDacValue::Int(1);
  auto values = BindByPosition({"a", "a"}, params, "select :a, :a");
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0], values[1]);
  try {
    BindByPosition({"a", "b"}, params, "select :a, :b");
    FAIL();
  } catch (const Error& e) {
    // The message names the first parameter without a value, with its colon, followed by the SQL
    // text.
    EXPECT_STREQ(e.what(), "Parameter ':b' has no value in: select :a, :b");
  }
}

TEST(SqlScript, SplitsAtDelimitersOutsideQuotesAndComments) {
  struct Case {
    const char* script;
    std::vector<std::string> statements;
    std::vector<int> lines;
  };
  // Square brackets quote like the other quote characters, and "--" followed directly by a digit
  // does not start a comment. Empty statements are dropped, and DELIMITER sets the delimiter until
  // the next DELIMITER line.
  const Case cases[] = {
      {"select 1; select 2;", {"select 1", "select 2"}, {1, 1}},
      {"select 1\n;\n\nselect 2", {"select 1", "select 2"}, {1, 4}},
      {"insert into t values ('a;b', \"c;d\", `e;f`);", {"insert into t values ('a;b', \"c;d\", `e;f`)"}, {1}},
      {"select [S;DROP] from [A;B]; select 2", {"select [S;DROP] from [A;B]", "select 2"}, {1, 1}},
      {"insert into t values ('it\\'s; here');select 2", {"insert into t values ('it\\'s; here')", "select 2"}, {1, 1}},
      {"-- a comment; still\nselect 1; # another; one\nselect 2", {"select 1", "select 2"}, {2, 3}},
      {"/* block; comment */ select 1;/*!40101 SET NAMES utf8 */;", {"select 1", "/*!40101 SET NAMES utf8 */"}, {1, 1}},
      {"select 1--2;\nselect 3", {"select 1--2", "select 3"}, {1, 2}},
      {"  \n ; ;\n-- only a comment\n", {}, {}},
      {"DELIMITER $$\ncreate procedure p() begin select 1; select 2; end$$\nDELIMITER ;\ncall p();",
       {"create procedure p() begin select 1; select 2; end", "call p()"},
       {2, 4}},
      {"delimiter //\nselect 1//\nselect 'x//y'//", {"select 1", "select 'x//y'"}, {2, 3}},
  };
  // Text and line are collected into separate vectors, so a failure prints both lists next to the
  // script.
  for (const auto& c : cases) {
    auto st = SplitSqlScript(c.script, kMysql);
    std::vector<std::string> texts;
    std::vector<int> lines;
    for (auto& s : st) {
      texts.push_back(s.Text);
      lines.push_back(s.Line);
    }
    EXPECT_EQ(texts, c.statements) << c.script;
    EXPECT_EQ(lines, c.lines) << c.script;
  }
}

TEST(SqlScript, PlainDialectKnowsNoHashCommentsOrDelimiterCommand) {
  // In the default dialect a backslash does not escape, so 'a\' ends at its second quote and the ;
  // after it splits. The '#x' stays as quoted text.
  auto st = SplitSqlScript("select '#x'; select 'a\\'; select 2", kPlain);
  ASSERT_EQ(st.size(), 3u);
  EXPECT_EQ(st[1].Text, "select 'a\\'");
}
