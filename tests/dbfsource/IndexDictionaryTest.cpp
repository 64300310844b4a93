// The production indexes of DBF tables reach the source dictionary, and through it the
// tables created on the target: one index per indexed field, unique where the tag's keys are
// distinct over the whole table, none for tags on expressions.
#include <gtest/gtest.h>

#include "app/RttiUtil.h"
#include "dac/DacConnection.h"
#include "db/DBDictionary.h"
#include "db/SqlExecutor.h"
#include "dbf/source/DBFClassInit.h"
#include "platform/Text.h"
#include "schema/MysqlTableCreator.h"
#include "schema/TypeMapper.h"
#include "support/MysqlTestSupport.h"
#include "support/TestSupport.h"

namespace veltrastor {
namespace {

std::unique_ptr<TDacConnection> DbfFolder() {
  RegisterDbfDBClasses();
  auto conn = CreateDacConnection("DBF");
  conn->Database = test::FixturePath("dbf-index");
  conn->Open();
  return conn;
}

std::unique_ptr<TDBDictionary> DictionaryOf(TDacConnection& conn) {
  auto dict = TRttiUtil::CreateAs<TDBDictionary>(QualifiedClassName(conn.ProviderName(), "DBDictionary"),
                                                 "TDBDictionary");
  dict->SetConnection(&conn);
  return dict;
}

std::vector<std::string> Lines(const StringList& list) { return list.Items(); }

TEST(DBFIndexDictionary, IndexedFieldsBecomeIndexesUniqueWhereTheKeysAreDistinct) {
  auto conn = DbfFolder();
  auto dict = DictionaryOf(*conn);
  struct Case {
    const char* table;
    std::vector<std::string> columns;  // IndexColumns
    std::vector<std::string> unique;   // the columns whose IndexKinds entry is UNIQUE
  } cases[] = {
      // UCITY is UNIQUE on CITY, but holds one record per city of 12,000: not unique over the table.
      {"HB_FOX_CDX", {"ID=ID", "AMOUNT=AMOUNT", "BORN=BORN", "CITY=CITY"}, {}},  // in tag order
      {"HB_VFP_CDX", {"ID=ID", "PRICE=PRICE", "QTY=QTY", "STAMP=STAMP"}, {}},
      // ID is unique and holds every record; the dBase VII name tag is on a 31-character field.
      {"DB7_CP1251_MDX",
       {"CUSTOMER_NAME_WITH_31_CHARACTER=CUSTOMER_NAME_WITH_31_CHARACTER", "QTY=QTY", "ID=ID"},
       {"ID"}},
      {"DB4_CP852_MDX", {"NAME=NAME", "AMOUNT=AMOUNT", "ID=ID"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    auto info = dict->GetTableInfo("", c.table);
    EXPECT_EQ(Lines(info->IndexColumns), c.columns);
    std::vector<std::string> unique;
    for (size_t i = 0; i < info->IndexKinds.Count(); ++i)
      if (info->IndexKinds.ValueFromIndex(i) == "UNIQUE") unique.push_back(info->IndexKinds.Name(i));
    EXPECT_EQ(unique, c.unique);
  }
}

TEST(DBFIndexDictionary, CatalogueListsEveryTagWithItsField) {
  auto conn = DbfFolder();
  TDacRestrictions r{{"TABLE_NAME", "hb_fox_cdx"}};
  auto q = conn->OpenMetadata(TDacMetaKind::IndexColumns, r);
  std::vector<std::string> rows;
  while (q->Next()) rows.push_back(q->AsString("INDEX_NAME") + ":" + q->AsString("COLUMN_NAME") + ":" +
                                   q->AsString("COLUMN_POSITION"));
  // The directory lists tags by name; expression tags name no field.
  EXPECT_EQ(rows, (std::vector<std::string>{"ACTID:ID:1", "AMTD:AMOUNT:5", "BORN:BORN:4", "CITYBORN::",
                                            "ID:ID:1", "UCITY:CITY:3", "UNAME::"}));
  auto tags = conn->OpenMetadata(TDacMetaKind::Indexes, TDacRestrictions{{"TABLE_NAME", "db7_cp1251_mdx"}});
  std::vector<std::string> kinds;
  while (tags->Next()) kinds.push_back(tags->AsString("INDEX_NAME") + "=" + tags->AsString("UNIQUE"));
  EXPECT_EQ(kinds, (std::vector<std::string>{"NAME=0", "QTY=0", "BORN=0", "ID=1"}));
}

TEST(DBFIndexDictionary, TablesCreatedOnTheServerGetTheIndexes) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  RegisterMysqlTableCreator();
  auto target = test::OpenTestMysql(server);
  auto conn = DbfFolder();
  auto dict = DictionaryOf(*conn);
  TUniSqlExecutor executor;
  executor.SetConnection(target.get());
  for (const char* table : {"DB7_CP1251_MDX", "HB_FOX_CDX"}) {
    SCOPED_TRACE(table);
    const std::string name = "ix_" + LowerCase(table);
    TTableInfoMapper mapper;
    auto info = mapper.Map(*dict, "DBF", "", table, "Mysql", "", name);
    target->ExecSQL("drop table if exists `" + name + "`");
    TMysqlTableCreator creator;
    creator.SetSqlExecutor(&executor);
    creator.SetTableInfo(info.get());
    ASSERT_TRUE(creator.CreateTableWithIndexes()) << creator.GetSqlText();
    auto keys = test::QueryRows(*target,
                                "SELECT INDEX_NAME, COLUMN_NAME, NON_UNIQUE FROM INFORMATION_SCHEMA.STATISTICS "
                                "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = '" + name +
                                    "' ORDER BY INDEX_NAME",
                                " ", "<null>");
    if (std::string(table) == "DB7_CP1251_MDX")
      EXPECT_EQ(keys, (std::vector<std::string>{
                          "CUSTOMER_NAME_WITH_31_CHARACTER CUSTOMER_NAME_WITH_31_CHARACTER 1", "ID ID 0",
                          "QTY QTY 1"}));
    else
      EXPECT_EQ(keys, (std::vector<std::string>{"AMOUNT AMOUNT 1", "BORN BORN 1", "CITY CITY 1", "ID ID 1"}));
    target->ExecSQL("drop table `" + name + "`");
  }
}

}  // namespace
}  // namespace veltrastor
