/*
 * Builds and drives the conversion wizards. NewConvertWizard picks a wizard for a convert type,
 * and that wizard's constructor calls Create. Create makes the pages through NewWizardDialog,
 * keeps them owned in pages_ with typed pointers to the source, target, summary and convert pages,
 * then makes the session, binds each session page to it and numbers the steps on every page.
 * Moving between pages hides one page and shows the next in the same place; "Next" and "Run" check
 * the pages and save their values into the session first. Closing any page rejects every visible
 * page once and emits Closed, which WaitUntilClosed's local event loop waits for.
 */
#include "ui/wizard/ConvertWizard.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <exception>

#include "app/App.h"
#include "app/GlobalStores.h"
#include "app/Log.h"
#include "dac/DacConnection.h"
#include "db/DBDictionary.h"
#include "db/DBObjectFactory.h"
#include "platform/Errors.h"
#include "platform/Prompt.h"
#include "session/BatchFile.h"
#include "session/ConvertSession.h"
#include "session/ConvertTypeOptions.h"
#include "session/DestOptions.h"
#include "session/SessionManager.h"
#include "session/SessionObjectFactory.h"
#include "session/SetOptions.h"
#include "session/WizardRules.h"
#include "ui/QtText.h"
#include "ui/session/SessionSaveDlg.h"
#include "ui/sql/SqlForm.h"
#include "ui/tasks/BatchFileDialog.h"
#include "ui/wizard/ConvertRunner.h"
#include "ui/wizard/OpenQueryDlg.h"
#include "ui/wizard/OpenTableDlg.h"
#include "ui/wizard/OutputDlg.h"
#include "ui/wizard/SetTableDlg.h"
#include "ui/wizard/SetWizards.h"
#include "ui/wizard/SummaryDlg.h"

namespace veltrastor::ui {

namespace {

// The application's session object factory; one of our own where none is published.
TConvertSessionObjectFactory& SessionFactory() {
  // A factory published in the global store wins. Otherwise one of our own is made on the first
  // call, after the session classes are registered, and a function-local static keeps it for every
  // later call.
  if (auto* f = dynamic_cast<TConvertSessionObjectFactory*>(ConvertGlobalStore::SessionObjectFactory())) return *f;
  static auto* own = [] {
    RegisterSessionClasses();
    return new TOstrevinSessionObjectFactory();
  }();
  return *own;
}

// The application's batch-file creator, when there is one.
TLogonBatchFileCreator* BatchFileCreator() {
  // Null when no application object exists, when it is not a TConvertApp, or when its creator is
  // not a TLogonBatchFileCreator; callers then offer no batch-file hook.
  if (!TApp::Exists()) return nullptr;
  auto* app = dynamic_cast<TConvertApp*>(&TApp::Instance());
  return app ? dynamic_cast<TLogonBatchFileCreator*>(app->BatchFileCreator()) : nullptr;
}

// The question whether to save a changed session, as a message box over the page.
class TPagePrompt : public IPrompt {
 public:
  explicit TPagePrompt(QWidget* parent) : parent_(parent) {}
  // Waits until the box is closed; the prompt kind is not used.
  void Inform(PromptKind, const std::string& caption, const std::string& text) override {
    QMessageBox box(QMessageBox::Information, Q(caption), Q(text), QMessageBox::Ok, parent_);
    box.setObjectName("msgWizardInform");
    box.exec();
  }
  PromptAnswer Ask(const std::string& caption, const std::string& text, PromptButtons buttons,
                   PromptAnswer safeAnswer) override {
    // Starts from Yes/No; YesNoCancel adds Cancel, while Ok and OkCancel replace the whole set, so
    // PromptButtons::OkCancel shows Ok and Cancel only.
    QMessageBox::StandardButtons shown = QMessageBox::Yes | QMessageBox::No;
    if (buttons == PromptButtons::YesNoCancel) shown |= QMessageBox::Cancel;
    if (buttons == PromptButtons::Ok) shown = QMessageBox::Ok;
    if (buttons == PromptButtons::OkCancel) shown = QMessageBox::Ok | QMessageBox::Cancel;
    // An empty caption falls back to the application name.
    QMessageBox box(QMessageBox::Question, Q(caption.empty() ? std::string("Veltrastor") : caption), Q(text), shown,
                    parent_);
    box.setObjectName("msgSaveChanged");
    // Any result other than the four buttons handled here returns the caller's safeAnswer.
    switch (box.exec()) {
      case QMessageBox::Yes: return PromptAnswer::Yes;
      case QMessageBox::No: return PromptAnswer::No;
      case QMessageBox::Ok: return PromptAnswer::Ok;
      case QMessageBox::Cancel: return PromptAnswer::Cancel;
      default: return safeAnswer;
    }
  }

 private:
  QWidget* parent_;
};

// A message box that does not wait ("msgWizard"), over `parent` (or on its own).
void Tell(QWidget* parent, const std::string& text) {
  // Opened without waiting and deleted when closed, so the caller goes on at once; several calls
  // show several boxes.
  auto* box = new QMessageBox(QMessageBox::Warning, "Veltrastor", Q(text), QMessageBox::Ok, parent);
  box->setObjectName("msgWizard");
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

}  // namespace

// Set-wizard pages are asked first, and the fixed combinations below apply only when they offer
// none. For example, ("Table", "Summary") gives a preview summary, ("Query", "Summary") a simple
// one, and a "Convert" kind containing "Set" gives the all-items output page.
std::unique_ptr<TWizardDlg> NewWizardDialog(const std::string& itemType, const std::string& role, QWidget* parent) {
  if (auto page = NewSetWizardDialog(itemType, role, parent)) return page;
  if (role == "Source" && itemType == "Table") return std::make_unique<TOpenTableDlg>(parent);
  if (role == "Source" && itemType == "Query") return std::make_unique<TOpenQueryDlg>(parent);
  if (role == "Dest" && itemType == "Table") return std::make_unique<TSetTableDlg>(parent);
  if (role == "Summary")
    return itemType == "Table" ? std::unique_ptr<TWizardDlg>(std::make_unique<TPreviewSummaryDlg>(parent))
                               : std::make_unique<TSimpleSummaryDlg>(parent);
  if (role == "Convert")
    return itemType.find("Set") != std::string::npos ? std::unique_ptr<TWizardDlg>(std::make_unique<TOutputAllDlg>(parent))
                                                      : std::make_unique<TOutputDlg>(parent);
  throw Error("Error ItemType/DlgType: " + itemType + "/" + role);
}

TConvertWizard::TConvertWizard(const std::string& convertType, QWidget* parent)
    : convertType_(convertType), parent_(parent) {}

TConvertWizard::~TConvertWizard() {
  closing_ = true;  // the pages' own closing must not close the others again
  pages_.clear();
}

void TConvertWizard::AddPage(std::unique_ptr<TWizardDlg> page) {
  // Application-modal, so while a page is shown the application's other windows take no input.
  page->setWindowModality(Qt::ApplicationModal);
  TWizardDlg* p = page.get();
  // Back goes to the page before p in pages_ order, so pages must be added in display order.
  connect(p, &TWizardDlg::BackRequested, this, [this, p] { Back(p); });
  connect(p, &TWizardDlg::Closed, this, &TConvertWizard::CloseAll);
  pages_.push_back(std::move(page));
}

// Creation order is page order (source pages, target, optional map page, summary, convert); Back
// and the step indexes both rely on it.
void TConvertWizard::Create() {
  typeOptions_ = std::make_unique<TConvertTypeOptions>(convertType_);
  const std::string destType = typeOptions_->DestType;
  const bool destSet = TConvertTypeOptions::IsSetType(destType);
  CreateSourcePages();
  {
    auto dest = NewWizardDialog(destType, destSet ? "DestSet" : "Dest", parent_);
    dest_ = dynamic_cast<TSessionPageDlg*>(dest.get());
    AddPage(std::move(dest));
  }
  CreateMapPage();
  {
    auto summary = NewWizardDialog(destType, "Summary", parent_);
    summary_ = dynamic_cast<TSummaryDlg*>(summary.get());
    AddPage(std::move(summary));
  }
  {
    // The convert page is chosen by the source kind, unlike the target and summary pages, which
    // use the target kind.
    auto convert = NewWizardDialog(typeOptions_->SourceType, "Convert", parent_);
    convert_ = dynamic_cast<TConvertDlg*>(convert.get());
    AddPage(std::move(convert));
  }
  // The source page's Next is wired by CreateSourcePages; the pages wired here exist in every
  // wizard kind.
  connect(dest_, &TWizardDlg::NextRequested, this, &TConvertWizard::DestNext);
  connect(summary_, &TWizardDlg::NextRequested, this, &TConvertWizard::Run);
  connect(summary_, &TSummaryDlg::SaveSessionRequested, this, [this] { SaveSession(); });
  connect(convert_, &TConvertDlg::SaveSessionRequested, this, [this] { SaveSession(); });
  connect(convert_, &TConvertDlg::ViewRequested, this, &TConvertWizard::View);
  // The convert page asks this before closing. CloseQuery returns false when the values cannot be
  // saved or the pages fail their checks.
  convert_->OnCloseQuery = [this] { return CloseQuery(); };
  connect(convert_, &TConvertDlg::RunFinished, this, [this] { AfterRun(); });
  // A new source: the target page maps it again.
  connect(source_, &TSessionPageDlg::OptionsChanged, dest_, &TSessionPageDlg::SourceChanged);

  // The session is made once all pages exist. AfterSessionCreated runs before the loop binds each
  // session page and loads its values, so a derived wizard can adjust the session first.
  session_ = SessionFactory().NewSession(*typeOptions_);
  AfterSessionCreated();
  for (TSessionPageDlg* page : SessionPages()) {
    page->Bind(*session_);
    page->LoadSessionOptions();
  }
  // Each page gets the whole step list and its own index in pages_. For example, the summary of a
  // T1To1Wizard gets index 2 of Source, Target, Summary, Convert.
  FillSteps(steps_);
  for (size_t i = 0; i < pages_.size(); ++i) pages_[i]->SetSteps(steps_, static_cast<int>(i));
}

std::vector<TSessionPageDlg*> TConvertWizard::SessionPages() const {
  // The convert page is not a session page; the map page is listed only by wizards that create
  // one.
  std::vector<TSessionPageDlg*> out{source_, dest_};
  if (map_) out.push_back(map_);
  out.push_back(summary_);
  return out;
}

std::vector<TWizardDlg*> TConvertWizard::Pages() const {
  std::vector<TWizardDlg*> out;
  for (const auto& p : pages_) out.push_back(p.get());
  return out;
}

// Returns the first visible page in page order.
TWizardDlg* TConvertWizard::CurrentPage() const {
  for (const auto& p : pages_)
    if (p->isVisible()) return p.get();
  return nullptr;
}

// The new page takes the old page's position and at least its size, so the window seems to stay
// put. The old page is hidden only after the new one is shown.
void TConvertWizard::ShowPage(TWizardDlg* page, TWizardDlg* from) {
  if (from && from != page) {
    page->move(from->pos());
    page->resize(page->size().expandedTo(from->size()));
  }
  page->show();
  page->raise();
  page->activateWindow();
  if (from && from != page) from->hide();
}

// Shows the first page without hiding any; requires Create to have made at least one page.
void TConvertWizard::Start() { ShowPage(pages_.front().get(), nullptr); }

bool TConvertWizard::OpenSession(const std::string& fileName, QWidget* parent) {
  TLog::Global().Info("Load session file: " + fileName);
  // A non-empty answer is the message saying why the file does not suit this wizard's convert
  // type.
  const std::string kind =
      CheckSessionFileKind(fileName, convertType_, SessionFactory().ConvertTypeOfExtension(fileName));
  if (!kind.empty()) {
    Tell(parent, kind);
    return false;
  }
  // Loading the file and spreading its values to the pages are caught separately, so the log names
  // the stage that failed; on either failure no page is shown.
  try {
    session_->LoadFromFile(fileName);
  } catch (const std::exception& e) {
    TLog::Global().Error("Class: TConvertSession.LoadSessionOptions, " + std::string(e.what()));
    Tell(parent, "Can not load session " + fileName + ":\n" + e.what());
    return false;
  }
  try {
    for (TSessionPageDlg* page : SessionPages()) page->LoadSessionOptions();
  } catch (const std::exception& e) {
    TLog::Global().Error("Class: TSessionPageDlg.LoadSessionOptions, " + std::string(e.what()));
    Tell(parent, "Can not load session");
    return false;
  }
  summary_->ShowSummary(*session_);
  ShowPage(summary_, nullptr);
  return true;
}

namespace {
void WaitUntilClosed(TConvertWizard& wizard) {
  // A wizard that is already closed would never emit Closed again, so the loop is not entered.
  if (wizard.IsClosed()) return;
  // A local event loop keeps the GUI handling events until Closed ends it.
  QEventLoop loop;
  QObject::connect(&wizard, &TConvertWizard::Closed, &loop, &QEventLoop::quit);
  loop.exec();
}
}  // namespace

void TConvertWizard::ShowWizard() {
  Start();
  WaitUntilClosed(*this);
}

bool TConvertWizard::LoadSessionFile(const std::string& fileName, QWidget* parent) {
  if (!OpenSession(fileName, parent)) return false;
  WaitUntilClosed(*this);
  return true;
}

void TConvertWizard::SourceNext() {
  // A failed check leaves the page shown and saves nothing.
  if (!source_->Validate()) return;
  source_->SaveSessionOptions();
  ShowPage(dest_, source_);
}

void TConvertWizard::DestNext() {
  if (!dest_->Validate()) return;
  dest_->SaveSessionOptions();
  // The summary is recomputed from the values just saved, so it reflects the target page's latest
  // state.
  summary_->ShowSummary(*session_);
  ShowPage(summary_, dest_);
}

// Stops at the first page that throws. The pages before it have already written their values, so
// the session may be partly updated.
bool TConvertWizard::SaveAll() {
  try {
    for (TSessionPageDlg* page : SessionPages()) page->SaveSessionOptions();
  } catch (const std::exception& e) {
    TLog::Global().Error("Class: TConvertWizard.SaveSessionOptions, " + std::string(e.what()));
    Tell(CurrentPage(), "Can not save session");
    return false;
  }
  return true;
}

// Stops at the first failing page in page order; later pages are not checked.
bool TConvertWizard::ValidateAll() {
  for (TSessionPageDlg* page : SessionPages())
    if (!page->Validate()) return false;
  return true;
}

// Only the summary is checked here, since the earlier pages were checked on their own Next. Every
// page's values are saved before the convert page starts the run.
void TConvertWizard::Run() {
  if (!summary_->Validate()) return;
  if (!SaveAll()) return;
  ShowPage(convert_, summary_);
  convert_->StartRun(*session_);
}

void TConvertWizard::Back(TWizardDlg* page) {
  // Starts at 1 because the first page has no page before it; a page not found in pages_ does
  // nothing.
  for (size_t i = 1; i < pages_.size(); ++i)
    if (pages_[i].get() == page) {
      TWizardDlg* before = pages_[i - 1].get();
      // A run re-reads the target reduced to the mapped fields: the target page offers all again.
      if (before == dest_ && convert_->Result().Started) dest_->LoadSessionOptions();
      ShowPage(before, page);
      return;
    }
}

void TConvertWizard::CloseAll() {
  // closing_ makes this run once, also when the destructor set it first.
  if (closing_) return;
  closing_ = true;
  for (const auto& p : pages_)
    if (p->isVisible()) p->reject();
  closed_ = true;
  emit Closed();
}

bool TConvertWizard::CloseQuery() {
  // Values go into the session first, then the save question is asked. With no changes the page
  // may close at once; otherwise the checks must pass before the save dialog. Whatever the dialog
  // ends with, the answer is true.
  if (!SaveAll()) return false;
  TPagePrompt prompt(convert_);
  if (!TSessionManager::NeedsSave(*session_, prompt)) return true;
  if (!ValidateAll()) return false;
  TSessionSaveDlg dialog(convert_);
  // The batch-file hook is offered only when the application has a batch-file creator.
  if (TLogonBatchFileCreator* creator = BatchFileCreator())
    dialog.SetMakeBatchFileHook([creator, this](const std::string& file) {
      ShowBatchFileDialog(*creator, file, convert_);
    });
  TSessionManager::SaveWithDialog(*session_, dialog);
  return true;
}

bool TConvertWizard::SaveSession() {
  // Checks run before the values are written, so a failed check leaves the session untouched.
  if (!ValidateAll() || !SaveAll()) return false;
  // Dialogs open over the visible page, or over the summary when no page is shown.
  TWizardDlg* over = CurrentPage() ? CurrentPage() : summary_;
  TSessionSaveDlg dialog(over);
  if (TLogonBatchFileCreator* creator = BatchFileCreator())
    dialog.SetMakeBatchFileHook([creator, over](const std::string& file) { ShowBatchFileDialog(*creator, file, over); });
  try {
    return TSessionManager::SaveWithDialog(*session_, dialog);
  } catch (const std::exception& e) {
    Tell(over, std::string("Can not save session:\n") + e.what());
    return false;
  }
}

void TConvertWizard::View() {
  // Only a table target with a name can be viewed; any other target does nothing.
  auto* dest = dynamic_cast<TTableDestOptions*>(&session_->DestSet().DestOptions());
  if (!dest || dest->TableName.empty()) return;
  try {
    TDBObjectFactory& target = TargetFactory();
    // The select reads the target table under its effective schema through the target factory's
    // dictionary, and the form is given that same factory to run it.
    const std::string sql = target.GetDictionary().GetSelectAllSql(dest->EffectiveSchema(), dest->TableName);
    auto* form = new TSqlForm(nullptr);
    form->setObjectName("SqlFormView");
    form->SetFactory(&target);
    form->SetSqlText(Q(sql));
    form->setWindowTitle(Q("Target " + target.GetConnection().ProviderName() + ": " + sql));
    form->ShowResultModal();
  } catch (const std::exception& e) {
    Tell(convert_, e.what());
  }
}

// Create is called here rather than in the base constructor because it calls the virtual
// CreateSourcePages and FillSteps, which would not reach these overrides from the base
// constructor.
T1To1Wizard::T1To1Wizard(const std::string& convertType, QWidget* parent) : TConvertWizard(convertType, parent) {
  Create();
}

void T1To1Wizard::CreateSourcePages() {
  auto page = NewWizardDialog(typeOptions_->SourceType, "Source", parent_);
  source_ = dynamic_cast<TSessionPageDlg*>(page.get());
  // The first page has nothing to go back to.
  source_->BackButton()->hide();
  connect(source_, &TWizardDlg::NextRequested, this, [this] { SourceNext(); });
  AddPage(std::move(page));
}

// Entries are "key=title", one per page in page order, matching the index each page receives in
// Create.
void T1To1Wizard::FillSteps(StringList& steps) {
  steps.Clear();
  steps.Add("Source=Open Source");
  steps.Add("Target=Set Target");
  steps.Add("Summary=Summary");
  steps.Add("Convert=Convert Data");
}

std::unique_ptr<TConvertWizard> NewConvertWizard(const std::string& convertType, QWidget* parent) {
  // The one-table kinds are matched by name; any other type goes to the set wizards, and a type
  // neither knows raises an error.
  if (convertType == "TableToTable" || convertType == "QueryToTable")
    return std::make_unique<T1To1Wizard>(convertType, parent);
  if (auto wizard = NewSetConvertWizard(convertType, parent)) return wizard;
  throw Error("The " + convertType + " wizard is not available yet.");
}

}  // namespace veltrastor::ui
