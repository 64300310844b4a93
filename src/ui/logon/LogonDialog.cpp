/*
 * Builds the two-sided logon dialog, where each factory gets a tab with the logon form made for
 * its database kind, or a label page when that kind has no form. Ok goes through accept, which
 * asks CheckBothLoggedOn whether both sides are connected. If not, it switches to the tab that
 * check names and shows its message in a box that does not block the event loop. Every way of
 * closing passes through done, which saves the window geometry to the source side's settings store
 * and stops running connect attempts. The constructor reads that geometry back. ShowLogon runs the
 * dialog modally and reports BothConnected afterwards.
 */
#include "ui/logon/LogonDialog.h"

#include <QByteArray>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/Log.h"
#include "db/DBLogon.h"
#include "db/DBLogonOption.h"
#include "db/DBObjectFactory.h"
#include "db/LogonFormRules.h"
#include "platform/SettingsStore.h"
#include "ui/QtText.h"
#include "ui/logon/DBLogonForm.h"

namespace veltrastor::ui {

namespace {

// Settings key and value name under which the dialog's geometry is stored; the constructor reads
// and done writes the same pair.
const std::string kWindowsKey = std::string(kRegistryKey) + "\\Windows";
constexpr const char* kGeometryName = "LogonDialog";

// The kind is normalized before the lookup, and the result is used both in the tab captions and in
// the messages of the logon check.
QString ProviderOf(const TDBObjectFactory& f) { return Q(ProviderNameOf(NormalizeDBKind(f.GetDBKind()))); }

// The side's form, or a plain page that says why there is none.
TDBLogonForm* MakeSide(QTabWidget* tabs, TDBObjectFactory& factory, const std::string& role, const char* pageName,
                       const QString& caption) {
  // The form is created with the tab widget as its Qt parent, so releasing it from the unique_ptr
  // leaves its lifetime to that parent tree.
  auto form = CreateLogonForm(factory.GetDBKind(), tabs);
  TDBLogonForm* f = form.release();  // the tab widget owns it from here
  // A side without a form still gets exactly one tab, so the source stays on the first tab and the
  // target on the second. The null return makes accept and BothConnected treat that side as not
  // connected.
  if (!f) {
    auto* page = new QLabel(QObject::tr("There is no logon form for databases of kind %1.")
                                .arg(Q(factory.GetDBKind())),
                            tabs);
    page->setObjectName(pageName);
    tabs->addTab(page, caption);
    return nullptr;
  }
  f->setObjectName(QString(pageName));
  f->SetLogon(factory.GetLogon(), role);
  f->SetFormUseMode(TFormUseMode::fumMultiLogon);
  tabs->addTab(f, caption);
  return f;
}

}  // namespace

TOstrevinLogonForm::TOstrevinLogonForm(QWidget* parent, TDBObjectFactory& source, TDBObjectFactory& target)
    : QDialog(parent), sourceFactory_(source), targetFactory_(target) {
  setObjectName("OstrevinLogonForm");
  setWindowTitle("Veltrastor Logon");
  tabs_ = new QTabWidget(this);
  tabs_->setObjectName("pgcDatabases");
  // False when the same factory is passed for both sides; LogonRole gets this for each side.
  const bool differ = &source != &target;
  source_ = MakeSide(tabs_, source, LogonRole(true, differ), "tshSource", ProviderOf(source) + " (Source)");
  target_ = MakeSide(tabs_, target, LogonRole(false, differ), "tshTarget", ProviderOf(target) + " (Target)");

  auto* buttons = new QDialogButtonBox(this);
  buttons->setObjectName("bbxLogon");
  // A custom button with AcceptRole emits accepted, which reaches the accept override below rather
  // than closing directly.
  QPushButton* ok = buttons->addButton(tr("Ok"), QDialogButtonBox::AcceptRole);
  ok->setObjectName("btnOk");
  ok->setDefault(true);
  QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
  cancel->setObjectName("btnCancel");
  QPushButton* help = buttons->addButton(QDialogButtonBox::Help);
  help->setObjectName("btnLogonHelp");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(help, &QPushButton::clicked, this, [this] { OpenHelp(); });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_, 1);
  layout->addWidget(buttons);
  // The default size comes first, so a restored geometry overrides it and an empty saved value
  // leaves it in place.
  resize(480, 440);
  try {
    const std::string saved =
        source.GetLogon().GetLogonOption().Store().ReadValue(kWindowsKey, kGeometryName);
    // The stored text is the base64 of saveGeometry from done.
    if (!saved.empty()) restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(saved)));
  } catch (const std::exception& e) {
    TLog::Global().Debug("The logon dialog's size is not read: " + std::string(e.what()));
  }
}

TOstrevinLogonForm::~TOstrevinLogonForm() = default;

// A null form, meaning no form for that kind, counts as not connected.
bool TOstrevinLogonForm::BothConnected() const {
  return source_ && target_ && source_->IsConnected() && target_->IsConnected();
}

void TOstrevinLogonForm::accept() {
  TLogonDialogCheck check = CheckBothLoggedOn(source_ && source_->IsConnected(), ProviderOf(sourceFactory_).toStdString(),
                                              target_ && target_->IsConnected(),
                                              ProviderOf(targetFactory_).toStdString());
  if (check.Ok()) {
    QDialog::accept();
    return;
  }
  tabs_->setCurrentIndex(check.Tab);
  // open() rather than exec() keeps the event loop running, so connect jobs go on;
  // WA_DeleteOnClose frees the box, and the dialog itself stays open.
  auto* box = new QMessageBox(QMessageBox::Information, "Veltrastor Logon", Q(check.Message), QMessageBox::Ok, this);
  box->setObjectName("msgLogonCheck");
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

void TOstrevinLogonForm::done(int result) {
  try {
    // Written on Ok, Cancel and Escape alike, since accept and reject both end here.
    sourceFactory_.GetLogon().GetLogonOption().Store().WriteValue(kWindowsKey, kGeometryName,
                                                                  saveGeometry().toBase64().toStdString());
  } catch (const std::exception& e) {
    TLog::Global().Debug("The logon dialog's size is not kept: " + std::string(e.what()));
  }
  // Attempts still running are stopped (their forms go with the dialog).
  for (TDBLogonForm* f : {source_, target_})
    if (f) f->StopConnecting();
  QDialog::done(result);
}

void TOstrevinLogonForm::OpenHelp() {
  // The help page is chosen from the current tab's caption, i.e. the provider name followed by "
  // (Source)" or " (Target)".
  QDesktopServices::openUrl(HelpPageUrl(LogonHelpPage(tabs_->tabText(tabs_->currentIndex()).toStdString())));
}

// The exec result is ignored: Cancel after both sides are connected still returns true, and Ok is
// only reachable once both are.
bool ShowLogon(QWidget* parent, TDBObjectFactory& source, TDBObjectFactory& target) {
  TOstrevinLogonForm dialog(parent, source, target);
  dialog.exec();
  return dialog.BothConnected();
}

}  // namespace veltrastor::ui
