// The statement builder without a server: parameter names, statement shapes per write mode,
// literals (NULL words, dates standing for no date, numbers in parentheses, escaping), and
// values that look like SQL or parameter names staying data.
#include <gtest/gtest.h>

#include "db/MysqlDBHelper.h"
#include "formats/DBFDateFormatParser.h"
#include "formats/MysqlDateFormatParser.h"
#include "io/writers/SqlCreator.h"
#include "platform/Errors.h"

namespace veltrastor {
namespace {

// Date format parsers are classes of the class registry, registered by the program at
// start-up; this test program does the same before any test runs.
const bool kParsersRegistered = (RegisterMysqlDateFormatParser(), RegisterDBFDateFormatParser(), true);


TWriteTableDesc Desc(const std::string& mode, std::vector<std::string> fields, const std::string& key = "") {
  TWriteTableDesc d;
  d.SchemaName = "db";
  d.TableName = "t";
  d.LoadType = mode;
  d.UpdateKey = key;
  d.Fields = std::move(fields);
  return d;
}

TEST(SqlCreator, ParameterNames) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"Order Date/Time", "p_Order_Date_0"},
      {"a b", "p_a_b_0"},
      {"x.y-z:w'q\"r", "p_x_y_z_w_q_r_0"},
      {"line\r\nbreak", "p_linebreak_0"},
      {"abcdefghijklmnopqrstuvwxyz0123456789", "p_abcdefghijklmnopqrstuvwxyz_0"},
  };
  for (const auto& c : cases) EXPECT_EQ(MakeParamName(c.in), c.out) << c.in;
  EXPECT_EQ(NextUniqueName("p_x_0"), "p_x_0_001");
  EXPECT_EQ(NextUniqueName("p_abcdefghijklmnopqrstuvwx_001"), "p_abcdefghijklmnopqrstuvwx_002");
}

TEST(SqlCreator, FieldsThatCleanToOneNameGetDistinctParametersAndStayApart) {
  TSqlCreator c;
  c.SetTableDesc(Desc("Append", {"x", "x/y", "y"}));
  c.Prepare();
  EXPECT_EQ(c.ParamNames(), (std::vector<std::string>{"p_x_0", "p_x_0_001", "p_y_0"}));
  TSqlTemplate t = c.InsertTemplate(false);
  // Filling the slot of p_x_0 leaves p_x_0_001 alone, whatever the value holds.
  EXPECT_EQ(c.SubstituteValue(t, 0, ":p_x_0_001 :p_y_0"),
            "insert into `db`.`t` (`x`,`x/y`,`y`) \r\n  values (':p_x_0_001 :p_y_0',:p_x_0_001,:p_y_0) ");
}

TEST(SqlCreator, StatementShapesPerWriteMode) {
  TSqlCreator c;
  c.SetTableDesc(Desc("Update", {"id", "name", "Amount"}, "id"));
  EXPECT_EQ(c.BuildStatement(), "update `db`.`t` set `name`=:p_name_0,`Amount`=:p_Amount_0\r\nwhere `id`=:p_id_0 ");
  c.SetTableDesc(Desc("Upsert", {"id", "name"}, "id"));
  EXPECT_EQ(c.BuildStatement(), "INSERT INTO `db`.`t` (`id`,`name`)\r\nVALUES (:p_id_0,:p_name_0)\r\nON DUPLICATE KEY UPDATE `name`=:p_name_0");
  // The template the executors fill gives the same text as the helper's upsert.
  EXPECT_EQ(c.UpsertTemplate().Render(c.ValueExprs()), c.BuildUpsertSql());
  EXPECT_EQ(c.MultiRowTail(), " ON DUPLICATE KEY UPDATE `name`=VALUES(`name`)");
  c.SetTableDesc(Desc("Append", {"id", "name"}));
  EXPECT_EQ(c.BuildStatement(), "insert into `db`.`t` (`id`,`name`) \r\n  values (:p_id_0,:p_name_0) ");
  EXPECT_EQ(c.BuildInsertSqlByFieldNames(), "insert into `db`.`t` (`id`,`name`) \r\n  values (:id,:name) ");
  EXPECT_EQ(c.BuildTruncateSql(), "truncate table `db`.`t`");
  EXPECT_EQ(c.BuildDeleteAllSql(), "delete from `db`.`t`");
  EXPECT_EQ(c.MultiRowHead(true), "insert ignore into `db`.`t` (`id`,`name`) \r\n  values");
}

TEST(SqlCreator, AnUpdateKeyThatNamesNoTargetFieldIsRefused) {
  for (const char* key : {"code", "", " , "}) {
    TSqlCreator c;
    c.SetTableDesc(Desc("Update", {"id", "name"}, key));
    EXPECT_THROW(c.Prepare(), Error) << key;
  }
  TSqlCreator c;
  c.SetTableDesc(Desc("Update", {"id", "name"}, "code"));
  try {
    c.Prepare();
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()),
              "Update of table `db`.`t` refused: the update key 'code' names no target field (id,name); without it "
              "the statement would change every row. No row was written.");
  }
}

TEST(SqlCreator, LiteralsOfEachFieldClass) {
  TWriteTableDesc d = Desc("Append", {"n", "s", "d", "b", "blob"});
  d.FieldTypes = {{"n", TFieldType::ftFMTBcd},
                  {"s", TFieldType::ftString},
                  {"d", TFieldType::ftDateTime},
                  {"b", TFieldType::ftBoolean},
                  {"blob", TFieldType::ftBlob}};
  d.DateFormats.Add("d=%Y-%m-%d %H:%i:%s");
  d.NullIfTexts.Add("s=-none-");
  TSqlCreator c;
  c.SetTableDesc(d);
  c.Prepare();
  struct Case {
    size_t field;
    std::string value, literal;
  } cases[] = {
      {0, "(1,234.50)", "1234.50"},
      {0, "  42 ", "42"},
      {0, "null", "null"},
      {0, "N/A", "null"},
      {0, "-", "null"},
      {1, "O'Brien", "'O\\'Brien'"},
      {1, "back\\slash", "'back\\\\slash'"},
      {1, std::string("nul\0byte", 8), "'nul\\0byte'"},
      {1, "null", "null"},
      {1, "NULL", "'NULL'"},
      {1, "-NONE-", "null"},
      {1, "a'&b", "'a\\'&b'"},  // kept as it came: no "'&" rewriting
      {2, "1900-01-01", "null"},
      {2, "0000-00-00 00:00:00.0", "null"},
      {2, "2024-01-31 10:11:12", "str_to_date('2024-01-31 10:11:12','%Y-%m-%d %H:%i:%s')"},
      {3, "true", "1"},
      {3, "F", "0"},
      {3, "", "null"},
      {4, std::string("\x00\xff", 2), "X'00FF'"},
  };
  for (const auto& k : cases) {
    std::string sql;
    c.AppendValueExpr(sql, k.field, k.value);
    EXPECT_EQ(sql, k.literal) << k.value;
  }
  std::string sql;
  EXPECT_THROW(c.AppendValueExpr(sql, 0, "1); drop table t; --"), Error);
}

TEST(SqlCreator, NoBackslashEscapesDoublesQuotesOnly) {
  TSqlCreator c;
  c.SetTableDesc(Desc("Append", {"s"}));
  c.Prepare();
  c.SetBackslashEscapes(false);
  std::string sql;
  c.AppendValueExpr(sql, 0, "it's a \\ test");
  EXPECT_EQ(sql, "'it''s a \\ test'");
}

TEST(SqlCreator, FillingATemplateNeverSearchesTheText) {
  // A value that contains the next field's parameter, "values" and the row separator.
  TSqlCreator c;
  c.SetTableDesc(Desc("Upsert", {"id", "a", "b"}, "id"));
  c.Prepare();
  std::string sql;
  c.FillTemplate(sql, c.StatementTemplate(false), {"1", ":p_b_0", "') , \r\n values ("});
  EXPECT_EQ(sql,
            "INSERT INTO `db`.`t` (`id`,`a`,`b`)\r\nVALUES ('1',':p_b_0','\\') , \\r\\n values (')\r\n"
            "ON DUPLICATE KEY UPDATE `a`=':p_b_0',`b`='\\') , \\r\\n values ('");
}

}  // namespace
}  // namespace veltrastor
