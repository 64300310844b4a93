// Every DBF fixture read through the framework: the folder logs on through the registry's
// DBF logon option, each table is read by the conversion's reader, every live record arrives
// (the count of the fixture's expected values), and each value is the engine's own text
// (which the engine tests compare with the expected values), logicals as 1/0 and fixed
// binary as hex.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "dac/DacConnection.h"
#include "dbf/source/DBFClassInit.h"
#include "dbf/source/DBFDBLogonOption.h"
#include "io/readers/UniDBReader.h"
#include "support/TestSupport.h"

namespace veltrastor {
namespace {

namespace fs = std::filesystem;

int64_t LiveCount(const std::string& expectedJson) {
  std::smatch m;
  std::string text = test::ReadWholeFile(expectedJson);
  static const std::regex live(R"("live_count"\s*:\s*(\d+))");
  return std::regex_search(text, m, live) ? std::stoll(m[1]) : -1;
}

TEST(DBFFixtures, EveryTableReadsThroughTheFrameworksReader) {
  RegisterDbfDBClasses();
  int tables = 0;
  for (const auto& writer : fs::directory_iterator(test::FixturePath("dbf"))) {
    if (!writer.is_directory()) continue;
    TDBFDBLogonOption option;
    option.Database = writer.path().string();
    auto conn = CreateDacConnection("DBF");
    option.ApplyToConnection(*conn);
    conn->Open();
    for (const auto& f : fs::directory_iterator(writer.path())) {
      if (f.path().extension() != ".dbf") continue;
      const std::string table = f.path().stem().string();
      SCOPED_TRACE(f.path().string());
      const std::string sql = "select * from [" + table + "]";
      TUniDBReader reader;
      reader.SetConnection(conn.get());
      reader.ItemKind = "Table";
      reader.TableName = table;
      reader.SQL = sql;
      reader.Open();
      auto query = conn->NewQuery();
      query->SetParamCheck(false);
      query->SetSQL(sql);
      query->Open();
      int64_t rows = 0;
      for (; reader.HasRow(); reader.Next()) {
        ASSERT_TRUE(query->Next());
        ++rows;
        for (int i = 0; i < reader.FieldCount(); ++i) {
          ASSERT_EQ(reader.IsNull(i), query->IsNull(i)) << reader.FieldName(i);
          if (query->IsNull(i)) continue;
          std::string expected(query->AsStringView(i));
          if (query->Field(i).DataType == TDacDataType::Boolean) expected = expected == "true" ? "1" : "0";
          if (query->Field(i).DataType == TDacDataType::Bytes) {
            std::string hex;
            AppendHexUpper(hex, query->AsStringView(i));
            expected = hex;
          }
          EXPECT_EQ(std::string(reader.Value(i)), expected) << reader.FieldName(i) << " row " << rows;
        }
      }
      EXPECT_FALSE(query->Next());
      EXPECT_EQ(rows, LiveCount(writer.path().string() + "/" + table + ".expected.json"));
      EXPECT_EQ(reader.RecordCount(), rows);
      ++tables;
    }
  }
  EXPECT_GE(tables, 26);
}

}  // namespace
}  // namespace veltrastor
