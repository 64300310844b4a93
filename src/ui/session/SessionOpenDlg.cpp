#include "ui/session/SessionOpenDlg.h"

#include <QFileDialog>
#include <memory>

#include "app/GlobalStores.h"
#include "platform/SettingsStore.h"
#include "session/SessionObjectFactory.h"

namespace veltrastor::ui {

namespace {

// The kinds in the order of the open dialog's filters.
constexpr const char* kKinds[] = {"TableToTable", "QueryToTable", "TableSetToTable", "TableSetToTableSet"};

// The application's session object factory; one of our own where none is published (tools,
// tests that need only the kinds' settings).
TConvertSessionObjectFactory& Factory() {
  if (auto* f = dynamic_cast<TConvertSessionObjectFactory*>(ConvertGlobalStore::SessionObjectFactory())) return *f;
  static auto* own = [] {
    RegisterSessionClasses();
    return new TOstrevinSessionObjectFactory();
  }();
  return *own;
}

bool IsKind(const std::string& convertType) {
  for (const char* k : kKinds)
    if (convertType == k) return true;
  return false;
}

// "Import From Table Session(*.uld)|*.uld" -> "Import From Table Session(*.uld)": the text
// before "|" already names the pattern in parentheses, which is what Qt reads.
QString QtFilter(const std::string& filter) {
  const auto bar = filter.find('|');
  return QString::fromStdString(bar == std::string::npos ? filter : filter.substr(0, bar));
}

}  // namespace

QStringList SessionFileFilters(const std::string& convertType) {
  QStringList filters;
  TConvertSessionObjectFactory& factory = Factory();
  if (IsKind(convertType)) {
    filters << QtFilter(factory.FileSetting(convertType).Filter);
    return filters;
  }
  for (const char* k : kKinds) filters << QtFilter(factory.FileSetting(k).Filter);
  return filters;
}

QFileDialog* NewSessionOpenDialog(QWidget* parent, const std::string& convertType) {
  auto* dialog = new QFileDialog(parent, "Open Session");
  dialog->setObjectName("dlgOpenSession");
  dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setNameFilters(SessionFileFilters(convertType));
  return dialog;
}

std::string AskSessionFileToOpen(QWidget* parent, const std::string& convertType) {
  std::unique_ptr<QFileDialog> dialog(NewSessionOpenDialog(parent, convertType));
  if (dialog->exec() != QDialog::Accepted) return "";
  const QStringList files = dialog->selectedFiles();
  return files.isEmpty() ? std::string() : files.first().toStdString();
}

StringList RecentSessionFiles(const std::string& convertType) {
  if (!IsKind(convertType)) return StringList();
  auto session = Factory().NewSession(convertType);
  TMruList* recent = session->RecentFiles();
  return recent ? StringList(recent->Items()) : StringList();
}

}  // namespace veltrastor::ui
