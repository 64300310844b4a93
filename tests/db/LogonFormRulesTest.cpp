// The decisions of the logon forms that need no window: texts per use mode, the remembered
// role, the MySQL form's SSH checks, the DBF folder check, the format list, the logon
// dialog's checks and the help pages.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "db/LogonFormRules.h"
#include "support/TestSupport.h"

using namespace veltrastor;
using namespace veltrastor::test;

TEST(LogonFormRules, TextsOfEachUseMode) {
  // Each row pins the texts for one use mode. Only fumConfig widens the connect button (by 16) and
  // leaves both the not-connected text and the caption empty. Only fumSingleLogon sets a form
  // caption, and only fumSwitchLogon hides the connect controls.
  struct Case {
    TFormUseMode mode;
    const char* button;
    const char* connected;
    const char* notConnected;
    const char* caption;
    bool controls;
    int widen;
  } cases[] = {
      {TFormUseMode::fumConfig, "Test Connection", "Successful!", "", "", true, 16},
      {TFormUseMode::fumSingleLogon, "Connect", "Connected.", "Not Connected.", "Logon - Veltrastor", true, 0},
      {TFormUseMode::fumMultiLogon, "Connect", "Connected.", "Not Connected.", "", true, 0},
      {TFormUseMode::fumSwitchLogon, "Connect", "Connected.", "Not Connected.", "", false, 0},
  };
  for (const auto& c : cases) {
    // The mode's enum value labels any failure, so a mismatch inside the loop shows which of the
    // four rows broke.
    SCOPED_TRACE(static_cast<int>(c.mode));
    TLogonFormTexts t = LogonFormTexts(c.mode);
    EXPECT_EQ(t.ConnectCaption, c.button);
    EXPECT_EQ(t.ConnectedText, c.connected);
    EXPECT_EQ(t.NotConnectedText, c.notConnected);
    EXPECT_EQ(t.FormCaption, c.caption);
    EXPECT_EQ(t.ShowConnectControls, c.controls);
    EXPECT_EQ(t.ConnectWidthExtra, c.widen);
  }
}

// LogonRole names a role only when its second flag is set; the first flag then picks Source or
// Dest. RecentSelection keeps the wanted name when the list holds it, otherwise falls back to the
// first entry, and gives empty for an empty list.
TEST(LogonFormRules, RoleAndRecentSelection) {
  EXPECT_EQ(LogonRole(true, true), "Source");
  EXPECT_EQ(LogonRole(false, true), "Dest");
  EXPECT_EQ(LogonRole(true, false), "");
  EXPECT_EQ(LogonRole(false, false), "");
  EXPECT_EQ(RecentSelection({}, "x"), "");
  EXPECT_EQ(RecentSelection({"a", "b"}, "b"), "b");
  EXPECT_EQ(RecentSelection({"a", "b"}, "gone"), "a");
  EXPECT_EQ(RecentSelection({"a", "B"}, "b"), "a");  // names compare exactly
}

// The fields are checked as host, then user name, then password, and the first blank one is
// reported. Blank includes spaces and tabs, as the whitespace-only rows show. With ssh off nothing
// is checked, even when all three are empty.
TEST(LogonFormRules, MysqlSshFieldsAreCheckedInOrderOnlyWithSsh) {
  struct Case {
    bool ssh;
    const char *host, *user, *password, *field, *message;
  } cases[] = {
      {false, "", "", "", "", ""},
      {true, " ", "u", "p", "edtSSHHost", "Please input SSH Host Address."},
      {true, "", "", "", "edtSSHHost", "Please input SSH Host Address."},
      {true, "h", "\t", "p", "edtSSHUserName", "Please input SSH Username."},
      {true, "h", "u", "  ", "edtSSHPassword", "Please input SSH Password."},
      {true, "h", "u", "p", "", ""},
  };
  for (const auto& c : cases) {
    TFieldProblem p = CheckMysqlSshFields(c.ssh, c.host, c.user, c.password);
    // The three inputs are printed with a failure so the broken row can be told apart.
    EXPECT_EQ(p.Field, c.field) << c.host << "|" << c.user << "|" << c.password;
    EXPECT_EQ(p.Message, c.message);
  }
}

// The problems are checked in the order the form meets them: empty, missing, not a folder,
// unreadable. Each message repeats the path as it was passed.
TEST(LogonFormRules, DbfFolderCheckNamesTheFolder) {
  TempDir dir;
  const std::string missing = dir.File("no-such-folder");
  const std::string file = dir.File("plain.txt");
  WriteWholeFile(file, "x");
  EXPECT_EQ(CheckDbfFolder("").Message, "Please input DBF path.");
  // A path of only spaces counts as empty and points at the edtDbfPath field.
  EXPECT_EQ(CheckDbfFolder("  ").Field, "edtDbfPath");
  EXPECT_EQ(CheckDbfFolder(missing).Message, "Path " + missing + " not exists.");
  EXPECT_EQ(CheckDbfFolder(file).Message, "Path " + file + " is not a folder.");
  EXPECT_TRUE(CheckDbfFolder(dir.Path().string()).Ok());
  EXPECT_TRUE(CheckDbfFolder(" " + dir.Path().string() + " ").Ok());  // trimmed as the form reads it
  if (::geteuid() != 0) {  // root reads any folder
    const std::string locked = dir.File("locked");
    ASSERT_EQ(::mkdir(locked.c_str(), 0), 0);
    TFieldProblem p = CheckDbfFolder(locked);
    // rfind with position 0 only succeeds at the start, so this tests that the message begins with
    // the fixed text. The system's reason after it differs between systems and is not matched.
    EXPECT_EQ(p.Message.rfind("Path " + locked + " can not be read: ", 0), 0u) << p.Message;
    ::chmod(locked.c_str(), 0700);
  }
}

// The list has ten items and Auto is first. A stored name is a list item with the df prefix, so
// FoxPro2 sits at index 5 and is stored as dfFoxPro2. An unknown, empty or unprefixed name gives
// -1, and an empty item is stored as dfAuto.
TEST(LogonFormRules, DbfFormatListMapsToStoredNames) {
  EXPECT_EQ(DbfFormatListItems().size(), 10u);
  EXPECT_EQ(DbfFormatListItems().front(), "Auto");
  EXPECT_EQ(FormatListIndex("dfFoxPro2"), 5);
  EXPECT_EQ(FormatListIndex("dfAuto"), 0);
  EXPECT_EQ(FormatListIndex("dfVisualFoxPro"), 6);
  EXPECT_EQ(FormatListIndex("dfParadox"), -1);
  EXPECT_EQ(FormatListIndex(""), -1);
  EXPECT_EQ(FormatListIndex("FoxPro2"), -1);  // stored names carry the prefix
  EXPECT_EQ(StoredFormatName("dBaseVII"), "dfdBaseVII");
  EXPECT_EQ(StoredFormatName(""), "dfAuto");
  // Prefixing every item and looking it up again must land on that same item, so the list and the
  // stored names cannot drift apart.
  for (const auto& item : DbfFormatListItems()) EXPECT_EQ(DbfFormatListItems()[FormatListIndex(StoredFormatName(item))], item);
}

// The source is checked before the target. With neither logged on, tab 0 (source) is named, and
// tab 1 (target) comes up only once the source is connected. Each message uses the kind name
// passed in.
TEST(LogonFormRules, LogonDialogAsksForTheSourceFirst) {
  TLogonDialogCheck c = CheckBothLoggedOn(false, "DBF", false, "MySQL");
  EXPECT_EQ(c.Tab, 0);
  EXPECT_EQ(c.Message, "Please log on to source DBF");
  c = CheckBothLoggedOn(true, "DBF", false, "MySQL");
  EXPECT_EQ(c.Tab, 1);
  EXPECT_EQ(c.Message, "Please log on to target MySQL");
  EXPECT_TRUE(CheckBothLoggedOn(true, "DBF", true, "MySQL").Ok());
}

// The help page follows the database kind, and a role suffix such as (Source) or (Target) does not
// change it. SQL Server maps to the mssql page.
TEST(LogonFormRules, HelpPages) {
  EXPECT_EQ(LogonHelpPage("MySQL"), "logon/mysql_logon.html");
  EXPECT_EQ(LogonHelpPage("DBF (Source)"), "logon/dbf_logon.html");
  EXPECT_EQ(LogonHelpPage("MySQL (Target)"), "logon/mysql_logon.html");
  EXPECT_EQ(LogonHelpPage("SQL Server"), "logon/mssql_logon.html");
  // The hint is appended as given, so it must carry its own leading space. An empty hint leaves
  // the message unchanged.
  EXPECT_EQ(ConnectFailureMessage("boom", ""), "boom");
  EXPECT_EQ(ConnectFailureMessage("boom", " Hint."), "boom Hint.");
}
