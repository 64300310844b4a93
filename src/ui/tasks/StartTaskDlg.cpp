/*
 * Builds the start dialog as two side-by-side groups of four rows, one row per entry of kRows: on
 * the left a wizard picture and link, on the right a session picture, link and an arrow button
 * whose menu lists that kind's recent session files. Every clickable element carries a function
 * from TStartTaskActions and goes through Run, which hides the dialog, calls the function and then
 * accepts, so the dialog ends once an action returns. The recent lists are read once, in the
 * constructor, through the session factory. The arrow buttons are kept by convert type for
 * RecentButton. The checkbox writes its inverted state to the settings store on each click.
 */
#include "ui/tasks/StartTaskDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/AppSettings.h"
#include "app/GlobalStores.h"
#include "app/Log.h"
#include "platform/Errors.h"
#include "platform/SettingsStore.h"
#include "session/SessionObjectFactory.h"
#include "ui/QtText.h"
#include "ui/tasks/TaskScreens.h"

namespace veltrastor::ui {

namespace {

// One conversion kind: its caption, the names of its wizard and session links, its session kind
// and the name of its recent-sessions button.
struct TaskKindRow {
  const char* caption;
  const char* wizardName;   // link/picture of the "Wizard" group
  const char* sessionName;  // link/picture/arrow of the "Open Saved Session" group
  const char* convertType;
  const char* recentName;
};
// The row order must match the order of wizardActions and sessionActions in the constructor,
// because all three are indexed by the same i; the loop there also counts on exactly four rows.
const TaskKindRow kRows[] = {
    {"Import From Table", "TableWizard", "TableSession", "TableToTable", "btnTableSessions"},
    {"Import From Query", "QueryWizard", "QuerySession", "QueryToTable", "btnQuerySessions"},
    {"Import Similar Tables", "SimilarWizard", "SimilarSession", "TableSetToTable", "btnSimilarTablesSessions"},
    {"Import All Tables", "AllWizard", "AllSession", "TableSetToTableSet", "btnAllSessions"},
};

// The recent files of a convert type's session kind, newest first; a store that cannot be read
// gives none (and is logged).
std::vector<std::string> RecentFiles(TConvertSessionObjectFactory* sessions, const std::string& convertType) {
  // A null factory, which the constructor's fallback cast can yield, gives empty menus instead of
  // an error.
  if (!sessions) return {};
  try {
    // A fresh session of the convert type is made only to reach its kind's recent list; a session
    // without a list also gives none.
    auto session = sessions->NewSession(convertType);
    if (TMruList* list = session->RecentFiles()) return list->Items();
  } catch (const std::exception& e) {
    TLog::Global().Error("Start a task: the recent list of " + convertType + " sessions could not be read: " + e.what());
  }
  return {};
}
}  // namespace

TStartTaskDlg::TStartTaskDlg(TStartTaskActions actions, TConvertSessionObjectFactory* sessions, TSettingsStore* store,
                             QWidget* parent)
    : QDialog(parent), actions_(std::move(actions)), store_(store ? *store : TSettingsStore::Default()) {
  setObjectName("StartTaskDlg");
  setWindowTitle("Start a task - Veltrastor");
  if (!sessions) sessions = dynamic_cast<TConvertSessionObjectFactory*>(ConvertGlobalStore::SessionObjectFactory());

  const std::function<void()> wizardActions[] = {actions_.tableToTable, actions_.queryToTable, actions_.similarTables,
                                                 actions_.tablesToTables};
  const std::function<void()> sessionActions[] = {actions_.tableSession, actions_.querySession, actions_.similarSession,
                                                  actions_.allSession};
  const QIcon wizardIcon = style()->standardIcon(QStyle::SP_FileDialogNewFolder);
  const QIcon sessionIcon = style()->standardIcon(QStyle::SP_DialogOpenButton);

  auto* layout = new QVBoxLayout(this);
  auto* wizards = new QGroupBox("Wizard", this);
  wizards->setObjectName("grpWizard");
  auto* wl = new QGridLayout(wizards);
  auto* saved = new QGroupBox("Open Saved Session", this);
  saved->setObjectName("grpSession");
  auto* sl = new QGridLayout(saved);

  // Adds one picture-and-link pair at row r of grid. Both are disabled when the action is empty,
  // and both call Run, so either one closes the dialog after the action.
  auto row = [this](QGridLayout* grid, int r, const QIcon& icon, const QString& caption, const QString& name,
                    std::function<void()> action) {
    auto* picture = new QToolButton(grid->parentWidget());
    picture->setObjectName("img" + name);
    picture->setIcon(icon);
    picture->setIconSize(QSize(24, 24));
    picture->setAutoRaise(true);
    picture->setAccessibleName(caption);
    auto* link = new QLabel("<a href=\"run\">" + caption.toHtmlEscaped() + "</a>", grid->parentWidget());
    link->setObjectName("lnk" + name);
    link->setAccessibleName(caption);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    link->setFocusPolicy(Qt::StrongFocus);
    grid->addWidget(picture, r, 0);
    grid->addWidget(link, r, 1);
    const bool enabled = static_cast<bool>(action);
    picture->setEnabled(enabled);
    link->setEnabled(enabled);
    connect(picture, &QToolButton::clicked, this, [this, action] { Run(action); });
    connect(link, &QLabel::linkActivated, this, [this, action] { Run(action); });
  };

  for (int i = 0; i < 4; ++i) {
    const TaskKindRow& kind = kRows[i];
    row(wl, i, wizardIcon, kind.caption, kind.wizardName, wizardActions[i]);
    row(sl, i, sessionIcon, kind.caption, kind.sessionName, sessionActions[i]);
    // The arrow button: its body runs the session action, its menu lists the recent files.
    auto* arrow = new QToolButton(saved);
    arrow->setObjectName(kind.recentName);
    arrow->setText("...");
    arrow->setAccessibleName(QString("Recent sessions: ") + kind.caption);
    arrow->setPopupMode(QToolButton::MenuButtonPopup);
    auto* menu = new QMenu(arrow);
    // The menu name drops the first three characters of the button name: "btnTableSessions" gives
    // "pmTableSessions".
    menu->setObjectName(QString("pm") + QString(kind.recentName).mid(3));
    const std::string type = kind.convertType;
    for (const std::string& file : RecentFiles(sessions, type)) {
      QAction* item = menu->addAction(Q(file));
      // type and file are captured by value because the loop variables are gone before the menu is
      // used; without openSession the item does nothing and the dialog stays open.
      connect(item, &QAction::triggered, this, [this, type, file] {
        if (actions_.openSession) Run([this, type, file] { actions_.openSession(type, file); });
      });
    }
    arrow->setMenu(menu);
    // The arrow stays usable without a session action as long as it has recent files, since its
    // menu can still open them; a click on its body then does nothing.
    arrow->setEnabled(static_cast<bool>(sessionActions[i]) || !menu->isEmpty());
    const std::function<void()> body = sessionActions[i];
    connect(arrow, &QToolButton::clicked, this, [this, body] {
      if (body) Run(body);
    });
    sl->addWidget(arrow, i, 2);
    recent_[type] = arrow;
  }
  wl->setColumnStretch(1, 1);
  sl->setColumnStretch(1, 1);
  auto* groups = new QHBoxLayout;
  groups->addWidget(wizards, 1);
  groups->addWidget(saved, 1);
  layout->addLayout(groups, 1);

  auto* foot = new QHBoxLayout;
  notShow_ = new QCheckBox("Do not show on start", this);
  notShow_->setObjectName("chkNotShow");
  // The stored setting means "show" and the box means "do not show", hence the negation here and
  // in the handler below.
  notShow_->setChecked(!TAppSettings::ShowLaunchDialog());
  auto* close = new QPushButton("Close", this);
  close->setObjectName("btnClose");
  close->setDefault(true);
  foot->addWidget(notShow_);
  foot->addStretch(1);
  foot->addWidget(close);
  layout->addLayout(foot);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  connect(notShow_, &QCheckBox::clicked, this, [this](bool checked) {
    try {
      TAppSettings::SetShowLaunchDialog(store_, !checked);
    } catch (const std::exception& e) {
      TLog::Global().Error(std::string("Start a task: \"Do not show on start\" could not be stored: ") + e.what());
    }
  });
  resize(560, 260);
  KeepWindowGeometry(*this, &store_);
}

// Null for a convert type that is not in kRows.
QToolButton* TStartTaskDlg::RecentButton(const std::string& convertType) const {
  auto it = recent_.find(convertType);
  return it == recent_.end() ? nullptr : it->second;
}

void TStartTaskDlg::Run(const std::function<void()>& action) {
  // An empty action leaves the dialog open and visible.
  if (!action) return;
  // The dialog goes away first: the action may show a wizard or a file dialog of its own.
  hide();
  action();
  accept();
}

}  // namespace veltrastor::ui
