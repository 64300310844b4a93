// Field mapping on real tables (automatic matching, the update-key check, storing the grid,
// the field map text and its trip through "FieldsMaps"), the factories' lookups and their
// error texts, and the save question behind the prompt interface.
#include <gtest/gtest.h>

#include "formats/DateFormatMatcher.h"
#include "io/readers/UniDBReader.h"
#include "io/writers/DataWriter.h"
#include "io/writers/MysqlWriter.h"
#include "platform/Errors.h"
#include "platform/MyIniFile.h"
#include "platform/Prompt.h"
#include "schema/TableStruct.h"
#include "session/ConvertOptions.h"
#include "session/ConvertTypeOptions.h"
#include "session/DestOptions.h"
#include "session/ItemMapOptions.h"
#include "session/SessionManager.h"
#include "session/SetOptions.h"
#include "session/SourceOptions.h"
#include "sessions/SessionTestSupport.h"

namespace veltrastor {
namespace {

using test::SessionWorld;
using Keys = std::vector<std::string>;

class FieldMapTest : public testing::Test {
 protected:
  // Each test drops and recreates the three fm_ tables, so it starts with empty tables of known
  // columns. Dropping first keeps leftovers from an earlier run from breaking the create
  // statements.
  void SetUp() override {
    VELTRASTOR_REQUIRE_MYSQL(server);
    world_ = std::make_unique<SessionWorld>(server);
    world_->Exec("drop table if exists fm_people, fm_xy, fm_xyz");
    world_->Exec("create table fm_people (id int, Name_First varchar(40), since date)");
    world_->Exec("create table fm_xy (x varchar(40), y varchar(40))");
    world_->Exec("create table fm_xyz (x varchar(40), y varchar(40), z varchar(40))");
  }
  void TearDown() override {
    // world_ is still null when SetUp stopped before making it, so there is nothing to drop.
    if (world_) world_->Exec("drop table if exists fm_people, fm_xy, fm_xyz");
  }

  // A query source over CUSTOMER with the given select list, sampled.
  std::unique_ptr<TQuerySourceOptions> Query(const std::string& columns) {
    auto q = std::make_unique<TQuerySourceOptions>();
    q->Sql = "select " + columns + " from CUSTOMER";
    // The sample is read here so that the column names and SampleRows() are ready for matching.
    q->ReadSourceSample();
    return q;
  }
  std::unique_ptr<TTableDestOptions> Target(const std::string& table) {
    auto d = std::make_unique<TTableDestOptions>();
    d->TableName = table;
    // Refresh is called after TableName is set and before TableStruct() is read.
    d->Refresh();
    return d;
  }

  std::unique_ptr<SessionWorld> world_;
};

TEST_F(FieldMapTest, AutomaticMatchingByNameThenCleanedNameThenPosition) {
  // "ID" matches "id" regardless of case, "[Name.First]" matches "Name_First" only once the name
  // is cleaned, and "Since" matches "since".
  auto src = Query("CUSTID as ID, NAME as [Name.First], SINCE as Since");
  auto dst = Target("fm_people");
  auto rows = NewFieldMapRows(*src);
  ASSERT_EQ(rows.size(), 3u);
  // New rows start with NullIf "NULL" and no target.
  EXPECT_EQ(rows[0].NullIf, "NULL");
  EXPECT_TRUE(rows[0].TargetName.empty());
  // The matcher is built from the target's structure and proposes formats from the sample.
  TTableDateFormatMatcher matcher(dst->TableStruct());
  AutoMatchFields(rows, dst->TableStruct().FieldNames, src->OriginColumnNames.Count(), &matcher, src->SampleRows());
  EXPECT_EQ(rows[0].TargetName, "id");
  EXPECT_EQ(rows[1].TargetName, "Name_First");
  EXPECT_EQ(rows[2].TargetName, "since");
  EXPECT_EQ(rows[0].Format, "");
  EXPECT_EQ(rows[2].Format, "%Y-%m-%d");  // proposed from the sample of a date field
  EXPECT_EQ(rows[1].NullIf, "NULL");

  // No name matches: by position when the counts agree, otherwise nothing.
  struct Case {
    const char* table;
    Keys targets;
  };
  // Two source columns match fm_xy's two columns by position; fm_xyz has three, so nothing is
  // matched.
  const Case cases[] = {{"fm_xy", {"x", "y"}}, {"fm_xyz", {"", ""}}};
  for (const Case& c : cases) {
    auto a = Query("NAME as a, CITY as b");
    auto t = Target(c.table);
    auto r = NewFieldMapRows(*a);
    // With a null matcher no format is proposed.
    AutoMatchFields(r, t->TableStruct().FieldNames, a->OriginColumnNames.Count(), nullptr, a->SampleRows());
    EXPECT_EQ((Keys{r[0].TargetName, r[1].TargetName}), c.targets) << c.table;
    EXPECT_EQ(r[0].NullIf, "") << "a row matched by position gets no NULLIF";
  }
}

TEST_F(FieldMapTest, UpdateKeyMustBeAnIncludedTargetFieldExactly) {
  std::vector<TFieldMapRow> rows(2);
  rows[0].TargetName = "id";
  rows[1].TargetName = "name";
  rows[1].Include = false;
  struct Case {
    const char* key;
    const char* message;
  };
  // The key must equal an included target name in exact case: "ID" fails against "id", the
  // excluded "name" fails, and an empty key passes.
  const Case cases[] = {{"", ""}, {"id", ""}, {"ID", "Please check Update Key: ID"},
                        {"name", "Please check Update Key: name"}};
  for (const Case& c : cases) EXPECT_EQ(CheckUpdateKey(rows, c.key), c.message) << c.key;
}

TEST_F(FieldMapTest, StoredGridAndFieldMapTextRoundTripThroughFieldsMaps) {
  auto src = Query("CUSTID, NAME, CITY, SINCE, CREDIT");
  auto dst = Target("fm_people");
  auto rows = NewFieldMapRows(*src);
  rows[0].TargetName = "id";
  rows[1].TargetName = "Name_First";
  rows[1].Format = "ignored: not a date field";
  // Excluded rows are dropped from the stored lists, so Columns keeps the origin indexes 0, 1 and
  // 3.
  rows[2].Include = false;
  rows[3].TargetName = "since";
  rows[3].Format = "mmm dd, yyyy";
  rows[4].Include = false;
  StoreFieldMapRows(rows, *src, *dst);
  EXPECT_EQ(src->Columns, (std::vector<int>{0, 1, 3}));
  EXPECT_EQ(src->SelectedColumnNames.Items(), (Keys{"CUSTID", "NAME", "SINCE"}));
  EXPECT_EQ(dst->DestFieldNames.Items(), (Keys{"id", "Name_First", "since"}));
  EXPECT_EQ(dst->DateFormats.Value("Name_First"), "");  // the matcher refuses a format for text
  EXPECT_EQ(dst->DateFormats.Value("since"), "mmm dd, yyyy");

  TFieldsMapStringTranslator tr(*src, *dst);
  const std::string text = tr.ToText();
  // Each row is written as include flag (-1 for included, 0 for excluded), source name, target,
  // format and a last flag, and rows are joined by "|". Name_First's format is empty because the
  // matcher refused it.
  EXPECT_EQ(text, "-1;CUSTID;id;;0|-1;NAME;Name_First;;0|0;CITY;;;0|-1;SINCE;since;mmm dd, yyyy;0|0;CREDIT;;;0");

  // Through the "FieldsMaps" key with formats holding commas and quotes.
  TTableItemMapDestColumnOptions cols;
  cols.FieldsMaps.SetValue("CUSTOMER", text);
  cols.FieldsMaps.SetValue("ORDERS", "-1;TOTAL;total;#,##0.00;0|-1;NOTE;note;say \"hi\", then;-1");
  const std::string file = world_->Dir().File("maps.ula");
  {
    TMyIniFile ini(file);
    cols.SaveToIni(ini, "Load");
  }
  TTableItemMapDestColumnOptions back;
  back.LoadFromIni(TMyIniFile(file), "Load");
  EXPECT_EQ(back.FieldsMaps, cols.FieldsMaps);

  TTableDestOptions other;
  TFieldsMapStringTranslator tr2(*src, other);
  // FromText fills the target's field names and formats, and the format is kept even for a field
  // that is not a date. A last part of -1 puts the field into FlagFields, and the source's Columns
  // is replaced by the two entries' positions.
  tr2.FromText(back.FieldsMaps.Value("ORDERS"));
  EXPECT_EQ(other.DestFieldNames.Items(), (Keys{"total", "note"}));
  EXPECT_EQ(other.DateFormats.Value("total"), "#,##0.00");
  EXPECT_EQ(other.DateFormats.Value("note"), "say \"hi\", then");
  EXPECT_EQ(other.FlagFields.Items(), (Keys{"note"}));
  EXPECT_EQ(src->Columns, (std::vector<int>{0, 1}));

  try {
    // The second entry has only two parts, and the error names that entry.
    tr2.FromText("-1;A;a|-1;B");
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Field map of Data: entry \"-1;B\" has fewer than 3 parts");
  }
}

TEST_F(FieldMapTest, TableMapsAcceptHashesWhenNoSemicolonIsPresent) {
  // '#' acts as the separator only when the text holds no ';', so "A#1" stays whole.
  EXPECT_EQ(ParseTableMapsText("-1#A#B|0#C#D"), ParseTableMapsText("-1;A;B|0;C;D"));
  EXPECT_EQ(ParseTableMapsText("-1;A#1;B"), (std::vector<TItemMapItem>{{true, "A#1", "B"}}));
  // Names with the separators are escaped and come back whole.
  EXPECT_EQ(TableMapsText({{true, "a|b", "c;d"}}), "-1;a%7Cb;c%3Bd");
  EXPECT_EQ(ParseTableMapsText("-1;a%7Cb;c%3Bd"), (std::vector<TItemMapItem>{{true, "a|b", "c;d"}}));
}

TEST_F(FieldMapTest, ConvertFactoryMakesReadersWritersAndParsersByKind) {
  TDBConvertObjectFactory& dst = DestConvertObjectFactory();
  EXPECT_EQ(dst.KindName(), "Mysql");
  EXPECT_NE(dynamic_cast<TUniDBReader*>(dst.NewReader().get()), nullptr);
  auto w = dst.NewWriter();
  EXPECT_NE(dynamic_cast<TMysqlWriter*>(w.get()), nullptr);
  // The writer shares the world's target connection rather than opening its own.
  EXPECT_EQ(dynamic_cast<TUniDBWriter&>(*w).Connection(), &world_->Dest().GetConnection());
  EXPECT_EQ(SourceConvertObjectFactory().KindName(), "DBF");
  try {
    SourceConvertObjectFactory().NewWriter();
    FAIL();
  } catch (const Error& e) {
    // The source kind has no writer class registered, and the error names the class that was
    // looked up.
    EXPECT_STREQ(e.what(), "Can not find class type: UDBFWriter.TDBFWriter");
  }
  EXPECT_NE(TDBConvertObjectFactory::NewDateFormatParser("Mysql"), nullptr);
  // A registered class of the wrong kind is refused with the cast check.
  TRttiUtil::RegisterClass<TTableDestOptions>("UOddDateFormatParser.TOddDateFormatParser");
  try {
    TDBConvertObjectFactory::NewDateFormatParser("Odd");
    FAIL();
  } catch (const CastError& e) {
    EXPECT_STREQ(e.what(), "Cast Error: TObject to TDateFormatParser, Real type: TTableDestOptions");
  }
}

TEST(SessionObjectFactory, LookupsAndTheirErrorTexts) {
  TOstrevinSessionObjectFactory f;
  EXPECT_NE(dynamic_cast<TTableSourceOptions*>(f.NewSourceOptions("Table").get()), nullptr);
  EXPECT_NE(dynamic_cast<TQuerySourceOptions*>(f.NewSourceOptions("Query").get()), nullptr);
  EXPECT_NE(dynamic_cast<TTableDestOptions*>(f.NewDestOptions("Table").get()), nullptr);
  EXPECT_EQ(f.GetSourceTypeClass("Table", "SourceUIPackage"), "ShowDataSourceUIPackage");
  // "Table" and "Table_Origin" map to different UI package names.
  EXPECT_EQ(f.GetSourceTypeClass("Table_Origin", "SourceUIPackage"), "TableSourceUIPackage");
  EXPECT_EQ(f.GetDestTypeClass("Table", "DestSetContainOptions"), "SchemaContainOptions");
  struct Case {
    std::function<void()> call;
    const char* message;
  };
  // "TryGetValue False" means the type is unknown for that role, while "Result Empty" means the
  // type is known but has no class for it, as with Query's SourceSetChoiceOptions. For TableToFile
  // the error names the target type "File".
  const Case cases[] = {
      {[&] { f.NewSourceOptions("Excel"); },
       "TConvertSessionObjectFactory.GetSourceTypeClass TryGetValue False Error SourceType/ClassType: Excel/SourceOptions"},
      {[&] { f.NewSourceOptions("Csv"); },
       "TConvertSessionObjectFactory.GetSourceTypeClass TryGetValue False Error SourceType/ClassType: Csv/SourceOptions"},
      {[&] { f.NewSourceSetChoiceOptions("Query"); },
       "TConvertSessionObjectFactory.GetSourceTypeClass Result Empty Error SourceType/ClassType: Query/"
       "SourceSetChoiceOptions"},
      {[&] { f.NewDestOptions("Mongo"); },
       "TConvertSessionObjectFactory.GetDestTypeClass TryGetValue False Error DestType/ClassType: Mongo/DestOptions"},
      {[&] { f.NewDestSetOptions(TConvertTypeOptions("TableToFile")); },
       "TConvertSessionObjectFactory.GetDestTypeClass TryGetValue False Error DestType/ClassType: File/DestOptions"},
      {[&] { f.NewItemMapOptions(TConvertTypeOptions("TableToTableSet")); },
       "TConvertSessionObjectFactory.NewItemMapOptions Error ConvertTypeOptions: ConvertType: TableToTableSet, "
       "SourceType: Table, DestType: TableSet, SourceStoreType: "},
      {[&] { f.NewSourceSetOptions(TConvertTypeOptions("TableToTableSet")); },
       "TConvertSessionObjectFactory.NewSourceSetOptions Error ConvertTypeOptions: ConvertType: TableToTableSet, "
       "SourceType: Table, DestType: TableSet, SourceStoreType: "},
      {[&] { f.NewItemMapSourceColumnOptions("Table"); },
       "TOstrevinSessionObjectFactory.NewItemMapSourceColumnOptions Error SourceType: Table"},
      {[&] { f.NewItemMapDestColumnOptions("FileSet"); },
       "TOstrevinSessionObjectFactory.NewItemMapDestColumnOptions Error DestType: FileSet"},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      // ADD_FAILURE rather than FAIL keeps the loop running through the remaining cases.
      ADD_FAILURE() << "no error for: " << c.message;
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // One-to-one map options serve both table and query sources; set conversions get the N-to-1 and
  // N-to-N map options.
  const std::pair<const char*, const char*> maps[] = {{"TableToTable", "T1To1ItemMapOptions"},
                                                      {"QueryToTable", "T1To1ItemMapOptions"},
                                                      {"TableSetToTable", "TNTo1ItemMapOptions"},
                                                      {"TableSetToTableSet", "TNToNItemMapOptions"}};
  for (const auto& [type, cls] : maps) EXPECT_EQ(f.NewItemMapOptions(TConvertTypeOptions(type))->ClassName(), cls);
  EXPECT_FALSE(f.ShowsNullIfColumn());
  EXPECT_EQ(f.FileSetting("TableSetToTable").RecentKey, "SimilarTablesSessions");
  EXPECT_EQ(f.FileSetting("QueryToTable").Filter, "Import From Query Session(*.ulq)|*.ulq");
}

// Answers every question with a fixed answer and records it.
class RecordingPrompt : public IPrompt {
 public:
  explicit RecordingPrompt(PromptAnswer answer) : answer_(answer) {}
  // Only the text is recorded; the kind and title are ignored.
  void Inform(PromptKind, const std::string&, const std::string& text) override { informed.push_back(text); }
  // The buttons and the default answer are ignored; the fixed answer is always returned.
  PromptAnswer Ask(const std::string&, const std::string& text, PromptButtons, PromptAnswer) override {
    asked.push_back(text);
    return answer_;
  }
  std::vector<std::string> asked, informed;

 private:
  PromptAnswer answer_;
};

TEST_F(FieldMapTest, SaveQuestionOnlyForChangedSessions) {
  auto& f = world_->Sessions();
  auto s = f.NewSession("TableToTable");
  RecordingPrompt no(PromptAnswer::No);
  // A blank session needs no save, and no question is asked.
  EXPECT_FALSE(TSessionManager::NeedsSave(*s, no));  // blank: nothing asked
  EXPECT_TRUE(no.asked.empty());
  dynamic_cast<TTableDestOptions&>(s->DestSet().DestOptions()).TableName = "fm_xy";
  dynamic_cast<TTableSourceOptions&>(s->SourceSet().SourceOptions()).SetItemName("CUSTOMER");
  RecordingPrompt yes(PromptAnswer::Yes);
  EXPECT_TRUE(TSessionManager::NeedsSave(*s, yes));
  // The unsaved session has no file yet, so the question names it by Describe().
  EXPECT_EQ(yes.asked, (Keys{"Save changed session now?\r\n" + s->Describe()}));
  const std::string file = world_->Dir().File("q.uld");
  s->SaveToFile(file);
  EXPECT_FALSE(TSessionManager::NeedsSave(*s, yes));
  s->Misc().ErrorsToAllow = 3;
  EXPECT_TRUE(TSessionManager::NeedsSave(*s, yes));
  // Once saved, the question names the session's file path instead.
  EXPECT_EQ(yes.asked.back(), "Save changed session now?\r\n" + file);
  // A No answer returns false even though the session has changed.
  EXPECT_FALSE(TSessionManager::NeedsSave(*s, no));
}

TEST(SessionFileName, SaveDialogRules) {
  test::TempDir dir;
  test::ScopedEnv home("HOME", dir.Path().string());
  // HOME points at the temporary folder and the documents variable is unset, so a bare name is
  // placed under that home.
  test::ScopedEnv docs("XDG_DOCUMENTS_DIR", std::nullopt);
  std::string error;
  EXPECT_EQ(NormalizeSessionFileName("  ", "uld", error), "");
  EXPECT_EQ(error, "Please choose/enter Sessoin file.");
  const std::string placed = NormalizeSessionFileName("my orders", "uls", error);
  EXPECT_EQ(error, "");
  // Spaces become underscores and the given extension is added.
  EXPECT_EQ(std::filesystem::path(placed).filename(), "my_orders.uls");
  EXPECT_EQ(std::filesystem::path(placed).parent_path().filename(), "Veltrastor");
  // A full path keeps its own extension even when another one is requested.
  EXPECT_EQ(NormalizeSessionFileName(dir.File("a.ula"), "uld", error), dir.File("a.ula"));
  const std::string bad = dir.File("no/such/folder/x.uld");
  // An unreachable folder gives an empty name and a message, with the system's reason between the
  // fixed prefix and closing phrase.
  EXPECT_EQ(NormalizeSessionFileName(bad, "uld", error), "");
  EXPECT_EQ(error.rfind("Can not create Session file \"" + bad + "\": ", 0), 0u) << error;
  EXPECT_NE(error.find(", please select another file."), std::string::npos);
}

}  // namespace
}  // namespace veltrastor
