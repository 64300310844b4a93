/*
 * Builds and runs the error report dialog. ShowErrorMessageDialog captures a screenshot and reads
 * the report address from config.ini in the application data folder. It then restores the dialog's
 * saved size and position, runs the dialog modally, saves the geometry back and opens the
 * endpoint's answer when that answer is openable. Inside the form, StartSend builds a
 * TExceptionReport from the message, the system info and the checked attachments, then sends it on
 * worker_ with the shared cancel_ flag. The worker hands its result back to the GUI thread through
 * a queued call to SendFinished, which joins it; done and the destructor instead set cancel_ and
 * join, so worker_ is always joined before the form goes.
 */
#include "ui/main/ErrorMessageDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include "app/App.h"
#include "app/DebugHelper.h"
#include "app/ExceptionReport.h"
#include "app/Log.h"
#include "app/Logger.h"
#include "platform/Folders.h"
#include "platform/SettingsStore.h"
#include "platform/Text.h"
#include "ui/QtText.h"

namespace veltrastor::ui {

namespace {

// Screenshots wider than this many pixels are scaled down to it for the picture button; narrower
// ones are shown at their own size.
constexpr int kThumbnailWidth = 240;

// Where the dialog keeps its size and position between runs.
constexpr const char* kGeometryKey = "Software\\Quillane\\Veltrastor\\Forms";
// The key and value name under which ShowErrorMessageDialog keeps the base64 text of
// saveGeometry().
constexpr const char* kGeometryName = "ErrorMessageForm";

}  // namespace

// The widgets are built top to bottom: icon and headline, the full message, the two include boxes,
// the screenshot button beside the log, the report link, the status line and the buttons. When the
// screenshot file does not load as a picture, screenshotFile_ is cleared, so every later test of
// an empty screenshotFile_ also means there is no usable picture.
TErrorMessageForm::TErrorMessageForm(std::string message, std::string screenshotFile,
                                     std::string systemInfo, std::string endpointBase, QWidget* parent)
    : QDialog(parent),
      message_(std::move(message)),
      screenshotFile_(std::move(screenshotFile)),
      systemInfo_(std::move(systemInfo)),
      endpointBase_(std::move(endpointBase)) {
  setObjectName("ErrorMessageForm");
  setWindowTitle("Error Message");
  setSizeGripEnabled(true);

  // TExceptionReport derives the headline from the message; the full text goes in the box below.
  const std::string headline = TExceptionReport::Headline(message_);
  auto* icon = new QLabel(this);
  icon->setObjectName("imgErrorIcon");
  icon->setAccessibleName("Error");
  int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this).pixmap(iconSize, iconSize));
  icon->setAlignment(Qt::AlignTop);
  auto* headlineLabel = new QLabel(Q(headline), this);
  headlineLabel->setObjectName("lblHeadline");
  headlineLabel->setToolTip(Q(headline));
  headlineLabel->setWordWrap(true);
  // Plain text, so any markup-like characters in the error are shown as they are rather than
  // interpreted.
  headlineLabel->setTextFormat(Qt::PlainText);
  headlineLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QFont bold = headlineLabel->font();
  bold.setBold(true);
  // The headline is 1.2 times the label's point size, so 9 pt becomes 10.8 pt.
  bold.setPointSizeF(bold.pointSizeF() * 1.2);
  headlineLabel->setFont(bold);
  auto* top = new QHBoxLayout;
  top->addWidget(icon);
  top->addWidget(headlineLabel, 1);

  auto* messageEdit = new QPlainTextEdit(Q(message_), this);
  messageEdit->setObjectName("memMessage");
  messageEdit->setAccessibleName("Message");
  messageEdit->setReadOnly(true);
  // Caps the box at five lines plus 12 pixels. With 16-pixel line spacing that is 92 pixels, and
  // longer messages scroll.
  messageEdit->setMaximumHeight(messageEdit->fontMetrics().lineSpacing() * 5 + 12);

  includeScreenshot_ = new QCheckBox("Include Sc&reenshot", this);
  includeScreenshot_->setObjectName("chkIncludeScreenshot");
  includeLog_ = new QCheckBox("Include &Log", this);
  includeLog_->setObjectName("chkIncludeLog");
  auto* checks = new QHBoxLayout;
  checks->addWidget(includeScreenshot_);
  checks->addWidget(includeLog_);
  checks->addStretch(1);

  // The screenshot as a picture button: clicking it opens the file with the system's viewer.
  auto* shot = new QPushButton(this);
  shot->setObjectName("imgScreenshot");
  shot->setAccessibleName("Screenshot");
  shot->setFlat(true);
  QPixmap picture;
  // An empty path leaves picture null, which takes the no-screenshot branch below.
  if (!screenshotFile_.empty()) picture.load(Q(screenshotFile_));
  if (!picture.isNull()) {
    // A 1280x800 capture becomes 240x150, while one 200 pixels wide is used as it is.
    QPixmap thumb = picture.width() > kThumbnailWidth
                        ? picture.scaledToWidth(kThumbnailWidth, Qt::SmoothTransformation)
                        : picture;
    shot->setIcon(QIcon(thumb));
    shot->setIconSize(thumb.size());
    shot->setToolTip("Open the screenshot");
    includeScreenshot_->setChecked(true);
    connect(shot, &QPushButton::clicked, this,
            [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(Q(screenshotFile_))); });
  } else {
    // Nothing was captured: there is nothing to include.
    screenshotFile_.clear();
    shot->setText("No screenshot");
    shot->setEnabled(false);
    includeScreenshot_->setChecked(false);
    includeScreenshot_->setEnabled(false);
  }

  log_ = new QPlainTextEdit(this);
  log_->setObjectName("memLog");
  log_->setAccessibleName("Debug log");
  log_->setReadOnly(true);
  log_->setLineWrapMode(QPlainTextEdit::NoWrap);
  log_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // Lines are "time TAB [level] TAB message": one tab stop just past the longest level.
  log_->setTabStopDistance(QFontMetricsF(log_->font()).horizontalAdvance("[debug]  "));
  // The log is read once here and not refreshed while the dialog is open.
  log_->setPlainText(Q(TDebugHelper::GetLog()));
  // Scrolls to the end so the most recent lines are in view.
  log_->verticalScrollBar()->setValue(log_->verticalScrollBar()->maximum());
  includeLog_->setChecked(true);
  // Unchecking Include Log only hides this box; what is sent is read afresh from TDebugHelper in
  // StartSend, not taken from the box.
  connect(includeLog_, &QCheckBox::toggled, log_, &QWidget::setVisible);

  auto* middle = new QHBoxLayout;
  middle->addWidget(shot, 0, Qt::AlignTop);
  middle->addWidget(log_, 1);

  link_ = new QLabel("<a href=\"report\">Report error and search the solution</a>", this);
  link_->setObjectName("lnkReportError");
  link_->setAccessibleName("Report error and search the solution");
  link_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  // The link sends and, on success, closes the dialog; the Send Report button below sends and
  // keeps the dialog open.
  connect(link_, &QLabel::linkActivated, this, [this] { StartSend(true); });

  status_ = new QLabel(this);
  status_->setObjectName("lblSendStatus");
  status_->setAccessibleName("Send status");
  status_->setWordWrap(true);
  status_->setTextFormat(Qt::PlainText);
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* buttons = new QDialogButtonBox(this);
  send_ = buttons->addButton("&Send Report", QDialogButtonBox::ActionRole);
  send_->setObjectName("btnSendReport");
  QPushButton* close = buttons->addButton("&Close", QDialogButtonBox::RejectRole);
  close->setObjectName("btnClose");
  // Close is the default button and has the focus, so Enter dismisses the dialog rather than
  // sending.
  close->setDefault(true);
  connect(send_, &QPushButton::clicked, this, [this] { StartSend(false); });
  // Reject goes through the overridden done, which stops a running send first.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(messageEdit);
  layout->addLayout(checks);
  layout->addLayout(middle, 1);
  layout->addWidget(link_);
  layout->addWidget(status_);
  layout->addWidget(buttons);

  setTabOrder(messageEdit, includeScreenshot_);
  setTabOrder(includeScreenshot_, includeLog_);
  setTabOrder(includeLog_, shot);
  setTabOrder(shot, log_);
  setTabOrder(log_, send_);
  setTabOrder(send_, close);
  close->setFocus();
  // This is the starting size; ShowErrorMessageDialog replaces it with the saved geometry when
  // there is one.
  resize(760, 520);
}

// Joins a running worker so its lambda never outlives the form it points to.
TErrorMessageForm::~TErrorMessageForm() { StopWorker(); }

// Sets cancel_ so report.Send can see it, then waits for the worker. With no worker it does
// nothing. Afterwards worker_ is not joinable, which SendFinished reads as an abandoned send.
void TErrorMessageForm::StopWorker() {
  if (!worker_.joinable()) return;
  cancel_ = true;
  worker_.join();
}

void TErrorMessageForm::done(int result) {
  // Closing abandons a send in progress; its answer is dropped.
  StopWorker();
  // Because the worker is stopped first, a SendFinished already queued finds worker_ not joinable
  // and returns.
  QDialog::done(result);
}

// All enabled states are set here. Everything is off while busy and stays off after a successful
// send, and the screenshot box also needs a screenshot file. For example, with busy false, sent_
// false and no screenshot, Send, the link and the log box are on and the screenshot box is off.
void TErrorMessageForm::SetBusy(bool busy) {
  send_->setEnabled(!busy && !sent_);
  link_->setEnabled(!busy && !sent_);
  includeScreenshot_->setEnabled(!busy && !sent_ && !screenshotFile_.empty());
  includeLog_->setEnabled(!busy && !sent_);
}

void TErrorMessageForm::StartSend(bool closeWhenSent) {
  // A click while a send runs, or after one succeeded, is ignored.
  if (worker_.joinable() || sent_) return;
  if (endpointBase_.empty()) {
    status_->setText(
        "Cannot send the report: no report address is set ([ExceptionReport] URL in config.ini).");
    return;
  }
  // The report is put together on the GUI thread from the boxes' states at this moment and then
  // moved into the worker, so the worker reads no widgets.
  TExceptionReport report(message_, systemInfo_);
  if (includeScreenshot_->isChecked() && !screenshotFile_.empty()) report.IncludeScreenshot(screenshotFile_);
  // Remembered so that SendFinished clears the log only when it went out with the report.
  bool logIncluded = includeLog_->isChecked();
  if (logIncluded) report.IncludeLog(TDebugHelper::GetLog());
  closeWhenSent_ = closeWhenSent;
  // Reset so that a flag left set by an earlier stop does not cancel this send at once.
  cancel_ = false;
  status_->setText(Q("Sending the report to " + TExceptionReport::ReportAddress(endpointBase_) + " ..."));
  SetBusy(true);
  // The worker reads endpointBase_ and cancel_ through this; endpointBase_ is not changed after
  // construction.
  worker_ = std::thread([this, report = std::move(report), logIncluded] {
    bool ok = true;
    std::string text;
    try {
      // An exception becomes ok=false with its text, and SendFinished shows that text in the
      // status line.
      text = report.Send(endpointBase_, 30, &cancel_);
    } catch (const std::exception& e) {
      ok = false;
      text = e.what();
    }
    // Queued to this object so SendFinished runs on the GUI thread; ok, text and logIncluded are
    // captured by value because the worker's locals end with it.
    QMetaObject::invokeMethod(
        this, [this, ok, text, logIncluded] { SendFinished(ok, text, logIncluded); }, Qt::QueuedConnection);
  });
}

void TErrorMessageForm::SendFinished(bool ok, const std::string& text, bool logIncluded) {
  if (!worker_.joinable()) return;  // abandoned by closing the dialog
  // The worker has already posted its result and only has to return, so this join ends promptly.
  worker_.join();
  if (ok) {
    sent_ = true;
    // Kept for Response(); ShowErrorMessageDialog opens it when TExceptionReport finds it
    // openable.
    response_ = text;
    // The log went out with the report: what follows starts afresh.
    if (logIncluded) TDebugHelper::ClearLog();
    status_->setText("The report was sent. Thank you.");
    SetBusy(false);
    // Only the link sets closeWhenSent_; accept goes through done, where the worker has already
    // been joined.
    if (closeWhenSent_) accept();
    return;
  }
  // On failure the error text is shown and the controls come back on; sent_ stays false, so the
  // user can try again.
  status_->setText(Q(text));
  SetBusy(false);
}

// Prefers the active window, and uses the fallback's top-level window only when no window is
// active and the fallback is visible.
bool CaptureActiveWindow(QWidget* fallback, const std::string& fileName) {
  QWidget* window = QApplication::activeWindow();
  if (!window && fallback && fallback->isVisible()) window = fallback->window();
  if (!window || !window->isVisible()) return false;
  QPixmap picture;
  QScreen* screen = window->screen();
  // grabWindow needs a native window handle; without one, picture stays null and the render below
  // is tried.
  if (screen && window->windowHandle()) picture = screen->grabWindow(window->winId());
  // Platforms that cannot read the screen back (Wayland) give nothing: render the window instead.
  if (picture.isNull()) picture = window->grab();
  if (picture.isNull()) return false;
  // Saved as JPEG at quality 70; the result is also false when the file cannot be written.
  return picture.save(Q(fileName), "JPG", 70);
}

void ShowErrorMessageDialog(QWidget* parent, const std::string& message) {
  std::string screenshot;
  std::string endpoint;
  // An exception here leaves endpoint empty if EndpointFromConfig had not yet returned, and clears
  // the screenshot path; the dialog is shown either way.
  try {
    std::string folder = AppDataFolder("Veltrastor");
    // Trimmed before the form sees it, because the form treats an empty endpoint as no report
    // address.
    endpoint = Trim(TExceptionReport::EndpointFromConfig(folder + "config.ini"));
    screenshot = folder + "screenshot.jpg";
    // A failed capture clears the path so the form shows "No screenshot"; a successful one
    // replaces the previous file at the same path.
    if (!CaptureActiveWindow(parent, screenshot)) screenshot.clear();
  } catch (const std::exception& e) {
    // No application data folder: the dialog shows the error without a screenshot, the debug
    // log it shows says why, and Send says that nothing can be sent.
    TLog::Global().Debug(std::string("Error Message: no screenshot and no report address: ") + e.what());
    screenshot.clear();
  }
  // Without an application object the report's info field is empty.
  std::string info = TApp::Exists() ? TApp::Instance().GetSystemInfo() : std::string();
  TErrorMessageForm form(message, screenshot, info, endpoint, parent);
  // store stays null when the settings cannot be opened or read, and that also skips saving
  // afterwards.
  TSettingsStore* store = nullptr;
  try {
    store = &TSettingsStore::Default();
    std::string geometry = store->ReadValue(kGeometryKey, kGeometryName);
    // An empty value, as on a first run, keeps the constructor's 760x520.
    if (!geometry.empty()) form.restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(geometry)));
  } catch (const std::exception& e) {
    TLog::Global().Debug(std::string("Error Message: size and position not read: ") + e.what());
    store = nullptr;
  }
  // Modal; it returns after Close, after the window's own close button, or after a successful send
  // started from the link.
  form.exec();
  if (store) {
    try {
      // Saved as base64 text whatever the outcome of sending.
      store->WriteValue(kGeometryKey, kGeometryName, form.saveGeometry().toBase64().toStdString());
    } catch (const std::exception& e) {
      // Size and position are a convenience; an unwritable settings file must not hide the error.
      TLog::Global().Debug(std::string("Error Message: size and position not kept: ") + e.what());
    }
  }
  // Response() is empty when nothing was sent and goes through the same test; only an answer
  // judged openable is trimmed and opened.
  if (TExceptionReport::IsOpenableResponse(form.Response()))
    QDesktopServices::openUrl(QUrl(Q(Trim(form.Response()))));
}

}  // namespace veltrastor::ui
