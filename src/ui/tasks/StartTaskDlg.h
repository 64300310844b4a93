// The start dialog ("Start a task - Veltrastor"): starts one of the four wizards or opens a
// saved session, also straight from the recent-session lists of the four kinds, and holds
// "Do not show on start". What the rows do is given as functions (the main window's actions);
// the dialog closes once the function returns. GUI thread only.
#pragma once

#include <QDialog>
#include <functional>
#include <map>
#include <string>

class QCheckBox;
class QToolButton;

namespace veltrastor {
class TConvertSessionObjectFactory;
class TSettingsStore;
}  // namespace veltrastor

namespace veltrastor::ui {

// The main window's actions the start dialog runs. A missing function leaves its row disabled.
struct TStartTaskActions {
  // "Table To Table", "Query To Table", "Similar Tables To 1 Table", "Tables To Tables".
  std::function<void()> tableToTable, queryToTable, similarTables, tablesToTables;
  // The four session actions (they ask for the file themselves).
  std::function<void()> tableSession, querySession, similarSession, allSession;
  // Opens `file` in the wizard of `convertType` ("TableToTable", ...), as the session actions
  // do after their file dialog.
  std::function<void(const std::string& convertType, const std::string& file)> openSession;
};

class TStartTaskDlg : public QDialog {
  Q_OBJECT
 public:
  // `sessions` gives the recent lists (null: the application's session object factory);
  // `store` keeps "NotShowLaunch" (null: the program's settings store).
  TStartTaskDlg(TStartTaskActions actions, TConvertSessionObjectFactory* sessions = nullptr,
                TSettingsStore* store = nullptr, QWidget* parent = nullptr);

  // The arrow button of a kind's recent list ("btnTableSessions", ...).
  QToolButton* RecentButton(const std::string& convertType) const;

 private:
  void Run(const std::function<void()>& action);

  TStartTaskActions actions_;
  TSettingsStore& store_;
  QCheckBox* notShow_;
  std::map<std::string, QToolButton*> recent_;
};

}  // namespace veltrastor::ui
