// The xBase functions as SQL sees them: results, NULL rules, argument-kind errors, the caps
// that keep huge counts and bad operands from reaching undefined behaviour, and which
// SQLite built-ins they replace on the engine's connection.
#include <gtest/gtest.h>

#include "EngineTestSupport.h"

namespace veltrastor {
namespace {

class DbfFunctions : public ::testing::Test {
 protected:
  void SetUp() override { c_ = test::Connect(dir_.Path().string()); }
  std::string Eval(const std::string& expr) { return test::Scalar(*c_, "SELECT " + expr); }
  std::string ErrorOf(const std::string& expr) { return test::ErrorOf(*c_, "SELECT " + expr); }
  test::TempDir dir_;
  std::unique_ptr<TDBFConnection> c_;
};

struct Case {
  const char* expr;
  const char* want;  // test::kNull for NULL
};

const char* const N = test::kNull;

TEST_F(DbfFunctions, GiveTheirResults) {
  const Case cases[] = {
      // dates: NULL or a non-date gives the blank pattern
      {"DTOS(NULL)", "        "}, {"DTOC(NULL)", "    -  -  "}, {"DTOS(5)", "        "},
      {"DTOS('2024-02-29')", "20240229"}, {"DTOC('2024-02-29 10:11:12')", "2024-02-29"},
      {"CTOD('20240131')", "2024-01-31"}, {"CTOD('2024-01-31')", "2024-01-31"}, {"CTOD('20241301')", N},
      {"CTOD('junk')", N}, {"CTOD(NULL)", N},
      {"TTOC('2024-01-31 13:14:15')", "13:14:15"}, {"TTOD('2024-01-31 13:14:15')", "2024-01-31"},
      {"TTOC(NULL)", N},
      // STR
      {"STR(3.14159, 6, 2)", "  3.14"}, {"STR(1234567, 5)", "*****"}, {"STR(42)", "        42"},
      {"STR(3.14159, 4, 3)", "3.14"}, {"STR(7, 3, 0, '0')", "007"}, {"STR(12.4, 25)", "        12"},
      {"STR(2.5, 6, -3)", "     2"}, {"STR(NULL)", N}, {"STR(1.5, NULL)", N}, {"STR(1.5, 6, 2, NULL)", N},
      // repetition and padding; huge counts give NULL, never a crash
      {"REPLICATE('ab', 3)", "ababab"}, {"REPLICATE('ab', 0)", ""}, {"REPLICATE('ab', -5)", ""},
      {"REPLICATE('ab', 9223372036854775807)", N}, {"SPACE(3)", "   "}, {"SPACE(0)", ""},
      {"SPACE(4611686018427387904)", N}, {"PADL('ab', 5)", "   ab"}, {"PADR('ab', 5, 'xy')", "abxxx"},
      {"PADC('ab', 5, '*')", "*ab**"}, {"PADR('ab', 4, '')", "ab  "}, {"PADL('abcdef', 3)", "abcdef"},
      {"PADL('a', 9223372036854775807)", N}, {"PADL('é', 3, 'ü')", "üüé"},
      // AT counts characters
      {"AT('b', 'abcb', 3)", "4"}, {"AT('x', 'abc', 2)", "0"}, {"AT('', 'abc', 1)", "0"},
      {"AT('é', 'aéé', 3)", "3"}, {"AT('a', 'abc', -4)", "1"},
      // arithmetic
      {"MOD(7, 3)", "1"}, {"MOD(-7, 3)", "-1"}, {"MOD(7, 0)", N}, {"MOD(-9223372036854775808, -1)", "0"},
      {"ROUND(2.5)", "2"}, {"ROUND(3.5)", "4"}, {"ROUND(-2.5)", "-2"}, {"ROUND(1e300)", "1e+300"},
      {"FLOOR(-1.5)", "-2"}, {"CEIL(1.2)", "2"}, {"INT(-1.7)", "-1"}, {"INT(7)", "7"},
      {"ABS(-5)", "5"}, {"ABS(-2.5)", "2.5"}, {"ABS(-9223372036854775807 - 1)", "9223372036854775808"},
      {"SQRT(16)", "4"}, {"SQRT(-4)", N}, {"LOG(1)", "0"}, {"LOG(0)", N}, {"LOG(-1)", N}, {"LOG10(1000)", "3"},
      {"MIN(3, 5)", "3"}, {"MAX(3, 5.5)", "5.5"}, {"MIN(1, NULL)", N}, {"MAX(-1, -1.5)", "-1"},
      {"VAL('42')", "42"}, {"VAL(' 3.5 ')", "3.5"}, {"VAL('abc')", N}, {"VAL(NULL)", N},
      // characters
      {"CHR(65)", "A"}, {"CHR(252)", "ü"}, {"CHR(-1)", N}, {"CHR(1114112)", N}, {"ASC('A')", "65"},
      {"ASC('')", "0"}, {"ASC('ü')", "252"},
      {"TRIM(' ' || char(9) || 'ab' || char(13, 10) || ' ')", "ab"}, {"LTRIM('  ab  ')", "ab  "},
      {"ALLTRIM('  ab  ')", "ab"}, {"alltrim('  x ')", "x"},
      {"LEN('Müller')", "6"}, {"LOWER('ÄÖÜ ABC Ж')", "äöü abc ж"}, {"UPPER('straße ж')", "STRAßE Ж"},
      {"PROPER('hello WORLD  twice')", "Hello World  Twice"}, {"ISUPPER('A')", "1"}, {"ISUPPER('a')", "0"},
      {"ISUPPER('')", "0"}, {"ISLOWER('a')", "1"}, {"ISDIGIT('5x')", "1"}, {"ISDIGIT('x5')", "0"},
      {"ISALPHA('é')", "0"}, {"ISALPHA('z')", "1"},
      {"LEFT('Müller', 2)", "Mü"}, {"RIGHT('Müller', 3)", "ler"}, {"LEFT('ab', -1)", ""}, {"RIGHT('ab', 9)", "ab"},
      {"SUBSTR('Müller', 2)", "üller"}, {"SUBSTR('abc', 0)", "abc"}, {"SUBSTR('abc', 9)", ""},
      {"STRTRAN('a-b-c', '-')", "abc"}, {"STRTRAN('a-b-c', '-', '+')", "a+b+c"}, {"STRTRAN('abc', '', 'x')", "abc"},
      {"STRTRAN('a-b', '-', '+', 1, 2)", "a+b"}, {"CHRTRAN('abcabc', 'ab', 'x')", "xcxc"},
      {"CHRTRAN('äbc', 'ä', 'a')", "abc"},
      // logic
      {"IIF(1, 'a', 'b')", "a"}, {"IIF(0, 'a', 'b')", "b"}, {"IIF(NULL, 'a', 'b')", N}, {"IIF(1, NULL, 'b')", N},
      {"EMPTY(NULL)", "1"}, {"EMPTY('')", "1"}, {"EMPTY('a')", "0"}, {"EMPTY(0)", "1"}, {"EMPTY(0.0)", "1"},
      {"EMPTY(2)", "0"}, {"EMPTY(1 = 2)", "1"},
      {"DELETED()", "0"}, {"RECNO()", N}, {"STRIPF()", N},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.expr), c.want) << c.expr;
}

TEST_F(DbfFunctions, RefuseArgumentsOfAnotherKind) {
  const Case cases[] = {
      {"LEFT(5, 2)", "Invalid type of argument #1 for function LEFT"},
      {"LEFT('abc', 'x')", "Invalid type of argument #2 for function LEFT"},
      {"MIN('a', 'b')", "Invalid type of argument #1 for function MIN"},
      {"IIF('x', 1, 2)", "Invalid type of argument #1 for function IIF"},
      {"TTOC(5)", "Invalid type of argument #1 for function TTOC"},
      {"STR('x')", "Invalid type of argument #1 for function STR"},
      {"MOD(7.5, 2)", "Invalid type of argument #1 for function MOD"},
      {"AT('a', 'b', 'c')", "Invalid type of argument #3 for function AT"},
      {"UPPER(12)", "Invalid type of argument #1 for function UPPER"},
  };
  for (const Case& c : cases) {
    std::string e = ErrorOf(c.expr);
    EXPECT_NE(e.find(std::string("\r\n") + c.want), std::string::npos) << c.expr << ": " << e;
  }
}

// The functions index keys and FOR conditions of dBase, FoxPro and Clipper tables use, with
// xBase's results: an empty (NULL) date gives 0 and empty names, as xBase gives for it.
TEST_F(DbfFunctions, GiveTheResultsXBaseGivesForIndexKeys) {
  const Case cases[] = {
      // parts of dates and date-times
      {"YEAR('2024-02-29')", "2024"}, {"MONTH('2024-02-29')", "2"}, {"DAY('2024-02-29')", "29"},
      {"YEAR('2024-02-29 23:59:59')", "2024"}, {"DAY('1900-01-01')", "1"}, {"YEAR('0001-01-01')", "1"},
      {"YEAR(NULL)", "0"}, {"MONTH(NULL)", "0"}, {"DAY('')", "0"}, {"YEAR('2024-13-01')", "0"}, {"DAY(5)", "0"},
      {"DOW('2024-02-29')", "5"}, {"DOW('2026-12-13')", "1"}, {"DOW('2026-12-19')", "7"}, {"DOW(NULL)", "0"},
      {"CDOW('2024-02-29')", "Thursday"}, {"CDOW('2026-12-13 08:00:00')", "Sunday"}, {"CDOW(NULL)", ""},
      {"CMONTH('2024-02-29')", "February"}, {"CMONTH('2024-12-01')", "December"}, {"CMONTH('x')", ""},
      {"STOD('20240229')", "2024-02-29"}, {"STOD('20230229')", N}, {"STOD('2024022')", N},
      {"STOD('202402290')", N}, {"STOD('        ')", N}, {"STOD('2024-2-9')", N}, {"STOD(NULL)", N},
      {"DTOC('2024-02-29', 1)", "20240229"}, {"DTOC(NULL, 1)", "        "}, {"DTOC('2024-02-29', 0)", "2024-02-29"},
      {"TTOC('2024-02-29 10:11:12', 1)", "20240229101112"}, {"TTOC('2024-02-29 10:11:12', 2)", "10:11:12"},
      {"TTOC(NULL, 1)", N},
      // STRZERO: STR with zeros for the leading blanks, the sign in front
      {"STRZERO(5, 5)", "00005"}, {"STRZERO(-5, 5)", "-0005"}, {"STRZERO(-5, 2)", "-5"}, {"STRZERO(-5, 1)", "*"},
      {"STRZERO(123456, 5)", "*****"}, {"STRZERO(42)", "0000000042"}, {"STRZERO(0, 3)", "000"},
      {"STRZERO(3.1, 6, 2)", "003.10"}, {"STRZERO(-3.1, 7, 2)", "-003.10"}, {"STRZERO(2.5, 3)", "003"},
      {"STRZERO(-2.5, 4)", "-003"}, {"STRZERO(99.999, 5, 2)", "*****"},
      {"STRZERO(7, 3, 0)", "007"}, {"STRZERO(7.0, 3)", "007"}, {"STRZERO(1e300, 5)", "*****"},
      {"STRZERO(NULL)", N}, {"STRZERO(5, NULL)", N}, {"STRZERO(5, 0)", N}, {"STRZERO(5, -3)", N},
      // xBase's own STR, for index keys: every decimal asked for, "." whatever the region
      {"STR_XBASE(3.1, 10, 2)", "      3.10"}, {"STR_XBASE(-3.1, 6, 2)", " -3.10"}, {"STR_XBASE(42, 5)", "   42"},
      {"STR_XBASE(123456, 5)", "*****"}, {"STR_XBASE(2.5, 3)", "  3"}, {"STR_XBASE(-2.5, 3)", " -3"},
      {"STR_XBASE(7, 4, 1)", " 7.0"}, {"STR_XBASE(NULL, 5)", N}, {"STR_XBASE(5, 0)", N},
      // RTRIM (xBase's TRIM) cuts trailing blanks only
      {"RTRIM('  ab  ')", "  ab"}, {"RTRIM('')", ""}, {"RTRIM('   ')", ""}, {"RTRIM(NULL)", N},
      {"RTRIM('a' || char(9))", "a\t"},
      // AT from the start, EMPTY of blanks
      {"AT('b', 'abcb')", "2"}, {"AT('x', 'abc')", "0"}, {"AT(NULL, 'abc')", N},
      {"EMPTY('   ')", "1"}, {"EMPTY(' a ')", "0"},
      {"EMPTY(char(9) || char(13) || char(10))", "1"},
      // today on the local clock, and no constant: each call reads it
      {"DATE() = date('now', 'localtime')", "1"}, {"YEAR(DATE()) > 2000", "1"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.expr), c.want) << c.expr;
  const Case refused[] = {
      {"STRZERO('5')", "Invalid type of argument #1 for function STRZERO"},
      {"STRZERO(5, 2.5)", "Invalid type of argument #2 for function STRZERO"},
      {"TTOC('2024-01-01', 'x')", "Invalid type of argument #2 for function TTOC"},
      {"RTRIM(5)", "Invalid type of argument #1 for function RTRIM"},
  };
  for (const Case& c : refused) {
    std::string e = ErrorOf(c.expr);
    EXPECT_NE(e.find(std::string("\r\n") + c.want), std::string::npos) << c.expr << ": " << e;
  }
}

// Our functions take the place of these SQLite built-ins for the same argument counts; the
// built-ins of other argument counts stay.
TEST_F(DbfFunctions, ReplaceTheseSqliteBuiltIns) {
  const Case cases[] = {
      {"ROUND(2.5)", "2"},                // SQLite: 3.0 (ties away from zero)
      {"ROUND(2.567, 2)", "2.57"},        // two arguments: SQLite's
      {"MOD(-7, 3)", "-1"},               // SQLite's math mod() would give -1.0
      {"MOD(7, 0)", N},
      {"LOG(100)", "4.605170185988092"},  // natural logarithm; SQLite's log(x) is log10
      {"TRIM(char(9) || 'a' || char(9))", "a"},  // SQLite's trim(x) removes blanks only
      {"TRIM('xxaxx', 'x')", "a"},       // two arguments: SQLite's
      {"MIN(2, 10)", "2"},                // numeric, not SQLite's any-type min
      {"MAX(1, 2, 3)", "3"},              // three arguments: SQLite's
      {"(SELECT min(v) FROM (SELECT 3 AS v UNION SELECT 1))", "1"},  // the aggregate stays
      {"LOWER('Ä')", "ä"},                // SQLite's lower() is ASCII only
      {"IIF(2, 'y', 'n')", "y"},
      {"SUBSTR('abcdef', 2, 3)", "bcd"},  // three arguments: SQLite's
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.expr), c.want) << c.expr;
  EXPECT_NE(ErrorOf("MIN('a', 'b')"), "");  // SQLite's min('a','b') would give 'a'
}

}  // namespace
}  // namespace veltrastor
