// The statements the MySQL table creator builds (no server needed): the CREATE TABLE text,
// keys and not-null rules, defaults, index statements, and name cleaning and checking.
#include <gtest/gtest.h>

#include "platform/Errors.h"
#include "schema/DBFTableCreator.h"
#include "schema/MysqlTableCreator.h"

namespace veltrastor {
namespace {

// A description from "name=type" lines.
TTableInfo Describe(const std::string& table, std::initializer_list<const char*> columns) {
  // Each "name=type" line gives the column name before the "=" and keeps the whole line as the
  // type entry: "id=int" adds "id" and "id=int".
  TTableInfo info;
  info.TableName = table;
  for (const char* c : columns) {
    StringList l({c});
    info.FieldNames.Add(l.Name(0));
    info.FieldTypes.Add(c);
  }
  return info;
}

class MysqlCreatorTest : public ::testing::Test {
 protected:
  // Only builds the statements; no executor or server is involved.
  std::string Build(TTableInfo& info) {
    creator.SetTableInfo(&info);
    creator.BuildStatements();
    return creator.SqlText();
  }
  TMysqlTableCreator creator;
};

TEST_F(MysqlCreatorTest, KeyedTableText) {
  TTableInfo info = Describe("orders", {"id=int", "name=varchar(50)"});
  info.PrimaryKeyFlags.Add("id=-1");
  info.AutoIncrementFlags.Add("id=-1");
  // Lines are joined by CRLF; "not null " followed by " AUTO_INCREMENT" leaves two spaces, and the
  // key constraint is named pk_ plus the table name.
  EXPECT_EQ(Build(info),
            "create table `orders` (\r\n"
            "`id` int not null  AUTO_INCREMENT,\r\n"
            "`name` varchar(50),\r\n"
            "CONSTRAINT `pk_orders` PRIMARY KEY(`id`)\r\n"
            ") default charset utf8mb4 COLLATE utf8mb4_general_ci");
}

TEST_F(MysqlCreatorTest, TableWithoutKeyEndsWithItsLastColumnAndSchemaIsQuoted) {
  TTableInfo info = Describe("t", {"a=int", "b=text"});
  info.SchemaName = "my db";
  // Without a key the last column line carries no comma; schema and table are quoted separately.
  EXPECT_EQ(Build(info),
            "create table `my db`.`t` (\r\n"
            "`a` int,\r\n"
            "`b` text\r\n"
            ") default charset utf8mb4 COLLATE utf8mb4_general_ci");
}

TEST_F(MysqlCreatorTest, NotNullComesFromKeysAndSingleColumnUniqueIndexesOnly) {
  TTableInfo info = Describe("t", {"k=int", "u=int", "n=int"});
  info.PrimaryKeyFlags.Add("k=-1");
  // The NotNullFlags are ignored here: k is not null as the key, u through its one-column unique
  // index, and n stays nullable despite its -1 flag.
  info.NotNullFlags = StringList({"k=0", "u=0", "n=-1"});
  info.IndexColumns.Add("ux=u");
  info.IndexKinds.Add("ux=UNIQUE");
  const std::string sql = Build(info);
  EXPECT_NE(sql.find("`k` int not null ,"), std::string::npos) << sql;
  EXPECT_NE(sql.find("`u` int not null ,"), std::string::npos) << sql;
  EXPECT_NE(sql.find("`n` int,"), std::string::npos) << sql;
}

TEST_F(MysqlCreatorTest, TypeWithItsOwnPrimaryKeyGetsNoConstraint) {
  TTableInfo info = Describe("t", {"id=int PRIMARY KEY", "v=int"});
  info.PrimaryKeyFlags.Add("id=-1");
  const std::string sql = Build(info);
  EXPECT_EQ(sql.find("CONSTRAINT"), std::string::npos) << sql;
  // A type that already declares the key gets no separate constraint, so v is the last line.
  EXPECT_NE(sql.find("`v` int\r\n)"), std::string::npos) << sql;
}

TEST_F(MysqlCreatorTest, DefaultClausesByTypeWithEscapedLiterals) {
  struct Case {
    const char* type;
    const char* value;
    const char* clause;
  } cases[] = {
      {"timestamp", "2020-01-01", "`c` timestamp DEFAULT CURRENT_TIMESTAMP ,"},
      {"datetime", "x", "`c` datetime DEFAULT NOW() ,"},
      {"datetime(3)", "x", "`c` datetime(3) DEFAULT NOW(3) ,"},
      {"date", "x", "`c` date DEFAULT (CURDATE()) ,"},
      {"boolean", "1", "`c` boolean DEFAULT 1 ,"},
      {"boolean", "1; drop table t", "`c` boolean DEFAULT '1; drop table t' ,"},
      {"varchar(20)", "O'Brien\\x", "`c` varchar(20) DEFAULT 'O\\'Brien\\\\x' ,"},
      {"int", "5", "`c` int DEFAULT '5' ,"},
  };
  // Column d follows c, so each expected clause ends with a comma. Timestamp ignores the given
  // value; a boolean default is written bare only when it is a plain number; other literals are
  // quoted with quotes and backslashes escaped.
  for (const auto& c : cases) {
    TTableInfo info = Describe("t", {"c=x", "d=int"});
    info.FieldTypes = StringList({std::string("c=") + c.type, "d=int"});
    info.DefaultValues.Add(std::string("c=") + c.value);
    EXPECT_NE(Build(info).find(c.clause), std::string::npos) << c.type << " " << creator.SqlText();
  }
}

TEST_F(MysqlCreatorTest, RepeatedColumnNamesGetACounterAndKeepTheirTypes) {
  TTableInfo info = Describe("t", {"Name=varchar(10)", "NAME=varchar(300)", "name=int"});
  const std::string sql = Build(info);
  // Repeats are found regardless of case, and each keeps its own spelling plus _2, _3 in order.
  EXPECT_EQ(creator.ColumnNames(), StringList({"Name", "NAME_2", "name_3"}));
  EXPECT_NE(sql.find("`NAME_2` varchar(300),"), std::string::npos) << sql;
  EXPECT_NE(sql.find("`name_3` int\r\n"), std::string::npos) << sql;

  // At the 64-character limit the counter replaces the end of the name.
  const std::string long64(64, 'a');
  TTableInfo wide = Describe("t", {});
  wide.FieldNames = StringList({long64, long64});
  Build(wide);
  // 62 letters plus "_2" keep the name at the 64-character limit.
  EXPECT_EQ(creator.ColumnNames()[1], std::string(62, 'a') + "_2");
}

TEST_F(MysqlCreatorTest, ColumnWithoutNameIsAnErrorNamingTableAndPosition) {
  TTableInfo info = Describe("orders", {"a=int"});
  info.FieldNames.Add("  ");
  creator.SetTableInfo(&info);
  try {
    // A name of only blanks counts as no name; the column position in the message is one-based.
    creator.BuildStatements();
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "TMysqlTableCreator: table orders, column 2 has no name");
  }
}

TEST_F(MysqlCreatorTest, IndexStatements) {
  TTableInfo info = Describe("t", {"id=int", "a`b=varchar(10)", "c=varchar(10)", "memo=longtext",
                                   "long=varchar(1000)"});
  info.PrimaryKeyFlags.Add("id=-1");
  info.IndexColumns = StringList({"ix a=a`b", "ix_key=id,c", "ix a=c", "ix_c=c", "ix_c=a`b", "ix_empty=,",
                                  "=c", "ix_memo=memo,c", "ux_long=long"});
  info.IndexKinds = StringList({"ix a=UNIQUE", "ix_c=NON_UNIQUE", "ux_long=UNIQUE", "id=No"});
  Build(info);
  // Index names are cleaned ("ix a" to "ixa") and repeats numbered; the unnamed entry becomes idx,
  // the text and long varchar columns get a 768-character prefix, and ix_key, ix_empty and the
  // "id=No" kind produce no statement.
  EXPECT_EQ(creator.IndexStatements(),
            StringList({
                "create unique index `ixa` on `t` (`a``b`)",
                "create unique index `ixa_2` on `t` (`c`)",
                "create index `ix_c` on `t` (`c`)",
                "create index `ix_c_2` on `t` (`a``b`)",
                "create index `idx` on `t` (`c`)",
                "create index `ix_memo` on `t` (`memo`(768),`c`)",
                "create index `ux_long` on `t` (`long`(768))",
            }));
  // The full text is the table statement followed by the index statements, separated by CRLF.
  EXPECT_EQ(creator.GetSqlText(), creator.SqlText() + "\r\n" + creator.IndexStatements().Text());
}

TEST(TableCreatorNamesTest, CleaningAndChecking) {
  TMysqlTableCreator c;
  EXPECT_EQ(c.CleanTableName("My Table (2023)#1"), "my_table_20231");
  EXPECT_EQ(c.CleanTableName(std::string(70, 'x')), std::string(64, 'x'));
  EXPECT_EQ(c.CleanTableName("[dbo].\"Orders\""), "dbo_orders");
  EXPECT_EQ(c.CleanTableName("a<br/>b\xEF\xBC\x88" "c\xEF\xBC\x89"), "a_b_c_");
  EXPECT_EQ(c.CleanFieldName("Customers.Customer.Name"), "customer_name");
  EXPECT_EQ(c.CleanFieldName("Orders-Cust.Customer"), "orders_customer");
  // 64 characters, not bytes, and never half a character.
  std::string umlauts;
  for (int i = 0; i < 70; ++i) umlauts += "\xC3\xA4";
  // 70 repetitions are 140 bytes; the expected 128 bytes shows the cut is counted in characters,
  // not bytes.
  EXPECT_EQ(c.CleanFieldName(umlauts).size(), 128u);

  // Both checks allow 64 characters, so 65 is the shortest rejected length.
  EXPECT_EQ(c.CheckTableName(std::string(65, 't')), "Table Name length can not > 64.");
  EXPECT_EQ(c.CheckIndexName(std::string(65, 't')), "Index Name length can not > 64.");
  // An empty message means the name is accepted.
  EXPECT_EQ(c.CheckFieldName("ok_name"), "");
  EXPECT_EQ(c.CheckFieldName("a b"),
            "Field Name can not contain char \" ( ) ' # $   \t | / . , ; : - + <br/> <br>  \".");
}

TEST(TableCreatorSlotsTest, MysqlAndDbfLists) {
  TMysqlTableCreator m;
  EXPECT_EQ(m.DataTypes().Count(), 32u);
  EXPECT_EQ(m.DataTypes()[0], "bigint");
  EXPECT_EQ(m.DataTypes()[31], "year");
  EXPECT_EQ(m.DefaultType(), "varchar(255)");
  EXPECT_EQ(m.TypeModes(), StringList({"varchar(255)", "text"}));
  EXPECT_EQ(m.NoKeyTypes().Count(), 10u);

  // The DBF creator: names cut to a field descriptor's 10 characters, character columns
  // too long for a character field made memos.
  TDBFTableCreator d;
  EXPECT_EQ(d.DefaultType(), "Varchar(254)");
  TTableInfo info = Describe("CUSTOMER", {"CUSTOMER_NAME=char(10)", "NOTE=varchar(300)", "CITY=varchar(254)"});
  d.SetTableInfo(&info);
  d.BuildStatements();
  // CUSTOMER_NAME is cut to CUSTOMER_N; varchar(300) is over the 254 limit and becomes Memo while
  // varchar(254) stays; names are quoted with brackets.
  EXPECT_EQ(d.SqlText(), "create table [CUSTOMER] (\r\n[CUSTOMER_N] char(10),\r\n[NOTE] Memo,\r\n[CITY] varchar(254)\r\n)");
}

TEST(TableCreatorRunTest, NoExecutorIsAnErrorNamingTheTable) {
  TMysqlTableCreator c;
  TTableInfo info = Describe("orders", {"a=int"});
  c.SetTableInfo(&info);
  try {
    // No SetSqlExecutor call was made, so creation must fail with the table named.
    c.CreateTable();
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "TMysqlTableCreator: no SQL executor to create table orders");
  }
}

}  // namespace
}  // namespace veltrastor
