// The several-tables wizards driven end to end by clicks and keys: the examples' DBF folder
// as the source, the private MariaDB server as the target (tests are skipped without it).
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <filesystem>

#include "ConvertPageTestSupport.h"
#include "DialogTestSupport.h"
#include "app/AppSettings.h"
#include "platform/SettingsStore.h"
#include "session/ItemMapOptions.h"
#include "session/SetOptions.h"
#include "session/ConvertOptions.h"
#include "session/WizardRules.h"
#include "ui/create/CreateTableDlg.h"
#include "ui/main/MainWindow.h"
#include "ui/sql/SqlMessageForm.h"
#include "ui/tasks/StartTaskDlg.h"
#include "ui/tree/ViewDataForm.h"
#include "ui/wizard/FieldMapGrid.h"
#include "ui/wizard/ItemMapDlg.h"
#include "ui/wizard/MapFieldsDlg.h"
#include "ui/wizard/OutputDlg.h"
#include "ui/wizard/SelectDestDBSchemaDlg.h"
#include "ui/wizard/SelectSourceDBSchemaDlg.h"
#include "ui/wizard/SetTableDlg.h"
#include "ui/wizard/SetWizards.h"
#include "ui/wizard/SummaryDlg.h"

namespace veltrastor::test {
namespace {

using ui::TConvertWizard;

void Click(QAbstractButton* button) {
  ASSERT_TRUE(button);
  ASSERT_TRUE(button->isVisible()) << button->objectName().toStdString();
  QTest::mouseClick(button, Qt::LeftButton);
}

// Ticks exactly the named rows of the source set page with the keyboard ("Select None" first).
void TickTables(ui::TSelectSourceDBSchemaDlg& page, const std::vector<std::string>& names) {
  Click(page.SelectNoneButton());
  QTableWidget* grid = page.TableGrid();
  for (const std::string& name : names) {
    const int row = page.Tables().IndexOf(name);
    ASSERT_GE(row, 0) << name;
    grid->setFocus();
    grid->setCurrentCell(row, 0);
    QTest::keyClick(grid->viewport(), Qt::Key_Space);
    ASSERT_EQ(grid->item(row, 0)->checkState(), Qt::Checked) << name;
  }
}

// Closes the message box the page shows (if any) and answers its text.
std::string TakeMessage() {
  std::string text;
  // No box within the wait leaves the text empty, which the caller's comparison reports.
  (void)QTest::qWaitFor(
      [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
            text = box->text().toStdString();
            box->accept();
            return true;
          }
        return false;
      },
      2000);
  return text;
}

// Runs the summary page's "Next" and waits for the run's end.
bool RunFromSummary(TConvertWizard& wizard) {
  QSignalSpy finished(wizard.ConvertPage(), &ui::TConvertDlg::RunFinished);
  QTest::mouseClick(wizard.SummaryPage()->NextButton(), Qt::LeftButton);
  if (!QTest::qWaitFor([&] { return finished.count() > 0; }, 120000)) return false;
  return finished.front().front().toBool();
}

class SetWizardsTest : public ConvertPageFixture {
 protected:
  std::string Count(const std::string& table) { return db_->Scalar("select count(*) from `" + table + "`"); }
  std::string SourceCount(const std::string& table) {
    return QueryRows(db_->source_->GetConnection(), "select count(*) from " + table, ",", "NULL").at(0);
  }
  // Tables added to the source folder are listed once the folder is opened again.
  void Relist() {
    db_->source_->GetConnection().Close();
    db_->source_->GetConnection().Open();
  }
  void DropLater(const std::string& table) {
    db_->check_->ExecSQL("drop table if exists `" + table + "`");
    db_->tables_.push_back(table);
  }
};

TEST_F(SetWizardsTest, TablesToTablesIntoAnExistingAndACreatedTable) {
  db_->CreateOrders("orders");
  DropLater("customer");
  DropLater("CUSTOMER");
  auto wizard = ui::NewConvertWizard("TableSetToTableSet");
  auto* nton = dynamic_cast<ui::TNToNWizard*>(wizard.get());
  ASSERT_TRUE(nton);
  EXPECT_EQ(wizard->Steps().Items(),
            (std::vector<std::string>{"Open Source=Open Source Set", "Target=Set Target Set", "Map=Map Items",
                                      "Summary=Summary", "Convert=Convert Data"}));
  EXPECT_EQ(wizard->ConvertPage()->ViewButton()->text(), "View Last");
  wizard->Start();
  auto* source = nton->SourceSetPage();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(source));
  EXPECT_EQ(source->windowTitle(), "Open Source");
  // every table starts ticked
  for (int r = 0; r < source->TableGrid()->rowCount(); ++r)
    EXPECT_EQ(source->TableGrid()->item(r, 0)->checkState(), Qt::Checked);
  TickTables(*source, {"ORDERS", "CUSTOMER"});
  Click(source->NextButton());

  auto* dest = dynamic_cast<ui::TSelectDestDBSchemaDlg*>(wizard->DestPage());
  ASSERT_TRUE(dest);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dest));
  EXPECT_EQ(dest->ImportType(), "Replace");
  bool listed = false;
  for (int r = 0; r < dest->TableGrid()->rowCount(); ++r) listed |= dest->TableGrid()->item(r, 0)->text() == "orders";
  EXPECT_TRUE(listed);
  QRadioButton* append = dest->ImportTypeButton("Append");
  QTest::mouseClick(append, Qt::LeftButton, {}, QPoint(8, append->height() / 2));
  EXPECT_EQ(dest->ImportType(), "Append");
  Click(dest->NextButton());
  EXPECT_EQ(dynamic_cast<TNItemDestSetOptions&>(wizard->Session().DestSet()).Container().Batch.LoadType, "Append");

  ui::TItemMapDlg* map = nton->MapPage();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(map));
  ASSERT_EQ(map->ItemGrid()->rowCount(), 2);
  EXPECT_EQ(map->Rows()[0].SourceName, "CUSTOMER");
  EXPECT_EQ(map->DestinationBox(0)->currentText(), kToBeCreated);
  EXPECT_EQ(map->Rows()[1].SourceName, "ORDERS");
  EXPECT_EQ(map->DestinationBox(1)->currentText(), "orders");
  // a "To Be Created" row has no fields to map yet
  Click(map->FieldsButton(0));
  EXPECT_EQ(TakeMessage(), "You need choice a destination item before config fields.");
  // the existing table's map was made automatically; the dialog shows it and OK keeps it
  WhenShown ok("MapFieldsDlg", [](QWidget* w) {
    auto* dialog = static_cast<ui::TMapFieldsDlg*>(w);
    EXPECT_EQ(dialog->FieldGrid()->rowCount(), 6);
    EXPECT_EQ(dialog->FieldGrid()->Rows()[0].TargetName, "ORDERNO");
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
  });
  Click(map->FieldsButton(1));
  EXPECT_TRUE(ok.Ran());
  Click(map->NextButton());

  ASSERT_TRUE(QTest::qWaitForWindowExposed(wizard->SummaryPage()));
  // a DBF folder has no schemas: the summary names the folder
  EXPECT_EQ(wizard->SummaryPage()->SummaryMemo()->toPlainText().toStdString().rfind(
                "From : Schema: " + db_->folder_ + ", Tables: CUSTOMER,ORDERS", 0),
            0u)
      << wizard->SummaryPage()->SummaryMemo()->toPlainText().toStdString();
  // several tables into several: how many convert at once is the user's to choose
  QSpinBox* parallel = wizard->SummaryPage()->ParallelItemsEdit();
  ASSERT_TRUE(parallel->isVisible());
  EXPECT_EQ(parallel->text().toStdString(), "Default (" + std::to_string(DefaultParallelItems()) + ")");
  parallel->setFocus();
  QTest::keyClick(parallel, Qt::Key_Up);
  QTest::keyClick(parallel, Qt::Key_Up);
  EXPECT_EQ(parallel->value(), 2);
  ASSERT_TRUE(RunFromSummary(*wizard));
  EXPECT_EQ(wizard->Session().Misc().ParallelItems, 2);
  EXPECT_EQ(Count("orders"), SourceCount("ORDERS"));
  const std::string created = db_->Scalar(
      "select table_name from information_schema.tables where table_schema = database() and lower(table_name) = "
      "'customer'");
  ASSERT_FALSE(created.empty());
  EXPECT_EQ(Count(created), SourceCount("CUSTOMER"));
  // the row that read "To Be Created" names the table made for it
  EXPECT_EQ(map->Rows()[0].DestName, created);
  // Append: a second run doubles the existing table's rows
  Click(wizard->ConvertPage()->BackButton());
  ASSERT_TRUE(RunFromSummary(*wizard));
  EXPECT_EQ(Count("orders"), std::to_string(2 * std::stoi(SourceCount("ORDERS"))))
      << wizard->ConvertPage()->Output()->toPlainText().toStdString();
  wizard->ConvertPage()->OnCloseQuery = [] { return true; };
  wizard->SummaryPage()->reject();
  EXPECT_TRUE(wizard->IsClosed());
}

TEST_F(SetWizardsTest, ItemMapChecksAndATableThatVanished) {
  std::filesystem::copy_file(db_->folder_ + "/ORDERS.dbf", db_->folder_ + "/ORDERS2.dbf");
  std::filesystem::copy_file(db_->folder_ + "/ORDERS.dbf", db_->folder_ + "/GONE.dbf");
  Relist();
  db_->CreateOrders("orders");
  db_->CreateOrders("orders_b");
  auto wizard = ui::NewConvertWizard("TableSetToTableSet");
  auto* nton = dynamic_cast<ui::TNToNWizard*>(wizard.get());
  wizard->Start();
  auto* source = nton->SourceSetPage();
  // nothing ticked
  Click(source->SelectNoneButton());
  Click(source->NextButton());
  EXPECT_EQ(TakeMessage(), "Please select items.");
  // a ticked table dropped before "Next": the list is read again, without it
  TickTables(*source, {"GONE", "ORDERS"});
  std::filesystem::remove(db_->folder_ + "/GONE.dbf");
  Relist();
  Click(source->NextButton());
  EXPECT_EQ(TakeMessage(), "The source table GONE no longer exists; the list is read again.");
  EXPECT_TRUE(source->isVisible());
  EXPECT_EQ(source->Tables().IndexOf("GONE"), -1);
  TickTables(*source, {"ORDERS", "ORDERS2"});
  Click(source->NextButton());
  Click(wizard->DestPage()->NextButton());
  ui::TItemMapDlg* map = nton->MapPage();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(map));
  ASSERT_EQ(map->Rows().size(), 2u);
  EXPECT_EQ(map->Rows()[1].DestName, kToBeCreated);  // ORDERS2: no table of that name

  // A target table dropped after the map page listed it: no field map, and "Next" says so
  db_->check_->ExecSQL("drop table orders_b");
  map->ChooseDestination(1, "orders_b");
  const std::string failed = TakeMessage();
  EXPECT_NE(failed.find("Can not map the fields of ORDERS2 to orders_b"), std::string::npos) << failed;
  Click(map->NextButton());
  EXPECT_EQ(TakeMessage(), "please config table #2 ORDERS2 fields");
  EXPECT_EQ(map->ItemGrid()->currentRow(), 1);
  EXPECT_TRUE(map->isVisible());

  // Map Fields: a field without its target stays in the dialog with the message; Cancel keeps the old map
  std::string dialogMessage;
  WhenShown edit("MapFieldsDlg", [&](QWidget* w) {
    auto* dialog = static_cast<ui::TMapFieldsDlg*>(w);
    ui::TFieldMapGrid* grid = dialog->FieldGrid();
    std::vector<TFieldMapRow> rows = grid->Rows();
    rows[0].TargetName.clear();
    grid->SetRows(rows);
    WhenShown message("msgMapFields", [&](QWidget* box) {
      dialogMessage = static_cast<QMessageBox*>(box)->text().toStdString();
      static_cast<QMessageBox*>(box)->accept();
    });
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog->isVisible());
    QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
  });
  EXPECT_FALSE(map->EditFields(0));
  EXPECT_TRUE(edit.Ran());
  EXPECT_EQ(dialogMessage, "please config field #1");
  wizard->DestPage()->reject();
  EXPECT_TRUE(wizard->IsClosed());
}

TEST_F(SetWizardsTest, SimilarTablesIntoOneTable) {
  std::filesystem::copy_file(db_->folder_ + "/ORDERS.dbf", db_->folder_ + "/ORDERS2.dbf");
  db_->CreateOrders("sim_orders");
  Relist();
  auto wizard = ui::NewConvertWizard("TableSetToTable");
  auto* nto1 = dynamic_cast<ui::TNTo1Wizard*>(wizard.get());
  ASSERT_TRUE(nto1);
  EXPECT_EQ(wizard->Steps().Items(), (std::vector<std::string>{"Open Source=Open Source Set", "Target=Set Target",
                                                               "Summary=Summary", "Convert=Convert Data"}));
  wizard->Start();
  TickTables(*nto1->SourceSetPage(), {"ORDERS", "ORDERS2"});
  Click(nto1->SourceSetPage()->NextButton());
  auto* dest = dynamic_cast<ui::TSetTableDlg*>(wizard->DestPage());
  ASSERT_TRUE(dest);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dest));
  // the map lists the columns of the first chosen table
  EXPECT_EQ(dest->FieldGrid()->rowCount(), 6);
  const int at = dest->TableBox()->findText("sim_orders");
  ASSERT_GE(at, 0);
  dest->TableBox()->setFocus();
  dest->TableBox()->setCurrentIndex(at);
  emit dest->TableBox()->activated(at);
  EXPECT_EQ(dest->FieldGrid()->Rows()[0].TargetName, "ORDERNO");
  Click(dest->NextButton());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(wizard->SummaryPage()));
  // items into one table convert one after the other: nothing to choose
  EXPECT_FALSE(wizard->SummaryPage()->ParallelItemsEdit()->isVisible());
  ASSERT_TRUE(RunFromSummary(*wizard));
  EXPECT_EQ(Count("sim_orders"), std::to_string(2 * std::stoi(SourceCount("ORDERS"))));
  wizard->ConvertPage()->OnCloseQuery = [] { return true; };
  wizard->SummaryPage()->reject();
}

// "Create Table" designs a table for a row from its source table; the row then maps into it.
// The row's "..." shows the source rows; the saved session opens again on its summary page
// with the same rows, and "Back" from there is the map page.
TEST_F(SetWizardsTest, CreateTableForARowViewItsDataAndReopenTheSession) {
  DropLater("made_orders");
  db_->check_->ExecSQL("drop table if exists `orders`");
  auto wizard = ui::NewConvertWizard("TableSetToTableSet");
  auto* nton = dynamic_cast<ui::TNToNWizard*>(wizard.get());
  wizard->Start();
  TickTables(*nton->SourceSetPage(), {"ORDERS"});
  Click(nton->SourceSetPage()->NextButton());
  Click(wizard->DestPage()->NextButton());
  ui::TItemMapDlg* map = nton->MapPage();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(map));
  ASSERT_EQ(map->DestinationBox(0)->currentText(), kToBeCreated);

  // the data viewer of the source table
  Click(map->SourceButton(0));
  auto* viewer = map->findChild<ui::TViewDataForm*>();
  ASSERT_TRUE(viewer);
  EXPECT_TRUE(QTest::qWaitFor([&] { return viewer->CountText().startsWith("39 "); }, 10000))
      << viewer->CountText().toStdString();
  viewer->reject();

  map->ItemGrid()->selectRow(0);
  WhenShown design("CreateTableDlg", [](QWidget* w) {
    auto& dialog = *qobject_cast<ui::TCreateTableDlg*>(w);
    auto* name = dialog.findChild<QLineEdit*>("edtTableName");
    name->selectAll();
    QTest::keyClicks(name, "made_orders");
    QTest::mouseClick(dialog.findChild<QPushButton*>("OKBtn"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.SqlMessage().isVisible(); }, 20000));
    QTest::mouseClick(dialog.SqlMessage().findChild<QPushButton*>("btnClose"), Qt::LeftButton);
  });
  Click(map->CreateTableButton());
  ASSERT_TRUE(QTest::qWaitFor([&] { return design.Ran(); }, 20000));
  EXPECT_EQ(map->DestinationBox(0)->currentText(), "made_orders");
  EXPECT_GE(map->Destinations().IndexOf("made_orders"), 0);
  EXPECT_EQ(map->Destinations()[map->Destinations().Count() - 1], kToBeCreated);
  Click(map->NextButton());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(wizard->SummaryPage()));
  ASSERT_TRUE(RunFromSummary(*wizard));
  EXPECT_EQ(Count("made_orders"), SourceCount("ORDERS"));

  const std::string file = db_->dir_.File("orders.ula");
  wizard->Session().SaveToFile(file);
  wizard->ConvertPage()->OnCloseQuery = [] { return true; };
  wizard->ConvertPage()->reject();
  ASSERT_TRUE(wizard->IsClosed());

  auto again = ui::NewConvertWizard("TableSetToTableSet");
  ASSERT_TRUE(again->OpenSession(file));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(again->SummaryPage()));
  Click(again->SummaryPage()->BackButton());
  auto* map2 = dynamic_cast<ui::TNToNWizard*>(again.get())->MapPage();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(map2));
  ASSERT_EQ(map2->Rows().size(), 1u);
  EXPECT_EQ(map2->Rows()[0].SourceName, "ORDERS");
  EXPECT_EQ(map2->DestinationBox(0)->currentText(), "made_orders");
  again->ConvertPage()->OnCloseQuery = [] { return true; };
  map2->reject();
}

// The map page's checks on sessions loaded from files: each opens on its summary page, "Back"
// shows the map, and its "Next" either shows the message or goes on to the summary.
TEST_F(SetWizardsTest, MapChecksOfLoadedSessions) {
  db_->CreateOrders("orders");
  const struct {
    const char* name;
    std::vector<std::string> keys;
    const char* destination;  // what the row shows ("" without rows)
    const char* message;      // "" when "Next" goes on
  } cases[] = {
      {"every entry excluded", {"TableMaps=0;ORDERS;orders"}, "", "please select items"},
      {"a field without its target",
       {"TableMaps=1;ORDERS;orders", "FieldsMaps=ORDERS=1;ORDERNO;;;0"},
       "orders",
       "please config table #1 ORDERS field #1 ORDERNO"},
      {"no field map: made on loading", {"TableMaps=1;ORDERS;orders"}, "orders", ""},
      {"to be created, and now there", {"TableMaps=1;ORDERS;To Be Created"}, "orders", ""},
      {"a table that is gone", {"TableMaps=1;ORDERS;no_such_table"}, kToBeCreated, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> keys = {"ConvertType=TableSetToTableSet", "SourceType=TableSet", "DestType=TableSet",
                                     "SelectedItems=ORDERS", "LoadType=Replace"};
    keys.insert(keys.end(), c.keys.begin(), c.keys.end());
    db_->Load("checks.ula", keys);
    auto wizard = ui::NewConvertWizard("TableSetToTableSet");
    ASSERT_TRUE(wizard->OpenSession(db_->dir_.File("checks.ula")));
    Click(wizard->SummaryPage()->BackButton());
    ui::TItemMapDlg* map = dynamic_cast<ui::TNToNWizard*>(wizard.get())->MapPage();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(map));
    if (*c.destination)
      EXPECT_EQ(map->DestinationBox(0)->currentText().toStdString(), c.destination);
    else
      EXPECT_EQ(map->ItemGrid()->rowCount(), 0);
    Click(map->NextButton());
    if (*c.message) {
      EXPECT_EQ(TakeMessage(), c.message);
      EXPECT_TRUE(map->isVisible());
    } else {
      EXPECT_TRUE(wizard->SummaryPage()->isVisible());
    }
    wizard->ConvertPage()->OnCloseQuery = [] { return true; };
    wizard->CurrentPage()->reject();
    ASSERT_TRUE(wizard->IsClosed());
  }
}

// The main window's actions open the set wizards, the start dialog and the task scheduler.
TEST_F(SetWizardsTest, MainWindowActionsOpenTheirScreens) {
  TSettingsStore store(db_->dir_.File("settings.ini"));
  TAppSettings::SetShowLaunchDialog(store, false);
  ui::TMainFormSetup setup;
  setup.source = db_->source_.get();
  setup.target = db_->dest_.get();
  setup.logon = [](QWidget*, TDBObjectFactory&, TDBObjectFactory&) { return true; };
  setup.settings = &store;
  ui::TMainForm form(setup);
  form.show();
  form.Logon();  // the factories are logged on already
  ASSERT_TRUE(form.LoggedOn());
  const struct {
    const char* action;
    const char* window;
  } cases[] = {{"actTablesToTables", "SelectSourceDBSchemaDlg"},
               {"actSimilarTablesTo1Table", "SelectSourceDBSchemaDlg"},
               {"actSelectTask", "StartTaskDlg"},
               {"actScheduledTasks", "TaskListForm"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    ASSERT_TRUE(form.Action(c.action)->isEnabled());
    std::string title;
    WhenShown shown(c.window, [&](QWidget* w) {
      title = w->windowTitle().toStdString();
      static_cast<QDialog*>(w)->reject();
    });
    form.Action(c.action)->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown.Ran(); }, 10000));
    EXPECT_FALSE(title.empty());
  }

  // A saved Tables To Tables session is the first of the start dialog's "Import All Tables"
  // list; choosing it opens the wizard on its summary page.
  ConvertGlobalStore::SessionObjectFactory() = db_->sessions_.get();  // as the application publishes it
  const std::string recent = db_->dir_.File("recent.ula");
  db_->Load("recent.ula", {"ConvertType=TableSetToTableSet", "SourceType=TableSet", "DestType=TableSet",
                           "SelectedItems=ORDERS", "TableMaps=1;ORDERS;To Be Created", "LoadType=Replace"})
      ->SaveToFile(recent);
  std::string summary;
  WhenShown opened("SimpleSummaryDlg", [&](QWidget* w) {
    summary = w->findChild<QPlainTextEdit*>("memSummary")->toPlainText().toStdString();
    static_cast<QDialog*>(w)->reject();
  });
  WhenShown start("StartTaskDlg", [&](QWidget* w) {
    QToolButton* arrow = static_cast<ui::TStartTaskDlg*>(w)->RecentButton("TableSetToTableSet");
    ASSERT_TRUE(arrow && arrow->menu() && !arrow->menu()->actions().isEmpty());
    EXPECT_EQ(arrow->menu()->actions().front()->text().toStdString(), recent);
    arrow->menu()->actions().front()->trigger();
  });
  form.Action("actSelectTask")->trigger();
  EXPECT_TRUE(QTest::qWaitFor([&] { return start.Ran() && opened.Ran(); }, 10000));
  EXPECT_NE(summary.find("ORDERS"), std::string::npos) << summary;
  ConvertGlobalStore::SessionObjectFactory() = nullptr;
  form.close();
}

}  // namespace
}  // namespace veltrastor::test
