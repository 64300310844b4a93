// What the database object view and the information dialog read, against the private test
// server: a connection copied for a reader thread, tables, views and the columns of opened
// tables, a table dropped meanwhile, and the database's figures beside the server's own.
#include <gtest/gtest.h>

#include "DbTestSupport.h"
#include "db/DBDictionary.h"
#include "db/DBObjectCatalog.h"
#include "db/DBObjectFactory.h"
#include "platform/Errors.h"

using namespace veltrastor;
using namespace veltrastor::test;

namespace {

// A schema of its own with two tables and a view.
struct CatalogFixture {
  std::unique_ptr<TDacConnection> conn;
  std::unique_ptr<TDBDictionary> dict;
  const std::string schema = "vt_catalog_objects";
  // The schema is dropped first so that one left by an earlier run does not stop creation.
  // b_orders is created before a_items, so the sorted listing checked later differs from the
  // creation order.
  explicit CatalogFixture(const MysqlServer& s) {
    conn = OpenMysql(s);
    conn->ExecSQL("drop database if exists " + schema);
    conn->ExecSQL("create database " + schema + " character set utf8mb4");
    conn->ExecSQL("create table " + schema + ".b_orders (id int primary key, total decimal(10,2), note varchar(20))");
    conn->ExecSQL("create table " + schema + ".a_items (code char(4))");
    conn->ExecSQL("insert into " + schema + ".b_orders values (1, 2.50, 'x'), (2, 3.00, null)");
    // The view selects only the orders whose total is above 2.
    conn->ExecSQL("create view " + schema + ".v_big as select id from " + schema + ".b_orders where total > 2");
    // The dictionary is created once the schema exists, and it uses the same connection.
    dict = TDBObjectFactory::CreateDictionary(conn.get());
  }
  // The destructor removes the schema even when an assertion ends the test early.
  ~CatalogFixture() { conn->ExecSQL("drop database if exists " + schema); }
};

TEST(DBObjectCatalog, ACopiedConnectionIsASecondSessionOnTheSameDatabase) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  auto live = OpenMysql(server, server.database);
  // ConnectionLike returns a new, unopened connection with the live connection's settings.
  auto copy = ConnectionLike(*live);
  EXPECT_FALSE(copy->Connected());
  copy->Open();
  ASSERT_TRUE(copy->Connected());
  EXPECT_EQ(copy->ProviderName(), live->ProviderName());
  EXPECT_EQ(Scalar(*copy, "select database()"), server.database);
  // Different connection_id values show that the copy is a separate session.
  EXPECT_NE(Scalar(*copy, "select connection_id()"), Scalar(*live, "select connection_id()"));

  // A live connection whose server has gone: the copy fails and says where.
  live->Port = 1;
  live->SetOption("Socket", "/nonexistent/mysqld.sock");
  live->Server = "127.0.0.1";
  try {
    ConnectionLike(*live)->Open();
    FAIL() << "opened a connection to a closed port";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("127.0.0.1"), std::string::npos) << e.what();
  }
}

TEST(DBObjectCatalog, TablesViewsAndTheColumnsOfOpenedTables) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  CatalogFixture f(server);
  // "gone" was opened in the tree but is no longer there: it is left out.
  TDBObjectList list = ReadDBObjects(*f.dict, f.schema, StringList({"b_orders", "gone"}));
  EXPECT_EQ(list.tables, StringList({"a_items", "b_orders"}));
  EXPECT_EQ(list.views, StringList({"v_big"}));
  ASSERT_EQ(list.columns.size(), 1u);
  EXPECT_EQ(list.columns[0].first, "b_orders");
  // Each column reads as its name, two spaces, then the type as the server reports it.
  EXPECT_EQ(list.columns[0].second, StringList({"id  int(11)", "total  decimal(10,2)", "note  varchar(20)"}));

  EXPECT_EQ(ReadTableColumns(*f.dict, f.schema, "a_items"), StringList({"code  char(4)"}));
  // After the first successful read the table is dropped; the second read must fail with
  // DatabaseError.
  f.conn->ExecSQL("drop table " + f.schema + ".a_items");
  try {
    ReadTableColumns(*f.dict, f.schema, "a_items");
    FAIL() << "columns of a dropped table";
  } catch (const DatabaseError& e) {
    EXPECT_STREQ(e.what(), "Table a_items does not exist in vt_catalog_objects.");
  }
}

TEST(DBObjectCatalog, InformationFiguresAreTheServersOwn) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  CatalogFixture f(server);
  // ANALYZE TABLE refreshes the server's statistics, so the size figures in information_schema are
  // current before they are compared.
  f.conn->ExecSQL("analyze table " + f.schema + ".b_orders, " + f.schema + ".a_items");
  TDBInformation info = ReadDBInformation("Mysql", *f.dict, f.schema);
  EXPECT_EQ(info.kind, "Mysql");
  EXPECT_EQ(info.version, Scalar(*f.conn, "select version()"));
  EXPECT_EQ(info.schema, f.schema);
  EXPECT_EQ(std::to_string(info.tables),
            Scalar(*f.conn, "select count(*) from information_schema.tables where table_schema='" + f.schema +
                                "' and table_type='BASE TABLE'"));
  EXPECT_EQ(info.views, 1);
  ASSERT_TRUE(info.sizeBytes.has_value());
  EXPECT_GT(*info.sizeBytes, 0);
  // The size must equal the sum of data and index length over the base tables, so the view adds
  // nothing.
  EXPECT_EQ(std::to_string(*info.sizeBytes),
            Scalar(*f.conn, "select sum(data_length + index_length) from information_schema.tables where "
                            "table_schema='" + f.schema + "' and table_type='BASE TABLE'"));
  EXPECT_EQ(info.connection, f.dict->GetConnectionText());
}

TEST(DBObjectCatalog, InformationText) {
  TDBInformation info;
  info.kind = "Mysql";
  info.version = "10.11.6-MariaDB";
  info.connection = "vt@127.0.0.1:3306:shop";
  info.schema = "shop";
  info.tables = 1234;
  info.views = 0;
  info.sizeBytes = 16384;
  // A heading line, then one CRLF-terminated line per figure and a blank line at the end. Counts
  // and sizes are grouped with commas.
  EXPECT_EQ(FormatDBInformation("[Target DB]", info),
            "[Target DB]\r\nDB Type: Mysql\r\nVersion: 10.11.6-MariaDB\r\nConnection: vt@127.0.0.1:3306:shop\r\n"
            "Database: shop\r\nTables: 1,234\r\nViews: 0\r\nSize: 16,384 bytes\r\n\r\n");
  info.sizeBytes.reset();
  // With no size value, the Size line is left out.
  EXPECT_EQ(FormatDBInformation("[Source DB]", info).find("Size"), std::string::npos);
  const std::pair<int64_t, const char*> numbers[] = {
      {0, "0"}, {999, "999"}, {1000, "1,000"}, {123456, "123,456"}, {1234567, "1,234,567"}, {-1000, "-1,000"}};
  // A negative number keeps its sign before the groups, for example -1000 gives "-1,000".
  for (const auto& [n, text] : numbers) EXPECT_EQ(GroupedNumber(n), text) << n;
}

}  // namespace
