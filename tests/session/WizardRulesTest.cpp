// The one-table wizard pages' rules without the pages: their checks and messages, the lists and
// grid headers they show, the summary's counts, the default log file, and what each page
// shows for a session file written by hand (or by the command line) and stores back, so
// that the file opens in the wizard with every option in place and saves unchanged.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/MyIniFile.h"
#include "session/ConvertOptions.h"
#include "session/ConvertSession.h"
#include "session/ConvertTypeOptions.h"
#include "session/DestOptions.h"
#include "session/SessionObjectFactory.h"
#include "session/SetOptions.h"
#include "session/SourceOptions.h"
#include "session/WizardRules.h"
#include "support/TestSupport.h"

namespace veltrastor {
namespace {

StringList L(std::vector<std::string> items) { return StringList(std::move(items)); }

// Each case pairs a check's result with the message and control name it must carry; an empty
// message and control mean the page passes. The source cases show that an empty schema fails only
// when schemas are listed (the bool argument), and that a table name of spaces counts as empty.
TEST(WizardChecks, EachPageStopsAtItsFirstFailureAndNamesTheControl) {
  struct Case {
    const char* what;
    TWizardCheck check;
    std::string message;
    std::string control;
  };
  // The mixed-case list lets the target cases show that the table lookup ignores case, so
  // "CUSTOMER" passes against "Customer".
  const StringList tables = L({"orders", "Customer"});
  // In "blank table first" both the table and the write mode are empty, yet only the table is
  // named, so the table is checked before the mode. In the summary cases 0.4 fails and 0.6 passes,
  // so the row count is rounded before the one-or-more rule is applied.
  const std::vector<Case> cases = {
      {"source: schemas listed, none chosen", CheckSourceTablePage({"", false, "ORDERS"}, true),
       "choice or input schema name", "cbbSourceSchema"},
      {"source: no schemas, no table", CheckSourceTablePage({"", false, " "}, false), "choice or input table name",
       "cbbSourceTable"},
      {"source: a schema, no table", CheckSourceTablePage({"db", false, ""}, true), "choice or input table name",
       "cbbSourceTable"},
      {"source: fine", CheckSourceTablePage({"", false, "ORDERS"}, false), "", ""},
      {"query: blank", CheckQueryText(" \r\n\t"), "Please input query.", "edtSql"},
      {"query: fine", CheckQueryText("select 1"), "", ""},
      {"target: blank table first", CheckDestTablePage({"", "  ", "", ""}, tables), "select table name",
       "cbbDestTable"},
      {"target: a table that does not exist",
       CheckDestTablePage({"", "gone", "Append", ""}, tables),
       "The target table \"gone\" does not exist. Choose one of the list or press \"Create New Table\" to create it.",
       "cbbDestTable"},
      {"target: tables compare in any case", CheckDestTablePage({"", "CUSTOMER", "Append", ""}, tables), "", ""},
      {"target: no write mode", CheckDestTablePage({"", "orders", "", ""}, tables), "select load type",
       "cbbLoadType"},
      {"target: Update without key", CheckDestTablePage({"", "orders", "Update", " "}, tables), "select update key",
       "cbbUpdateKey"},
      {"target: Upsert without key", CheckDestTablePage({"", "orders", "Upsert", ""}, tables), "select update key",
       "cbbUpdateKey"},
      {"target: Replace needs no key", CheckDestTablePage({"", "orders", "Replace", ""}, tables), "", ""},
      {"summary: Part of no rows", CheckSummaryPage({"Part", 0.4, 0, 0, ""}), 
       "Please enter the number of rows to convert (1 or more).", "edtConvertRows"},
      {"summary: All ignores the count", CheckSummaryPage({"All", 0, 0, 0, ""}), "", ""},
      {"summary: Part of one row", CheckSummaryPage({"Part", 0.6, 0, 0, ""}), "", ""},
  };
  // Streaming the case text labels each failed expectation with the case that produced it.
  for (const Case& c : cases) {
    EXPECT_EQ(c.check.Message, c.message) << c.what;
    EXPECT_EQ(c.check.Control, c.control) << c.what;
  }
  // The message helpers quote the name exactly as given, spaces included.
  EXPECT_EQ(MissingSourceSchemaMessage("x y"), "Source DB Schema: \"x y\" not exists.");
  EXPECT_EQ(MissingSourceTableMessage("T"), "Source DB Table: \"T\" not exists.");
}

TEST(WizardLists, UpdateKeysSameNamedTablesAndShownControls) {
  // Key candidates first, then the other fields, each once (any case).
  EXPECT_EQ(UpdateKeyChoices(L({"ID", "CODE"}), L({"id", "NAME", "code", "CITY"})).Items(),
            (std::vector<std::string>{"ID", "CODE", "NAME", "CITY"}));
  // With no key candidates the fields come through unchanged and in order. In the call above, "id"
  // and "code" are dropped from the fields because they match candidates regardless of case, and
  // the candidates' spelling is kept.
  EXPECT_EQ(UpdateKeyChoices(L({}), L({"A", "B"})).Items(), (std::vector<std::string>{"A", "B"}));
  // The target table named like the source, spelt as the list spells it.
  EXPECT_EQ(SameNamedTable(L({"customer", "orders"}), "ORDERS"), "orders");
  // No case-insensitive match yields an empty string rather than the requested name.
  EXPECT_EQ(SameNamedTable(L({"customer"}), "ORDERS"), "");
  EXPECT_EQ(SameNamedTable(L({"Data"}), "Data"), "Data");
  // Only Update and Upsert show the update key; an empty mode shows nothing.
  for (const auto& [mode, shown] : std::vector<std::pair<std::string, bool>>{
           {"Append", false}, {"Replace", false}, {"Update", true}, {"Upsert", true}, {"", false}})
    EXPECT_EQ(ShowsUpdateKey(mode), shown) << mode;
  // The mode compares regardless of case, so "PART" shows the row counts.
  EXPECT_TRUE(ShowsRowCounts("PART"));
  EXPECT_FALSE(ShowsRowCounts("All"));
  // Session files that give LoadType as a number pick by this order, as the hand-written file test
  // shows: 2 loads as Update and 3 as Upsert.
  EXPECT_EQ(LoadTypeChoices().Items(), (std::vector<std::string>{"Append", "Replace", "Update", "Upsert"}));
  // Font size times the longest text, at most 200 pixels.
  EXPECT_EQ(SampleColumnWidth(9, 10), 90);
  // 9 × 40 = 360, which is capped at 200.
  EXPECT_EQ(SampleColumnWidth(9, 40), 200);
  // An empty longest text gives a zero width, not a minimum.
  EXPECT_EQ(SampleColumnWidth(9, 0), 0);
}

// Each case gives the selected origin-column indexes and the fields mapped to them in the same
// order. The field at a selection's position becomes the header of the column it names: with {2,
// 0} and {"z", "x"}, column 2 gets "z", column 0 gets "x", and the unselected column 1 is hidden.
TEST(WizardLists, PreviewHeadersFollowTheFieldMap) {
  struct Case {
    const char* what;
    std::vector<int> selected;
    StringList fields;
    std::vector<std::string> headers;
    std::vector<bool> shown;
  };
  // Three origin columns, so every case expects exactly three results whatever it selects.
  const StringList origin = L({"a", "b", "c"});
  const std::vector<Case> cases = {
      {"as many fields as columns: each position's field", {0, 1, 2}, L({"x", "y", "z"}), {"x", "y", "z"},
       {true, true, true}},
      {"nothing selected yet, as many fields", {}, L({"x", "y", "z"}), {"x", "y", "z"}, {true, true, true}},
      {"two selected: their fields, the third hidden", {2, 0}, L({"z", "x"}), {"x", "", "z"}, {true, false, true}},
      {"a selection beyond the columns is left out", {0, 7}, L({"x", "q"}), {"x", "", ""}, {true, false, false}},
      {"fewer fields than selected columns", {0, 1}, L({"x"}), {"x", "", ""}, {true, true, false}},
  };
  for (const Case& c : cases) {
    auto columns = PreviewColumns(origin, c.selected, c.fields);
    // ASSERT ends the case before indexing past a short result.
    ASSERT_EQ(columns.size(), 3u) << c.what;
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(columns[i].Header, c.headers[i]) << c.what << " column " << i;
      EXPECT_EQ(columns[i].Shown, c.shown[i]) << c.what << " column " << i;
    }
  }
}

TEST(WizardSummary, CountsAreRoundedAndAllTakesNoRowCount) {
  TConvertRowsSelectOptions rows;
  TConvertMiscOptions misc;
  // Each count is rounded to the nearest whole number: 12.6 gives 13, 2.4 gives 2, and 3.5 gives
  // 4, so a half rounds up.
  StoreSummaryPage({"Part", 12.6, 2.4, 3.5, "/tmp/x.log"}, rows, misc);
  EXPECT_EQ(rows.LoadRowsType, "Part");
  EXPECT_EQ(rows.LoadRows, 13);
  EXPECT_EQ(rows.SkipRows, 2);
  EXPECT_EQ(misc.ErrorsToAllow, 4);
  EXPECT_EQ(misc.LogFile, "/tmp/x.log");
  // With "All", LoadRows is stored as 0 even though 12 was entered, while SkipRows is still
  // stored.
  StoreSummaryPage({"All", 12, 2, 0, ""}, rows, misc);
  EXPECT_EQ(rows.LoadRows, 0);
  EXPECT_EQ(rows.SkipRows, 2);
  // A mode written in another case by hand shows as listed; an unknown or empty one as "All";
  // no log file shows the proposed one.
  rows.LoadRowsType = "part";
  EXPECT_EQ(LoadSummaryPage(rows, misc, "/d/20260101.log").RowsType, "Part");
  // The store above emptied misc.LogFile, so the proposed name passed in is what the page shows.
  EXPECT_EQ(LoadSummaryPage(rows, misc, "/d/20260101.log").LogFile, "/d/20260101.log");
  rows.LoadRowsType = "";
  EXPECT_EQ(LoadSummaryPage(rows, misc, "").RowsType, "All");
  // "Items at once": rounded, 0 leaves it to config.ini or the cores, more than the most is the most
  for (const auto& [shown, stored] : std::vector<std::pair<double, int64_t>>{{2.4, 2}, {0, 0}, {1000, 32}}) {
    StoreSummaryPage({"All", 0, 0, 0, "", shown}, rows, misc);
    EXPECT_EQ(misc.ParallelItems, stored) << shown;
    // Loading returns the stored count as a double, the page's number type.
    EXPECT_EQ(LoadSummaryPage(rows, misc, "").ParallelItems, static_cast<double>(stored));
  }
  misc.ParallelItems = 99;  // written by hand into a session file
  // The cap applies on load as well, so an over-large value in a file shows as 32.
  EXPECT_EQ(LoadSummaryPage(rows, misc, "").ParallelItems, 32);
  EXPECT_GE(DefaultParallelItems(), 1);
}

TEST(WizardSummary, LogFileIsProposedForTodayAndCheckedWithoutHarm) {
  test::TempDir dir;
  // Pointing XDG_CONFIG_HOME at a temporary folder keeps the log folder that must exist after
  // DefaultLogFile out of the user's real configuration.
  test::ScopedEnv config("XDG_CONFIG_HOME", dir.Path().string());
  const std::string proposed = DefaultLogFile();
  EXPECT_EQ(std::filesystem::path(proposed).parent_path().filename(), "Veltrastor") << proposed;
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(proposed).parent_path())) << proposed;
  // Only the length of the name is compared, an eight-character stem plus ".log", so the check
  // does not depend on which digits the name holds.
  EXPECT_EQ(std::filesystem::path(proposed).filename().string().size(), std::string("20261213.log").size());
  // A new file that can be made: fine, and nothing is left behind.
  EXPECT_EQ(CheckLogFile(dir.File("new.log")), "");
  // The check reports a creatable file as fine and must not leave it on disk.
  EXPECT_FALSE(std::filesystem::exists(dir.File("new.log")));
  // An existing log keeps its lines.
  test::WriteWholeFile(dir.File("old.log"), "line 1\r\n");
  EXPECT_EQ(CheckLogFile(dir.File("old.log")), "");
  // Checking an existing file must neither truncate it nor append to it.
  EXPECT_EQ(test::ReadWholeFile(dir.File("old.log")), "line 1\r\n");
  // A folder that does not exist.
  const std::string bad = dir.File("no/such/folder/x.log");
  const std::string message = CheckLogFile(bad);
  // rfind with position 0 tests for a prefix. The reason after the colon comes from the system and
  // is not compared; only the closing phrase is.
  EXPECT_EQ(message.rfind("Can not create log file \"" + bad + "\": ", 0), 0u) << message;
  EXPECT_NE(message.find(", please select another file."), std::string::npos) << message;
}

TEST(WizardSessionFiles, AFileOfAnotherKindIsNamedAsSuch) {
  test::TempDir dir;
  const std::string query = dir.File("q.ulq");
  test::WriteWholeFile(query, "[Load]\r\nConvertType=QueryToTable\r\nSourceType=Query\r\nDestType=Table\r\n");
  // A file whose kind matches the requested one gives an empty message.
  EXPECT_EQ(CheckSessionFileKind(query, "QueryToTable", "QueryToTable"), "");
  EXPECT_EQ(CheckSessionFileKind(query, "TableToTable", "QueryToTable"),
            "The session file \"" + query +
                "\" holds a \"QueryToTable\" session, not a \"TableToTable\" session. Open it with the "
                "\"QueryToTable\" session action.");
  // The content decides, even under another extension.
  const std::string renamed = dir.File("renamed.uld");
  std::filesystem::copy_file(query, renamed);
  // Renamed to .uld, the file still holds QueryToTable, so a TableToTable request is refused.
  EXPECT_NE(CheckSessionFileKind(renamed, "TableToTable", "TableToTable"), "");
  // Without a convert type in the file, its extension decides.
  const std::string bare = dir.File("bare.uld");
  test::WriteWholeFile(bare, "[Load]\r\nSourceTable=ORDERS\r\n");
  EXPECT_EQ(CheckSessionFileKind(bare, "TableToTable", "TableToTable"), "");
  const std::string text = dir.File("notes.txt");
  test::WriteWholeFile(text, "hello\r\n");
  // A file without a [Load] section is reported as no session file at all.
  EXPECT_EQ(CheckSessionFileKind(text, "TableToTable", ""),
            "The file \"" + text + "\" is not a session file (it has no session section).");
  // A missing file gets its own message before any content is read.
  EXPECT_EQ(CheckSessionFileKind(dir.File("missing.uld"), "TableToTable", "TableToTable"),
            "The session file \"" + dir.File("missing.uld") + "\" does not exist.");
}

// A file as a user or the command line writes it: every page shows its options, and the pages
// stored into a new session save the same values again.
TEST(WizardSessionFiles, AHandWrittenFileOpensWithEveryOptionInPlaceAndSavesTheSame) {
  // Each case holds the key lines written under [Load], the pages expected from loading them, and
  // those same page values, which are then stored into a fresh session, saved and read again.
  struct Case {
    const char* file;
    std::vector<std::string> keys;
    TSourceTablePage source;
    std::string sql;
    TDestTablePage dest;
    TSummaryPage summary;
  };
  // In orders.uld, LoadType=3 loads as Upsert, "part" as "Part", and the log path keeps its space.
  // In old.uld the single Table key fills both the source and the target table, errors default to
  // 50, and the log falls back to the proposed name. In query.ulq, {<br>} in Sql becomes CR LF,
  // and ErrorsToAllow=0 stays 0 rather than the default.
  const std::vector<Case> cases = {
      {"orders.uld",
       {"ConvertType=TableToTable", "SourceType=Table", "DestType=Table", "SourceSchema=", "ShowViews=1",
        "SourceTable=ORDERS", "DestSchema=shop", "DestTable=orders_copy", "LoadType=3", "UpdateKey=ORDERNO",
        "LoadRowsType=part", "LoadRows=5", "SkipRows=2", "ErrorsToAllow=7", "LogFile=/tmp/run log.log"},
       {"", true, "ORDERS"},
       "",
       {"shop", "orders_copy", "Upsert", "ORDERNO"},
       {"Part", 5, 2, 7, "/tmp/run log.log"}},
      // Older keys, a write mode by name, no rows keys, no errors key (50).
      {"old.uld",
       {"ConvertType=TableToTable", "SourceType=Table", "DestType=Table", "Table=CUSTOMER", "LoadType=Replace"},
       {"", false, "CUSTOMER"},
       "",
       {"", "CUSTOMER", "Replace", ""},
       {"All", 0, 0, 50, "/default.log"}},
      {"query.ulq",
       {"ConvertType=QueryToTable", "SourceType=Query", "DestType=Table",
        "Sql=select * from ORDERS{<br>}where TOTAL > 100", "DestTable=big_orders", "LoadType=2",
        "UpdateKey=ORDERNO", "ErrorsToAllow=0"},
       {},
       "select * from ORDERS\r\nwhere TOTAL > 100",
       {"", "big_orders", "Update", "ORDERNO"},
       {"All", 0, 0, 0, "/default.log"}},
  };
  test::TempDir dir;
  // As in the log file test, the proposed log folder is kept inside the temporary directory.
  test::ScopedEnv config("XDG_CONFIG_HOME", dir.Path().string());
  RegisterSessionClasses();
  TOstrevinSessionObjectFactory factory;
  for (const Case& c : cases) {
    std::string text = "[Load]\r\n";
    // Keys are written with CR LF line ends, as the other session files in these tests are.
    for (const auto& k : c.keys) text += k + "\r\n";
    const std::string file = dir.File(c.file);
    test::WriteWholeFile(file, text);
    auto session = factory.ReadSession(file);
    // A reference dynamic_cast throws std::bad_cast if the target is not table options, which
    // fails the test.
    auto& dest = dynamic_cast<TTableDestOptions&>(session->DestSet().DestOptions());
    TSourceOptions& source = session->SourceSet().SourceOptions();
    // Table sources compare the whole page. Query sources compare only the Sql text, since their
    // case leaves the source page empty.
    if (auto* table = dynamic_cast<TTableSourceOptions*>(&source))
      EXPECT_EQ(LoadSourceTablePage(*table), c.source) << c.file;
    else
      EXPECT_EQ(dynamic_cast<TQuerySourceOptions&>(source).Sql, c.sql) << c.file;
    EXPECT_EQ(LoadDestTablePage(dest), c.dest) << c.file;
    const TSummaryPage summary = LoadSummaryPage(session->RowsSelect(), session->Misc(), "/default.log");
    EXPECT_EQ(summary, c.summary) << c.file;

    // The pages stored into a new session of the kind save what the file says.
    auto fresh = factory.NewSession(session->ConvertType().ConvertType);
    TSourceOptions& freshSource = fresh->SourceSet().SourceOptions();
    if (auto* table = dynamic_cast<TTableSourceOptions*>(&freshSource)) {
      EXPECT_TRUE(StoreSourceTablePage(c.source, *table));
      EXPECT_EQ(table->ItemName(), c.source.Table);
    } else {
      EXPECT_TRUE(StoreQueryText(c.sql, dynamic_cast<TQuerySourceOptions&>(freshSource)));
      // Storing the same query text a second time returns false, since the store reports whether
      // anything changed.
      EXPECT_FALSE(StoreQueryText(c.sql, dynamic_cast<TQuerySourceOptions&>(freshSource)));
    }
    EXPECT_TRUE(StoreDestTablePage(c.dest, dynamic_cast<TTableDestOptions&>(fresh->DestSet().DestOptions())));
    StoreSummaryPage(summary, fresh->RowsSelect(), fresh->Misc());
    const std::string again = dir.File(std::string("again-") + c.file);
    fresh->SaveToFile(again);
    auto reread = factory.ReadSession(again);
    // The reread file must match the fresh session, and its target page and row mode must equal
    // what the hand-written file loaded.
    EXPECT_TRUE(reread->SameAs(*fresh)) << c.file;
    EXPECT_EQ(LoadDestTablePage(dynamic_cast<TTableDestOptions&>(reread->DestSet().DestOptions())), c.dest)
        << c.file;
    EXPECT_EQ(LoadSummaryPage(reread->RowsSelect(), reread->Misc(), "/default.log").RowsType, c.summary.RowsType);
  }
}

TEST(WizardSessionFiles, StoringTheSamePageAgainChangesNothing) {
  TTableSourceOptions source;
  // A store returns true only when it changes a stored value.
  EXPECT_TRUE(StoreSourceTablePage({"", false, "ORDERS"}, source));
  EXPECT_EQ(source.ItemDisplayName, "ORDERS");
  EXPECT_FALSE(StoreSourceTablePage({"", true, "ORDERS"}, source));  // views only change the list
  EXPECT_TRUE(source.ShowViews);
  TTableDestOptions dest;
  EXPECT_TRUE(StoreDestTablePage({"", "t", "Update", "ID"}, dest));
  // Switching from Update to Append returns false, yet the key is still cleared, as the next line
  // shows.
  EXPECT_FALSE(StoreDestTablePage({"", "t", "Append", "ID"}, dest));
  EXPECT_EQ(dest.UpdateKey, "");  // a key only for Update and Upsert
  // Default target options show Append as their write mode.
  EXPECT_EQ(LoadDestTablePage(TTableDestOptions()).LoadType, "Append");
}

}  // namespace
}  // namespace veltrastor
