// Type maps: DBF catalogue type texts and query field data types to MySQL column types,
// the row-size rule over whole lists, and the table description rewrite.
#include <gtest/gtest.h>

#include "db/MysqlDBHelper.h"
#include "schema/DBImportSettings.h"
#include "schema/MysqlTableCreator.h"
#include "schema/TypeMap.h"
#include "schema/TypeMapper.h"

namespace veltrastor {
namespace {

class TypeMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterMysqlTableCreator();
    map.SetSourceKind("DBF");
    map.SetDestKind("Mysql");
  }
  TDBFieldTypeMap map;
};

struct Case {
  const char* in;
  const char* out;
};

// What the DBF catalogue reports for each field kind, and what a MySQL column must be to
// hold every value of it.
TEST_F(TypeMapTest, DbfCatalogueTypesBecomeMysqlTypesThatHoldTheirValues) {
  const Case cases[] = {
      {"varchar(20)", "varchar(20)"},        // C(20)
      {"varchar(300)", "varchar(300)"},      // Clipper C(300)
      {"varchar(16383)", "varchar(16383)"},  // longest utf8mb4 varchar
      {"varchar(16384)", "mediumtext"},      // would exceed 65,535 bytes
      {"varchar(30000)", "mediumtext"},
      {"text", "longtext"},                  // M
      {"numeric(10,2)", "decimal(10,2)"},    // N(10,2)
      {"numeric(24,15)", "decimal(24,15)"},  // GDAL reals
      {"NUMERIC(12,2)", "decimal(12,2)"},    // upper case keeps its size
      {"numeric(3,3)", "decimal(3,3)"},
      {"numeric(70,2)", "varchar(72)"},      // beyond DECIMAL: the digits stay text
      {"numeric(,)", "decimal(65,30)"},
      {"numeric", "decimal(65,30)"},
      {"decimal(18,4)", "decimal(18,4)"},
      {"bigint", "bigint"},                  // N without decimals
      {"bigint(18)", "bigint"},
      {"bigint(19)", "decimal(19,0)"},       // 9999999999999999999 > BIGINT
      {"bigint(20)", "decimal(20,0)"},
      {"integer", "bigint"},                 // I, +
      {"int", "bigint"},
      {"tinyint", "int"},
      {"double", "double"},                  // B, O
      {"float", "double"},
      {"real", "double"},
      {"money", "decimal(19,4)"},            // Y
      {"date", "date"},
      {"datetime", "datetime(3)"},           // T, @ (milliseconds)
      {"boolean", "boolean"},                // L
      {"bit", "boolean"},
      {"varbytes(10)", "varbinary(10)"},
      {"varbytes", "longblob"},
      {"blob", "longblob"},                  // G, P, W, dBase B
      {"clob", "longtext"},
      {"ntext", "longtext"},
      {"char(10)", "char(10)"},
      {"char(0)", "char(255)"},
      {"char(300)", "varchar(300)"},         // CHAR stops at 255
      {"nchar(5)", "char(5)"},
      {"nvarchar(40)", "varchar(40)"},       // utf8mb4, not the national 3-byte set
      {"varchar", "varchar(255)"},
      {"varchar(abc)", "varchar(255)"},
      {"varchar(max)", "longtext"},
      {"varchar(MAX)", "longtext"},
      {"memo", "longtext"},                  // unknown without size: nothing cut
      {"logical", "longtext"},
      {"varbinary(10)", "varchar(10)"},      // unknown with size keeps it
  };
  for (const auto& c : cases) EXPECT_EQ(map.ConvertType(c.in), c.out) << c.in;
}

TEST_F(TypeMapTest, SizeRulesOfMysqlTypeTexts) {
  const Case cases[] = {
      {"varchar", "varchar(255)"}, {"nvarchar2", "nvarchar2(255)"}, {"char", "char(255)"},
      {"varchar(x)", "varchar(255)"}, {"varchar(21846)", "mediumtext"}, {"varchar(100)", "varchar(100)"},
      {"char(256)", "varchar(256)"}, {"int", "int"},
  };
  for (const auto& c : cases) EXPECT_EQ(TDBFieldTypeMap::MysqlSizeRules(c.in), c.out) << c.in;
}

TEST_F(TypeMapTest, MapTypesKeepsNamesAndOrderAndRunsTheRowSizeRule) {
  StringList in({"Name=varchar(20)", "Amount=numeric(10,2)", "Count=bigint", "Born=date", "Notes=text"});
  StringList out = map.MapTypes(in);
  EXPECT_EQ(out, StringList({"Name=varchar(20)", "Amount=decimal(10,2)", "Count=bigint", "Born=date",
                             "Notes=longtext"}));

  // 90 x varchar(250) in utf8mb4 is 90,000 bytes: far beyond a row, so long ones go to text
  // until the row fits; the older rule's sum of characters (22,500) would have left them all.
  StringList wide;
  for (int i = 0; i < 90; ++i) wide.Add("c" + std::to_string(i) + "=varchar(250)");
  StringList mapped = map.MapTypes(wide);
  int texts = 0;
  for (size_t i = 0; i < mapped.Count(); ++i) texts += mapped.ValueFromIndex(i) == "text";
  EXPECT_GT(texts, 0);
  EXPECT_LT(texts, 90);
}

TEST_F(TypeMapTest, EqualKindsCopyAndTurnEnumIntoVarchar) {
  TDBFieldTypeMap same;
  same.SetSourceKind("MySQL");
  same.SetDestKind("Mysql");
  StringList out = same.MapTypes(StringList({"a=enum('x','y')", "b=int(11)"}));
  EXPECT_EQ(out, StringList({"a=varchar(255)", "b=int(11)"}));
}

struct FieldCase {
  const char* type;
  const char* size;
  const char* out;
};

TEST(FieldDataTypeMapTest, QueryFieldTypesBecomeMysqlTypes) {
  RegisterMysqlTableCreator();
  TFieldDataTypeMap map;
  map.SetDestKind("MySQL");
  const FieldCase cases[] = {
      {"ftInteger", "", "bigint"},       {"ftLargeint", "", "bigint"},    {"ftAutoInc", "", "bigint"},
      {"ftSmallint", "", "int"},         {"ftWord", "", "int"},           {"ftBoolean", "", "boolean"},
      {"ftString", "40", "varchar(40)"}, {"ftString", "", "longtext"},    {"ftWideString", "300", "varchar(300)"},
      {"ftString", "20000", "longtext"}, {"ftMemo", "", "longtext"},      {"ftWideMemo", "", "longtext"},
      {"ftFloat", "", "double"},         {"ftFloat", "10,2", "decimal(10,2)"}, {"ftCurrency", "", "decimal(19,4)"},
      {"ftFMTBcd", "20,0", "decimal(20,0)"}, {"ftBCD", "", "decimal(65,30)"}, {"ftDate", "", "date"},
      {"ftTime", "", "time(3)"},         {"ftDateTime", "", "datetime(3)"}, {"ftTimeStamp", "", "datetime(6)"},
      {"ftBlob", "", "longblob"},        {"ftGraphic", "", "longblob"},   {"ftVarBytes", "16", "varbinary(16)"},
      {"ftBytes", "", "longblob"},       {"ftUnknown", "", "longtext"},   {"ftGuid", "", "char(38)"},
      {"largeint", "", "bigint"},        {"memo", "", "longtext"},
  };
  for (const auto& c : cases) EXPECT_EQ(map.MapType(c.type, c.size), c.out) << c.type << " " << c.size;

  TFieldDataTypeMap none;
  none.SetDestKind("Oracle");
  EXPECT_EQ(none.MapType("ftString"), "");
}

TEST(FieldDataTypeMapTest, DefaultFieldTypeReplacesStringsOnly) {
  RegisterMysqlTableCreator();
  TDBImportSettings old = DBImportSettings();
  SetDBImportSettings({"nvarchar(100)"});
  TFieldDataTypeMap map;
  map.SetDestKind("Mysql");
  EXPECT_EQ(map.MapType("ftString", "10"), "nvarchar(100)");
  EXPECT_EQ(map.MapType("ftWideString", "10"), "varchar(10)");
  SetDBImportSettings(old);
}

// Whole numbers of 19 digits and more may exceed BIGINT (9999999999999999999 in N(19)).
TEST(FieldDataTypeMapTest, LongWholeNumbersBecomeDecimals) {
  RegisterMysqlTableCreator();
  TFieldDataTypeMap map;
  map.SetDestKind("Mysql");
  EXPECT_EQ(map.MapType("ftLargeint", "18"), "bigint");
  EXPECT_EQ(map.MapType("ftLargeint", "19"), "decimal(19,0)");
  EXPECT_EQ(map.MapType("ftInteger", "20"), "decimal(20,0)");
}

// [DBImport] DefaultFieldType replaces the type of every string column of a table's
// description too, and of nothing else.
TEST_F(TypeMapTest, DefaultFieldTypeReplacesStringColumns) {
  TDBImportSettings old = DBImportSettings();
  SetDBImportSettings({"text"});
  EXPECT_EQ(map.ConvertType("varchar(20)"), "text");
  EXPECT_EQ(map.ConvertType("char(5)"), "text");
  EXPECT_EQ(map.ConvertType("numeric(10,2)"), "decimal(10,2)");
  EXPECT_EQ(map.ConvertType("text"), "longtext");
  SetDBImportSettings(old);
  EXPECT_EQ(map.ConvertType("varchar(20)"), "varchar(20)");
}

TEST(TableCreateHelperTest, QuerySourceOfDbfFieldsGetsExactTypes) {
  RegisterMysqlTableCreator();
  TTableCreateHelper helper;
  // C(20), N(10,2), N(10,0), D, M as the DBF engine reports them to a query.
  helper.MapFieldTypes(StringList({"NAME=ftString", "AMOUNT=ftFloat", "QTY=ftLargeint", "BORN=ftDate",
                                   "NOTES=ftWideMemo"}),
                       StringList({"NAME=20", "AMOUNT=10,2"}), "Mysql");
  EXPECT_EQ(helper.ColumnTypes(), StringList({"NAME=varchar(20)", "AMOUNT=decimal(10,2)", "QTY=bigint",
                                              "BORN=date", "NOTES=longtext"}));
}

TEST(SimplifyDefaultValueTest, Cases) {
  const Case cases[] = {
      {"('abc')", "abc"}, {"((0))", "0"}, {"N'x'", "x"}, {"'it''s'", "it's"}, {"now()", "now()"},
      {"nextval('t_id_seq'::regclass)", ""}, {"'a'::text", "a"}, {"DON'T", "DON'T"}, {"5", "5"},
  };
  for (const auto& c : cases) EXPECT_EQ(TTableInfoMapper::SimplifyDefaultValue(c.in), c.out) << c.in;
}

TEST(TableInfoMapperTest, RewritesTypesDefaultsKeysAndIndexes) {
  RegisterMysqlTableCreator();
  TTableInfo info;
  info.TableName = "src";
  for (const char* line : {"ID=integer", "NAME=varchar(30)", "NOTES=text", "AMOUNT=numeric(10,2)", "QTY=bigint",
                           "T1=timestamp", "T2=timestamp", "WHEN=datetime"}) {
    StringList l({line});
    info.FieldNames.Add(l.Name(0));
    info.FieldTypes.Add(line);
  }
  info.AutoIncrementFlags.Add("ID=-1");
  info.DefaultValues = StringList({"ID=", "NAME=('abc')", "NOTES='x'", "AMOUNT=null", "QTY=NULL", "T1=now()",
                                   "T2=now()", "WHEN=now()"});
  info.IndexColumns = StringList({"ix_name=NAME", "ix_notes=NOTES", "ix_multi=NAME,NOTES", "ix_plain=NOTES"});
  info.IndexKinds = StringList({"ID=No", "ix_name=NON_UNIQUE", "ix_notes=UNIQUE", "ix_multi=NON_UNIQUE",
                                "ix_plain=NON_UNIQUE"});
  info.PrimaryKeyFlags.Add("NOTES=-1");

  TTableInfoMapper mapper;
  mapper.MapInfo(info, "DBF", "Mysql");
  EXPECT_EQ(info.FieldTypes.Value("ID"), "bigint");
  EXPECT_EQ(info.FieldTypes.Value("NOTES"), "longtext");
  EXPECT_EQ(info.DefaultValues.Value("NAME"), "abc");
  EXPECT_EQ(info.DefaultValues.Value("NOTES"), "");   // text columns lose defaults
  EXPECT_EQ(info.DefaultValues.Value("AMOUNT"), "");  // null on a non-int type
  EXPECT_EQ(info.DefaultValues.Value("QTY"), "0");    // null on an int type
  EXPECT_EQ(info.DefaultValues.Value("T1"), "");      // two timestamps: both cleared
  EXPECT_EQ(info.DefaultValues.Value("T2"), "");
  EXPECT_EQ(info.DefaultValues.Value("WHEN"), "");    // datetime loses its default
  EXPECT_EQ(info.IndexColumns.Value("ix_notes"), "");  // single-column index on longtext dropped
  EXPECT_EQ(info.IndexKinds.Value("ix_notes"), "");
  EXPECT_FALSE(TextToFlag(info.PrimaryKeyFlags.Value("NOTES")));
  EXPECT_EQ(info.IndexColumns.Value("ix_plain"), "NOTES");  // plain: indexed by a prefix
  EXPECT_EQ(info.IndexColumns.Value("ix_name"), "NAME");
  EXPECT_EQ(info.IndexColumns.Value("ix_multi"), "NAME,NOTES");
  EXPECT_TRUE(TextToFlag(info.PrimaryKeyFlags.Value("ID")));
}

}  // namespace
}  // namespace veltrastor
