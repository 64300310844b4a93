// The "Database Information" dialog from the Database menu: the figures of both sides beside
// the server's own (version, table and view counts, sizes) and the DBF folder's files, "Copy"
// and "Close", and a dialog with nothing logged on.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <filesystem>

#include "DatabaseTreeTestSupport.h"
#include "db/DBDictionary.h"
#include "db/DBObjectCatalog.h"
#include "platform/Text.h"
#include "ui/tree/DBInfoDialog.h"

namespace veltrastor::ui {
namespace {

using namespace veltrastor::test;

// Picks "Database Information" in the Database menu and waits for the dialog's figures.
TDBInfoDlg* OpenInformation(TMainForm& form) {
  auto* menu = form.findChild<QMenu*>("mnuDatabase");
  menu->popup(form.mapToGlobal(QPoint(10, 10)));
  WaitFor([menu] { return menu->isVisible(); }, 2000);
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(form.Action("actDatabaseInformation")).center());
  TDBInfoDlg* dialog = nullptr;
  WaitFor([&] {
    for (auto* d : form.findChildren<TDBInfoDlg*>())
      if (d->isVisible() && !d->Reading()) dialog = d;
    return dialog != nullptr;
  });
  return dialog;
}

void ClickTool(QWidget* dialog, const char* action) {
  auto* bar = dialog->findChild<QToolBar*>("tbInfo");
  QAction* a = dialog->findChild<QAction*>(action);
  ASSERT_NE(a, nullptr) << action;
  QTest::mouseClick(bar->widgetForAction(a), Qt::LeftButton);
}

TEST(DatabaseInformation, FiguresOfBothSidesAreTheServersOwn) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  LoggedOnWindow w(server);
  w.Sql("analyze table a_items, b_orders");

  int64_t folderBytes = 0;
  int dbfFiles = 0;
  for (const auto& e : std::filesystem::directory_iterator(w.Folder())) {
    folderBytes += static_cast<int64_t>(e.file_size());  // every sample file belongs to a table
    if (LowerCase(e.path().extension().string()) == ".dbf") ++dbfFiles;
  }
  const std::string inSchema = " from information_schema.tables where table_schema='" + w.Schema() + "'";
  const std::string expected =
      "[Source DB]\r\nDB Type: Dbf\r\nVersion: " + w.Source().GetConnection().ServerVersion() +
      "\r\nConnection: " + w.Source().GetDictionary().GetConnectionText() + "\r\nDatabase: " + w.Folder() +
      "\r\nTables: " + std::to_string(dbfFiles) + "\r\nViews: 0\r\nSize: " + GroupedNumber(folderBytes) +
      " bytes\r\n\r\n"
      "[Target DB]\r\nDB Type: Mysql\r\nVersion: " + Scalar(w.Admin(), "select version()") +
      "\r\nConnection: " + server.user + "@" + server.host + ":" + std::to_string(server.port) + ":" + w.Schema() +
      "\r\nDatabase: " + w.Schema() +
      "\r\nTables: " + Scalar(w.Admin(), "select count(*)" + inSchema + " and table_type='BASE TABLE'") +
      "\r\nViews: " + Scalar(w.Admin(), "select count(*)" + inSchema + " and table_type='VIEW'") + "\r\nSize: " +
      GroupedNumber(std::stoll(
          Scalar(w.Admin(), "select sum(data_length + index_length)" + inSchema + " and table_type='BASE TABLE'"))) +
      " bytes\r\n\r\n";

  TDBInfoDlg* dialog = OpenInformation(w.Form());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), "Database Information");
  EXPECT_EQ(dialog->Text().toStdString(), expected);
  auto* memo = dialog->findChild<QPlainTextEdit*>("mmoInfo");
  ASSERT_NE(memo, nullptr);
  EXPECT_TRUE(memo->isReadOnly());
  EXPECT_EQ(memo->toPlainText(), QString::fromStdString(expected).replace("\r\n", "\n"));

  QApplication::clipboard()->clear();
  ClickTool(dialog, "actCopy");
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), expected);
  QPointer<TDBInfoDlg> gone(dialog);
  ClickTool(dialog, "actClose");
  EXPECT_TRUE(WaitFor([&] { return gone.isNull() || !gone->isVisible(); }));

  // A server that cannot be reached any more: its side says so, the other side is shown.
  const int port = w.Target().GetConnection().Port;
  w.Target().GetConnection().Port = ClosedPort();
  dialog = OpenInformation(w.Form());
  ASSERT_NE(dialog, nullptr);
  const std::string text = dialog->Text().toStdString();
  EXPECT_EQ(text.substr(0, expected.find("[Target DB]")), expected.substr(0, expected.find("[Target DB]")));
  EXPECT_NE(text.find("[Target DB]\r\nThe figures cannot be read: "), std::string::npos) << text;
  EXPECT_NE(text.find("127.0.0.1"), std::string::npos) << text;
  dialog->close();
  w.Target().GetConnection().Port = port;

  // Logged off, no side adds anything.
  w.Form().Logoff();
  dialog = OpenInformation(w.Form());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->Text(), "");
  dialog->close();
}

}  // namespace
}  // namespace veltrastor::ui
