// The create-table dialog's rules without its widgets: shown names made unique, loading a
// column list and a table description, the field type mode, the checks with their messages and
// the cell they select, the description read back, and creating on the private MariaDB server
// (a refused CREATE raises the server's message; a refused index leaves no table behind).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dac/DacConnection.h"
#include "db/DBHelper.h"
#include "db/SqlExecutor.h"
#include "platform/Errors.h"
#include "platform/Text.h"
#include "platform/Utf8.h"
#include "schema/CreateTableForm.h"
#include "schema/DBFTableCreator.h"
#include "schema/MysqlTableCreator.h"
#include "support/MysqlTestSupport.h"
#include "support/TestSupport.h"

namespace veltrastor {
namespace {

// A column row: name, type, then Not Null, Primary Key, Auto Increament and the default.
TCreateColumnRow Col(const std::string& name, const std::string& type, bool notNull = false, bool key = false,
                     bool counter = false, const std::string& def = "") {
  TCreateColumnRow row;
  row.Name = name;
  row.Type = type;
  row.NotNull = notNull;
  row.PrimaryKey = key;
  row.AutoIncrement = counter;
  row.Default = def;
  return row;
}

// Collects the column names in row order, so a whole form can be compared with one vector.
std::vector<std::string> Names(const TCreateTableForm& form) {
  std::vector<std::string> out;
  for (const auto& c : form.Columns) out.push_back(c.Name);
  return out;
}

// The type of each row in order; a row inserted with no type shows as an empty string.
std::vector<std::string> Types(const TCreateTableForm& form) {
  std::vector<std::string> out;
  for (const auto& c : form.Columns) out.push_back(c.Type);
  return out;
}

TEST(CreateTableFormNames, ClashingNamesGetACounterWithinTheLimit) {
  // long60 plus four letters is exactly 64 characters, the same as the limit used by most cases
  // below.
  const std::string long60(60, 'x');
  const std::string long64 = long60 + "abcd";
  struct Case {
    std::string name;
    StringList shown;
    int limit;
    std::string expected;
  } cases[] = {
      {"name", StringList({"Name"}), 64, "name_001"},
      {"name", StringList({"Name", "name_001"}), 64, "name_001_001"},
      {"name_001", StringList({"name_001"}), 64, "name_001_001"},
      {"fresh", StringList({"Name"}), 64, "fresh"},
      // A name as long as the limit keeps its head and counts on.
      {long64, StringList({long64}), 64, long60 + "_001"},
      {long64, StringList({long64, long60 + "_001"}), 64, long60 + "_002"},
      {long60 + "_999", StringList({long60 + "_999"}), 64, long60.substr(0, 59) + "_1000"},
      // The DBF limit of 10 characters.
      {"abcdefghij", StringList({"ABCDEFGHIJ"}), 10, "abcdef_001"},
      // Multi-byte letters are counted as characters and never cut in two.
      {"\xC3\xA4\xC3\xB6\xC3\xBC", StringList({"\xC3\xA4\xC3\xB6\xC3\xBC"}), 5, "\xC3\xA4_001"},
  };
  // A clash is found in any letter case, so "name" clashes with a shown "Name". When the full name
  // plus a counter fits, _001 is appended to the whole name, even to one that already ends in
  // _001. When it does not fit, the head is cut and the counter climbs instead: long64 keeps 60
  // characters for long60_001, then long60_002. A counter of 1000 needs one more character, so the
  // head drops to 59. With a limit of 10, "abcdefghij" keeps six letters for abcdef_001.
  for (const auto& c : cases) {
    const std::string got = UniqueShownName(c.name, c.shown, c.limit);
    EXPECT_EQ(got, c.expected) << c.name;
    // Whatever the case, the result must fit the limit counted in code points, not bytes. The
    // multi-byte name therefore keeps only its first character, since one character plus _001
    // makes five.
    EXPECT_LE(CodePointCount(got), static_cast<size_t>(c.limit)) << c.name;
  }
}

TEST(CreateTableFormNames, MadeUpColumnListNamesEmptyAndRepeatedFields) {
  // The empty name becomes Field_1, and the later "a" and "A" become a_2 and A_3, so repeats are
  // found in any case. The first "a" and "b" keep their names, and every entry gets the given
  // type.
  EXPECT_EQ(MadeUpColumnList(StringList({"a", "", "a", "A", "b"}), "varchar(255)").Text(),
            StringList({"a=varchar(255)", "Field_1=varchar(255)", "a_2=varchar(255)", "A_3=varchar(255)",
                        "b=varchar(255)"})
                .Text());
  // An empty list gives an empty result, not a single made-up field.
  EXPECT_TRUE(MadeUpColumnList(StringList(), "int").Empty());
}

// Each test gets a fresh Mysql creator and a form bound to it. creator is declared before form, so
// it is already built when form's initializer takes it.
class CreateTableFormTest : public ::testing::Test {
 protected:
  TMysqlTableCreator creator;
  TCreateTableForm form{creator};
};

TEST_F(CreateTableFormTest, ColumnListIsCleanedMadeUniqueAndTyped) {
  form.TableName = "kept";
  form.Indexes.push_back({"idx", "a", "UNIQUE"});
  // Names are lowercased with blanks turned into underscores, and a dotted name keeps its last two
  // parts joined by an underscore. An entry with no type, or an empty one, gets the creator's
  // default varchar(255).
  form.LoadColumnList(StringList({"Name=int", "name=text", "NAME", "Customers.Customer.Name=date", "Unit Price="}));
  // The third entry, "NAME", clashes first with name and then with name_001, so it gets _001
  // twice.
  EXPECT_EQ(Names(form), (std::vector<std::string>{"name", "name_001", "name_001_001", "customer_name", "unit_price"}));
  EXPECT_EQ(Types(form), (std::vector<std::string>{"int", "text", "varchar(255)", "date", "varchar(255)"}));
  for (const auto& c : form.Columns) {
    // Each loaded type is also kept as AutoType, which auto-detect mode restores later.
    EXPECT_EQ(c.AutoType, c.Type);
    EXPECT_FALSE(c.NotNull || c.PrimaryKey || c.AutoIncrement);
    EXPECT_EQ(c.Default, "");
  }
  // Loading a column list drops the old indexes. It keeps the table name and puts the type mode
  // back to auto-detect.
  EXPECT_TRUE(form.Indexes.empty());
  EXPECT_EQ(form.TableName, "kept");
  EXPECT_EQ(form.FieldTypeMode, kAutoDetectMode);
}

TEST_F(CreateTableFormTest, FieldTypeModeSetsEveryRowAndAutoDetectRestoresTheLoadedTypes) {
  // The creator's default type and its long text type.
  const StringList modes = form.FieldTypeModes();
  // Exactly three modes are offered, with auto-detect first.
  ASSERT_EQ(modes.Count(), 3u);
  EXPECT_EQ(modes[0], "Auto Detect");
  EXPECT_EQ(modes[1], "varchar(255)");
  const std::string longText = modes[2];
  // The long text mode is the helper's long text type name in lower case.
  EXPECT_EQ(longText, LowerCase(creator.DBHelper().LongTextTypeName()));
  form.LoadColumnList(StringList({"a=int", "b=date"}));
  form.Columns.push_back(Col("added", ""));  // a row the user inserted
  // A chosen mode overwrites the type of every row, the inserted one included.
  form.ApplyFieldTypeMode(longText);
  EXPECT_EQ(Types(form), (std::vector<std::string>{longText, longText, longText}));
  // Auto-detect puts back each row's AutoType. The inserted row never had one, so its type becomes
  // empty instead of keeping the long text type.
  form.ApplyFieldTypeMode(kAutoDetectMode);
  EXPECT_EQ(Types(form), (std::vector<std::string>{"int", "date", ""}));
}

TEST_F(CreateTableFormTest, UntickingNotNullUnticksKeyAndCounter) {
  TCreateColumnRow row = Col("id", "int", true, true, true);
  // Ticking Not Null leaves the key and counter flags as they were.
  TCreateTableForm::SetNotNull(row, true);
  EXPECT_TRUE(row.PrimaryKey && row.AutoIncrement);
  // Unticking Not Null clears the key and the counter along with it. No row can stay a key or
  // counter without Not Null.
  TCreateTableForm::SetNotNull(row, false);
  EXPECT_FALSE(row.NotNull || row.PrimaryKey || row.AutoIncrement);
}

TEST_F(CreateTableFormTest, DescriptionLoadsFlagsDefaultsAndIndexesUnderTheShownNames) {
  TTableInfo d;
  d.SchemaName = "shop";
  d.TableName = "Order Lines";
  d.FieldNames = StringList({"ID", "Unit Price", "note", "Note"});
  // Each type entry is name=type; "Note=" has an empty type and loads as the default varchar(255).
  d.FieldTypes = StringList({"ID=int", "Unit Price=decimal(10,2)", "note=text", "Note="});
  d.PrimaryKeyFlags = StringList({"ID=-1"});
  d.AutoIncrementFlags = StringList({"ID=True", "note=garbage"});
  // ID's Not Null text is 0, yet the loaded column ends up not null because it is the primary key.
  d.NotNullFlags = StringList({"ID=0", "Unit Price=-1", "note=0"});
  d.DefaultValues = StringList({"Unit Price=0.00"});
  d.IndexColumns = StringList({"ix_price=Unit Price, ID", "ux_note=note"});
  // Only names listed in IndexColumns become indexes. The stray "ID=No" kind has no columns and
  // adds no row, so two indexes load.
  d.IndexKinds = StringList({"ix_price=NON_UNIQUE", "ux_note=UNIQUE", "ID=No"});
  // By default names are converted. The table and columns are lowercased with underscores, and the
  // second "note" clashes with the first and becomes note_001.
  form.LoadDescription(d);
  EXPECT_EQ(form.SchemaName, "shop");
  EXPECT_EQ(form.TableName, "order_lines");
  ASSERT_EQ(Names(form), (std::vector<std::string>{"id", "unit_price", "note", "note_001"}));
  EXPECT_EQ(Types(form), (std::vector<std::string>{"int", "decimal(10,2)", "text", "varchar(255)"}));
  const auto& id = form.Columns[0];
  EXPECT_TRUE(id.PrimaryKey && id.AutoIncrement && id.NotNull);  // a key is never NULL
  EXPECT_TRUE(form.Columns[1].NotNull);
  EXPECT_EQ(form.Columns[1].Default, "0.00");
  EXPECT_FALSE(form.Columns[2].AutoIncrement);  // unreadable flag text is false
  ASSERT_EQ(form.Indexes.size(), 2u);
  // Index columns are rewritten to the shown column names and joined by commas without blanks.
  EXPECT_EQ(form.Indexes[0], (TCreateIndexRow{"ix_price", "unit_price,id", "NON_UNIQUE"}));
  EXPECT_EQ(form.Indexes[1], (TCreateIndexRow{"ux_note", "note", "UNIQUE"}));

  // A source that tells which columns are required: its catalogue's NOT NULL is not taken.
  d.RequiredFlags = StringList({"ID=0", "Unit Price=0", "note=-1"});
  // When RequiredFlags is given it decides Not Null instead of NotNullFlags. Unit Price drops to
  // false and note rises to true, while ID stays true as the key.
  form.LoadDescription(d);
  EXPECT_EQ((std::vector<bool>{form.Columns[0].NotNull, form.Columns[1].NotNull, form.Columns[2].NotNull}),
            (std::vector<bool>{true, false, true}));

  // An existing table's structure is shown as it is.
  form.LoadDescription(d, false);
  // Loaded with false, names keep their spelling. A clash is still renamed but keeps its own case,
  // as Note_001, and index columns keep the raw names.
  EXPECT_EQ(form.TableName, "Order Lines");
  EXPECT_EQ(Names(form), (std::vector<std::string>{"ID", "Unit Price", "note", "Note_001"}));
  EXPECT_EQ(form.Indexes[0].Columns, "Unit Price,ID");

  // Without fields nothing else is loaded.
  TTableInfo empty;
  empty.TableName = "t";
  empty.IndexColumns = StringList({"ix=a"});
  // This load also clears the columns and indexes left by the previous one, so no stale rows stay
  // on the form.
  form.LoadDescription(empty);
  EXPECT_TRUE(form.Columns.empty());
  EXPECT_TRUE(form.Indexes.empty());
}

TEST_F(CreateTableFormTest, ChecksInOrderWithTheirMessagesAndCells) {
  using C = TCreateFormCheck;
  struct Case {
    const char* what;
    std::string table;
    std::vector<TCreateColumnRow> columns;
    std::vector<TCreateIndexRow> indexes;
    std::string message;
    C::Control focus;
    int row;
    int column;
  };
  // id is a not-null key and name a plain column. Both pass every check, so they serve as the good
  // rows around each bad one.
  const TCreateColumnRow id = Col("id", "int", true, true);
  const TCreateColumnRow name = Col("name", "varchar(50)");
  // The invalid-character list exactly as the name messages spell it out; the form's text must
  // match it character for character.
  const std::string badChars = "\" ( ) ' # $   \t | / . , ; : - + <br/> <br>  \".";
  // The table name is checked first, then the column rows, then the index rows, and only the first
  // failure is reported. A TEXT key fails in any letter case, and a blank-and-comma column list
  // counts as empty. A duplicate found in another case focuses the later row. The passing case's
  // padded table name shows that names are trimmed before checking.
  const Case cases[] = {
      {"no table name", "  ", {id}, {}, "Please input Table Name", C::kTableName, -1, -1},
      {"bad table name", "a-b", {id}, {}, "Table Name can not contain char " + badChars, C::kTableName, -1, -1},
      {"long table name", std::string(65, 't'), {id}, {}, "Table Name length can not > 64.", C::kTableName, -1, -1},
      {"no columns", "t", {}, {}, "No Field, Please add", C::kColumns, -1, -1},
      {"no field name", "t", {id, Col(" ", "int")}, {}, "Please input Field Name, Row: 2", C::kColumns, 1,
       kColFieldName},
      {"bad field name", "t", {Col("a b", "int")}, {}, "Field Name can not contain char " + badChars + " Row: 1",
       C::kColumns, 0, kColFieldName},
      {"no type", "t", {id, name, Col("x", " ")}, {}, "Please select Data Type, Row: 3", C::kColumns, 2, kColDataType},
      {"text key", "t", {Col("k", "TEXT", true, true)}, {}, "can not set primary key to data type TEXT", C::kColumns,
       0, kColPrimaryKey},
      {"same column in another case", "t", {id, name, Col("ID", "bigint")}, {},
       "Duplicate column name \"ID\" at row 1 and row 3", C::kColumns, 2, kColFieldName},
      {"no index name", "t", {id, name}, {{"", "name"}}, "Please input Index Name, Row: 1", C::kIndexes, 0, kIdxName},
      {"bad index name", "t", {id, name}, {{"ix", "name"}, {"i x", "name"}},
       "Index Name can not contain char " + badChars + " Row: 2", C::kIndexes, 1, kIdxName},
      {"no index columns", "t", {id, name}, {{"ix", " , "}}, "Please input Columns, Row: 1", C::kIndexes, 0,
       kIdxColumns},
      {"duplicate index", "t", {id, name}, {{"idx_a", "name"}, {"idx_a", "id"}},
       "Duplicate index name \"idx_a\" at row 1 and row 2", C::kIndexes, 1, kIdxName},
      {"passes", " t ", {id, name}, {{"idx_a", "name"}}, "", C::kNone, -1, -1},
  };
  // Row and Column pick the grid cell to focus, and -1 means no cell. Messages count rows from 1,
  // while Row counts from 0.
  for (const auto& c : cases) {
    form.TableName = c.table;
    form.Columns = c.columns;
    form.Indexes = c.indexes;
    const TCreateFormCheck check = form.Check();
    EXPECT_EQ(check.Message, c.message) << c.what;
    EXPECT_EQ(check.Focus, c.focus) << c.what;
    EXPECT_EQ(check.Row, c.row) << c.what;
    EXPECT_EQ(check.Column, c.column) << c.what;
  }
  // The text key's box is unticked by its failure.
  form.TableName = "t";
  form.Columns = {Col("k", "text", true, true)};
  form.Indexes.clear();
  // Check thus changes the form. Running it twice gives different results, and the second run
  // passes because no key is left.
  EXPECT_FALSE(form.Check().Passed());
  EXPECT_FALSE(form.Columns[0].PrimaryKey);
  EXPECT_TRUE(form.Check().Passed());
}

TEST_F(CreateTableFormTest, DescriptionAndStatementsFollowTheRows) {
  form.SchemaName = "shop";
  form.TableName = " orders ";
  form.Columns = {Col(" id ", " int ", true, true, true), Col("name", "varchar(50)", true, false, false, " none "),
                  Col("note", "text")};
  form.Indexes = {{" ix_name ", " name , id ", "NON_UNIQUE"}, {"ux_note", "note", "UNIQUE"}};
  // Description trims names, types, defaults and index parts. It writes each flag list as -1 or 0
  // for every column, and index columns are joined by commas without blanks.
  const TTableInfo d = form.Description();
  EXPECT_EQ(d.SchemaName, "shop");
  EXPECT_EQ(d.TableName, "orders");
  EXPECT_EQ(d.FieldNames.Text(), StringList({"id", "name", "note"}).Text());
  EXPECT_EQ(d.FieldTypes.Text(), StringList({"id=int", "name=varchar(50)", "note=text"}).Text());
  EXPECT_EQ(d.NotNullFlags.Text(), StringList({"id=-1", "name=-1", "note=0"}).Text());
  EXPECT_EQ(d.PrimaryKeyFlags.Text(), StringList({"id=-1", "name=0", "note=0"}).Text());
  EXPECT_EQ(d.AutoIncrementFlags.Text(), StringList({"id=-1", "name=0", "note=0"}).Text());
  EXPECT_EQ(d.DefaultValues.Value("name"), "none");
  EXPECT_EQ(d.IndexColumns.Text(), StringList({"ix_name=name,id", "ux_note=note"}).Text());
  EXPECT_EQ(d.IndexKinds.Text(), StringList({"ix_name=NON_UNIQUE", "ux_note=UNIQUE"}).Text());

  // A ticked "Not Null" on a column that is neither key nor unique reaches the statement, and
  // the index columns are quoted without the blanks around them.
  form.Indexes = {{"ix_name", " name ", "NON_UNIQUE"}};
  const std::string sql = form.BuildSqlText();
  // The expected text pins exact spacing, including the double blanks and the CRLF line ends. The
  // key goes into a pk_ constraint named after the table, and each index follows as its own create
  // index statement.
  EXPECT_EQ(sql,
            "create table `shop`.`orders` (\r\n"
            "`id` int not null  AUTO_INCREMENT,\r\n"
            "`name` varchar(50) DEFAULT 'none'  not null ,\r\n"
            "`note` text,\r\n"
            "CONSTRAINT `pk_orders` PRIMARY KEY(`id`)\r\n"
            ") default charset utf8mb4 COLLATE utf8mb4_general_ci\r\n"
            "create index `ix_name` on `shop`.`orders` (`name`)\r\n");
  // SqlText returns the text that BuildSqlText last built.
  EXPECT_EQ(form.SqlText(), sql);
}

TEST(CreateTableFormDbf, TheDbfCreatorBuildsATableForTheEngine) {
  TDBFTableCreator creator;
  TCreateTableForm form(creator);
  form.TableName = "t";
  form.LoadColumnList(StringList({"a=C(10)"}));
  // The DBF creator quotes names in square brackets and keeps the type as given, with no key
  // constraint or charset clause.
  form.BuildSqlText();
  EXPECT_EQ(form.SqlText(), "create table [t] (\r\n[a] C(10)\r\n)\r\n");
}

// --- on the server ---------------------------------------------------------------------------

class CreateTableFormServerTest : public ::testing::Test {
 protected:
  // Without a configured server the test is skipped. When services are required it fails instead,
  // so a missing server cannot pass unnoticed.
  void SetUp() override {
    auto server = test::TestMysqlServer();
    if (!server) {
      if (test::ServicesRequired()) FAIL() << "the test MariaDB server is not configured (VELTRASTOR_TEST_MYSQL_*)";
      GTEST_SKIP() << "no test MariaDB server (run through scripts/test)";
    }
    connection = test::OpenTestMysql(*server);
    // The table is dropped first, so one left behind by an earlier failed run cannot make Create
    // fail.
    connection->ExecSQL("drop table if exists ct_form");
    // The executor runs on the open connection and the creator sends its statements through the
    // executor. This is how Create reaches the test server; connection must outlive both.
    executor.SetConnection(connection.get());
    creator.SetSqlExecutor(&executor);
    form.TableName = "ct_form";
    form.Columns = {Col("id", "int", true, true, true), Col("name", "varchar(20)", true)};
  }
  void TearDown() override {
    // Guarded because SetUp may skip before any connection is opened.
    if (connection) connection->ExecSQL("drop table if exists ct_form");
  }
  bool TableExists() {
    // Rows come back joined with | and with NULL for nulls; any row at all means the table exists.
    return !test::QueryRows(*connection, "show tables like 'ct_form'", "|", "NULL").empty();
  }

  std::unique_ptr<TDacConnection> connection;
  TUniSqlExecutor executor;
  TMysqlTableCreator creator;
  TCreateTableForm form{creator};
};

TEST_F(CreateTableFormServerTest, CreatesWhatItShowsAndRaisesTheServersRefusal) {
  form.Indexes = {{"ix_name", "name", "UNIQUE"}};
  const std::string shown = form.BuildSqlText();
  // Create runs the same text that BuildSqlText showed before it.
  ASSERT_TRUE(form.Create());
  EXPECT_EQ(form.SqlText(), shown);
  // The server reports int as int(11), and the unique index shows as UNI on name.
  EXPECT_EQ(test::QueryRows(*connection,
                            "select column_name, column_type, is_nullable, column_key, extra from "
                            "information_schema.columns where table_schema = database() and table_name = 'ct_form' "
                            "order by ordinal_position",
                            "|", "NULL"),
            (std::vector<std::string>{"id|int(11)|NO|PRI|auto_increment", "name|varchar(20)|NO|UNI|"}));

  // The same table again: the server's own words come back, naming the table.
  try {
    // A second Create on the existing table must throw DatabaseError with the server's message. If
    // it returns normally, FAIL is reached.
    form.Create();
    FAIL() << "created twice";
  } catch (const DatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("ct_form"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("already exists"), std::string::npos) << e.what();
  }
}

TEST_F(CreateTableFormServerTest, ARefusedIndexDropsTheNewTableAgainAndSaysSo) {
  form.Indexes = {{"ix_twice", "name,name", "NON_UNIQUE"}};  // the server refuses a column twice
  try {
    // Create runs the table statement and then the index statement. When the index is refused, the
    // new table is dropped and the message says so, so no half-made table stays.
    form.Create();
    FAIL() << "created";
  } catch (const DatabaseError& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("Duplicate column name"), std::string::npos) << what;
    EXPECT_NE(what.find("was dropped again: nothing was created"), std::string::npos) << what;
  }
  EXPECT_FALSE(TableExists());
  // Corrected, the same form creates the table.
  form.Indexes = {{"ix_name", "name", "NON_UNIQUE"}};
  // The same form can call Create again after a failure; nothing from the refused attempt blocks
  // it.
  EXPECT_TRUE(form.Create());
  EXPECT_TRUE(TableExists());
}

}  // namespace
}  // namespace veltrastor
