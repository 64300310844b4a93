/*
 * Checks the field-type enumeration: fixed ordinals, full and short names, and a name round trip
 * for every ordinal. It also covers the class predicates, the text form of boolean flags, and
 * reading DefaultFieldType from an INI file's [DBImport] section.
 */
#include <gtest/gtest.h>

#include "schema/DBImportSettings.h"
#include "schema/FieldDataTypes.h"
#include "support/TestSupport.h"

namespace veltrastor {
namespace {

TEST(FieldDataTypes, NamesKeepTheirOrdinalsAndShortForms) {
  EXPECT_EQ(FieldTypeName(TFieldType::ftUnknown), "ftUnknown");
  EXPECT_EQ(FieldTypeName(TFieldType::ftSingle), "ftSingle");
  // Ordinals are compared as numbers, so reordering the enumeration breaks this test.
  EXPECT_EQ(static_cast<int>(TFieldType::ftSingle), 51);
  EXPECT_EQ(static_cast<int>(TFieldType::ftWideMemo), 39);
  EXPECT_EQ(FieldTypeShortName(TFieldType::ftLargeint), "largeint");
  EXPECT_EQ(FieldTypeShortName(TFieldType::ftWideString), "widestring");
  EXPECT_EQ(FieldTypeShortName(TFieldType::ftFMTBcd), "fmtbcd");
  // Every ordinal from 0 to kFieldTypeCount-1 must come back through its full name, so no two
  // types may share a name.
  for (int i = 0; i < kFieldTypeCount; ++i) {
    auto t = static_cast<TFieldType>(i);
    EXPECT_EQ(FieldTypeFromName(FieldTypeName(t)), t);
  }
  // An unknown name gives an empty optional rather than some default type.
  EXPECT_FALSE(FieldTypeFromName("ftNothing").has_value());
}

TEST(FieldDataTypes, ClassPredicates) {
  using enum TFieldType;
  EXPECT_FALSE(IsBlobType(ftBytes));
  EXPECT_TRUE(IsBlobType(ftVarBytes));
  EXPECT_TRUE(IsMemoType(ftWideMemo));
  EXPECT_TRUE(IsLobType(ftWideMemo));
  EXPECT_TRUE(IsLobType(ftGraphic));
  EXPECT_TRUE(IsDateTimeType(ftTimeStampOffset));
  EXPECT_FALSE(IsDateTimeType(ftOraTimeStamp));
  // The numeric class is a fixed set, not a range of ordinals. ftWord and ftShortint belong to it,
  // while ftLongWord, ftByte and ftBoolean do not.
  for (auto t : {ftSmallint, ftInteger, ftWord, ftFloat, ftCurrency, ftBCD, ftAutoInc, ftLargeint,
                 ftShortint})
    EXPECT_TRUE(IsNumericType(t)) << FieldTypeName(t);
  for (auto t : {ftBoolean, ftFMTBcd, ftLongWord, ftByte, ftExtended, ftSingle})
    EXPECT_FALSE(IsNumericType(t)) << FieldTypeName(t);
}

TEST(FieldDataTypes, FlagText) {
  EXPECT_STREQ(FlagToText(true), "-1");
  EXPECT_STREQ(FlagToText(false), "0");
  // Trimmed text that reads as a nonzero integer, or TRUE in any case, is true. "yes", "1x", "-"
  // and the empty string are false.
  for (const char* t : {"-1", "2", "TRUE", "true", " -1 "}) EXPECT_TRUE(TextToFlag(t)) << t;
  for (const char* t : {"0", "False", "yes", "", "-", "1x"}) EXPECT_FALSE(TextToFlag(t)) << t;
}

TEST(DBImportSettings, ReadsDefaultFieldTypeOrLeavesItEmpty) {
  test::TempDir dir;
  // A missing file gives an empty DefaultFieldType, not an error.
  EXPECT_EQ(TDBImportSettings::LoadFromFile(dir.File("missing.ini")).DefaultFieldType, "");
  test::WriteWholeFile(dir.File("a.ini"), "[Other]\r\nDefaultFieldType=int\r\n[DBImport]\r\nX=1\r\n");
  // A key under another section does not count, and a [DBImport] section without the key leaves
  // the field empty.
  EXPECT_EQ(TDBImportSettings::LoadFromFile(dir.File("a.ini")).DefaultFieldType, "");
  // Section and key names match in any case and the value is trimmed. Of two matching keys, the
  // first one wins.
  test::WriteWholeFile(dir.File("b.ini"),
                       "[dbimport]\n defaultfieldtype = varchar(100) \nDefaultFieldType=text\n");
  EXPECT_EQ(TDBImportSettings::LoadFromFile(dir.File("b.ini")).DefaultFieldType, "varchar(100)");
}

}  // namespace
}  // namespace veltrastor
