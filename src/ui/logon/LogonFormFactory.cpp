// The logon forms by kind. They are kept out of the core's class registry on purpose: the
// core builds its logon objects (and would build their forms) when the application starts,
// before the Qt application object exists, and a form owned by a logon object would live
// outside the parent tree of the windows that show it. The desktop program makes a form when
// a window shows one, under the same qualified class names the registry would use.
#include <functional>
#include <map>
#include <QDialog>
#include <QDialogButtonBox>
#include <QVBoxLayout>

#include "app/RttiUtil.h"
#include "db/DBLogon.h"
#include "ui/logon/DBFLogonForm.h"
#include "ui/logon/MysqlLogonForm.h"

namespace veltrastor::ui {

namespace {

using Creator = std::function<std::unique_ptr<TDBLogonForm>(QWidget*)>;

const std::map<std::string, Creator>& Creators() {
  static const std::map<std::string, Creator> creators = {
      {"UMysqlLogonForm.TMysqlLogonForm", [](QWidget* p) { return std::make_unique<TMysqlLogonForm>(p); }},
      {"UDBFLogonForm.TDBFLogonForm", [](QWidget* p) { return std::make_unique<TDBFLogonForm>(p); }},
  };
  return creators;
}

}  // namespace

std::unique_ptr<TDBLogonForm> CreateLogonForm(const std::string& kind, QWidget* parent) {
  auto it = Creators().find(QualifiedClassName(kind, "LogonForm"));
  if (it == Creators().end()) return nullptr;
  return it->second(parent);
}

bool ShowLogonForm(QWidget* parent, TDBLogon& logon, const std::string& role, TFormUseMode mode) {
  QDialog dialog(parent);
  dialog.setObjectName("dlgLogonForm");
  auto form = CreateLogonForm(logon.Kind(), &dialog);
  if (!form) return false;
  TDBLogonForm* f = form.release();  // owned by the dialog from here
  f->SetLogon(logon, role);
  f->SetFormUseMode(mode);
  dialog.setWindowTitle(f->windowTitle());
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(f, 1);
  layout->addWidget(buttons);
  dialog.exec();
  return f->IsConnected();
}

}  // namespace veltrastor::ui
