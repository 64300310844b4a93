// The same data read from both ends gives the same text: the program converts the sample DBF
// folder into the test server, then every table is read by the conversion's reader from the
// DBF folder and from MySQL, and each value must match.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/Veltrastor.h"
#include "dac/DacConnection.h"
#include "dbf/source/DBFDBLogonOption.h"
#include "io/readers/UniDBReader.h"
#include "support/MysqlTestSupport.h"
#include "support/TestSupport.h"

namespace veltrastor {
namespace {

// Reads every row as text through the conversion's reader and writes "<null>" for nulls, so a null
// and an empty string stay different.
std::vector<std::vector<std::string>> ReadAll(TDacConnection& c, const std::string& sql) {
  TUniDBReader r;
  r.SetConnection(&c);
  r.ItemKind = "Query";
  r.SQL = sql;
  r.Open();
  std::vector<std::vector<std::string>> rows;
  for (; r.HasRow(); r.Next()) {
    std::vector<std::string> row;
    for (int i = 0; i < r.FieldCount(); ++i) row.push_back(r.IsNull(i) ? "<null>" : std::string(r.Value(i)));
    rows.push_back(row);
  }
  return rows;
}

TEST(CrossProvider, BothEndsGiveTheSameTextForTheSameData) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  RegisterAllKinds();
  const std::string folder = std::string(VELTRASTOR_SOURCE_DIR) + "/examples/dbf";
  // The server connection drops and recreates vt_cross, so the program writes into an empty
  // database.
  auto mysql = test::OpenTestMysql(server);
  mysql->ExecSQL("drop database if exists vt_cross");
  mysql->ExecSQL("create database vt_cross character set utf8mb4");
  test::TempDir dir;
  // Runs the built program in a shell with the all-tables session, the configuration folder in the
  // temporary directory and standard error dropped; a status of 0 means the conversion succeeded.
  std::string cmd = std::string("XDG_CONFIG_HOME='") + dir.Path().string() + "' '" VELTRASTOR_PROGRAM "' session='" +
                    VELTRASTOR_SOURCE_DIR + "/examples/sessions/all-tables.ula' dbf_database='" + folder +
                    "' mysql_server=127.0.0.1 mysql_port=" + std::to_string(server.port) + " mysql_username='" +
                    server.user + "' mysql_password='" + server.password + "' mysql_database=vt_cross 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);

  // The DBF folder is read directly, not through the program, so the comparison sees the source as
  // it is.
  TDBFDBLogonOption option;
  option.Database = folder;
  auto dbf = CreateDacConnection("DBF");
  option.ApplyToConnection(*dbf);
  dbf->Open();
  const std::pair<const char*, const char*> tables[] = {
      {"CUSTOMER", "customer"}, {"ORDERS", "orders"}, {"PRODUCTS", "products"}, {"SUPPLIER", "supplier"}};
  for (const auto& [source, target] : tables) {
    SCOPED_TRACE(source);
    auto fromDbf = ReadAll(*dbf, std::string("select * from [") + source + "]");
    auto fromMysql = ReadAll(*mysql, std::string("select * from vt_cross.`") + target + "`");
    ASSERT_EQ(fromDbf.size(), fromMysql.size());
    // Rows are compared in the order they are read, so both ends must return them in the same
    // order.
    for (size_t r = 0; r < fromDbf.size(); ++r) EXPECT_EQ(fromDbf[r], fromMysql[r]) << "row " << r + 1;
  }
  mysql->ExecSQL("drop database vt_cross");
}

}  // namespace
}  // namespace veltrastor
