// One test per window and dialog of the desktop program: each is built through its public API,
// shown at a fixed size and rendered with QWidget::grab() (which works on the offscreen
// platform). The render must not be empty. When VELTRASTOR_SCREENSHOTS_DIR names a folder
// (scripts/screenshots sets it to docs/screenshots), each render is written there as
// <name>.png; otherwise nothing is written.
//
// Adding a screen: one more TEST(Screenshots, <Screen>) that builds the window or dialog the
// way the program does (logged on to the private test server through its dialogs where it
// needs a database; VELTRASTOR_REQUIRE_MYSQL from support/TestSupport.h gives the address),
// fills it with the sample data of examples/, and ends with Render(widget, "<file-name>").
// Then run scripts/screenshots, look at the new PNG, commit it and show it in README.md.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QTabWidget>
#include <QPixmap>
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "app/DebugHelper.h"
#include "app/Log.h"
#include "app/Logger.h"
#include "support/TestSupport.h"
#include "ui/ScreenshotSupport.h"
#include "app/Veltrastor.h"
#include "dac/DacConnection.h"
#include "db/DBLogon.h"
#include "platform/SettingsStore.h"
#include "platform/StringList.h"
#include "ui/logon/LogonDialog.h"
#include "ui/main/AboutBox.h"
#include "ui/main/ErrorMessageDialog.h"
#include "ui/main/MainWindow.h"

namespace veltrastor::ui {
namespace {

using test::Render;


// The main window logged on to the sample folder and the private server, as after "Logon".
TEST(Screenshots, MainWindow) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  RegisterAllKinds();
  test::TempDir dir;
  const std::string folder = dir.File("dbf");
  std::filesystem::copy(std::string(VELTRASTOR_SOURCE_DIR) + "/examples/dbf", folder);
  TDBObjectFactory source("Dbf"), target("Mysql");
  TSettingsStore store(dir.File("settings.ini"));
  TMainFormSetup setup;
  setup.source = &source;
  setup.target = &target;
  setup.settings = &store;
  setup.logon = [&](QWidget*, TDBObjectFactory& s, TDBObjectFactory& t) {
    s.GetLogon().LogonByParams(StringList({"dbf_database=" + folder}));
    t.GetLogon().LogonByParams(StringList({"server=" + server.host, "port=" + std::to_string(server.port),
                                           "username=" + server.user, "password=" + server.password,
                                           "database=" + server.database}));
    return s.GetConnection().Connected() && t.GetConnection().Connected();
  };
  TMainForm form(setup);
  form.resize(1024, 700);
  form.show();
  for (int i = 0; i < 100 && !form.LoggedOn(); ++i) QTest::qWait(20);
  ASSERT_TRUE(form.LoggedOn());
  Render(form, "main-window", {1024, 700});
  form.close();
}

// The two-database logon dialog: the DBF side, and the MySQL side with its server filled in.
TEST(Screenshots, LogonDialog) {
  RegisterAllKinds();
  TDBObjectFactory source("Dbf"), target("Mysql");
  TOstrevinLogonForm dialog(nullptr, source, target);
  auto* tabs = dialog.findChild<QTabWidget*>("pgcDatabases");
  ASSERT_NE(tabs, nullptr);
  if (auto* path = dialog.findChild<QLineEdit*>("edtDbfPath"))
    path->setText("/srv/legacy/dbf");
  tabs->setCurrentIndex(0);
  Render(dialog, "logon-dialog");
  tabs->setCurrentIndex(1);
  Render(dialog, "logon-dialog-mysql");
  dialog.close();
}

TEST(Screenshots, AboutBox) {
  TAboutBox box;
  Render(box, "about-box", {460, 420});
  box.close();
}

TEST(Screenshots, ErrorMessage) {
  // What the dialog shows after a conversion failed: the main window as it was, and the
  // debug log of the run so far.
  test::TempDir dir;
  TSettingsStore store(dir.File("settings.ini"));
  TMainFormSetup setup;
  setup.settings = &store;
  setup.logon = [](QWidget*, TDBObjectFactory&, TDBObjectFactory&) { return false; };
  TMainForm form(setup);
  form.resize(1024, 700);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  std::string shot = dir.File("screenshot.jpg");
  ASSERT_TRUE(form.grab().save(QString::fromStdString(shot), "JPG", 70));
  form.close();
  TDebugHelper::Install();
  TDebugHelper::ClearLog();
  for (const char* line : {"TConvertSessionExecutor.Execute ORDERS -> orders",
                           "TGridDataConverter.Init DataReader", "TGridDataConverter.Init DataWriter",
                           "TMysqlWriter.Execute batch 1 (500 rows)", "TMysqlWriter.Execute batch 2 (500 rows)"})
    TLog::Global().Debug(line);
  TErrorMessageForm dialog(
      "Lost connection to server at 'handshake: reading initial communication packet', "
      "system error: 104 (table orders, row 1,017)",
      shot, "Linux", "");
  Render(dialog, "error-message", {760, 520});
}

}  // namespace
}  // namespace veltrastor::ui
