// Damaged copies of the fixture indexes: every damage is refused with a FormatError that
// names the index file and, where one is concerned, the tag; none reads past the file or
// loops.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "dbf/DbfTable.h"
#include "dbf/index/DbfIndexFile.h"
#include "platform/Errors.h"
#include "support/TestSupport.h"

namespace veltrastor {
namespace {

struct Damage {
  const char* name;
  const char* table;    // fixture table in tests/fixtures/dbf-index
  const char* index;    // its index file's extension
  int64_t offset;       // where the bytes go (negative: cut the file to -offset bytes)
  std::string bytes;
  const char* message;  // part of the error text
  const char* tag;      // the tag the error names, or "" for the file as a whole
};

std::string Le32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

const Damage kDamages[] = {
    {"ShortMdxHeader", "db4_cp852_mdx", ".mdx", -40, "", "TMDXFile.Open exception", ""},
    {"MdxRootPastTheEnd", "db4_cp852_mdx", ".mdx", 4 * 512, Le32(100000), "outside the file", "NAME"},
    // The NAME tag's root block (page 34) names itself as its first child.
    {"MdxLoopOfBlocks", "db4_cp852_mdx", ".mdx", 34 * 512 + 8, Le32(34), "loop", "NAME"},
    {"MdxOlderThanTable", "db4_cp852_mdx", ".mdx", 44, std::string("\x50", 1), "older than its table", ""},
    {"MdxTooManyKeys", "db4_cp852_mdx", ".mdx", 14 * 512, Le32(5000), "claims 5000 keys", "AMOUNT"},
    {"MdxBadKeyType", "db4_cp852_mdx", ".mdx", 10 * 512 + 9, "X", "Unknown fType X", "AMOUNT"},
    {"ShortCdxHeader", "hb_fox_cdx", ".cdx", -600, "", "TCDXFile.Open exception", ""},
    {"CdxExpressionDoesNotParse", "hb_fox_cdx", ".cdx", 60928 + 512, "Upper( NAME ,", "does not parse", "UNAME"},
    {"CdxUnknownField", "hb_fox_cdx", ".cdx", 1536 + 512, "IX", "Unknown field IX", "ID"},
    {"CdxFilterDoesNotParse", "hb_fox_cdx", ".cdx", 247808 + 512 + 3, "ACT(", "FOR condition does not parse",
     "ACTID"},
    {"CdxRootNotANode", "hb_fox_cdx", ".cdx", 1536, Le32(20480 + 7), "outside the file", "ID"},
    {"CdxTooManyKeys", "hb_fox_cdx", ".cdx", 20480 + 2, std::string("\xff\x7f", 2), "claims 32767 keys", "ID"},
    {"CdxTagHeaderPastTheEnd", "hb_fox_cdx", ".cdx", -250000, "", "TCDXFile node exception", ""},
    {"IdxRootPastTheEnd", "px_fox_cp1250_idx", ".idx", 0, Le32(1 << 20), "outside the file", "px_fox_cp1250_idx.idx"},
};

class IndexDamage : public testing::TestWithParam<Damage> {};

TEST_P(IndexDamage, IsRefusedNamingFileAndTag) {
  const Damage& d = GetParam();
  test::TempDir dir;
  for (const char* ext : {".dbf", ".fpt", ".dbt", d.index}) {
    std::string from = test::FixturePath("dbf-index/" + std::string(d.table) + ext);
    if (std::filesystem::exists(from))
      std::filesystem::copy_file(from, dir.File(std::string(d.table) + ext));
  }
  const std::string indexPath = dir.File(std::string(d.table) + d.index);
  std::filesystem::permissions(indexPath, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  std::string bytes = test::ReadWholeFile(indexPath);
  if (d.offset < 0) bytes.resize(static_cast<size_t>(-d.offset));
  else bytes.replace(static_cast<size_t>(d.offset), d.bytes.size(), d.bytes);
  test::WriteWholeFile(indexPath, bytes);

  auto table = TDBFDBase::OpenTable(dir.File(std::string(d.table) + ".dbf"));
  try {
    auto index = TDBFIndexFile::Open(indexPath, *table);
    for (int i = 0; i < index->GetIndexCount(); ++i)
      index->ForEachKey(i, [](uint32_t, std::string_view) { return true; });
    FAIL() << "the damaged index was read";
  } catch (const FormatError& e) {
    const std::string text = e.what();
    EXPECT_NE(text.find(d.message), std::string::npos) << text;
    EXPECT_NE(text.find(std::string(d.table) + d.index), std::string::npos) << text;
    if (*d.tag) { EXPECT_NE(text.find(std::string("tag ") + d.tag), std::string::npos) << text; }
  }
}

INSTANTIATE_TEST_SUITE_P(Copies, IndexDamage, testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veltrastor
