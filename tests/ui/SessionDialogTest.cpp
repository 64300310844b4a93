// The session save dialog (its checks and messages, the batch-file button and hook, saving
// through the session manager), the open dialog's filters, and the recent session lists.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "platform/Folders.h"
#include "session/ConvertSession.h"
#include "session/SessionManager.h"
#include "session/SessionObjectFactory.h"
#include "support/TestSupport.h"
#include "ui/session/SessionOpenDlg.h"
#include "ui/session/SessionSaveDlg.h"

namespace veltrastor {
namespace {

// The visible message box of that name under `parent`, waited for; null when none comes.
QMessageBox* WaitForBox(QWidget* parent, const char* name) {
  // box stays null until a visible box of that object name turns up; qWaitFor's result is
  // discarded because the caller checks for null, and with several matches the last visible one
  // wins.
  QMessageBox* box = nullptr;
  (void)QTest::qWaitFor([&] {
    // findChildren searches the whole subtree by object name; hidden boxes left from earlier cases
    // are passed over by the isVisible check.
    for (auto* b : parent->findChildren<QMessageBox*>(name))
      if (b->isVisible()) box = b;
    return box != nullptr;
  });
  return box;
}

// SetUp registers the session classes before the factory is asked for a "TableToTable" session;
// dir_ gives each test its own temporary folder.
class SessionDialogTest : public testing::Test {
 protected:
  void SetUp() override {
    RegisterSessionClasses();
    factory_ = std::make_unique<TOstrevinSessionObjectFactory>();
    session_ = factory_->NewSession("TableToTable");
  }
  test::TempDir dir_;
  std::unique_ptr<TConvertSessionObjectFactory> factory_;
  std::unique_ptr<TConvertSession> session_;
};

TEST_F(SessionDialogTest, SaveDialogShowsTheSessionAndPresetsItsFile) {
  session_->FileName = dir_.File("orders.uld");
  ui::TSessionSaveDlg dlg;
  dlg.Prepare(*session_);
  EXPECT_EQ(dlg.windowTitle(), "Save Session");
  EXPECT_EQ(dlg.FileEdit()->text().toStdString(), session_->FileName);
  const std::string describe = session_->Describe();
  std::string oneLine = describe;
  // Describe() may hold CRLFs, and the label shows it on one line with each "\r\n" replaced by two
  // spaces, e.g. "A\r\nB" becomes "A  B".
  for (size_t at; (at = oneLine.find("\r\n")) != std::string::npos;) oneLine.replace(at, 2, "  ");
  EXPECT_EQ(dlg.DescriptionLabel()->text().toStdString(), "Save Session (" + oneLine + ")");
  EXPECT_EQ(dlg.OkButton()->text(), "OK");
  EXPECT_EQ(dlg.CancelButton()->text(), "Cancel");
  // Without a batch-file dialog the batch button is not offered.
  dlg.show();
  // Checked after show() because isVisible is false for every child of a hidden dialog; the button
  // appears only once a hook is set.
  EXPECT_FALSE(dlg.BatchButton()->isVisible());
  dlg.SetMakeBatchFileHook([](const std::string&) {});
  EXPECT_TRUE(dlg.BatchButton()->isVisible());
  // The doubled ampersand is Qt's escape for a literal "&" in button text.
  EXPECT_EQ(dlg.BatchButton()->text(), "Save && Make Batch File");
}

// Each entered name as the OK button checks it: refused with its message (the dialog stays,
// the name gets the focus) or accepted as the file to use.
TEST_F(SessionDialogTest, SaveDialogChecksTheNameWhenOkIsPressed) {
  const std::string docs = DocumentsFolder() + "/Veltrastor/";
  // A bare name goes into DocumentsFolder()/Veltrastor/ with spaces turned to underscores and
  // ".uld" added ("my orders" becomes "my_orders.uld"), an entered extension is kept, a full path
  // gets ".uld" only when it has none, and a folder that does not exist is refused.
  const struct {
    std::string entered;
    std::string message;  // "" = accepted
    std::string file;
  } cases[] = {
      {"", "Please choose/enter Sessoin file.", ""},
      {"   ", "Please choose/enter Sessoin file.", ""},
      {"my orders", "", docs + "my_orders.uld"},
      {"weekly.ulq", "", docs + "weekly.ulq"},
      {dir_.File("sub dir"), "", dir_.File("sub dir") + ".uld"},
      {dir_.File("kept.uld"), "", dir_.File("kept.uld")},
      {dir_.File("missing/x.uld"),
       "Can not create Session file \"" + dir_.File("missing/x.uld") + "\": ", ""},
  };
  // Each case gets a fresh dialog, shown and activated so the key clicks reach the file edit and
  // focus can be checked afterwards.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entered);
    ui::TSessionSaveDlg dlg;
    dlg.Prepare(*session_);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    dlg.FileEdit()->clear();
    QTest::keyClicks(dlg.FileEdit(), QString::fromStdString(c.entered));
    QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
    if (c.message.empty()) {
      EXPECT_EQ(dlg.result(), QDialog::Accepted);
      ASSERT_TRUE(dlg.Choice().has_value());
      EXPECT_EQ(dlg.Choice()->FileName, c.file);
      EXPECT_FALSE(dlg.Choice()->MakeBatchFile);
      continue;
    }
    QMessageBox* box = WaitForBox(&dlg, "msgSessionSave");
    ASSERT_NE(box, nullptr);
    // rfind(message, 0) == 0 tests for a prefix; the cannot-create text carries a system error
    // after the colon, so only its start and fixed ending are compared.
    EXPECT_EQ(box->text().toStdString().rfind(c.message, 0), 0u) << box->text().toStdString();
    if (c.message.rfind("Can not", 0) == 0) {
      EXPECT_TRUE(box->text().endsWith(", please select another file.")) << box->text().toStdString();
    }
    // Return closes the message box; the dialog must still be open with no choice, and focus must
    // come back to the file edit within two seconds.
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_FALSE(dlg.Choice().has_value());
    (void)QTest::qWaitFor([&] { return QApplication::focusWidget() == dlg.FileEdit(); }, 2000);
    EXPECT_EQ(QApplication::focusWidget(), dlg.FileEdit());
  }
}

// The save dialog in its place: the manager shows it modally, saves where it says, and runs
// the batch-file dialog for "Save && Make Batch File".
TEST_F(SessionDialogTest, SavingThroughTheManagerWithAndWithoutTheBatchFile) {
  // SaveWithDialog runs the dialog modally, so the zero-delay timer fires inside its event loop
  // and drives whatever modal widget is active; the hook records the file only when the batch
  // button is used.
  for (bool batch : {false, true}) {
    SCOPED_TRACE(batch);
    const std::string file = dir_.File(batch ? "with_batch.uld" : "plain.uld");
    ui::TSessionSaveDlg dlg;
    std::vector<std::string> hooked;
    dlg.SetMakeBatchFileHook([&](const std::string& f) { hooked.push_back(f); });
    QTimer::singleShot(0, [&] {
      auto* active = qobject_cast<ui::TSessionSaveDlg*>(QApplication::activeModalWidget());
      ASSERT_NE(active, nullptr);
      active->FileEdit()->setText(QString::fromStdString(file));
      QTest::mouseClick(batch ? active->BatchButton() : active->OkButton(), Qt::LeftButton);
    });
    EXPECT_TRUE(TSessionManager::SaveWithDialog(*session_, dlg));
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(session_->FileName, file);
    EXPECT_EQ(hooked, batch ? std::vector<std::string>{file} : std::vector<std::string>{});
  }
  // Cancel saves nothing.
  ui::TSessionSaveDlg dlg;
  // Same driving pattern for Cancel: SaveWithDialog returns false and no file is created.
  QTimer::singleShot(0, [&] {
    auto* active = qobject_cast<ui::TSessionSaveDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(active, nullptr);
    active->FileEdit()->setText(QString::fromStdString(dir_.File("cancelled.uld")));
    QTest::mouseClick(active->CancelButton(), Qt::LeftButton);
  });
  EXPECT_FALSE(TSessionManager::SaveWithDialog(*session_, dlg));
  EXPECT_FALSE(std::filesystem::exists(dir_.File("cancelled.uld")));
}

// Each known kind gets its own single filter; an empty or unknown kind gets all four. The dialog
// is Qt's widget dialog rather than the native one, and only existing files can be chosen.
TEST(SessionOpenDialog, FiltersOfEachKindAndOfEveryKind) {
  const QStringList every = {"Import From Table Session(*.uld)", "Import From Query Session(*.ulq)",
                             "Similar Tables To 1 Table Import Session(*.uls)", "Batch Table Import Session(*.ula)"};
  const std::pair<const char*, QStringList> cases[] = {
      {"TableToTable", {every[0]}},      {"QueryToTable", {every[1]}}, {"TableSetToTable", {every[2]}},
      {"TableSetToTableSet", {every[3]}}, {"", every},                  {"NoSuchKind", every}};
  for (const auto& [kind, filters] : cases) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(ui::SessionFileFilters(kind), filters);
    std::unique_ptr<QFileDialog> dialog(ui::NewSessionOpenDialog(nullptr, kind));
    EXPECT_EQ(dialog->nameFilters(), filters);
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
  }
}

// The open dialog as the user meets it: it lists the kind's files only and gives the chosen
// one; Cancel gives nothing.
TEST(SessionOpenDialog, AsksForAFileOfTheKind) {
  // Two .uld files and one .ulq, so the TableToTable filter should list exactly a.uld and c.uld.
  test::TempDir dir;
  for (const char* f : {"a.uld", "b.ulq", "c.uld"}) test::WriteWholeFile(dir.File(f), "[Load]\r\n");
  for (bool cancel : {false, true}) {
    SCOPED_TRACE(cancel);
    QStringList listed;
    // The dialog is modal inside AskSessionFileToOpen, so the timer runs while it waits;
    // "listView" and "fileNameEdit" are child names of Qt's non-native file dialog.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(dialog->objectName(), "dlgOpenSession");
      dialog->setDirectory(QString::fromStdString(dir.Path().string()));
      // The file list shows what the filter lets through.
      auto* view = dialog->findChild<QAbstractItemView*>("listView");
      (void)QTest::qWaitFor([&] { return view && view->model()->rowCount(view->rootIndex()) == 2; }, 5000);
      // The model fills asynchronously, hence the wait above of up to five seconds for two rows
      // before reading them.
      if (view)
        for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r)
          listed << view->model()->index(r, 0, view->rootIndex()).data().toString();
      if (cancel) {
        dialog->reject();
        return;
      }
      // Typed into the file name field and confirmed with Return, as the user does.
      auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
      ASSERT_NE(name, nullptr);
      QTest::keyClicks(name, "c.uld");
      QTest::keyClick(name, Qt::Key_Return);
    });
    const std::string chosen = ui::AskSessionFileToOpen(nullptr, "TableToTable");
    // Sorted because the view's own order is not part of the check.
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"a.uld", "c.uld"}));
    EXPECT_EQ(chosen, cancel ? std::string() : dir.File("c.uld"));
  }
}

// Recent lists are kept per kind, newest first: saving first then second gives [second, first],
// and the .ulq save lands only in QueryToTable's list. At least two entries are required so [0]
// and [1] exist.
TEST_F(SessionDialogTest, RecentSessionFilesAreTheKindsNewestFirst) {
  const std::string first = dir_.File("first.uld"), second = dir_.File("second.uld");
  session_->SaveToFile(first);
  session_->SaveToFile(second);
  auto query = factory_->NewSession("QueryToTable");
  query->SaveToFile(dir_.File("query.ulq"));
  const StringList tables = ui::RecentSessionFiles("TableToTable");
  ASSERT_GE(tables.Count(), 2u);
  EXPECT_EQ(tables[0], second);
  EXPECT_EQ(tables[1], first);
  EXPECT_EQ(tables.IndexOf(dir_.File("query.ulq")), -1);
  EXPECT_EQ(ui::RecentSessionFiles("QueryToTable")[0], dir_.File("query.ulq"));
  // Saving the older one again puts it first.
  session_->SaveToFile(first);
  EXPECT_EQ(ui::RecentSessionFiles("TableToTable")[0], first);
  EXPECT_TRUE(ui::RecentSessionFiles("NoSuchKind").Empty());
}

}  // namespace
}  // namespace veltrastor
