// A folder of many tables through one connection: the number of open table files stays
// bounded (the least recently used idle ones are closed and opened again when needed), and
// the catalogue closes what it opened.
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "../dbf/DbfBuilder.h"
#include "dbf/engine/DBFDatabase.h"

namespace veltrastor {
namespace {

TEST(DbfOpenFiles, BoundedOverManyTables) {
  test::TempDir dir;
  constexpr int kTables = 40;
  for (int i = 0; i < kTables; ++i) {
    std::string v = std::to_string(i);
    test::WriteWholeFile(dir.File("t" + v + ".dbf"),
                         test::BuildDbf(0x03, {{"N", 'N', 4}}, {" " + std::string(4 - v.size(), ' ') + v}));
  }
  auto c = test::Connect(dir.Path().string());
  TDBFDatabase& db = c->Engine();
  db.SetMaxOpenFiles(5);
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < kTables; ++i) {
      auto rows = test::Rows(*c, "SELECT N FROM T" + std::to_string(i));
      ASSERT_EQ(rows, (std::vector<std::vector<std::string>>{{std::to_string(i)}})) << i;
      EXPECT_LE(db.OpenFileCount(), 5u) << i;
    }
  // A join keeps both of its files while it runs, however small the bound.
  db.SetMaxOpenFiles(1);
  EXPECT_EQ(test::Rows(*c, "SELECT a.N + b.N FROM T3 a, T4 b"), (std::vector<std::vector<std::string>>{{"7"}}));
  EXPECT_LE(db.OpenFileCount(), 1u);
}

TEST(DbfOpenFiles, CatalogueClosesWhatItOpened) {
  test::TempDir dir;
  for (int i = 0; i < 3; ++i)
    test::WriteWholeFile(dir.File("c" + std::to_string(i) + ".dbf"), test::BuildDbf(0x03, {{"A", 'C', 2}}, {" ab"}));
  auto c = test::Connect(dir.Path().string());
  auto q = c->OpenMetadata("Columns", {});
  int n = 0;
  while (q->Next()) ++n;
  EXPECT_EQ(n, 3);
  EXPECT_EQ(c->Engine().OpenFileCount(), 0u);
  // A table a statement opened stays open for the next one.
  test::Rows(*c, "SELECT A FROM C1");
  auto q2 = c->OpenMetadata("Columns", {});
  while (q2->Next()) {}
  EXPECT_EQ(c->Engine().OpenFileCount(), 1u);
}

}  // namespace
}  // namespace veltrastor
