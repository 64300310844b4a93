// The wizards of the several-tables conversions. TNTo1Wizard ("TableSetToTable", "Similar
// Tables To 1 Table"): "Open Source" (the source set page), then the one-table "Target",
// "Summary" and "Convert" pages; the target page maps the columns of the first chosen table,
// and that map holds for every table. TNToNWizard ("TableSetToTableSet", "Tables To Tables"):
// "Open Source", "Target" (the target schema and the import type), "Map" (the item map page
// with its Map Fields dialog), "Summary" and "Convert", whose "View Last" shows the last table
// written. Leaving the source set page reads the first chosen table; the item map page is
// rebuilt from the chosen tables each time. GUI thread.
#pragma once

#include "ui/wizard/ConvertWizard.h"

namespace veltrastor::ui {

class TItemMapDlg;
class TSelectSourceDBSchemaDlg;

// The set pages of a role for item kind "TableSet" ("SourceSet", "DestSet"); null for any
// other combination.
std::unique_ptr<TWizardDlg> NewSetWizardDialog(const std::string& itemType, const std::string& role,
                                               QWidget* parent = nullptr);
// The wizard of "TableSetToTable" or "TableSetToTableSet"; null for another convert type.
std::unique_ptr<TConvertWizard> NewSetConvertWizard(const std::string& convertType, QWidget* parent = nullptr);

// The part both set wizards share: the source set page and leaving it.
class TSetWizard : public TConvertWizard {
  Q_OBJECT
 public:
  TSelectSourceDBSchemaDlg* SourceSetPage() const;

 protected:
  using TConvertWizard::TConvertWizard;
  void CreateSourcePages() override;
  // The source page's checks, then the chosen tables read (the first one's sample).
  void SourceSetNext();
};

class TNTo1Wizard : public TSetWizard {
  Q_OBJECT
 public:
  explicit TNTo1Wizard(QWidget* parent = nullptr);

 protected:
  void FillSteps(StringList& steps) override;
  // The one target table is fed by every table of the set.
  void AfterSessionCreated() override;
};

class TNToNWizard : public TSetWizard {
  Q_OBJECT
 public:
  explicit TNToNWizard(QWidget* parent = nullptr);
  TItemMapDlg* MapPage() const;

 protected:
  void CreateMapPage() override;
  void FillSteps(StringList& steps) override;
  void DestNext() override;
  void AfterRun() override;
  void MapNext();
};

}  // namespace veltrastor::ui
