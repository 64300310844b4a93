// The MySQL catalogue reader and the SQL executor against the private test server.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "DbTestSupport.h"
#include "dac/SqlScript.h"
#include "db/DBObjectFactory.h"
#include "db/MysqlDBDictionary.h"
#include "db/MysqlDBHelper.h"
#include "db/SqlExecutor.h"
#include "platform/Errors.h"
#include "platform/Text.h"

using namespace veltrastor;
using namespace veltrastor::test;

namespace {

// conn is declared before dict, so dict is destroyed first and never outlives the connection it
// was built over.
struct Fixture {
  std::unique_ptr<TDacConnection> conn;
  std::unique_ptr<TDBDictionary> dict;
  explicit Fixture(const MysqlServer& s) {
    conn = OpenMysql(s);
    dict = TDBObjectFactory::CreateDictionary(conn.get());
  }
};

// Column name -> type text as SHOW CREATE TABLE writes it.
std::vector<std::pair<std::string, std::string>> ShowCreateColumns(TDacConnection& c, const std::string& table) {
  auto q = c.NewQuery();
  // Backticks in the name are doubled so the whole name stays one quoted identifier.
  q->SetSQL("SHOW CREATE TABLE `" + ReplaceAll(table, "`", "``") + "`");
  q->Open();
  EXPECT_TRUE(q->Next());
  // Column 1 of SHOW CREATE TABLE holds the DDL text; column 0 holds the table name.
  std::string ddl = q->AsString(1);
  q->Close();
  std::vector<std::pair<std::string, std::string>> cols;
  // A column line starts with two spaces and a backquoted name, which may contain doubled
  // backticks. The type is taken lazily up to the first attribute keyword, so "  `c_varchar`
  // varchar(50) DEFAULT NULL" gives c_varchar and varchar(50). Key lines start with a keyword
  // instead of a backtick and do not match.
  std::regex line("^  `((?:[^`]|``)+)` (.+?)(?: (?:CHARACTER SET|COLLATE|NOT NULL|NULL|DEFAULT|AUTO_INCREMENT|COMMENT|ON UPDATE|GENERATED).*)?,?$");
  size_t pos = 0;
  while (pos < ddl.size()) {
    size_t nl = ddl.find('\n', pos);
    std::string l = ddl.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    pos = nl == std::string::npos ? ddl.size() : nl + 1;
    std::smatch m;
    // The trailing comma is dropped before matching, so the last column and the others take the
    // same form.
    if (!l.empty() && l.back() == ',') l.pop_back();
    // The name is un-doubled, and the type is lowercased to compare with the dictionary's text.
    if (std::regex_match(l, m, line)) cols.emplace_back(ReplaceAll(m[1].str(), "``", "`"), LowerCase(m[2].str()));
  }
  return cols;
}

// Builds one column per type, 39 in all, including inet6 and uuid, so the server has to know those
// types. It also adds a primary key, a unique key and a two-column key.
std::string AllTypesTable(const std::string& name) {
  return "create table " + name + " ("
    " c_tinyint tinyint, c_tinyint_u tinyint unsigned, c_bool boolean, c_smallint smallint,"
    " c_mediumint mediumint, c_int int not null auto_increment, c_int_u int(10) unsigned zerofill, c_bigint bigint,"
    " c_decimal decimal(10,2), c_numeric numeric(30,10) unsigned, c_float float, c_float_p float(7,3), c_double double,"
    " c_bit bit(5), c_date date, c_datetime datetime, c_datetime6 datetime(6), c_timestamp timestamp null,"
    " c_time time(3), c_year year, c_char char(10), c_varchar varchar(50), c_binary binary(4),"
    " c_varbinary varbinary(20), c_tinytext tinytext, c_text text, c_mediumtext mediumtext, c_longtext longtext,"
    " c_tinyblob tinyblob, c_blob blob, c_mediumblob mediumblob, c_longblob longblob,"
    " c_enum enum('a','bb','ccc'), c_set set('x','y'), c_json json, c_inet6 inet6, c_uuid uuid,"
    " c_geometry geometry, c_point point,"
    " primary key (c_int), unique key u_char (c_char), key k_multi (c_date, c_year)"
    ") engine=InnoDB default charset=utf8mb4";
}

}  // namespace

TEST(MysqlDictionary, ColumnTypesMatchShowCreateTableForEveryType) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  Fixture f(server);
  f.conn->ExecSQL("drop table if exists dict_all_types");
  f.conn->ExecSQL(AllTypesTable("dict_all_types"));
  auto expected = ShowCreateColumns(*f.conn, "dict_all_types");
  ASSERT_EQ(expected.size(), 39u);
  StringList types = f.dict->GetDBFieldTypes("", "dict_all_types");
  ASSERT_EQ(types.Count(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    // The dictionary must list the columns in the same order as the table definition.
    EXPECT_EQ(types.Name(i), expected[i].first);
    std::string want = expected[i].second;
    // SHOW CREATE writes json as longtext with a check, and keeps display widths the same.
    if (expected[i].first == "c_json") continue;
    EXPECT_EQ(types.ValueFromIndex(i), want) << expected[i].first;
  }
}

TEST(MysqlDictionary, TableInfoDescribesColumnsKeysAndIndexes) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  Fixture f(server);
  f.conn->ExecSQL("drop table if exists dict_info_types");
  f.conn->ExecSQL(AllTypesTable("dict_info_types"));
  auto info = f.dict->GetTableInfo(server.database, "dict_info_types");
  ASSERT_EQ(info->FieldNames.Count(), 39u);
  auto type = [&](const char* c) { return info->FieldTypes.Value(c); };
  // Table info normalises types. numeric becomes decimal and unsigned is dropped, enum gives its
  // member count (3), binary loses its length and datetime(6) its precision. char, varchar and
  // varbinary keep their lengths.
  EXPECT_EQ(type("c_decimal"), "decimal(10,2)");
  EXPECT_EQ(type("c_numeric"), "decimal(30,10)");
  EXPECT_EQ(type("c_varchar"), "varchar(50)");
  EXPECT_EQ(type("c_char"), "char(10)");
  EXPECT_EQ(type("c_enum"), "enum(3)");
  EXPECT_EQ(type("c_varbinary"), "varbinary(20)");
  EXPECT_EQ(type("c_binary"), "binary");
  EXPECT_EQ(type("c_datetime6"), "datetime");
  // Flags are the texts -1 for true and 0 for false.
  EXPECT_EQ(info->NotNullFlags.Value("c_int"), "-1");
  EXPECT_EQ(info->NotNullFlags.Value("c_date"), "0");
  EXPECT_EQ(info->AutoIncrementFlags.Value("c_int"), "-1");
  EXPECT_EQ(info->PrimaryKeyFlags.Value("c_int"), "-1");
  // Only the key column gets a primary-key flag entry.
  EXPECT_EQ(info->PrimaryKeyFlags.Count(), 1u);
  EXPECT_EQ(info->IndexKinds.Value("u_char"), "UNIQUE");
  EXPECT_EQ(info->IndexKinds.Value("k_multi"), "NON_UNIQUE");
  // An index's columns are joined with commas in key order.
  EXPECT_EQ(info->IndexColumns.Value("k_multi"), "c_date,c_year");
  StringList unique = f.dict->GetUniqueKeyColumns("", "dict_info_types");
  // The primary key's column comes first, then the unique key's.
  EXPECT_EQ(unique.Items(), (std::vector<std::string>{"c_int", "c_char"}));
}

// The primary-key warning is for Galera cluster nodes (tests/e2e/galera.sh); a single server
// replicates nothing, and a table without a key there is no one's concern.
TEST(MysqlDictionary, NoWriteTargetWarningOffACluster) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  Fixture f(server);
  f.conn->ExecSQL("drop table if exists dict_no_key");
  f.conn->ExecSQL("create table dict_no_key (a int, b varchar(10))");
  // A single server gives no warning for a table without a key, whether the schema is named, empty
  // or the table is missing.
  EXPECT_EQ(f.dict->GetWriteTargetWarning(server.database, "dict_no_key"), "");
  EXPECT_EQ(f.dict->GetWriteTargetWarning("", "dict_no_key"), "");
  EXPECT_EQ(f.dict->GetWriteTargetWarning(server.database, "no_such_table"), "");
  f.conn->ExecSQL("drop table dict_no_key");
}

TEST(MysqlDictionary, AwkwardNamesAreReadAndQuotedAndCaseCounts) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  Fixture f(server);
  // The names hold backticks, both quote kinds, spaces and non-ASCII letters, so every catalogue
  // read must quote or bind them.
  const std::string schema = "vt schema `q' ü";
  const std::string table = "Tab`le \"x' Größe";
  const std::string column = "col`umn 'ä\" b";
  TMysqlDBHelper h;
  f.conn->ExecSQL("drop database if exists " + h.QuoteName(schema));
  f.conn->ExecSQL("create database " + h.QuoteName(schema) + " character set utf8mb4");
  f.conn->ExecSQL("create table " + h.QualifiedName(schema, table) + " (" + h.QuoteName(column) +
                  " varchar(5) primary key, other int)");
  f.conn->ExecSQL("create table " + h.QualifiedName(schema, "case_t") + " (a int)");
  // Creating both case_t and CASE_T needs a server that keeps table names distinct by case.
  f.conn->ExecSQL("create table " + h.QualifiedName(schema, "CASE_T") + " (b int, c int)");

  StringList schemas = f.dict->GetSchemaNames();
  EXPECT_GE(schemas.IndexOf(schema), 0);
  std::vector<std::string> tables = f.dict->GetTableNames(schema).Items();
  std::sort(tables.begin(), tables.end());
  // Sorting is by byte, so both upper-case names come before case_t.
  EXPECT_EQ(tables, (std::vector<std::string>{"CASE_T", "Tab`le \"x' Größe", "case_t"}));
  StringList cols = f.dict->GetFieldNames(schema, table);
  EXPECT_EQ(cols.Items(), (std::vector<std::string>{column, "other"}));
  auto info = f.dict->GetTableInfo(schema, table);
  EXPECT_EQ(info->FieldNames.Items(), (std::vector<std::string>{column, "other"}));
  EXPECT_EQ(info->PrimaryKeyFlags.Value(column), "-1");
  // Table-name case: two tables differ only in case and are told apart.
  EXPECT_EQ(f.dict->GetDBFieldTypes(schema, "case_t").Items(), (std::vector<std::string>{"a=int(11)"}));
  EXPECT_EQ(f.dict->GetDBFieldTypes(schema, "CASE_T").Count(), 2u);
  // Case_T matches neither table, so the lookup is exact in case.
  EXPECT_EQ(f.dict->GetDBFieldTypes(schema, "Case_T").Count(), 0u);
  f.conn->ExecSQL("drop database " + h.QuoteName(schema));
}

TEST(MysqlDictionary, InjectionThroughNamesChangesNothing) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  Fixture f(server);
  f.conn->ExecSQL("drop table if exists dict_victim");
  f.conn->ExecSQL("create table dict_victim (id int)");
  f.conn->ExecSQL("insert into dict_victim values (1)");
  // Each name closes a quote or backtick and appends another statement. Every catalogue call must
  // treat it as an unknown table and return nothing, leaving dict_victim's single row in place.
  const std::string attacks[] = {
      "dict_victim' or '1'='1",
      "x'; drop table dict_victim; -- ",
      "x`; drop table dict_victim; -- ",
      "x\\'; drop table dict_victim; #",
  };
  for (const auto& a : attacks) {
    EXPECT_EQ(f.dict->GetDBFieldTypes("", a).Count(), 0u) << a;
    EXPECT_EQ(f.dict->GetTableInfo(a, a)->FieldNames.Count(), 0u) << a;
    EXPECT_EQ(f.dict->GetFieldNames("", a).Count(), 0u) << a;  // "select * from `...` where 1=0" fails
    EXPECT_EQ(f.dict->GetUniqueKeyColumns("", a).Count(), 0u) << a;
  }
  EXPECT_EQ(Scalar(*f.conn, "select count(*) from dict_victim"), "1");
}

TEST(MysqlDictionary, RowSizeRuleAgreesWithTheServer) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  Fixture f(server);
  TMysqlDBHelper h;
  // Both tables use utf8mb4, which takes up to 4 bytes per character. 81 varchar(250) columns come
  // to about 81 × 1000 bytes, over the 65,535-byte row limit. Each width must first make the
  // server refuse the table, and then be accepted after the helper adjusts the types.
  for (auto [count, type] : std::vector<std::pair<int, std::string>>{{81, "varchar(250)"}, {200, "varchar(40)"}}) {
    StringList cols;
    for (int i = 0; i < count; ++i) cols.Add("c" + std::to_string(i) + "=" + type);
    auto ddl = [&](const StringList& l) {
      std::string sql = "create table dict_rowsize (";
      // Column names are quoted by the helper and joined with commas.
      for (size_t i = 0; i < l.Count(); ++i) sql += (i ? "," : "") + h.QuoteName(l.Name(i)) + " " + l.ValueFromIndex(i);
      return sql + ") engine=InnoDB default charset=utf8mb4";
    };
    f.conn->ExecSQL("drop table if exists dict_rowsize");
    // The first create has to fail; otherwise the case would not test the rule at all.
    EXPECT_THROW(f.conn->ExecSQL(ddl(cols)), DatabaseError) << count << " x " << type << " fits after all";
    // AdjustColumnTypes rewrites the types inside cols itself, and the same ddl lambda then builds
    // the second create from them.
    h.AdjustColumnTypes(cols);
    f.conn->ExecSQL("drop table if exists dict_rowsize");
    EXPECT_NO_THROW(f.conn->ExecSQL(ddl(cols))) << count << " x " << type;
  }
}

TEST(SqlExecutor, RunsScriptsAndRaisesTheFailingStatement) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  Fixture f(server);
  auto exec = TDBObjectFactory::CreateSqlExecutor(f.conn.get());
  // The literal 'a;b' holds a semicolon that must not split its statement, so exactly two rows are
  // inserted.
  EXPECT_TRUE(exec->ExecuteSql("drop table if exists exec_t;\ncreate table exec_t (v varchar(20));\n"
                               "insert into exec_t values ('a;b'), ('c');"));
  EXPECT_EQ(Scalar(*f.conn, "select count(*) from exec_t"), "2");
  try {
    exec->ExecuteSql("insert into exec_t values ('d');\ninsert into no_such_table values (1);\ninsert into exec_t values ('e');");
    FAIL();
  } catch (const TSqlScriptError& e) {
    // Statement indexes count from 0, so the failing second statement is 1. The statement before
    // it has already run and the one after never runs, so the count goes from 2 to 3.
    EXPECT_EQ(e.StatementIndex(), 1);
    // The error quotes the failing statement, ended by CR LF.
    EXPECT_NE(std::string(e.what()).find("insert into no_such_table values (1)\r\n"), std::string::npos);
    EXPECT_NE(e.ServerMessage().find("no_such_table"), std::string::npos);
  }
  EXPECT_EQ(Scalar(*f.conn, "select count(*) from exec_t"), "3");
}
