/*
 * Maps type strings to wizard pages and wizards, and builds the two wizards that convert a set of
 * tables. NewSetWizardDialog and NewSetConvertWizard return null for any string they do not know.
 * TSetWizard creates the source set page through NewWizardDialog and keeps a pointer to it while
 * AddPage takes ownership. On Next, it validates and applies the page before showing the target
 * page. TNTo1Wizard marks the destination options as several into one. TNToNWizard inserts an item
 * map page between target and summary and feeds it the change signals of the source and target
 * pages.
 */
#include "ui/wizard/SetWizards.h"

#include <QPushButton>

#include "session/ConvertSession.h"
#include "session/ConvertTypeOptions.h"
#include "session/DestOptions.h"
#include "session/SetOptions.h"
#include "ui/wizard/ItemMapDlg.h"
#include "ui/wizard/OutputDlg.h"
#include "ui/wizard/SelectDestDBSchemaDlg.h"
#include "ui/wizard/SelectSourceDBSchemaDlg.h"
#include "ui/wizard/SummaryDlg.h"

namespace veltrastor::ui {

std::unique_ptr<TWizardDlg> NewSetWizardDialog(const std::string& itemType, const std::string& role, QWidget* parent) {
  // Only "TableSet" has set pages; for example ("TableSet", "DestSet") gives a
  // TSelectDestDBSchemaDlg, and ("TableSet", "Other") gives null.
  if (itemType != "TableSet") return nullptr;
  if (role == "SourceSet") return std::make_unique<TSelectSourceDBSchemaDlg>(parent);
  if (role == "DestSet") return std::make_unique<TSelectDestDBSchemaDlg>(parent);
  return nullptr;
}

std::unique_ptr<TConvertWizard> NewSetConvertWizard(const std::string& convertType, QWidget* parent) {
  if (convertType == "TableSetToTable") return std::make_unique<TNTo1Wizard>(parent);
  if (convertType == "TableSetToTableSet") return std::make_unique<TNToNWizard>(parent);
  return nullptr;
}

TSelectSourceDBSchemaDlg* TSetWizard::SourceSetPage() const { return static_cast<TSelectSourceDBSchemaDlg*>(source_); }

void TSetWizard::CreateSourcePages() {
  auto page = NewWizardDialog(typeOptions_->SourceType, "SourceSet", parent_);
  // The pointer is taken before the unique_ptr moves into AddPage.
  source_ = dynamic_cast<TSessionPageDlg*>(page.get());
  source_->BackButton()->hide();
  connect(source_, &TWizardDlg::NextRequested, this, [this] { SourceSetNext(); });
  AddPage(std::move(page));
}

void TSetWizard::SourceSetNext() {
  // Apply runs only after Validate succeeds, and the target page is shown only when both succeed.
  if (!SourceSetPage()->Validate() || !SourceSetPage()->Apply()) return;
  ShowPage(dest_, source_);
}

TNTo1Wizard::TNTo1Wizard(QWidget* parent) : TSetWizard("TableSetToTable", parent) { Create(); }

void TNTo1Wizard::FillSteps(StringList& steps) {
  steps.Clear();
  steps.Add("Open Source=Open Source Set");
  steps.Add("Target=Set Target");
  steps.Add("Summary=Summary");
  steps.Add("Convert=Convert Data");
}

// Runs on the newly created session, so every session from this wizard writes all tables into one.
void TNTo1Wizard::AfterSessionCreated() { session_->DestSet().DestOptions().SeveralIntoOne = true; }

TNToNWizard::TNToNWizard(QWidget* parent) : TSetWizard("TableSetToTableSet", parent) {
  Create();
  convert_->ViewButton()->setText("View Last");
}

TItemMapDlg* TNToNWizard::MapPage() const { return static_cast<TItemMapDlg*>(map_); }

void TNToNWizard::CreateMapPage() {
  auto page = std::make_unique<TItemMapDlg>(parent_);
  // The raw pointer is kept for later calls, because ownership passes to AddPage below.
  map_ = page.get();
  connect(map_, &TWizardDlg::NextRequested, this, &TNToNWizard::MapNext);
  // New source tables make new rows; a new target schema lists its tables for them.
  connect(source_, &TSessionPageDlg::OptionsChanged, map_, &TSessionPageDlg::SourceChanged);
  connect(dest_, &TSessionPageDlg::OptionsChanged, page.get(), &TItemMapDlg::DestChanged);
  AddPage(std::move(page));
}

void TNToNWizard::FillSteps(StringList& steps) {
  steps.Clear();
  steps.Add("Open Source=Open Source Set");
  steps.Add("Target=Set Target Set");
  steps.Add("Map=Map Items");
  steps.Add("Summary=Summary");
  steps.Add("Convert=Convert Data");
}

void TNToNWizard::DestNext() {
  if (!dest_->Validate()) return;
  // The target settings are saved before the map page is shown, because the map page's rows depend
  // on them.
  dest_->SaveSessionOptions();
  ShowPage(map_, dest_);
}

void TNToNWizard::MapNext() {
  if (!map_->Validate()) return;
  // Saving before ShowSummary lets the description include the map just edited.
  map_->SaveSessionOptions();
  summary_->ShowSummary(*session_);
  ShowPage(summary_, map_);
}

void TNToNWizard::AfterRun() { MapPage()->AfterRun(); }

}  // namespace veltrastor::ui
