// The "Veltrastor Logon" dialog: two tabs with the source and target logon forms; "Ok" holds
// the user until both sides are connected, naming the side that is not; Cancel leaves
// nothing logged on; the dialog keeps its size.
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QTimer>
#include <filesystem>

#include "LogonTestSupport.h"
#include "ui/logon/LogonDialog.h"

namespace veltrastor::ui {
namespace {

using namespace veltrastor::test;

// Each side gets its own temporary folder. The TempDir members are declared before the TestSide
// members, so they are built first and are ready when each TestSide is constructed with one.
struct DialogFixture {
  DialogFixture() : source("Dbf", sourceDir), target("Mysql", targetDir) {}
  TempDir sourceDir, targetDir;
  TestSide source, target;
};

QPushButton* Button(QWidget* w, const char* name) { return Find<QPushButton>(w, name); }

TEST(LogonDialog, OkAsksForTheSourceThenTheTargetUntilBothAreConnected) {
  // Binds server. Its host, port, user and password are later typed into the target form.
  VELTRASTOR_REQUIRE_MYSQL(server);
  DialogFixture f;
  TOstrevinLogonForm dialog(nullptr, f.source.factory, f.target.factory);
  // open() shows the dialog window-modal and returns at once, unlike exec(), so the test can keep
  // driving it. The processEvents call lets it finish showing.
  dialog.open();
  QApplication::processEvents();
  EXPECT_EQ(dialog.windowTitle(), "Veltrastor Logon");
  auto* tabs = Find<QTabWidget>(&dialog, "pgcDatabases");
  ASSERT_EQ(tabs->count(), 2);
  EXPECT_EQ(tabs->tabText(0), "DBF (Source)");
  EXPECT_EQ(tabs->tabText(1), "MySQL (Target)");
  QPushButton* ok = Button(&dialog, "btnOk");
  EXPECT_EQ(ok->text(), "Ok");
  EXPECT_TRUE(ok->isDefault());
  EXPECT_NE(dialog.findChild<QPushButton*>("btnCancel"), nullptr);
  EXPECT_NE(dialog.findChild<QPushButton*>("btnLogonHelp"), nullptr);
  TDBLogonForm* sourceForm = dialog.SourceForm();
  TDBLogonForm* targetForm = dialog.TargetForm();
  ASSERT_NE(sourceForm, nullptr);
  ASSERT_NE(targetForm, nullptr);
  EXPECT_EQ(sourceForm->FormUseMode(), TFormUseMode::fumMultiLogon);
  // The source form's own Connect button must not be a default button, so Ok stays the dialog's
  // only default.
  EXPECT_FALSE(Button(sourceForm, "btnConnect")->isDefault());

  // Nothing connected: the source first.
  ShowTab(tabs, 1);
  // The target tab is in view and neither side is connected. Ok still names the source first and
  // switches back to tab 0, so the source is checked before whichever tab is showing.
  Click(ok);
  // Waits up to 5000 ms for the "msgLogonCheck" box; Answer gives back its text for the
  // comparison.
  EXPECT_EQ(Answer(WaitForBox(&dialog, "msgLogonCheck", 5000)), "Please log on to source DBF");
  EXPECT_EQ(tabs->currentIndex(), 0);
  EXPECT_TRUE(dialog.isVisible());

  TypeInto(Find<QLineEdit>(sourceForm, "edtDbfPath"), QString::fromStdString(f.sourceDir.Path().string()));
  Click(Button(sourceForm, "btnConnect"));
  // Connect returns before the attempt ends, so the test polls until Connecting() is false before
  // reading IsConnected().
  ASSERT_TRUE(WaitFor([&] { return !sourceForm->Connecting(); }));
  ASSERT_TRUE(sourceForm->IsConnected()) << sourceForm->LastError().toStdString();
  Click(ok);
  EXPECT_EQ(Answer(WaitForBox(&dialog, "msgLogonCheck", 5000)), "Please log on to target MySQL");
  EXPECT_EQ(tabs->currentIndex(), 1);
  EXPECT_TRUE(dialog.isVisible());

  TypeInto(Find<QLineEdit>(targetForm, "edtServer"), QString::fromStdString(server.host));
  TypeInto(Find<QSpinBox>(targetForm, "spnPort"), QString::number(server.port));
  TypeInto(Find<QLineEdit>(targetForm, "edtUsername"), QString::fromStdString(server.user));
  TypeInto(Find<QLineEdit>(targetForm, "edtPassword"), QString::fromStdString(server.password));
  Click(Button(targetForm, "btnConnect"));
  ASSERT_TRUE(WaitFor([&] { return !targetForm->Connecting(); }));
  ASSERT_TRUE(targetForm->IsConnected()) << targetForm->LastError().toStdString();
  Click(ok);
  // Only with both sides connected does Ok close the dialog. Its result is then Accepted.
  EXPECT_TRUE(WaitFor([&] { return !dialog.isVisible(); }, 5000));
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(dialog.BothConnected());
  // Each side remembered under its own role.
  EXPECT_EQ(f.source.Logon().GetLogonOption().LastServer("Source"), f.source.Logon().GetConnectionText());
  EXPECT_EQ(f.target.Logon().GetLogonOption().LastServer("Dest"), f.target.Logon().GetConnectionText());
}

// ShowLogon blocks while its dialog runs. The cancel is therefore queued as a zero-delay single
// shot, which runs inside the dialog's own event loop. The resize happens before the cancel, so
// the size the dialog keeps is 611x533.
TEST(LogonDialog, ShowLogonCancelledLeavesNothingLoggedOnAndTheSizeIsKept) {
  DialogFixture f;
  bool seen = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    seen = dialog->objectName() == "OstrevinLogonForm";
    dialog->resize(611, 533);
    Click(Button(dialog, "btnCancel"));
  });
  // A cancelled ShowLogon returns false, and neither side's logon may be connected afterwards.
  EXPECT_FALSE(ShowLogon(nullptr, f.source.factory, f.target.factory));
  EXPECT_TRUE(seen);
  EXPECT_FALSE(f.source.Logon().IsConnected());
  EXPECT_FALSE(f.target.Logon().IsConnected());
  // A new dialog built after the cancel opens at 611x533, the size the cancelled one had.
  TOstrevinLogonForm again(nullptr, f.source.factory, f.target.factory);
  EXPECT_EQ(again.size(), QSize(611, 533));
}

TEST(LogonDialog, CancelWhileConnectingDoesNotWaitAndLeavesTheSideClosed) {
  DialogFixture f;
  SilentServer silent;
  // A short connect time-out lets the abandoned attempt end inside the 15000 ms wait further down.
  f.target.Logon().GetConnection().ConnectTimeout = 3;
  TOstrevinLogonForm dialog(nullptr, f.source.factory, f.target.factory);
  dialog.open();
  TDBLogonForm* targetForm = dialog.TargetForm();
  ShowTab(Find<QTabWidget>(&dialog, "pgcDatabases"), 1);
  TypeInto(Find<QLineEdit>(targetForm, "edtServer"), "127.0.0.1");
  TypeInto(Find<QSpinBox>(targetForm, "spnPort"), QString::number(silent.Port()));
  Click(Button(targetForm, "btnConnect"));
  // Connecting() is already true right after the click, so the attempt is still running when
  // Cancel is pressed.
  ASSERT_TRUE(targetForm->Connecting());
  QElapsedTimer t;
  t.start();
  Click(Button(&dialog, "btnCancel"));
  // Cancel must return within 1000 ms even though the attempt can run until its time-out.
  EXPECT_LT(t.elapsed(), 1000);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_FALSE(dialog.BothConnected());
  // The stopped attempt ends on its own and leaves the side closed.
  EXPECT_TRUE(WaitFor([&] { return !TLogonWorkers::Instance().Busy(f.target.Logon()); }, 15000));
  EXPECT_FALSE(f.target.Logon().IsConnected());
}

// Collects the URLs that QDesktopServices would otherwise open. Q_OBJECT and the moc include at
// the end of the file make Open callable by name, as setUrlHandler requires.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public slots:
  void Open(const QUrl& url) { urls << url; }
};

TEST(LogonDialog, HelpOpensThePageOfTheActiveSide) {
  DialogFixture f;
  UrlCatcher catcher;
  // While this handler is set, file URLs passed to QDesktopServices go to catcher.Open and are
  // recorded instead of being shown.
  QDesktopServices::setUrlHandler("file", &catcher, "Open");
  TOstrevinLogonForm dialog(nullptr, f.source.factory, f.target.factory);
  dialog.open();
  ShowTab(Find<QTabWidget>(&dialog, "pgcDatabases"), 1);
  // The dialog-level help is pressed while the target tab is active. The source form's own help is
  // pressed with tab 0 active. The two URLs must arrive in that order.
  Click(Button(&dialog, "btnLogonHelp"));
  ShowTab(Find<QTabWidget>(&dialog, "pgcDatabases"), 0);
  Click(Button(dialog.SourceForm(), "btnHelp"));
  // The handler is removed before catcher goes out of scope, so no later call can reach a
  // destroyed object.
  QDesktopServices::unsetUrlHandler("file");
  ASSERT_EQ(catcher.urls.size(), 2);
  EXPECT_TRUE(catcher.urls[0].path().endsWith("/help/logon/mysql_logon.html")) << catcher.urls[0].toString().toStdString();
  EXPECT_TRUE(catcher.urls[1].path().endsWith("/help/logon/dbf_logon.html")) << catcher.urls[1].toString().toStdString();
  dialog.reject();
}

}  // namespace
}  // namespace veltrastor::ui

#include "LogonDialogTest.moc"
