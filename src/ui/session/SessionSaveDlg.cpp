/*
 * A dialog that asks where to save a convert session. Execute first runs Prepare, which loads the
 * session's filter, default extension, file name and description, and then runs the dialog
 * modally. OK and the batch button both go through Confirm, which normalizes the typed name and
 * sets the choice only on success. Execute therefore returns a choice only when the dialog was
 * accepted that way. The geometry is restored at construction and saved in done on every exit.
 */
#include "ui/session/SessionSaveDlg.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/SettingsStore.h"
#include "platform/Text.h"
#include "session/ConvertSession.h"
#include "ui/main/WindowGeometry.h"

namespace veltrastor::ui {

TSessionSaveDlg::TSessionSaveDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("SessionSaveDlg");
  setWindowTitle("Save Session");
  setSizeGripEnabled(true);

  description_ = new QLabel(this);
  description_->setObjectName("lblDescription");
  description_->setWordWrap(true);
  description_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* fileLabel = new QLabel("Session &File:", this);
  file_ = new QLineEdit(this);
  file_->setObjectName("edtSessionFile");
  file_->setAccessibleName("Session File");
  fileLabel->setBuddy(file_);
  file_->setMinimumWidth(fontMetrics().averageCharWidth() * 50);
  browse_ = new QPushButton("&Browse...", this);
  browse_->setObjectName("btnBrowse");
  // Keeping Browse and the other buttons off auto-default leaves Enter in the edit with OK.
  browse_->setAutoDefault(false);
  connect(browse_, &QPushButton::clicked, this, &TSessionSaveDlg::Browse);

  ok_ = new QPushButton("OK", this);
  ok_->setObjectName("btnOK");
  ok_->setDefault(true);
  batch_ = new QPushButton("Save && Make Batch File", this);
  batch_->setObjectName("btnSaveAndMakeBatch");
  batch_->setAccessibleName("Save and Make Batch File");
  batch_->setAutoDefault(false);
  // The batch button stays hidden until SetMakeBatchFileHook receives a non-empty hook.
  batch_->setVisible(false);
  cancel_ = new QPushButton("Cancel", this);
  cancel_->setObjectName("btnCancel");
  cancel_->setAutoDefault(false);
  connect(ok_, &QPushButton::clicked, this, [this] { Confirm(false); });
  connect(batch_, &QPushButton::clicked, this, [this] { Confirm(true); });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(fileLabel);
  fileRow->addWidget(file_, 1);
  fileRow->addWidget(browse_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(batch_);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(description_);
  layout->addLayout(fileRow);
  layout->addStretch(1);
  layout->addLayout(buttons);
  setTabOrder(file_, browse_);
  setTabOrder(browse_, ok_);
  setTabOrder(ok_, batch_);
  setTabOrder(batch_, cancel_);
  RestoreWindowGeometry(*this, TSettingsStore::Default());
}

// Accept, reject, Escape and closing the window all end in done, so the geometry is saved every
// time.
void TSessionSaveDlg::done(int result) {
  SaveWindowGeometry(*this, TSettingsStore::Default());
  QDialog::done(result);
}

void TSessionSaveDlg::SetMakeBatchFileHook(std::function<void(const std::string&)> hook) {
  hook_ = std::move(hook);
  // Passing an empty function hides the button again.
  batch_->setVisible(static_cast<bool>(hook_));
}

void TSessionSaveDlg::MakeBatchFile(const std::string& sessionFile) {
  if (hook_) hook_(sessionFile);
}

void TSessionSaveDlg::Prepare(TConvertSession& session) {
  // Clearing the previous choice keeps a reused dialog from returning a stale result when a later
  // run is cancelled.
  choice_.reset();
  filter_ = session.Filter;
  defaultExt_ = session.DefaultExt;
  file_->setText(QString::fromStdString(session.FileName));
  description_->setText(
      QString::fromStdString("Save Session (" + ReplaceAll(session.Describe(), "\r\n", "  ") + ")"));
  file_->setFocus();
}

std::optional<TSessionSaveChoice> TSessionSaveDlg::Execute(TConvertSession& session) {
  Prepare(session);
  if (exec() != QDialog::Accepted) return std::nullopt;
  // Only Confirm calls accept, and it sets choice_ first, so an accepted run always carries a
  // choice.
  return choice_;
}

void TSessionSaveDlg::Confirm(bool makeBatch) {
  std::string error;
  // A non-empty error marks failure, whatever name is returned.
  const std::string name = NormalizeSessionFileName(file_->text().toStdString(), defaultExt_, error);
  if (!error.empty()) {
    // The warning opens window-modal through open() and deletes itself when closed. The save
    // dialog stays up, and on finish the edit gets focus with its text selected for correction.
    auto* box = new QMessageBox(QMessageBox::Warning, "Save Session", QString::fromStdString(error), QMessageBox::Ok, this);
    box->setObjectName("msgSessionSave");
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this] {
      file_->setFocus();
      file_->selectAll();
    });
    box->open();
    return;
  }
  file_->setText(QString::fromStdString(name));
  // The flag only records which button was used. Calling MakeBatchFile with the name is left to
  // the caller.
  choice_ = TSessionSaveChoice{name, makeBatch};
  accept();
}

void TSessionSaveDlg::Browse() {
  QFileDialog dialog(this, "Save Session");
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  const auto bar = filter_.find('|');
  // Only the text before "|" is passed to Qt, so "Session(*.uld)|*.uld" becomes "Session(*.uld)".
  const std::string filter = bar == std::string::npos ? filter_ : filter_.substr(0, bar);
  if (!filter.empty()) dialog.setNameFilter(QString::fromStdString(filter));
  // Qt appends this suffix when the chosen name has none.
  dialog.setDefaultSuffix(QString::fromStdString(defaultExt_));
  if (!file_->text().isEmpty()) dialog.selectFile(file_->text());
  // A cancelled dialog or an empty selection leaves the edit unchanged.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  file_->setText(dialog.selectedFiles().first());
}

}  // namespace veltrastor::ui
