// The base of the wizard pages that edit a session's options (source, target and summary
// pages): the page is bound to the session once, copies the options into its controls
// (LoadSessionOptions; the controls' change signals are muted meanwhile, so loading does not
// look like editing), copies its controls back (SaveSessionOptions) and checks them before the
// user may leave it (Validate, which shows the failed check's message over the page and puts
// the focus on the control it names). The page says OptionsChanged when the user changed what
// it edits; the wizard forwards that to the pages that depend on it. Also the sample grid that
// the source and summary pages share. GUI thread.
#pragma once

#include <string>
#include <vector>

#include "platform/StringList.h"
#include "session/ItemMapOptions.h"
#include "ui/wizard/WizardDlg.h"

class QComboBox;
class QLabel;
class QTableWidget;

namespace veltrastor {
class TConvertSession;
class TDBDictionary;
class TDBObjectFactory;
struct TWizardCheck;
}  // namespace veltrastor

namespace veltrastor::ui {

class TSessionPageDlg : public TWizardDlg {
  Q_OBJECT
 public:
  explicit TSessionPageDlg(QWidget* parent = nullptr);

  // Takes the options the page edits from the session (borrowed for the page's life).
  virtual void Bind(TConvertSession& session) = 0;
  virtual void LoadSessionOptions() = 0;
  virtual void SaveSessionOptions() = 0;
  // The page's checks, first failure wins; a failure shows its message and keeps the page.
  virtual bool Validate() = 0;
  // The source the page depends on changed (its sample was read again).
  virtual void SourceChanged() {}

  // The last message a check or a failed read showed ("" after Clear).
  const QString& LastMessage() const { return lastMessage_; }
  // A message box over the page ("msgWizardPage", window-modal, no loop of its own); the
  // control named `control` gets the focus when it closes.
  void ShowMessage(const std::string& text, const std::string& control = "");
  bool ShowCheck(const TWizardCheck& check);  // true when the check passed

 signals:
  void OptionsChanged();

 protected:
  // > 0 while the page loads its controls: their change signals do not count as edits.
  bool Loading() const { return loading_ > 0; }
  struct TLoadGuard {
    explicit TLoadGuard(TSessionPageDlg& page) : page_(page) { ++page_.loading_; }
    ~TLoadGuard() { --page_.loading_; }
    TSessionPageDlg& page_;
  };

 private:
  int loading_ = 0;
  QString lastMessage_;
};

// The source and target database factories of the application (raise when not logged on).
TDBObjectFactory& SourceFactory();
TDBObjectFactory& TargetFactory();

// Fills a sample grid ("grdData", "grdPreview"): column 0 numbers the rows from 1, the header
// row holds `headers`, each column as wide as the font size times its longest text, at most
// 200 pixels; a column whose `shown` entry is false gets width 0.
void FillSampleGrid(QTableWidget& grid, const std::vector<std::string>& headers, const TSampleRows& rows,
                    const std::vector<bool>& shown = {});
// Lists the schemas of `dictionary` in `box`; box and label show only when there are some (a
// DBF folder has none). True when shown.
bool ListSchemas(QLabel& label, QComboBox& box, TDBDictionary& dictionary);
// A grid for samples: read only, whole rows selected.
QTableWidget* NewSampleGrid(QWidget* parent, const char* name);

}  // namespace veltrastor::ui
