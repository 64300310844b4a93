// Index files written by TIndexFileWriter from a fixture table's values read back through
// TDBFIndexFile: every key in the order the independent writing tool gave (Harbour's CDX,
// TDbf's MDX), the same key bytes as Harbour's for the same records, and searches over the
// multi-level trees that find exactly the records of each key.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "dbf/DbfTable.h"
#include "dbf/MiniJson.h"
#include "dbf/index/DbfIndexFile.h"
#include "dbf/index/IndexFileWriter.h"
#include "dbf/index/IndexKeys.h"
#include "IndexTestSupport.h"
#include "support/TestSupport.h"

namespace veltrastor {
namespace {

using test::Json;

std::string Fixture(const std::string& name) { return test::IndexFixture(name); }

// A tag description with no entries yet; entries are added with Add in the order they must be
// stored.
TIndexTagData NewTag(const char* name, const char* expression, char keyType, uint32_t keyLength,
                   bool descending = false) {
  TIndexTagData t;
  t.name = name;
  t.expression = expression;
  t.keyType = keyType;
  t.keyLength = keyLength;
  t.descending = descending;
  return t;
}

// Reads the fixture's record numbers in key order for one tag. A missing tag records a failure and
// returns an empty list, so the caller's comparison fails too.
std::vector<uint32_t> ExpectedOrder(const std::string& table, const std::string& tag) {
  Json j = test::JsonParser(test::ReadWholeFile(Fixture(table + ".index.json"))).Parse();
  for (const Json& t : j["tags"].items)
    if (t["name"].text == tag) {
      std::vector<uint32_t> out;
      for (const Json& r : t["recnos_in_key_order"].items) out.push_back(static_cast<uint32_t>(std::stoul(r.text)));
      return out;
    }
  ADD_FAILURE() << "no tag " << tag;
  return {};
}

// The tag's entries sorted by key bytes, then record number (the order of the CDX writers).
void SortByBytes(TIndexTagData& t) {
  // Sorts a permutation of entry indexes rather than the entries, because keys are stored back to
  // back in one string, kl bytes each.
  std::vector<size_t> order(t.recNos.size());
  std::iota(order.begin(), order.end(), 0);
  const size_t kl = t.keyLength;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    // Compares the kl-byte slices at a*kl and b*kl as unsigned bytes through std::string::compare.
    int c = t.keys.compare(a * kl, kl, t.keys, b * kl, kl);
    // Equal keys go by record number, so duplicate keys keep ascending record order.
    return c != 0 ? c < 0 : t.recNos[a] < t.recNos[b];
  });
  // Copying keeps the tag's name, expression, type and flags; only the entries are rebuilt in
  // sorted order.
  TIndexTagData sorted = t;
  sorted.keys.clear();
  sorted.recNos.clear();
  for (size_t i : order) sorted.Add(std::string_view(t.keys).substr(i * kl, kl), t.recNos[i]);
  t = std::move(sorted);
}

TEST(IndexFileWriter, CdxWrittenFromTheTableReadsInHarboursOrderWithHarboursKeys) {
  auto table = TDBFDBase::OpenTable(Fixture("hb_fox_cdx.dbf"));
  auto harbour = TDBFIndexFile::Open(Fixture("hb_fox_cdx.cdx"), *table);
  const int id = table->GetFieldNo("ID"), born = table->GetFieldNo("BORN"), amount = table->GetFieldNo("AMOUNT");
  TIndexTagData tId = NewTag("ID", "ID", 'N', 8), tBorn = NewTag("BORN", "BORN", 'D', 8),
                tAmount = NewTag("AMTD", "AMOUNT", 'N', 8, true);
  unsigned char key[8];
  for (table->First(); !table->Eof(); table->Next()) {
    // RecNo counts from 0, while index entries use record numbers from 1.
    const uint32_t recNo = static_cast<uint32_t>(table->RecNo() + 1);
    TDBFValue v = table->GetFieldValue(id);
    SortableDouble(static_cast<double>(v.integer), key);
    tId.Add(std::string_view(reinterpret_cast<char*>(key), 8), recNo);
    v = table->GetFieldValue(born);
    // A blank date gets the key of 0.
    SortableDouble(v.IsNull() ? 0 : JulianDay(v.dateTime.days), key);
    tBorn.Add(std::string_view(reinterpret_cast<char*>(key), 8), recNo);
    v = table->GetFieldValue(amount);
    // AMOUNT arrives as decimal text and is turned into a double key.
    SortableDouble(v.IsNull() ? 0 : std::stod(std::string(v.text)), key);
    tAmount.Add(std::string_view(reinterpret_cast<char*>(key), 8), recNo);
  }
  // All three tags, the descending AMTD too, are handed over in ascending byte order, key then
  // record number.
  for (TIndexTagData* t : {&tId, &tBorn, &tAmount}) SortByBytes(*t);
  test::TempDir dir;
  const std::string path = dir.File("ours.cdx");
  TIndexFileWriter::WriteCdx(path, {tId, tBorn, tAmount});
  auto ours = TDBFIndexFile::Open(path, *table);
  ASSERT_EQ(ours->GetIndexCount(), 3);
  for (const char* name : {"ID", "BORN", "AMTD"}) {
    SCOPED_TRACE(name);
    const int idx = ours->GetIndexNo(name);
    ASSERT_GE(idx, 0);
    // KeyOrder turns round a descending tag stored ascending before comparing with Harbour's
    // listed order.
    EXPECT_EQ(test::KeyOrder(*ours, idx), ExpectedOrder("hb_fox_cdx", name));
    // Byte for byte the keys Harbour wrote, in the same order.
    std::string mine, theirs;
    // Appending each key's bytes and its record number compares key bytes, record numbers and
    // their order in one string comparison against Harbour's own file.
    ours->ForEachKey(idx, [&](uint32_t r, std::string_view k) {
      mine.append(k).append(std::to_string(r));
      return true;
    });
    harbour->ForEachKey(harbour->GetIndexNo(name), [&](uint32_t r, std::string_view k) {
      theirs.append(k).append(std::to_string(r));
      return true;
    });
    EXPECT_TRUE(mine == theirs);
  }
  // The descending flag given to the writer survives the round trip.
  EXPECT_TRUE(ours->Tag(ours->GetIndexNo("AMTD")).descending);
}

TEST(IndexFileWriter, MdxWrittenFromTheTableReadsInTDbfsOrder) {
  auto table = TDBFDBase::OpenTable(Fixture("db4_cp852_mdx.dbf"));
  const int name = table->GetFieldNo("NAME"), amount = table->GetFieldNo("AMOUNT"), id = table->GetFieldNo("ID");
  // Character keys as stored (the field's bytes), numbers as packed decimals in value order.
  TIndexTagData tName = NewTag("NAME", "NAME", 'C', 30), tAmount = NewTag("AMOUNT", "AMOUNT", 'N', 12),
                tId = NewTag("IDDESC", "ID", 'N', 12, true);
  // A row keeps the raw name bytes, the numbers for sorting and the texts the packed decimals are
  // made from.
  struct Row {
    std::string name;
    long double amount, id;
    uint32_t recNo;
    std::string amountText, idText;
  };
  std::vector<Row> rows;
  for (table->First(); !table->Eof(); table->Next()) {
    Row r;
    r.recNo = static_cast<uint32_t>(table->RecNo() + 1);
    // The NAME key is the field's 30 bytes from the record as stored, with no trimming or
    // code-page conversion.
    r.name = std::string(table->RecordBytes().substr(table->Field(name).offset, 30));
    TDBFValue v = table->GetFieldValue(amount);
    // A blank number has the key of zero (as TDbf writes it).
    r.amountText = v.IsNull()                             ? "0"
                   : v.kind == TDBFValueKind::kInteger ? std::to_string(v.integer)
                                                       : std::string(v.text);
    r.amount = std::stold(r.amountText);
    v = table->GetFieldValue(id);
    r.idText = std::to_string(v.integer);
    r.id = static_cast<long double>(v.integer);
    rows.push_back(r);
  }
  unsigned char bcd[12];
  auto byName = rows;
  // Stable sorting keeps equal keys in record order, because rows were collected in record order.
  std::stable_sort(byName.begin(), byName.end(), [](const Row& a, const Row& b) { return a.name < b.name; });
  for (const Row& r : byName) tName.Add(r.name, r.recNo);
  auto byAmount = rows;
  std::stable_sort(byAmount.begin(), byAmount.end(), [](const Row& a, const Row& b) { return a.amount < b.amount; });
  for (const Row& r : byAmount) {
    // DBaseNumeric reports false for text it cannot pack, which stops this test.
    ASSERT_TRUE(DBaseNumeric(r.amountText, bcd));
    tAmount.Add(std::string_view(reinterpret_cast<char*>(bcd), 12), r.recNo);
  }
  auto byId = rows;
  // Unlike the CDX case, the descending MDX tag is handed over already in descending value order.
  std::stable_sort(byId.begin(), byId.end(), [](const Row& a, const Row& b) { return a.id > b.id; });
  for (const Row& r : byId) {
    ASSERT_TRUE(DBaseNumeric(r.idText, bcd));
    tId.Add(std::string_view(reinterpret_cast<char*>(bcd), 12), r.recNo);
  }
  test::TempDir dir;
  const std::string path = dir.File("ours.mdx");
  // The table's last-update date is written into the MDX so it matches the table it is opened
  // with.
  TIndexFileWriter::WriteMdx(path, "db4_cp852_mdx", table->LastUpdate(), {tName, tAmount, tId});
  auto ours = TDBFIndexFile::Open(path, *table);
  ASSERT_EQ(ours->GetIndexCount(), 3);
  for (const char* tag : {"NAME", "AMOUNT", "IDDESC"}) {
    SCOPED_TRACE(tag);
    EXPECT_EQ(test::KeyOrder(*ours, ours->GetIndexNo(tag)), ExpectedOrder("db4_cp852_mdx", tag));
  }
  // The packed decimals decode to the values they were made from.
  ours->ForEachKey(ours->GetIndexNo("AMOUNT"), [&](uint32_t r, std::string_view k) {
    long double v = 0;
    // Tag(1) is AMOUNT because the tags were written in the order NAME, AMOUNT, IDDESC.
    EXPECT_TRUE(KeyNumber(ours->Tag(1), TIndexFileType::itMDX, k, v));
    // rows holds every record in record order, so record number r is rows[r - 1].
    EXPECT_NEAR(double(v), double(rows[r - 1].amount), 1e-9);
    return true;
  });
}

// Trees of several levels: every key of 0 .. N-1 (three records each) found by a search
// that reads exactly its records; ranges give exactly the keys between their bounds.
TEST(IndexFileWriter, SearchesOverDeepTreesFindExactlyTheRecordsOfAKey) {
  // The CDX tree is opened with this table only so that the expression ID names a field.
  auto table = TDBFDBase::OpenTable(Fixture("hb_fox_cdx.dbf"));  // for the field ID
  // 40,000 keys with three records each give 120,000 entries, enough for several tree levels.
  constexpr uint32_t kKeys = 40000;
  TIndexTagData cdxTag = NewTag("ID", "ID", 'N', 8), mdxTag = NewTag("ID", "ID", 'N', 12);
  unsigned char key[12];
  for (uint32_t v = 0; v < kKeys; ++v)
    for (uint32_t copy = 0; copy < 3; ++copy) {
      SortableDouble(v, key);
      // Key v gets records v*3+1 to v*3+3; for example, key 2 gets records 7, 8 and 9.
      cdxTag.Add(std::string_view(reinterpret_cast<char*>(key), 8), v * 3 + copy + 1);
      ASSERT_TRUE(DBaseNumeric(std::to_string(v), key));
      mdxTag.Add(std::string_view(reinterpret_cast<char*>(key), 12), v * 3 + copy + 1);
    }
  test::TempDir dir;
  TIndexFileWriter::WriteCdx(dir.File("deep.cdx"), {cdxTag});
  auto db4 = TDBFDBase::OpenTable(Fixture("db4_cp852_mdx.dbf"));
  // The MDX is stamped with db4's last-update date and opened with db4 below, so the two match.
  TIndexFileWriter::WriteMdx(dir.File("deep.mdx"), "deep", db4->LastUpdate(), {mdxTag});
  auto cdx = TDBFIndexFile::Open(dir.File("deep.cdx"), *table);
  auto mdx = TDBFIndexFile::Open(dir.File("deep.mdx"), *db4);
  for (const TDBFIndexFile* index : {cdx.get(), mdx.get()}) {
    SCOPED_TRACE(index->FileName());
    const TDBFIndexTag& tag = index->Tag(0);
    // Decodes a key back to its number. A key that does not decode yields -1 and records a
    // failure.
    auto value = [&](std::string_view k) {
      long double v = -1;
      EXPECT_TRUE(KeyNumber(tag, index->FileType(), k, v));
      return v;
    };
    // Probes cover the first keys, the middle, the last two, and kKeys and kKeys + 5, which are
    // past every key and must find nothing.
    for (uint32_t probe : {0u, 1u, 2u, 999u, 12345u, 20000u, kKeys - 2, kKeys - 1, kKeys, kKeys + 5}) {
      for (uint32_t span : {0u, 1u, 250u}) {
        std::vector<uint32_t> found;
        // The first predicate marks keys below the range, the second marks keys past its end. The
        // found records must equal want in order, so records of equal keys come back in ascending
        // record order.
        index->Scan(
            0, [&](std::string_view k) { return value(k) < probe; },
            [&](std::string_view k) { return value(k) > probe + span; },
            [&](uint32_t r, std::string_view) {
              found.push_back(r);
              return true;
            });
        std::vector<uint32_t> want;
        // The range is cut at the last key. For example, probe 39998 with span 250 wants only keys
        // 39998 and 39999, records 119995 to 120000.
        for (uint32_t v = probe; v <= probe + span && v < kKeys; ++v)
          for (uint32_t copy = 0; copy < 3; ++copy) want.push_back(v * 3 + copy + 1);
        EXPECT_EQ(found, want) << "keys " << probe << " to " << probe + span;
      }
    }
    uint64_t count = 0;
    // The callback always returns true, so the walk visits every entry.
    index->ForEachKey(0, [&](uint32_t, std::string_view) { return ++count > 0; });
    // A full walk must see all 120,000 entries.
    EXPECT_EQ(count, 3u * kKeys);
  }
}

}  // namespace
}  // namespace veltrastor
