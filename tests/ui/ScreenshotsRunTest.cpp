// Screens of the convert page (during and after a run, and the all-items page with its grid)
// and of the session save dialog, for scripts/screenshots.
#include <QLineEdit>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>

#include "ConvertPageTestSupport.h"
#include "ScreenshotSupport.h"
#include "ui/session/SessionSaveDlg.h"
#include "ui/wizard/OutputDlg.h"

namespace veltrastor {
namespace {

// Each step is a "key=caption" string; SetSteps receives this list together with the number 3.
StringList ConvertSteps() {
  return StringList(std::vector<std::string>{"Source=Open Source", "Target=Set Target", "Summary=Summary",
                                             "Convert=Convert Data"});
}

TEST(Screenshots, ConvertPage) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  test::RunDatabases db(server);
  // BIG is filled with 200,000 rows, so the run is still going when the first screen is taken.
  db.MakeBigTable(200000);
  db.CreateTable("shot_big", "ID int primary key, NAME varchar(20), AMOUNT decimal(10,2)");
  auto session = db.Load("big.uld", {"ConvertType=TableToTable", "SourceType=Table", "DestType=Table",
                                     "SourceTable=BIG", "DestTable=shot_big", "LoadType=0"});
  ui::TOutputDlg page;
  page.SetSteps(ConvertSteps(), 3);
  page.resize(860, 560);
  page.show();
  QSignalSpy finished(&page, &ui::TConvertDlg::RunFinished);
  page.StartRun(*session);
  // Waiting until the bar passes 20000 gives a partly filled progress bar in the running screen.
  ASSERT_TRUE(QTest::qWaitFor([&] { return page.ProgressBar()->value() > 20000; }, 60000));
  test::Render(page, "convert-page-running");
  // Stop ends the run early; the second screen is taken only after the spy has caught RunFinished,
  // within 10 s.
  page.Stop();
  ASSERT_TRUE(finished.wait(10000));
  test::Render(page, "convert-page-stopped");
}

TEST(Screenshots, ConvertAllItemsPage) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  test::RunDatabases db(server);
  // With a copy of ORDERS.dbf, the set lists two real tables and NOSUCH, which has no file in the
  // folder, so the page shows items that end differently.
  std::filesystem::copy_file(db.folder_ + "/ORDERS.dbf", db.folder_ + "/ORDERS_2024.dbf");
  db.CreateOrders("shot_all");
  auto session = db.Load("all.uls", {"ConvertType=TableSetToTable", "SourceType=TableSet", "DestType=Table",
                                     "SelectedItems=ORDERS,NOSUCH,ORDERS_2024", "DestTable=shot_all", "LoadType=0"});
  ui::TOutputAllDlg page;
  page.SetSteps(StringList(std::vector<std::string>{"Open Source=Open Source Set", "Target=Set Target",
                                                    "Summary=Summary", "Convert=Convert Data"}),
                3);
  page.resize(900, 640);
  page.show();
  QSignalSpy finished(&page, &ui::TConvertDlg::RunFinished);
  page.StartRun(*session);
  ASSERT_TRUE(finished.wait(30000));
  test::Render(page, "convert-all-items-page");
}

TEST(Screenshots, SessionSaveDialog) {
  RegisterSessionClasses();
  TOstrevinSessionObjectFactory factory;
  test::TempDir dir;
  // The session file is written with CRLF lines and read back through the factory registered by
  // RegisterSessionClasses.
  test::WriteWholeFile(dir.File("orders.uld"),
                       "[Load]\r\nConvertType=TableToTable\r\nSourceType=Table\r\nDestType=Table\r\n"
                       "SourceTable=ORDERS\r\nDestSchema=shop\r\nDestTable=orders\r\nLoadType=0\r\n");
  auto session = factory.ReadSession(dir.File("orders.uld"));
  ui::TSessionSaveDlg dlg;
  // A no-op hook replaces batch-file creation for this render.
  dlg.SetMakeBatchFileHook([](const std::string&) {});
  dlg.Prepare(*session);
  // The file field is set by hand, so the screen shows a fixed path instead of the temporary one.
  dlg.FileEdit()->setText("/home/user/Documents/Veltrastor/orders.uld");
  test::Render(dlg, "session-save-dialog", {560, 130});
}

}  // namespace
}  // namespace veltrastor
