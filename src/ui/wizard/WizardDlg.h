// The base of every wizard page: a dialog window with the wizard's step list on the left, the
// page's own controls on the right (PageArea) and "Back", "Next" and "Cancel" at the bottom.
// "Back" and "Next" only raise their signals: the wizard that owns the page decides where to
// go. "Cancel" closes the page; closing it for any reason (Cancel, the close box, Escape)
// raises Closed once per close. A page hidden by navigation is not closed. GUI thread.
#pragma once

#include <QDialog>

#include "platform/StringList.h"

class QHBoxLayout;
class QLabel;
class QListWidget;
class QPushButton;
class QVBoxLayout;

namespace veltrastor::ui {

class TWizardDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TWizardDlg(QWidget* parent = nullptr);

  // `steps` holds name=comment lines, one per step in order; the list shows every step with
  // its comment and marks step `index`, and the window's caption becomes that step's name.
  void SetSteps(const StringList& steps, int index);
  int CurrentStep() const { return current_; }

  // Where a page puts its controls (it has a vertical layout of its own, PageLayout()).
  QWidget* PageArea() const { return pageArea_; }
  QVBoxLayout* PageLayout() const { return pageLayout_; }
  QListWidget* StepList() const { return steps_; }
  QPushButton* BackButton() const { return back_; }
  QPushButton* NextButton() const { return next_; }
  QPushButton* CancelButton() const { return cancel_; }
  // The row of buttons at the bottom; pages may add their own buttons before "Back".
  QHBoxLayout* ButtonRow() const { return buttons_; }

 signals:
  void BackRequested();
  void NextRequested();
  void Closed();

 protected:
  // Cancel, Escape, the close box and accept() all end here: the page closes and says so.
  void done(int result) override;

 private:
  QListWidget* steps_;
  QLabel* caption_;
  QWidget* pageArea_;
  QVBoxLayout* pageLayout_;
  QHBoxLayout* buttons_;
  QPushButton* back_;
  QPushButton* next_;
  QPushButton* cancel_;
  int current_ = -1;
};

}  // namespace veltrastor::ui
