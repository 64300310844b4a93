// The "Error Message" dialog, driven through its widgets: the headline for each kind of error,
// the debug log and the screenshot of the window that was active, and sending the report to a
// small HTTP receiver (QTcpServer) that the test runs on 127.0.0.1 and that keeps what it got.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <functional>

#include "app/DebugHelper.h"
#include "app/Log.h"
#include "app/Logger.h"
#include "support/TestSupport.h"
#include "ui/main/ErrorMessageDialog.h"

namespace veltrastor::ui {
namespace {

// Receives HTTP requests on 127.0.0.1 in the GUI thread and answers each with `status` and
// `body`, or never answers (hang).
class ReportReceiver {
 public:
  ReportReceiver(int status, QByteArray body, bool hang = false)
      : status_(status), body_(std::move(body)), hang_(hang) {
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
    // One newConnection signal can stand for several queued connections, so the loop drains
    // nextPendingConnection until it returns null.
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection())
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { Read(s); });
    });
  }
  // The dialog posts below this path: the tests find their requests at Base() +
  // "/report_exception.php".
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + "/reports"; }
  bool Complete() const { return complete_; }
  const QByteArray& Request() const { return request_; }

 private:
  // Bytes from every readyRead call, and from every socket, go into the one request_ buffer.
  // Nothing is judged until the blank line that ends the headers has arrived, and once a request
  // is complete, later bytes are only appended.
  void Read(QTcpSocket* s) {
    request_ += s->readAll();
    qsizetype headerEnd = request_.indexOf("\r\n\r\n");
    if (headerEnd < 0 || complete_) return;
    QByteArray headers = request_.left(headerEnd).toLower();
    // A client that sent "Expect: 100-continue" holds the body back until an interim answer comes.
    // continued_ makes sure that answer is written once, however many reads follow.
    if (headers.contains("expect: 100-continue") && !continued_) {
      continued_ = true;
      s->write("HTTP/1.1 100 Continue\r\n\r\n");
    }
    // The body length comes from the lower-cased Content-Length header. For example,
    // "content-length: 42" gives mid(at + 15, ...) = " 42", because the header name is 15
    // characters long, and trimmed that is 42. Without the header, need is 0.
    qsizetype at = headers.indexOf("content-length:");
    qsizetype need = at < 0 ? 0 : headers.mid(at + 15, headers.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
    // The whole request is the headers, the 4-byte CRLFCRLF and the body: with headerEnd 100 and
    // need 42, at least 146 bytes must be buffered before answering.
    if (request_.size() < headerEnd + 4 + need) return;
    // Set before the hang check, so a hanging receiver still reports Complete() once the full
    // request has come in, although it never answers.
    complete_ = true;
    if (hang_) return;
    // The reason phrase is a placeholder, since only the status number matters. Connection: close
    // plus disconnectFromHost end the exchange after one response.
    s->write("HTTP/1.1 " + QByteArray::number(status_) + " X\r\nContent-Length: " +
             QByteArray::number(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_);
    s->disconnectFromHost();
  }

  QTcpServer server_;
  int status_;
  QByteArray body_;
  bool hang_;
  // Set after the one interim 100 Continue answer.
  bool continued_ = false;
  // True once headers and Content-Length bytes of body are in; from then on Read neither answers
  // nor parses again.
  bool complete_ = false;
  // Raw bytes of the request, headers and multipart body, as received.
  QByteArray request_;
};

// The value of a form field in a multipart body, or "<absent>".
std::string FormField(const QByteArray& body, const std::string& name) {
  // The value starts after the blank line that ends the part's headers and runs up to the next
  // "\r\n--" boundary. For example, name="msg" followed by "\r\n\r\nDisk full\r\n--xyz" gives
  // "Disk full". File parts work the same way, since their filename and Content-Type lines come
  // before that blank line.
  std::string b = body.toStdString();
  size_t at = b.find("name=\"" + name + "\"");
  if (at == std::string::npos) return "<absent>";
  size_t start = b.find("\r\n\r\n", at) + 4;
  size_t end = b.find("\r\n--", start);
  return b.substr(start, end - start);
}

// Waits for the modal dialog named `name`, runs `drive` on it, then closes it when still open.
// Lives across the call that shows the dialog.
class ModalDriver {
 public:
  // Polls every 20 ms for the active modal widget. Timers keep firing inside the dialog's own exec
  // loop, so this works while ShowErrorMessageDialog blocks. The timer stops before drive_ runs,
  // so the driver runs once even when drive_ spins the event loop itself.
  ModalDriver(const char* name, std::function<void(QDialog&)> drive) : name_(name), drive_(std::move(drive)) {
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!dialog || dialog->objectName() != name_) return;
      timer_.stop();
      ran_ = true;
      drive_(*dialog);
      // Rejecting a dialog that drive_ left open ends its exec, so the blocking call returns and
      // the test goes on.
      if (dialog->isVisible()) dialog->reject();
    });
    timer_.start(20);
  }
  bool Ran() const { return ran_; }

 private:
  QString name_;
  std::function<void(QDialog&)> drive_;
  QTimer timer_;
  bool ran_ = false;
};

// The application data folder and its config.ini for one test.
struct AppData {
  // Declared before env, which reads home's path, so members are built in the right order.
  test::TempDir home;
  // Points XDG_CONFIG_HOME at the temporary folder for this object's lifetime. The dialog's
  // screenshot and config.ini are then found below it.
  test::ScopedEnv env{"XDG_CONFIG_HOME", home.Path().string()};
  // Ends with a slash so that file names can be appended directly.
  std::string Folder() const { return home.File("Veltrastor") + "/"; }
  void SetReportUrl(const std::string& url) const {
    std::filesystem::create_directories(Folder());
    // Writes an [ExceptionReport] section whose URL key gives the report address. Without this
    // call there is no address, which is the case the kNoAddress tests use.
    test::WriteWholeFile(Folder() + "config.ini", "[ExceptionReport]\r\nURL=" + url + "\r\n");
  }
};

// A window the user was working in when the error came.
struct ActiveWindow {
  QWidget window;
  // Parented to window, so it is deleted with it.
  QLabel* label = new QLabel("CUSTOMER.DBF -> customers", &window);
  ActiveWindow() {
    window.setWindowTitle("Working window");
    window.resize(400, 300);
    window.show();
    // The dialog photographs the active window. The waits below make sure this window is exposed
    // and active before any error dialog is shown.
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == &window; }, 2000));
  }
};

// Records a failure naming the missing widget and returns the pointer as found.
template <class T>
T* Find(QWidget& root, const char* name) {
  T* w = root.findChild<T*>(name);
  EXPECT_NE(w, nullptr) << name;
  return w;
}

// Captures the URLs the program asks the desktop to open.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  // Sends https and file URLs that the program opens to Open instead of a real browser or viewer,
  // so each request can be counted.
  UrlCatcher() {
    QDesktopServices::setUrlHandler("https", this, "Open");
    QDesktopServices::setUrlHandler("file", this, "Open");
  }
  // Unsetting lets later tests get the default handlers back.
  ~UrlCatcher() override {
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("file");
  }
  QList<QUrl> urls;
 public slots:
  void Open(const QUrl& url) { urls.append(url); }
};

// Status text shown when Send is pressed with no report address configured.
const char* const kNoAddress =
    "Cannot send the report: no report address is set ([ExceptionReport] URL in config.ini).";

TEST(ErrorMessageDialog, HeadlineAndMessageFollowTheError) {
  struct Case {
    const char* message;
    const char* headline;
  };
  // The first three messages map to a fixed category headline. The last, which fits none of them,
  // becomes its own headline.
  const Case cases[] = {
      {"Assertion failure (TGridDataConverter.Init, line 12)", "Assertion failure"},
      {"Access violation at address 00000000. Read of address 00000000", "Memory Error"},
      {"UniDAC: lost connection to the server during query", "Database Error"},
      {"Cannot open \"/data/CUSTOMER.DBF\": No such file or directory",
       "Cannot open \"/data/CUSTOMER.DBF\": No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TErrorMessageForm form(c.message, "", "Linux", "");
    form.show();
    EXPECT_EQ(form.windowTitle(), "Error Message");
    EXPECT_EQ(Find<QLabel>(form, "lblHeadline")->text(), c.headline);
    EXPECT_EQ(Find<QLabel>(form, "lblHeadline")->toolTip(), c.headline);
    EXPECT_EQ(Find<QPlainTextEdit>(form, "memMessage")->toPlainText(), c.message);
  }
  // Every control carries a caption or an accessible name.
  TErrorMessageForm form("m", "", "", "");
  // Only buttons, labels and plain text edits are checked. Any other widget type is skipped by the
  // continue.
  for (QWidget* w : form.findChildren<QWidget*>()) {
    QString caption;
    if (auto* b = qobject_cast<QAbstractButton*>(w)) caption = b->text();
    else if (auto* l = qobject_cast<QLabel*>(w)) caption = l->text();
    else if (!qobject_cast<QPlainTextEdit*>(w)) continue;
    EXPECT_FALSE(caption.isEmpty() && w->accessibleName().isEmpty()) << w->objectName().toStdString();
  }
}

TEST(ErrorMessageDialog, WorksFromTheKeyboard) {
  test::TempDir dir;
  // A small saved JPEG gives the form a screenshot, so its checkbox is enabled; without a file it
  // is disabled, as the test with no window shows.
  std::string shot = dir.File("screenshot.jpg");
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  ASSERT_TRUE(image.save(QString::fromStdString(shot), "JPG", 70));
  TErrorMessageForm form("Disk full", shot, "", "");
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  // A mnemonic clicks its button the way a mouse click shows it: a moment later.
  auto* includeScreenshot = Find<QCheckBox>(form, "chkIncludeScreenshot");
  // The Alt mnemonics are sent to the window handle so they are dispatched as real window key
  // events. R toggles the screenshot, L the log and S Send; the URL is empty, so Send ends in
  // kNoAddress.
  QTest::keyClick(form.windowHandle(), Qt::Key_R, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !includeScreenshot->isChecked(); }, 2000));
  auto* includeLog = Find<QCheckBox>(form, "chkIncludeLog");
  QTest::keyClick(form.windowHandle(), Qt::Key_L, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !includeLog->isChecked(); }, 2000));
  EXPECT_FALSE(Find<QPlainTextEdit>(form, "memLog")->isVisible());
  auto* status = Find<QLabel>(form, "lblSendStatus");
  QTest::keyClick(form.windowHandle(), Qt::Key_S, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return status->text() == kNoAddress; }, 2000)) << status->text().toStdString();
  // Escape rejects the dialog, which both result() and the hidden window show.
  QTest::keyClick(form.windowHandle(), Qt::Key_Escape);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.result(), QDialog::Rejected);
}

TEST(ErrorMessageDialog, ShowsTheActiveWindowsScreenshotAndTheDebugLog) {
  AppData data;
  // The helper is installed before logging so that the debug line lands in the log the dialog
  // shows.
  TDebugHelper::Install();
  TLog::Global().Debug("TGridDataConverter.Init DataReader");
  ActiveWindow active;
  UrlCatcher catcher;
  // The driver must exist before ShowErrorMessageDialog, which blocks in the dialog's exec until
  // the driver closes it.
  ModalDriver driver("ErrorMessageForm", [&](QDialog& d) {
    auto* shot = Find<QPushButton>(d, "imgScreenshot");
    EXPECT_FALSE(shot->icon().isNull());
    EXPECT_TRUE(Find<QCheckBox>(d, "chkIncludeScreenshot")->isChecked());
    auto* log = Find<QPlainTextEdit>(d, "memLog");
    EXPECT_TRUE(log->isVisible());
    EXPECT_TRUE(log->toPlainText().contains("[debug]\tTGridDataConverter.Init DataReader"));
    auto* includeLog = Find<QCheckBox>(d, "chkIncludeLog");
    EXPECT_TRUE(includeLog->isChecked());
    QTest::mouseClick(includeLog, Qt::LeftButton);
    EXPECT_FALSE(log->isVisible());
    QTest::mouseClick(includeLog, Qt::LeftButton);
    EXPECT_TRUE(log->isVisible());
    // The picture opens in the system's viewer.
    QTest::mouseClick(shot, Qt::LeftButton);
    QTest::mouseClick(Find<QPushButton>(d, "btnClose"), Qt::LeftButton);
    EXPECT_FALSE(d.isVisible());
  });
  ShowErrorMessageDialog(&active.window, "Cannot open \"CUSTOMER.DBF\"");
  EXPECT_TRUE(driver.Ran());
  // The screenshot is the working window's rectangle, taken before the dialog showed.
  QImage saved(QString::fromStdString(data.Folder() + "screenshot.jpg"));
  ASSERT_FALSE(saved.isNull());
  // Image size is in device pixels: a 400x300 window at ratio 2 gives 800x600.
  EXPECT_EQ(saved.size(), active.window.size() * active.window.devicePixelRatio());
  ASSERT_EQ(catcher.urls.size(), 1);
  EXPECT_EQ(catcher.urls[0], QUrl::fromLocalFile(QString::fromStdString(data.Folder() + "screenshot.jpg")));
}

TEST(ErrorMessageDialog, WithoutWindowOrAddressThereIsNoScreenshotAndSendSaysSo) {
  AppData data;
  // With every top-level window closed there is no active window to photograph, and AppData sets
  // no URL.
  for (QWidget* w : QApplication::topLevelWidgets()) w->close();
  QApplication::processEvents();
  ModalDriver driver("ErrorMessageForm", [&](QDialog& d) {
    EXPECT_FALSE(Find<QCheckBox>(d, "chkIncludeScreenshot")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>(d, "chkIncludeScreenshot")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>(d, "imgScreenshot")->isEnabled());
    // The missing-address status appears synchronously, and the dialog stays open afterwards.
    QTest::mouseClick(Find<QPushButton>(d, "btnSendReport"), Qt::LeftButton);
    EXPECT_EQ(Find<QLabel>(d, "lblSendStatus")->text(), kNoAddress);
    EXPECT_TRUE(d.isVisible());
  });
  ShowErrorMessageDialog(nullptr, "Disk full");
  EXPECT_TRUE(driver.Ran());
}

TEST(ErrorMessageDialog, SendPostsTheMessageScreenshotAndLogThenOpensTheAnswer) {
  AppData data;
  // The 200 answer's body is a URL, which the dialog opens once the report is sent; the catcher
  // check at the end confirms it.
  ReportReceiver receiver(200, "https://example.invalid/solution?id=7");
  data.SetReportUrl(receiver.Base());
  TDebugHelper::Install();
  TLog::Global().Debug("TMysqlWriter.Execute batch 3");
  ActiveWindow active;
  UrlCatcher catcher;
  const std::string message = "Access violation at address 00000000 in module 'veltrastor'. Read of address 00000000";
  ModalDriver driver("ErrorMessageForm", [&](QDialog& d) {
    auto* send = Find<QPushButton>(d, "btnSendReport");
    QTest::mouseClick(send, Qt::LeftButton);
    // Checked right after the click, while the request is still on its way.
    EXPECT_FALSE(send->isEnabled());  // busy while the report is on its way
    auto* status = Find<QLabel>(d, "lblSendStatus");
    EXPECT_TRUE(QTest::qWaitFor([&] { return status->text() == "The report was sent. Thank you."; }, 10000))
        << status->text().toStdString();
    EXPECT_FALSE(send->isEnabled());  // sent once
    QTest::mouseClick(Find<QPushButton>(d, "btnClose"), Qt::LeftButton);
  });
  ShowErrorMessageDialog(&active.window, message);
  ASSERT_TRUE(receiver.Complete());
  const QByteArray& req = receiver.Request();
  EXPECT_TRUE(req.startsWith("POST /reports/report_exception.php HTTP/1.1")) << req.left(80).toStdString();
  EXPECT_EQ(FormField(req, "msg"), message);
  EXPECT_EQ(FormField(req, "app_name"), "Veltrastor");
  // The info field starts the exception text with "Exception: ", followed by CRLFCRLF and the
  // system info.
  EXPECT_NE(FormField(req, "info").find("Exception: " + message + "\r\n\r\nSystem Info: "), std::string::npos);
  EXPECT_NE(FormField(req, "log").find("[debug]\tTMysqlWriter.Execute batch 3"), std::string::npos);
  // The screenshot goes as a file part with its own filename and content type.
  EXPECT_TRUE(req.contains("name=\"screenshot\"; filename=\"screenshot.jpg\"\r\nContent-Type: mime/jpeg"));
  EXPECT_TRUE(req.contains("\xff\xd8\xff"));  // the JPEG itself
  // The log went out with the report; the debug log starts afresh.
  EXPECT_EQ(TDebugHelper::GetLog().find("TMysqlWriter.Execute batch 3"), std::string::npos);
  ASSERT_EQ(catcher.urls.size(), 1);
  EXPECT_EQ(catcher.urls[0], QUrl("https://example.invalid/solution?id=7"));
}

TEST(ErrorMessageDialog, UntickedLogAndScreenshotStayHome) {
  test::TempDir dir;
  std::string shot = dir.File("screenshot.jpg");
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  ASSERT_TRUE(image.save(QString::fromStdString(shot), "JPG", 70));
  TDebugHelper::Install();
  TLog::Global().Debug("TDBFDBase.Open ORDERS.DBF");
  ReportReceiver receiver(200, "thanks");
  TErrorMessageForm form("Disk full", shot, "Linux", receiver.Base());
  form.show();
  // Both boxes start ticked, so one click each unticks them before sending.
  QTest::mouseClick(Find<QCheckBox>(form, "chkIncludeScreenshot"), Qt::LeftButton);
  QTest::mouseClick(Find<QCheckBox>(form, "chkIncludeLog"), Qt::LeftButton);
  QTest::mouseClick(Find<QPushButton>(form, "btnSendReport"), Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !form.Sending(); }, 10000));
  EXPECT_EQ(Find<QLabel>(form, "lblSendStatus")->text(), "The report was sent. Thank you.");
  EXPECT_EQ(form.Response(), "thanks");
  EXPECT_EQ(FormField(receiver.Request(), "msg"), "Disk full");
  EXPECT_EQ(FormField(receiver.Request(), "log"), "<absent>");
  EXPECT_EQ(FormField(receiver.Request(), "screenshot"), "<absent>");
  // The log was not sent, so the debug log keeps its line.
  EXPECT_NE(TDebugHelper::GetLog().find("TDBFDBase.Open ORDERS.DBF"), std::string::npos);
}

TEST(ErrorMessageDialog, AFailedSendIsShownAndTheDialogStaysUsable) {
  TDebugHelper::Install();
  TLog::Global().Debug("TUniDBReader.Open");
  ReportReceiver receiver(500, "no");
  TErrorMessageForm form("Disk full", "", "Linux", receiver.Base());
  form.show();
  auto* send = Find<QPushButton>(form, "btnSendReport");
  QTest::mouseClick(send, Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !form.Sending(); }, 10000));
  // A non-2xx answer names the full report URL and the status code. Send is enabled again and no
  // response is kept.
  EXPECT_EQ(Find<QLabel>(form, "lblSendStatus")->text().toStdString(),
            "Cannot send the report to " + receiver.Base() + "/report_exception.php: the server answered HTTP 500");
  EXPECT_TRUE(send->isEnabled());
  EXPECT_TRUE(form.Response().empty());
  EXPECT_NE(TDebugHelper::GetLog().find("TUniDBReader.Open"), std::string::npos);  // not sent: kept
}

TEST(ErrorMessageDialog, ClosingStopsASendThatGetsNoAnswerWithinASecond) {
  // The receiver takes the full request but never answers, so the send stays in flight.
  ReportReceiver receiver(200, "", /*hang=*/true);
  TErrorMessageForm form("Disk full", "", "Linux", receiver.Base());
  form.show();
  QTest::mouseClick(Find<QPushButton>(form, "btnSendReport"), Qt::LeftButton);
  // Waiting for the complete request makes sure the send really is under way before Close is
  // pressed.
  EXPECT_TRUE(QTest::qWaitFor([&] { return receiver.Complete(); }, 10000));
  EXPECT_TRUE(form.Sending());
  QElapsedTimer clock;
  clock.start();
  QTest::mouseClick(Find<QPushButton>(form, "btnClose"), Qt::LeftButton);
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(form.Sending());
  // Closing must not wait for the hanging request; 1500 ms leaves margin above a one-second limit.
  EXPECT_LT(clock.elapsed(), 1500);
  QApplication::processEvents();  // the abandoned send's answer arrives at a closed dialog
  EXPECT_TRUE(form.Response().empty());
}

TEST(ErrorMessageDialog, TheReportLinkSendsAndCloses) {
  ReportReceiver receiver(200, "thanks");
  TErrorMessageForm form("Disk full", "", "Linux", receiver.Base());
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  auto* link = Find<QLabel>(form, "lnkReportError");
  // Clicks three average character widths in and halfway down, which lands on the start of the
  // link's text. The link both sends and accepts the dialog.
  QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(link->fontMetrics().averageCharWidth() * 3, link->height() / 2));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 10000));
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(form.Response(), "thanks");
  EXPECT_EQ(FormField(receiver.Request(), "msg"), "Disk full");
}

}  // namespace
}  // namespace veltrastor::ui

#include "ErrorMessageDialogTest.moc"
