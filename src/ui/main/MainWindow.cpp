/*
 * Builds the main window and wires its actions. Every QAction is made from the MainFormActions()
 * table and kept in actions_ under its object name. Menus, the tool bar, the trees' context menus
 * and the Connect functions all fetch actions through Action() by that name, so BuildActions must
 * run before any of them. The left pane holds one page per database side, each with a schema box
 * and an object tree driven by a TDBObjectView; the right pane is the TMDIPager holding SQL
 * windows. Logon and Logoff switch loggedOn_ and then ApplyActionStates; the first show schedules
 * FirstShown, and closing closes the children before saving geometry.
 */
#include "ui/main/MainWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <memory>

#include "app/App.h"
#include "app/AppSettings.h"
#include "app/GlobalStores.h"
#include "app/Log.h"
#include "app/MainFormActions.h"
#include "dac/DacConnection.h"
#include "db/DBDictionary.h"
#include "formats/SqlFormRules.h"
#include "platform/SettingsStore.h"
#include "session/BatchFile.h"
#include "ui/QtText.h"
#include "ui/logon/LogonDialog.h"
#include "ui/main/AboutBox.h"
#include "ui/main/MDIPager.h"
#include "ui/main/WindowGeometry.h"
#include "ui/session/SessionOpenDlg.h"
#include "ui/sql/SqlForm.h"
#include "ui/tasks/BatchFileDialog.h"
#include "ui/tasks/StartTaskDlg.h"
#include "ui/tasks/TaskScreens.h"
#include "ui/tree/DBInfoDialog.h"
#include "ui/tree/DBObjectView.h"
#include "ui/tree/ViewDataForm.h"
#include "ui/wizard/ConvertWizard.h"

namespace veltrastor::ui {

namespace {

// The object names that fill the Import drop-down and each tree's context menu.
const std::vector<const char*> kConversionActions = {"actTableToTable", "actQueryToTable", "actTablesToTables",
                                                     "actSimilarTablesTo1Table"};
// The entries of the Sql Query drop-down.
const std::vector<const char*> kSqlQueryActions = {"actSourceSqlQuery", "actTargetSqlQuery"};
// The entries of the Open Session File drop-down; each is a conversion action's name plus
// "Session", which ConnectWizardActions relies on.
const std::vector<const char*> kSessionActions = {"actTableToTableSession", "actQueryToTableSession",
                                                  "actTablesToTablesSession", "actSimilarTablesTo1TableSession"};


// The provider name used in captions and messages, read from the factory's connection.
std::string ProviderOf(const TDBObjectFactory& factory) { return factory.GetConnection().ProviderName(); }

// "Source DB Sql Query", "Target DB Sql Query", "Open Source Sql File", "Open Target Sql
// File": a new SQL window on that side, empty or with the chosen file.
void ConnectSqlWindowActions(TMainForm& form, TDBObjectFactory* source, TDBObjectFactory* target,
                             TSettingsStore* settings) {
  // A null factory makes the action do nothing. settings is passed on to every SQL window, and
  // form is held by reference, so the slots are connected with the form as their context.
  auto open = [&form, settings](TDBObjectFactory* factory, bool isSource, bool withFile) {
    if (!factory) return;
    QString file;
    if (withFile) {
      QFileDialog dialog(&form, isSource ? "Open Source Sql File" : "Open Target Sql File");
      dialog.setObjectName("dlgOpenSqlFile");
      dialog.setAcceptMode(QFileDialog::AcceptOpen);
      dialog.setFileMode(QFileDialog::ExistingFile);
      dialog.setDefaultSuffix("sql");
      dialog.setNameFilter("Sql File (*.sql)");
      // Cancelling, or choosing nothing, returns before any window is made.
      if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
      file = dialog.selectedFiles().front();
    }
    // The caption names the chosen file, so a path ending in orders.sql gives "orders.sql"; an
    // empty window uses "Query".
    const std::string what = withFile ? QFileInfo(file).fileName().toStdString() : std::string("Query");
    form.Pager().OpenChild(
        [factory, file, settings]() -> QWidget* {
          auto* window = new TSqlForm(nullptr, settings);
          window->SetFactory(factory);
          if (!file.isEmpty()) window->LoadSqlFile(file);
          return window;
        },
        Q(SqlWindowCaption(isSource, ProviderOf(*factory), what)));
  };
  // [=] copies open, source and target into each slot.
  QObject::connect(form.Action("actSourceSqlQuery"), &QAction::triggered, &form, [=] { open(source, true, false); });
  QObject::connect(form.Action("actTargetSqlQuery"), &QAction::triggered, &form, [=] { open(target, false, false); });
  QObject::connect(form.Action("actOpenSourceSqlFile"), &QAction::triggered, &form, [=] { open(source, true, true); });
  QObject::connect(form.Action("actOpenTargetSqlFile"), &QAction::triggered, &form, [=] { open(target, false, true); });
}

// Opens the wizard of `convertType`, empty or with the session `file` loaded. The wizard is
// modal and freed when it closes; the main window comes to the front again.
void OpenWizard(TMainForm& form, const std::string& convertType, const std::string& file) {
  // Errors from making the wizard or from loading the session appear in a non-modal warning; the
  // main window is raised either way.
  try {
    std::unique_ptr<TConvertWizard> wizard = NewConvertWizard(convertType, &form);
    if (!file.empty())
      wizard->LoadSessionFile(file, &form);
    else
      wizard->ShowWizard();
  } catch (const std::exception& e) {
    auto* box = new QMessageBox(QMessageBox::Warning, "Veltrastor", Q(e.what()), QMessageBox::Ok, &form);
    box->setObjectName("msgWizard");
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
  }
  form.raise();
  form.activateWindow();
}

// Asks for a session file of the kind (the dialog starts at its most recent session); empty
// when the user cancelled.
std::string AskSessionFile(TMainForm& form, const std::string& convertType) {
  // The session dialog belongs to this function and is deleted on return.
  std::unique_ptr<QFileDialog> dialog(NewSessionOpenDialog(&form, convertType));
  const StringList recent = RecentSessionFiles(convertType);
  // Preselects the newest session, recent[0]; with no recent sessions the dialog opens at its
  // default place.
  if (!recent.Empty()) dialog->selectFile(Q(recent[0]));
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return "";
  return dialog->selectedFiles().front().toStdString();
}

// The conversion actions open their wizard; the session actions open a session file of their
// kind in its wizard.
void ConnectWizardActions(TMainForm& form) {
  // Each pair is an action name and the wizard type it opens; the matching session action has the
  // same name with "Session" appended.
  const std::pair<const char*, const char*> wizards[] = {{"actTableToTable", "TableToTable"},
                                                          {"actQueryToTable", "QueryToTable"},
                                                          {"actTablesToTables", "TableSetToTableSet"},
                                                          {"actSimilarTablesTo1Table", "TableSetToTable"}};
  for (const auto& [action, type] : wizards) {
    // Copied into a std::string that each lambda keeps by value.
    const std::string convertType = type;
    QObject::connect(form.Action(action), &QAction::triggered, &form, [&form, convertType] {
      OpenWizard(form, convertType, "");
    });
    QObject::connect(form.Action(std::string(action) + "Session"), &QAction::triggered, &form, [&form, convertType] {
      const std::string file = AskSessionFile(form, convertType);
      if (!file.empty()) OpenWizard(form, convertType, file);
    });
  }
}

}  // namespace

// Gives the start dialog callbacks that trigger the form's own actions, so choosing an entry does
// exactly what the menu item does. The callbacks hold the form by reference.
std::function<void(QWidget*)> StartTaskDialogFor(TMainForm& form) {
  TStartTaskActions actions;
  // name is a string literal, so the pointer kept in the callback stays valid.
  auto trigger = [&form](const char* name) { return [&form, name] { form.Action(name)->trigger(); }; };
  actions.tableToTable = trigger("actTableToTable");
  actions.queryToTable = trigger("actQueryToTable");
  actions.similarTables = trigger("actSimilarTablesTo1Table");
  actions.tablesToTables = trigger("actTablesToTables");
  actions.tableSession = trigger("actTableToTableSession");
  actions.querySession = trigger("actQueryToTableSession");
  actions.similarSession = trigger("actSimilarTablesTo1TableSession");
  actions.allSession = trigger("actTablesToTablesSession");
  actions.openSession = [&form](const std::string& convertType, const std::string& file) {
    OpenWizard(form, convertType, file);
  };
  return StartTaskDialogFunction(actions);
}

namespace {

// "Create Batch File", "Scheduled Tasks" and "Select Task" (the start dialog).
void ConnectTaskActions(TMainForm& form) {
  // Uses the dialog set with SetStartTaskDialog when there is one, and otherwise builds one on the
  // spot from the same actions.
  QObject::connect(form.Action("actSelectTask"), &QAction::triggered, &form, [&form] {
    const auto& show = form.StartTaskDialog();
    if (show)
      show(&form);
    else
      StartTaskDialogFor(form)(&form);
  });
  QObject::connect(form.Action("actScheduledTasks"), &QAction::triggered, &form, [&form] { ShowTaskScheduler(&form); });
  QObject::connect(form.Action("actCreateBatchFile"), &QAction::triggered, &form, [&form] {
    // Both casts must succeed: a TConvertApp whose batch-file creator is a TLogonBatchFileCreator.
    // In any other case a warning is shown instead.
    auto* app = TApp::Exists() ? dynamic_cast<TConvertApp*>(&TApp::Instance()) : nullptr;
    auto* creator = app ? dynamic_cast<TLogonBatchFileCreator*>(app->BatchFileCreator()) : nullptr;
    if (!creator) {
      QMessageBox box(QMessageBox::Warning, "Veltrastor", "Batch files are made by the Veltrastor application only.",
                      QMessageBox::Ok, &form);
      box.setObjectName("msgBatchFile");
      box.exec();
      return;
    }
    ShowBatchFileDialog(*creator, "", &form);
  });
}

// Lets every SQL window's running statement stop before the connections close.
void StopSqlWindows(TMDIPager& pager) {
  // Children that are not SQL windows give null from qobject_cast and are skipped.
  for (int i = 0; i < pager.Count(); ++i)
    if (auto* window = qobject_cast<TSqlForm*>(pager.Child(i))) window->StopAndWait();
}

// The database object view over a side's tree (its child "dovSourceDB" / "dovTargetDB").
TDBObjectView* ObjectView(QTreeWidget* tree) { return tree->findChild<TDBObjectView*>(); }

// "View Table Data" of one side: the select statement of the object selected in its tree.
void ViewTableData(QWidget* window, TDBObjectFactory* factory, TDBObjectView* view) {
  if (!factory || !view) return;
  const std::string object = view->SelectedObject();
  // An empty name means nothing is selected; a non-modal note then asks for a table or view of
  // that provider.
  if (object.empty()) {
    auto* box = new QMessageBox(QMessageBox::Information, "Veltrastor",
                                Q("Please select a " + ProviderOf(*factory) + " table or view."), QMessageBox::Ok,
                                window);
    box->setObjectName("msgSelectTable");
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return;
  }
  // The data viewer shows the rows (an SQL window with the statement is the other way to show them).
  auto* viewer = new TViewDataForm(window);
  viewer->setAttribute(Qt::WA_DeleteOnClose);
  viewer->SetFactory(factory);
  // The statement comes from the factory's dictionary for the selected schema and object; the
  // viewer deletes itself when closed.
  viewer->ShowData(factory->GetDictionary().GetSelectAllSql(view->SelectedSchema(), object));
}

void ShowDatabaseInformation(QWidget* window, TDBObjectFactory* source, TDBObjectFactory* target) {
  // Non-modal and deleted on close; it receives both factories as the form holds them.
  auto* dialog = new TDBInfoDlg(source, target, window);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

}  // namespace

TMainFormSetup TMainFormSetup::FromApplication() {
  TMainFormSetup setup;
  // dynamic_cast gives null when a global store holds another kind of factory; Logon then returns
  // without doing anything.
  setup.source = dynamic_cast<TDBObjectFactory*>(DBGlobalStore::SourceDBObjectFactory());
  setup.target = dynamic_cast<TDBObjectFactory*>(DBGlobalStore::DestDBObjectFactory());
  return setup;
}

// Parts left empty in setup fall back: logon to ShowLogon, and settings to the default store.
TMainForm::TMainForm(TMainFormSetup setup, QWidget* parent)
    : QMainWindow(parent),
      source_(setup.source),
      target_(setup.target),
      logon_(setup.logon ? std::move(setup.logon) : LogonFunction(&ShowLogon)),
      settings_(setup.settings ? *setup.settings : TSettingsStore::Default()) {
  setObjectName("MainForm");
  setWindowTitle(kMainFormCaption);
  sourceFacade_.SetFactory(source_);
  targetFacade_.SetFactory(target_);

  // Actions come first, because the menus, the tool bar, the database pages and the Connect
  // functions below all look them up by name.
  BuildActions();
  BuildMenus();
  BuildToolBar();

  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter->setObjectName("splMain");
  databasePages_ = new QTabWidget(splitter);
  databasePages_->setObjectName("pgcDatabase");
  databasePages_->setAccessibleName("Databases");
  databasePages_->tabBar()->setUsesScrollButtons(false);  // both captions always readable
  databasePages_->addTab(BuildDatabasePage(true), "Source DB");
  databasePages_->addTab(BuildDatabasePage(false), "Target DB");
  pager_ = new TMDIPager(splitter);
  splitter->addWidget(databasePages_);
  splitter->addWidget(pager_);
  splitter->setStretchFactor(0, 0);
  splitter->setStretchFactor(1, 1);
  splitter->setCollapsible(1, false);
  // The left pane is at least 40 average characters wide, or its minimum size hint if larger, and
  // the pager gets three times that. With 7-pixel characters that is 280 and 840.
  const int left = std::max(fontMetrics().averageCharWidth() * 40, databasePages_->minimumSizeHint().width());
  splitter->setSizes({left, left * 3});
  setCentralWidget(splitter);
  statusBar()->setObjectName("sbMain");
  // These only connect slots; the dialogs and windows appear when an action fires.
  ConnectSqlWindowActions(*this, source_, target_, &settings_);
  ConnectWizardActions(*this);
  ConnectTaskActions(*this);

  // loggedOn_ is still false here, so the logged-off states apply.
  ApplyActionStates();

  // This is the default size until the saved geometry is read; a read error is logged and the
  // window keeps this size.
  resize(1024, 700);
  try {
    RestoreWindowGeometry(*this, settings_);
  } catch (const std::exception& e) {
    TLog::Global().Error(std::string("Main window: its saved position could not be read: ") + e.what());
  }
}

TMainForm::~TMainForm() = default;

// Null for an unknown name; the lookups in this file use the result directly, so each name they
// use must appear in MainFormActions().
QAction* TMainForm::Action(const std::string& name) const {
  auto it = actions_.find(name);
  return it == actions_.end() ? nullptr : it->second;
}

void TMainForm::BuildActions() {
  // One QAction per table row; the status tip and the tool tip share the row's hint.
  for (const TMainFormAction& row : MainFormActions()) {
    auto* action = new QAction(Q(row.caption), this);
    action->setObjectName(row.name);
    const QString hint = Q(MainFormActionHint(row));
    action->setStatusTip(hint);
    action->setToolTip(hint);
    actions_[row.name] = action;
  }
  // The tool bar's button keeps the hint it is known by.
  Action("actSelectTask")->setToolTip("Select Task");
  // The platform's standard quit shortcut; the menu roles let Qt put Exit and About where the
  // platform expects them, such as the application menu on macOS.
  Action("actExit")->setShortcut(QKeySequence::Quit);
  Action("actExit")->setMenuRole(QAction::QuitRole);
  Action("actAbout")->setMenuRole(QAction::AboutRole);

  // Exit closes the window, so it goes through closeEvent just like the title bar's close button.
  connect(Action("actExit"), &QAction::triggered, this, &QWidget::close);
  connect(Action("actLogon"), &QAction::triggered, this, &TMainForm::Logon);
  connect(Action("actLogoff"), &QAction::triggered, this, &TMainForm::Logoff);
  connect(Action("actWindowArrange"), &QAction::triggered, this, [this] { pager_->Arrange(); });
  connect(Action("actWindowCascade"), &QAction::triggered, this, [this] { pager_->Cascade(); });
  connect(Action("actWindowClose"), &QAction::triggered, this, [this] { pager_->CloseActive(); });
  connect(Action("actWindowMinimizeAll"), &QAction::triggered, this, [this] { pager_->MinimizeAll(); });
  connect(Action("actWindowTileHorizontal"), &QAction::triggered, this, [this] { pager_->TileHorizontally(); });
  connect(Action("actWindowTileVertical"), &QAction::triggered, this, [this] { pager_->TileVertically(); });
  connect(Action("actOpenExceptionFile"), &QAction::triggered, this, &TMainForm::OpenExceptionFile);
  connect(Action("actHomepage"), &QAction::triggered, this, [this] { OpenUrl(QUrl(kHomepageUrl)); });
  connect(Action("actSupportEmail"), &QAction::triggered, this, [this] { OpenUrl(QUrl(Q(SupportMailUrl()))); });
  connect(Action("actAbout"), &QAction::triggered, this, &TMainForm::ShowAbout);
  connect(Action("actDatabaseInformation"), &QAction::triggered, this,
          [this] { ShowDatabaseInformation(this, source_, target_); });
}

// Puts each action in the menu its row names, and rows with no menu are left out. Rows for
// "File/Open Session" go into a submenu made on first use.
void TMainForm::BuildMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName("mmMain");
  std::map<std::string, QMenu*> menus;
  const std::pair<const char*, const char*> top[] = {
      {"File", "&File"}, {"Database", "&Database"}, {"Tools", "&Tools"}, {"Window", "&Window"}, {"Help", "&Help"}};
  for (const auto& [key, caption] : top) {
    QMenu* menu = bar->addMenu(caption);
    menu->setObjectName(QString("mnu") + key);
    menus[key] = menu;
  }
  QMenu* sessions = nullptr;
  for (const TMainFormAction& row : MainFormActions()) {
    const std::string menu = row.menu;
    if (menu.empty()) continue;
    if (menu == "File/Open Session") {
      if (!sessions) {
        sessions = menus["File"]->addMenu("Open Sessio&n");
        sessions->setObjectName("mnuOpenSession");
      }
      sessions->addAction(Action(row.name));
      continue;
    }
    // A separator before Exit, wherever Exit falls in the table, sets it apart from the entries
    // above it.
    if (std::string(row.name) == "actExit") menus["File"]->addSeparator();
    menus[menu]->addAction(Action(row.name));
  }
}

// The tool button is kept in dropDowns_ so that ApplyActionStates can enable it whenever any entry
// in its menu is enabled.
QToolButton* TMainForm::DropDownButton(const char* name, const QString& hint,
                                       const std::vector<const char*>& actions) {
  auto* button = new QToolButton(this);
  button->setObjectName(name);
  button->setText(hint);
  button->setToolTip(hint);
  button->setAccessibleName(hint);
  button->setPopupMode(QToolButton::InstantPopup);  // the body opens the list too
  auto* menu = new QMenu(button);
  menu->setObjectName(QString(name) + "Menu");
  for (const char* a : actions) menu->addAction(Action(a));
  button->setMenu(menu);
  dropDowns_.push_back(button);
  return button;
}

void TMainForm::BuildToolBar() {
  QToolBar* bar = addToolBar("Main");
  bar->setObjectName("tbMain");
  bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  bar->addAction(Action("actLogon"));
  bar->addAction(Action("actLogoff"));
  bar->addSeparator();
  bar->addWidget(DropDownButton("btnImport", "Import", kConversionActions));
  bar->addWidget(DropDownButton("btnSqlQuery", "Sql Query", kSqlQueryActions));
  bar->addWidget(DropDownButton("btnOpenSessionFile", "Open Session File", kSessionActions));
  bar->addAction(Action("actSelectTask"));
}

// Builds one side's page; source picks the object names, the View Table Data action, and the slot
// (0 for source, 1 for target) in schemaBoxes_ and trees_.
QWidget* TMainForm::BuildDatabasePage(bool source) {
  const QString side = source ? "Source" : "Target";
  auto* page = new QWidget;
  page->setObjectName(QString("ts%1DB").arg(side));
  auto* label = new QLabel("&Schema", page);
  label->setObjectName(QString("lbl%1Schema").arg(side));
  auto* schema = new QComboBox(page);
  schema->setObjectName(QString("cbb%1Schema").arg(side));
  schema->setAccessibleName(side + " schema");
  schema->setEnabled(false);  // until a database is shown
  label->setBuddy(schema);
  auto* tree = new QTreeWidget(page);
  tree->setObjectName(QString("tv%1DB").arg(side));
  tree->setAccessibleName(side + " database objects");
  tree->setHeaderHidden(true);
  tree->setContextMenuPolicy(Qt::ActionsContextMenu);
  // With ActionsContextMenu, right-clicking the tree lists these actions.
  for (const char* a : kConversionActions) tree->addAction(Action(a));
  // The object view puts its items (ending in "View Table Data") above the conversion actions.
  auto* view = new TDBObjectView(tree, label, schema, tree);
  view->setObjectName(QString("dov%1DB").arg(side));
  QAction* viewData = Action(source ? "actSourceViewTableData" : "actTargetViewTableData");
  // The view's viewTableData signal triggers the side's action, so the view's item and the menu
  // item share one slot.
  connect(view, &TDBObjectView::viewTableData, viewData, &QAction::trigger);
  connect(viewData, &QAction::triggered, this,
          [this, source, view] { ViewTableData(this, source ? source_ : target_, view); });
  schemaBoxes_[source ? 0 : 1] = schema;
  // Logon and Logoff find each tree's TDBObjectView through ObjectView, since it is the tree's
  // child.
  trees_[source ? 0 : 1] = tree;

  auto* row = new QHBoxLayout;
  row->addWidget(label);
  row->addWidget(schema, 1);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addLayout(row);
  layout->addWidget(tree, 1);
  return page;
}

void TMainForm::ApplyActionStates() {
  // Each action's state comes from IsMainFormActionEnabled with loggedOn_.
  for (const TMainFormAction& row : MainFormActions())
    Action(row.name)->setEnabled(IsMainFormActionEnabled(row, loggedOn_));
  // Buttons are checked after the actions so they see the new states; if every conversion action
  // is disabled, Import is greyed out too.
  for (QToolButton* button : dropDowns_) {
    bool any = false;
    for (QAction* a : button->menu()->actions()) any = any || a->isEnabled();
    button->setEnabled(any);
  }
}

// Does nothing without both factories, or when the logon callback returns false. Otherwise it
// updates the actions, the tab captions, both trees and the title with each side's connection
// text.
void TMainForm::Logon() {
  if (!source_ || !target_) return;
  if (!logon_(this, *source_, *target_)) return;
  loggedOn_ = true;
  ApplyActionStates();
  databasePages_->setTabText(0, Q(DatabaseTabCaption(ProviderOf(*source_), true)));
  databasePages_->setTabText(1, Q(DatabaseTabCaption(ProviderOf(*target_), false)));
  ObjectView(trees_[0])->SetFactory(source_);
  ObjectView(trees_[1])->SetFactory(target_);
  setWindowTitle(Q(LoggedOnCaption(ProviderOf(*source_), sourceFacade_.GetConnectionText(), ProviderOf(*target_),
                                   targetFacade_.GetConnectionText())));
}

void TMainForm::Logoff() {
  // SQL windows are stopped before either connection logs off.
  StopSqlWindows(*pager_);
  // Both sides are logged off before either result is tested, so a false from the source does not
  // skip the target.
  const bool sourceOff = sourceFacade_.Logoff();
  const bool targetOff = targetFacade_.Logoff();
  // If either side returns false, the method returns with loggedOn_ unchanged and the trees and
  // children left as they are.
  if (!sourceOff || !targetOff) return;
  loggedOn_ = false;
  ApplyActionStates();
  for (QTreeWidget* tree : trees_) ObjectView(tree)->ClearView();
  setWindowTitle(kNotLoggedOnCaption);
  // A child that refuses to close stays open.
  pager_->CloseAll();
}

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Only the first show schedules FirstShown; later shows, such as after a minimise, add nothing.
  if (shownOnce_) return;
  shownOnce_ = true;
  // A zero-delay timer runs FirstShown on the next turn of the event loop, after the window has
  // painted, so the logon dialog appears over a visible main window.
  QTimer::singleShot(0, this, &TMainForm::FirstShown);
}

void TMainForm::FirstShown() {
  // Logs on unless both sides are already connected. The start dialog follows only when both sides
  // are connected, the launch-dialog setting is on and a start dialog has been set.
  if (!sourceFacade_.IsConnected() || !targetFacade_.IsConnected()) Logon();
  if (sourceFacade_.IsConnected() && targetFacade_.IsConnected() && TAppSettings::ShowLaunchDialog() &&
      startTaskDialog_)
    startTaskDialog_(this);
}

void TMainForm::closeEvent(QCloseEvent* event) {
  // Children close first; one that refuses cancels the whole close, and then geometry is not
  // saved.
  if (!pager_->CloseAll()) {
    event->ignore();
    return;
  }
  try {
    SaveWindowGeometry(*this, settings_);
  } catch (const std::exception& e) {
    TLog::Global().Error(std::string("Main window: its position could not be saved: ") + e.what());
  }
  event->accept();
}

void TMainForm::OpenUrl(const QUrl& url) {
  if (QDesktopServices::openUrl(url)) return;
  // When the system cannot open the address, a warning names it instead.
  QMessageBox::warning(this, "Veltrastor", "Cannot open " + url.toDisplayString() + ".");
}

void TMainForm::OpenExceptionFile() {
  // The error log's name follows the application's name; without an application object a fixed
  // name is used.
  const std::string app = TApp::Exists() ? TApp::Instance().ApplicationName() : std::string("Veltrastor");
  std::string file;
  try {
    // An exception here is shown as a warning, and nothing is opened.
    file = ErrorLogFileName(app);
  } catch (const std::exception& e) {
    QMessageBox::warning(this, "Veltrastor", Q(e.what()));
    return;
  }
  OpenUrl(QUrl::fromLocalFile(Q(file)));
}

void TMainForm::ShowAbout() {
  // Non-modal and deleted when closed.
  auto* box = new TAboutBox(this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

}  // namespace veltrastor::ui
