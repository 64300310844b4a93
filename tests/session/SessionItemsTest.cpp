// Sessions of several items run as the unattended run runs them: session files loaded from
// text, a copy of the sample DBF folder (plus small tables built byte by byte where a case
// needs a shape no sample has) as the source, the private MariaDB server as the target, the
// executor's lines and outcomes, and what reached the tables.
#include <regex>

#include "dbf/DbfBuilder.h"
#include "executor/RunFixture.h"
#include "platform/Errors.h"
#include "platform/MyIniFile.h"
#include "platform/Text.h"
#include "schema/MysqlTableCreator.h"
#include "session/ConvertItem.h"
#include "session/ConvertSession.h"
#include "session/ItemMapOptions.h"
#include "session/Outputer.h"
#include "session/SessionExecutor.h"
#include "session/SessionObjectFactory.h"
#include "session/SetOptions.h"
#include "session/SourceOptions.h"

namespace veltrastor {
namespace {

using Texts = std::vector<std::string>;

// Collects every line the executor writes so tests can search them, and ignores progress. Clock
// times are masked so that the same message reads the same on every run.
class RecordingOutputer : public TLogConvertOutputer {
 public:
  void WriteLine(const std::string& text) override {
    // Any group of three two-digit numbers joined by colons becomes "<t>", so "12:04:59 done" is
    // stored as "<t> done". The pattern is static, so it is compiled once for all instances.
    static const std::regex kTime("\\d\\d:\\d\\d:\\d\\d");
    lines.push_back(std::regex_replace(text, kTime, "<t>"));
  }
  void StatusProgress(TConvertStatus&) override {}
  std::vector<std::string> lines;
  // True when some line contains `text`.
  bool Has(const std::string& text) const {
    for (const auto& l : lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
};

// Each test loads a session from text through the factory, runs it with the executor, and then
// checks the outcomes, the recorded lines and the target tables. It relies on RunFixture's
// folder_, dir_, check_, tables_, CreateTable, Scalar and Rows.
class SessionItemsTest : public test::RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    // When the base fixture has skipped or already failed, registration and the factory are left
    // out as well.
    if (IsSkipped() || HasFailure()) return;
    // The session classes and the MySQL table creator are registered before the factory exists and
    // before any session is loaded through it.
    RegisterSessionClasses();
    RegisterMysqlTableCreator();
    factory_ = std::make_unique<TOstrevinSessionObjectFactory>();
  }

  // A dBase III table of character fields in the source folder; each record is given as its
  // values, padded to the field lengths.
  void AddTable(const std::string& file, const std::vector<test::FieldSpec>& fields,
                const std::vector<std::vector<std::string>>& records) {
    std::vector<std::string> raw;
    for (const auto& r : records) {
      // The leading space fills the record's deletion-flag byte that starts every dBase record,
      // marking the record as not deleted.
      std::string rec = " ";
      for (size_t i = 0; i < fields.size(); ++i) {
        std::string v = i < r.size() ? r[i] : "";
        // Values are padded with spaces to the field length, and longer values are cut, so every
        // record has the same size. For example, "xval" in a 10-character field becomes "xval"
        // followed by six spaces.
        v.resize(fields[i].length, ' ');
        rec += v;
      }
      raw.push_back(rec);
    }
    test::WriteWholeFile(folder_ + "/" + file, test::BuildDbf(0x03, fields, raw));
  }

  // Builds a file with a single [Load] section, one key per CRLF line, in dir_. Calling it again
  // with the same name overwrites the earlier file.
  std::string Write(const std::string& fileName, const std::vector<std::string>& keys) {
    std::string text = "[Load]\r\n";
    for (const auto& k : keys) text += k + "\r\n";
    const std::string file = dir_.File(fileName);
    test::WriteWholeFile(file, text);
    return file;
  }
  void Load(const std::string& fileName, const std::vector<std::string>& keys) {
    // The new session replaces the previous one, which is released.
    session_ = factory_->LoadSession(Write(fileName, keys));
  }
  bool Run() {
    // The executor receives raw pointers, so session_ and out_ must outlive Execute. Both are set
    // again on every run because session_ may have been replaced since the last run.
    executor_.SetSession(session_.get());
    executor_.SetOutputer(&out_);
    // The tests here judge a run by Outcomes and the recorded lines, not by this result.
    return executor_.Execute();
  }
  // "Success", "Failed", ... of each item in run order.
  Texts Outcomes() const {
    Texts o;
    for (const auto& i : executor_.Outcomes()) o.push_back(i.Outcome);
    return o;
  }

  std::unique_ptr<TConvertSessionObjectFactory> factory_;
  std::unique_ptr<TConvertSession> session_;
  TConvertSessionExecutor executor_;
  RecordingOutputer out_;
};

// --- selected tables the session does not convert ----------------------------------------

TEST_F(SessionItemsTest, SeveralIntoSeveralNamesSelectedTablesWithoutAnEntryInTheTableMap) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    std::vector<TUnconvertedItem> expected;
  };
  // A selected name that is neither mapped nor present in the source folder gets both reasons in a
  // single text.
  const std::string where = "no entry in the table map; no such table in " + folder_;
  // "entries in other case" shows that "customer" matches the map entry CUSTOMER. In "selection
  // taken from the table map" there is no SelectedItems key, and ORDERS, whose flag is 0, is not
  // reported either.
  const Case cases[] = {
      {"no table map at all",
       {"SelectedItems=CUSTOMER,ORDERS"},
       {{"CUSTOMER", "no entry in the table map"}, {"ORDERS", "no entry in the table map"}}},
      {"some mapped, one excluded, one missing from the folder",
       {"SelectedItems=CUSTOMER,ORDERS,PRODUCTS,NOPE", "TableMaps=-1;CUSTOMER;ui_customer|0;PRODUCTS;products"},
       {{"ORDERS", "no entry in the table map"}, {"NOPE", where}}},
      {"entries in other case", {"SelectedItems=customer", "TableMaps=-1;CUSTOMER;ui_customer"}, {}},
      {"every table mapped", {"SelectedItems=CUSTOMER", "TableMaps=-1;CUSTOMER;ui_customer"}, {}},
      {"selection taken from the table map", {"TableMaps=-1;CUSTOMER;ui_customer|0;ORDERS;x"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The keys shared by all cases come first, and each case adds only its selection and table
    // map.
    std::vector<std::string> keys = {"ConvertType=TableSetToTableSet", "SourceType=TableSet", "DestType=TableSet",
                                     "LoadType=Append"};
    keys.insert(keys.end(), c.keys.begin(), c.keys.end());
    Load("set.ula", keys);
    EXPECT_EQ(session_->UnconvertedItems(), c.expected);
  }
  // One-item and several-into-one sessions run every selected table as an item of its own.
  CreateTable("ui_x", "NAME varchar(40)");
  // In a several-into-one session NOPE is not listed as unconverted, even though it is not in the
  // folder.
  Load("one.uls", {"ConvertType=TableSetToTable", "SourceType=TableSet", "DestType=Table",
                   "SelectedItems=CUSTOMER,NOPE", "DestTable=ui_x"});
  EXPECT_TRUE(session_->UnconvertedItems().empty());
}

TEST_F(SessionItemsTest, ExcludedTableMapEntriesStayInTheFileButAreNoItems) {
  Load("ex.ula", {"ConvertType=TableSetToTableSet", "SourceType=TableSet", "DestType=TableSet", "LoadType=Append",
                  "SelectedItems=CUSTOMER,PRODUCTS", "TableMaps=0;PRODUCTS;products|-1;CUSTOMER;ui_customer"});
  // The PRODUCTS entry has flag 0, so only CUSTOMER becomes an item.
  EXPECT_EQ(session_->ItemCount(), 1);
  const std::string file = dir_.File("again.ula");
  session_->SaveModels(file);
  // The saved text keeps the excluded entry but lists CUSTOMER first, not in the order the loaded
  // file gave.
  EXPECT_EQ(TMyIniFile(file).ReadString("Load", "TableMaps", ""), "-1;CUSTOMER;ui_customer|0;PRODUCTS;products");
  // Reloading the saved file still yields one item and reports the excluded table as nothing
  // unconverted.
  auto again = factory_->LoadSession(file);
  EXPECT_EQ(again->ItemCount(), 1);
  EXPECT_TRUE(again->UnconvertedItems().empty());
}

// --- several tables into one: every item starts from the session's selection ---------------

TEST_F(SessionItemsTest, SeveralIntoOneABadTableFailsAloneAndLeavesTheSelectionOfTheOthers) {
  struct Case {
    const char* name;
    const char* tables;
    std::vector<std::string> selection;  // the session's column keys
    Texts outcomes;
    const char* failure;  // a line of the failed item
  };
  // "by name" fails because TWO has NAME and X but no CITY. "by number" fails because TWO has 2
  // columns while Columns asks for column 3. A missing table fails with its name in a line, in any
  // position.
  const Case cases[] = {
      {"a table with fewer columns, by name", "CUSTOMER,TWO,SUPPLIER",
       {"Columns=2|3", "SelectedColumnNames=NAME|CITY"}, {"Success", "Failed", "Success"},
       "Table TWO has no column \"CITY\" (selected columns: NAME|CITY)"},
      {"a table with fewer columns, by number", "CUSTOMER,TWO,SUPPLIER", {"Columns=2|3"},
       {"Success", "Failed", "Success"}, "Table TWO has 2 columns; the session selects column 3"},
      {"the short table first", "TWO,CUSTOMER,SUPPLIER", {"Columns=2|3", "SelectedColumnNames=NAME|CITY"},
       {"Failed", "Success", "Success"}, "Table TWO has no column \"CITY\""},
      {"a missing table", "CUSTOMER,NOPE,SUPPLIER", {"Columns=2|3", "SelectedColumnNames=NAME|CITY"},
       {"Success", "Failed", "Success"}, "NOPE"},
      {"a missing table last", "CUSTOMER,SUPPLIER,NOPE", {"Columns=2|3", "SelectedColumnNames=NAME|CITY"},
       {"Success", "Success", "Failed"}, "NOPE"},
  };
  // Every X value is "xval" and every name starts with "Two ", so any row of TWO that reaches the
  // target shows up in the checks below.
  AddTable("TWO.dbf", {{"NAME", 'C', 20}, {"X", 'C', 10}}, {{"Two One", "xval"}, {"Two Two", "xval"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CreateTable("ui_contacts", "NAME varchar(60), CITY varchar(40)");
    std::vector<std::string> keys = {"ConvertType=TableSetToTable", "SourceType=TableSet", "DestType=Table",
                                     std::string("SelectedItems=") + c.tables, "MapColumns=1",
                                     "DestTable=ui_contacts", "LoadType=0", "ErrorsToAllow=0"};
    keys.insert(keys.end(), c.selection.begin(), c.selection.end());
    Load("contacts.uls", keys);
    // Cleared per case, so Has sees only this run's lines.
    out_.lines.clear();
    Run();
    EXPECT_EQ(Outcomes(), c.outcomes);
    EXPECT_TRUE(out_.Has(c.failure)) << testing::PrintToString(out_.lines);
    // The customers' and suppliers' names and cities, nothing of TWO, nothing shifted.
    EXPECT_EQ(Scalar("select count(*) from ui_contacts where CITY = 'xval' or NAME like 'Two %'"), "0");
    // The target holds exactly the rows the executor counted as converted, so the failed item
    // added nothing.
    EXPECT_EQ(Scalar("select count(*) from ui_contacts"), std::to_string(executor_.TotalConvertedRows()));
    // A city found in NAME, or an empty CITY, would mean the values had moved by a column.
    EXPECT_EQ(Scalar("select count(*) from ui_contacts where NAME = 'Moscow' or CITY = ''"), "0");
    // The session still holds the selection it was loaded with.
    const std::string saved = dir_.File("saved.uls");
    session_->SaveModels(saved);
    TMyIniFile ini(saved);
    // The failed item did not alter the session: Columns stays "2|3", and SelectedColumnNames is
    // present only in the cases that loaded it.
    EXPECT_EQ(ini.ReadString("Load", "Columns", ""), "2|3");
    EXPECT_EQ(ini.ReadString("Load", "SelectedColumnNames", ""), c.selection.size() == 2 ? "NAME|CITY" : "");
    // The saved file reloads to a session equal to the one that ran.
    EXPECT_TRUE(factory_->LoadSession(saved)->SameAs(*session_));
  }
}

TEST_F(SessionItemsTest, SeveralIntoSeveralTablesWithoutAFieldMapUseTheSessionsSelection) {
  CreateTable("ui_c", "id int");
  CreateTable("ui_s", "NAME varchar(60), CITY varchar(40)");
  // CUSTOMER has its own field map (CUSTID into id); SUPPLIER has none and takes the
  // session's NAME|CITY, not what CUSTOMER's map and preparation left behind.
  Load("two.ula", {"ConvertType=TableSetToTableSet", "SourceType=TableSet", "DestType=TableSet",
                   "SelectedItems=CUSTOMER,SUPPLIER", "Columns=2|3", "SelectedColumnNames=NAME|CITY", "MapColumns=1",
                   "LoadType=Append", "TableMaps=-1;CUSTOMER;ui_c|-1;SUPPLIER;ui_s",
                   "FieldsMaps=\"CUSTOMER=-1;CUSTID;id;;0|0;NAME;;;0|0;CITY;;;0\""});
  Run();
  EXPECT_EQ(Outcomes(), (Texts{"Success", "Success"})) << testing::PrintToString(out_.lines);
  // CUSTOMER's map sends only CUSTID into id, because its NAME and CITY entries have flag 0. The
  // result is five rows with five distinct ids.
  EXPECT_EQ(Scalar("select count(*), count(distinct id) from ui_c"), "5,5");
  // All three SUPPLIER rows arrive with both NAME and CITY filled, taken from the session's column
  // keys.
  EXPECT_EQ(Scalar("select count(*) from ui_s where NAME <> '' and CITY <> ''"), "3");
  const std::string saved = dir_.File("saved.ula");
  session_->SaveModels(saved);
  // After the run, the file still saves the session's selection.
  EXPECT_EQ(TMyIniFile(saved).ReadString("Load", "SelectedColumnNames", ""), "NAME|CITY");
}

// --- creating the missing tables of a several-into-several session --------------------------

TEST_F(SessionItemsTest, ARefusedCreateTableFailsItsItemWithTheServersMessageAndTheStatement) {
  std::vector<test::FieldSpec> wide;
  // There are 1100 one-character fields, more than the server accepts in one table, so its CREATE
  // TABLE is refused.
  for (int i = 1; i <= 1100; ++i) wide.push_back({"F" + std::to_string(i), 'C', 1});
  AddTable("WIDE.dbf", wide, {{"a"}});
  // The second field has an empty name, so the statement is refused before it is sent.
  AddTable("NONAME.dbf", {{"A", 'C', 5}, {"", 'C', 5}}, {{"x", "y"}});
  struct Case {
    const char* table;
    std::vector<std::string> inMessage;
  };
  const Case cases[] = {
      // The server refuses: its message and the statement (shortened) reach the run's lines.
      {"WIDE", {"Too many columns", "create table `vt_test`.`ui_wide` (", " ... (22080 characters)"}},
      // Refused before anything is sent.
      {"NONAME", {"table ui_noname, column 2 has no name"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    const std::string target = "ui_" + LowerCase(c.table);
    tables_.push_back(target);
    tables_.push_back("ui_after");
    // Both targets are dropped first, so the session has to create them. Adding them to tables_
    // hands them to the fixture along with its other tables.
    check_->ExecSQL("drop table if exists " + target + ", ui_after");
    Load("create.ula", {"ConvertType=TableSetToTableSet", "SourceType=TableSet", "DestType=TableSet",
                        std::string("SelectedItems=") + c.table + ",SUPPLIER", "LoadType=Append",
                        std::string("TableMaps=-1;") + c.table + ";" + target + "|-1;SUPPLIER;ui_after"});
    out_.lines.clear();
    Run();
    EXPECT_EQ(Outcomes(), (Texts{"Failed", "Success"}));
    for (const std::string& text : c.inMessage) EXPECT_TRUE(out_.Has(text)) << text << "\n" << testing::PrintToString(out_.lines);
    // Every line stays under 3000 characters, so the long statement never appears whole.
    for (const std::string& line : out_.lines) EXPECT_LT(line.size(), 3000u);
    // The failure is reported as the refused create, not as a later write to a table that is
    // missing.
    EXPECT_FALSE(out_.Has("doesn't exist"));
    // The refused table was not created.
    EXPECT_EQ(Scalar("select count(*) from information_schema.tables where table_schema = database() and table_name = '" +
                     target + "'"),
              "0");
    // The failed item does not stop SUPPLIER, which creates ui_after and loads its 3 rows.
    EXPECT_EQ(Scalar("select count(*) from ui_after"), "3");
  }
}

// --- query sessions whose script prepares its rows ------------------------------------------

TEST_F(SessionItemsTest, PreparatoryStatementsOfAQueryRunOncePerItem) {
  struct Case {
    const char* name;
    bool sampleAtLoad;  // loaded as the unattended run loads (with the sample), or only read
    int runs;
    const char* script;
  };
  // "{<br>}" is the line break that older files used. The second case separates its statements
  // with ";" alone. The third case drops t3 first, so a second run can create it again.
  const Case cases[] = {
      {"sample at load, then the item", true, 1, "create table t1 as select NAME, CITY from CUSTOMER;{<br>}select * from t1;"},
      {"no sample before the item", false, 1, "create table t2 as select NAME, CITY from CUSTOMER;select * from t2"},
      {"each run of the session prepares again", true, 2,
       "drop table if exists t3;{<br>}create table t3 as select NAME, CITY from CUSTOMER;{<br>}select * from t3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CreateTable("ui_q", "NAME varchar(60), CITY varchar(40)");
    const std::string file =
        Write("prep.ulq", {"ConvertType=QueryToTable", "SourceType=Query", "DestType=Table", "DestTable=ui_q",
                           "LoadType=0", std::string("Sql=") + c.script});
    // LoadSession loads the way the unattended run does, with the sample. ReadSession only reads
    // the file.
    session_ = c.sampleAtLoad ? factory_->LoadSession(file) : factory_->ReadSession(file);
    for (int run = 0; run < c.runs; ++run) {
      out_.lines.clear();
      Run();
      // If the preparatory create ran at load and then again in the item, the second "create
      // table" would meet an existing table.
      EXPECT_EQ(Outcomes(), (Texts{"Success"})) << testing::PrintToString(out_.lines);
    }
    // CUSTOMER has 5 rows, and each run adds all of them once, so two runs leave 10.
    EXPECT_EQ(Scalar("select count(*) from ui_q"), std::to_string(5 * c.runs));
  }
}

// --- names with the separators of the session texts ----------------------------------------

TEST_F(SessionItemsTest, TablesAndFieldsNamedWithSeparatorsRoundTripAndConvert) {
  // The file, table and field names contain ';' and '|', the characters that separate the parts
  // and entries of the map texts.
  AddTable("A;B.dbf", {{"ID", 'C', 4}, {"S;DROP", 'C', 10}, {"P|Q", 'C', 5}},
           {{"1", "one", "x"}, {"2", "two", "y"}});
  // The session is built in code, not from text, so that saving it produces the escaped names.
  auto s = factory_->NewSession("TableSetToTableSet");
  dynamic_cast<TNItemSourceSetOptions&>(s->SourceSet()).Choice().SourceItems.Items = StringList({"A;B", "SUPPLIER"});
  dynamic_cast<TNToNItemMapOptions&>(s->ItemMap()).Items = {{true, "A;B", "ui_a;b"}, {true, "SUPPLIER", "ui_sup|x"}};
  dynamic_cast<TNItemDestSetOptions&>(s->DestSet()).Container().Batch.LoadType = "Append";
  tables_.insert(tables_.end(), {"ui_a;b", "ui_sup|x"});
  check_->ExecSQL("drop table if exists `ui_a;b`, `ui_sup|x`");
  const std::string file = dir_.File("names.ula");
  s->SaveToFile(file);
  // ';' is written as %3B and '|' as %7C. For example, "ui_sup|x" becomes "ui_sup%7Cx".
  EXPECT_EQ(TMyIniFile(file).ReadString("Load", "TableMaps", ""), "-1;A%3BB;ui_a%3Bb|-1;SUPPLIER;ui_sup%7Cx");
  // Twice: the first run creates the tables and stores their generated field maps, the
  // second finds them and applies the maps the file kept.
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    session_ = factory_->LoadSession(file);
    out_.lines.clear();
    Run();
    EXPECT_EQ(Outcomes(), (Texts{"Success", "Success"})) << testing::PrintToString(out_.lines);
    EXPECT_TRUE(session_->UnconvertedItems().empty());
    // Saving after the first run stores the field maps generated with the tables, which the second
    // load then reads.
    session_->SaveModels(file);
    EXPECT_EQ(Rows("select ID, `S;DROP`, `P|Q` from `ui_a;b` order by 1 limit 2"),
              (Texts{"1,one,x", run == 1 ? "2,two,y" : "1,one,x"}));
    EXPECT_EQ(Scalar("select count(*) from `ui_a;b`"), std::to_string(2 * run));
    EXPECT_EQ(Scalar("select count(*) from `ui_sup|x`"), std::to_string(3 * run));
  }
  auto again = factory_->ReadSession(file);
  // FieldsMaps is looked up by the unescaped table name, while the field names inside the entries
  // stay escaped.
  const std::string map = dynamic_cast<TNToNItemMapOptions&>(again->ItemMap()).DestColumns().FieldsMaps.Value("A;B");
  EXPECT_NE(map.find("-1;S%3BDROP;S%3BDROP;"), std::string::npos) << map;
  EXPECT_NE(map.find("-1;P%7CQ;P%7CQ;"), std::string::npos) << map;
}

}  // namespace
}  // namespace veltrastor
