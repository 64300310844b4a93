// The DBF kind's table creator on a real DBF connection: the table it builds is created in
// the connection's format by the engine, and the catalogue sees it at once.
#include <gtest/gtest.h>

#include <filesystem>

#include "dbf/DbfTable.h"
#include "dbf/engine/DBFConnection.h"
#include "db/SqlExecutor.h"
#include "schema/DBFTableCreator.h"
#include "support/TestSupport.h"

namespace veltrastor {
namespace {

TEST(DBFTableCreator, CreatesTheTableInTheConnectionsFormat) {
  struct Case {
    const char* format;
    TDBFFormat made;
    std::vector<const char*> columns;
  };
  const Case cases[] = {
      {"dfdBaseIII", TDBFFormat::dfdBaseIII, {"NAME=char(20)", "QTY=numeric(10,2)", "BORN=date", "LONG_REMARKS=varchar(400)"}},
      {"dfAuto", TDBFFormat::dfVisualFoxPro, {"NAME=Varchar(254)", "N=Integer", "AT=DateTime", "PRICE=Currency"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.format);
    test::TempDir dir;
    TDBFConnection connection;
    connection.Database = dir.Path().string();
    connection.SetOption("DBFFormat", k.format);
    connection.Open();
    TUniSqlExecutor executor;
    executor.SetConnection(&connection);
    TDBFTableCreator creator;
    creator.SetSqlExecutor(&executor);
    TTableInfo info;
    info.TableName = "ORDERS";
    for (const char* c : k.columns) {
      StringList l({c});
      info.FieldNames.Add(l.Name(0));
      info.FieldTypes.Add(c);
    }
    creator.SetTableInfo(&info);
    ASSERT_TRUE(creator.CreateTableWithIndexes());
    auto table = TDBFDBase::OpenTable(dir.File("ORDERS.DBF"));
    EXPECT_EQ(table->DBFFormat(), k.made);
    EXPECT_EQ(table->Field(0).name, "NAME");
    if (k.made == TDBFFormat::dfdBaseIII) {
      EXPECT_EQ(table->Field(3).name, "LONG_REMAR");
      EXPECT_EQ(table->Field(3).type, 'M');  // 400 characters do not fit a character field
    }
  }
}

}  // namespace
}  // namespace veltrastor
