// The rules of the several-tables wizard pages: ticking the chosen source tables, the item
// map's rows as a session shows them, the automatic choice of target tables (with the MySQL
// creator's own table-name rule), the checks of "Next" with their messages, and the tables a
// run created.
#include <gtest/gtest.h>

#include "schema/MysqlTableCreator.h"
#include "session/ItemMapRules.h"

namespace veltrastor {
namespace {

// Wraps a list of names into a StringList so the cases can be written inline.
StringList L(std::vector<std::string> v) { return StringList(std::move(v)); }

TEST(ItemMapRules, SourceTablesAreTickedByTheirExactNames) {
  const StringList tables = L({"customers", "orders", "Orders2"});
  // Ticking compares names exactly: "Orders" ticks neither "orders" nor "Orders2", while
  // "customers" ticks the first row.
  EXPECT_EQ(TickSelectedItems(tables, L({"Orders", "customers"})), (std::vector<bool>{true, false, false}));
  EXPECT_EQ(TickedItems(tables, {true, false, true}), L({"customers", "Orders2"}));
  struct Case {
    bool hasSchemas;
    std::string schema;
    std::vector<bool> ticks;
    std::string message;
  } cases[] = {
      {true, "", {true}, "choice or input schema name"},
      {true, "shop", {false, false}, "Please select items."},
      {false, "", {}, "Please select items."},
      {false, "", {false, true}, ""},
      {true, "shop", {true}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckSourceSet(c.hasSchemas, c.schema, c.ticks).Message, c.message);
}

TEST(ItemMapRules, TargetsAreMatchedByNameThenByTheCleanedName) {
  TMysqlTableCreator mysql;
  auto clean = [&](const std::string& n) { return mysql.CleanTableName(n); };
  // DestinationList ends with kToBeCreated, which the assertion below checks.
  const StringList dest = DestinationList(L({"Customers", "order_details", "suppliers"}));
  ASSERT_EQ(dest[dest.Count() - 1], kToBeCreated);
  std::vector<TItemMapRow> rows = RowsForSources(L({"customers.dbf", "Order Details.dbf", "data/SUPPLIERS.DBF", "employees.dbf"}));
  rows[1].Include = false;
  // Sources match after folder and extension are dropped: case-insensitively ("customers" to
  // "Customers"), or through the creator's cleaned name ("Order Details" to "order_details").
  // Unmatched sources get kToBeCreated. The unticked row 1 comes back ticked after matching.
  AutoMatchItems(rows, dest, clean);
  EXPECT_EQ(rows, (std::vector<TItemMapRow>{{true, "customers.dbf", "Customers"},
                                            {true, "Order Details.dbf", "order_details"},
                                            {true, "data/SUPPLIERS.DBF", "suppliers"},
                                            {true, "employees.dbf", kToBeCreated}}));
  // nothing to match against, or no rows: nothing changes
  std::vector<TItemMapRow> untouched = RowsForSources(L({"a.dbf"}));
  // With an empty destination list the row's target stays "".
  AutoMatchItems(untouched, StringList(), clean);
  EXPECT_EQ(untouched[0].DestName, "");
  // Both separator kinds are dropped, and only the last extension: "x/y\a.dbf.dbf" gives "a.dbf".
  EXPECT_EQ(ItemBaseName("x/y\\a.dbf.dbf"), "a.dbf");
}

TEST(ItemMapRules, ASessionsEntriesAreShownInTheRows) {
  const StringList dest = DestinationList(L({"orders", "stock"}));
  const std::vector<TItemMapItem> entries = {
      {true, "ORDERS.dbf", "To Be Created"},  // the target table exists now (any case)
      {false, "stock.dbf", "stock"},
      {true, "gone.dbf", "old_table"},        // a target the schema lacks
      {true, "stock.dbf", "orders"},          // a second entry of a table is not used
  };
  // rows built from the entries
  std::vector<TItemMapRow> fresh;
  // From empty rows, each entry becomes a row. "To Be Created" is replaced by an existing table
  // with the same name in any case, and a missing target becomes kToBeCreated. The repeated
  // stock.dbf row shows the first entry's values.
  LoadItemMapRows(fresh, entries, dest);
  EXPECT_EQ(fresh, (std::vector<TItemMapRow>{{true, "ORDERS.dbf", "orders"},
                                             {false, "stock.dbf", "stock"},
                                             {true, "gone.dbf", kToBeCreated},
                                             {false, "stock.dbf", "stock"}}));
  // rows of the chosen tables: an entry any case; no entry unticks
  std::vector<TItemMapRow> rows = RowsForSources(L({"orders.dbf", "new.dbf", "Stock.DBF"}));
  // For existing rows, entries match sources in any case ("STOCK.dbf" to "Stock.DBF"). A source
  // without an entry is unticked with an empty target.
  LoadItemMapRows(rows, {{true, "orders.dbf", "To Be Created"}, {true, "STOCK.dbf", "stock"}}, dest);
  EXPECT_EQ(rows, (std::vector<TItemMapRow>{{true, "orders.dbf", "orders"},
                                            {false, "new.dbf", ""},
                                            {true, "Stock.DBF", "stock"}}));
  // Storing keeps the rows' own source spelling, tick and target in row order.
  EXPECT_EQ(StoreItemMapRows(rows), (std::vector<TItemMapItem>{{true, "orders.dbf", "orders"},
                                                                {false, "new.dbf", ""},
                                                                {true, "Stock.DBF", "stock"}}));
}

TEST(ItemMapRules, NextChecksTheRowsAndTheirFieldMaps) {
  StringList maps;
  // Each map is "source=" followed by fields separated by "|". A field is a flag (-1 ticked, 0
  // not), a source name and a target name, separated by ";". Maps are found by source name in any
  // case.
  maps.Add("orders.dbf=-1;Name;;;0|-1;Qty;qty;;0");
  maps.Add("STOCK.DBF=-1;Item;item;;0|0;Note;;;0");
  maps.Add("bad.dbf=yes;A;a;;0");
  struct Case {
    const char* what;
    std::vector<TItemMapRow> rows;
    std::string message;
    int row;
  } cases[] = {
      {"nothing ticked", {{false, "orders.dbf", "orders"}}, "please select items", -1},
      {"a ticked row without target",
       {{true, "stock.dbf", "stock"}, {true, "x.dbf", ""}}, "please config dest table #2", 1},
      {"no field map", {{true, "other.dbf", "other"}}, "please config table #1 other.dbf fields", 0},
      {"an included field without target",
       {{true, "stock.dbf", "stock"}, {true, "orders.dbf", "orders"}}, "please config table #2 orders.dbf field #1 Name", 1},
      {"a map that does not read",
       {{true, "bad.dbf", "b"}}, "please config table #1 bad.dbf field #1: \"yes\" is not a flag", 0},
      {"tables to be created need no map",
       {{true, "orders.dbf", kToBeCreated}, {true, "stock.dbf", "stock"}}, "", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TPageCheck check = CheckItemMapRows(c.rows, maps);
    EXPECT_EQ(check.Message, c.message);
    EXPECT_EQ(check.Row, c.row);
  }
}

TEST(ItemMapRules, AfterARunCreatedTablesReplaceToBeCreated) {
  StringList dest = DestinationList(L({"stock"}));
  std::vector<TItemMapRow> rows = {{true, "orders.dbf", kToBeCreated}, {false, "x.dbf", kToBeCreated},
                                   {true, "stock.dbf", "stock"}};
  // Only ticked rows take the created name. That name is added to the destination list before
  // kToBeCreated, which stays last, while "stock", already present, is not added twice.
  ApplyCreatedTables(rows, {{true, "orders.dbf", "orders"}, {false, "x.dbf", "x"}, {true, "stock.dbf", "stock"}}, dest);
  EXPECT_EQ(rows[0].DestName, "orders");
  EXPECT_EQ(rows[1].DestName, kToBeCreated);
  EXPECT_EQ(dest, L({"stock", "orders", kToBeCreated}));
}

}  // namespace
}  // namespace veltrastor
