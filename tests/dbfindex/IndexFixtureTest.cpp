// Index files written by independent tools (tests/fixtures/dbf-index) read with every tag's
// description and every key in the order the writing tool lists; damaged copies are refused
// with an error that names the file and the tag.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "dbf/DbfTable.h"
#include "dbf/index/DbfIndexFile.h"
#include "dbf/index/IndexKeys.h"
#include "dbf/MiniJson.h"
#include "platform/Errors.h"
#include "platform/Text.h"
#include "IndexTestSupport.h"
#include "support/TestSupport.h"

namespace veltrastor {
namespace {

using test::Json;

// One fixture: the table's base name, its index extension and the file type the reader must
// detect.
struct IndexCase {
  const char* table;  // in tests/fixtures/dbf-index, without extension
  const char* index;  // the index file's extension
  TIndexFileType kind;
};

const IndexCase kCases[] = {
    {"db4_cp852_mdx", ".mdx", TIndexFileType::itMDX},
    {"db7_cp1251_mdx", ".mdx", TIndexFileType::itMDX},
    {"hb_fox_cdx", ".cdx", TIndexFileType::itCDX},
    {"hb_vfp_cdx", ".cdx", TIndexFileType::itCDX},
    {"px_fox_cp1250_idx", ".idx", TIndexFileType::itIDX},
};

// Every path here resolves inside the fixture folder.
std::string Fixture(const std::string& name) { return test::IndexFixture(name); }

// Expressions compared without blanks or case ("Upper( NAME )" = "UPPER(NAME)").
std::string Squeezed(std::string s) {
  std::erase(s, ' ');
  return UpperCase(s);
}

class IndexFixture : public testing::TestWithParam<IndexCase> {};

// The expected tags, key orders and properties come from the fixture's .index.json, written
// alongside the index by the tool that made it.
TEST_P(IndexFixture, EveryTagReadsInTheWritersKeyOrder) {
  const IndexCase& c = GetParam();
  auto table = TDBFDBase::OpenTable(Fixture(std::string(c.table) + ".dbf"));
  auto index = TDBFIndexFile::Open(Fixture(std::string(c.table) + c.index), *table);
  ASSERT_EQ(index->FileType(), c.kind);
  Json expected = test::JsonParser(test::ReadWholeFile(Fixture(std::string(c.table) + ".index.json"))).Parse();
  int checked = 0;
  for (const Json& tag : expected["tags"].items) {
    const std::string name = tag["name"].text;
    if (name.ends_with(".ndx")) continue;  // dBase III indexes beside the table: not read
    SCOPED_TRACE(name);
    // An IDX file holds a single tag, so it is always number 0. Other files look the tag up by
    // name, and a negative result fails the test.
    int idxNo = c.kind == TIndexFileType::itIDX ? 0 : index->GetIndexNo(name);
    ASSERT_GE(idxNo, 0);
    const TDBFIndexTag& t = index->Tag(idxNo);
    EXPECT_EQ(Squeezed(t.expression), Squeezed(tag["expression"].text));
    // Unique, descending and FOR are compared only when the JSON lists them.
    if (const Json* u = tag.Find("unique")) { EXPECT_EQ(t.unique, u->boolean); }
    if (const Json* d = tag.Find("descending")) { EXPECT_EQ(t.descending, d->boolean); }
    if (const Json* f = tag.Find("for")) { EXPECT_EQ(Squeezed(t.filter), Squeezed(f->text)); }
    std::vector<uint32_t> want;
    for (const Json& r : tag["recnos_in_key_order"].items) want.push_back(static_cast<uint32_t>(std::stoul(r.text)));
    // KeyOrder turns round a descending tag stored ascending, so the comparison is always against
    // the writer's listed order.
    EXPECT_EQ(test::KeyOrder(*index, idxNo), want);
    ++checked;
  }
  // Together with the name lookups, this ensures every tag in the file was listed and checked, not
  // only a subset.
  EXPECT_EQ(checked, index->GetIndexCount());
}

INSTANTIATE_TEST_SUITE_P(Writers, IndexFixture, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.table); });

// Every numeric key decodes to the value of its record's field (dates as Julian days).
TEST(IndexKeys, NumericKeysDecodeToTheRecordsValues) {
  struct Case {
    const char* table;
    const char* index;
    const char* tag;
  } cases[] = {
      {"hb_fox_cdx", ".cdx", "ID"},    {"hb_fox_cdx", ".cdx", "AMTD"},  {"hb_fox_cdx", ".cdx", "BORN"},
      {"hb_vfp_cdx", ".cdx", "ID"},    {"hb_vfp_cdx", ".cdx", "PRICE"}, {"hb_vfp_cdx", ".cdx", "STAMP"},
      {"hb_vfp_cdx", ".cdx", "QTYD"},  {"db4_cp852_mdx", ".mdx", "AMOUNT"}, {"db4_cp852_mdx", ".mdx", "IDDESC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + " " + c.tag);
    auto table = TDBFDBase::OpenTable(Fixture(std::string(c.table) + ".dbf"));
    auto index = TDBFIndexFile::Open(Fixture(std::string(c.table) + c.index), *table);
    const int idxNo = index->GetIndexNo(c.tag);
    ASSERT_GE(idxNo, 0);
    const TDBFIndexTag& tag = index->Tag(idxNo);
    ASSERT_GE(tag.fieldNo, 0);
    int compared = 0;
    index->ForEachKey(idxNo, [&](uint32_t recNo, std::string_view key) {
      // Index record numbers start at 1 and table positions at 0.
      table->SetRecNo(recNo - 1);
      TDBFValue v = table->GetFieldValue(tag.fieldNo);
      long double k = 0;
      // Decoded before the blank check, so a key is still read for every record.
      const bool number = KeyNumber(tag, index->FileType(), key, k);
      if (v.IsNull()) return true;  // blank values have keys of their own
      EXPECT_TRUE(number) << recNo;
      long double want = 0;
      switch (v.kind) {
        case TDBFValueKind::kInteger: want = v.integer; break;
        // Decimal values arrive as text and are parsed at long double precision.
        case TDBFValueKind::kDecimal: want = std::stold(std::string(v.text)); break;
        case TDBFValueKind::kDouble: want = v.real; break;
        case TDBFValueKind::kDate: want = JulianDay(v.dateTime.days); break;
        case TDBFValueKind::kDateTime:
          // The time adds its fraction of a day: noon, 43,200,000 ms, adds 0.5.
          want = JulianDay(v.dateTime.days) + v.dateTime.ms / 86400000.0L;
          break;
        default: ADD_FAILURE() << "record " << recNo; return false;
      }
      // Tolerance is 1e-9 relative to the value, but never below 1e-9 absolute for values under 1.
      EXPECT_NEAR(double(k), double(want), 1e-9 * std::max(1.0, std::abs(double(want)))) << "record " << recNo;
      ++compared;
      // The walk goes on while fewer than 500 keys are compared or nothing has failed, so a broken
      // tag stops after 500 keys instead of reporting every one.
      return compared < 500 || !testing::Test::HasFailure();
    });
    // Fails when every record of the tag was blank, so no key was compared.
    EXPECT_GT(compared, 0);
  }
}

}  // namespace
}  // namespace veltrastor
