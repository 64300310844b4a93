// Every table in tests/fixtures/dbf (written by independent tools) must read to the values an
// independent reader decoded into its <table>.expected.json.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "dbf/DbfTable.h"
#include "MiniJson.h"
#include "support/TestSupport.h"

namespace veltrastor {
namespace {

// Each listed fixture table is opened (with its forced code page, if any) and checked against its
// parsed expected JSON: first the header counts, then every field descriptor, then each record's
// deleted flag and each named value. Compare renders a decoded value into the text form the JSON
// uses and returns an empty string on agreement or a message naming the field otherwise. The
// helpers above it (Hex, Pad2, the date and currency renderers) exist only to give Compare those
// texts. The suite is instantiated once per entry of kFixtures, and each test is named after its
// path.
struct FixtureCase {
  const char* table;  // relative to tests/fixtures/dbf, without extension
  TDBFCodePage forced = TDBFCodePage::dpDefault;
};

// Two lowercase digits per byte, high nibble first: the byte 0xA5 gives "a5", so a 3-byte value
// renders as 6 characters.
std::string Hex(std::string_view bytes) {
  static const char* kDigits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

std::string Pad2(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}

std::string RenderDate(const DateTime& dt) {
  int y, m, d;
  DecodeDate(dt, y, m, d);
  char b[16];
  std::snprintf(b, sizeof b, "%04d-%02d-%02d", y, m, d);
  return b;
}

// Milliseconds are appended only when nonzero (50 ms gives ".050"), so a whole-second value
// renders without a fraction.
std::string RenderDateTime(const DateTime& dt) {
  int h, n, s, ms;
  DecodeTime(dt, h, n, s, ms);
  std::string out = RenderDate(dt) + "T" + Pad2(h) + ":" + Pad2(n) + ":" + Pad2(s);
  if (ms != 0) {
    char b[8];
    std::snprintf(b, sizeof b, ".%03d", ms);
    out += b;
  }
  return out;
}

// The value is scaled by 10000: -12345 gives magnitude 12345, so "-1" and ".2345" make "-1.2345".
// The magnitude is taken in unsigned arithmetic so that even the most negative int64 has one.
std::string RenderCurrency(int64_t scaled) {
  bool neg = scaled < 0;
  uint64_t a = neg ? uint64_t(0) - uint64_t(scaled) : uint64_t(scaled);
  char b[40];
  std::snprintf(b, sizeof b, "%s%llu.%04llu", neg ? "-" : "", static_cast<unsigned long long>(a / 10000),
                static_cast<unsigned long long>(a % 10000));
  return b;
}

// Compares one decoded value with its expected rendering; returns a description of the
// difference, or empty when they agree.
// `blankCharIsNull`: the expected file comes from TDbf, which reports an all-blank character
// field as null; this reader gives the empty text there (a dBase C field has no null).
std::string Compare(const TDBFFieldDef& field, const TDBFValue& v, const test::Json& want,
                    bool blankCharIsNull) {
  // Expected null and booleans are shown as words, since their JSON text is empty.
  auto show = [&](const std::string& got) {
    return "field " + field.name + ": got '" + got + "', want '" +
           (want.kind == test::Json::kNull ? std::string("null") : want.kind == test::Json::kBool ? (want.boolean ? "true" : "false") : want.text) + "'";
  };
  if (want.kind == test::Json::kNull) {
    // A blank C field read as empty text counts as agreeing with TDbf's null; any other non-null
    // value under an expected null is a difference.
    if (blankCharIsNull && field.type == 'C' && v.kind == TDBFValueKind::kText && v.text.empty())
      return "";
    return v.IsNull() ? "" : show("<a value>");
  }
  // Reached only when a value is expected, so a null here always differs.
  if (v.IsNull()) return show("null");
  switch (v.kind) {
    case TDBFValueKind::kInteger: {
      std::string got = std::to_string(v.integer);
      return got == want.text ? "" : show(got);
    }
    case TDBFValueKind::kCurrency: {
      std::string got = RenderCurrency(v.integer);
      return got == want.text ? "" : show(got);
    }
    case TDBFValueKind::kDecimal:
      return v.text == want.text ? "" : show(std::string(v.text));
    case TDBFValueKind::kDouble: {
      // Exact equality after strtod, so the expected text must parse to the very same double.
      double w = std::strtod(want.text.c_str(), nullptr);
      return w == v.real ? "" : show(std::to_string(v.real));
    }
    case TDBFValueKind::kDate: {
      std::string got = RenderDate(v.dateTime);
      return got == want.text ? "" : show(got);
    }
    case TDBFValueKind::kDateTime: {
      std::string got = RenderDateTime(v.dateTime);
      return got == want.text ? "" : show(got);
    }
    case TDBFValueKind::kLogical:
      // A logical agrees only with a JSON boolean; a string "true" is reported as a difference.
      return want.kind == test::Json::kBool && want.boolean == v.logical ? "" : show(v.logical ? "true" : "false");
    case TDBFValueKind::kText:
      return v.text == want.text ? "" : show(std::string(v.text));
    case TDBFValueKind::kBytes: {
      std::string got = Hex(v.text);
      return got == want.text ? "" : show(got);
    }
    case TDBFValueKind::kNull:
      break;
  }
  // Any kind not handled by a return above is reported as a difference shown as '?'.
  return show("?");
}

class DbfFixture : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(DbfFixture, ReadsTheValuesOfItsExpectedFile) {
  const FixtureCase& fc = GetParam();
  const std::string base = test::FixturePath(std::string("dbf/") + fc.table);
  test::Json expected = test::JsonParser(test::ReadWholeFile(base + ".expected.json")).Parse();

  TDBFReadOptions options;
  options.codePage = fc.forced;
  auto table = TDBFDBase::OpenTable(base + ".dbf", options);

  const auto& header = expected["header"];
  // Header numbers are compared as text because the JSON parser keeps numbers as their source
  // text.
  EXPECT_EQ(std::to_string(table->HeaderRecordCount()), header["record_count"].text);
  EXPECT_EQ(std::to_string(table->DataOffset()), header["header_length"].text);
  EXPECT_EQ(std::to_string(table->RecordLength()), header["record_length"].text);
  if (const auto* name = header.Find("language_driver_name")) {
    EXPECT_EQ(table->LanguageDriverName(), name->text);
  }

  const auto& fields = expected["fields"].items;
  ASSERT_EQ(static_cast<size_t>(table->FieldCount()), fields.size());
  for (size_t i = 0; i < fields.size(); ++i) {
    const TDBFFieldDef& f = table->Field(static_cast<int>(i));
    EXPECT_EQ(f.name, fields[i]["name"].text);
    EXPECT_EQ(std::string(1, f.type), fields[i]["type"].text);
    // When the expected file gives effective_length, it replaces the declared length in the
    // comparison.
    const test::Json* effective = fields[i].Find("effective_length");
    EXPECT_EQ(std::to_string(f.length), effective ? effective->text : fields[i]["length"].text) << f.name;
  }

  // The blank-character rule of Compare applies only when the expected file's reader string names
  // TDbf.
  const bool blankCharIsNull = expected["reader"].text.find("TDbf") != std::string::npos;
  const auto& records = expected["records"].items;
  ASSERT_EQ(static_cast<size_t>(table->RecordCount()), records.size());
  size_t r = 0;
  for (table->First(); !table->Eof(); table->Next(), ++r) {
    const auto& rec = records[r];
    SCOPED_TRACE("record " + rec["recno"].text);
    EXPECT_EQ(table->RecordDeleted(), rec["deleted"].boolean);
    for (const auto& [name, want] : rec["values"].members) {
      // A negative number means the name is unknown, and ASSERT stops the test before
      // GetFieldValue is called with it.
      int no = table->GetFieldNo(name);
      ASSERT_GE(no, 0) << name;
      TDBFValue v = table->GetFieldValue(no);
      std::string diff = Compare(table->Field(no), v, want, blankCharIsNull);
      EXPECT_EQ(diff, "");
    }
  }
  EXPECT_EQ(r, records.size());
}

const FixtureCase kFixtures[] = {
    {"python-dbf/db3_cp437_memo"},
    {"python-dbf/clp_cp850_longchar"},
    {"python-dbf/fp2_cp852_memo"},
    {"python-dbf/vfp_cp1252_types"},
    {"python-dbf/db3_cp866_memo"},
    {"python-dbf/fp2_cp1251"},
    {"python-dbf/db3_cp1250_nomemo"},
    {"python-dbf/db3_empty_memo"},
    {"python-dbf/vfp_empty"},
    {"python-dbf/db3_many_fields"},
    {"python-dbf/fp2_names_maxlen"},
    {"perl-xbase/px_db3_cp850"},
    {"perl-xbase/px_db4_cp1252"},
    {"perl-xbase/px_fox_cp1250_idx"},
    {"tdbf/db4_cp852_mdx"},
    {"tdbf/db7_cp1251_mdx"},
    {"tdbf/fox25_cp437_memo"},
    {"tdbf/vfp30_varchar_autoinc"},
    {"tdbf/db3_tdbf_ndx"},
    {"gdal/gdal_ldid201_cp1251"},
    {"gdal/gdal_cpg_cp1251"},
    {"gdal/gdal_cpg_utf8"},
    {"gdal/gdal_ldid87_latin1"},
    {"shapelib/shp_ldid3_nulls"},
    {"dbffile/dbffile_vfp_nomemo"},
    // The code page is stated nowhere in this file: only a forced code page reads it.
    {"dbffile/dbffile_db3_cp1251_noldid", TDBFCodePage::dpCyrillicANSI},
};

// Test names are the table paths with each non-alphanumeric character made '_':
// "python-dbf/db3_cp437_memo" becomes "python_dbf_db3_cp437_memo".
INSTANTIATE_TEST_SUITE_P(AllWriters, DbfFixture, ::testing::ValuesIn(kFixtures),
                         [](const ::testing::TestParamInfo<FixtureCase>& info) {
                           std::string name = info.param.table;
                           for (char& c : name)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
}  // namespace veltrastor
