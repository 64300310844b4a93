// Reading the sample DBF folder through the framework's reader: every kind of DBF value
// arrives as the canonical text the MySQL side gives for the same data.
#include <gtest/gtest.h>

#include "dac/DacConnection.h"
#include "dbf/source/DBFClassInit.h"
#include "dbf/source/DBFDBLogonOption.h"
#include "io/readers/UniDBReader.h"

namespace veltrastor {
namespace {

// Each test gets its own freshly opened connection over the sample folder, with the DBF classes
// registered first so CreateDacConnection can find the kind.
std::unique_ptr<TDacConnection> OpenSamples() {
  RegisterDbfDBClasses();
  TDBFDBLogonOption option;
  option.Database = std::string(VELTRASTOR_SOURCE_DIR) + "/examples/dbf";
  auto conn = CreateDacConnection("DBF");
  option.ApplyToConnection(*conn);
  conn->Open();
  return conn;
}

// Reads every row of one table as text, NULL shown as "<null>", and checks that the reader's
// RecordCount agrees with the rows actually read.
std::vector<std::vector<std::string>> ReadTable(TDacConnection& conn, const std::string& table) {
  TUniDBReader r;
  r.SetConnection(&conn);
  r.ItemKind = "Table";
  r.TableName = table;
  r.SQL = "select * from [" + table + "]";
  r.Open();
  std::vector<std::vector<std::string>> rows;
  for (; r.HasRow(); r.Next()) {
    std::vector<std::string> row;
    // Each value is copied into a std::string at once.
    for (int i = 0; i < r.FieldCount(); ++i) row.push_back(r.IsNull(i) ? "<null>" : std::string(r.Value(i)));
    rows.push_back(row);
  }
  EXPECT_EQ(r.RecordCount(), static_cast<int64_t>(rows.size())) << table;
  return rows;
}

TEST(DBFReader, CustomersWithMemosDatesAndLogicals) {
  auto conn = OpenSamples();
  auto rows = ReadTable(*conn, "CUSTOMER");
  // The table holds six records; one is flagged deleted.
  ASSERT_EQ(rows.size(), 5u);  // the deleted record is not read
  // Names are UTF-8 bytes, the logical arrives as "1", and the memo keeps its CRLF line break.
  EXPECT_EQ(rows[0], (std::vector<std::string>{"1", "M\xC3\xBCller & S\xC3\xB6hne GmbH", "K\xC3\xB6ln", "Germany",
                                               "1998-03-14", "25000.00", "1", "Pays early.\r\nPrefers e-mail."}));
  EXPECT_EQ(rows[2][7], "Quote \"urgent\" orders by phone.");
  EXPECT_EQ(rows[4][4], "<null>");  // a blank date
  EXPECT_EQ(rows[4][1], "Zo\xC3\xAB Trading");
}

TEST(DBFReader, VisualFoxProTypes) {
  auto conn = OpenSamples();
  auto rows = ReadTable(*conn, "PRODUCTS");
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0][0], "A-100");
  // The currency value keeps all four decimals.
  EXPECT_EQ(rows[0][2], "0.1234");               // currency, exact
  EXPECT_EQ(rows[0][4], "12000");                // integer
  EXPECT_EQ(rows[0][5], "2022-05-07 13:45:00");  // date-time
  EXPECT_EQ(rows[0][6], "1");
  EXPECT_EQ(rows[3][6], "0");
}

TEST(DBFReader, CyrillicTextFromCodePage866) {
  auto conn = OpenSamples();
  auto rows = ReadTable(*conn, "SUPPLIER");
  ASSERT_EQ(rows.size(), 3u);
  // Text stored in code page 866 arrives converted to UTF-8.
  EXPECT_EQ(rows[0][2], "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0");  // Москва
}

TEST(DBFReader, OrdersCountAndNumbers) {
  auto conn = OpenSamples();
  auto rows = ReadTable(*conn, "ORDERS");
  // Every live record of ORDERS is read; the deleted one is left out.
  EXPECT_EQ(rows.size(), 39u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"1001", "2", "2024-01-04", "12.35", "1", "Shipped"}));
}

}  // namespace
}  // namespace veltrastor
