// Screens of the one-table wizards' pages, filled as a user fills them from the sample DBF folder
// into the private MariaDB server: the source table and query pages with their samples, the
// target page with its columns map, and the summary with its preview. See ScreenshotsTest.cpp
// for how the renders are used.
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "ConvertPageTestSupport.h"
#include "ScreenshotSupport.h"
#include "SqlFormTestSupport.h"
#include "ui/wizard/ConvertWizard.h"
#include "ui/wizard/OpenQueryDlg.h"
#include "ui/wizard/OpenTableDlg.h"
#include "ui/wizard/SetTableDlg.h"
#include "ui/wizard/SummaryDlg.h"

namespace veltrastor {
namespace {

class ScreenshotsWizard : public test::ConvertPageFixture {
 protected:
  static void Pick(QComboBox* box, const QString& text) {
    box->setFocus();
    QTest::keyClicks(box, text);
    QApplication::processEvents();
  }
};

TEST_F(ScreenshotsWizard, TableToTablePages) {
  test::ScopedEnv config("XDG_CONFIG_HOME", db_->dir_.File("config"));
  db_->CreateTable("shot_orders", "ORDERNO int primary key, CUSTID int, ORDERED date, TOTAL decimal(12,2), "
                                  "ITEMS int, STATE varchar(10)");
  ui::T1To1Wizard wizard("TableToTable");
  wizard.Start();
  auto& source = dynamic_cast<ui::TOpenTableDlg&>(*wizard.SourcePage());
  test::TypeInto(source.TableBox(), "ORDERS");
  QTest::keyClick(source.TableBox()->lineEdit(), Qt::Key_Return);
  test::Render(source, "wizard-source-table", QSize(900, 560));
  QTest::mouseClick(source.NextButton(), Qt::LeftButton);
  auto& dest = dynamic_cast<ui::TSetTableDlg&>(*wizard.DestPage());
  ASSERT_TRUE(dest.isVisible());
  Pick(dest.TableBox(), "shot_orders");
  Pick(dest.LoadTypeBox(), "Upsert");
  Pick(dest.UpdateKeyBox(), "ORDERNO");
  test::Render(dest, "wizard-target-table", QSize(1180, 620));
  QTest::mouseClick(dest.NextButton(), Qt::LeftButton);
  ui::TSummaryDlg& summary = *wizard.SummaryPage();
  ASSERT_TRUE(summary.isVisible());
  Pick(summary.RowsBox(), "Part");
  test::TypeInto(summary.RowsEdit(), "20");
  test::Render(summary, "wizard-summary", QSize(1000, 680));
}

TEST_F(ScreenshotsWizard, QueryToTableSourcePage) {
  test::ScopedEnv config("XDG_CONFIG_HOME", db_->dir_.File("config"));
  ui::T1To1Wizard wizard("QueryToTable");
  wizard.Start();
  auto& page = dynamic_cast<ui::TOpenQueryDlg&>(*wizard.SourcePage());
  test::TypeSql(*page.SqlEditor(), "select c.NAME, o.ORDERNO, o.ORDERED, o.TOTAL\nfrom ORDERS o join CUSTOMER c "
                                   "on c.CUSTID = o.CUSTID\nwhere o.TOTAL > 100");
  QTest::mouseClick(page.ShowDataButton(), Qt::LeftButton);
  test::Render(page, "wizard-source-query", QSize(900, 600));
}

}  // namespace
}  // namespace veltrastor
