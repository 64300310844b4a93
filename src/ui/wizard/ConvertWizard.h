// The conversion wizards: a chain of page dialogs, one visible at a time, over one session
// that the pages edit in place and the convert page finally runs. TConvertWizard creates the
// pages of its kind through NewWizardDialog (role and item kind), binds each page to the
// session, forwards a page's changes to the pages that depend on it (a new source refreshes
// the target page, whose map feeds the summary's preview), chains "Back" and "Next" with each
// page's checks, and answers the convert page's "Save Session", "View" and "Close". Closing
// any page closes them all, once. T1To1Wizard is the wizard of "TableToTable" and
// "QueryToTable": "Source", "Target", "Summary", "Convert".
//
// Start() shows the first page and returns (tests drive the pages from there); OpenSession()
// loads a session file and shows its summary page; ShowWizard() and LoadSessionFile() do the
// same and wait, with the pages application-modal, until the wizard is closed. GUI thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "platform/StringList.h"

class QWidget;

namespace veltrastor {
class TConvertSession;
class TConvertTypeOptions;
}  // namespace veltrastor

namespace veltrastor::ui {

class TConvertDlg;
class TSessionPageDlg;
class TSummaryDlg;
class TWizardDlg;

// The page of a role ("Source", "SourceSet", "Dest", "DestSet", "Summary", "Convert") for an
// item kind ("Table", "Query", "TableSet"); raises "Error ItemType/DlgType: " + kind + "/" +
// role for a combination no page exists for.
std::unique_ptr<TWizardDlg> NewWizardDialog(const std::string& itemType, const std::string& role,
                                            QWidget* parent = nullptr);

class TConvertWizard : public QObject {
  Q_OBJECT
 public:
  ~TConvertWizard() override;

  void Start();
  // Loads the file into the session and shows the summary page; false when the file is of
  // another kind or cannot be loaded (the message is shown over `parent` then, and no page).
  bool OpenSession(const std::string& fileName, QWidget* parent = nullptr);
  void ShowWizard();
  bool LoadSessionFile(const std::string& fileName, QWidget* parent = nullptr);
  // True once every page was closed.
  bool IsClosed() const { return closed_; }

  TConvertSession& Session() const { return *session_; }
  const std::string& ConvertType() const { return convertType_; }
  const StringList& Steps() const { return steps_; }
  TSessionPageDlg* SourcePage() const { return source_; }
  TSessionPageDlg* DestPage() const { return dest_; }
  TSummaryDlg* SummaryPage() const { return summary_; }
  TConvertDlg* ConvertPage() const { return convert_; }
  std::vector<TWizardDlg*> Pages() const;
  // The page shown now (null when none is).
  TWizardDlg* CurrentPage() const;

  // What the convert page's "Save Session" does: the pages' checks, their values into the
  // session, the save dialog. True when the file exists afterwards.
  bool SaveSession();
  // Every page's values into the session (a failure shows "Can not save session").
  bool SaveAll();
  bool ValidateAll();

 signals:
  void Closed();

 protected:
  TConvertWizard(const std::string& convertType, QWidget* parent);
  // Makes the pages and the session; derived constructors call it.
  void Create();
  virtual void CreateSourcePages() = 0;
  virtual void FillSteps(StringList& steps) = 0;
  virtual void AfterSessionCreated() {}
  // The page between the target page and the summary ("Tables To Tables" only).
  virtual void CreateMapPage() {}
  // After every run, when the convert page says it ended.
  virtual void AfterRun() {}
  // The pages bound to the session, in page order.
  std::vector<TSessionPageDlg*> SessionPages() const;

  void AddPage(std::unique_ptr<TWizardDlg> page);
  void ShowPage(TWizardDlg* page, TWizardDlg* from);
  void SourceNext();
  virtual void DestNext();
  void Run();
  void Back(TWizardDlg* page);
  void CloseAll();
  bool CloseQuery();
  void View();

  std::string convertType_;
  std::unique_ptr<TConvertTypeOptions> typeOptions_;
  std::unique_ptr<TConvertSession> session_;
  QWidget* parent_;
  std::vector<std::unique_ptr<TWizardDlg>> pages_;
  StringList steps_;
  TSessionPageDlg* source_ = nullptr;
  TSessionPageDlg* dest_ = nullptr;
  TSessionPageDlg* map_ = nullptr;
  TSummaryDlg* summary_ = nullptr;
  TConvertDlg* convert_ = nullptr;
  bool closing_ = false;
  bool closed_ = false;
};

class T1To1Wizard : public TConvertWizard {
  Q_OBJECT
 public:
  // "TableToTable" or "QueryToTable".
  explicit T1To1Wizard(const std::string& convertType, QWidget* parent = nullptr);

 protected:
  void CreateSourcePages() override;
  void FillSteps(StringList& steps) override;
};

// The wizard of a convert type: T1To1Wizard for the one-table kinds, TNTo1Wizard and
// TNToNWizard (SetWizards.h) for the table-set kinds.
std::unique_ptr<TConvertWizard> NewConvertWizard(const std::string& convertType, QWidget* parent = nullptr);

}  // namespace veltrastor::ui
