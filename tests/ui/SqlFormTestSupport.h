// Helpers of the SQL window tests: both sides logged on (a copy of the sample DBF folder and
// the private MariaDB), SQL windows over them, typing into the editor, clicking the window's
// tool bar, and answering the modal dialogs the window opens.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QAbstractItemView>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/Veltrastor.h"
#include "dac/DacConnection.h"
#include "db/DBLogon.h"
#include "db/DBObjectFactory.h"
#include "platform/SettingsStore.h"
#include "platform/StringList.h"
#include "support/TestSupport.h"
#include "ui/LogonTestSupport.h"
#include "ui/grid/DataGrid.h"
#include "ui/grid/ResultModel.h"
#include "ui/sql/SqlEditor.h"
#include "ui/sql/SqlForm.h"

namespace veltrastor::test {

// The sample DBF folder and the private server, logged on as the main window's logon does.
class SqlSides {
 public:
  explicit SqlSides(const MysqlServer& server) : store(dir.File("settings.ini")) {
    RegisterAllKinds();
    folder = dir.File("dbf");
    std::filesystem::copy(std::string(VELTRASTOR_SOURCE_DIR) + "/examples/dbf", folder);
    dbf = std::make_unique<TDBObjectFactory>("Dbf");
    mysql = std::make_unique<TDBObjectFactory>("Mysql");
    dbf->GetLogon().LogonByParams(StringList({"dbf_database=" + folder}));
    mysql->GetLogon().LogonByParams(StringList({"server=" + server.host, "port=" + std::to_string(server.port),
                                                "username=" + server.user, "password=" + server.password,
                                                "database=" + server.database}));
  }
  ~SqlSides() {
    dbf->GetLogon().Disconnect();
    mysql->GetLogon().Disconnect();
  }
  bool Connected() const { return dbf->GetConnection().Connected() && mysql->GetConnection().Connected(); }

  // A shown SQL window over `factory`.
  std::unique_ptr<ui::TSqlForm> NewForm(TDBObjectFactory& factory) {
    auto form = std::make_unique<ui::TSqlForm>(nullptr, &store);
    form->SetFactory(&factory);
    form->move(0, 0);
    form->resize(780, 560);  // on the offscreen platform's screen
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // Keys reach the window's shortcuts only while it is the active one (on a real X server
    // as for a user; the offscreen platform treats every window as active).
    form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
    return form;
  }

  TempDir dir;
  std::string folder;
  TSettingsStore store;
  std::unique_ptr<TDBObjectFactory> dbf;
  std::unique_ptr<TDBObjectFactory> mysql;
};

// Types `text` into the editor at its cursor, line by line; a completion list the typing
// opens is dismissed with Escape before each line break.
inline void TypeSql(ui::TSqlEditor& editor, const QString& text) {
  editor.setFocus();
  const QStringList lines = text.split('\n');
  for (int i = 0; i < lines.size(); ++i) {
    QTest::keyClicks(&editor, lines[i]);
    QTest::keyClick(&editor, Qt::Key_Escape);
    if (i + 1 < lines.size()) QTest::keyClick(&editor, Qt::Key_Return);
  }
}

// Replaces the editor's text by typing.
inline void ReplaceSql(ui::TSqlEditor& editor, const QString& text) {
  editor.setFocus();
  QTest::keyClick(&editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(&editor, Qt::Key_Delete);
  TypeSql(editor, text);
}

// Clicks the tool bar button of the window's action `name`.
inline void ClickTool(ui::TSqlForm& form, const char* name) {
  auto* bar = form.findChild<QToolBar*>("tbSql");
  ASSERT_NE(bar, nullptr);
  QWidget* button = bar->widgetForAction(form.Action(name));
  if (!button && std::string(name) == "actOpenSqlFile") button = form.findChild<QWidget*>("btnOpenSqlFile");
  ASSERT_NE(button, nullptr) << name;
  // The open button has a menu part on its right: click its left part.
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

// Clicks "Run" and waits until the run has ended; answers whether it succeeded.
inline bool RunAndWait(ui::TSqlForm& form, int ms = 30000) {
  QSignalSpy spy(&form, &ui::TSqlForm::runFinished);
  ClickTool(form, "actExecute");
  if (spy.isEmpty() && !spy.wait(ms)) {
    ADD_FAILURE() << "the run did not end within " << ms << " ms";
    return false;
  }
  return spy.front().front().toBool();
}

// Does `answer` with the next modal dialog of type T named `name` once it shows (polling from
// the event loop, so that it also reaches dialogs run with exec()).
template <class T>
void WhenModal(const char* name, std::function<void(T*)> answer, int ms = 10000) {
  auto* timer = new QTimer;
  auto* elapsed = new QElapsedTimer;
  elapsed->start();
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [=] {
    T* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
    const bool found = dialog && dialog->objectName() == name && dialog->isVisible();
    if (!found && elapsed->elapsed() < ms) return;
    timer->stop();
    timer->deleteLater();
    delete elapsed;
    if (found) answer(dialog);
    else ADD_FAILURE() << "no modal " << name << " came";
  });
  timer->start();
}

// Answers the file dialog `name` (Qt's own dialog): puts `path` into its file name field
// (set, not typed: the field's completion would change typed text), presses Enter and, when
// the dialog is still open (Enter may only close the field's completion list), clicks its
// accept button.
inline void AnswerFileDialog(const char* name, const QString& path) {
  WhenModal<QFileDialog>(name, [path](QFileDialog* dialog) {
    auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    edit->setText(path);
    QTest::keyClick(edit, Qt::Key_Return);
    if (!dialog->isVisible()) return;
    auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
    ASSERT_NE(buttons, nullptr);
    QPushButton* accept = buttons->button(QDialogButtonBox::Open);
    if (!accept) accept = buttons->button(QDialogButtonBox::Save);
    ASSERT_NE(accept, nullptr);
    QTest::mouseClick(accept, Qt::LeftButton);
  });
}

// The grid's value at (row, column) as shown.
inline QString Cell(ui::TSqlForm& form, int row, int column) {
  auto* model = form.Grid().Model();
  return model->data(model->index(row, column)).toString();
}

}  // namespace veltrastor::test
