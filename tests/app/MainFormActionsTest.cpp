// The main window's action table: captions, menus, the enabled state logged on and off, the
// hints of features not built yet, and the window's logon-state texts.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>

#include "app/MainFormActions.h"

namespace veltrastor {
namespace {

// Compares the main window's action table row by row with a fixed list and checks the helpers
// around it. FindMainFormAction looks an action up by name and gives null for unknown names.
// IsMainFormActionEnabled combines an action's available flag with the logon state, PlainCaption
// strips the '&' mnemonic markers, and MainFormActionHint builds the hint from the action's opens
// text. Further tests cover the window and tab captions, the rule for renaming a tab, and the
// support address and library list shown to the user.
struct Expected {
  const char* name;
  const char* caption;  // as shown
  // A menu path uses '/' before a submenu; an empty string marks an action on no menu, which the
  // mnemonic test skips.
  const char* menu;
  bool loggedOn;   // enabled while logged on
  bool loggedOff;  // enabled while logged off
};

// The window's actions as this build has them: Logon/Logoff follow the logon state; features
// not built yet are disabled in both states; Exit, the window actions and the built Help
// items are always enabled.
const Expected kExpected[] = {
    {"actTableToTable", "Table To Table", "File", true, false},
    {"actQueryToTable", "Query To Table", "File", true, false},
    {"actTablesToTables", "Tables To Tables", "File", true, false},
    {"actSimilarTablesTo1Table", "Similar Tables To 1 Table", "File", true, false},
    {"actSourceSqlQuery", "Source DB Sql Query", "File", true, false},
    {"actTargetSqlQuery", "Target DB Sql Query", "File", true, false},
    {"actOpenSourceSqlFile", "Open Source Sql File", "File", true, false},
    {"actOpenTargetSqlFile", "Open Target Sql File", "File", true, false},
    {"actTableToTableSession", "Table To Table Session", "File/Open Session", true, false},
    {"actQueryToTableSession", "Query To Table Session", "File/Open Session", true, false},
    {"actTablesToTablesSession", "Tables To Tables Session", "File/Open Session", true, false},
    {"actSimilarTablesTo1TableSession", "Similar Tables To 1 Table Session", "File/Open Session", true, false},
    {"actExit", "Exit", "File", true, true},
    {"actLogon", "Logon", "Database", false, true},
    {"actLogoff", "Logoff", "Database", true, false},
    {"actDatabaseInformation", "Database Information", "Database", true, true},
    {"actCreateBatchFile", "Create Batch File", "Tools", true, false},
    {"actScheduledTasks", "Scheduled Tasks", "Tools", true, true},
    {"actWindowArrange", "Arrange", "Window", true, true},
    {"actWindowCascade", "Cascade", "Window", true, true},
    {"actWindowClose", "Close", "Window", true, true},
    {"actWindowMinimizeAll", "Minimize All", "Window", true, true},
    {"actWindowTileHorizontal", "Tile Horizontally", "Window", true, true},
    {"actWindowTileVertical", "Tile Vertically", "Window", true, true},
    {"actContent", "Content", "Help", false, false},
    {"actShowLog", "Show Log", "Help", false, false},
    {"actOpenExceptionFile", "Open Exception File", "Help", true, true},
    {"actHomepage", "Homepage", "Help", true, true},
    {"actSupportEmail", "Support Email", "Help", true, true},
    {"actCheckUpdate", "Check Update", "Help", false, false},
    {"actAbout", "About Veltrastor", "Help", true, true},
    {"actSelectTask", "Select Task", "", true, false},
    {"actSourceViewTableData", "View Table Data", "", true, false},
    {"actTargetViewTableData", "View Table Data", "", true, false},
};

TEST(MainFormActions, TableGivesCaptionMenuAndStateOfEveryAction) {
  // The sizes are compared first because the loop visits only the rows of kExpected; an action
  // added to the table without a row here would otherwise pass unnoticed.
  ASSERT_EQ(MainFormActions().size(), std::size(kExpected));
  for (const Expected& e : kExpected) {
    SCOPED_TRACE(e.name);
    const TMainFormAction* a = FindMainFormAction(e.name);
    ASSERT_NE(a, nullptr);
    // Stored captions carry '&' markers, so the plain form is compared.
    EXPECT_EQ(PlainCaption(a->caption), e.caption);
    EXPECT_STREQ(a->menu, e.menu);
    EXPECT_EQ(IsMainFormActionEnabled(*a, true), e.loggedOn);
    EXPECT_EQ(IsMainFormActionEnabled(*a, false), e.loggedOff);
  }
  EXPECT_EQ(FindMainFormAction("actNoSuchThing"), nullptr);
}

TEST(MainFormActions, AFeatureMadeAvailableFollowsItsState) {
  // A copy is changed, so the shared table stays as it is for the other tests.
  TMainFormAction wizard = *FindMainFormAction("actTablesToTables");
  wizard.available = true;
  // Once available, a wizard follows the logon state (on only while logged on), and Database
  // Information is on in both states.
  EXPECT_TRUE(IsMainFormActionEnabled(wizard, true));
  EXPECT_FALSE(IsMainFormActionEnabled(wizard, false));
  TMainFormAction info = *FindMainFormAction("actDatabaseInformation");
  info.available = true;
  EXPECT_TRUE(IsMainFormActionEnabled(info, true));
  EXPECT_TRUE(IsMainFormActionEnabled(info, false));
}

TEST(MainFormActions, HintsSayWhatAMissingFeatureWillOpen) {
  // An action that is not available gets its hint with "(not available yet)" added.
  EXPECT_EQ(MainFormActionHint(*FindMainFormAction("actContent")), "Opens the help (not available yet)");
  EXPECT_EQ(MainFormActionHint(*FindMainFormAction("actTableToTable")), "Opens the Table To Table wizard");
  EXPECT_EQ(MainFormActionHint(*FindMainFormAction("actLogon")), "Logs on to the source and the target database");
  for (const auto& a : MainFormActions()) {
    SCOPED_TRACE(a.name);
    const std::string hint = MainFormActionHint(a);
    EXPECT_FALSE(std::string(a.opens).empty());
    // The suffix appears exactly when available is false, and every action has a non-empty opens
    // text.
    EXPECT_EQ(hint.find("(not available yet)") != std::string::npos, !a.available);
  }
}

// Within one menu no two items share a mnemonic letter, and every menu item has one, so the
// menus can be worked from the keyboard.
TEST(MainFormActions, MnemonicsAreUniqueWithinEachMenu) {
  std::map<std::string, std::set<char>> used;
  for (const auto& a : MainFormActions()) {
    // An action on no menu has no letter to press, so it is left out.
    if (std::string(a.menu).empty()) continue;
    SCOPED_TRACE(a.name);
    const std::string caption = a.caption;
    const size_t amp = caption.find('&');
    ASSERT_NE(amp, std::string::npos);
    // The '&' must not be the last character, so that a letter follows it.
    ASSERT_LT(amp + 1, caption.size());
    // The letter is lowered so that "&A" and "&a" clash. The cast to unsigned char keeps tolower
    // away from negative char values, which it does not accept.
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(caption[amp + 1])));
    // insert gives second == false when the letter is already in that menu's set.
    EXPECT_TRUE(used[a.menu].insert(letter).second) << "mnemonic '" << letter << "' used twice in " << a.menu;
  }
}

TEST(MainFormActions, PlainCaptionDropsMnemonicMarkers) {
  EXPECT_EQ(PlainCaption("Tile &Horizontally"), "Tile Horizontally");
  // "&&" becomes one literal '&', while a single '&' before a letter is dropped.
  EXPECT_EQ(PlainCaption("Fish && &Chips"), "Fish & Chips");
  // A '&' with nothing after it is dropped as well.
  EXPECT_EQ(PlainCaption("Trailing&"), "Trailing");
}

TEST(MainFormActions, WindowCaptionsFollowTheLogonState) {
  EXPECT_STREQ(kMainFormCaption, "Veltrastor");
  EXPECT_STREQ(kNotLoggedOnCaption, "Veltrastor -- Not Logged On");
  // Source kind and path, then two spaces, then target kind and connection text.
  EXPECT_EQ(LoggedOnCaption("DBF", "/data/dbf", "MySQL", "root@db:3306:shop"),
            "Veltrastor -- Source DBF: /data/dbf  Target MySQL: root@db:3306:shop");
  // The bool chooses "(Source)" or "(Target)".
  EXPECT_EQ(DatabaseTabCaption("DBF", true), "DBF (Source)");
  EXPECT_EQ(DatabaseTabCaption("MySQL", false), "MySQL (Target)");
}

TEST(MainFormActions, RenamingATabToBlanksKeepsItsName) {
  struct Case {
    const char* typed;
    std::optional<std::string> result;
  } cases[] = {
      {"", std::nullopt},
      {"   ", std::nullopt},
      {" \t ", std::nullopt},
      {"Orders", std::string("Orders")},
      {"  Orders ", std::string("  Orders ")},  // taken as typed
  };
  // RenamedTabCaption gives nullopt for empty text or text made only of spaces and tabs, so the
  // caller keeps the old name. Any other text comes back exactly as typed.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("typed '") + c.typed + "'");
    EXPECT_EQ(RenamedTabCaption(c.typed), c.result);
  }
}

TEST(MainFormActions, DeploymentAddressesAndLibraries) {
  EXPECT_EQ(SupportMailUrl(), std::string("mailto:") + kSupportEmail);
  // The failure text for a child window must carry the window caption, the cause and the support
  // address.
  const std::string text = ChildWindowFailedText("Source DBF: Query", "out of memory");
  EXPECT_NE(text.find("Source DBF: Query"), std::string::npos);
  EXPECT_NE(text.find("out of memory"), std::string::npos);
  EXPECT_NE(text.find(kSupportEmail), std::string::npos);
  const auto without = ProgramLibraries(false);
  const auto with = ProgramLibraries(true);
  // Asking for the editor component adds exactly one entry, and it is last.
  EXPECT_EQ(with.size(), without.size() + 1);
  EXPECT_STREQ(with.back().library, "QScintilla");
  std::set<std::string> names;
  for (const auto& l : without) names.insert(l.library);
  // Each listed name must be present in the list without QScintilla.
  for (const char* n : {"Qt 6", "SQLite", "MariaDB Connector/C", "PCRE2", "OpenSSL", "libssh", "libcurl", "fmt"})
    EXPECT_EQ(names.count(n), 1u) << n;
}

}  // namespace
}  // namespace veltrastor
