// Session files of all four kinds written by the program and read back against the sample
// DBF folder and the private MariaDB server: every key in its place and round-tripping, the
// old key names and the Windows form of a file, loading by content and by extension, the
// ".bak" copy and the kept foreign keys, the recent lists, and the load errors that name the
// file and the value.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "io/readers/DataReader.h"
#include "io/writers/DataWriter.h"
#include "platform/Errors.h"
#include "platform/MyIniFile.h"
#include "platform/SettingsStore.h"
#include "schema/TableStruct.h"
#include "session/ConvertItem.h"
#include "session/ConvertOptions.h"
#include "session/ConvertTypeOptions.h"
#include "session/DestOptions.h"
#include "session/ItemMapOptions.h"
#include "session/SetOptions.h"
#include "session/SourceOptions.h"
#include "sessions/SessionTestSupport.h"

namespace veltrastor {
namespace {

using test::KeysOf;
using test::ReadWholeFile;
using test::SessionWorld;
using test::WriteWholeFile;
using Keys = std::vector<std::string>;

// Each of these three helpers casts one part of a session to its concrete options type. A
// dynamic_cast on a reference throws std::bad_cast when the session is of another kind, so using
// one on the wrong kind makes the test fail with an exception instead of reading the wrong object.
TTableSourceOptions& TableSource(TConvertSession& s) { return dynamic_cast<TTableSourceOptions&>(s.SourceSet().SourceOptions()); }
TQuerySourceOptions& QuerySource(TConvertSession& s) { return dynamic_cast<TQuerySourceOptions&>(s.SourceSet().SourceOptions()); }
TTableDestOptions& TableDest(TConvertSession& s) { return dynamic_cast<TTableDestOptions&>(s.DestSet().DestOptions()); }

// Each test gets its own SessionWorld built from the server's settings. The sample DBF folder is
// the source and the server's database is the target, and every test starts with sf_customer and
// sf_names freshly created.
class SessionFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // TearDown checks world_ before using it because world_ stays null if SetUp stops before the
    // next line.
    VELTRASTOR_REQUIRE_MYSQL(server);
    world_ = std::make_unique<SessionWorld>(server);
    // Dropping first means tables left by an earlier failed run cannot make the creates below
    // fail. ORDERS, sf_people and sf_a_b are tables that tests create themselves.
    world_->Exec("drop table if exists sf_customer, sf_people, sf_names, ORDERS, `sf_a_b`");
    // Its columns are the four CUSTOMER columns that CustomerSession selects, plus credit, so the
    // table-to-table session has a real target whose structure the refresh can read.
    world_->Exec(
        "create table sf_customer (custid int primary key, name varchar(40), city varchar(25), since date, "
        "credit decimal(12,2))");
    world_->Exec("create table sf_names (name varchar(60), city varchar(40))");
  }
  void TearDown() override {
    // This uses the same list as SetUp, so tables a test created (ORDERS, sf_a_b, sf_people) do
    // not reach the next test.
    if (world_) world_->Exec("drop table if exists sf_customer, sf_people, sf_names, ORDERS, `sf_a_b`");
  }

  // A table-to-table session with every key set to something other than its default.
  std::unique_ptr<TConvertSession> CustomerSession() {
    auto s = world_->Sessions().NewSession("TableToTable");
    auto& src = TableSource(*s);
    src.SetItemName("CUSTOMER");
    src.MapColumns = true;
    // These are zero-based indices into CUSTOMER's columns: CUSTID, NAME, CITY and SINCE, skipping
    // COUNTRY at 3. The file stores them one-based, as "1|2|3|5".
    src.Columns = {0, 1, 2, 4};
    src.SelectedColumnNames = StringList({"CUSTID", "NAME", "CITY", "SINCE"});
    src.ShowViews = true;
    auto& dst = TableDest(*s);
    dst.SchemaName = world_->Database();
    dst.TableName = "sf_customer";
    // In the file this becomes the number 3, the same numbering the load error lists as "0 Append,
    // 1 Replace, 2 Update, 3 Upsert".
    dst.LoadType = "Upsert";
    dst.UpdateKey = "custid";
    dst.SqlToSqlEncoding = "UTF-8";
    // The second argument becomes the format part and the third the NULLIF part of a DestFields
    // entry, as the saved text "since;;yyyy-mm-dd;NULL" shows.
    dst.AddField("custid", "", "NULL", true);
    dst.AddField("name", "", "N/A", true);
    dst.AddField("city", "", "", true);
    dst.AddField("since", "yyyy-mm-dd", "NULL", true);
    s->RowsSelect().LoadRowsType = "Part";
    s->RowsSelect().LoadRows = 3;
    s->RowsSelect().SkipRows = 1;
    s->Misc().ErrorsToAllow = 7;
    // A path with blanks checks that a value holding spaces is written and read back whole.
    s->Misc().LogFile = world_->Dir().File("run log with blanks.log");
    return s;
  }

  std::unique_ptr<SessionWorld> world_;
};

TEST_F(SessionFileTest, TableToTableWritesItsKeysInOrderAndLoadsTheSameSession) {
  auto s = CustomerSession();
  const std::string file = world_->Dir().File("customer.uld");
  s->SaveToFile(file);
  // KeysOf lists the keys of the file's first section in file order, so this pins both the set of
  // keys and the order in which they are written.
  EXPECT_EQ(KeysOf(file), (Keys{"ConvertType", "SourceType", "DestType", "SourceStoreType", "Columns",
                                "SelectedColumnNames", "MapColumns", "SourceSchema", "ShowViews", "SourceTable",
                                "DestSchema", "DestTable", "LoadType", "UpdateKey", "SaveToSqlFile",
                                "SqlToSqlEncoding", "DestFields", "LoadRowsType", "LoadRows", "SkipRows",
                                "ErrorsToAllow", "LogFile"}));
  TMyIniFile ini(file);
  // The zero-based selection {0, 1, 2, 4} is stored one-based.
  EXPECT_EQ(ini.ReadString("Load", "Columns", ""), "1|2|3|5");
  EXPECT_EQ(ini.ReadString("Load", "LoadType", ""), "3");
  // The type part is written where the target's structure is known; it is not read back.
  EXPECT_EQ(ini.ReadString("Load", "DestFields", ""), "custid;;;NULL|name;;;N/A|city;;;|since;;yyyy-mm-dd;NULL");
  // Booleans are written as "1" here, while the map entries of the set-to-set test use -1 and 0.
  EXPECT_EQ(ini.ReadString("Load", "MapColumns", ""), "1");

  auto loaded = world_->Sessions().LoadSession(file);
  // SameAs is checked in both directions so that a comparison that only looks at one side's fields
  // cannot pass by accident.
  EXPECT_TRUE(loaded->SameAs(*s));
  EXPECT_TRUE(s->SameAs(*loaded));
  EXPECT_EQ(loaded->ConvertType().ConvertType, "TableToTable");
  EXPECT_EQ(loaded->FileName, file);
  // The refresh read the source's sample and the target's structure.
  auto& src = TableSource(*loaded);
  // The origin names are all eight CUSTOMER columns from the sample table, not just the four
  // selected ones.
  EXPECT_EQ(src.OriginColumnNames.Items(),
            (Keys{"CUSTID", "NAME", "CITY", "COUNTRY", "SINCE", "CREDIT", "VIP", "NOTES"}));
  // The sample holds five rows, and CUSTID of the first row is "1".
  ASSERT_EQ(src.SampleRows().size(), 5u);
  EXPECT_EQ(src.SampleRows()[0][0], "1");
  EXPECT_EQ(TableDest(*loaded).TableStruct().SelectedFieldNames.Items(), (Keys{"custid", "name", "city", "since"}));
  EXPECT_EQ(TableDest(*loaded).TableStruct().LoadType, "Upsert");
  // After the refresh the type part of each entry comes from sf_customer as the server reports it,
  // for example int(11) for custid, although the saved file held empty types.
  EXPECT_EQ(TableDest(*loaded).DestFieldsText(),
            "custid;int(11);;NULL|name;varchar(40);;N/A|city;varchar(25);;|since;date;yyyy-mm-dd;NULL");
  // The two lines are joined by CR LF, and the target table is named with its schema in front.
  EXPECT_EQ(loaded->Describe(), "From : DB: " + test::SampleDbfFolder() + ", Table: CUSTOMER\r\nTo : DB: " +
                                    world_->Database() + ", Table: " + world_->Database() + ".sf_customer");
}

// Each case changes one key of a session equal to the saved base and must make it differ. The
// changed session must then save and read back equal to itself, so each of the 19 keys takes part
// in SameAs and round-trips on its own.
TEST_F(SessionFileTest, EachKeyChangedAloneMakesADifferentSession) {
  const std::string file = world_->Dir().File("base.uld");
  CustomerSession()->SaveToFile(file);
  struct Case {
    const char* what;
    std::function<void(TConvertSession&)> change;
  };
  const Case cases[] = {
      {"Columns", [](TConvertSession& s) { TableSource(s).Columns = {0, 1, 2, 3}; }},
      {"SelectedColumnNames", [](TConvertSession& s) { TableSource(s).SelectedColumnNames[3] = "COUNTRY"; }},
      {"MapColumns", [](TConvertSession& s) { TableSource(s).MapColumns = false; }},
      {"SourceSchema", [](TConvertSession& s) { TableSource(s).SchemaName = "x"; }},
      {"ShowViews", [](TConvertSession& s) { TableSource(s).ShowViews = false; }},
      {"SourceTable", [](TConvertSession& s) { TableSource(s).SetItemName("ORDERS"); }},
      {"DestSchema", [](TConvertSession& s) { TableDest(s).SchemaName = "other"; }},
      {"DestTable", [](TConvertSession& s) { TableDest(s).TableName = "sf_names"; }},
      {"LoadType", [](TConvertSession& s) { TableDest(s).LoadType = "Update"; }},
      {"UpdateKey", [](TConvertSession& s) { TableDest(s).UpdateKey = "name"; }},
      {"SaveToSqlFile", [](TConvertSession& s) { TableDest(s).SaveToSqlFile = "/tmp/x.sql"; }},
      {"SqlToSqlEncoding", [](TConvertSession& s) { TableDest(s).SqlToSqlEncoding = "ANSI"; }},
      {"DestFields format", [](TConvertSession& s) { TableDest(s).DateFormats.SetValue("since", "dd.mm.yyyy"); }},
      {"DestFields NULLIF", [](TConvertSession& s) { TableDest(s).NullIfTexts.SetValue("city", "-"); }},
      {"LoadRowsType", [](TConvertSession& s) { s.RowsSelect().LoadRowsType = "All"; }},
      {"LoadRows", [](TConvertSession& s) { s.RowsSelect().LoadRows = 4; }},
      {"SkipRows", [](TConvertSession& s) { s.RowsSelect().SkipRows = 0; }},
      {"ErrorsToAllow", [](TConvertSession& s) { s.Misc().ErrorsToAllow = 50; }},
      {"LogFile", [](TConvertSession& s) { s.Misc().LogFile = "other.log"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The base file is read again for every case, and a fresh CustomerSession is built, so a
    // change made in one case never carries into the next.
    auto original = world_->Sessions().ReadSession(file);
    auto changed = CustomerSession();
    c.change(*changed);
    EXPECT_FALSE(changed->SameAs(*original));
    // ... and the change itself survives a save and a load.
    const std::string other = world_->Dir().File("changed.uld");
    // The file is removed before saving, because a save into an existing file keeps that file's
    // other keys (see the next test), which would leave the previous case's values behind.
    std::filesystem::remove(other);
    changed->SaveModels(other);
    EXPECT_TRUE(world_->Sessions().ReadSession(other)->SameAs(*changed));
  }
}

TEST_F(SessionFileTest, SavingAgainKeepsTheFirstVersionAsBakAndForeignSectionsAndKeys) {
  const std::string file = world_->Dir().File("keep.uld");
  WriteWholeFile(file, "[SourceDB]\r\nDatabase=/data/dbf\r\n[Load]\r\nMyOwnKey=stays\r\nLogFile=old.log\r\n");
  ::chmod(file.c_str(), 0600);  // as a file that holds a logon password
  auto s = CustomerSession();
  s->SaveToFile(file);
  // The copy holds exactly the bytes that were there before this save.
  EXPECT_EQ(ReadWholeFile(file + ".bak"),
            "[SourceDB]\r\nDatabase=/data/dbf\r\n[Load]\r\nMyOwnKey=stays\r\nLogFile=old.log\r\n");
  const std::string first = ReadWholeFile(file);
  TMyIniFile ini(file);
  EXPECT_EQ(ini.ReadString("SourceDB", "Database", ""), "/data/dbf");
  EXPECT_EQ(ini.ReadString("Load", "MyOwnKey", ""), "stays");
  // LogFile, a key the program writes, is replaced, while MyOwnKey in the same section stays.
  EXPECT_EQ(ini.ReadString("Load", "LogFile", ""), s->Misc().LogFile);
  EXPECT_NE(first.find("\r\n"), std::string::npos);

  // One value is changed so that the second save differs from the first. The .bak then holds the
  // first saved text, not the hand-written one.
  s->RowsSelect().SkipRows = 2;
  s->SaveToFile(file);
  EXPECT_EQ(ReadWholeFile(file + ".bak"), first);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // Masking with 0777 compares only the permission bits, not the file type bits.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((file + ".bak").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // No temporary file is left beside it.
  int files = 0;
  // rfind with position 0 is a starts-with test. A count of 2 means only keep.uld and keep.uld.bak
  // exist, with no leftover temporary file sharing the prefix.
  for (auto& e : std::filesystem::directory_iterator(world_->Dir().Path()))
    if (e.path().filename().string().rfind("keep.uld", 0) == 0) ++files;
  EXPECT_EQ(files, 2);
}

TEST_F(SessionFileTest, SavesAndLoadsPutTheFileFirstInTheKindsRecentList) {
  const std::string a = world_->Dir().File("a.uld"), b = world_->Dir().File("b.uld");
  CustomerSession()->SaveToFile(a);
  CustomerSession()->SaveToFile(b);
  // Loading a after b was saved moves a to the front, giving {a, b}. Table sessions go to the
  // TableSessions list only, so QuerySessions stays empty.
  world_->Sessions().LoadSession(a);
  TMruList tables(world_->Store(), std::string(kRegistryKey) + "\\TableSessions");
  EXPECT_EQ(tables.Items(), (Keys{a, b}));
  TMruList queries(world_->Store(), std::string(kRegistryKey) + "\\QuerySessions");
  EXPECT_TRUE(queries.Items().empty());
}

TEST_F(SessionFileTest, QueryToTableKeepsEveryKindOfLineBreakAndEqualSigns) {
  auto s = world_->Sessions().NewSession("QueryToTable");
  auto& q = QuerySource(*s);
  // The SQL mixes CR LF, a lone LF and a lone CR, and holds '=' inside a string literal and in the
  // condition.
  q.Sql = "select NAME, CITY\r\nfrom CUSTOMER\nwhere CITY <> 'x=y'\rand NAME = NAME;";
  auto& d = TableDest(*s);
  d.TableName = "sf_names";
  d.LoadType = "Append";
  s->Misc().LogFile = "a=b c.log";
  const std::string file = world_->Dir().File("names.ulq");
  s->SaveToFile(file);
  EXPECT_EQ(KeysOf(file), (Keys{"ConvertType", "SourceType", "DestType", "SourceStoreType", "Columns",
                                "SelectedColumnNames", "MapColumns", "Sql", "DestSchema", "DestTable", "LoadType",
                                "SaveToSqlFile", "SqlToSqlEncoding", "DestFields", "LoadRowsType", "LoadRows",
                                "SkipRows", "ErrorsToAllow", "LogFile"}));
  const std::string text = ReadWholeFile(file);
  // Each kind of break is written as its own marker ({<br>} for CR LF, {<lf>} for LF, {<cr>} for
  // CR), so the value stays on one line and reads back byte for byte. The equal signs are written
  // unchanged.
  EXPECT_NE(text.find("Sql=select NAME, CITY{<br>}from CUSTOMER{<lf>}where CITY <> 'x=y'{<cr>}and NAME = NAME;\r\n"),
            std::string::npos);
  auto loaded = world_->Sessions().LoadSession(file);
  EXPECT_EQ(QuerySource(*loaded).Sql, q.Sql);
  EXPECT_EQ(loaded->Misc().LogFile, "a=b c.log");
  EXPECT_TRUE(loaded->SameAs(*s));
  // The refresh ran the query for its sample.
  EXPECT_EQ(QuerySource(*loaded).OriginColumnNames.Items(), (Keys{"NAME", "CITY"}));
  EXPECT_EQ(QuerySource(*loaded).SampleRows().size(), 5u);
  // A query session has a single item, and its name is "Data".
  EXPECT_EQ(loaded->ItemCount(), 1);
  EXPECT_EQ(QuerySource(*loaded).ItemName(), "Data");
  // The SQL that runs is the stored text without the trailing ';', with all its line breaks kept.
  EXPECT_EQ(QuerySource(*loaded).RunSql(), "select NAME, CITY\r\nfrom CUSTOMER\nwhere CITY <> 'x=y'\rand NAME = NAME");
}

TEST_F(SessionFileTest, QueryCaptionIsShortenedAfter80Characters) {
  TQuerySourceOptions q;
  q.Sql = std::string(84, 'a');
  // At 84 characters the caption is the whole text. At 85 it becomes the first 80 followed by "
  // ...", 84 characters in all.
  EXPECT_EQ(q.ItemCaption(), q.Sql);
  q.Sql = std::string(85, 'b');
  EXPECT_EQ(q.ItemCaption(), std::string(80, 'b') + " ...");
}

TEST_F(SessionFileTest, TableSetToTableExpandsToOneItemPerTableIntoOneTarget) {
  auto s = world_->Sessions().NewSession("TableSetToTable");
  // For a set session the source set holds one shared source options object for all chosen tables,
  // and each item is made from it.
  auto& set = dynamic_cast<TNItemSourceSetOptions&>(s->SourceSet());
  set.Choice().SourceItems.Items = StringList({"CUSTOMER", "SUPPLIER"});
  auto& src = set.SourceOptions();
  src.MapColumns = true;
  // Indices 1 and 2 are NAME and CITY, which both CUSTOMER and SUPPLIER have.
  src.Columns = {1, 2};
  src.SelectedColumnNames = StringList({"NAME", "CITY"});
  auto& d = TableDest(*s);
  d.TableName = "sf_names";
  d.LoadType = "Append";
  d.AddField("name", "", "", true);
  d.AddField("city", "", "", true);
  const std::string file = world_->Dir().File("similar.uls");
  s->SaveToFile(file);
  // Compared with the single table session, the set's keys (SourceSchema, ShowViews,
  // SelectedItems) come before the column keys. There is no UpdateKey, because the write mode is
  // Append.
  EXPECT_EQ(KeysOf(file), (Keys{"ConvertType", "SourceType", "DestType", "SourceStoreType", "SourceSchema",
                                "ShowViews", "SelectedItems", "Columns", "SelectedColumnNames", "MapColumns",
                                "SourceTable", "DestSchema", "DestTable", "LoadType", "SaveToSqlFile",
                                "SqlToSqlEncoding", "DestFields", "LoadRowsType", "LoadRows", "SkipRows",
                                "ErrorsToAllow", "LogFile"}));
  auto loaded = world_->Sessions().LoadSession(file);
  EXPECT_TRUE(loaded->SameAs(*s));
  // There is one item per selected table, in the order of the selection.
  ASSERT_EQ(loaded->ItemCount(), 2);
  const std::string tables[] = {"CUSTOMER", "SUPPLIER"};
  for (int k = 0; k < 2; ++k) {
    loaded->SelectItem(k);
    TConvertItem& item = loaded->Item();
    EXPECT_TRUE(item.SeveralItems);
    EXPECT_EQ(item.SourceOptions->ItemName(), tables[k]);
    // Every item points at the one destination options object of the set. FirstItem and LastItem
    // are true only for item 0 and item 1 respectively.
    EXPECT_EQ(item.DestOptions, &loaded->DestSet().DestOptions());
    EXPECT_TRUE(item.DestOptions->SeveralIntoOne);
    EXPECT_EQ(item.DestOptions->FirstItem, k == 0);
    EXPECT_EQ(item.DestOptions->LastItem, k == 1);
    // The selection loaded with the session holds for every table.
    item.SourceOptions->PrepareConvert();
    TDataReader& r = item.SourceOptions->GetDataReader();
    r.Open();
    ASSERT_EQ(r.FieldCount(), 2);
    EXPECT_EQ(r.FieldName(0), "NAME");
    EXPECT_EQ(r.FieldName(1), "CITY");
    r.Close();
  }
}

TEST_F(SessionFileTest, SeveralIntoOneFailsTheItemWhoseTableLacksASelectedColumn) {
  auto s = world_->Sessions().NewSession("TableSetToTable");
  auto& set = dynamic_cast<TNItemSourceSetOptions&>(s->SourceSet());
  set.Choice().SourceItems.Items = StringList({"CUSTOMER", "SUPPLIER"});
  set.SourceOptions().MapColumns = true;
  // Indices 1 and 3 are NAME and COUNTRY. CUSTOMER has both, but SUPPLIER has no COUNTRY.
  set.SourceOptions().Columns = {1, 3};
  set.SourceOptions().SelectedColumnNames = StringList({"NAME", "COUNTRY"});
  TableDest(*s).TableName = "sf_names";
  s->SelectItem(0);
  EXPECT_NO_THROW(s->Item().SourceOptions->PrepareConvert());
  s->SelectItem(1);
  try {
    s->Item().SourceOptions->PrepareConvert();
    FAIL() << "SUPPLIER has no COUNTRY column";
  } catch (const Error& e) {
    // The message names the table, the missing column and the whole selection joined by '|'.
    EXPECT_STREQ(e.what(), "Table SUPPLIER has no column \"COUNTRY\" (selected columns: NAME|COUNTRY)");
  }
}

TEST_F(SessionFileTest, ColumnsAreSelectedByNumberAndFallBackToAllWhenOneIsBeyondTheTable) {
  struct Case {
    std::vector<int> columns;
    Keys expected;
  };
  // {1, 3} selects exactly those two. {0, 8} reaches past CUSTOMER's last index, 7, so all eight
  // columns are taken. An empty list also means all eight.
  const Case cases[] = {{{1, 3}, {"NAME", "COUNTRY"}},
                        {{0, 8}, {"CUSTID", "NAME", "CITY", "COUNTRY", "SINCE", "CREDIT", "VIP", "NOTES"}},
                        {{}, {"CUSTID", "NAME", "CITY", "COUNTRY", "SINCE", "CREDIT", "VIP", "NOTES"}}};
  for (const Case& c : cases) {
    auto s = world_->Sessions().NewSession("TableToTable");
    auto& src = TableSource(*s);
    src.SetItemName("CUSTOMER");
    src.Columns = c.columns;
    // PrepareConvert rewrites both the selected names and the table structure's selected field
    // names from Columns. The reader then follows them, and checking field 0 confirms the order as
    // well as the count.
    src.PrepareConvert();
    EXPECT_EQ(src.SelectedColumnNames.Items(), c.expected);
    EXPECT_EQ(src.TableStruct().SelectedFieldNames.Items(), c.expected);
    TDataReader& r = src.GetDataReader();
    r.Open();
    EXPECT_EQ(r.FieldCount(), static_cast<int>(c.expected.size()));
    EXPECT_EQ(r.FieldName(0), c.expected[0]);
    r.Close();
  }
}

TEST_F(SessionFileTest, TableSetToTableSetCreatesMissingTablesAndKeepsItsFieldMaps) {
  // sf_people is the existing target for CUSTOMER, with its own field names id and who.
  world_->Exec("create table sf_people (id int, who varchar(60), since date)");
  auto s = world_->Sessions().NewSession("TableSetToTableSet");
  auto& set = dynamic_cast<TNItemSourceSetOptions&>(s->SourceSet());
  set.Choice().SourceItems.Items = StringList({"CUSTOMER", "ORDERS", "PRODUCTS", "SUPPLIER"});
  auto& map = dynamic_cast<TNToNItemMapOptions&>(s->ItemMap());
  // Each entry is {included, source table, target name}. PRODUCTS is excluded. "to be created"
  // (lower case) and "To Be Created" differ only in case. The C++ literal "sf/a\\b" is the text
  // sf/a\b.
  map.Items = {{true, "CUSTOMER", "sf_people"}, {true, "ORDERS", "to be created"}, {false, "PRODUCTS", "To Be Created"},
               {true, "SUPPLIER", "sf/a\\b"}};
  // Each part is included flag (-1 or 0), source column, target field, format and a last 0. The
  // formats "mmm dd, yyyy" and "#,##0.00" hold commas, which must survive because ';' and '|' are
  // the separators here.
  map.DestColumns().FieldsMaps.SetValue(
      "CUSTOMER", "-1;CUSTID;id;;0|-1;NAME;who;;0|0;CITY;;;0|0;COUNTRY;;;0|-1;SINCE;since;mmm dd, yyyy;0|0;CREDIT;;#,##0.00;0");
  auto& cont = dynamic_cast<TNItemDestSetOptions&>(s->DestSet()).Container();
  // The batch write mode is written as a word ("Append"), unlike the single table mode, which is
  // written as a number.
  cont.Batch.LoadType = "Append";
  const std::string file = world_->Dir().File("all.ula");
  s->SaveToFile(file);
  // A set-to-set file has no DestTable, UpdateKey or DestFields. The target tables and fields
  // travel in TableMaps and FieldsMaps instead.
  EXPECT_EQ(KeysOf(file), (Keys{"ConvertType", "SourceType", "DestType", "SourceStoreType", "SourceSchema",
                                "ShowViews", "SelectedItems", "Columns", "SelectedColumnNames", "MapColumns",
                                "SourceTable", "DestSchema", "LoadType", "TableMaps", "FieldsMaps", "LoadRowsType",
                                "LoadRows", "SkipRows", "ErrorsToAllow", "LogFile"}));
  TMyIniFile ini(file);
  EXPECT_EQ(ini.ReadString("Load", "LoadType", ""), "Append");
  // Included flags are written as -1 and 0, with each entry's three parts joined by ';' and the
  // entries joined by '|'.
  EXPECT_EQ(ini.ReadString("Load", "TableMaps", ""),
            "-1;CUSTOMER;sf_people|-1;ORDERS;to be created|0;PRODUCTS;To Be Created|-1;SUPPLIER;sf/a\\b");

  auto loaded = world_->Sessions().LoadSession(file);
  auto& lmap = dynamic_cast<TNToNItemMapOptions&>(loaded->ItemMap());
  // The excluded entry is gone after a save and a load; the formats with commas came back.
  EXPECT_EQ(lmap.Items, (std::vector<TItemMapItem>{{true, "CUSTOMER", "sf_people"},
                                                   {true, "ORDERS", "to be created"},
                                                   {true, "SUPPLIER", "sf/a\\b"}}));
  EXPECT_EQ(lmap.DestColumns().FieldsMaps, map.DestColumns().FieldsMaps);
  // There are three items, matching the three entries left after the excluded PRODUCTS was dropped
  // on load.
  ASSERT_EQ(loaded->ItemCount(), 3);

  // Item 0: an existing table, mapped by its stored field map.
  loaded->SelectItem(0);
  TSourceOptions& so = *loaded->Item().SourceOptions;
  auto& dest = dynamic_cast<TTableDestOptions&>(*loaded->Item().DestOptions);
  EXPECT_EQ(so.ItemName(), "CUSTOMER");
  // Only the parts flagged -1 are selected: CUSTID, NAME and SINCE, which sit at indices 0, 1 and
  // 4 of CUSTOMER.
  EXPECT_EQ(so.SelectedColumnNames.Items(), (Keys{"CUSTID", "NAME", "SINCE"}));
  EXPECT_EQ(so.Columns, (std::vector<int>{0, 1, 4}));
  EXPECT_EQ(dest.TableName, "sf_people");
  // The target names come from the third part and the format from the fourth part of each selected
  // entry.
  EXPECT_EQ(dest.DestFieldNames.Items(), (Keys{"id", "who", "since"}));
  EXPECT_EQ(dest.DateFormats.Value("since"), "mmm dd, yyyy");
  EXPECT_EQ(dest.LoadType, "Append");
  loaded->AfterItem(0);

  // Item 1: "to be created" in lower case makes a table named like the source table, and the
  // generated field map is stored under the source name.
  loaded->SelectItem(1);
  auto& d1 = dynamic_cast<TTableDestOptions&>(*loaded->Item().DestOptions);
  // Selecting the item created ORDERS on the server, named after the source table, with six
  // fields. The first field's format is "auto detect".
  EXPECT_EQ(d1.TableName, "ORDERS");
  EXPECT_EQ(world_->Rows("select count(*) from information_schema.tables where table_schema = database() and "
                         "table_name = 'ORDERS'"),
            (Keys{"1"}));
  EXPECT_EQ(d1.DestFieldNames.Count(), 6u);
  EXPECT_EQ(d1.DateFormats.Value(d1.DestFieldNames[0]), "auto detect");
  EXPECT_EQ(loaded->Item().SourceOptions->SelectedColumnNames.Count(), 6u);
  // The generated map is stored under the source name, and the entry's target now reads "ORDERS"
  // instead of "to be created".
  EXPECT_NE(lmap.DestColumns().FieldsMaps.Value("ORDERS"), "");
  // The entry names the created table from now on (the map page shows it after the run).
  EXPECT_EQ(lmap.Items[1].TargetName, "ORDERS");
  loaded->AfterItem(1);

  // Item 2: "/" and "\" in a target name become "_".
  loaded->SelectItem(2);
  // Item 2 is SUPPLIER. Its target "sf/a\b" becomes the table sf_a_b, which is created on the
  // server.
  EXPECT_EQ(dynamic_cast<TTableDestOptions&>(*loaded->Item().DestOptions).TableName, "sf_a_b");
  EXPECT_EQ(world_->Rows("select count(*) from information_schema.tables where table_schema = database() and "
                         "table_name = 'sf_a_b'"),
            (Keys{"1"}));
  try {
    // Only three entries remain (indices 0 to 2), so index 3 throws. The message names the method
    // and the argument.
    lmap.GetOriginIndex(3);
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "TNToNItemMapOptions.GetOriginIndex(3)");
  }
}

TEST_F(SessionFileTest, StructOnlyTargetsWriteNoData) {
  auto s = world_->Sessions().NewSession("TableSetToTableSet");
  // "Struct Only" is saved and read back through the batch options. The items made after reading
  // then write no data.
  dynamic_cast<TNItemDestSetOptions&>(s->DestSet()).Container().Batch.LoadType = "Struct Only";
  const std::string file = world_->Dir().File("struct.ula");
  s->SaveModels(file);
  auto loaded = world_->Sessions().ReadSession(file);
  auto& map = dynamic_cast<TNToNItemMapOptions&>(loaded->ItemMap());
  // The map and the selection are set after reading, so the write mode alone decides WritesData
  // for the item.
  map.Items = {{true, "CUSTOMER", "sf_people"}};
  dynamic_cast<TNItemSourceSetOptions&>(loaded->SourceSet()).Choice().SourceItems.Items = StringList({"CUSTOMER"});
  loaded->SelectItem(0);
  EXPECT_FALSE(loaded->Item().WritesData());
}

TEST_F(SessionFileTest, HandWrittenWindowsFileWithOldKeysLoadsToTheSameSession) {
  auto s = CustomerSession();
  // "\x65" is the letter e, written as an escape because a hex escape consumes every hex digit
  // that follows it. "\xA9e" would otherwise be read as one escape.
  s->Misc().LogFile = "C:\\Donn\xC3\xA9\x65s\\run.log";  // "Données" in UTF-8
  s->SaveToFile(world_->Dir().File("program.uld"));
  // The same session as the old Windows program wrote it: Windows-1252, CR LF, keys in other
  // case, "Schema", "Table" and "Fields".
  const std::string win =
      "[Load]\r\n"
      "convertTYPE=TableToTable\r\nSOURCETYPE=Table\r\ndesttype=Table\r\nSourceStoreType=\r\n"
      "COLUMNS=1|2|3|5\r\nselectedcolumnnames=CUSTID|NAME|CITY|SINCE\r\nmapcolumns=1\r\n"
      "SCHEMA=" + world_->Database() + "\r\nSHOWVIEWS=1\r\nTABLE=CUSTOMER\r\ndesttable=sf_customer\r\n"
      "loadtype=3\r\nupdatekey=custid\r\nSAVETOSQLFILE=\r\nsqltosqlencoding=UTF-8\r\n"
      "FIELDS=custid;int;;NULL|name;varchar(40);;N/A|city;varchar(25);;|since;date;yyyy-mm-dd;NULL\r\n"
      "LOADROWSTYPE=Part\r\nloadrows=3\r\nSkipRows=1\r\nerrorstoallow=7\r\nLOGFILE=C:\\Donn\xE9" "es\\run.log\r\n";
  const std::string file = world_->Dir().File("windows.uld");
  WriteWholeFile(file, win);
  auto loaded = world_->Sessions().LoadSession(file);
  // Source schema came from "Schema" too: the old files had one key for both sides.
  TableSource(*s).SchemaName = world_->Database();
  // The Windows-1252 byte comes back as the UTF-8 form stored in s.
  EXPECT_EQ(loaded->Misc().LogFile, s->Misc().LogFile);
  EXPECT_TRUE(loaded->SameAs(*s));
  EXPECT_EQ(TableDest(*loaded).SchemaName, world_->Database());
  EXPECT_EQ(TableSource(*loaded).TableName, "CUSTOMER");
}

TEST_F(SessionFileTest, LoadsByContentOrByExtension) {
  // By content: the extension says nothing.
  const std::string byContent = world_->Dir().File("session.txt");
  // The program writes the convert type and the source and destination types into the file. That
  // is enough to load it although ".txt" is not a session extension.
  CustomerSession()->SaveModels(byContent);
  EXPECT_FALSE(world_->Sessions().IsSessionFile(byContent));
  EXPECT_EQ(world_->Sessions().LoadSession(byContent)->ConvertType().ConvertType, "TableToTable");
  // By extension: no types in the file.
  const std::string byExt = world_->Dir().File("legacy.ulq");
  // This file has no type keys, so only the .ulq extension makes it a query-to-table session. The
  // refresh ran its query and found one column.
  WriteWholeFile(byExt, "[Load]\r\nSql=select NAME from CUSTOMER\r\nDestTable=sf_names\r\n");
  auto q = world_->Sessions().LoadSession(byExt);
  EXPECT_EQ(q->ConvertType().ConvertType, "QueryToTable");
  EXPECT_EQ(q->ConvertType().SourceType, "Query");
  EXPECT_EQ(QuerySource(*q).OriginColumnNames.Items(), (Keys{"NAME"}));
  // A file with neither is refused, naming the file.
  const std::string neither = world_->Dir().File("notes.txt");
  WriteWholeFile(neither, "just text\r\n");
  try {
    world_->Sessions().LoadSession(neither);
    FAIL();
  } catch (const Error& e) {
    // rfind with position 0 checks that the message starts with this text followed by the path.
    // Anything after that is allowed.
    EXPECT_EQ(std::string(e.what()).rfind("invalid session file: " + neither, 0), 0u) << e.what();
  }
  // A missing file fails with IoError, a distinct error type, before any content check.
  EXPECT_THROW(world_->Sessions().LoadSession(world_->Dir().File("missing.uld")), IoError);
}

// This test has no fixture and needs no server. Exactly the four extensions are accepted, in lower
// case only. "b.uld.bak" is refused because its last extension is .bak, and "uld" without a dot is
// refused as well.
TEST(SessionFileKinds, IsSessionFileComparesTheExtensionExactly) {
  TOstrevinSessionObjectFactory f;
  const std::pair<const char*, bool> cases[] = {{"/a/b.uld", true},  {"b.ulq", true},  {"b.uls", true},
                                                {"b.ula", true},     {"b.ULD", false}, {"b.uld.bak", false},
                                                {"uld", false},      {"b.ini", false}};
  for (const auto& [name, expected] : cases) EXPECT_EQ(f.IsSessionFile(name), expected) << name;
}

TEST_F(SessionFileTest, LoadErrorsNameTheFileAndTheValue) {
  struct Case {
    const char* body;
    const char* message;
  };
  // The cases are a number outside 0 to 3, an unknown word, a DestFields entry with only two
  // parts, and a column number that is not a number. Each message names the key, the value, the
  // section and the file.
  const Case cases[] = {
      {"LoadType=7\r\nDestTable=sf_names\r\n",
       "TTableDestOptions.LoadFromFile: unknown \"LoadType\" value \"7\" in section [Load] of FILE (0 Append, 1 "
       "Replace, 2 Update, 3 Upsert)"},
      {"LoadType=Sometimes\r\nDestTable=sf_names\r\n",
       "TTableDestOptions.LoadFromFile: unknown \"LoadType\" value \"Sometimes\" in section [Load] of FILE (0 Append, "
       "1 Replace, 2 Update, 3 Upsert)"},
      {"DestTable=sf_names\r\nDestFields=name;varchar|city;varchar;;\r\n",
       "TTableDestOptions.LoadFromFile, Parse Fields Error. Entry \"name;varchar\" of key \"DestFields\" in section "
       "[Load] of FILE"},
      {"SourceTable=CUSTOMER\r\nColumns=1|x\r\nDestTable=sf_names\r\n",
       "TTableSourceOptions.LoadFromFile: key \"Columns\" of section [Load] in FILE holds \"x\", which is not a column "
       "number"},
  };
  for (const Case& c : cases) {
    const std::string file = world_->Dir().File("bad.uld");
    // Each body is appended after a base that sets the three types and the source table, so only
    // the bad key differs between cases.
    WriteWholeFile(file, std::string("[Load]\r\nConvertType=TableToTable\r\nSourceType=Table\r\nDestType=Table\r\n") +
                             "SourceTable=CUSTOMER\r\n" + c.body);
    try {
      world_->Sessions().LoadSession(file);
      // ADD_FAILURE is used instead of FAIL, which would return from the test and skip the
      // remaining cases.
      ADD_FAILURE() << c.body;
    } catch (const Error& e) {
      std::string expected = c.message;
      // Every message holds the placeholder FILE exactly once, and it is replaced with the real
      // path.
      expected.replace(expected.find("FILE"), 4, file);
      EXPECT_EQ(e.what(), expected);
    }
  }
}

TEST_F(SessionFileTest, LoadTypeReadsNumbersAndMissingMeansAppend) {
  struct Case {
    const char* line;
    const char* mode;
  };
  // A missing key gives Append, and the numbers 0 to 3 map in order. " 3 " with blanks around it
  // still reads as Upsert.
  const Case cases[] = {{"", "Append"}, {"LoadType=0\r\n", "Append"}, {"LoadType=1\r\n", "Replace"},
                        {"LoadType=2\r\nUpdateKey=custid\r\n", "Update"}, {"LoadType= 3 \r\n", "Upsert"}};
  for (const Case& c : cases) {
    const std::string file = world_->Dir().File("mode.uld");
    WriteWholeFile(file, std::string("[Load]\r\nSourceType=Table\r\nDestType=Table\r\nDestTable=sf_customer\r\n") + c.line);
    auto s = world_->Sessions().ReadSession(file);
    EXPECT_EQ(TableDest(*s).LoadType, c.mode) << c.line;
  }
  // A new session's empty write mode is saved as "Replace"; the key is only written for
  // Update and Upsert.
  auto s = world_->Sessions().NewSession("TableToTable");
  TableDest(*s).UpdateKey = "custid";
  const std::string file = world_->Dir().File("new.uld");
  s->SaveModels(file);
  TMyIniFile ini(file);
  EXPECT_EQ(ini.ReadString("Load", "LoadType", ""), "1");
  EXPECT_FALSE(ini.ValueExists("Load", "UpdateKey"));
}

TEST_F(SessionFileTest, DestFieldsSeparatorsAndPartCounts) {
  struct Case {
    const char* text;
    Keys names;
    const char* sinceFormat;
    const char* sinceNullIf;
  };
  const Case cases[] = {
      {"custid,int,,NULL|since,date,dd.mm.yyyy,-", {"custid", "since"}, "dd.mm.yyyy", "-"},
      {"custid#int##NULL|since#date#yyyy#", {"custid", "since"}, "yyyy", ""},
      {"custid*int**|since*date*x*y", {"custid", "since"}, "x", "y"},
      {"custid;int;NULL|since;date;N/A", {"custid", "since"}, "", "N/A"},  // 3 parts: the third is NULLIF
      {"since;date;mmm dd, yyyy;NULL", {"since"}, "mmm dd, yyyy", "NULL"},
  };
  for (const Case& c : cases) {
    TTableDestOptions d;
    d.ParseDestFields(c.text, "test");
    EXPECT_EQ(d.DestFieldNames.Items(), c.names) << c.text;
    EXPECT_EQ(d.DateFormats.Value("since"), c.sinceFormat) << c.text;
    EXPECT_EQ(d.NullIfTexts.Value("since"), c.sinceNullIf) << c.text;
  }
}

TEST_F(SessionFileTest, SeveralIntoSeveralOlderFilesAndFallbackKeys) {
  struct Case {
    const char* lines;
    Keys selected;
    const char* loadType;
  };
  // With SelectedItems empty, the older key Tables supplies the selection. Collections may quote a
  // name that holds a blank. TableMaps may use '#', and flag 1 counts as included like -1, so
  // ORDERS (flag 0) is left out. The batch numbers run 0 Replace, 1 Append, the reverse of the
  // single table numbers, and "struct only" matches regardless of case.
  const Case cases[] = {
      {"SelectedItems=\r\nTables=CUSTOMER,ORDERS\r\nLoadType=0\r\n", {"CUSTOMER", "ORDERS"}, "Replace"},
      {"Collections=\"MY TABLE\",ORDERS\r\nLoadType=1\r\n", {"MY TABLE", "ORDERS"}, "Append"},
      {"TableMaps=-1#CUSTOMER#x|0#ORDERS#y|1#SUPPLIER#z\r\nLoadType=struct only\r\n", {"CUSTOMER", "SUPPLIER"},
       "Struct Only"},
  };
  for (const Case& c : cases) {
    const std::string file = world_->Dir().File("old.ula");
    WriteWholeFile(file, std::string("[Load]\r\nSourceType=TableSet\r\nDestType=TableSet\r\n") + c.lines);
    auto s = world_->Sessions().ReadSession(file);
    EXPECT_EQ(dynamic_cast<TNItemSourceSetOptions&>(s->SourceSet()).Choice().SourceItems.Items.Items(), c.selected)
        << c.lines;
    EXPECT_EQ(dynamic_cast<TNItemDestSetOptions&>(s->DestSet()).Container().Batch.LoadType, c.loadType) << c.lines;
    // The file has no ConvertType, so it is derived from SourceType and DestType, both TableSet.
    EXPECT_EQ(s->ConvertType().ConvertType, "TableSetToTableSet");
  }
  // "Table" stands for the target table as well where "DestTable" is missing.
  const std::string one = world_->Dir().File("old.uld");
  // SourceTable wins for the source. With DestTable missing, the old key Table fills the target.
  WriteWholeFile(one, "[Load]\r\nSourceType=Table\r\nDestType=Table\r\nTable=CUSTOMER\r\nSourceTable=ORDERS\r\n");
  auto t = world_->Sessions().ReadSession(one);
  EXPECT_EQ(TableSource(*t).TableName, "ORDERS");
  EXPECT_EQ(TableDest(*t).TableName, "CUSTOMER");
  // Without any "MapColumns=" line the source options' keys are not read.
  const std::string file = world_->Dir().File("nomap.ula");
  WriteWholeFile(file, "[Load]\r\nSourceType=TableSet\r\nDestType=TableSet\r\nSelectedItems=CUSTOMER\r\nColumns=2\r\n");
  auto s = world_->Sessions().ReadSession(file);
  // Columns=2 is ignored here. Once MapColumns=1 is present, the same line loads as the zero-based
  // index 1.
  EXPECT_TRUE(s->SourceSet().SourceOptions().Columns.empty());
  WriteWholeFile(file,
                 "[Load]\r\nSourceType=TableSet\r\nDestType=TableSet\r\nSelectedItems=CUSTOMER\r\nColumns=2\r\nMapColumns=1\r\n");
  EXPECT_EQ(world_->Sessions().ReadSession(file)->SourceSet().SourceOptions().Columns, (std::vector<int>{1}));
  // An unknown batch write mode is a load error too.
  WriteWholeFile(file, "[Load]\r\nSourceType=TableSet\r\nDestType=TableSet\r\nLoadType=7\r\n");
  try {
    world_->Sessions().ReadSession(file);
    FAIL();
  } catch (const Error& e) {
    // The batch mode error lists the three accepted words, not numbers.
    EXPECT_EQ(std::string(e.what()), "TDestBatchDBOptions.LoadFromFile: unknown \"LoadType\" value \"7\" in section [Load] of " +
                                         file + " (Replace, Append or Struct Only)");
  }
}

}  // namespace
}  // namespace veltrastor
