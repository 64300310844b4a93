// The desktop program's main window (captioned "Veltrastor"): the menus and the tool bar of
// the program's actions, on the left the source and target database pages (schema box above
// the tree of database objects), on the right the child windows as tabs (TMDIPager).
// Logging on goes through a logon function (the "Veltrastor Logon" dialog unless one is
// given) over the application's two database object factories; the actions' enabled states
// follow the action table of app/MainFormActions.h. When first shown with a side not
// connected it runs "Logon" (queued, so that the window paints first). Its size and position
// are kept in the settings store. GUI thread only.
#pragma once

#include <QMainWindow>
#include <functional>
#include <map>
#include <string>

#include "db/DBObjectFactory.h"

class QComboBox;
class QTabWidget;
class QToolButton;
class QTreeWidget;

namespace veltrastor {
class TSettingsStore;
}

namespace veltrastor::ui {

class TMDIPager;

// Logs on to both databases; true when both are connected afterwards.
using LogonFunction = std::function<bool(QWidget* parent, TDBObjectFactory& source, TDBObjectFactory& target)>;

struct TMainFormSetup {
  // The application's factories (borrowed); null: the side cannot be logged on to.
  TDBObjectFactory* source = nullptr;
  TDBObjectFactory* target = nullptr;
  // Empty: the "Veltrastor Logon" dialog (ShowLogon).
  LogonFunction logon;
  // Where the window keeps its geometry; null: the program's settings store.
  TSettingsStore* settings = nullptr;

  // The factories of the application's global stores, the logon dialog, the settings store.
  static TMainFormSetup FromApplication();
};

class TMainForm : public QMainWindow {
  Q_OBJECT
 public:
  explicit TMainForm(TMainFormSetup setup, QWidget* parent = nullptr);
  ~TMainForm() override;

  // The action named as in the action table ("actLogon"), or null.
  QAction* Action(const std::string& name) const;
  TMDIPager& Pager() const { return *pager_; }
  bool LoggedOn() const { return loggedOn_; }

  // What runs once after the first logon at start-up when the start-dialog setting is on
  // (the start task dialog, built with the scheduled tasks).
  void SetStartTaskDialog(std::function<void(QWidget* parent)> show) { startTaskDialog_ = std::move(show); }
  const std::function<void(QWidget* parent)>& StartTaskDialog() const { return startTaskDialog_; }

 public slots:
  void Logon();
  void Logoff();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildActions();
  void BuildMenus();
  void BuildToolBar();
  QWidget* BuildDatabasePage(bool source);
  QToolButton* DropDownButton(const char* name, const QString& hint, const std::vector<const char*>& actions);
  void ApplyActionStates();
  void FirstShown();
  void OpenUrl(const QUrl& url);
  void OpenExceptionFile();
  void ShowAbout();

  TDBObjectFactory* source_;
  TDBObjectFactory* target_;
  TDBFacade sourceFacade_;
  TDBFacade targetFacade_;
  LogonFunction logon_;
  TSettingsStore& settings_;
  std::function<void(QWidget*)> startTaskDialog_;

  std::map<std::string, QAction*> actions_;
  std::vector<QToolButton*> dropDowns_;
  QTabWidget* databasePages_ = nullptr;
  QComboBox* schemaBoxes_[2] = {nullptr, nullptr};
  QTreeWidget* trees_[2] = {nullptr, nullptr};
  TMDIPager* pager_ = nullptr;
  bool loggedOn_ = false;
  bool shownOnce_ = false;
};

// The start dialog over the window's own actions (its conversion and session actions; a
// recent session opens in the wizard of its kind), for SetStartTaskDialog.
std::function<void(QWidget*)> StartTaskDialogFor(TMainForm& form);

}  // namespace veltrastor::ui
