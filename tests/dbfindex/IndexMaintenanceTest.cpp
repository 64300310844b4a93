// Keys inserted into and removed from index files one at a time (as writing a table does):
// nodes split as they fill (the root too) and merge or leave as they empty; after every
// batch the file reads back with every remaining entry, in key order, each found by Find and
// by a search. CDX and MDX files, character and numeric keys, a descending MDX tag.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "dbf/DbfTable.h"
#include "dbf/index/DbfIndexFile.h"
#include "dbf/index/IndexFileWriter.h"
#include "dbf/index/IndexKeys.h"
#include "platform/Errors.h"
#include "support/TestSupport.h"

namespace veltrastor {
namespace {

struct Kind {
  const char* name;
  const char* table;  // a fixture table whose field ID or NAME the tag names
  const char* ext;
  char keyType;
  uint32_t keyLength;
  bool descending;
};

const Kind kKinds[] = {
    {"CdxNumbers", "hb_fox_cdx", ".cdx", 'N', 8, false},
    {"CdxText", "hb_fox_cdx", ".cdx", 'C', 30, false},
    {"MdxNumbers", "db4_cp852_mdx", ".mdx", 'N', 12, false},
    {"MdxText", "db4_cp852_mdx", ".mdx", 'C', 30, false},
    {"MdxDescending", "db4_cp852_mdx", ".mdx", 'N', 12, true},
};

std::string KeyOf(const Kind& k, int v) {
  if (k.keyType == 'C') return CharKey("K" + std::to_string(v * 37 % 1009), k.keyLength);  // keys share prefixes
  unsigned char b[12];
  if (k.keyLength == 8) SortableDouble(v - 300.25, b);
  else DBaseNumeric(std::to_string(v - 300) + ".25", b);
  return std::string(reinterpret_cast<char*>(b), k.keyLength);
}

class IndexMaintenance : public testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    const Kind& k = GetParam();
    table_ = TDBFDBase::OpenTable(test::FixturePath(std::string("dbf-index/") + k.table + ".dbf"));
    path_ = dir_.File(std::string("t") + k.ext);
    TIndexTagData tag;
    tag.name = "T";
    tag.expression = k.keyType == 'C' ? "NAME" : "ID";
    tag.keyType = k.keyType;
    tag.keyLength = k.keyLength;
    tag.descending = k.descending;
    if (std::string(k.ext) == ".cdx") TIndexFileWriter::WriteCdx(path_, {tag});
    else TIndexFileWriter::WriteMdx(path_, "t", table_->LastUpdate(), {tag});
  }

  // Reads the file afresh: every entry in key order, found by Find and by a search.
  void Check(const std::multiset<std::pair<std::string, uint32_t>>& want) {
    auto index = TDBFIndexFile::Open(path_, *table_);
    std::vector<std::pair<std::string, uint32_t>> got;
    index->ForEachKey(0, [&](uint32_t r, std::string_view key) {
      got.emplace_back(std::string(key), r);
      return true;
    });
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 1; i < got.size(); ++i)
      ASSERT_LE(index->CompareKeys(0, got[i - 1].first, got[i].first), 0) << "entry " << i << " out of order";
    std::multiset<std::pair<std::string, uint32_t>> have(got.begin(), got.end());
    ASSERT_TRUE(have == want);
    size_t probe = 0;
    for (const auto& [key, r] : want) {
      if (++probe % 97) continue;
      EXPECT_TRUE(index->Find(0, key, r));
      std::set<uint32_t> found;
      index->Scan(
          0, [&](std::string_view k) { return index->CompareKeys(0, k, key) < 0; },
          [&](std::string_view k) { return index->CompareKeys(0, k, key) > 0; },
          [&](uint32_t rec, std::string_view) { return found.insert(rec).second; });
      std::set<uint32_t> expected;
      for (auto it = want.lower_bound({key, 0}); it != want.end() && it->first == key; ++it)
        expected.insert(it->second);
      EXPECT_EQ(found, expected);
    }
  }

  test::TempDir dir_;
  std::unique_ptr<TDBFDBase> table_;
  std::string path_;
};

TEST_P(IndexMaintenance, InsertsAndRemovalsKeepEveryEntryInOrder) {
  const Kind& k = GetParam();
  std::multiset<std::pair<std::string, uint32_t>> want;
  const uint64_t emptySize = std::filesystem::file_size(path_);
  {
    auto index = TDBFIndexFile::OpenForUpdate(path_, *table_);
    for (uint32_t i = 0; i < 3000; ++i) {
      const std::string key = KeyOf(k, static_cast<int>(i * 7919 % 1000));  // each key three times
      index->Insert(0, key, i + 1);
      want.insert({key, i + 1});
    }
    EXPECT_FALSE(index->Find(0, KeyOf(k, 5000), 1));
    EXPECT_FALSE(index->Find(0, KeyOf(k, 3), 99999));
  }
  EXPECT_GT(std::filesystem::file_size(path_), emptySize + 20 * 512) << "the tree never split";
  Check(want);
  if (HasFatalFailure()) return;
  {
    auto index = TDBFIndexFile::OpenForUpdate(path_, *table_);
    std::vector<std::pair<std::string, uint32_t>> all(want.begin(), want.end());
    for (size_t i = 0; i < all.size(); i += 2) {  // every other entry, in a scattered order
      const auto& [key, r] = all[(i * 389) % all.size()];
      if (want.find({key, r}) == want.end()) continue;
      ASSERT_TRUE(index->Remove(0, key, r)) << i;
      want.erase(want.find({key, r}));
    }
    EXPECT_FALSE(index->Remove(0, KeyOf(k, 5000), 1));
  }
  Check(want);
  if (HasFatalFailure()) return;
  {
    auto index = TDBFIndexFile::OpenForUpdate(path_, *table_);
    for (const auto& [key, r] : std::vector<std::pair<std::string, uint32_t>>(want.begin(), want.end()))
      ASSERT_TRUE(index->Remove(0, key, r));
    want.clear();
  }
  Check(want);
  {
    auto index = TDBFIndexFile::OpenForUpdate(path_, *table_);
    for (uint32_t i = 0; i < 50; ++i) {
      index->Insert(0, KeyOf(k, static_cast<int>(i)), 100 + i);
      want.insert({KeyOf(k, static_cast<int>(i)), 100 + i});
    }
  }
  Check(want);
}

INSTANTIATE_TEST_SUITE_P(Files, IndexMaintenance, testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// A file written by another tool (Harbour's CDX) takes inserts and removals in one tag and
// keeps every other tag as it was.
TEST(IndexMaintenance, HarboursCdxTakesInsertsAndRemovals) {
  test::TempDir dir;
  const std::string path = dir.File("hb.cdx");
  std::filesystem::copy_file(test::FixturePath("dbf-index/hb_fox_cdx.cdx"), path);
  std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  auto table = TDBFDBase::OpenTable(test::FixturePath("dbf-index/hb_fox_cdx.dbf"));
  auto entries = [&](const TDBFIndexFile& index, int idxNo) {
    std::vector<std::pair<std::string, uint32_t>> out;
    index.ForEachKey(idxNo, [&](uint32_t r, std::string_view k) {
      out.emplace_back(std::string(k), r);
      return true;
    });
    return out;
  };
  auto before = TDBFIndexFile::Open(path, *table);
  const int id = before->GetIndexNo("ID"), uname = before->GetIndexNo("UNAME");
  auto ids = entries(*before, id);
  const auto names = entries(*before, uname);
  std::multiset<std::pair<std::string, uint32_t>> want(ids.begin(), ids.end());
  {
    auto index = TDBFIndexFile::OpenForUpdate(path, *table);
    for (size_t i = 0; i < ids.size(); i += 3) {  // a third of the entries go
      ASSERT_TRUE(index->Remove(id, ids[i].first, ids[i].second));
      want.erase(want.find(ids[i]));
    }
    unsigned char key[8];
    for (uint32_t i = 0; i < 2000; ++i) {  // new ids between and beyond the others
      SortableDouble(static_cast<double>(i * 19 % 40000) + 0.5, key);
      const std::string k(reinterpret_cast<char*>(key), 8);
      index->Insert(id, k, 20000 + i);
      want.insert({k, 20000 + i});
    }
  }
  auto after = TDBFIndexFile::Open(path, *table);
  auto got = entries(*after, id);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 1; i < got.size(); ++i) ASSERT_LT(got[i - 1], got[i]);  // (key, record) order, as Harbour keeps it
  const std::multiset<std::pair<std::string, uint32_t>> have(got.begin(), got.end());
  EXPECT_TRUE(have == want);
  EXPECT_EQ(entries(*after, uname), names);
}

TEST(IndexMaintenance, ReadOnlyIndexesAreNotWritten) {
  auto table = TDBFDBase::OpenTable(test::FixturePath("dbf-index/hb_fox_cdx.dbf"));
  auto index = TDBFIndexFile::Open(test::FixturePath("dbf-index/hb_fox_cdx.cdx"), *table);
  EXPECT_THROW(index->Insert(0, std::string(8, '\0'), 1), FormatError);
}

}  // namespace
}  // namespace veltrastor
