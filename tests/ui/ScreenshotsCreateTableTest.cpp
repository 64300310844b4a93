// Screens of the create-table dialog: the columns page of a table mapped from a DBF source, its
// indexes page, the SQL view and an existing table's structure shown read-only. Like
// ScreenshotsTest.cpp: each render must not be empty and is written as <name>.png into
// VELTRASTOR_SCREENSHOTS_DIR when that is set.
#include <gtest/gtest.h>

#include <QTabWidget>
#include <QToolButton>

#include "LogonTestSupport.h"
#include "schema/MysqlTableCreator.h"
#include "ui/ScreenshotSupport.h"
#include "ui/create/CreateTableDlg.h"

namespace veltrastor::ui {
namespace {

using namespace veltrastor::test;

// An orders table as the wizard proposes it for a DBF source.
TTableInfo Orders() {
  TTableInfo d;
  d.SchemaName = "shop";
  d.TableName = "ORDERS";
  d.FieldNames = StringList({"ORDERNO", "CUSTID", "ORDERED", "TOTAL", "ITEMS", "STATUS"});
  d.FieldTypes = StringList({"ORDERNO=bigint", "CUSTID=bigint", "ORDERED=date", "TOTAL=decimal(12,2)", "ITEMS=int",
                             "STATUS=varchar(10)"});
  d.PrimaryKeyFlags = StringList({"ORDERNO=-1"});
  d.DefaultValues = StringList({"STATUS=new"});
  d.IndexColumns = StringList({"ix_customer=CUSTID,ORDERED", "ux_status=STATUS"});
  d.IndexKinds = StringList({"ix_customer=NON_UNIQUE", "ux_status=UNIQUE"});
  return d;
}

struct Shown {
  Shown() {
    dialog.SetTableCreator(&creator);
    dialog.SetSchemas(StringList({"shop", "vt_test"}), "shop");
  }
  TMysqlTableCreator creator;
  TCreateTableDlg dialog;
};

TEST(Screenshots, CreateTableColumns) {
  Shown s;
  s.dialog.LoadDescription(Orders());
  Render(s.dialog, "create-table-columns", QSize(760, 420));
}

TEST(Screenshots, CreateTableIndexes) {
  Shown s;
  s.dialog.LoadDescription(Orders());
  s.dialog.resize(760, 420);
  s.dialog.show();
  ShowTab(Find<QTabWidget>(&s.dialog, "pcDesign"), 1);
  Render(s.dialog, "create-table-indexes");
}

TEST(Screenshots, CreateTableSql) {
  Shown s;
  s.dialog.LoadDescription(Orders());
  s.dialog.resize(760, 420);
  s.dialog.show();
  Click(Find<QToolButton>(&s.dialog, "btnChangeView"));
  ASSERT_TRUE(s.dialog.ShowsSql());
  Render(s.dialog, "create-table-sql");
}

TEST(Screenshots, CreateTableStructure) {
  Shown s;
  s.dialog.SetViewOnly();
  TTableInfo d = Orders();
  d.TableName = "Order Lines";
  s.dialog.LoadDescription(d);
  Render(s.dialog, "create-table-structure", QSize(760, 420));
}

}  // namespace
}  // namespace veltrastor::ui
