// Renders of the "Columns Map" grid (on a plain host widget, as the target page holds it) and
// of the field-format dialog, filled from the sample DBF folder's ORDERS and CUSTOMER tables
// and real MariaDB target tables. See ScreenshotsTest.cpp for how the renders are used.
#include <gtest/gtest.h>

#include <QVBoxLayout>
#include <QWidget>

#include "executor/RunFixture.h"
#include "schema/TableStruct.h"
#include "session/DestOptions.h"
#include "session/FieldMapRules.h"
#include "session/SourceOptions.h"
#include "ui/ScreenshotSupport.h"
#include "ui/wizard/FieldFormatDlg.h"
#include "ui/wizard/FieldMapGrid.h"

namespace veltrastor::ui {
namespace {

class ScreenshotsFieldMap : public test::RunFixture {
 protected:
  std::unique_ptr<TTableSourceOptions> Source(const std::string& table) {
    auto s = std::make_unique<TTableSourceOptions>();
    s->TableName = table;
    s->ReadSourceSample();
    return s;
  }
  std::unique_ptr<TTableDestOptions> Target(const std::string& table) {
    auto d = std::make_unique<TTableDestOptions>();
    d->TableName = table;
    d->Refresh();
    return d;
  }
};

TEST_F(ScreenshotsFieldMap, ColumnsMapGrid) {
  // Fields matched by name, a date field with its detected format, a text column into a
  // number field (CITY into an int: refused), and a column left out.
  CreateTable("shot_customer",
              "CUSTID int, NAME varchar(40), CITY int, SINCE date, CREDIT decimal(12,2), VIP tinyint(1)");
  auto source = Source("CUSTOMER");
  auto target = Target("shot_customer");
  QWidget host;
  auto* layout = new QVBoxLayout(&host);
  auto* grid = new TFieldMapGrid(&host);
  layout->addWidget(grid);
  grid->SetTargetFields(target->TableStruct().FieldNames);
  grid->SetFormats(FieldMapFormats(*target));
  std::vector<TFieldMapRow> rows = NewFieldMapRows(*source);
  AutoMapFieldMapRows(rows, *source, *target);
  rows.back().Include = false;  // NOTES
  grid->SetRows(rows);
  grid->SetSample(source->SampleRows());
  grid->SetPreviewContext(source.get(), target.get());
  grid->SelectGridRow(2);
  test::Render(host, "field-map-grid", QSize(1100, 320));
}

TEST_F(ScreenshotsFieldMap, FieldFormatDialog) {
  CreateOrders("shot_orders");
  auto source = Source("ORDERS");
  auto target = Target("shot_orders");
  TFieldFormatDlg dialog;
  TFieldMapRow row = NewFieldMapRows(*source)[2];
  row.TargetName = "ORDERED";
  row.Format = "%d.%m.%Y";  // a format that fits none of the sample values
  dialog.SetRow(source.get(), target.get(), 2, row, FieldMapFormats(*target));
  test::Render(dialog, "field-format-dialog", QSize(720, 440));
}

}  // namespace
}  // namespace veltrastor::ui
