// The "Veltrastor Logon" dialog: logs on to the source and the target database at once, each
// side through the logon form of its database kind on a tab of its own. GUI thread only; the
// connecting itself runs off the GUI thread inside the forms.
#pragma once

#include <QDialog>

class QTabWidget;
class QWidget;

namespace veltrastor {
class TDBObjectFactory;
}

namespace veltrastor::ui {

class TDBLogonForm;

// The dialog of ShowLogon (TOstrevinLogonForm): two tabs, captioned with the provider name
// + " (Source)" and + " (Target)", each holding its side's logon form in multi-logon mode;
// "Ok" (default) closes only when both sides are connected, Cancel closes, Help opens the
// active side's help page. Size and position are kept in the settings store of the source
// side's logon option. The factories are borrowed and outlive the dialog.
class TOstrevinLogonForm : public QDialog {
  Q_OBJECT
 public:
  TOstrevinLogonForm(QWidget* parent, TDBObjectFactory& source, TDBObjectFactory& target);
  ~TOstrevinLogonForm() override;

  TDBLogonForm* SourceForm() const { return source_; }
  TDBLogonForm* TargetForm() const { return target_; }
  // Both connections are connected and no logon job is changing that.
  bool BothConnected() const;

  // "Ok": the source first, then the target must be connected; otherwise that side's tab is
  // shown with "Please log on to source " / "Please log on to target " + its provider name.
  void accept() override;
  void done(int result) override;

 private:
  void OpenHelp();

  TDBObjectFactory& sourceFactory_;
  TDBObjectFactory& targetFactory_;
  QTabWidget* tabs_;
  TDBLogonForm* source_;
  TDBLogonForm* target_;
};

// Shows the dialog modally over `parent` for the two factories (borrowed); true when both
// connections are connected afterwards.
bool ShowLogon(QWidget* parent, TDBObjectFactory& source, TDBObjectFactory& target);

}  // namespace veltrastor::ui
