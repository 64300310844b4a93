// The main window on Qt's offscreen platform: its menus and tool bar, the action states before
// and after a real logon (private MariaDB server and a copy of the sample DBF folder) and after
// "Logoff", the window captions, the first-show logon, the about box, the help links, and the
// geometry kept between two windows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QComboBox>
#include <filesystem>
#include <functional>
#include <memory>

#include "Version.h"
#include "app/AppSettings.h"
#include "app/MainFormActions.h"
#include "app/Veltrastor.h"
#include "dac/DacConnection.h"
#include "db/DBLogon.h"
#include "db/DBObjectFactory.h"
#include "platform/SettingsStore.h"
#include "platform/StringList.h"
#include "support/TestSupport.h"
#include "ui/main/MDIPager.h"
#include "ui/main/MainWindow.h"

namespace veltrastor::ui {
namespace {

namespace fs = std::filesystem;

// Processes events until `done` holds or `ms` milliseconds have passed.
bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
  // Polls every 10 ms: with the default 5000 ms the loop checks `done` up to 500 times, sleeping
  // between checks, while QTest::qWait keeps processing events so queued slots and timers can make
  // the condition true.
  for (int waited = 0; waited < ms; waited += 10) {
    if (done()) return true;
    QTest::qWait(10);
  }
  // One more check after the last wait catches a condition that turned true during it; when `ms`
  // is 0 or less the loop never runs and this is the only check.
  return done();
}

// Clicks the tool bar button of `action`.
void ClickToolBar(TMainForm& form, const char* action) {
  // ASSERT_* inside a void helper returns from this helper only, so the calling test goes on after
  // a failure here.
  auto* bar = form.findChild<QToolBar*>("tbMain");
  ASSERT_NE(bar, nullptr);
  // widgetForAction gives the button the tool bar made for the action, or null when the action is
  // not on the bar; the action name is streamed so the failure says which one.
  QWidget* button = bar->widgetForAction(form.Action(action));
  ASSERT_NE(button, nullptr) << action;
  // A real mouse click on the button, unlike QAction::trigger, goes through the widget the user
  // would press.
  QTest::mouseClick(button, Qt::LeftButton);
}

// Picks `action` in an open popup menu by clicking it.
void ClickMenuItem(QMenu* menu, QAction* action) {
  // The click is placed from actionGeometry, which only means something on a menu that is on
  // screen, so a closed popup fails here instead of clicking nowhere.
  ASSERT_TRUE(menu->isVisible());
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
}

// Right-clicks tab `index` of the pager's tab bar and picks `item` ("Close", "Rename").
void TabPopup(TMDIPager& pager, int index, const char* item) {
  // The pager's tab bar, whose tab rectangles give the point to right-click.
  QTabBar* bar = pager.TabBar();
  const QPoint pos = bar->tabRect(index).center();
  // A synthetic right-click at the tab's centre, with the global position mapped so the popup
  // opens at that screen point.
  QContextMenuEvent event(QContextMenuEvent::Mouse, pos, bar->mapToGlobal(pos));
  // sendEvent delivers at once, so the popup is expected to be open before the lookup below and
  // the visibility assertion in ClickMenuItem.
  QApplication::sendEvent(bar, &event);
  auto* menu = pager.findChild<QMenu*>("MDIPagerPopup");
  ASSERT_NE(menu, nullptr);
  QAction* action = nullptr;
  // Texts are compared exactly, ampersands included; if two items had the same text the last one
  // would win.
  for (QAction* a : menu->actions())
    if (a->text() == item) action = a;
  ASSERT_NE(action, nullptr) << item;
  ClickMenuItem(menu, action);
  // Lets the effects of the picked item run before the caller checks them.
  QApplication::processEvents();
}

// A parentless plain-text edit whose text is the caption, named "TestChild"; the tests hand it to
// the pager's OpenChild.
QWidget* TestChild(const QString& text) {
  auto* edit = new QPlainTextEdit(text);
  edit->setObjectName("TestChild");
  return edit;
}

// Records the addresses QDesktopServices would open (a text browser's setSource slot with its
// loading replaced).
class UrlRecorder : public QTextBrowser {
 public:
  UrlRecorder() {
    // With these handlers QDesktopServices::openUrl calls this browser's setSource slot for https,
    // mailto and file addresses instead of starting another program.
    for (const char* scheme : {"https", "mailto", "file"}) QDesktopServices::setUrlHandler(scheme, this, "setSource");
  }
  ~UrlRecorder() override {
    // Removing the handlers on destruction keeps later tests from routing addresses to a destroyed
    // object.
    for (const char* scheme : {"https", "mailto", "file"}) QDesktopServices::unsetUrlHandler(scheme);
  }
  // Addresses in the order they were opened.
  std::vector<QUrl> urls;

 protected:
  // Overriding the loading hook records the address and loads nothing; the resource type is
  // ignored.
  void doSetSource(const QUrl& url, QTextDocument::ResourceType) override { urls.push_back(url); }
};

// Each test gets a fresh temporary folder, XDG_CONFIG_HOME pointed into it, and a settings file
// inside it; members are built in declaration order, so dir_ exists before config_ and store_ use
// it.
class MainFormTest : public ::testing::Test {
 protected:
  MainFormTest()
      : config_("XDG_CONFIG_HOME", dir_.File("config")), store_(dir_.File("settings.ini")) {}

  // Source and target default to null, which the menu and pager tests use; the logon and launch
  // tests pass real factories.
  TMainFormSetup Setup(LogonFunction logon = nullptr, TDBObjectFactory* source = nullptr,
                       TDBObjectFactory* target = nullptr) {
    TMainFormSetup setup;
    setup.source = source;
    setup.target = target;
    // The default logon does nothing but count its calls and answer false, i.e. a failed logon;
    // the first-show test reads logonCalls_.
    setup.logon = logon ? std::move(logon) : [this](QWidget*, TDBObjectFactory&, TDBObjectFactory&) {
      ++logonCalls_;
      return false;
    };
    // Every window of one test shares store_, which is how the geometry test's second window can
    // see what the first one kept.
    setup.settings = &store_;
    return setup;
  }

  // Checks every row of the action table against its own enabled rule, caption and hint, then
  // restates the few states a user notices so a wrong table cannot hide them.
  void ExpectActionStates(const TMainForm& form, bool loggedOn) {
    for (const TMainFormAction& row : MainFormActions()) {
      SCOPED_TRACE(row.name);
      QAction* a = form.Action(row.name);
      ASSERT_NE(a, nullptr);
      // IsMainFormActionEnabled decides from the row and the logged-on flag; the window must agree
      // with it action by action.
      EXPECT_EQ(a->isEnabled(), IsMainFormActionEnabled(row, loggedOn));
      EXPECT_EQ(a->text().toStdString(), row.caption);
      EXPECT_EQ(a->statusTip().toStdString(), MainFormActionHint(row));
    }
    // The user-visible essentials, spelled out.
    EXPECT_EQ(form.Action("actLogon")->isEnabled(), !loggedOn);
    EXPECT_EQ(form.Action("actLogoff")->isEnabled(), loggedOn);
    EXPECT_EQ(form.Action("actTableToTable")->isEnabled(), loggedOn);
    EXPECT_TRUE(form.Action("actExit")->isEnabled());
    EXPECT_TRUE(form.Action("actAbout")->isEnabled());
    EXPECT_TRUE(form.Action("actWindowCascade")->isEnabled());
  }

  test::TempDir dir_;
  // Points XDG_CONFIG_HOME at dir_/config; the help test expects the exception file under it.
  test::ScopedEnv config_;
  TSettingsStore store_;
  int logonCalls_ = 0;
};

TEST_F(MainFormTest, MenusToolBarAndPanelsAsTheUserSeesThem) {
  TMainForm form(Setup());
  EXPECT_EQ(form.objectName(), "MainForm");
  EXPECT_EQ(form.windowTitle(), "Veltrastor");

  QStringList menus;
  for (QAction* a : form.menuBar()->actions()) menus << a->text();
  // Top-level titles keep their "&" marks, while the items below are compared through
  // PlainCaption.
  EXPECT_EQ(menus, QStringList({"&File", "&Database", "&Tools", "&Window", "&Help"}));
  // Lists a menu's item captions by object name, skipping separators.
  auto items = [&](const char* menu) {
    QStringList out;
    for (QAction* a : form.findChild<QMenu*>(menu)->actions())
      if (!a->isSeparator()) out << QString::fromStdString(PlainCaption(a->text().toStdString()));
    return out;
  };
  EXPECT_EQ(items("mnuFile"), QStringList({"Table To Table", "Query To Table", "Tables To Tables",
                                           "Similar Tables To 1 Table", "Source DB Sql Query", "Target DB Sql Query",
                                           "Open Source Sql File", "Open Target Sql File", "Open Session", "Exit"}));
  EXPECT_EQ(items("mnuOpenSession"), QStringList({"Table To Table Session", "Query To Table Session",
                                                  "Tables To Tables Session", "Similar Tables To 1 Table Session"}));
  EXPECT_EQ(items("mnuDatabase"), QStringList({"Logon", "Logoff", "Database Information"}));
  EXPECT_EQ(items("mnuTools"), QStringList({"Create Batch File", "Scheduled Tasks"}));
  EXPECT_EQ(items("mnuWindow"), QStringList({"Arrange", "Cascade", "Close", "Minimize All", "Tile Horizontally",
                                             "Tile Vertically"}));
  EXPECT_EQ(items("mnuHelp"), QStringList({"Content", "Show Log", "Open Exception File", "Homepage", "Support Email",
                                           "Check Update", "About Veltrastor"}));

  // Tool bar, in order: Logon, Logoff, three drop-down buttons, Select Task.
  auto* bar = form.findChild<QToolBar*>("tbMain");
  ASSERT_NE(bar, nullptr);
  QStringList hints;
  for (QAction* a : bar->actions()) {
    if (a->isSeparator()) continue;
    QWidget* w = bar->widgetForAction(a);
    // Takes the bar widget's tool tip when the action has a widget, else the action's own tool
    // tip; the first two entries are long hints and the drop-downs show short names.
    hints << (w ? w->toolTip() : a->toolTip());
  }
  EXPECT_EQ(hints, QStringList({"Logs on to the source and the target database",
                                "Logs off both databases and closes every child window", "Import", "Sql Query",
                                "Open Session File", "Select Task"}));
  struct DropDown {
    const char* name;
    QStringList items;
  } dropDowns[] = {
      {"btnImport", {"Table To Table", "Query To Table", "Tables To Tables", "Similar Tables To 1 Table"}},
      {"btnSqlQuery", {"Source DB Sql Query", "Target DB Sql Query"}},
      {"btnOpenSessionFile",
       {"Table To Table Session", "Query To Table Session", "Tables To Tables Session",
        "Similar Tables To 1 Table Session"}},
  };
  for (const DropDown& d : dropDowns) {
    SCOPED_TRACE(d.name);
    auto* button = form.findChild<QToolButton*>(d.name);
    ASSERT_NE(button, nullptr);
    // InstantPopup means a click opens the menu at once rather than running a default action.
    EXPECT_EQ(button->popupMode(), QToolButton::InstantPopup);
    QStringList listed;
    for (QAction* a : button->menu()->actions()) listed << QString::fromStdString(PlainCaption(a->text().toStdString()));
    EXPECT_EQ(listed, d.items);
  }

  // Left panel: "Source DB" and "Target DB", each a disabled "Schema" box above an empty tree
  // whose popup lists the four conversion actions.
  auto* pages = form.findChild<QTabWidget*>("pgcDatabase");
  ASSERT_NE(pages, nullptr);
  ASSERT_EQ(pages->count(), 2);
  EXPECT_EQ(pages->tabText(0), "Source DB");
  EXPECT_EQ(pages->tabText(1), "Target DB");
  // The same checks for both sides; object names are built from the side, e.g. "cbbSourceSchema",
  // "lblTargetSchema", "tvSourceDB".
  for (const char* side : {"Source", "Target"}) {
    SCOPED_TRACE(side);
    auto* schema = form.findChild<QComboBox*>(QString("cbb%1Schema").arg(side));
    ASSERT_NE(schema, nullptr);
    EXPECT_FALSE(schema->isEnabled());
    auto* label = form.findChild<QLabel*>(QString("lbl%1Schema").arg(side));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "&Schema");
    // The label's buddy is the box, so its Alt+S accelerator moves focus to the schema box.
    EXPECT_EQ(label->buddy(), schema);
    auto* tree = form.findChild<QWidget*>(QString("tv%1DB").arg(side));
    ASSERT_NE(tree, nullptr);
    QStringList popup;
    // The tree's popup is read from its actions, the same list the context menu shows.
    for (QAction* a : tree->actions())
      if (!a->isSeparator()) popup << QString::fromStdString(PlainCaption(a->text().toStdString()));
    EXPECT_EQ(popup, QStringList({"Refresh", "Create Table", "Drop Table", "View Table Struct", "View Table Data",
                                  "Table To Table", "Query To Table", "Tables To Tables", "Similar Tables To 1 Table"}));
  }
  auto* pager = form.findChild<TMDIPager*>("MDIPager");
  ASSERT_NE(pager, nullptr);
  EXPECT_NE(pager->findChild<QMdiArea*>("MDIArea"), nullptr);
  // With no child windows the pager's tab bar stays hidden.
  EXPECT_TRUE(pager->TabBar()->isHidden());
}

// Starting with databases that are not connected runs "Logon" once the window shows; when
// it answers false the window stays usable and logged off.
TEST_F(MainFormTest, FirstShowRunsLogonOnceAndStaysLoggedOffWhenItFails) {
  // Kinds are registered before the "Dbf" and "Mysql" factories are made from their names.
  RegisterAllKinds();
  TDBObjectFactory source("Dbf"), target("Mysql");
  // Neither factory is connected, which is the case where showing the window runs "Logon".
  TMainForm form(Setup(nullptr, &source, &target));
  ExpectActionStates(form, false);
  EXPECT_EQ(logonCalls_, 0);
  form.show();
  // show() alone did not call logon; the call arrives through the event loop.
  EXPECT_EQ(logonCalls_, 0);  // queued: the window paints first
  ASSERT_TRUE(WaitFor([&] { return logonCalls_ > 0; }));
  // Extra event time so that a second, duplicate logon call would be counted before the check
  // below.
  QTest::qWait(50);
  EXPECT_EQ(logonCalls_, 1);
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.windowTitle(), "Veltrastor");
  EXPECT_FALSE(form.LoggedOn());
  ExpectActionStates(form, false);
  for (const char* a : {"actTableToTable", "actQueryToTable", "actTablesToTables", "actSimilarTablesTo1Table"})
    EXPECT_FALSE(form.Action(a)->isEnabled()) << a;
  // Showing again later does not log on again; the tool bar's Logon does.
  form.hide();
  // Hiding and showing again must not repeat the start-up logon.
  form.show();
  QTest::qWait(50);
  EXPECT_EQ(logonCalls_, 1);
  ClickToolBar(form, "actLogon");
  // The tool bar click runs logon synchronously: the count is 2 right after the click.
  EXPECT_EQ(logonCalls_, 2);
  EXPECT_EQ(form.windowTitle(), "Veltrastor");
  form.close();
}

// Logged on for real (sample DBF folder, private MariaDB), then logged off from the tool bar.
TEST_F(MainFormTest, LogonAndLogoffSetActionsCaptionsAndCloseChildren) {
  // Provides `server` with host, port, user, password and database for a private MariaDB.
  VELTRASTOR_REQUIRE_MYSQL(server);
  RegisterAllKinds();
  const std::string folder = dir_.File("dbf");
  // Works on a copy of the sample folder inside dir_, whose path also appears in the expected
  // title.
  fs::copy(std::string(VELTRASTOR_SOURCE_DIR) + "/examples/dbf", folder);
  TDBObjectFactory source("Dbf"), target("Mysql");
  int calls = 0;
  LogonFunction logon = [&](QWidget* parent, TDBObjectFactory& s, TDBObjectFactory& t) {
    ++calls;
    EXPECT_NE(parent, nullptr);
    s.GetLogon().LogonByParams(StringList({"dbf_database=" + folder}));
    t.GetLogon().LogonByParams(StringList({"server=" + server.host, "port=" + std::to_string(server.port),
                                           "username=" + server.user, "password=" + server.password,
                                           "database=" + server.database}));
    // Answers true only when both connections really came up, so a broken logon shows as a failed
    // wait below.
    return s.GetConnection().Connected() && t.GetConnection().Connected();
  };
  // The launch-dialog setting is on, so the start-task dialog should appear once after the first
  // logon.
  TAppSettings::SetShowLaunchDialog(store_, true);
  int startDialogs = 0;
  TMainForm form(Setup(logon, &source, &target));
  // Swaps the real start-task dialog for a counter so no modal window blocks the test.
  form.SetStartTaskDialog([&](QWidget*) { ++startDialogs; });
  form.show();
  ASSERT_TRUE(WaitFor([&] { return form.LoggedOn(); }));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(startDialogs, 1);
  ExpectActionStates(form, true);
  const std::string mysql =
      server.user + "@" + server.host + ":" + std::to_string(server.port) + ":" + server.database;
  EXPECT_EQ(form.windowTitle().toStdString(), "Veltrastor -- Source DBF: " + folder + "  Target MySQL: " + mysql);
  auto* pages = form.findChild<QTabWidget*>("pgcDatabase");
  EXPECT_EQ(pages->tabText(0), "DBF (Source)");
  EXPECT_EQ(pages->tabText(1), "MySQL (Target)");

  TMDIPager& pager = form.Pager();
  for (const char* caption : {"One", "Two", "Three"}) pager.OpenChild(TestChild(caption), caption);
  ASSERT_EQ(pager.Count(), 3);
  // A QPointer turns null when its widget is destroyed, proving below that logoff deleted the
  // children and did not just hide them.
  QPointer<QWidget> first = pager.Child(0);

  ClickToolBar(form, "actLogoff");
  QApplication::processEvents();
  // Logoff is expected to take effect once the click and pending events are handled.
  EXPECT_FALSE(form.LoggedOn());
  EXPECT_FALSE(source.GetConnection().Connected());
  EXPECT_FALSE(target.GetConnection().Connected());
  EXPECT_EQ(form.windowTitle(), "Veltrastor -- Not Logged On");
  EXPECT_EQ(pager.Count(), 0);
  EXPECT_TRUE(first.isNull());
  EXPECT_TRUE(pager.Area()->subWindowList().isEmpty());
  ExpectActionStates(form, false);

  // Logging on again from the tool bar.
  ClickToolBar(form, "actLogon");
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(form.LoggedOn());
  ExpectActionStates(form, true);
  // Logging on again from the tool bar does not reopen the start-task dialog.
  EXPECT_EQ(startDialogs, 1);  // only at start-up
  form.close();
}

TEST_F(MainFormTest, StartDialogStaysAwayWhenTheSettingIsOff) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  RegisterAllKinds();
  TDBObjectFactory source("Dbf"), target("Mysql");
  LogonFunction logon = [&](QWidget*, TDBObjectFactory& s, TDBObjectFactory& t) {
    s.GetLogon().LogonByParams(StringList({"dbf_database=" + std::string(VELTRASTOR_SOURCE_DIR) + "/examples/dbf"}));
    t.GetLogon().LogonByParams(StringList({"server=" + server.host, "port=" + std::to_string(server.port),
                                           "username=" + server.user, "password=" + server.password,
                                           "database=" + server.database}));
    // Answers true whatever the connections did; the wait below still needs the window to count as
    // logged on.
    return true;
  };
  TAppSettings::SetShowLaunchDialog(store_, false);
  int startDialogs = 0;
  TMainForm form(Setup(logon, &source, &target));
  form.SetStartTaskDialog([&](QWidget*) { ++startDialogs; });
  form.show();
  ASSERT_TRUE(WaitFor([&] { return form.LoggedOn(); }));
  // A short pause gives a queued start-task dialog time to appear before it is counted as absent.
  QTest::qWait(20);
  EXPECT_EQ(startDialogs, 0);
  form.close();
}

// Closing a tab makes the tab before it active, or the last one when the first was closed.
TEST_F(MainFormTest, ClosingAChildActivatesTheTabBeforeIt) {
  // Worked cases for tabs One, Two, Three: closing index 0 activates the last tab, Three; closing
  // index 1 activates One; closing index 2 activates Two.
  struct Case {
    int close;
    const char* active;
    QStringList left;
  } cases[] = {
      {0, "Three", {"Two", "Three"}},
      {1, "One", {"One", "Three"}},
      {2, "Two", {"One", "Two"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.close);
    // A new window for each case, so the cases do not share tabs.
    TMainForm form(Setup());
    form.show();
    TMDIPager& pager = form.Pager();
    for (const char* caption : {"One", "Two", "Three"}) ASSERT_NE(pager.OpenChild(TestChild(caption), caption), nullptr);
    EXPECT_FALSE(pager.TabBar()->isHidden());
    // The last opened child is current and active.
    EXPECT_EQ(pager.CurrentIndex(), 2);
    EXPECT_EQ(pager.Area()->activeSubWindow()->widget(), pager.Child(2));
    EXPECT_EQ(pager.Child(1)->windowTitle(), "Two");
    // The active child is shown maximized inside the area.
    EXPECT_TRUE(pager.Area()->activeSubWindow()->isMaximized());

    TabPopup(pager, c.close, "Close");
    // Closing may finish later in the event loop, so the count is awaited.
    ASSERT_TRUE(WaitFor([&] { return pager.Count() == 2; }));
    QStringList left;
    for (int i = 0; i < pager.Count(); ++i) left << pager.TabCaption(i);
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(pager.TabCaption(pager.CurrentIndex()), c.active);
    ASSERT_NE(pager.Area()->activeSubWindow(), nullptr);
    EXPECT_EQ(pager.Area()->activeSubWindow()->widget()->windowTitle(), c.active);
    EXPECT_EQ(pager.Area()->subWindowList().size(), 2);

    // The Window menu's Close closes the rest one by one; the bar hides with no tabs.
    form.Action("actWindowClose")->trigger();
    form.Action("actWindowClose")->trigger();
    ASSERT_TRUE(WaitFor([&] { return pager.Count() == 0; }));
    EXPECT_TRUE(pager.TabBar()->isHidden());
    form.close();
  }
}

TEST_F(MainFormTest, SelectingATabBringsItsChildToFront) {
  TMainForm form(Setup());
  form.show();
  TMDIPager& pager = form.Pager();
  for (const char* caption : {"One", "Two", "Three"}) pager.OpenChild(TestChild(caption), caption);
  // Clicking tab 0 must make its child the active sub-window.
  QTest::mouseClick(pager.TabBar(), Qt::LeftButton, {}, pager.TabBar()->tabRect(0).center());
  EXPECT_EQ(pager.CurrentIndex(), 0);
  EXPECT_EQ(pager.Area()->activeSubWindow()->widget(), pager.Child(0));
  // Activating a child window selects its tab.
  pager.Area()->setActiveSubWindow(pager.Area()->subWindowList().at(1));
  EXPECT_EQ(pager.CurrentIndex(), 1);
  form.close();
  // Closing the main window leaves the pager with no children.
  EXPECT_EQ(pager.Count(), 0);  // closing the window closes its children
}

TEST_F(MainFormTest, RenamingATabNeedsANameThatIsNotBlank) {
  TMainForm form(Setup());
  form.show();
  TMDIPager& pager = form.Pager();
  for (const char* caption : {"One", "Two", "Three"}) pager.OpenChild(TestChild(caption), caption);
  // The cases share one window and always rename tab 1; only the last changes it, so the earlier
  // ones can all expect "Two".
  struct Case {
    const char* typed;
    bool ok;
    QString expected;
  } cases[] = {
      {"   ", true, "Two"},
      {"", true, "Two"},
      {"Orders", false, "Two"},               // cancelled
      {"  Orders 2024 ", true, "  Orders 2024 "},  // taken as typed
  };
  // Whitespace-only and empty names are refused even with OK, Cancel keeps the old name, and an
  // accepted name keeps its spaces.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    TabPopup(pager, 1, "Rename");
    auto* dlg = pager.findChild<QDialog*>("TabRenameDlg");
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(WaitFor([&] { return dlg->isVisible(); }));
    EXPECT_EQ(dlg->windowTitle(), "Rename Tab Name");
    EXPECT_EQ(dlg->findChild<QLabel*>("lblCurrentTabNameCaption")->text(), "Current Tab name: ");
    EXPECT_EQ(dlg->findChild<QLabel*>("lblNewTabName")->text(), "&New Tab name: ");
    EXPECT_EQ(dlg->findChild<QLabel*>("lblCurrentTabName")->text(), pager.TabCaption(1));
    auto* edit = dlg->findChild<QLineEdit*>("edtNewTabName");
    EXPECT_EQ(edit->text(), pager.TabCaption(1));
    // Select all and delete, then type, so the typed text replaces the proposed caption.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, c.typed);
    // The dialog is expected to be deleted once closed; the QPointer shows when that has happened.
    QPointer<QDialog> alive = dlg;
    QTest::mouseClick(dlg->findChild<QPushButton*>(c.ok ? "btnOK" : "btnCancel"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return alive.isNull(); }));
    EXPECT_EQ(pager.TabCaption(1), c.expected);
    EXPECT_EQ(pager.Child(1)->windowTitle(), c.expected);
    EXPECT_EQ(pager.TabCaption(0), "One");
  }
  form.close();
}

TEST_F(MainFormTest, AChildThatCannotBeMadeIsReportedAndGetsNoTab) {
  TMainForm form(Setup());
  form.show();
  TMDIPager& pager = form.Pager();
  // The child is made by a function that throws; OpenChild must answer null, open no tab and
  // report the error.
  QMdiSubWindow* w = pager.OpenChild([]() -> QWidget* { throw std::runtime_error("out of window handles"); },
                                     "Source DBF: Query");
  EXPECT_EQ(w, nullptr);
  EXPECT_EQ(pager.Count(), 0);
  EXPECT_TRUE(pager.TabBar()->isHidden());
  // The report is a message box named "SystemErrorBox" under the pager, carrying the caption, the
  // error text and the support address.
  auto* box = pager.findChild<QMessageBox*>("SystemErrorBox");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->windowTitle(), "System Error");
  EXPECT_TRUE(box->text().contains("Source DBF: Query"));
  EXPECT_TRUE(box->text().contains("out of window handles"));
  EXPECT_TRUE(box->text().contains(kSupportEmail));
  // Accepting closes the box so it does not outlive the test.
  box->accept();
  form.close();
}

TEST_F(MainFormTest, AboutBoxShowsVersionAndLibraries) {
  TMainForm form(Setup());
  form.show();
  form.Action("actAbout")->trigger();
  auto* box = form.findChild<QDialog*>("AboutBox");
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(WaitFor([&] { return box->isVisible(); }));
  EXPECT_EQ(box->windowTitle(), "About Veltrastor");
  EXPECT_EQ(box->findChild<QLabel*>("lblVersion")->text(), QString("Version ") + VELTRASTOR_VERSION);
  auto* table = box->findChild<QTableWidget*>("tblLibraries");
  ASSERT_NE(table, nullptr);
  QStringList rows;
  for (int r = 0; r < table->rowCount(); ++r) rows << table->item(r, 0)->text() + " | " + table->item(r, 1)->text();
  // ProgramLibraries(true) is the list that includes the editor library; the table must have one
  // row per entry.
  const auto libs = ProgramLibraries(true);  // the SQL window's editor is QScintilla
  ASSERT_EQ(rows.size(), static_cast<int>(libs.size()));
  EXPECT_TRUE(rows.contains("QScintilla | GNU GPL version 3"));
  // The Qt row carries the running Qt 6 version, so only its prefix is fixed.
  EXPECT_TRUE(rows[0].startsWith("Qt 6 (6.")) << rows[0].toStdString();
  EXPECT_TRUE(rows[0].endsWith("| GNU LGPL version 3"));
  EXPECT_TRUE(rows.contains("SQLite | Public domain"));
  EXPECT_TRUE(rows.contains("MariaDB Connector/C | GNU LGPL version 2.1"));
  EXPECT_TRUE(rows.contains("OpenSSL | Apache License 2.0"));
  QPointer<QDialog> alive = box;
  QTest::mouseClick(box->findChild<QPushButton*>("btnClose"), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return alive.isNull(); }));
  form.close();
}

TEST_F(MainFormTest, HelpItemsOpenTheSiteTheMailAndTheExceptionFile) {
  // Built before the form, so it is destroyed after it and its handlers stay in place for every
  // trigger below.
  UrlRecorder recorder;
  TMainForm form(Setup());
  form.show();
  for (const char* a : {"actHomepage", "actSupportEmail", "actOpenExceptionFile"}) form.Action(a)->trigger();
  // Each trigger opened its address at once, in trigger order.
  ASSERT_EQ(recorder.urls.size(), 3u);
  EXPECT_EQ(recorder.urls[0], QUrl(kHomepageUrl));
  EXPECT_EQ(recorder.urls[1].toString().toStdString(), std::string("mailto:") + kSupportEmail);
  EXPECT_TRUE(recorder.urls[2].isLocalFile());
  // The exception file lies under XDG_CONFIG_HOME, here dir_/config.
  EXPECT_EQ(recorder.urls[2].toLocalFile().toStdString(), dir_.File("config") + "/Veltrastor/exception.log");
  form.close();
}

TEST_F(MainFormTest, GeometryIsKeptBetweenWindows) {
  // Position and size the first window takes and the second should come back with.
  const QRect placed(40, 60, 820, 540);
  {
    TMainForm form(Setup());
    form.show();
    form.setGeometry(placed);
    QApplication::processEvents();
    ASSERT_EQ(form.geometry(), placed);
    // Exit hides the window; whatever it kept must be in store_ by the time the block ends.
    form.Action("actExit")->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(form.isVisible());
  }
  TMainForm again(Setup());
  again.show();
  QApplication::processEvents();
  // Size and top-left are checked apart so a failure shows which one was lost.
  EXPECT_EQ(again.geometry().size(), placed.size());
  EXPECT_EQ(again.geometry().topLeft(), placed.topLeft());
  again.close();
}

}  // namespace
}  // namespace veltrastor::ui
