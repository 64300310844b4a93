// The "Database Information" dialog: a tool bar with "Close" and "Copy" over one page " Info"
// with a read-only text of each connected side: "[Source DB]" (then "[Target DB]"), "DB Type: "
// with the side's kind, "Version: " with the server's full version text, the connection, the
// database, its table and view counts and the bytes its tables take (FormatDBInformation). A
// side that is not connected adds nothing. The figures are read when the dialog is made, on
// catalogue threads (TCatalogWorker); until they are in, the page says so. A side whose
// figures cannot be read says why in its place. "Copy" puts the whole text on the clipboard.
// Its size and position are kept in the settings store. GUI thread.
#pragma once

#include <QDialog>
#include <string>

class QPlainTextEdit;

namespace veltrastor {
class TDBObjectFactory;
}

namespace veltrastor::ui {

class TCatalogWorker;

class TDBInfoDlg : public QDialog {
  Q_OBJECT
 public:
  // The factories are borrowed; either may be null (not logged on).
  TDBInfoDlg(TDBObjectFactory* source, TDBObjectFactory* target, QWidget* parent = nullptr);
  ~TDBInfoDlg() override;

  // The text as shown (lines joined by CR LF) once every figure is in.
  QString Text() const;
  bool Reading() const;

 signals:
  // Every figure is in (or has failed).
  void filled();

 protected:
  void done(int result) override;

 private:
  void Show();

  std::string sides_[2];  // the text of each side, once read
  int pending_ = 0;
  QPlainTextEdit* memo_;
  TCatalogWorker* worker_;
};

}  // namespace veltrastor::ui
