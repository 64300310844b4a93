// The MySQL dialect, the connection text and the password cipher: no server needed.
#include <gtest/gtest.h>

#include "dac/MysqlConnection.h"
#include "db/DBDictionary.h"
#include "db/DBObjectFactory.h"
#include "db/MysqlClassInit.h"
#include "db/MysqlDBHelper.h"
#include "db/PasswordCipher.h"
#include "platform/Errors.h"

using namespace veltrastor;

// QuoteName always adds backticks, even for plain names, and doubles any backtick inside, so text
// like "; drop table" stays part of one identifier.
TEST(MysqlDBHelper, QuoteNameAlwaysQuotesAndDoublesGraveAccents) {
  TMysqlDBHelper h;
  EXPECT_EQ(h.QuoteName("order"), "`order`");
  EXPECT_EQ(h.QuoteName("a`b"), "`a``b`");
  EXPECT_EQ(h.QuoteName("x` ; drop table t; -- "), "`x`` ; drop table t; -- `");
  // Both parts are trimmed, and a blank schema is left out of the qualified name.
  EXPECT_EQ(h.QualifiedName("  ", " t "), "`t`");
  EXPECT_EQ(h.QualifiedName("s", "t"), "`s`.`t`");
  StringList names({"a", "b c"});
  EXPECT_EQ(h.JoinQuotedNames(names), "`a`,`b c`");
}

// Without a connection, quotes and backslashes get a backslash, and a NUL byte and a newline
// become \0 and \n.
TEST(MysqlDBHelper, EscapeStringWithoutConnectionUsesBackslashes) {
  TMysqlDBHelper h;
  EXPECT_EQ(h.EscapeString("O'Brien\\x"), "O\\'Brien\\\\x");
  EXPECT_EQ(h.EscapeString(std::string("a\0b\n", 4)), "a\\0b\\n");
}

// The arguments are schema, table, values, fields and key. The key field is left out of the UPDATE
// part, and the lines are joined with CRLF.
TEST(MysqlDBHelper, UpsertUpdatesEveryFieldButTheExactKey) {
  TMysqlDBHelper h;
  StringList fields({"a", "b", "id"}), values({":a", ":b", ":id"});
  EXPECT_EQ(h.BuildUpsertSql("", "t", values, fields, "id"),
            "INSERT INTO `t` (`a`,`b`,`id`)\r\nVALUES (:a,:b,:id)\r\nON DUPLICATE KEY UPDATE `a`=:a,`b`=:b");
  StringList f2({"a"}), v2({"1"});
  // The key "A" is compared exactly, so field "a" stays in the update list.
  EXPECT_EQ(h.BuildUpsertSql("s", "t", v2, f2, "A"),
            "INSERT INTO `s`.`t` (`a`)\r\nVALUES (1)\r\nON DUPLICATE KEY UPDATE `a`=1");
}

TEST(MysqlDBHelper, DialectSlots) {
  TMysqlDBHelper h;
  EXPECT_EQ(h.LimitSql("select 1", 10), "select 1 limit 10");
  EXPECT_EQ(h.PingSql(), "select now()");
  EXPECT_EQ(h.GetStringToDateFunction(TFieldType::ftDate), "str_to_date");
  EXPECT_EQ(h.CommitInterval(), 50);
  EXPECT_EQ(h.LongTextTypeName(), "TEXT");
  EXPECT_EQ(h.ParamRef("p", TFieldType::ftString), ":p");
  // A nullptr connection is accepted. A select from a derived table cannot be counted, while show
  // statements and plain selects can.
  EXPECT_FALSE(h.CanCountRecords(nullptr, "select * from (SELECT 1) x"));
  EXPECT_TRUE(h.CanCountRecords(nullptr, "show tables"));
  EXPECT_TRUE(h.CanCountRecords(nullptr, "select * from t"));
}

namespace {
// Builds "cN=type" name-value entries; for example Columns(2, "int") gives c0=int and c1=int.
StringList Columns(int count, const std::string& type) {
  StringList l;
  for (int i = 0; i < count; ++i) l.Add("c" + std::to_string(i) + "=" + type);
  return l;
}
int CountType(const StringList& l, const std::string& type) {
  int n = 0;
  for (size_t i = 0; i < l.Count(); ++i) n += l.ValueFromIndex(i) == type;
  return n;
}
}  // namespace

namespace {
// Row bytes and in-page bytes of a column list, with the null bits and record header.
std::pair<int64_t, int64_t> Bytes(const StringList& l) {
  // The null bitmap takes one byte per eight columns rounded up, so 10 columns start the row at 2
  // bytes and the page at 18 + 2 = 20.
  int64_t row = (static_cast<int64_t>(l.Count()) + 7) / 8, page = 18 + row;
  for (size_t i = 0; i < l.Count(); ++i) {
    auto b = MysqlColumnBytes(l.ValueFromIndex(i));
    row += b.Row;
    page += b.InPage;
  }
  return {row, page};
}
bool Fits(const StringList& l) {
  auto [row, page] = Bytes(l);
  // A list fits only if it stays within both the row limit and the InnoDB in-page limit.
  return row <= kMysqlMaxRowBytes && page <= kInnodbMaxInPageBytes;
}
}  // namespace

TEST(MysqlDBHelper, RowSizeRuleCountsUtf8mb4BytesAndTheInnodbPage) {
  TMysqlDBHelper h;
  struct Case {
    int count;
    const char* type;
    bool changes;
  };
  const Case cases[] = {
      {10, "varchar(250)", false},   // 10 KB of utf8mb4: fits as it is
      {81, "varchar(250)", true},    // 81 KB: over the 64 KB row limit although no column exceeds 250
      {80, "varchar(251)", true},
      {15, "varchar(16000)", true},  // 64,000 bytes each: only one may stay
      {200, "varchar(40)", true},    // 161 bytes each stay in the page: over InnoDB's limit
      {60, "int", false},
  };
  for (const auto& c : cases) {
    StringList l = Columns(c.count, c.type);
    // AdjustColumnTypes changes some entries to "text"; every other entry must keep its original
    // type.
    h.AdjustColumnTypes(l);
    const int converted = CountType(l, "text");
    EXPECT_EQ(converted > 0, c.changes) << c.count << " x " << c.type;
    EXPECT_EQ(CountType(l, c.type) + converted, c.count);
    EXPECT_TRUE(Fits(l)) << c.count << " x " << c.type;
    if (converted > 0) {
      // The fewest columns changed: one column fewer would not fit.
      for (size_t i = 0; i < l.Count(); ++i)
        if (l.ValueFromIndex(i) == "text") {
          // One text column is set back to its original type; the list must then no longer fit,
          // which shows no extra column was changed.
          l[i] = l.Name(i) + "=" + c.type;
          break;
        }
      EXPECT_FALSE(Fits(l)) << c.count << " x " << c.type;
    }
  }
  // Short columns survive when long ones make the room.
  StringList mixed = Columns(20, "varchar(100)");
  for (int i = 0; i < 20; ++i) mixed.Add("long" + std::to_string(i) + "=varchar(1000)");
  h.AdjustColumnTypes(mixed);
  EXPECT_EQ(CountType(mixed, "varchar(100)"), 20);
  EXPECT_GT(CountType(mixed, "text"), 0);
}

TEST(ConnectionText, JoinsUserServerPortAndDatabase) {
  TMysqlConnection c;
  c.Server = "h";
  c.Database = "d";
  // The text grows with the settings: server and database give "h:d", and adding username and port
  // gives "u@h:3306:d".
  EXPECT_EQ(ConnectionTextOf(c), "h:d");
  c.Database = "";
  EXPECT_EQ(ConnectionTextOf(c), "h");
  c.Username = "u";
  c.Port = 3306;
  c.Database = "d";
  EXPECT_EQ(ConnectionTextOf(c), "u@h:3306:d");
}

TEST(DBObjectFactory, CreatesRegisteredClassesAndNamesMissingOnes) {
  RegisterMysqlDBClasses();
  auto h = TDBObjectFactory::CreateDBHelper("Mysql");
  EXPECT_EQ(h->ClassName(), "TMysqlDBHelper");
  EXPECT_EQ(TDBObjectFactory::CreateConnection("Mysql")->ProviderName(), "MySQL");
  try {
    TDBObjectFactory::CreateDBHelper("Oracle");
    FAIL();
  } catch (const Error& e) {
    // For a kind that is not registered, the message names the class built from that kind.
    EXPECT_STREQ(e.what(), "Can not find class type: UOracleDBHelper.TOracleDBHelper");
  }
  try {
    // A registered class of the wrong type throws CastError, whose message names the real type.
    TRttiUtil::CreateAs<TDBHelper>("UMysqlDBDictionary.TMysqlDBDictionary", "TDBHelper");
    FAIL();
  } catch (const CastError& e) {
    EXPECT_STREQ(e.what(), "Cast Error: TObject to TDBHelper, Real type: TMysqlDBDictionary");
  }
}

TEST(PasswordCipher, RoundTripsUtf8AndWritesHexBlocks) {
  // "secret12" and "secret123" are 8 and 9 bytes, on either side of one 16-hex-digit block. The
  // 100-byte input spans several blocks.
  for (std::string p : std::vector<std::string>{"a", "secret12", "secret123", "pä$$wörd ✓", std::string(100, 'x')}) {
    std::string hex = EncryptPassword(p);
    EXPECT_EQ(hex.size() % 16, 0u) << p;
    // Output uses uppercase hex digits only; the next step checks that DecryptPassword also
    // accepts lowercase.
    EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos) << hex;
    EXPECT_EQ(DecryptPassword(hex), p);
    // Either case of digits reads.
    std::string lower = hex;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(DecryptPassword(lower), p);
  }
  EXPECT_EQ(EncryptPassword(""), "");
  // Encryption changes the text but is deterministic: the same input always gives the same hex.
  EXPECT_NE(EncryptPassword("same"), "same");
  EXPECT_EQ(EncryptPassword("same"), EncryptPassword("same"));
}

TEST(PasswordCipher, RejectsBadInputWithItsMessages) {
  // The inputs are a non-hex first digit, 4 digits, 17 digits and a G in the last place; each one
  // throws the same message.
  const char* bad[] = {"zz00000000000000", "0123", "01234567890123456", "0123456789ABCDEG"};
  for (const char* b : bad) {
    try {
      DecryptPassword(b);
      FAIL() << b;
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), "Error: not a Hex String") << b;
    }
  }
  try {
    // A password whose last byte is NUL is refused when encrypting.
    EncryptPassword(std::string("abc\0", 4));
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Error: the last char is NULL char.");
  }
}
