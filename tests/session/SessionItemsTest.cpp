// Sessions of several items run as the unattended run runs them: session files loaded from
// text, a copy of the sample DBF folder (plus small tables built byte by byte where a case
// needs a shape no sample has) as the source, the private MariaDB server as the target, the
// executor's lines and outcomes, and what reached the tables.
#include <regex>

#include "dbf/DbfBuilder.h"
#include "executor/RunFixture.h"
#include "platform/Errors.h"
#include "platform/MyIniFile.h"
#include "session/ConvertItem.h"
#include "session/ConvertSession.h"
#include "session/ItemMapOptions.h"
#include "session/Outputer.h"
#include "session/SessionExecutor.h"
#include "session/SessionObjectFactory.h"
#include "session/SetOptions.h"
#include "session/SourceOptions.h"

namespace veltrastor {
namespace {

using Texts = std::vector<std::string>;

class RecordingOutputer : public TLogConvertOutputer {
 public:
  void WriteLine(const std::string& text) override {
    static const std::regex kTime("\\d\\d:\\d\\d:\\d\\d");
    lines.push_back(std::regex_replace(text, kTime, "<t>"));
  }
  void StatusProgress(TConvertStatus&) override {}
  std::vector<std::string> lines;
  // True when some line contains `text`.
  bool Has(const std::string& text) const {
    for (const auto& l : lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
};

class SessionItemsTest : public test::RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    if (IsSkipped() || HasFailure()) return;
    RegisterSessionClasses();
    factory_ = std::make_unique<TOstrevinSessionObjectFactory>();
  }

  // A dBase III table of character fields in the source folder; each record is given as its
  // values, padded to the field lengths.
  void AddTable(const std::string& file, const std::vector<test::FieldSpec>& fields,
                const std::vector<std::vector<std::string>>& records) {
    std::vector<std::string> raw;
    for (const auto& r : records) {
      std::string rec = " ";
      for (size_t i = 0; i < fields.size(); ++i) {
        std::string v = i < r.size() ? r[i] : "";
        v.resize(fields[i].length, ' ');
        rec += v;
      }
      raw.push_back(rec);
    }
    test::WriteWholeFile(folder_ + "/" + file, test::BuildDbf(0x03, fields, raw));
  }

  std::string Write(const std::string& fileName, const std::vector<std::string>& keys) {
    std::string text = "[Load]\r\n";
    for (const auto& k : keys) text += k + "\r\n";
    const std::string file = dir_.File(fileName);
    test::WriteWholeFile(file, text);
    return file;
  }
  void Load(const std::string& fileName, const std::vector<std::string>& keys) {
    session_ = factory_->LoadSession(Write(fileName, keys));
  }
  bool Run() {
    executor_.SetSession(session_.get());
    executor_.SetOutputer(&out_);
    return executor_.Execute();
  }
  // "Success", "Failed", ... of each item in run order.
  Texts Outcomes() const {
    Texts o;
    for (const auto& i : executor_.Outcomes()) o.push_back(i.Outcome);
    return o;
  }

  std::unique_ptr<TConvertSessionObjectFactory> factory_;
  std::unique_ptr<TConvertSession> session_;
  TConvertSessionExecutor executor_;
  RecordingOutputer out_;
};

// --- selected tables the session does not convert ----------------------------------------

TEST_F(SessionItemsTest, SeveralIntoSeveralNamesSelectedTablesWithoutAnEntryInTheTableMap) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    std::vector<TUnconvertedItem> expected;
  };
  const std::string where = "no entry in the table map; no such table in " + folder_;
  const Case cases[] = {
      {"no table map at all",
       {"SelectedItems=CUSTOMER,ORDERS"},
       {{"CUSTOMER", "no entry in the table map"}, {"ORDERS", "no entry in the table map"}}},
      {"some mapped, one excluded, one missing from the folder",
       {"SelectedItems=CUSTOMER,ORDERS,PRODUCTS,NOPE", "TableMaps=-1;CUSTOMER;ui_customer|0;PRODUCTS;products"},
       {{"ORDERS", "no entry in the table map"}, {"NOPE", where}}},
      {"entries in other case", {"SelectedItems=customer", "TableMaps=-1;CUSTOMER;ui_customer"}, {}},
      {"every table mapped", {"SelectedItems=CUSTOMER", "TableMaps=-1;CUSTOMER;ui_customer"}, {}},
      {"selection taken from the table map", {"TableMaps=-1;CUSTOMER;ui_customer|0;ORDERS;x"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> keys = {"ConvertType=TableSetToTableSet", "SourceType=TableSet", "DestType=TableSet",
                                     "LoadType=Append"};
    keys.insert(keys.end(), c.keys.begin(), c.keys.end());
    Load("set.ula", keys);
    EXPECT_EQ(session_->UnconvertedItems(), c.expected);
  }
  // One-item and several-into-one sessions run every selected table as an item of its own.
  CreateTable("ui_x", "NAME varchar(40)");
  Load("one.uls", {"ConvertType=TableSetToTable", "SourceType=TableSet", "DestType=Table",
                   "SelectedItems=CUSTOMER,NOPE", "DestTable=ui_x"});
  EXPECT_TRUE(session_->UnconvertedItems().empty());
}

TEST_F(SessionItemsTest, ExcludedTableMapEntriesStayInTheFileButAreNoItems) {
  Load("ex.ula", {"ConvertType=TableSetToTableSet", "SourceType=TableSet", "DestType=TableSet", "LoadType=Append",
                  "SelectedItems=CUSTOMER,PRODUCTS", "TableMaps=0;PRODUCTS;products|-1;CUSTOMER;ui_customer"});
  EXPECT_EQ(session_->ItemCount(), 1);
  const std::string file = dir_.File("again.ula");
  session_->SaveModels(file);
  EXPECT_EQ(TMyIniFile(file).ReadString("Load", "TableMaps", ""), "-1;CUSTOMER;ui_customer|0;PRODUCTS;products");
  auto again = factory_->LoadSession(file);
  EXPECT_EQ(again->ItemCount(), 1);
  EXPECT_TRUE(again->UnconvertedItems().empty());
}

}  // namespace
}  // namespace veltrastor
