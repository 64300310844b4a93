// The field-map page's rules without the page: its checks and messages, the rows shown for
// stored options, and the preview of what a row writes — over the sample DBF folder and small
// tables built for the value layouts the sample has not (dates as text in several layouts,
// numbers with separators), read through the real DBF source, into real MariaDB tables whose
// field types decide how values are written.
#include <gtest/gtest.h>

#include "dbf/DbfBuilder.h"
#include "executor/RunFixture.h"
#include "platform/Text.h"
#include "schema/TableStruct.h"
#include "session/ConvertItem.h"
#include "session/ConvertOptions.h"
#include "session/ConvertStatus.h"
#include "session/ConvertTypeOptions.h"
#include "session/DestOptions.h"
#include "session/FieldMapRules.h"
#include "session/GridDataConverter.h"
#include "session/ItemMapOptions.h"
#include "session/SourceOptions.h"

namespace veltrastor {
namespace {

using Texts = std::vector<std::string>;

// Builds a field-map row from a tick, a source column, a target field and a format. NullIf keeps
// its default, so cases that need one set it afterwards.
TFieldMapRow Row(bool include, const std::string& source, const std::string& target, const std::string& format = "") {
  TFieldMapRow r;
  r.Include = include;
  r.SourceName = source;
  r.TargetName = target;
  r.Format = format;
  return r;
}

// CheckFieldMapRows returns the first failing message, or "" when every rule passes. It sets row
// to the zero-based index of the row to select, or to -1 when no row is named. Messages number
// rows from 1, so index 1 appears as "#2". The update-key messages also leave -1.
TEST(FieldMapChecks, FirstFailureWinsAndNamesTheRowToSelect) {
  struct Case {
    const char* what;
    std::vector<TFieldMapRow> rows;
    std::string updateKey;
    std::string message;
    int row;
  };
  // The order matters. A blank field counts as missing, and a missing field is reported even when
  // a duplicate comes earlier. Duplicates compare case-insensitively, and the later row is
  // selected. The update key must equal a ticked row's field exactly: "ID" does not match "id".
  const std::vector<Case> cases = {
      {"no rows", {}, "", "please select table fields.", -1},
      {"every row unticked", {Row(false, "a", "x"), Row(false, "b", "")}, "", "please select table fields.", -1},
      {"an unticked row needs no field; the ticked one does",
       {Row(false, "a", ""), Row(true, "b", ""), Row(true, "c", "")}, "", "please config field #2", 1},
      {"a blank field counts as none", {Row(true, "a", "  ")}, "", "please config field #1", 0},
      {"the later of two rows is named first and selected",
       {Row(true, "a", "id"), Row(true, "b", "name"), Row(true, "c", "id")}, "",
       "field #3 should not same as field #1 please change it.", 2},
      {"field names compare as the database compares them", {Row(true, "a", "ID"), Row(true, "b", "id")}, "",
       "field #2 should not same as field #1 please change it.", 1},
      {"an unticked row may share a field", {Row(true, "a", "id"), Row(false, "b", "id")}, "", "", -1},
      {"a missing field is found before a duplicate",
       {Row(true, "a", "id"), Row(true, "b", "id"), Row(true, "c", "")}, "", "please config field #3", 2},
      {"the update key compares exactly", {Row(true, "a", "id")}, "ID", "Please check Update Key: ID", -1},
      {"the update key of an unticked row does not count", {Row(true, "a", "x"), Row(false, "b", "id")}, "id",
       "Please check Update Key: id", -1},
      {"all good", {Row(true, "a", "id"), Row(false, "b", ""), Row(true, "c", "name")}, "id", "", -1},
  };
  for (const Case& c : cases) {
    // Starting at 99 makes a check that never writes row fail its -1 expectation instead of
    // passing by accident.
    int row = 99;
    EXPECT_EQ(CheckFieldMapRows(c.rows, c.updateKey, row), c.message) << c.what;
    EXPECT_EQ(row, c.row) << c.what;
  }
}

// Runs against the fixture's DBF folder and database. Each test creates the target tables it
// needs, and SetUp adds the TEXTS table of text-only values.
class FieldMapRulesTest : public test::RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    // A skipped or already failing fixture has no usable folder, so the table is not written.
    if (IsSkipped() || HasFailure()) return;
    // Values as a source keeps them in text: dates in several layouts, numbers with
    // separators, blanks.
    AddTable("TEXTS.DBF",
             {{"ISO", 'C', 19}, {"DOTTED", 'C', 10}, {"US", 'C', 10}, {"MIXED", 'C', 10}, {"POINT", 'C', 10},
              {"COMMA", 'C', 10}, {"NOTE", 'C', 10}},
             {{"2024-01-31", "31.01.2024", "01/31/2024", "2024-02-29", "1,234.50", "1.234,50", "none"},
              {"2023-12-01 08:30:00", "01.12.2023", "12/01/2023", "31.02.2024", "12.5", "3,5", "n/a"},
              {"", "", "", "", "", "", ""},
              {"1999-07-04", "04.07.1999", "07/04/1999", "yesterday", "abc", "12,75", "x"}});
  }

  // Writes a DBF of fixed-width records. Each record is a leading space followed by every value
  // padded or cut to its field's length. Values missing from a short record are written as blanks.
  void AddTable(const std::string& file, const std::vector<test::FieldSpec>& fields,
                const std::vector<Texts>& records) {
    std::vector<std::string> raw;
    for (const auto& r : records) {
      std::string rec = " ";
      for (size_t i = 0; i < fields.size(); ++i) {
        std::string v = i < r.size() ? r[i] : "";
        // resize both pads and truncates. "2023-12-01 08:30:00" is exactly the 19 characters of
        // ISO, and a blank becomes 10 spaces in a length-10 field.
        v.resize(fields[i].length, ' ');
        rec += v;
      }
      raw.push_back(rec);
    }
    test::WriteWholeFile(folder_ + "/" + file, test::BuildDbf(0x03, fields, raw));
  }

  // ReadSourceSample fills OriginColumnNames and SampleRows. Every mapping, detection and preview
  // below reads those, so a source without it has no columns.
  std::unique_ptr<TTableSourceOptions> Source(const std::string& table) {
    auto s = std::make_unique<TTableSourceOptions>();
    s->TableName = table;
    s->ReadSourceSample();
    return s;
  }
  std::unique_ptr<TTableDestOptions> Target(const std::string& table) {
    auto d = std::make_unique<TTableDestOptions>();
    d->TableName = table;
    d->Refresh();
    return d;
  }
  // Flattens a preview into one string per sample value: the written text, or "refused: " plus the
  // reason. The expectations can then be whole lists.
  static Texts Written(const TFieldPreview& p) {
    Texts out;
    for (const TValuePreview& v : p.Values) out.push_back(v.Refused ? "refused: " + v.Reason : v.Written);
    return out;
  }
};

// ORDERS has six columns. Each case sets the source's selected columns and the target's stored
// fields, then checks the six rows shown.
TEST_F(FieldMapRulesTest, LoadingPutsTheStoredFieldsBackIntoTheSelectedRows) {
  CreateOrders("fm_orders");
  auto source = Source("ORDERS");
  ASSERT_EQ(source->OriginColumnNames.Count(), 6u);
  auto target = Target("fm_orders");

  struct Case {
    const char* what;
    std::vector<int> columns;
    Texts names;
    Texts fields;
    // Per source row: "-" unticked, else target|format|nullif.
    Texts rows;
  };
  // In "position moved" the selection names STATUS but points at index 4; the row found is STATUS
  // at index 5. When fields run out, CUSTID stays ticked with no field and the NullIf default
  // "NULL".
  const std::vector<Case> cases = {
      {"no selection: every column in source order",
       {}, {}, {"ORDERNO", "CUSTID", "ORDERED", "TOTAL", "ITEMS", "STATUS"},
       {"ORDERNO||", "CUSTID||", "ORDERED|%Y-%m-%d|", "TOTAL||-", "ITEMS||", "STATUS||"}},
      {"a selection unticks the other rows",
       {0, 2, 3}, {"ORDERNO", "ORDERED", "TOTAL"}, {"ORDERNO", "ORDERED", "TOTAL"},
       {"ORDERNO||", "-", "ORDERED|%Y-%m-%d|", "TOTAL||-", "-", "-"}},
      {"the k-th selected column gets the k-th field, whatever the order",
       {3, 0}, {"TOTAL", "ORDERNO"}, {"TOTAL", "ORDERNO"}, {"ORDERNO||", "-", "-", "TOTAL||-", "-", "-"}},
      {"a column found by its name when its position moved",
       {4}, {"STATUS"}, {"STATUS"}, {"-", "-", "-", "-", "-", "STATUS||"}},
      {"more selected columns than fields: the rest stay without a field",
       {0, 1}, {"ORDERNO", "CUSTID"}, {"ORDERNO"}, {"ORDERNO||", "||NULL", "-", "-", "-", "-"}},
  };
  for (const Case& c : cases) {
    source->Columns = c.columns;
    source->SelectedColumnNames = StringList(c.names);
    // Fields are cleared before each case, or the previous case's fields would shift which field
    // the k-th selected column gets.
    target->ClearFields();
    for (const std::string& f : c.fields)
      target->AddField(f, f == "ORDERED" ? "%Y-%m-%d" : "", f == "TOTAL" ? "-" : "", true);
    const std::vector<TFieldMapRow> rows = LoadFieldMapRows(*source, *target);
    ASSERT_EQ(rows.size(), 6u) << c.what;
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].SourceName, source->OriginColumnNames[i]) << c.what;
      const std::string shown =
          rows[i].Include ? rows[i].TargetName + "|" + rows[i].Format + "|" + rows[i].NullIf : "-";
      EXPECT_EQ(shown, c.rows[i]) << c.what << ", row " << i + 1;
      // Unticked rows must carry no target name either, not just be hidden by the "-" encoding.
      if (!rows[i].Include) EXPECT_EQ(rows[i].TargetName, "") << c.what;
    }
  }
}

TEST_F(FieldMapRulesTest, AutomaticMappingMatchesNamesAndDetectsTheFormatsOfDateFields) {
  // "Dotted" is mixed-case, so the expected "DOTTED>Dotted" shows a case-insensitive name match
  // that keeps the table's spelling. The table "us" is varchar, so US gets no format.
  CreateTable("fm_texts", "iso datetime, Dotted date, us varchar(10), mixed date, point decimal(12,2), "
                          "comma decimal(12,2), note varchar(10)");
  CreateTable("fm_other", "a int");
  auto source = Source("TEXTS");
  std::vector<TFieldMapRow> rows = NewFieldMapRows(*source);
  // The target's fields are not read yet: nothing changes.
  TTableDestOptions unread;
  AutoMapFieldMapRows(rows, *source, unread);
  EXPECT_EQ(rows[0].TargetName, "");

  auto target = Target("fm_texts");
  AutoMapFieldMapRows(rows, *source, *target);
  Texts mapped;
  for (const TFieldMapRow& r : rows)
    mapped.push_back(r.SourceName + ">" + r.TargetName + "|" + r.Format + "|" + r.NullIf);
  // ISO gets "%Y-%m-%d" even though one value carries a time, because the last sample value
  // (1999-07-04) decides. Every matched row gets the NullIf "NULL".
  EXPECT_EQ(mapped, (Texts{"ISO>iso|%Y-%m-%d|NULL", "DOTTED>Dotted|%d.%m.%Y|NULL", "US>us||NULL",
                           // The last value decides ("yesterday"): the default format.
                           "MIXED>mixed|%Y-%m-%d %H:%i:%s|NULL", "POINT>point||NULL", "COMMA>comma||NULL",
                           "NOTE>note||NULL"}));

  // One field for seven columns: nothing matches by name or position.
  auto other = Target("fm_other");
  AutoMapFieldMapRows(rows, *source, *other);
  for (const TFieldMapRow& r : rows) EXPECT_EQ(r.TargetName, "") << r.SourceName;
}

TEST_F(FieldMapRulesTest, FormatsAndDetectionComeFromTheTargetsDateFields) {
  CreateTable("fm_kinds", "d date, dt datetime, t time, n int, s varchar(20)");
  auto source = Source("TEXTS");
  auto target = Target("fm_kinds");
  // The offered formats start with "Auto Detect" and include the day-first dotted layout used by
  // the cases below.
  const StringList formats = FieldMapFormats(*target);
  ASSERT_FALSE(formats.Empty());
  EXPECT_EQ(formats[0], "Auto Detect");
  EXPECT_GE(formats.IndexOf("%d.%m.%Y"), 0);

  struct Case {
    const char* field;
    size_t column;
    std::string format;
  };
  // Columns are TEXTS indexes (0 ISO, 1 DOTTED, 2 US). Only the table's date and time fields get a
  // format. Other fields, unknown fields and an empty name all return "".
  const std::vector<Case> cases = {
      {"d", 1, "%d.%m.%Y"},           // DOTTED
      {"dt", 0, "%Y-%m-%d"},          // ISO: the last sample value decides (1999-07-04)
      {"d", 2, "%m/%d/%Y"},           // US
      {"n", 1, ""},                   // not a date field: no format
      {"s", 0, ""},
      {"no_such_field", 0, ""},       // not a field of the table
      {"", 0, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DetectFieldFormat(*target, c.field, c.column, source->SampleRows()), c.format)
        << c.field << " from column " << c.column;
}

// Each case previews one TEXTS column into one field of fm_kinds over all four sample rows. The
// third row is blank in every column.
TEST_F(FieldMapRulesTest, PreviewShowsWhatTheRunWritesOrWhyItRefuses) {
  CreateTable("fm_kinds",
              "d date, dt datetime, amount decimal(12,2), n int, s varchar(20), flag tinyint(1), short varchar(3)");
  auto source = Source("TEXTS");
  auto target = Target("fm_kinds");
  ASSERT_EQ(source->SampleRows().size(), 4u);

  struct Case {
    const char* what;
    size_t column;
    std::string field, format, nullIf;
    Texts written;  // per sample row; "refused: <start of the reason>"
    std::string note;
  };
  // Blank dates and numbers come out as NULL. Blank text stays "" unless it equals the NullIf
  // text. "1.234,50" in the same column makes "3,5" read as 3.5. "n/a" fits varchar(3); "none" (4
  // characters) is refused, not cut. The tinyint(1) case expects "n/a" as NULL even with no NullIf
  // text.
  const std::vector<Case> cases = {
      {"year-first text needs no format", 0, "dt", "", "NULL",
       {"2024-01-31 00:00:00", "2023-12-01 08:30:00", "NULL", "1999-07-04 00:00:00"}, ""},
      {"day-first text without a format is refused", 1, "d", "", "NULL",
       {"refused: field d has no date format and '31.01.2024' is not year first",
        "refused: field d has no date format and '01.12.2023' is not year first", "NULL",
        "refused: field d has no date format and '04.07.1999' is not year first"},
       ""},
      {"a chosen format reads day-first dates", 1, "d", "%d.%m.%Y", "NULL",
       {"2024-01-31", "2023-12-01", "NULL", "1999-07-04"}, ""},
      {"the neutral name of the same format does too", 1, "d", "dd.mm.yyyy", "NULL",
       {"2024-01-31", "2023-12-01", "NULL", "1999-07-04"}, ""},
      {"US dates under the US format", 2, "dt", "%m/%d/%Y", "NULL",
       {"2024-01-31 00:00:00", "2023-12-01 00:00:00", "NULL", "1999-07-04 00:00:00"}, ""},
      {"a format that matches no sample says so for each value", 0, "d", "%d.%m.%Y", "NULL",
       {"refused: '2024-01-31' does not have the date format \"%d.%m.%Y\"",
        "refused: '2023-12-01 08:30:00' does not have the date format \"%d.%m.%Y\"", "NULL",
        "refused: '1999-07-04' does not have the date format \"%d.%m.%Y\""},
       ""},
      {"Auto Detect is resolved over the sample", 1, "d", "Auto Detect", "NULL",
       {"2024-01-31", "2023-12-01", "NULL", "1999-07-04"}, "Auto Detect reads the sample as \"%d.%m.%Y\""},
      {"an impossible day and words are refused", 3, "d", "%Y-%m-%d", "NULL",
       {"2024-02-29", "refused: '31.02.2024' does not have the date format \"%Y-%m-%d\"", "NULL",
        "refused: 'yesterday' does not have the date format \"%Y-%m-%d\""},
       ""},
      {"numbers with grouping commas; a word is refused", 4, "amount", "", "NULL",
       {"1234.50", "12.5", "NULL", "refused: Field amount: 'abc' is not a number"}, ""},
      {"decimal commas decided by the sample", 5, "amount", "", "NULL", {"1234.50", "3.5", "NULL", "12.75"}, ""},
      {"a format on a number field is not used", 4, "n", "%d.%m.%Y", "NULL",
       {"1234.50", "12.5", "NULL", "refused: Field n: 'abc' is not a number"},
       "the format \"%d.%m.%Y\" is not used: field n (int(11)) is not a date or time field"},
      {"text as it is; the NULLIF text becomes NULL", 6, "s", "", "n/a", {"none", "NULL", "", "x"}, ""},
      {"no NULLIF text: the text is written", 6, "s", "", "", {"none", "n/a", "", "x"}, ""},
      {"text longer than the field is refused, not cut", 6, "short", "", "",
       {"refused: Field short: 4 characters do not fit varchar(3)", "n/a", "", "x"}, ""},
      {"words into a tinyint(1) field", 6, "flag", "", "",
       {"refused: Field flag: 'none' is not a number", "NULL", "NULL", "refused: Field flag: 'x' is not a number"},
       ""},
      {"a field the table lacks", 0, "missing", "", "NULL",
       Texts(4, "refused: table vt_test.fm_kinds has no field \"missing\""),
       "table vt_test.fm_kinds has no field \"missing\""},
  };
  for (const Case& c : cases) {
    // The row takes the source column's real name, so the preview's source and the row agree.
    TFieldMapRow row = Row(true, source->OriginColumnNames[c.column], c.field, c.format);
    row.NullIf = c.nullIf;
    const TFieldPreview p = PreviewFieldMapRow(*source, *target, c.column, row);
    ASSERT_EQ(p.Values.size(), 4u) << c.what;
    const Texts got = Written(p);
    for (size_t i = 0; i < got.size(); ++i) {
      // Refused values are compared only up to the length of the expected text, since reasons may
      // go on. Written values must match whole.
      if (c.written[i].rfind("refused: ", 0) == 0)
        EXPECT_EQ(got[i].substr(0, c.written[i].size()), c.written[i]) << c.what << ", value " << i + 1;
      else
        EXPECT_EQ(got[i], c.written[i]) << c.what << ", value " << i + 1;
      // Each value also keeps the raw sample text it came from, unchanged by conversion.
      EXPECT_EQ(p.Values[i].Source, source->SampleRows()[i][c.column]) << c.what;
    }
    EXPECT_EQ(p.Note, c.note) << c.what;
  }
}

// CheckFieldMapFormats fails a ticked date row only when its format reads none of the non-blank
// sample values. The message names the row (#2 for index 1) and the first value that failed.
TEST_F(FieldMapRulesTest, ADateFormatThatReadsNoSampleValueKeepsThePage) {
  CreateTable("fm_kinds", "d date, dt datetime, n int");
  AddTable("BLANKS.DBF", {{"WHEN", 'C', 10}}, {{""}, {""}});
  auto source = Source("TEXTS");
  auto blanks = Source("BLANKS");
  auto target = Target("fm_kinds");
  // Starts from fresh rows of TEXTS for each case and changes only one column's tick, field and
  // format.
  auto rowsWith = [&](size_t column, const std::string& field, const std::string& format, bool include = true) {
    std::vector<TFieldMapRow> rows = NewFieldMapRows(*source);
    rows[column].Include = include;
    rows[column].TargetName = field;
    rows[column].Format = format;
    return rows;
  };
  struct Case {
    const char* what;
    std::vector<TFieldMapRow> rows;
    std::string message;
    int row;
  };
  // In "one value read is enough", MIXED passes because "2024-02-29" reads under "%Y-%m-%d", even
  // though "31.02.2024" and "yesterday" do not.
  const std::vector<Case> cases = {
      {"day-first dates under a year-first format", rowsWith(1, "d", "%Y-%m-%d"),
       "field #2 DOTTED: the date format \"%Y-%m-%d\" matches none of the sample values ('31.01.2024' does not have "
       "the date format \"%Y-%m-%d\")",
       1},
      {"their own format", rowsWith(1, "d", "%d.%m.%Y"), "", -1},
      {"Auto Detect finds it", rowsWith(1, "dt", "Auto Detect"), "", -1},
      {"one value read is enough", rowsWith(3, "d", "%Y-%m-%d"), "", -1},
      {"an unticked row is not converted", rowsWith(1, "d", "%Y-%m-%d", false), "", -1},
      {"a number field does not use the format", rowsWith(1, "n", "%Y-%m-%d"), "", -1},
      {"no format", rowsWith(1, "d", ""), "", -1},
  };
  for (const Case& c : cases) {
    // Again 99, so a check that leaves row unset cannot pass.
    int row = 99;
    EXPECT_EQ(CheckFieldMapFormats(*source, *target, c.rows, row), c.message) << c.what;
    EXPECT_EQ(row, c.row) << c.what;
  }
  // A column of blanks has nothing to read: it passes.
  std::vector<TFieldMapRow> rows = NewFieldMapRows(*blanks);
  rows[0].TargetName = "d";
  rows[0].Format = "%d.%m.%Y";
  int row = 99;
  EXPECT_EQ(CheckFieldMapFormats(*blanks, *target, rows, row), "");
  EXPECT_EQ(row, -1);
}

TEST_F(FieldMapRulesTest, PreviewOfRealDateAndNumberColumnsAndBlankDates) {
  CreateOrders("fm_orders");
  CreateTable("fm_customer", "CUSTID int, NAME varchar(40), SINCE date, CREDIT decimal(12,2), VIP tinyint(1)");
  auto orders = Source("ORDERS");
  auto customers = Source("CUSTOMER");
  auto ordersTarget = Target("fm_orders");
  auto customerTarget = Target("fm_customer");

  // The first three orders (dBase D and N fields).
  TFieldPreview p = PreviewFieldMapRow(*orders, *ordersTarget, 2, Row(true, "ORDERED", "ORDERED"), 3);
  EXPECT_EQ(Written(p), (Texts{"2024-01-04", "2024-01-07", "2024-01-10"}));
  p = PreviewFieldMapRow(*orders, *ordersTarget, 3, Row(true, "TOTAL", "TOTAL"), 3);
  EXPECT_EQ(Written(p), (Texts{"12.35", "24.69", "37.04"}));

  // Customer 6 has no start date, no credit and no VIP flag: written as NULL.
  p = PreviewFieldMapRow(*customers, *customerTarget, 4, Row(true, "SINCE", "SINCE", "Auto Detect"));
  ASSERT_FALSE(p.Values.empty());
  EXPECT_EQ(p.Values.front().Written, "1998-03-14");
  EXPECT_TRUE(p.Values.back().IsNull) << p.Values.back().Source;
  EXPECT_EQ(p.RefusedCount(), 0u);
  // VIP gives "1" for the first customer and the text "NULL" for the last one, which has no flag.
  p = PreviewFieldMapRow(*customers, *customerTarget, 6, Row(true, "VIP", "VIP"));
  EXPECT_EQ(p.Values.front().Written, "1");
  EXPECT_EQ(p.Values.back().Written, "NULL");

  // No field chosen: nothing is written, nothing refused.
  p = PreviewFieldMapRow(*orders, *ordersTarget, 0, Row(true, "ORDERNO", ""), 2);
  EXPECT_EQ(p.Note, "no target field: the column is not written");
  EXPECT_EQ(Written(p), (Texts{"", ""}));
  EXPECT_EQ(p.RefusedCount(), 0u);
}

// The preview is only worth showing when the run does what it says: the same rows, stored with
// the values shown, and the refused ones counted as errors.
TEST_F(FieldMapRulesTest, ARunWritesWhatThePreviewShowsAndRefusesWhatItRefuses) {
  // For each case the preview is taken, the rows are stored, and a one-item table-to-table run
  // writes the same column into a one-field table. What was stored must equal what was shown.
  struct Case {
    const char* what;
    size_t column;
    std::string fieldType, format;
  };
  const std::vector<Case> cases = {
      {"day-first dates under their format", 1, "date", "%d.%m.%Y"},
      {"day-first dates under a format that fits none", 1, "date", "%Y-%m-%d"},
      {"Auto Detect over day-first dates", 1, "datetime", "Auto Detect"},
      {"mixed dates, one of them impossible", 3, "date", "%Y-%m-%d"},
      {"year-first text without a format into a date-time", 0, "datetime", ""},
      {"a date with a time of day into a date field", 0, "date", ""},
      {"dates without the time of day the format has", 0, "datetime", "%Y-%m-%d %H:%i:%s"},
      {"a time of day the format has not", 0, "datetime", "%Y-%m-%d"},
      {"month-first dates under the US format", 2, "date", "%m/%d/%Y"},
      {"day-first dates under the US format", 1, "date", "%m/%d/%Y"},
      {"each value read in its own layout", 3, "date", "detect per record"},
      {"numbers with grouping commas and a word", 4, "decimal(12,2)", ""},
      {"decimal commas", 5, "decimal(12,2)", ""},
      {"text longer than the field", 6, "varchar(3)", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The auto-increment id gives the insertion order, so "order by id" returns values in the same
    // order as the preview.
    CreateTable("fm_run", "id int auto_increment primary key, v " + c.fieldType);
    TConvertTypeOptions type("TableToTable");
    TTableSourceOptions source;
    source.TableName = "TEXTS";
    source.ReadSourceSample();
    TTableDestOptions target;
    target.TableName = "fm_run";
    target.LoadType = "Append";
    target.Refresh();
    std::vector<TFieldMapRow> rows = NewFieldMapRows(source);
    // Only the case's column is ticked, so the run writes a single field and its errors belong to
    // that column alone.
    for (size_t i = 0; i < rows.size(); ++i) rows[i].Include = i == c.column;
    rows[c.column].TargetName = "v";
    rows[c.column].Format = c.format;
    // The preview is taken from the same row that StoreFieldMapRows then saves into the source and
    // target options. The run and the preview therefore start from one mapping.
    const TFieldPreview preview = PreviewFieldMapRow(source, target, c.column, rows[c.column]);
    StoreFieldMapRows(rows, source, target);
    source.MapColumns = true;

    TConvertRowsSelectOptions rowsSelect;
    TConvertMiscOptions misc;
    TConvertItem item;
    // A single item pointing at locally owned options. The options must outlive converter.Run().
    item.SeveralItems = false;
    item.ConvertType = &type;
    item.SourceOptions = &source;
    item.DestOptions = &target;
    item.RowsSelectOptions = &rowsSelect;
    item.MiscOptions = &misc;
    TGridDataConverter converter;
    converter.SetConvertItem(&item);
    ASSERT_TRUE(converter.Run());

    // Numbers compare as numbers: the preview shows the text sent ("12.5"), the server keeps
    // the field's scale ("12.50").
    auto canonical = [](std::string v) {
      // Only plain decimals lose trailing zeros: "12.50" becomes "12.5", "1234.50" becomes
      // "1234.5", and "12.00" becomes "12". Dates like "2024-01-31" contain no '.' and stay as
      // they are.
      if (v.find('.') != std::string::npos && v.find_first_not_of("-0123456789.") == std::string::npos) {
        while (v.back() == '0') v.pop_back();
        if (v.back() == '.') v.pop_back();
      }
      return v;
    };
    Texts shown, stored;
    for (const TValuePreview& v : preview.Values)
      if (!v.Refused) shown.push_back(canonical(v.Written));
    for (const std::string& v : Rows("select v from fm_run order by id")) stored.push_back(canonical(v));
    EXPECT_EQ(stored, shown);
    // Every refused preview value must count as one run error, and every shown value as one
    // converted row.
    EXPECT_EQ(converter.ErrorCount(), static_cast<int64_t>(preview.RefusedCount()));
    EXPECT_EQ(converter.ConvertedRows(), static_cast<int64_t>(shown.size()));
  }
}

}  // namespace
}  // namespace veltrastor
