// Screens of the several-tables wizards for scripts/screenshots: the source set page with the
// sample tables, the target set page over the test database, the item map page (one table
// matched, one to be created), the Map Fields dialog of the matched row and the summary page.
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "ConvertPageTestSupport.h"
#include "DialogTestSupport.h"
#include "ScreenshotSupport.h"
#include "ui/wizard/ItemMapDlg.h"
#include "ui/wizard/MapFieldsDlg.h"
#include "ui/wizard/OutputDlg.h"
#include "ui/wizard/SelectSourceDBSchemaDlg.h"
#include "ui/wizard/SetWizards.h"
#include "ui/wizard/SummaryDlg.h"

namespace veltrastor {
namespace {

TEST(Screenshots, SetWizardPages) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  test::RunDatabases db(server);
  db.CreateOrders("orders");
  db.check_->ExecSQL("drop table if exists `customer`");
  auto wizard = ui::NewConvertWizard("TableSetToTableSet");
  auto* nton = dynamic_cast<ui::TNToNWizard*>(wizard.get());
  ASSERT_TRUE(nton);
  wizard->Start();
  ui::TSelectSourceDBSchemaDlg* source = nton->SourceSetPage();
  source->resize(760, 480);
  // CUSTOMER and ORDERS stay ticked
  for (int r = 0; r < source->TableGrid()->rowCount(); ++r) {
    const QString name = source->TableGrid()->item(r, 1)->text();
    if (name != "CUSTOMER" && name != "ORDERS") source->TableGrid()->item(r, 0)->setCheckState(Qt::Unchecked);
  }
  test::Render(*source, "set-source-page");
  QTest::mouseClick(source->NextButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(wizard->DestPage()));
  test::Render(*wizard->DestPage(), "set-target-page");
  QTest::mouseClick(wizard->DestPage()->NextButton(), Qt::LeftButton);
  ui::TItemMapDlg* map = nton->MapPage();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(map));
  map->ItemGrid()->selectRow(1);
  test::Render(*map, "item-map-page");
  test::WhenShown shot("MapFieldsDlg", [](QWidget* w) {
    test::Render(*w, "map-fields-dialog", {960, 380});
    static_cast<ui::TMapFieldsDlg*>(w)->reject();
  });
  map->EditFields(1);
  EXPECT_TRUE(shot.Ran());
  QTest::mouseClick(map->NextButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(wizard->SummaryPage()));
  test::Render(*wizard->SummaryPage(), "set-summary-page");
  wizard->ConvertPage()->OnCloseQuery = [] { return true; };
  wizard->SummaryPage()->reject();
}

}  // namespace
}  // namespace veltrastor
