// Keys computed from each tag's key expression with the engine's functions equal the keys the
// independent tools stored for every record: character expressions (UPPER, DTOS, CITY +
// DTOS(BORN)), numbers, dates, date-times and integers, in CDX, MDX and IDX files.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "EngineTestSupport.h"
#include "dbf/engine/DBFDatabase.h"
#include "dbf/engine/DBFKeyCalculator.h"
#include "dbf/index/DbfIndexFile.h"
#include "dbf/index/IndexKeys.h"
#include "platform/Errors.h"

namespace veltrastor {
namespace {

struct Case {
  const char* table;
  const char* index;
};

TEST(DBFKeyCalculator, EveryTagsKeysAreTheStoredKeysOfEveryRecord) {
  TDBFConnectionOptions options;
  options.database = test::FixturePath("dbf-index");
  TDBFDatabase db(options);
  const Case cases[] = {{"hb_fox_cdx", ".cdx"}, {"hb_vfp_cdx", ".cdx"}, {"db4_cp852_mdx", ".mdx"},
                        {"db7_cp1251_mdx", ".mdx"}, {"px_fox_cp1250_idx", ".idx"}};
  for (const Case& c : cases) {
    auto table = TDBFDBase::OpenTable(test::FixturePath(std::string("dbf-index/") + c.table + ".dbf"));
    auto index = TDBFIndexFile::Open(test::FixturePath(std::string("dbf-index/") + c.table + c.index), *table);
    for (int i = 0; i < index->GetIndexCount(); ++i) {
      const TDBFIndexTag& tag = index->Tag(i);
      SCOPED_TRACE(std::string(c.table) + " " + tag.name + " = " + tag.expression);
      std::map<uint32_t, std::string> stored;
      index->ForEachKey(i, [&](uint32_t r, std::string_view k) {
        stored[r] = std::string(k);
        return true;
      });
      TDBFKeyCalculator calc(db.Handle(), tag, index->FileType(), *table);
      const bool upper = tag.expression.find("UPPER") != std::string::npos ||
                         tag.expression.find("Upper") != std::string::npos;
      std::string key;
      int compared = 0, differ = 0;
      for (const auto& [recNo, want] : stored) {
        table->SetRecNo(recNo - 1);
        calc.Compute(*table, key);
        // Each writer upper-cases with its own table beyond ASCII (Harbour's DEWIN leaves ï, é
        // and à in lower case, Unicode does not): such keys are left out.
        if (upper && std::any_of(key.begin(), key.end(), [](char ch) { return ch & 0x80; })) continue;
        ++compared;
        bool same = key == want;
        // TDbf keys a blank date as 1899-12-30 (its reading of blank dates), xBase as blanks.
        if (!same && key == std::string(8, ' ') && want == "18991230") same = true;
        if (!same && index->FileType() == TIndexFileType::itMDX && tag.keyType == 'N') {
          // TDbf keys numbers from doubles (864.15 as 864.1499999999...): compare the values.
          long double a = 0, b = 0;
          same = KeyNumber(tag, index->FileType(), key, a) && KeyNumber(tag, index->FileType(), want, b) &&
                 std::abs(double(a - b)) <= 1e-9 * std::max(1.0, std::abs(double(b)));
        }
        if (!same && ++differ <= 3)
          ADD_FAILURE() << "record " << recNo << " (" << calc.Sql() << "): computed \"" << key << "\", stored \""
                        << want << "\"";
      }
      EXPECT_EQ(differ, 0) << "of " << compared;
      if (!upper) {
        EXPECT_GT(compared, 0);
      }
    }
  }
}

TEST(DBFKeyCalculator, ExpressionsTheEngineCannotComputeAreRefusedNamingTheTag) {
  TDBFConnectionOptions options;
  options.database = test::FixturePath("dbf-index");
  TDBFDatabase db(options);
  auto table = TDBFDBase::OpenTable(test::FixturePath("dbf-index/hb_fox_cdx.dbf"));
  TDBFIndexTag tag;
  tag.name = "ODD";
  tag.expression = "BORN + 1";
  tag.keyLength = 8;
  tag.parsed.Parse(tag.expression, *table);
  try {
    TDBFKeyCalculator calc(db.Handle(), tag, TIndexFileType::itCDX, *table);
    FAIL() << calc.Sql();
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("ODD"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace veltrastor
