// The one-table wizards driven as a user drives them, with clicks and typing, from the sample
// DBF folder into the private MariaDB server: "Table To Table" into a table made with "Create
// New Table" and into existing tables in every write mode, "Query To Table", the checks that
// keep the user on a page (with their messages), saving a session and opening it again in its
// wizard, and the saved session run unattended by the program itself.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <cstdio>
#include <filesystem>

#include "ConvertPageTestSupport.h"
#include "DialogTestSupport.h"
#include "LogonTestSupport.h"
#include "SqlFormTestSupport.h"
#include "platform/Text.h"
#include "session/SetOptions.h"
#include "session/WizardRules.h"
#include "session/SourceOptions.h"
#include "ui/create/CreateTableDlg.h"
#include "ui/sql/SqlEditor.h"
#include "ui/sql/SqlMessageForm.h"
#include "ui/wizard/ConvertWizard.h"
#include "ui/wizard/FieldMapGrid.h"
#include "ui/wizard/OpenQueryDlg.h"
#include "ui/wizard/OpenTableDlg.h"
#include "ui/wizard/OutputDlg.h"
#include "ui/wizard/SetTableDlg.h"
#include "ui/wizard/SummaryDlg.h"

namespace veltrastor {
namespace {

using test::Answer;
using test::Click;
using test::ConvertPageFixture;
using test::Find;
using test::TypeInto;
using test::WaitFor;
using test::WhenShown;
using ui::T1To1Wizard;

// The page's message box: its text, closed with OK ("" when none came).
std::string PageMessage(QWidget* page, int ms = 3000) {
  return Answer(test::WaitForBox(page, "msgWizardPage", ms)).toStdString();
}

class WizardTest : public ConvertPageFixture {
 protected:
  void SetUp() override {
    ConvertPageFixture::SetUp();
    if (IsSkipped() || HasFailure()) return;
    config_ = std::make_unique<test::ScopedEnv>("XDG_CONFIG_HOME", db_->dir_.File("config"));
    home_ = std::make_unique<test::ScopedEnv>("HOME", db_->dir_.Path().string());
  }

  // A target table with ORDERS' fields and ORDERNO as its key.
  void CreateKeyedOrders(const std::string& name) {
    db_->CreateTable(name, "ORDERNO int primary key, CUSTID int, ORDERED date, TOTAL decimal(12,2), ITEMS int, "
                           "STATUS varchar(10)");
  }
  // Rows of the source folder, values joined by ",".
  std::vector<std::string> SourceRows(const std::string& sql) {
    return test::QueryRows(db_->source_->GetConnection(), sql, ",", "NULL");
  }
  std::vector<std::string> TargetRows(const std::string& sql) { return test::QueryRows(*db_->check_, sql, ",", "NULL"); }

  static ui::TOpenTableDlg& SourcePage(T1To1Wizard& w) { return dynamic_cast<ui::TOpenTableDlg&>(*w.SourcePage()); }
  static ui::TSetTableDlg& DestPage(T1To1Wizard& w) { return dynamic_cast<ui::TSetTableDlg&>(*w.DestPage()); }

  // Types the table's name on the source page and leaves the box.
  static void TypeSourceTable(T1To1Wizard& w, const QString& table) {
    QComboBox* box = SourcePage(w).TableBox();
    TypeInto(box, table);
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    QApplication::processEvents();
  }
  // Picks an entry of a drop-down list by typing its first letters.
  static void Pick(QComboBox* box, const QString& text) {
    box->setFocus();
    QTest::keyClicks(box, text);
    QApplication::processEvents();
    EXPECT_EQ(box->currentText(), text) << box->objectName().toStdString();
  }
  static void Next(ui::TWizardDlg* page) {
    Click(page->NextButton());
    QApplication::processEvents();
  }
  static void DoubleClickCell(ui::TFieldMapGrid& grid, int row, int column) {
    const QPoint at = grid.visualRect(grid.model()->index(row, column)).center();
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, at);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
  }
  template <class T>
  static T* CellEditor(ui::TFieldMapGrid& grid, const char* name) {
    for (T* editor : grid.viewport()->findChildren<T*>(name))
      if (editor->isVisible()) return editor;
    return nullptr;
  }
  // Chooses `field` as the target of `row` in the "Columns Map" grid.
  static void ChooseTargetField(ui::TFieldMapGrid& grid, int row, const QString& field) {
    DoubleClickCell(grid, row, ui::TFieldMapGrid::ColTarget);
    auto* box = CellEditor<QComboBox>(grid, "cbbTableField");
    ASSERT_NE(box, nullptr);
    // The first letter picks the next field after the current one that begins with it, and the
    // choice is taken at once.
    QTest::keyClicks(box, field.left(1));
    QApplication::processEvents();
    EXPECT_EQ(grid.Rows()[static_cast<size_t>(row)].TargetName, field.toStdString());
  }
  // F2 edits the format cell (a double click opens the field-format dialog).
  static void TypeFormat(ui::TFieldMapGrid& grid, int row, const QString& format) {
    const QPoint at = grid.visualRect(grid.model()->index(row, ui::TFieldMapGrid::ColFormat)).center();
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, at);
    QTest::keyClick(&grid, Qt::Key_F2);
    QApplication::processEvents();
    auto* box = CellEditor<QComboBox>(grid, "cbbFieldFormat");
    ASSERT_NE(box, nullptr);
    TypeInto(box, format);
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    QApplication::processEvents();
  }

  // "Create New Table" on the target page, named `name` in the dialog; returns the dialog's
  // "Sql Message" text.
  static QString CreateNewTable(T1To1Wizard& w, const QString& name, bool cancelAfter = false) {
    QString message;
    WhenShown drive("CreateTableDlg", [&](QWidget* widget) {
      auto& dialog = *qobject_cast<ui::TCreateTableDlg*>(widget);
      TypeInto(Find<QLineEdit>(widget, "edtTableName"), name);
      Click(Find<QPushButton>(widget, "OKBtn"));
      auto& form = dialog.SqlMessage();
      EXPECT_TRUE(WaitFor([&] { return form.isVisible(); }));
      message = form.MessageLabel().text();
      Click(Find<QPushButton>(&form, "btnClose"));
      QApplication::processEvents();
      if (cancelAfter) Click(Find<QPushButton>(widget, "CancelBtn"));
    });
    Click(DestPage(w).NewTableButton());
    EXPECT_TRUE(drive.Ran());
    return message;
  }

  // Runs the session from the summary page and waits for the run's end.
  static void Convert(T1To1Wizard& w) {
    QSignalSpy finished(w.ConvertPage(), &ui::TConvertDlg::RunFinished);
    Next(w.SummaryPage());
    ASSERT_TRUE(w.ConvertPage()->isVisible());
    ASSERT_TRUE(WaitFor([&] { return finished.count() > 0; }, 60000));
    EXPECT_TRUE(finished.at(0).at(0).toBool()) << w.ConvertPage()->Output()->toPlainText().toStdString();
  }

  std::unique_ptr<test::ScopedEnv> config_, home_;
};

// "Table To Table": ORDERS into a new table made on the target page, and into existing tables in
// each write mode; what the server holds afterwards is what the mode promises.
TEST_F(WizardTest, TableToTableInEachWriteModeLeavesTheRowsTheModePromises) {
  const auto source = SourceRows("select ORDERNO, TOTAL, STATUS from ORDERS order by ORDERNO");
  ASSERT_EQ(source.size(), 39u);
  const std::string first = source[0].substr(0, source[0].find(','));
  const std::string second = source[1].substr(0, source[1].find(','));
  struct Case {
    const char* what;
    const char* table;
    bool create;
    const char* mode;  // picked on the page ("" keeps "Append")
    std::vector<std::string> before;
    std::vector<std::string> after;  // ORDERNO, TOTAL, STATUS of every row, ordered
  };
  const std::vector<Case> cases = {
      {"a new table made through Create New Table", "wz_new", true, "", {}, source},
      {"Append into an existing table keeps its rows", "wz_append", false, "",
       {"insert into wz_append values (-1, 0, null, 1.50, 0, 'kept')"},
       [&] {
         auto r = source;
         r.insert(r.begin(), "-1,1.50,kept");
         return r;
       }()},
      {"Replace empties the table first", "wz_replace", false, "Replace",
       {"insert into wz_replace values (1, 0, null, 1.50, 0, 'gone')"}, source},
      {"Update changes the rows that are there, by the key", "wz_update", false, "Update",
       {"insert into wz_update (ORDERNO, STATUS, TOTAL) values (" + first + ", 'old', 0), (" + second + ", 'old', 0)"},
       {source[0], source[1]}},
      {"Upsert updates and adds", "wz_upsert", false, "Upsert",
       {"insert into wz_upsert (ORDERNO, STATUS, TOTAL) values (" + first + ", 'old', 0)"}, source},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.create) CreateKeyedOrders(c.table);
    for (const auto& sql : c.before) db_->check_->ExecSQL(sql);
    T1To1Wizard wizard("TableToTable");
    wizard.Start();
    ASSERT_TRUE(wizard.SourcePage()->isVisible());
    EXPECT_EQ(wizard.SourcePage()->windowTitle(), "Source");
    EXPECT_FALSE(wizard.SourcePage()->BackButton()->isVisible());
    TypeSourceTable(wizard, "ORDERS");
    ASSERT_EQ(SourcePage(wizard).DataGrid()->rowCount(), 10);
    EXPECT_EQ(SourcePage(wizard).DataGrid()->horizontalHeaderItem(1)->text(), "ORDERNO");
    Next(wizard.SourcePage());
    ASSERT_TRUE(wizard.DestPage()->isVisible()) << PageMessage(wizard.SourcePage(), 10);
    EXPECT_FALSE(wizard.SourcePage()->isVisible());
    EXPECT_EQ(wizard.DestPage()->windowTitle(), "Target");

    ui::TSetTableDlg& dest = DestPage(wizard);
    if (c.create) {
      EXPECT_EQ(CreateNewTable(wizard, c.table), "Table created.");
      db_->tables_.push_back(c.table);
      EXPECT_EQ(dest.TableBox()->currentText(), c.table);
    } else {
      Pick(dest.TableBox(), c.table);
    }
    // Every column mapped to the field of its name.
    for (const auto& row : dest.FieldGrid()->Rows()) EXPECT_TRUE(SameText(row.SourceName, row.TargetName));
    EXPECT_FALSE(dest.UpdateKeyBox()->isVisible());
    if (*c.mode) Pick(dest.LoadTypeBox(), c.mode);
    if (ShowsUpdateKey(c.mode)) {
      EXPECT_TRUE(dest.UpdateKeyBox()->isVisible());
      EXPECT_EQ(dest.UpdateKeyBox()->itemText(0), "ORDERNO");  // the key candidate first
      Pick(dest.UpdateKeyBox(), "ORDERNO");
    }
    Next(wizard.DestPage());
    ASSERT_TRUE(wizard.SummaryPage()->isVisible()) << PageMessage(wizard.DestPage(), 10);
    EXPECT_TRUE(wizard.SummaryPage()->SummaryMemo()->toPlainText().contains("ORDERS"));
    EXPECT_TRUE(wizard.SummaryPage()->SummaryMemo()->toPlainText().contains(c.table));
    ASSERT_TRUE(wizard.SummaryPage()->SetLogFile(db_->dir_.File(std::string(c.table) + ".log")));
    Convert(wizard);
    EXPECT_EQ(TargetRows(std::string("select ORDERNO, TOTAL, STATUS from ") + c.table + " order by ORDERNO"), c.after);
    EXPECT_TRUE(wizard.ConvertPage()->Output()->toPlainText().contains("39 records"))
        << wizard.ConvertPage()->Output()->toPlainText().toStdString();
  }
}

TEST_F(WizardTest, QueryToTableRunsTheTypedQueryIntoANewTable) {
  ui::T1To1Wizard wizard("QueryToTable");
  wizard.Start();
  auto& page = dynamic_cast<ui::TOpenQueryDlg&>(*wizard.SourcePage());
  // Nothing typed: the page says so and stays.
  Next(&page);
  EXPECT_EQ(PageMessage(&page), "Please input query.");
  EXPECT_TRUE(page.isVisible());
  // A query the source refuses: its message, the page stays.
  test::TypeSql(*page.SqlEditor(), "select NOSUCH from ORDERS");
  Next(&page);
  const std::string refused = PageMessage(&page);
  EXPECT_EQ(refused.rfind("The query can not run:", 0), 0u) << refused;
  EXPECT_TRUE(page.isVisible());
  test::ReplaceSql(*page.SqlEditor(), "select ORDERNO, TOTAL\nfrom ORDERS where TOTAL > 300");
  Click(page.ShowDataButton());
  EXPECT_EQ(page.DataGrid()->columnCount(), 3);
  EXPECT_GT(page.DataGrid()->rowCount(), 0);
  Next(&page);
  ASSERT_TRUE(wizard.DestPage()->isVisible()) << PageMessage(&page, 10);
  EXPECT_EQ(CreateNewTable(wizard, "wz_query"), "Table created.");
  db_->tables_.push_back("wz_query");
  Next(wizard.DestPage());
  ASSERT_TRUE(wizard.SummaryPage()->isVisible()) << PageMessage(wizard.DestPage(), 10);
  EXPECT_TRUE(wizard.SummaryPage()->SummaryMemo()->toPlainText().contains("TOTAL > 300"));
  Convert(wizard);
  EXPECT_EQ(TargetRows("select * from wz_query order by 1"),
            SourceRows("select ORDERNO, TOTAL from ORDERS where TOTAL > 300 order by 1"));
}

// Wrong input keeps the user on the page with a message that says what is wrong.
TEST_F(WizardTest, BadInputShowsItsMessageAndTheWizardStays) {
  CreateKeyedOrders("wz_bad");
  T1To1Wizard wizard("TableToTable");
  wizard.Start();
  ui::TOpenTableDlg& source = SourcePage(wizard);
  Next(&source);
  EXPECT_EQ(PageMessage(&source), "choice or input table name");
  TypeSourceTable(wizard, "NOSUCH");
  EXPECT_EQ(PageMessage(&source), "Source DB Table: \"NOSUCH\" not exists.");
  TypeSourceTable(wizard, "ORDERS");
  Next(&source);
  ASSERT_TRUE(wizard.DestPage()->isVisible()) << PageMessage(&source, 10);
  ui::TSetTableDlg& dest = DestPage(wizard);
  Next(&dest);
  EXPECT_EQ(PageMessage(&dest), "select table name");
  // A CREATE the server refuses (the table exists): the dialog says why; nothing changes here.
  const int tables = dest.TableBox()->count();
  const QString refused = CreateNewTable(wizard, "wz_bad", true);
  EXPECT_TRUE(refused.startsWith("Table create failed.")) << refused.toStdString();
  EXPECT_TRUE(dest.isVisible());
  EXPECT_EQ(dest.TableBox()->count(), tables);
  EXPECT_EQ(dest.TableBox()->currentText(), "");

  Pick(dest.TableBox(), "wz_bad");
  Pick(dest.LoadTypeBox(), "Update");
  Next(&dest);
  EXPECT_EQ(PageMessage(&dest), "select update key");
  Pick(dest.UpdateKeyBox(), "ORDERNO");
  // Two columns into one field: the later row is named first and selected.
  ui::TFieldMapGrid& grid = *dest.FieldGrid();
  ChooseTargetField(grid, 1, "TOTAL");
  Next(&dest);
  EXPECT_EQ(PageMessage(&dest), "field #4 should not same as field #2 please change it.");
  EXPECT_EQ(grid.currentRow(), 3);
  ChooseTargetField(grid, 1, "CUSTID");
  // A date format that reads none of the sample's dates.
  ASSERT_EQ(grid.Rows()[2].TargetName, "ORDERED");
  TypeFormat(grid, 2, "%d.%m.%Y");
  Next(&dest);
  const std::string format = PageMessage(&dest);
  EXPECT_EQ(format.rfind("field #3 ORDERED: the date format \"%d.%m.%Y\" matches none of the sample values", 0), 0u)
      << format;
  EXPECT_TRUE(dest.isVisible());
  EXPECT_FALSE(wizard.SummaryPage()->isVisible());
  // The summary's part of no rows.
  grid.SetRowFormat(2, "");
  Next(&dest);
  ASSERT_TRUE(wizard.SummaryPage()->isVisible()) << PageMessage(&dest, 10);
  Pick(wizard.SummaryPage()->RowsBox(), "Part");
  EXPECT_TRUE(wizard.SummaryPage()->RowsEdit()->isVisible());
  Next(wizard.SummaryPage());
  EXPECT_EQ(PageMessage(wizard.SummaryPage()), "Please enter the number of rows to convert (1 or more).");
  EXPECT_FALSE(wizard.ConvertPage()->isVisible());
  EXPECT_EQ(db_->Scalar("select count(*) from wz_bad"), "0");

  // A session file of another kind is named as such; no page opens.
  const std::string query = db_->dir_.File("other.ulq");
  test::WriteWholeFile(query, "[Load]\r\nConvertType=QueryToTable\r\nSourceType=Query\r\nDestType=Table\r\nSql=select 1\r\n");
  QWidget host;
  T1To1Wizard other("TableToTable");
  EXPECT_FALSE(other.OpenSession(query, &host));
  const std::string kind = Answer(test::WaitForBox(&host, "msgWizard", 3000)).toStdString();
  EXPECT_NE(kind.find("holds a \"QueryToTable\" session, not a \"TableToTable\" session"), std::string::npos) << kind;
  EXPECT_EQ(other.CurrentPage(), nullptr);
}

// A session saved from the summary page opens again in its wizard with every option in place,
// saves to the same text, and the program runs it unattended to the same rows.
TEST_F(WizardTest, SavedSessionReopensSavesTheSameAndRunsUnattended) {
  CreateKeyedOrders("wz_saved");
  const std::string file = db_->dir_.File("orders.uld");
  std::vector<std::string> wizardRows;
  std::vector<ui::TFieldMapGrid*> grids;
  std::vector<TFieldMapRow> firstRows;
  {
    T1To1Wizard wizard("TableToTable");
    wizard.Start();
    TypeSourceTable(wizard, "ORDERS");
    Next(wizard.SourcePage());
    ui::TSetTableDlg& dest = DestPage(wizard);
    Pick(dest.TableBox(), "wz_saved");
    Pick(dest.LoadTypeBox(), "Replace");
    // STATUS left out.
    const QPoint at = dest.FieldGrid()->visualRect(dest.FieldGrid()->model()->index(5, 0)).center();
    QTest::mouseClick(dest.FieldGrid()->viewport(), Qt::LeftButton, {}, at);
    QTest::keyClick(dest.FieldGrid(), Qt::Key_Space);
    ASSERT_FALSE(dest.FieldGrid()->Rows()[5].Include);
    firstRows = dest.FieldGrid()->Rows();
    Next(&dest);
    ui::TSummaryDlg& summary = *wizard.SummaryPage();
    ASSERT_TRUE(summary.isVisible()) << PageMessage(&dest, 10);
    Pick(summary.RowsBox(), "Part");
    TypeInto(summary.RowsEdit(), "5");
    TypeInto(summary.SkipRowsEdit(), "2");
    TypeInto(summary.ErrorsEdit(), "7");
    ASSERT_TRUE(summary.SetLogFile(db_->dir_.File("saved run.log")));
    WhenShown save("SessionSaveDlg", [&](QWidget* dialog) {
      TypeInto(Find<QLineEdit>(dialog, "edtSessionFile"), QString::fromStdString(file));
      Click(Find<QPushButton>(dialog, "btnOK"));
    });
    Click(summary.SaveSessionButton());
    EXPECT_TRUE(save.Ran());
    ASSERT_TRUE(std::filesystem::exists(file));
    Convert(wizard);
    wizardRows = TargetRows("select * from wz_saved order by ORDERNO");
    ASSERT_EQ(wizardRows.size(), 5u);
    EXPECT_NE(wizardRows[0].find(",NULL"), std::string::npos);  // no STATUS
  }
  const std::string text = test::ReadWholeFile(file);
  for (const char* key : {"ConvertType=TableToTable", "SourceTable=ORDERS", "DestTable=wz_saved", "LoadType=1",
                          "SelectedColumnNames=ORDERNO|CUSTID|ORDERED|TOTAL|ITEMS", "LoadRowsType=Part", "LoadRows=5",
                          "SkipRows=2", "ErrorsToAllow=7"})
    EXPECT_NE(text.find(key), std::string::npos) << key << "\n" << text;

  // Opened again: the summary shows at once; every page shows what was saved.
  {
    T1To1Wizard wizard("TableToTable");
    ASSERT_TRUE(wizard.OpenSession(file));
    ui::TSummaryDlg& summary = *wizard.SummaryPage();
    ASSERT_TRUE(summary.isVisible());
    EXPECT_TRUE(summary.SummaryMemo()->toPlainText().contains("wz_saved"));
    EXPECT_EQ(summary.RowsBox()->currentText(), "Part");
    EXPECT_EQ(summary.RowsEdit()->value(), 5);
    EXPECT_EQ(summary.SkipRowsEdit()->value(), 2);
    EXPECT_EQ(summary.ErrorsEdit()->value(), 7);
    EXPECT_EQ(summary.LogFileEdit()->text().toStdString(), db_->dir_.File("saved run.log"));
    Click(summary.BackButton());
    ui::TSetTableDlg& dest = DestPage(wizard);
    ASSERT_TRUE(dest.isVisible());
    EXPECT_EQ(dest.TableBox()->currentText(), "wz_saved");
    EXPECT_EQ(dest.LoadTypeBox()->currentText(), "Replace");
    const auto rows = dest.FieldGrid()->Rows();
    ASSERT_EQ(rows.size(), firstRows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].Include, firstRows[i].Include) << i;
      // A column left out comes back without a field.
      EXPECT_EQ(rows[i].TargetName, firstRows[i].Include ? firstRows[i].TargetName : "") << i;
    }
    Click(dest.BackButton());
    EXPECT_EQ(SourcePage(wizard).TableBox()->currentText(), "ORDERS");
    // Saved again as it stands: the same text.
    const std::string again = db_->dir_.File("again.uld");
    Next(wizard.SourcePage());
    Next(wizard.DestPage());
    WhenShown save("SessionSaveDlg", [&](QWidget* dialog) {
      TypeInto(Find<QLineEdit>(dialog, "edtSessionFile"), QString::fromStdString(again));
      Click(Find<QPushButton>(dialog, "btnOK"));
    });
    Click(wizard.SummaryPage()->SaveSessionButton());
    EXPECT_TRUE(save.Ran());
    EXPECT_EQ(test::ReadWholeFile(again), text);
  }

  // The program runs the file unattended: the same rows.
  db_->check_->ExecSQL("delete from wz_saved");
  const auto& s = db_->server_;
  const std::string cmd = "XDG_CONFIG_HOME='" + db_->dir_.File("config") + "' HOME='" + db_->dir_.Path().string() +
                          "' '" VELTRASTOR_PROGRAM "' session='" + file + "' dbf_database='" + db_->folder_ +
                          "' mysql_server=" + s.host + " mysql_port=" + std::to_string(s.port) + " mysql_username='" +
                          s.user + "' mysql_password='" + s.password + "' mysql_database=" + s.database +
                          " > /dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  EXPECT_EQ(TargetRows("select * from wz_saved order by ORDERNO"), wizardRows);
}

// Cancel on any page closes every page, once; "Back" goes to the page before.
TEST_F(WizardTest, BackGoesToThePageBeforeAndCancelClosesEveryPageOnce) {
  T1To1Wizard wizard("TableToTable");
  QSignalSpy closed(&wizard, &ui::TConvertWizard::Closed);
  wizard.Start();
  EXPECT_EQ(wizard.Steps().Text(), "Source=Open Source\r\nTarget=Set Target\r\nSummary=Summary\r\nConvert=Convert Data\r\n");
  TypeSourceTable(wizard, "CUSTOMER");
  Next(wizard.SourcePage());
  ASSERT_TRUE(wizard.DestPage()->isVisible());
  Click(wizard.DestPage()->BackButton());
  EXPECT_TRUE(wizard.SourcePage()->isVisible());
  EXPECT_FALSE(wizard.DestPage()->isVisible());
  Next(wizard.SourcePage());
  Click(wizard.DestPage()->CancelButton());
  QApplication::processEvents();
  EXPECT_TRUE(wizard.IsClosed());
  EXPECT_EQ(closed.count(), 1);
  for (ui::TWizardDlg* page : wizard.Pages()) EXPECT_FALSE(page->isVisible());
  EXPECT_THROW(ui::NewWizardDialog("TableSet", "Source"), Error);
}

}  // namespace
}  // namespace veltrastor
