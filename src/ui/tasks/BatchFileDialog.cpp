/*
 * The dialog takes its starting options from the creator, then builds one row per file (label,
 * edit, browse button) and one read-only panel per database's logon parameters. OK and "Create &&
 * Schedule Task" both go through Create, which copies the three edit texts into options_,
 * validates them and writes the batch file. Only when Create succeeds does OK open the new file,
 * or the other button hand it to the schedule callback, and both then accept. Choosing a session
 * file re-derives the log and batch names through the creator.
 */
#include "ui/tasks/BatchFileDialog.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "db/LogonOption.h"
#include "platform/Errors.h"
#include "ui/QtText.h"
#include "ui/tasks/TaskListForm.h"
#include "ui/tasks/TaskScreens.h"

namespace veltrastor::ui {

TLogonBatchFileCreateDlg::TLogonBatchFileCreateDlg(TLogonBatchFileCreator& creator, QWidget* parent)
    : QDialog(parent), creator_(creator), options_(creator.NewOptions()) {
  setObjectName("LogonBatchFileCreateDlg");
  setWindowTitle("Create Batch File");
  auto* layout = new QVBoxLayout(this);

  auto* files = new QGridLayout;
  // One entry per file row: save picks a save dialog over an open dialog, and edit is where the
  // loop stores the created line edit, so the member pointers are set here.
  struct Row {
    const char* label;
    const char* name;
    const char* filter;
    bool save;
    QLineEdit** edit;
  } rows[] = {
      {"&Session File", "edtSessionFile",
       "Veltrastor Sessions (*.uld *.ulq *.uls *.ula);;All Files (*)", false, &session_},
      {"&Log File", "edtLogFile", "Log files (*.log);;All Files (*)", true, &log_},
      {"&Batch File", "edtBatchFile", "Batch files (*.sh);;All Files (*)", true, &batch_},
  };
  int r = 0;
  for (const Row& row : rows) {
    auto* label = new QLabel(row.label, this);
    auto* edit = new QLineEdit(this);
    edit->setObjectName(row.name);
    label->setBuddy(edit);
    auto* browse = new QToolButton(this);
    // For example, "edtLogFile" gives the browse button the name "btnLogFile" and the accessible
    // name "Choose the Log File".
    browse->setObjectName(QString(row.name).replace("edt", "btn"));
    browse->setText("...");
    browse->setAccessibleName(QString("Choose the ") + QString(row.label).remove('&'));
    files->addWidget(label, r, 0);
    files->addWidget(edit, r, 1);
    files->addWidget(browse, r, 2);
    *row.edit = edit;
    // filter and save are copied into the lambda because the rows array is local to the
    // constructor and no longer exists when a button is clicked.
    const QString filter = row.filter;
    const bool save = row.save;
    connect(browse, &QToolButton::clicked, this, [this, edit, filter, save] {
      const QString file = save ? QFileDialog::getSaveFileName(this, windowTitle(), edit->text(), filter)
                                : QFileDialog::getOpenFileName(this, windowTitle(), edit->text(), filter);
      if (file.isEmpty()) return;
      // A chosen session file goes through SetSessionFile, which also overwrites the log and batch
      // fields; the other two fields take the chosen path unchanged.
      if (edit == session_) SetSessionFile(S(file));
      else edit->setText(file);
    });
    ++r;
  }
  files->setColumnStretch(1, 1);
  layout->addLayout(files);

  // What the unattended run logs on with, as the logon options give it.
  auto panel = [this, layout](const char* name, const char* labelName, TLogonOption* option, const char* role,
                              QLabel** params) {
    auto* box = new QGroupBox(this);
    box->setObjectName(name);
    auto* bl = new QVBoxLayout(box);
    *params = new QLabel(box);
    (*params)->setObjectName(labelName);
    (*params)->setWordWrap(true);
    (*params)->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bl->addWidget(*params);
    // Without a logon option the box is still added to the layout but hidden; an empty type name
    // leaves the box untitled, otherwise the title is the type name followed by the role text.
    if (option) {
      const std::string kind = option->GetDBTypeName();
      if (!kind.empty()) box->setTitle(Q(kind + role));
      (*params)->setText(Q(HidePasswordInParams(option->GetCmdLineParams())));
    } else {
      box->setVisible(false);
    }
    layout->addWidget(box);
    return box;
  };
  sourceBox_ = panel("grpSourceDB", "lblSourceParams", creator.SourceLogonOption(), " (Source DB)", &sourceParams_);
  targetBox_ = panel("grpTargetDB", "lblTargetParams", creator.TargetLogonOption(), " (Target DB)", &targetParams_);
  layout->addStretch(1);

  auto* buttons = new QHBoxLayout;
  auto* schedule = new QPushButton("Create && Schedule &Task", this);
  schedule->setObjectName("btnCreateAndSchedule");
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("btnOK");
  ok->setDefault(true);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("btnCancel");
  buttons->addWidget(schedule);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &TLogonBatchFileCreateDlg::Ok);
  connect(schedule, &QPushButton::clicked, this, &TLogonBatchFileCreateDlg::CreateAndSchedule);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  // By default the task list window is opened modally with a new task for the batch file;
  // assigning this member changes what CreateAndSchedule does.
  this->schedule = [](QWidget* parent, const std::string& batchFile) {
    TTaskListForm form(parent);
    form.NewTaskFor(batchFile);
    form.exec();
  };
  resize(600, 360);
  KeepWindowGeometry(*this);
}

void TLogonBatchFileCreateDlg::SetSessionFile(const std::string& sessionFile) {
  // All three fields are replaced by the creator's preset for this session file.
  const TLogonBatchOptions preset = creator_.NewOptions(sessionFile);
  session_->setText(Q(preset.SessionFile));
  log_->setText(Q(preset.LogFile));
  batch_->setText(Q(preset.BatchFile));
}

void TLogonBatchFileCreateDlg::Warn(const QString& text, QWidget* focus) {
  QMessageBox box(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
  box.setObjectName("msgBatchFile");
  box.exec();
  if (focus) focus->setFocus();
}

bool TLogonBatchFileCreateDlg::Create() {
  options_.SessionFile = S(session_->text());
  options_.LogFile = S(log_->text());
  options_.BatchFile = S(batch_->text());
  if (!options_.Validate()) {
    QWidget* focus = nullptr;
    // Focus goes to the field that the validation message names, matched by its exact text; any
    // other message leaves the focus where it is.
    if (options_.Message == "Please enter sessoin file name.") focus = session_;
    else if (options_.Message == "Please enter log file name.") focus = log_;
    else if (options_.Message == "Please enter batch file name.") focus = batch_;
    Warn(Q(options_.Message), focus);
    return false;
  }
  try {
    // An empty program member writes the running executable's path into the batch file; a write
    // error is shown and focus goes to the batch file field.
    WriteBatchFile(options_, program.empty() ? RunningProgramPath() : program);
  } catch (const Error& e) {
    Warn(Q(e.what()), batch_);
    return false;
  }
  return true;
}

void TLogonBatchFileCreateDlg::Ok() {
  if (!Create()) return;
  QMessageBox box(QMessageBox::Information, windowTitle(), Q("File " + options_.BatchFile + " Created."),
                  QMessageBox::Ok, this);
  box.setObjectName("msgBatchFileCreated");
  box.exec();
  // After the confirmation the new batch file is passed to the desktop's default handler for its
  // type, then the dialog closes as accepted.
  QDesktopServices::openUrl(QUrl::fromLocalFile(Q(options_.BatchFile)));
  accept();
}

void TLogonBatchFileCreateDlg::CreateAndSchedule() {
  if (!Create()) return;
  // With an empty schedule callback nothing is scheduled, but the dialog still accepts because the
  // file has already been written.
  if (schedule) schedule(this, options_.BatchFile);
  accept();
}

bool ShowBatchFileDialog(TLogonBatchFileCreator& creator, const std::string& sessionFile, QWidget* parent) {
  TLogonBatchFileCreateDlg dlg(creator, parent);
  // An empty session file presets nothing; the result is true only when OK or "Create && Schedule
  // Task" wrote the file.
  if (!sessionFile.empty()) dlg.SetSessionFile(sessionFile);
  return dlg.exec() == QDialog::Accepted;
}

}  // namespace veltrastor::ui
