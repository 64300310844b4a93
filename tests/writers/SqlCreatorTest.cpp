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

TEST(SqlCreator, UpsertWhoseFieldsAreAllKeyFieldsInsertsNewKeysOnly) {
  // Every form an Upsert is written in has something after ON DUPLICATE KEY UPDATE (or SET);
  // where every field is a key field it is a no-op assignment, so existing rows stay as they are.
  struct Case {
    std::vector<std::string> fields;
    std::string key, single, tail, update;
  } cases[] = {
      {{"id"}, "id",
       "INSERT INTO `db`.`t` (`id`)\r\nVALUES (:p_id_0)\r\nON DUPLICATE KEY UPDATE `id`=`id`",
       " ON DUPLICATE KEY UPDATE `id`=`id`", "update `db`.`t` set `id`=`id`\r\nwhere `id`=:p_id_0 "},
      {{"a", "b"}, "b, A",
       "INSERT INTO `db`.`t` (`a`,`b`)\r\nVALUES (:p_a_0,:p_b_0)\r\nON DUPLICATE KEY UPDATE `a`=`a`",
       " ON DUPLICATE KEY UPDATE `a`=`a`", "update `db`.`t` set `b`=`b`\r\nwhere `b`=:p_b_0 and `a`=:p_a_0 "},
      // A key of several fields: only the others change.
      {{"a", "b", "c"}, "a,b",
       "INSERT INTO `db`.`t` (`a`,`b`,`c`)\r\nVALUES (:p_a_0,:p_b_0,:p_c_0)\r\nON DUPLICATE KEY UPDATE `c`=:p_c_0",
       " ON DUPLICATE KEY UPDATE `c`=VALUES(`c`)", "update `db`.`t` set `c`=:p_c_0\r\nwhere `a`=:p_a_0 and `b`=:p_b_0 "},
  };
  for (const Case& k : cases) {
    TSqlCreator c;
    c.SetTableDesc(Desc("Upsert", k.fields, k.key));
    EXPECT_EQ(c.BuildStatement(), k.single) << k.key;
    EXPECT_EQ(c.StatementTemplate(false).Render(c.ValueExprs()), k.single) << k.key;
    EXPECT_EQ(c.MultiRowTail(), k.tail) << k.key;
    EXPECT_EQ(c.UpdateTemplate().Render(c.ValueExprs()), k.update) << k.key;
  }
  // A filled single-row statement of the all-key case.
  TSqlCreator c;
  c.SetTableDesc(Desc("Upsert", {"id"}, "id"));
  c.Prepare();
  std::string sql;
  c.FillTemplate(sql, c.StatementTemplate(false), {"7"});
  EXPECT_EQ(sql, "INSERT INTO `db`.`t` (`id`)\r\nVALUES ('7')\r\nON DUPLICATE KEY UPDATE `id`=`id`");
}

TEST(SqlCreator, NoDateTextsApplyOnlyToTextNotToValuesOfDateColumns) {
  // field d: a date target with a format; e: a date-time target without one.
  struct Case {
    TFieldType source;
    size_t field;
    std::string value, literal;
  } cases[] = {
      {TFieldType::ftDate, 0, "1899-12-31", "str_to_date('1899-12-31','%Y-%m-%d')"},
      {TFieldType::ftDate, 0, "1900-01-01", "str_to_date('1900-01-01','%Y-%m-%d')"},
      {TFieldType::ftDate, 0, "", "null"},
      {TFieldType::ftDate, 0, "-none-", "null"},  // the field's NULLIF text still applies
      {TFieldType::ftDateTime, 1, "1900-01-01 00:00:00", "'1900-01-01 00:00:00'"},
      {TFieldType::ftDateTime, 1, "1899-12-31", "'1899-12-31'"},
      {TFieldType::ftTimeStamp, 1, "1900-01-01", "'1900-01-01'"},
      // Text (or a source of unknown type): the texts stand for "no date".
      {TFieldType::ftString, 0, "1899-12-31", "null"},
      {TFieldType::ftString, 0, "1900-01-01", "null"},
      {TFieldType::ftString, 1, "0000-00-00 00:00:00.0", "null"},
      {TFieldType::ftUnknown, 1, "1900-01-01 00:00:00", "null"},
      {TFieldType::ftString, 0, "2024-02-29", "str_to_date('2024-02-29','%Y-%m-%d')"},
  };
  for (const Case& k : cases) {
    TWriteTableDesc d = Desc("Append", {"d", "e"});
    d.FieldTypes = {{"d", TFieldType::ftDate}, {"e", TFieldType::ftDateTime}};
    d.DateFormats.Add("d=%Y-%m-%d");
    d.NullIfTexts.Add("d=-none-");
    d.SourceTypes = {k.source, k.source};
    TSqlCreator c;
    c.SetTableDesc(d);
    c.Prepare();
    std::string sql;
    c.AppendValueExpr(sql, k.field, k.value);
    EXPECT_EQ(sql, k.literal) << k.value << " from " << FieldTypeName(k.source);
  }
}

TEST(SqlCreator, ANumberThatDoesNotFitItsColumnsFormatIsRefusedNotChanged) {
  // Values of one column in order; "!" = refused with an error naming the field and value.
  struct Case {
    std::vector<std::string> sample;
    std::vector<std::pair<std::string, std::string>> values;
  } cases[] = {
      {{}, {{"1E5", "1E5"}, {"10", "10"}, {"(20)", "20"}, {"null", "null"}}},
      {{}, {{"1,234.50", "1234.50"}, {"0,5", "!"}, {"7.25", "7.25"}}},
      {{}, {{"0,5", "0.5"}, {"1.234,50", "1234.50"}, {"2.5", "!"}}},
      {{}, {{"10", "10"}, {"FF", "!"}}},
      {{"FF", "10"}, {{"10", "16"}, {"1E5", "485"}}},
      {{"1E5", "10"}, {{"1E5", "1E5"}, {"10", "10"}}},
      {{"1,5", "2"}, {{"1,234", "1.234"}, {"2.5", "!"}}},
  };
  for (const Case& k : cases) {
    TWriteTableDesc d = Desc("Append", {"n"});
    d.FieldTypes = {{"n", TFieldType::ftFMTBcd}};
    if (!k.sample.empty()) d.SampleValues = {k.sample};
    TSqlCreator c;
    c.SetTableDesc(d);
    c.Prepare();
    for (const auto& [value, literal] : k.values) {
      std::string sql;
      try {
        c.AppendValueExpr(sql, 0, value);
      } catch (const Error& e) {
        sql = "!";
        EXPECT_NE(std::string(e.what()).find("Field n: '" + value + "'"), std::string::npos) << e.what();
      }
      EXPECT_EQ(sql, literal) << value << " in " << ::testing::PrintToString(k.values);
    }
  }
  TSqlCreator c;
  c.SetTableDesc(Desc("Append", {"n"}));
  c.SetFieldTypes({{"n", TFieldType::ftInteger}});
  TWriteTableDesc d = Desc("Append", {"n"});
  d.FieldTypes = {{"n", TFieldType::ftInteger}};
  c.SetTableDesc(d);
  c.Prepare();
  std::string sql;
  c.AppendValueExpr(sql, 0, "1,234.50");
  try {
    c.AppendValueExpr(sql, 0, "0,5");
    FAIL() << "0,5 was written as " << sql;
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(),
                 "Field n: '0,5' does not fit the column's number format nfNormal (decimal point, \",\" groups "
                 "thousands, as in '1,234.50'); it is not written as another number");
  }
}

TEST(SqlCreator, DetectPerRecordReadsEachValueUnderItsOwnLayout) {
  struct Case {
    TFieldType target;
    std::string value, literal;  // "!" = refused with an error naming the field and value
  } cases[] = {
      {TFieldType::ftDateTime, "2024-01-31", "'2024-01-31'"},
      {TFieldType::ftDateTime, "13/02/2020", "'2020-02-13'"},
      {TFieldType::ftDateTime, "02/13/2020 10:11:12 PM", "'2020-02-13 22:11:12'"},
      {TFieldType::ftDateTime, "20240131", "'2024-01-31'"},
      {TFieldType::ftDateTime, "2024-01-31T10:11:12.345Z", "'2024-01-31 10:11:12.345'"},
      {TFieldType::ftDateTime, "Jan 5, 2024", "'2024-01-05'"},
      {TFieldType::ftDateTime, "ISODate(\"2021-06-30T23:59:58Z\")", "'2021-06-30 23:59:58'"},
      {TFieldType::ftDate, "2024-01-31 10:11:12", "'2024-01-31'"},
      {TFieldType::ftTime, "10:11:12 PM", "'22:11:12'"},
      {TFieldType::ftDateTime, "1900-01-01", "null"},  // text: the "no date" texts apply
      {TFieldType::ftDateTime, "", "null"},
      {TFieldType::ftDateTime, "hello", "!"},
      {TFieldType::ftDateTime, "2024-02-30", "!"},  // the layout fits, the day does not exist
  };
  for (const Case& k : cases) {
    TWriteTableDesc d = Desc("Append", {"d"});
    d.FieldTypes = {{"d", k.target}};
    d.DateFormats.Add("d=detect per record");
    TSqlCreator c;
    c.SetTableDesc(d);
    c.Prepare();
    // No conversion call with a format: each value arrives as text the server reads.
    EXPECT_EQ(c.ValueExprs(), std::vector<std::string>{":p_d_0"});
    std::string sql, error;
    try {
      c.AppendValueExpr(sql, 0, k.value);
    } catch (const Error& e) {
      sql = "!";
      error = e.what();
      EXPECT_NE(error.find("Field d: the date value '" + k.value + "'"), std::string::npos) << error;
    }
    EXPECT_EQ(sql, k.literal) << k.value << " " << error;
  }
}

}  // namespace
}  // namespace veltrastor
