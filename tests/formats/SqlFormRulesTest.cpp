// The SQL window's rules: what runs, how, the texts it shows, its substitution variables and
// its recent file list.
#include "formats/SqlFormRules.h"

#include <gtest/gtest.h>

#include <map>

#include "support/TestSupport.h"

namespace veltrastor {
namespace {

TEST(SqlFormRules, SelectionOrWholeText) {
  EXPECT_EQ(SqlTextToRun("select 2", "select 1;\nselect 2"), "select 2");
  EXPECT_EQ(SqlTextToRun("", "select 1"), "select 1");
}

TEST(SqlFormRules, QueryOrScript) {
  const struct {
    const char* text;
    bool query;
  } cases[] = {
      {"   \n\tSELECT * FROM t", true},
      {"select 1", true},
      {"pragma table_info(t)", true},
      {"PRAGMA foo", true},
      {"select * from t pivot (x)", true},
      {"-- the orders\nselect * from orders", true},
      {"/* header */ select 1", true},
      {"with a as (select 1) select * from a", true},
      {"show tables", true},
      {"update t set a=1", false},
      {"insert into t select * from u", false},
      {"selectivity", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SqlRunsAsQuery(c.text), c.query) << c.text;
  }
}

TEST(SqlFormRules, Texts) {
  EXPECT_EQ(ElapsedSecondsText(0.25, '.'), "0.25");
  EXPECT_EQ(ElapsedSecondsText(1.5, ','), "1,5");
  EXPECT_EQ(ElapsedSecondsText(2, '.'), "2");
  EXPECT_EQ(AffectedText(2500), "2500 Affected");
  EXPECT_EQ(SecondsLineText(0.1, '.'), "0.1 seconds. ");
  EXPECT_EQ(QueryStatusText(42, 0.5, '.'), "42 record(s)  0.5 second(s)");
  EXPECT_EQ(QueryStatusText(std::nullopt, 0.5, '.'), "0.5 second(s)");
  EXPECT_EQ(ScriptProgressText(1000), "Executing... 1000 Affected");
  EXPECT_EQ(SqlWindowCaption(true, "DBF", "Query"), "Source DBF: Query");
  EXPECT_EQ(SqlWindowCaption(false, "MySQL", "orders.sql"), "Target MySQL: orders.sql");
  EXPECT_EQ(SqlFileSavedText("/tmp/a.sql"), "Sql File \"/tmp/a.sql\" Saved");
}

TEST(SqlFormRules, ProgressEveryThousandRows) {
  // 2,500 single-row statements: progress at 1,000 and 2,000 only.
  std::vector<int64_t> shown;
  for (int64_t total = 0; total < 2500; ++total)
    if (ScriptProgressDue(total, total + 1)) shown.push_back(total + 1);
  EXPECT_EQ(shown, (std::vector<int64_t>{1000, 2000}));
  // A statement of many rows that passes a multiple without landing on it.
  EXPECT_TRUE(ScriptProgressDue(900, 1700));
  EXPECT_FALSE(ScriptProgressDue(1001, 1999));
}

// Answers from a table; a name without an answer is a cancelled question.
TAskValueFunction Answers(std::map<std::string, std::string> answers, std::vector<std::string>* asked) {
  return [answers, asked](const std::string& caption, const std::string& prompt) -> std::optional<std::string> {
    EXPECT_EQ(caption, "Set Value");
    asked->push_back(prompt);
    for (const auto& [name, value] : answers)
      if (prompt == "Enter value for \"" + name + "\"") return value;
    return std::nullopt;
  };
}

TEST(SqlFormRules, SubstitutionVariables) {
  std::vector<std::string> asked;
  TSqlSubstitution r = SubstituteSqlVariables(
      "DEFINE owner = sales\nselect * from &&owner.orders where id=&&id and n=&&ID and x=&&owner2",
      Answers({{"id", "7"}, {"owner2", "&&owner"}}, &asked));
  ASSERT_TRUE(r.Ok()) << r.Error;
  // The DEFINE line stays as an empty line; the answers are asked once per name, in order;
  // an answer holding a reference is not expanded.
  EXPECT_EQ(r.Text, "\nselect * from sales.orders where id=7 and n=7 and x=&&owner");
  EXPECT_EQ(asked, (std::vector<std::string>{"Enter value for \"id\"", "Enter value for \"owner2\""}));
}

TEST(SqlFormRules, UndefinedVariableStopsTheRun) {
  std::vector<std::string> asked;
  TSqlSubstitution r = SubstituteSqlVariables("select &&a, &&b", Answers({{"a", "1"}}, &asked));
  EXPECT_FALSE(r.Ok());
  EXPECT_NE(r.Error.find("\"&&b\""), std::string::npos) << r.Error;
  EXPECT_NE(r.Error.find("Nothing was run"), std::string::npos) << r.Error;
  // Nobody to ask: the same.
  EXPECT_FALSE(SubstituteSqlVariables("select &&a", {}).Ok());
  // An empty answer is a value.
  r = SubstituteSqlVariables("select '&&a'", Answers({{"a", ""}}, &asked));
  ASSERT_TRUE(r.Ok());
  EXPECT_EQ(r.Text, "select ''");
  // Text without variables is unchanged and nothing is asked.
  asked.clear();
  r = SubstituteSqlVariables("select a && b from t", Answers({}, &asked));
  ASSERT_TRUE(r.Ok());
  EXPECT_EQ(r.Text, "select a && b from t");
  EXPECT_TRUE(asked.empty());
}

TEST(SqlFormRules, RecentSqlFiles) {
  test::TempDir dir;
  TSettingsStore store(dir.File("settings.ini"));
  TSqlMruList list(store);
  list.Add("/a.sql");
  list.Add("/b.sql");
  list.Add("/a.sql");
  EXPECT_EQ(list.Items(), (std::vector<std::string>{"/a.sql", "/b.sql"}));
  EXPECT_EQ(store.ReadList(kSqlFileListKey), list.Items());
}

}  // namespace
}  // namespace veltrastor
