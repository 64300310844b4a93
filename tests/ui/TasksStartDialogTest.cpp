// The start dialog ("Start a task - Veltrastor") driven through its widgets: the recent lists
// after sessions are saved and loaded (the sample DBF folder and the private MariaDB), a recent
// file opening in its kind's wizard, the links running the main window's actions and closing
// the dialog, and "Do not show on start" stored at once.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "app/AppSettings.h"
#include "platform/SettingsStore.h"
#include "session/DestOptions.h"
#include "session/SetOptions.h"
#include "session/SourceOptions.h"
#include "sessions/SessionTestSupport.h"
#include "support/TestSupport.h"
#include "ui/TasksTestSupport.h"
#include "ui/tasks/StartTaskDlg.h"

namespace veltrastor::ui {
namespace {

// Collects the texts of the button's drop-down menu in menu order; the button must have a menu,
// since menu() is used without a check.
std::vector<std::string> MenuOf(QToolButton* button) {
  std::vector<std::string> out;
  for (QAction* a : button->menu()->actions()) out.push_back(a->text().toStdString());
  return out;
}

// A saved table-to-table session of the sample customers into `table`.
std::string SaveSession(test::SessionWorld& world, const std::string& file, const std::string& table) {
  // Builds a TableToTable session that reads CUSTOMER into `table` of the world's database, saves
  // it under the world's folder and returns the full path, so tests can compare it with
  // recent-list entries.
  auto s = world.Sessions().NewSession("TableToTable");
  dynamic_cast<TTableSourceOptions&>(s->SourceSet().SourceOptions()).SetItemName("CUSTOMER");
  auto& dst = dynamic_cast<TTableDestOptions&>(s->DestSet().DestOptions());
  dst.SchemaName = world.Database();
  dst.TableName = table;
  const std::string path = world.Dir().File(file);
  s->SaveToFile(path);
  return path;
}

// Saves two sessions, loads one, then checks the start dialog's recent menus and opens an entry
// from the TableToTable menu.
TEST(StartTaskDialog, RecentListsFollowSavesAndLoadsAndOpenTheirFile) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  test::SessionWorld world(server);
  world.Exec("drop table if exists st_customer");
  world.Exec("create table st_customer (CUSTID int, NAME varchar(40))");
  const std::string a = SaveSession(world, "a.uld", "st_customer");
  const std::string b = SaveSession(world, "b b.uld", "st_customer");
  // After saving `a` and `b` and then loading `a`, the TableToTable list is expected to read {a,
  // b}, which the menu check below asserts.
  world.Sessions().LoadSession(a);

  std::vector<std::string> opened;
  TStartTaskActions actions;
  // Records kind and path joined by "|", so one string checks both, e.g. "TableToTable|<dir>/b
  // b.uld".
  actions.openSession = [&](const std::string& type, const std::string& file) { opened.push_back(type + "|" + file); };
  TStartTaskDlg dlg(actions, &world.Sessions(), &world.Store());
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  EXPECT_EQ(dlg.windowTitle(), "Start a task - Veltrastor");
  // The path containing a space must come through unchanged as a menu entry.
  EXPECT_EQ(MenuOf(dlg.RecentButton("TableToTable")), (std::vector<std::string>{a, b}));
  for (const char* other : {"QueryToTable", "TableSetToTable", "TableSetToTableSet"})
    EXPECT_TRUE(MenuOf(dlg.RecentButton(other)).empty()) << other;
  // QueryToTable has neither an action nor a recent file here, so its button must be disabled.
  EXPECT_FALSE(dlg.RecentButton("QueryToTable")->isEnabled()) << "no action, no recent file";

  // Open the second entry through the arrow's menu, as a user would.
  QToolButton* arrow = dlg.RecentButton("TableToTable");
  // showMenu() blocks in the menu's own event loop, so the click is queued beforehand on a zero
  // timer that fires inside that loop; actions()[1] is the second entry, `b`.
  QTimer::singleShot(0, [&] {
    QMenu* menu = arrow->menu();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions()[1]).center());
  });
  arrow->showMenu();
  EXPECT_EQ(opened, (std::vector<std::string>{"TableToTable|" + b}));
  // Picking a recent file accepts the dialog and hides it.
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_FALSE(dlg.isVisible());
  world.Exec("drop table if exists st_customer");
}

// Each case builds a fresh dialog whose seven actions each write a distinct label, so a click must
// run exactly the action paired with its widget and then accept the dialog.
TEST(StartTaskDialog, LinksRunTheirActionAndCloseTheDialog) {
  test::TempDir dir;
  TSettingsStore store(dir.File("settings.ini"));
  struct Case {
    const char* widget;
    const char* ran;
  } cases[] = {{"lnkTableWizard", "table"},     {"imgQueryWizard", "query"},     {"lnkSimilarWizard", "similar"},
               {"imgAllWizard", "all"},         {"lnkTableSession", "table session"},
               {"btnQuerySessions", "query session"}, {"imgAllSession", "all session"}};
  for (const auto& c : cases) {
    std::string ran;
    TStartTaskActions actions;
    actions.tableToTable = [&] { ran = "table"; };
    actions.queryToTable = [&] { ran = "query"; };
    actions.similarTables = [&] { ran = "similar"; };
    actions.tablesToTables = [&] { ran = "all"; };
    actions.tableSession = [&] { ran = "table session"; };
    actions.querySession = [&] { ran = "query session"; };
    actions.allSession = [&] { ran = "all session"; };
    // No session list is given, so these dialogs have no recent files to show.
    TStartTaskDlg dlg(actions, nullptr, &store);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    QWidget* w = dlg.findChild<QWidget*>(c.widget);
    ASSERT_NE(w, nullptr) << c.widget;
    // Links are clicked near their left edge, where the text is; split tool buttons are clicked on
    // their body so the press is not taken by the menu arrow; other buttons are clicked at their
    // centre.
    if (auto* link = qobject_cast<QLabel*>(w)) {
      // The link's text starts at its left edge.
      QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(4, link->height() / 2));
    } else if (auto* arrow = qobject_cast<QToolButton*>(w); arrow && arrow->popupMode() == QToolButton::MenuButtonPopup) {
      QTest::mouseClick(arrow, Qt::LeftButton, {}, QPoint(4, arrow->height() / 2));  // the body, not the arrow
    } else {
      QTest::mouseClick(qobject_cast<QAbstractButton*>(w), Qt::LeftButton);
    }
    EXPECT_EQ(ran, c.ran) << c.widget;
    EXPECT_EQ(dlg.result(), QDialog::Accepted) << c.widget;
  }
  // A row without an action is disabled.
  TStartTaskDlg bare(TStartTaskActions{}, nullptr, &store);
  // With default-constructed actions nothing is wired, so this link row must be disabled.
  EXPECT_FALSE(bare.findChild<QLabel*>("lnkSimilarSession")->isEnabled());
}

TEST(StartTaskDialog, DoNotShowOnStartIsStoredAtOnce) {
  test::TempDir dir;
  TSettingsStore store(dir.File("settings.ini"));
  // Stored as shown first, so the box starts unchecked and the first click checks it.
  TAppSettings::SetShowLaunchDialog(store, true);
  TStartTaskDlg dlg(TStartTaskActions{}, nullptr, &store);
  dlg.show();
  auto* box = dlg.findChild<QCheckBox*>("chkNotShow");
  EXPECT_FALSE(box->isChecked());
  test::ClickCheckBox(box);
  // A second store opened on the same file reads what is on disk, proving the click wrote at once
  // without closing the dialog: checked is stored as "-1" and unchecked as "0".
  EXPECT_EQ(TSettingsStore(dir.File("settings.ini")).ReadValue(kRegistryKey, "NotShowLaunch"), "-1");
  // The application setting follows the box in both directions.
  EXPECT_FALSE(TAppSettings::ShowLaunchDialog());
  test::ClickCheckBox(box);
  EXPECT_EQ(TSettingsStore(dir.File("settings.ini")).ReadValue(kRegistryKey, "NotShowLaunch"), "0");
  EXPECT_TRUE(TAppSettings::ShowLaunchDialog());
}

}  // namespace
}  // namespace veltrastor::ui
