/*
 * Builds the DBF kind's logon form on the shared base form. It creates the DBF inputs and lays
 * them out with the base's recent list and connect row. It maps those inputs to and from a
 * TDBFDBLogonOption. ShowOption and ReadOption mirror each other field by field, so a change to
 * how one field is stored must be made in both. ConnectionChanged refills the recent list and, for
 * the "Dest" role, forces the Visual FoxPro format. ValidateInput checks only the folder before
 * the base starts a connect.
 */
#include "ui/logon/DBFLogonForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "dbf/DbfCodePages.h"
#include "dbf/source/DBFDBLogonOption.h"
#include "platform/Errors.h"
#include "platform/Text.h"

namespace veltrastor::ui {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
// Every text field read into the option goes through here, so leading and trailing blanks never
// reach the stored option.
std::string S(const QString& s) { return Trim(s.toStdString()); }

// Both ShowOption and ReadOption pass through this cast. An option of another kind raises
// CastError naming its real class instead of being treated as a DBF option.
TDBFDBLogonOption& AsDbf(TDBLogonOption& option) {
  auto* d = dynamic_cast<TDBFDBLogonOption*>(&option);
  if (!d) throw CastError("Cast Error: TDBLogonOption to TDBFDBLogonOption, Real type: " + option.ClassName());
  return *d;
}

// Sets the object name, which FindRequiredComponent and tests look up, and the accessible name in
// one expression, returning the same widget.
template <class W>
W* Named(W* w, const char* name, const QString& accessible) {
  w->setObjectName(name);
  w->setAccessibleName(accessible);
  return w;
}

}  // namespace

TDBFLogonForm::TDBFLogonForm(QWidget* parent) : TDBLogonForm(parent) {
  setObjectName("DBFLogonForm");
  setWindowTitle("Logon - Veltrastor");

  auto* inputs = new QWidget(this);
  path_ = Named(new QLineEdit(inputs), "edtDbfPath", "DBF Path");
  browse_ = Named(new QToolButton(inputs), "btnBrowseDbfPath", "Browse for the DBF folder");
  browse_->setText("...");
  browse_->setToolTip(tr("Choose the folder of the DBF tables"));
  format_ = Named(new QComboBox(inputs), "cbbDBFFormat", "DBF Format");
  for (const auto& item : DbfFormatListItems()) format_->addItem(Q(item));
  format_->setCurrentIndex(0);
  codePage_ = Named(new QComboBox(inputs), "cbbCodePage", "Code Page");
  // This entry's data is an empty string, so choosing it stores an empty CodePage. It is the
  // combo's index 0, the fallback ShowOption uses.
  codePage_->addItem(tr("From each table"), QString());
  // The loop starts at 1, so enum value 0 gets no entry of its own.
  for (int i = 1; i < kDBFCodePageCount; ++i) {
    const auto cp = static_cast<TDBFCodePage>(i);
    const std::string name(CodePageName(cp));
    // The shown text drops the name's first two characters and appends the number when
    // CodePageNumber is nonzero. The full name stays as item data for findData and ReadOption.
    QString text = Q(name.substr(2));
    if (int n = CodePageNumber(cp)) text += QString(" (%1)").arg(n);
    codePage_->addItem(text, Q(name));
  }
  user_ = Named(new QLineEdit(inputs), "edtUsername", "Username");
  password_ = Named(new QLineEdit(inputs), "edtPassword", "Password");
  password_->setEchoMode(QLineEdit::Password);
  useUnicode_ = Named(new QCheckBox(tr("Use &Unicode"), inputs), "chkUseUnicode", "Use Unicode");
  useUnicode_->setChecked(true);
  savePassword_ = Named(new QCheckBox(tr("&Save Password"), inputs), "chkSavePassword", "Save Password");

  auto* pathRow = new QHBoxLayout();
  pathRow->setContentsMargins(0, 0, 0, 0);
  pathRow->addWidget(path_, 1);
  pathRow->addWidget(browse_);
  // Setting the buddy makes each label's & mnemonic move the focus to its field.
  auto label = [inputs](const QString& text, const char* name, QWidget* buddy) {
    auto* l = new QLabel(text, inputs);
    l->setObjectName(name);
    l->setBuddy(buddy);
    return l;
  };
  auto* form = new QFormLayout(inputs);
  form->setContentsMargins(0, 0, 0, 0);
  // The base constructor has already created these widgets, and the layout on inputs takes them in
  // alongside the DBF fields.
  form->addRow(recentLabel_, recentBox_);
  form->addRow(label(tr("DBF &Path"), "lblPath", path_), pathRow);
  form->addRow(label(tr("DBF &Format"), "lblDBFFormat", format_), format_);
  form->addRow(label(tr("Code Pa&ge"), "lblCodePage", codePage_), codePage_);
  form->addRow(label(tr("User&name"), "lbUsername", user_), user_);
  form->addRow(label(tr("Pass&word"), "lbPassword", password_), password_);
  form->addRow(QString(), useUnicode_);
  form->addRow(QString(), savePassword_);
  // Hands the whole block, recent list included, to the base, which disables it while a job of the
  // logon runs.
  SetInputArea(inputs);

  // The connect button, status label and help button also come from the base.
  auto* connectRow = new QHBoxLayout();
  connectRow->addWidget(connectButton_);
  connectRow->addWidget(statusLabel_, 1);
  connectRow->addWidget(helpButton_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(inputs);
  layout->addStretch(1);
  layout->addLayout(connectRow);

  connect(browse_, &QToolButton::clicked, this, [this] { Browse(); });
  // The tab chain follows the visual order top to bottom and ends on the base's connect button.
  setTabOrder(recentBox_, path_);
  setTabOrder(path_, browse_);
  setTabOrder(browse_, format_);
  setTabOrder(format_, codePage_);
  setTabOrder(codePage_, user_);
  setTabOrder(user_, password_);
  setTabOrder(password_, useUnicode_);
  setTabOrder(useUnicode_, savePassword_);
  setTabOrder(savePassword_, connectButton_);
  resize(384, 232);
}

void TDBFLogonForm::Browse() {
  // The dialog is opened non-modally and deletes itself on close, so the chosen folder arrives
  // through fileSelected rather than a return value.
  auto* dialog = new QFileDialog(window(), tr("DBF Path"), path_->text().trimmed());
  dialog->setObjectName("dlgBrowseDbfPath");
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& folder) {
    // A selection with no folder leaves the path as it was.
    if (!folder.isEmpty()) path_->setText(folder);
  });
  dialog->open();
}

void TDBFLogonForm::ConnectionChanged() {
  // The base's steps are repeated here rather than called, and nothing happens before a logon is
  // bound.
  if (!Logon()) return;
  // Filled first, so the Dest override below replaces the format that the selected recent entry
  // just showed.
  FillRecentList();
  // New tables on the target side are written as Visual FoxPro tables.
  if (Role() == "Dest") format_->setCurrentIndex(FormatListIndex("dfVisualFoxPro"));
  ShowState();
}

bool TDBFLogonForm::ValidateInput() {
  // The typed path is checked as is. On a problem the message box opens and the focus goes to the
  // path field.
  TFieldProblem p = CheckDbfFolder(path_->text().toStdString());
  if (p.Ok()) return true;
  ShowInputProblem(Q(p.Message), path_);
  return false;
}

void TDBFLogonForm::ShowOption(TDBLogonOption& option) {
  auto& o = AsDbf(option);
  user_->setText(Q(o.Username));
  path_->setText(Q(o.Database));
  password_->setText(Q(o.Password));
  savePassword_->setChecked(o.SavePassword);
  format_->setCurrentIndex(FormatListIndex(o.DBFFormat));
  const int cp = codePage_->findData(Q(o.CodePage));
  // A code page that no item carries falls back to index 0, "From each table".
  codePage_->setCurrentIndex(cp < 0 ? 0 : cp);
  // Checked only when the stored text, trimmed, matches "True" through SameText. Anything else,
  // including empty, unchecks it.
  useUnicode_->setChecked(SameText(Trim(o.UseUnicode), "True"));
}

void TDBFLogonForm::ReadOption(TDBLogonOption& option) {
  auto& o = AsDbf(option);
  o.Username = S(user_->text());
  o.Password = S(password_->text());
  o.Database = S(path_->text());
  o.SavePassword = savePassword_->isChecked();
  // With no selection (index -1), StoredFormatName gets an empty name. Otherwise the displayed
  // text is turned back into the stored name.
  o.DBFFormat = StoredFormatName(format_->currentIndex() < 0 ? std::string() : format_->currentText().toStdString());
  // This is the full code-page name from the item data, or empty for "From each table".
  o.CodePage = codePage_->currentData().toString().toStdString();
  o.UseUnicode = useUnicode_->isChecked() ? "True" : "False";
}

}  // namespace veltrastor::ui
