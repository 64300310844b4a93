// The "Error Message" dialog of the desktop program: an unexpected error in a few words, the
// recent debug log and a screenshot of the window that was active, and a way to send them to
// the maker's report endpoint (TExceptionReport). Sending runs on a thread of its own and
// comes back to the dialog; closing the dialog cancels a send within a second. GUI thread only.
#pragma once

#include <QDialog>
#include <atomic>
#include <string>
#include <thread>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace veltrastor::ui {

class TErrorMessageForm : public QDialog {
  Q_OBJECT
 public:
  // `screenshotFile` empty: there is no screenshot. `endpointBase` empty: no report address is
  // configured, and Send says so. `systemInfo` goes into the report's "info" field.
  TErrorMessageForm(std::string message, std::string screenshotFile, std::string systemInfo,
                    std::string endpointBase, QWidget* parent = nullptr);
  ~TErrorMessageForm() override;

  // The endpoint's answer to the report sent from this dialog; empty when none was sent.
  const std::string& Response() const { return response_; }
  bool Sending() const { return worker_.joinable(); }

  void done(int result) override;

 private:
  void StartSend(bool closeWhenSent);
  void SendFinished(bool ok, const std::string& text, bool logIncluded);
  void StopWorker();
  void SetBusy(bool busy);

  std::string message_;
  std::string screenshotFile_;
  std::string systemInfo_;
  std::string endpointBase_;
  std::string response_;
  bool closeWhenSent_ = false;
  bool sent_ = false;
  std::atomic<bool> cancel_{false};
  std::thread worker_;

  QCheckBox* includeScreenshot_;
  QCheckBox* includeLog_;
  QPlainTextEdit* log_;
  QLabel* link_;
  QLabel* status_;
  QPushButton* send_;
};

// Captures the active window (else `fallback`'s window, when shown) from the screen into
// `fileName` as JPEG (quality 70). False when there is no such window or nothing could be
// captured or written.
bool CaptureActiveWindow(QWidget* fallback, const std::string& fileName);

// Takes the screenshot, then shows the dialog modally over `parent` (may be null) for the
// error `message`; afterwards opens the endpoint's answer when it is a web address.
void ShowErrorMessageDialog(QWidget* parent, const std::string& message);

}  // namespace veltrastor::ui
