// The convert page of every wizard: a progress bar with its labels, the run's output lines and
// the buttons "View", "Stop", "Save Session" and "Close" beside "Back". TConvertDlg runs a
// session through a TConvertRunner (off the GUI thread, so the window can be moved, resized
// and stopped meanwhile); TOutputDlg is the page of one-item sessions, TOutputAllDlg adds the
// grid of the items with their outcomes. While a run goes on nothing else may use the
// session: "Back", "Close", "Save Session", "View" and the close box wait. GUI thread.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "ui/wizard/WizardDlg.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QTableWidget;

namespace veltrastor {
class IItemGrid;
class TConvertSession;
class TDBLogon;
}  // namespace veltrastor

namespace veltrastor::ui {

class TConvertRunner;
struct TRunResult;

class TConvertDlg : public TWizardDlg {
  Q_OBJECT
 public:
  explicit TConvertDlg(QWidget* parent = nullptr);
  ~TConvertDlg() override;

  // Disables "Back", "Close", "Save Session" and "View"; enables "Stop".
  virtual void BeginRun();
  // The reverse of BeginRun.
  virtual void EndRun();
  // Tests both logons, then runs the session on a worker thread and returns at once;
  // RunFinished(ok) comes on the GUI thread when the run ended (also after Stop or an error).
  // The session is borrowed until then.
  void StartRun(TConvertSession& session);
  bool IsRunning() const;
  // What "Stop" does: asks the run to stop, adds "Stopped" to the output and sets the
  // application's title to "VeltrastorConvert Stop".
  void Stop();
  QPushButton* ViewButton() const { return view_; }
  QPushButton* StopButton() const { return stop_; }
  QPushButton* SaveSessionButton() const { return save_; }
  QPushButton* CloseButton() const { return close_; }
  QPlainTextEdit* Output() const { return output_; }
  QProgressBar* ProgressBar() const { return bar_; }
  TConvertRunner& Runner() const { return *runner_; }
  // The last run's result (valid after RunFinished).
  const TRunResult& Result() const;
  // The logons tested before a run (borrowed); unset: the process-wide source and target.
  void SetLogons(std::vector<TDBLogon*> logons);
  // "Close" closes only when it returns true (or is unset).
  std::function<bool()> OnCloseQuery;

 signals:
  void StopRequested();
  void SaveSessionRequested();
  void ViewRequested();
  void RunFinished(bool ok);

 protected:
  void done(int result) override;
  // The item grid's display (none on the one-item page).
  virtual IItemGrid* GridDisplay() { return nullptr; }
  // Before a run: the page fills its own displays from the session.
  virtual void PrepareRun(TConvertSession&) {}
  // Waits for a run that is still going (asking it to stop) and lets the runner go; a page
  // whose displays the run borrows calls it first thing in its destructor.
  void FinishRunner();

 private:
  class Displays;
  void CloseClicked();
  void RunEnded(bool ok);

  QProgressBar* bar_;
  QLabel* notify_;
  QLabel* percent_;
  QLabel* message_;
  QPlainTextEdit* output_;
  QPushButton* view_;
  QPushButton* stop_;
  QPushButton* save_;
  QPushButton* close_;
  std::unique_ptr<Displays> displays_;
  TConvertRunner* runner_;
  QString titleBeforeStop_;
  bool titleChanged_ = false;
  bool stopWritten_ = false;
  bool closeWanted_ = false;
};

// The convert page of one-item sessions.
class TOutputDlg : public TConvertDlg {
  Q_OBJECT
 public:
  explicit TOutputDlg(QWidget* parent = nullptr);
};

// The convert page of several-item sessions: the item grid "grdItems" (item, outcome, rows,
// target; rows coloured by outcome) above the output.
class TOutputAllDlg : public TConvertDlg {
  Q_OBJECT
 public:
  explicit TOutputAllDlg(QWidget* parent = nullptr);
  ~TOutputAllDlg() override;
  QTableWidget* ItemGrid() const { return grid_; }

 protected:
  IItemGrid* GridDisplay() override;
  void PrepareRun(TConvertSession& session) override;

 private:
  class Grid;
  QTableWidget* grid_;
  std::unique_ptr<Grid> gridSink_;
};

}  // namespace veltrastor::ui
