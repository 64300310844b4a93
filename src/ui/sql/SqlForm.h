// The SQL window ("SqlForm"): an SQL editor above a result pane, for one side's database.
// The pane shows either the grid of the last statement that returned rows (TDataGrid, rows
// streaming in as the worker reads them) or the information text (the server's message in
// red, or the affected rows and the seconds taken); the status bar shows the record count
// and the seconds of a query.
//
// "Run" (F8, F5) runs the selection, or the whole text without one: a text that begins with
// SELECT, PRAGMA and the like runs as one query, anything else as a script statement by
// statement (stopping at the first failure; the statements before it stay done). Before it
// runs, the substitution variables of the text are applied (DEFINE lines and "&&name"
// references; the rest are asked for; one left without a value stops the run). The statement
// runs on the runner's worker thread: the window stays usable, "Stop Execute" cancels it.
// While a run goes, the side's connection belongs to the runner; the completion names are
// read from a second connection of the same settings on a thread of their own.
//
// Files: "Open Sql File" and "Save Sql" (UTF-8), both recorded in the recent SQL file list
// (TSqlMruList), which the open button's menu lists. GUI thread only.
#pragma once

#include <QPointer>
#include <QWidget>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "platform/SettingsStore.h"

class QAction;
class QLabel;
class QModelIndex;
class QPlainTextEdit;
class QStackedWidget;
class QStatusBar;
class QToolButton;

namespace veltrastor {
class TDBObjectFactory;
class TDacConnection;
}

namespace veltrastor::ui {

class TDataGrid;
class TQueryRunner;
class TSqlEditor;
class TSqlFindBar;

class TSqlForm : public QWidget {
  Q_OBJECT
 public:
  // `settings`: where the recent SQL files are kept (null: the program's settings store).
  explicit TSqlForm(QWidget* parent = nullptr, TSettingsStore* settings = nullptr);
  // Stops a running statement and waits for it.
  ~TSqlForm() override;

  // Binds the window to the side's connection (borrowed; outlives the window) and starts
  // reading the completion names.
  void SetFactory(TDBObjectFactory* factory);
  TDBObjectFactory* Factory() const { return factory_; }
  void SetSqlText(const QString& sql);
  // Loads the file (UTF-8) into the editor and records it in the recent list; false with the
  // reason in the information pane when it can not be read.
  bool LoadSqlFile(const QString& fileName);
  // Saves the editor's text into `fileName` and records it; false with the reason shown.
  bool SaveSqlFile(const QString& fileName);
  // The "Run" action.
  void Run();
  // Asks a running statement to stop; the run then ends with a message.
  void Stop();
  bool Running() const;
  // Stops a running statement and waits until its worker has let go of the connection; used
  // before the connection is closed (log off). The run ends with "Stopped: ...".
  void StopAndWait();
  // Makes the window a normal top-level window centred on the screen, runs it and shows it
  // modally (application-modal, not blocking the caller); it frees itself when closed.
  void ShowResultModal();

  TSqlEditor& Editor() const { return *editor_; }
  TDataGrid& Grid() const { return *grid_; }
  TQueryRunner& Runner() const { return *runner_; }
  QPlainTextEdit& Information() const { return *information_; }
  // True when the information pane shows (false: the grid).
  bool InformationShown() const;
  bool InformationIsError() const { return informationError_; }
  QString StatusText() const;
  QAction* Action(const char* name) const;

 signals:
  // A run has ended (also one that did not start: an undefined variable, no connection).
  void runFinished(bool ok);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void MakeRunner();
  void BuildActions();
  void OpenSqlFileDialog();
  void SaveSqlDialog();
  void FillRecentMenu();
  void ShowInformation(const QString& text, bool isError);
  void AddInformation(const QString& text, bool isError);
  void SetRunning(bool running);
  void OnStatementDone(int index, qint64 rowsAffected, qint64 totalAffected);
  void OnFinished(bool ok, qint64 rowsAffected, qint64 elapsedMs, const QString& message);
  void ReadCompletionNames();
  void PasteToGrid();
  void ShowCellText(const QModelIndex& index);
  void ChooseGridFont();
  void EndRun(bool ok);

  TSettingsStore& settings_;
  TDBObjectFactory* factory_ = nullptr;
  TSqlEditor* editor_;
  TSqlFindBar* findBar_;
  TQueryRunner* runner_;
  TDataGrid* grid_;
  QPlainTextEdit* information_;
  QStackedWidget* panes_;
  QStatusBar* statusBar_;
  QLabel* status_;
  QToolButton* openButton_ = nullptr;
  std::map<std::string, QAction*> actions_;
  bool informationError_ = false;
  // The run in progress.
  bool running_ = false;  // a run of this window's (not an apply of grid edits)
  bool script_ = false;
  qint64 lastTotal_ = 0;
  // The completion names' reader (a second connection); joined before the window goes.
  std::thread catalogue_;
};

}  // namespace veltrastor::ui
