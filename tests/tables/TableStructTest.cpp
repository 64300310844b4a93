// The working table structure without a database: kind and parser, field types, and the
// inference of field types, date formats and numeric fields from sample rows.
#include <gtest/gtest.h>

#include "formats/DBFDateFormatParser.h"
#include "formats/DateFormatMatcher.h"
#include "formats/MysqlDateFormatParser.h"
#include "platform/Text.h"
#include "platform/Errors.h"
#include "schema/TableStruct.h"

namespace veltrastor {
namespace {

// Date format parsers are classes of the class registry, registered by the program at
// start-up; this test program does the same before any test runs.
const bool kParsersRegistered = (RegisterMysqlDateFormatParser(), RegisterDBFDateFormatParser(), true);


// Clear empties the schema, table, update key, field names, date formats and field types, and sets
// LoadType back to "Replace", but it keeps the kind and the parser object.
TEST(TableStructTest, ClearKeepsKindAndParser) {
  TTableStruct s;
  s.SetDBType("Mysql");
  TDateFormatParser* parser = s.DateFormatParser();
  s.SchemaName = "db";
  s.TableName = "t";
  s.LoadType = "Append";
  s.UpdateKey = "id";
  s.FieldNames.Add("a");
  s.SetFieldType("a", TFieldType::ftInteger);
  s.DateFormats.Add("a=Auto Detect");
  s.Clear();
  EXPECT_EQ(s.DBType(), "Mysql");
  // The pointers are compared, not the parser types, so this proves that Clear does not rebuild
  // the parser.
  EXPECT_EQ(s.DateFormatParser(), parser);
  EXPECT_EQ(s.LoadType, "Replace");
  EXPECT_TRUE(s.SchemaName.empty() && s.TableName.empty() && s.UpdateKey.empty());
  EXPECT_TRUE(s.FieldNames.Empty() && s.DateFormats.Empty());
  EXPECT_EQ(s.FieldTypeCount(), 0u);
}

TEST(TableStructTest, ParserFollowsTheKind) {
  TTableStruct s;
  ASSERT_NE(s.DateFormatParser(), nullptr);  // the generic parser before any kind
  s.SetDBType("Mysql");
  TDateFormatParser* mysql = s.DateFormatParser();
  EXPECT_NE(dynamic_cast<TMysqlDateFormatParser*>(mysql), nullptr);
  s.SetDBType("Mysql");
  EXPECT_EQ(s.DateFormatParser(), mysql);  // same kind: not recreated
  s.SetDBType("DBF");
  EXPECT_NE(dynamic_cast<TDBFDateFormatParser*>(s.DateFormatParser()), nullptr);
  try {
    // No parser class is registered for this kind, so the registry lookup by the composed class
    // name fails and throws.
    s.SetDBType("Oracle");
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Can not find class type: UOracleDateFormatParser.TOracleDateFormatParser");
  }
  EXPECT_EQ(s.DBType(), "DBF");  // a failed change keeps the old kind and parser
}

// A kind the program does not know gets its parser by registering one class under the
// composed name; a class there that is no parser is refused by name.
class TTestKindDateFormatParser : public TDateFormatParser {
 public:
  // The base parser needs regional settings, so this test class passes in the default ones.
  TTestKindDateFormatParser() : TDateFormatParser(DefaultRegionalSettings()) {}
};
// It derives only from TObject, so it is found by name but cannot be cast to a parser.
class TNotAParser : public TObject {};

TEST(TableStructTest, AKindRegistersItsOwnParser) {
  // QualifiedClassName builds the same registry key that SetDBType looks up for a kind, so
  // "TestKind" resolves to this class.
  TRttiUtil::RegisterClass<TTestKindDateFormatParser>(QualifiedClassName("TestKind", "DateFormatParser"));
  TRttiUtil::RegisterClass<TNotAParser>(QualifiedClassName("Broken", "DateFormatParser"));
  TTableStruct s;
  s.SetDBType("TestKind");
  EXPECT_NE(dynamic_cast<TTestKindDateFormatParser*>(s.DateFormatParser()), nullptr);
  try {
    s.SetDBType("Broken");
    FAIL();
  } catch (const Error& e) {
    // The class is found by name but fails the cast, and the message gives its real type.
    EXPECT_STREQ(e.what(), "Cast Error: TObject to TDateFormatParser, Real type: TNotAParser");
  }
  // After the refused change the structure still reports the last kind that succeeded.
  EXPECT_EQ(s.DBType(), "TestKind");
}

TEST(TableStructTest, FieldTypesByNameAndDateFields) {
  TTableStruct s;
  s.TableName = "orders";
  s.SetFieldType("Born", TFieldType::ftDate);
  s.SetFieldType("Name", TFieldType::ftString);
  // Field names are matched without regard to case, so this call replaces the ftDate set for
  // "Born".
  s.SetFieldType("BORN", TFieldType::ftDateTime);  // same field, any case
  // Each selected name keeps its own spelling in the output, and a name that has no type set is
  // reported as ftUnknown.
  s.SetSelectedFieldNames(StringList({"name", "born", "missing"}));
  EXPECT_EQ(s.GetFieldTypeNames(), StringList({"name=ftString", "born=ftDateTime", "missing=ftUnknown"}));
  EXPECT_TRUE(s.IsDateTimeField("born"));
  EXPECT_FALSE(s.IsDateTimeField("NAME"));
  try {
    // IsDateTimeField throws for a name with no type, and the message gives the table name.
    s.IsDateTimeField("missing");
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "TTableStruct.IsDateTimeField: field missing is not a field of table orders");
  }
  // The matcher over a table destination asks the structure.
  TTableDateFormatMatcher matcher(s);
  // The matcher passes the lookup to the structure, so the mixed-case name still matches.
  EXPECT_TRUE(matcher.IsDateField("Born"));
  EXPECT_EQ(matcher.GetParser(), s.DateFormatParser());
}

// NeedsDateDetection is true only when some field's format is "Auto Detect"; a fixed format does
// not count.
TEST(TableStructTest, NeedsDateDetection) {
  TTableStruct s;
  EXPECT_FALSE(s.NeedsDateDetection());
  s.DateFormats.Add("a=yyyy-mm-dd");
  EXPECT_FALSE(s.NeedsDateDetection());
  s.DateFormats.Add("b=Auto Detect");
  EXPECT_TRUE(s.NeedsDateDetection());
}

// Each case gives a sample with one column for field "a"; the inferred type must match the
// expected one.
TEST(TableStructTest, FieldTypesFromSamples) {
  struct Case {
    const char* what;
    std::vector<std::string> values;
    TFieldType expected;
  };
  // 255 characters is the limit: 255 stays ftString and 256 becomes ftMemo.
  const std::string s255(255, 'x'), s256(256, 'x');
  std::string u256;
  // These values are longer in bytes than in characters, so the length rule has to count
  // characters.
  for (int i = 0; i < 256; ++i) u256 += "\xC3\xA4";  // 256 characters, 512 bytes
  std::string u200;
  for (int i = 0; i < 200; ++i) u200 += "\xC3\xA4";  // 200 characters, 400 bytes
  // "N/A" and empty values are skipped when testing for numbers, and a column made only of them
  // stays ftString. 3000000000 is above 2147483647, the largest signed 32-bit value, so it gives
  // ftFloat.
  const Case cases[] = {
      {"255 characters", {s255}, TFieldType::ftString},
      {"256 characters", {"1", s256}, TFieldType::ftMemo},
      {"256 characters counted as characters", {u256}, TFieldType::ftMemo},
      {"400 bytes are 200 characters", {u200}, TFieldType::ftString},
      {"date longer than 255", {"2020-01-02" + std::string(250, ' ')}, TFieldType::ftMemo},
      {"integers with N/A and empty", {"1", "2", "N/A", ""}, TFieldType::ftInteger},
      {"only empty and n/a", {"", "n/a"}, TFieldType::ftString},
      {"signed integers", {"-5", "+7"}, TFieldType::ftInteger},
      {"decimals", {"1.5", "2"}, TFieldType::ftFloat},
      {"above 32 bits", {"1", "3000000000"}, TFieldType::ftFloat},
      {"exponent", {"1e5"}, TFieldType::ftFloat},
      {"text among numbers", {"1", "x"}, TFieldType::ftString},
      {"iso dates", {"2020-01-02", "2021-12-31"}, TFieldType::ftDateTime},
      {"iso date-times", {"2020-01-02 10:11:12", "2021-12-31 23:59:59"}, TFieldType::ftDateTime},
  };
  // A fresh structure is used for each case, so no types from an earlier case carry over.
  for (const auto& c : cases) {
    TTableStruct s;
    // The kind is set so that the date cases are detected by the MySQL parser.
    s.SetDBType("Mysql");
    s.SetSelectedFieldNames(StringList({"a"}));
    TSampleRows rows;
    for (const auto& v : c.values) rows.push_back({v});
    s.ReadSourceSampleForFieldTypes(rows);
    EXPECT_EQ(s.FieldType("a"), c.expected) << c.what;
  }
}

// Eight digits could be an integer or a date, so the expected type depends on the raw format the
// parser detects.
TEST(TableStructTest, EightDigitDatesAreDatesUnlessTheFormatIsAmbiguous) {
  TTableStruct s;
  s.SetDBType("Mysql");
  s.SetSelectedFieldNames(StringList({"a"}));
  s.ReadSourceSampleForFieldTypes({{"20200131"}, {"20211231"}});
  const std::string raw = s.DateFormatParser()->DetectColumnFormatRaw({{"20200131"}, {"20211231"}}, 0);
  // An ambiguous format, or no format at all, leaves the column an integer; UpperCase makes the
  // "cannot detect" check ignore case.
  if (raw == "yyyymm" || raw == "yymmdd" || UpperCase(raw) == "CANNOT DETECT")
    EXPECT_EQ(s.FieldType("a"), TFieldType::ftInteger) << raw;
  else
    EXPECT_EQ(s.FieldType("a"), TFieldType::ftDateTime) << raw;
}

// With no rows there is nothing to infer from, so every selected field defaults to ftString.
TEST(TableStructTest, EmptySampleLeavesEveryFieldAString) {
  TTableStruct s;
  s.SetSelectedFieldNames(StringList({"a", "b", "A"}));
  s.ReadSourceSampleForFieldTypes({});
  EXPECT_EQ(s.GetFieldTypeNames(), StringList({"a=ftString", "b=ftString", "A=ftString"}));
  // "a" and "A" are the same field, so only two types are stored for the three selected names.
  EXPECT_EQ(s.FieldTypeCount(), 2u);
}

// Field "b" has index 1, but the sample has only one column, so each reader refuses it.
TEST(TableStructTest, SampleNarrowerThanTheSelectionNamesTheField) {
  TTableStruct s;
  s.SetSelectedFieldNames(StringList({"a", "b"}));
  s.DateFormats.Add("b=auto detect");
  const TSampleRows rows = {{"1"}};
  // The lambda turns a thrown Error into its text, or returns "no error" when nothing is thrown.
  auto message = [&](auto op) {
    try {
      op();
    } catch (const Error& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(message([&] { s.ReadSourceSampleForFieldTypes(rows); }),
            "TTableStruct.ReadSourceSampleForFieldTypes, FieldName: b FieldIndex: 1 >  Source Column Count: 1 - 1");
  EXPECT_EQ(message([&] { s.ReadSourceSampleForToFile(rows); }),
            "TTableStruct.ReadSourceSampleForToFile, FieldName: b FieldIndex: 1 >  Source Column Count: 1 - 1");
  s.DateFormats = StringList({"b=auto detect"});  // the file sample replaced the formats
  EXPECT_EQ(message([&] { s.ReadSourceSample(rows); }),
            "TTableStruct.ReadSourceSample, FieldName: b FieldIndex: 1 >  Source Column Count: 1 - 1");
}

// The middle row is too short, and its missing cell is read as empty rather than raising an error.
TEST(TableStructTest, RowsOfUnevenWidthReadAsEmptyWhereShort) {
  TTableStruct s;
  s.SetSelectedFieldNames(StringList({"a", "b"}));
  s.ReadSourceSampleForFieldTypes({{"1", "2"}, {"3"}, {"4", "x"}});
  EXPECT_EQ(s.FieldType("a"), TFieldType::ftInteger);
  // The value "x" makes b a string; the empty cell alone would not have.
  EXPECT_EQ(s.FieldType("b"), TFieldType::ftString);
}

// ReadSourceSampleForToFile replaces DateFormats with the fields detected as dates and lists in
// NumericFields the fields whose values are all numbers.
TEST(TableStructTest, SampleForFilesFindsDatesAndPlainNumbers) {
  TTableStruct s;
  s.SetDBType("Mysql");
  s.SetSelectedFieldNames(StringList({"d", "n", "t", "e"}));
  s.DateFormats.Add("old=x");
  s.ReadSourceSampleForToFile({{"2020-01-02", "1.5", "a", ""}, {"2021-02-03", "-2e3", "b", "N/A"}});
  // The "old" entry is gone, and "e" (only empty and N/A) and "t" (text) are neither dates nor
  // numbers.
  EXPECT_EQ(s.DateFormats.Count(), 1u);
  EXPECT_EQ(s.DateFormats.Name(0), "d");
  EXPECT_FALSE(s.DateFormats.ValueFromIndex(0).empty());
  EXPECT_EQ(s.NumericFields, StringList({"n"}));
}

// Only selected fields whose format is "Auto Detect" are replaced; fixed formats are kept.
TEST(TableStructTest, SampleResolvesAutoDetectOnly) {
  TTableStruct s;
  s.SetDBType("Mysql");
  s.SetSelectedFieldNames(StringList({"a", "b"}));
  s.DateFormats = StringList({"a=Auto Detect", "b=%d.%m.%Y", "c=auto detect"});
  s.ReadSourceSample({{"2020-01-02", "x"}, {"2021-02-03", "y"}});
  // The detected format must equal the one the parser derives from that column's values alone.
  EXPECT_EQ(s.DateFormats.Value("a"), s.DateFormatParser()->DetectColumnFormat({{"2020-01-02"}, {"2021-02-03"}}, 0));
  EXPECT_NE(s.DateFormats.Value("a"), "Auto Detect");
  EXPECT_EQ(s.DateFormats.Value("b"), "%d.%m.%Y");
  EXPECT_EQ(s.DateFormats.Value("c"), "auto detect");  // not a selected field
}

}  // namespace
}  // namespace veltrastor
