/*
 * TSqlForm is a SQL window with two panes. The top holds the editor and find bar. The bottom is a
 * stack that shows either the result grid or the information text. A vertical toolbar and a status
 * line sit beside and below them. Run takes the editor's text, asks the user for variable values,
 * splits it into statements and hands either one query or the whole script to a TQueryRunner. The
 * runner's statementDone and finished signals come back to OnStatementDone and OnFinished, and
 * EndRun releases the connection. A process-wide set of busy connections keeps two windows from
 * running statements on one connection at the same time. SetFactory binds the connection and
 * starts a thread that reads table and column names for completion on a second connection.
 */
#include "ui/sql/SqlForm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <chrono>
#include <exception>
#include <set>

#include "app/Log.h"
#include "dac/DacConnection.h"
#include "dac/SqlScript.h"
#include "db/DBDictionary.h"
#include "db/DBObjectFactory.h"
#include "db/SqlExecutor.h"
#include "formats/SqlFormRules.h"
#include "platform/RegionalSettings.h"
#include "platform/Text.h"
#include "ui/QtText.h"
#include "ui/grid/DataGrid.h"
#include "ui/grid/QueryRunner.h"
#include "ui/grid/ResultModel.h"
#include "ui/sql/SqlEditor.h"
#include "ui/sql/SqlFindBar.h"
#include "ui/sql/TextViewForm.h"

namespace veltrastor::ui {

namespace {

char DecimalSeparator() { return DefaultRegionalSettings().decimalSeparator; }

constexpr const char* kSqlFilter = "Sql file (*.sql)";

// The connections a window's runner is using now. Several SQL windows of one side share its
// connection, which serves one statement at a time.
std::set<const TDacConnection*>& BusyConnections() {
  // The set lives for the whole process and is keyed by connection address, so windows whose
  // factories return the same connection are counted as one.
  static std::set<const TDacConnection*> busy;
  return busy;
}

}  // namespace

TSqlForm::TSqlForm(QWidget* parent, TSettingsStore* settings)
    : QWidget(parent), settings_(settings ? *settings : TSettingsStore::Default()) {
  setObjectName("SqlForm");
  setWindowTitle("Sql Query");

  editor_ = new TSqlEditor(this);
  findBar_ = new TSqlFindBar(*editor_, this);
  grid_ = new TDataGrid(this);
  grid_->setObjectName("pnlGrid");
  // The grid is given the same runner, and its signals are connected.
  MakeRunner();
  information_ = new QPlainTextEdit(this);
  information_->setObjectName("memInformation");
  information_->setAccessibleName("Information");
  information_->setReadOnly(true);
  // The information pane uses the editor's font.
  information_->setFont(editor_->font());

  panes_ = new QStackedWidget(this);
  panes_->setObjectName("pnlResult");
  panes_->addWidget(grid_);
  panes_->addWidget(information_);
  // The information pane is shown until a query returns rows.
  panes_->setCurrentWidget(information_);

  // This must come before the toolbar below, because Action returns nullptr for names that are not
  // registered yet.
  BuildActions();

  auto* top = new QWidget(this);
  auto* topLayout = new QVBoxLayout(top);
  topLayout->setContentsMargins(0, 0, 0, 0);
  topLayout->setSpacing(0);
  topLayout->addWidget(editor_, 1);
  topLayout->addWidget(findBar_);
  auto* splitter = new QSplitter(Qt::Vertical, this);
  splitter->setObjectName("splSql");
  splitter->addWidget(top);
  splitter->addWidget(panes_);
  // The result pane gets three parts of the height for every two given to the editor.
  splitter->setStretchFactor(0, 2);
  splitter->setStretchFactor(1, 3);
  splitter->setCollapsible(0, false);
  splitter->setCollapsible(1, false);

  auto* bar = new QToolBar(this);
  bar->setObjectName("tbSql");
  bar->setOrientation(Qt::Vertical);
  bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  openButton_ = new QToolButton(bar);
  openButton_->setObjectName("btnOpenSqlFile");
  openButton_->setDefaultAction(Action("actOpenSqlFile"));
  openButton_->setPopupMode(QToolButton::MenuButtonPopup);
  auto* recent = new QMenu(openButton_);
  recent->setObjectName("pmRecentSql");
  // The recent-file menu is rebuilt from the settings each time it opens.
  connect(recent, &QMenu::aboutToShow, this, &TSqlForm::FillRecentMenu);
  openButton_->setMenu(recent);
  bar->addWidget(openButton_);
  for (const char* name : {"actSaveSql", "actClearText", "actExecute", "actStopFetch", "actWordWrap"})
    bar->addAction(Action(name));

  statusBar_ = new QStatusBar(this);
  statusBar_->setObjectName("sbSql");
  statusBar_->setSizeGripEnabled(false);
  status_ = new QLabel(statusBar_);
  status_->setObjectName("lblStatus");
  statusBar_->addWidget(status_, 1);

  auto* body = new QHBoxLayout;
  body->setContentsMargins(0, 0, 0, 0);
  body->addWidget(bar);
  body->addWidget(splitter, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);
  layout->addLayout(body, 1);
  layout->addWidget(statusBar_);

  connect(grid_->View(), &QAbstractItemView::doubleClicked, this, &TSqlForm::ShowCellText);
  // The grid's messages are appended. An error also switches to the information pane so that it is
  // seen.
  connect(grid_, &TDataGrid::message, this, [this](const QString& text, bool isError) {
    AddInformation(text, isError);
    if (isError) panes_->setCurrentWidget(information_);
  });
  // This enables Run and disables Stop before any run.
  SetRunning(false);
  editor_->setFocus();
}

TSqlForm::~TSqlForm() {
  // The name-reading thread is joined before the window's members go away.
  if (catalogue_.joinable()) catalogue_.join();
  // The grid lets go of the runner before the runner is deleted.
  grid_->SetRunner(nullptr);
  delete runner_;  // cancels a running statement and waits for its worker
  runner_ = nullptr;
  // A run still in flight never reaches EndRun, so its busy entry is released here.
  if (running_ && factory_) BusyConnections().erase(&factory_->GetConnection());
}

void TSqlForm::MakeRunner() {
  runner_ = new TQueryRunner(this);
  // Called from the constructor and from StopAndWait. Each time, the new runner inherits the
  // current connection, if any.
  if (factory_) runner_->SetConnection(&factory_->GetConnection());
  grid_->SetRunner(runner_);
  connect(runner_, &TQueryRunner::statementDone, this, &TSqlForm::OnStatementDone);
  connect(runner_, &TQueryRunner::finished, this, &TSqlForm::OnFinished);
}

void TSqlForm::BuildActions() {
  auto add = [this](const char* name, const QString& caption, const QString& hint) {
    auto* a = new QAction(caption, this);
    a->setObjectName(name);
    a->setToolTip(hint);
    a->setStatusTip(hint);
    // Shortcuts act only while the focus is in this window, so several SQL windows can each keep
    // F8 and Ctrl+S.
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(a);
    // Actions are registered by name for Action and the toolbar.
    actions_[name] = a;
    return a;
  };
  connect(add("actOpenSqlFile", "Open", "Open Sql File"), &QAction::triggered, this, &TSqlForm::OpenSqlFileDialog);
  QAction* save = add("actSaveSql", "Save", "Save Sql");
  save->setShortcut(QKeySequence::Save);
  connect(save, &QAction::triggered, this, &TSqlForm::SaveSqlDialog);
  connect(add("actClearText", "Clear", "Clear Text"), &QAction::triggered, this, [this] { editor_->clear(); });
  QAction* run = add("actExecute", "Run", "Execute (F8)");
  // F8 and F5 both run the text.
  run->setShortcuts({QKeySequence(Qt::Key_F8), QKeySequence(Qt::Key_F5)});
  connect(run, &QAction::triggered, this, &TSqlForm::Run);
  QAction* stop = add("actStopFetch", "Stop Execute", "Stop Fetch");
  connect(stop, &QAction::triggered, this, &TSqlForm::Stop);
  QAction* wrap = add("actWordWrap", "Word Wrap", "Word Wrap");
  wrap->setCheckable(true);
  connect(wrap, &QAction::toggled, this,
          [this](bool on) { editor_->setWrapMode(on ? QsciScintilla::WrapWord : QsciScintilla::WrapNone); });
  QAction* find = add("actFind", "Find", "Find");
  find->setShortcut(QKeySequence::Find);
  connect(find, &QAction::triggered, this, [this] { findBar_->Open(false); });
  QAction* replace = add("actReplace", "Replace", "Replace");
  replace->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
  connect(replace, &QAction::triggered, this, [this] { findBar_->Open(true); });

  // The grid's popup menu.
  QTableView* view = grid_->View();
  // The grid actions belong to the view and appear as its right-click menu through
  // ActionsContextMenu.
  auto gridAction = [this, view](const char* name, const QString& caption) {
    auto* a = new QAction(caption, view);
    a->setObjectName(name);
    view->addAction(a);
    actions_[name] = a;
    return a;
  };
  view->setContextMenuPolicy(Qt::ActionsContextMenu);
  connect(gridAction("actFont", "Font"), &QAction::triggered, this, &TSqlForm::ChooseGridFont);
  connect(gridAction("actCopyFromGrid", "Copy"), &QAction::triggered, grid_, &TDataGrid::CopySelection);
  connect(gridAction("actPasteToGrid", "Paste"), &QAction::triggered, this, &TSqlForm::PasteToGrid);
}

// Unknown names give nullptr. SetRunning dereferences the result directly, so actExecute and
// actStopFetch must be registered.
QAction* TSqlForm::Action(const char* name) const {
  auto it = actions_.find(name);
  return it == actions_.end() ? nullptr : it->second;
}

void TSqlForm::SetFactory(TDBObjectFactory* factory) {
  factory_ = factory;
  // A null factory unbinds the runner. The completion names are read again for the new connection.
  runner_->SetConnection(factory ? &factory->GetConnection() : nullptr);
  ReadCompletionNames();
}

void TSqlForm::SetSqlText(const QString& sql) { editor_->setText(sql); }

bool TSqlForm::InformationShown() const { return panes_->currentWidget() == information_; }

QString TSqlForm::StatusText() const { return status_->text(); }

bool TSqlForm::Running() const { return runner_ && runner_->Running(); }

void TSqlForm::ShowInformation(const QString& text, bool isError) {
  // The error flag is kept so that AddInformation can keep the text red.
  informationError_ = isError;
  QPalette pal = information_->palette();
  // Errors are red. Other messages use the window's own text colour.
  pal.setColor(QPalette::Text, isError ? QColor(Qt::red) : palette().color(QPalette::Text));
  information_->setPalette(pal);
  information_->setPlainText(text);
  panes_->setCurrentWidget(information_);
}

void TSqlForm::AddInformation(const QString& text, bool isError) {
  QString all = information_->toPlainText();
  if (!all.isEmpty()) all += '\n';
  // Appends on a new line. Once an error has been shown the text stays red. For example an error
  // followed by an information line is still red.
  ShowInformation(all + text, isError || informationError_);
}

void TSqlForm::SetRunning(bool running) {
  Action("actExecute")->setEnabled(!running);
  Action("actStopFetch")->setEnabled(running);
  if (running)
    editor_->viewport()->setCursor(Qt::BusyCursor);
  else
    editor_->viewport()->unsetCursor();
}

void TSqlForm::Run() {
  // A second Run during a run is ignored.
  if (Running()) return;
  const QString text = editor_->TextToRun();
  status_->clear();
  ShowInformation(kExecutingText, false);
  // The statement text is logged with its secrets masked.
  TLog::Global().Info("Sql window: " + MaskSecrets(S(text)));
  // fail returns void, so each check below can end Run with "return fail(...)". It shows the
  // message in red and reports a failed run.
  auto fail = [this](const QString& message) {
    ShowInformation(message, true);
    emit runFinished(false);
  };
  if (!factory_) return fail("This SQL window is not bound to a database.");
  TDacConnection& connection = factory_->GetConnection();
  // The connection is reopened only when it is closed, reports itself lost and no other window is
  // using it, and only once per Run.
  if (!connection.Connected() && connection.Lost() && !BusyConnections().count(&connection)) {
    // The server went away during an earlier run: connect again once.
    try {
      connection.Open();
    } catch (const std::exception& e) {
      return fail(Q("The connection to the " + connection.ProviderName() + " database (" + connection.Describe() +
                    ") was lost and could not be made again: " + e.what()));
    }
  }
  if (!connection.Connected())
    return fail(Q("Not connected to the " + connection.ProviderName() + " database (" + connection.Describe() +
                  "): log on again."));

  // Asks the user for each variable value in a modal input dialog. Cancel answers nullopt.
  TAskValueFunction ask = [this](const std::string& caption, const std::string& prompt) -> std::optional<std::string> {
    QInputDialog dialog(this);
    dialog.setObjectName("dlgSetValue");
    dialog.setWindowTitle(Q(caption));
    dialog.setLabelText(Q(prompt));
    dialog.setInputMode(QInputDialog::TextInput);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return S(dialog.textValue());
  };
  TSqlSubstitution substituted = SubstituteSqlVariables(S(text), ask);
  if (!substituted.Ok()) return fail(Q(substituted.Error));
  // Statements are split by the connection's script dialect.
  const std::vector<TSqlStatement> statements = SplitSqlScript(substituted.Text, connection.ScriptDialect());
  if (statements.empty()) {
    // Text with no statement is not an error, but the run still counts as failed for runFinished.
    ShowInformation("Nothing to run: the text holds no SQL statement.", false);
    emit runFinished(false);
    return;
  }
  // One query shows its rows; anything else runs statement by statement, and the rows of its
  // last statement that returns rows are shown.
  script_ = !(SqlRunsAsQuery(substituted.Text) && statements.size() == 1);
  // The running total starts from zero for each run.
  lastTotal_ = 0;
  // This check comes after the values were asked for, so a busy connection is reported only once
  // the user has answered them.
  if (BusyConnections().count(&connection))
    return fail(Q("Another SQL window is running a statement on the " + connection.ProviderName() +
                  " connection (" + connection.Describe() + "): wait for it or stop it, then run again."));
  const bool started =
      script_ ? runner_->RunScript(Q(substituted.Text)) : runner_->Run(Q(statements.front().Text));
  if (!started) return fail("The statement could not be started: another one is running or the connection is closed.");
  // The connection is marked busy only after a successful start, so a failed start leaves no entry
  // behind.
  BusyConnections().insert(&connection);
  running_ = true;
  SetRunning(true);
}

void TSqlForm::OnStatementDone(int, qint64, qint64 totalAffected) {
  if (!running_) return;
  // Progress is shown only when ScriptProgressDue allows it for the step from the previous total.
  // lastTotal_ keeps the latest total for OnFinished.
  if (ScriptProgressDue(lastTotal_, totalAffected)) ShowInformation(Q(ScriptProgressText(totalAffected)), false);
  lastTotal_ = totalAffected;
}

void TSqlForm::OnFinished(bool ok, qint64 rowsAffected, qint64 elapsedMs, const QString& message) {
  if (!running_) return;  // the grid's own apply of edits: it reports that itself
  SetRunning(false);
  // Milliseconds become seconds. For example 1530 ms gives 1.53.
  const double seconds = static_cast<double>(elapsedMs) / 1000.0;
  if (!ok) {
    // On failure the runner's message is shown in red and the run ends as failed.
    ShowInformation(message + "\n", true);
    EndRun(false);
    return;
  }
  // Scripts report the larger of the runner's count and the last running total. For example a
  // final 3 after a total of 120 gives 120.
  const QString affected = Q(AffectedText(script_ ? std::max<qint64>(rowsAffected, lastTotal_) : rowsAffected));
  ShowInformation(affected + "\n" + Q(SecondsLineText(seconds, DecimalSeparator())), false);
  // With rows, the grid pane is shown instead of the information.
  if (runner_->HasResult()) {
    panes_->setCurrentWidget(grid_);
    QHeaderView* header = grid_->View()->horizontalHeader();
    for (int i = 0; i < header->count(); ++i)
      if (header->sectionSize(i) > 200) header->resizeSection(i, 200);
    const std::shared_ptr<TResultStore> store = runner_->Store();
    // Without a result store the record count stays empty and QueryStatusText gets nullopt.
    std::optional<int64_t> records;
    if (store) records = store->RowCount();
    status_->setText(Q(QueryStatusText(records, seconds, DecimalSeparator())));
  }
  EndRun(true);
}

void TSqlForm::EndRun(bool ok) {
  running_ = false;
  if (factory_) {
    TDacConnection& connection = factory_->GetConnection();
    // This releases the connection for other windows whether the run succeeded or not.
    BusyConnections().erase(&connection);
    // Only after a script on a DBF connection that is still connected. A single query does not
    // reopen the folder.
    if (script_ && SameText(connection.ProviderName(), "DBF") && connection.Connected()) {
      // The catalogue of a DBF folder is read when it opens: reopen it so that files the
      // script made or dropped (also before a failing statement) are seen.
      try {
        connection.Close();
        connection.Open();
      } catch (const std::exception& e) {
        // A failed reopen is reported in red, but runFinished still carries the run's own result.
        AddInformation(Q(std::string("The DBF folder could not be opened again: ") + e.what()), true);
      }
    }
  }
  emit runFinished(ok);
}

void TSqlForm::Stop() {
  // The cancel is only requested. The end arrives later through OnFinished.
  if (Running()) runner_->Cancel();
}

void TSqlForm::StopAndWait() {
  if (!Running()) return;
  // The runner's end reaches the window through the event loop; here the worker is waited
  // for directly: the runner is replaced (its destructor cancels and joins the worker).
  grid_->SetRunner(nullptr);
  // The old runner is deleted (its destructor cancels and waits). A fresh runner takes its place
  // so the window can run again.
  delete runner_;
  MakeRunner();
  SetRunning(false);
  ShowInformation("Stopped: the connection is being closed.", true);
  // EndRun is called directly because the old runner's finished signal no longer reaches this
  // window.
  EndRun(false);
}

void TSqlForm::closeEvent(QCloseEvent* event) {
  // Closing requests a cancel and closes at once, without waiting for the worker.
  Stop();
  event->accept();
}

void TSqlForm::ShowResultModal() {
  // The form becomes its own top-level window, is deleted when closed, and blocks the rest of the
  // application while open.
  setParent(nullptr, Qt::Window);
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowModality(Qt::ApplicationModal);
  resize(800, 560);
  // Centres the window on the primary screen's free area. For example with a free area of
  // 1920x1040 at 0,0 and this window at 800x560, its centre (959,519) minus the window's centre
  // (399,279) moves it to (560,240).
  if (QScreen* screen = QApplication::primaryScreen()) move(screen->availableGeometry().center() - rect().center());
  // The query starts before the window is shown.
  Run();
  show();
}

// Files.

bool TSqlForm::LoadSqlFile(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    ShowInformation("Cannot open the SQL file \"" + fileName + "\": " + file.errorString(), true);
    return false;
  }
  // The whole file is read at once and decoded as UTF-8 below.
  const QByteArray bytes = file.readAll();
  if (file.error() != QFile::NoError) {
    ShowInformation("Cannot read the SQL file \"" + fileName + "\": " + file.errorString(), true);
    return false;
  }
  editor_->setText(QString::fromUtf8(bytes));
  try {
    // The absolute path is recorded in the recent list. If that fails it is only logged, and the
    // file still counts as loaded.
    TSqlMruList(settings_).Add(S(QFileInfo(fileName).absoluteFilePath()));
  } catch (const std::exception& e) {
    TLog::Global().Error(std::string("Sql window: the recent SQL file list could not be written: ") + e.what());
  }
  return true;
}

bool TSqlForm::SaveSqlFile(const QString& fileName) {
  QSaveFile file(fileName);
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed write
  // leaves the old file in place.
  if (!file.open(QIODevice::WriteOnly) || file.write(editor_->text().toUtf8()) < 0 || !file.commit()) {
    ShowInformation("Cannot save the SQL file \"" + fileName + "\": " + file.errorString(), true);
    return false;
  }
  try {
    TSqlMruList(settings_).Add(S(QFileInfo(fileName).absoluteFilePath()));
  } catch (const std::exception& e) {
    TLog::Global().Error(std::string("Sql window: the recent SQL file list could not be written: ") + e.what());
  }
  return true;
}

void TSqlForm::OpenSqlFileDialog() {
  QFileDialog dialog(this, "Open Sql File");
  dialog.setObjectName("dlgOpenSql");
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDefaultSuffix("sql");
  dialog.setNameFilter(kSqlFilter);
  // Cancel, or no file chosen, does nothing.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  LoadSqlFile(dialog.selectedFiles().front());
}

void TSqlForm::SaveSqlDialog() {
  // With an empty editor, Save does nothing and no dialog opens.
  if (editor_->text().isEmpty()) return;
  QFileDialog dialog(this, "Save Sql");
  dialog.setObjectName("dlgSaveSql");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix("sql");
  dialog.setNameFilter(kSqlFilter);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString fileName = dialog.selectedFiles().front();
  if (!SaveSqlFile(fileName)) return;
  // The confirmation is not modal and deletes itself when closed.
  auto* box = new QMessageBox(QMessageBox::Information, "Veltrastor", Q(SqlFileSavedText(S(fileName))),
                              QMessageBox::Ok, this);
  box->setObjectName("msgSqlSaved");
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

void TSqlForm::FillRecentMenu() {
  QMenu* menu = openButton_->menu();
  menu->clear();
  std::vector<std::string> items;
  try {
    items = TSqlMruList(settings_).Items();
  } catch (const std::exception& e) {
    // A list that cannot be read is logged and shows as empty.
    TLog::Global().Error(std::string("Sql window: the recent SQL file list could not be read: ") + e.what());
  }
  if (items.empty()) {
    // A disabled placeholder keeps the menu from being empty.
    menu->addAction("(no recent SQL files)")->setEnabled(false);
    return;
  }
  for (const std::string& item : items) {
    const QString file = Q(item);
    // Each item captures its path by value and loads that file.
    menu->addAction(file, this, [this, file] { LoadSqlFile(file); });
  }
}

// A long value of the grid: memo text, or bytes as hexadecimal pairs, in the "Text" window.
void TSqlForm::ShowCellText(const QModelIndex& index) {
  TResultModel* model = grid_->Model();
  if (!index.isValid() || (model->flags(index) & Qt::ItemIsEditable)) return;  // editing takes the click
  const auto& columns = model->Columns();
  // A column outside the model's column list is ignored.
  if (index.column() >= static_cast<int>(columns.size())) return;
  const TDacDataType type = columns[index.column()].DataType;
  const bool bytes = type == TDacDataType::Bytes || type == TDacDataType::Blob;
  const std::optional<std::string> value = model->Value(index.row(), index.column());
  // Memos and binary values; also a text too long for its cell or of several lines.
  const bool longText = value && (value->size() > 255 || value->find('\n') != std::string::npos);
  if (type != TDacDataType::Memo && !bytes && !longText) return;
  auto* viewer = new TTextViewForm(this);
  viewer->setAttribute(Qt::WA_DeleteOnClose);
  // A null value is shown as empty text. Byte values are shown as hexadecimal pairs.
  const std::string text = value.value_or(std::string());
  viewer->ShowText(bytes ? TTextViewForm::HexPairs(text) : QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  viewer->open();
}

// The grid's popup.

void TSqlForm::PasteToGrid() {
  const QModelIndex index = grid_->View()->currentIndex();
  // Without a current cell nothing is pasted.
  if (!index.isValid()) return;
  if (!(grid_->Model()->flags(index) & Qt::ItemIsEditable)) {
    const QString reason = grid_->ReadOnlyReason();
    // A read-only result is explained in red, with the grid's reason when it gives one.
    AddInformation("The result can not be edited" + (reason.isEmpty() ? QString(".") : ": " + reason), true);
    return;
  }
  // The whole clipboard text goes into the one current cell.
  grid_->Model()->setData(index, QApplication::clipboard()->text(), Qt::EditRole);
}

void TSqlForm::ChooseGridFont() {
  bool ok = false;
  // The grid's font changes only if the dialog is accepted.
  const QFont font = QFontDialog::getFont(&ok, grid_->View()->font(), this, "Font");
  if (ok) grid_->View()->setFont(font);
}

// Completion names: the tables and columns of the side's database, read on a second
// connection so that the window's own connection stays free for the user's statements.

void TSqlForm::ReadCompletionNames() {
  // The previous read is waited for first, so at most one thread reads names. The wait blocks the
  // GUI thread until that read ends.
  if (catalogue_.joinable()) catalogue_.join();
  if (!factory_) return;
  TDacConnection& connection = factory_->GetConnection();
  // Names are read only while the window's own connection is connected.
  if (!connection.Connected()) return;
  std::unique_ptr<TDacConnection> second;
  try {
    second = CreateDacConnection(connection.ProviderName());
    // The second connection copies the settings of the first. If it cannot be created, this is
    // logged and the names are left unchanged.
    second->CopySettingsFrom(connection);
  } catch (const std::exception& e) {
    TLog::Global().Error(std::string("Sql window: no second connection for the completion names: ") + e.what());
    return;
  }
  // self becomes null if the window is deleted, so the post-back below never touches a deleted
  // window.
  QPointer<TSqlForm> self(this);
  catalogue_ = std::thread([self, c = std::move(second)]() mutable {
    QStringList names;
    std::string error;
    try {
      c->Open();
      TDacRestrictions restrictions;
      // Except for DBF, the names are limited to the connection's Database as the schema.
      if (!SameText(c->ProviderName(), "DBF") && !c->Database.empty()) restrictions["TABLE_SCHEMA"] = c->Database;
      // Table names are read first, then column names. An exception stops the reading, and the
      // names gathered up to that point are still delivered.
      for (TDacMetaKind kind : {TDacMetaKind::Tables, TDacMetaKind::Columns}) {
        std::unique_ptr<TDacQuery> q = c->OpenMetadata(kind, restrictions);
        const int field = q->FieldIndex(kind == TDacMetaKind::Tables ? "TABLE_NAME" : "COLUMN_NAME");
        while (q->Next()) names << Q(q->AsString(field));
      }
      c->Close();
    } catch (const std::exception& e) {
      error = e.what();
    }
    // The second connection is destroyed on this thread, before the names are posted.
    c.reset();
    names.removeDuplicates();
    names.sort(Qt::CaseInsensitive);
    // qApp is the context, so the lambda runs on the GUI thread even after the window is gone. The
    // error is logged there, and the names reach the editor only while self is alive.
    QMetaObject::invokeMethod(
        qApp,
        [self, names, error] {
          if (!error.empty())
            TLog::Global().Error("Sql window: the completion names could not be read: " + error);
          if (self) self->editor_->SetCompletionNames(names);
        },
        Qt::QueuedConnection);
  });
}

}  // namespace veltrastor::ui
