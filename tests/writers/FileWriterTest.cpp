// Flat files and the bad-record file: quoting and line breaks, encodings and byte-order marks,
// the ".bak" of an earlier file, date macros, the SQL-file writer (its default encoding run by
// the real mariadb client), and a bad-record file that
// holds exactly the rejected rows (or is gone when there were none).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "io/readers/DataReader.h"
#include "io/writers/BadFileCreator.h"
#include "io/writers/FileWriter.h"
#include "io/writers/SqlWriter.h"
#include "platform/DateTime.h"
#include "platform/Errors.h"
#include "support/TestSupport.h"

namespace veltrastor {
namespace {

using test::ReadWholeFile;
using test::TempDir;

// A reader over rows held in memory (the bad-record file reads the current row from it).
class RowsReader : public TDataReader {
 public:
  // Indexes are 1-based: Open points at the first row, Next steps on, and Value reads
  // rows_[currentIndex_ - 1], so index 2 is the second row; every row must hold one value per name
  // in names_.
  RowsReader(std::vector<std::string> names, std::vector<std::vector<std::string>> rows, std::string badFile)
      : names_(std::move(names)), rows_(std::move(rows)), bad_(std::move(badFile)) {}
  void Open() override { currentIndex_ = 1; }
  void Close() override {}
  void GotoIndex(int64_t index) override { currentIndex_ = index; }
  bool HasRow() const override { return currentIndex_ >= 1 && currentIndex_ <= static_cast<int64_t>(rows_.size()); }
  void Next() override { ++currentIndex_; }
  std::string FieldName(int i) const override { return names_[static_cast<size_t>(i)]; }
  // There is no bounds check: call this only while HasRow() is true and with i below FieldCount().
  std::string_view Value(int i) override { return rows_[static_cast<size_t>(currentIndex_ - 1)][static_cast<size_t>(i)]; }
  bool IsNull(int) const override { return false; }
  int64_t RecordCount() const override { return static_cast<int64_t>(rows_.size()); }
  int FieldCount() const override { return static_cast<int>(names_.size()); }
  std::string Caption() const override { return "rows"; }
  std::string BadFileName() const override { return bad_; }

 private:
  std::vector<std::string> names_;
  std::vector<std::vector<std::string>> rows_;
  std::string bad_;
};

// Drives a writer the way the row loop does: BeforeWork once, then for each row BeginRow, one
// SetValue per column in the row's order and Write, and AfterWork once at the end.
void WriteLines(TTxtWriter& w, const std::vector<std::vector<std::string>>& rows) {
  w.BeforeWork();
  for (const auto& r : rows) {
    w.BeginRow();
    for (size_t i = 0; i < r.size(); ++i) w.SetValue(static_cast<int>(i), r[i]);
    w.Write();
  }
  w.AfterWork();
}

TEST(TxtWriter, QuotesAreDoubledAndLineBreaksFlattened) {
  TempDir dir;
  TTxtWriter w;
  w.SetEncoding("UTF-8");
  w.SetFileName(dir.File("a.csv"));
  w.SetFieldNames(StringList({"a", "b"}));
  w.SetWriteHeader(true);
  // Worked example: say "hi" becomes "say ""hi""", the CR LF inside the second value turns into
  // one space, the empty value is still written as "", and every line, the header included, ends
  // in CR LF.
  WriteLines(w, {{"say \"hi\"", "two\r\nlines"}, {"Smith, J.", ""}});
  EXPECT_EQ(ReadWholeFile(dir.File("a.csv")), "\"a\",\"b\"\r\n\"say \"\"hi\"\"\",\"two lines\"\r\n\"Smith, J.\",\"\"\r\n");
}

// The input is always é as UTF-8 (C3 A9). "ANSI" gives the single byte E9; "Unicode" is UTF-16LE
// behind FF FE; "Unicode Big Endian" is UTF-16BE behind FE FF; "UTF-16LE" has no mark. The
// explicit lengths keep the embedded zero bytes: 2 mark bytes plus 5 characters of 2 bytes make
// 12.
TEST(TxtWriter, EncodingsAndByteOrderMarks) {
  struct Case {
    std::string encoding, bytes;
  } cases[] = {
      {"UTF-8", "\"\xC3\xA9\"\r\n"},
      {"UTF-8 + BOM", "\xEF\xBB\xBF\"\xC3\xA9\"\r\n"},
      {"ANSI", "\"\xE9\"\r\n"},
      {"Unicode", std::string("\xFF\xFE\"\0\xE9\0\"\0\r\0\n\0", 12)},
      {"Unicode Big Endian", std::string("\xFE\xFF\0\"\0\xE9\0\"\0\r\0\n", 12)},
      {"UTF-16LE", std::string("\"\0\xE9\0\"\0\r\0\n\0", 10)},
      // No name is UTF-8, as for every file the program writes; names in any case.
      {"", "\"\xC3\xA9\"\r\n"},
      {"utf-8", "\"\xC3\xA9\"\r\n"},
      {" utf-8 + bom ", "\xEF\xBB\xBF\"\xC3\xA9\"\r\n"},
      {"unicode", std::string("\xFF\xFE\"\0\xE9\0\"\0\r\0\n\0", 12)},
  };
  for (const auto& c : cases) {
    // A fresh folder for each case, so no file or ".bak" left by an earlier case can change the
    // bytes read back.
    TempDir dir;
    TTxtWriter w;
    w.SetEncoding(c.encoding);
    w.SetFileName(dir.File("e.txt"));
    w.SetFieldNames(StringList({"x"}));
    WriteLines(w, {{"\xC3\xA9"}});
    EXPECT_EQ(ReadWholeFile(dir.File("e.txt")), c.bytes) << "encoding '" << c.encoding << "'";
  }
}

TEST(TxtWriter, AnUnknownEncodingIsRefusedBeforeTheFileIsTouched) {
  TempDir dir;
  const std::string file = dir.File("e.txt");
  test::WriteWholeFile(file, "earlier");
  TTxtWriter w;
  w.SetEncoding("latin-2");
  w.SetFileName(file);
  try {
    // BeforeWork must throw an Error that quotes the encoding and names the file, and must do so
    // before the earlier file is renamed, which is what the two checks after the catch prove.
    w.BeforeWork();
    FAIL() << "an unknown encoding was accepted";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("\"latin-2\""), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
  }
  EXPECT_EQ(ReadWholeFile(file), "earlier");
  EXPECT_FALSE(std::filesystem::exists(file + ".bak"));
}

TEST(TxtWriter, AnEarlierFileBecomesTheBakFileAndFoldersAreMade) {
  TempDir dir;
  const std::string file = dir.File("sub/deeper/out.csv");
  // The first run makes both missing folders. Each later run moves the file before it to ".bak",
  // replacing the older ".bak", so only one backup remains: "second".
  for (const char* v : {"first", "second", "third"}) {
    TTxtWriter w;
    w.SetEncoding("UTF-8");
    w.SetFileName(file);
    w.SetFieldNames(StringList({"x"}));
    WriteLines(w, {{v}});
  }
  EXPECT_EQ(ReadWholeFile(file), "\"third\"\r\n");
  EXPECT_EQ(ReadWholeFile(file + ".bak"), "\"second\"\r\n");
}

TEST(FileWriter, DateMacrosInFileNames) {
  DateTime now = NowLocal();
  int y, m, d;
  DecodeDate(now, y, m, d);
  char expect[64];
  std::snprintf(expect, sizeof expect, "/out/t_%04d%02d%02d.sql", y, m, d);
  // #yyyy#, #MM# and #dd# expand to zero-padded date parts; a name without macros comes back
  // unchanged.
  EXPECT_EQ(ExpandDateMacros("/out/t_#yyyy##MM##dd#.sql"), expect);
  EXPECT_EQ(ExpandDateMacros("/out/plain.sql"), "/out/plain.sql");
  std::string t = ExpandDateMacros("#hh#-#mi#-#ss#");
  // Only the length is checked, 2+1+2+1+2 = 8, since the expanded values depend on the moment of
  // the call.
  EXPECT_EQ(t.size(), 8u);
}

TEST(SqlWriter, WritesOneStatementPerRowAndDeletesFirstForReplace) {
  TempDir dir;
  TSqlWriter w;
  TWriteTableDesc d;
  d.TableName = "Orders";
  d.LoadType = "Replace";
  d.Fields = {"id", "name", "when"};
  d.FieldTypes = {{"id", TFieldType::ftInteger}, {"name", TFieldType::ftString}, {"when", TFieldType::ftDate}};
  d.DateFormats.Add("when=yyyy-mm-dd");
  w.SetTableDesc(d);
  w.SetFileName(dir.File("o.sql"));
  w.BeforeWork();
  const std::vector<std::vector<std::string>> rows = {{"1", "O'Brien", "2024-01-31"}, {"2", "null", "1900-01-01"}};
  for (const auto& r : rows) {
    w.BeginRow();
    for (size_t i = 0; i < r.size(); ++i) w.SetValue(static_cast<int>(i), r[i]);
    w.Write();
  }
  w.AfterWork();
  // As the expected text shows, "Replace" writes a delete first; the quote in O'Brien is escaped
  // with a backslash; the date format yyyy-mm-dd becomes str_to_date with %Y-%m-%d; the text
  // "null" and the date 1900-01-01 both become SQL null.
  EXPECT_EQ(ReadWholeFile(dir.File("o.sql")),
            "delete from `Orders`;\r\n"
            "insert into `Orders` (`id`,`name`,`when`) \r\n  values (1,'O\\'Brien',str_to_date('2024-01-31','%Y-%m-%d')) ;\r\n"
            "insert into `Orders` (`id`,`name`,`when`) \r\n  values (2,null,null) ;\r\n");
}

// An SQL file written with the session's default encoding (none) or "utf-8" is UTF-8 that the
// mariadb command-line client runs as it is.
TEST(SqlWriter, TheDefaultEncodingIsUtf8AndTheMariadbClientRunsTheFile) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  // Mixes 2-, 3- and 4-byte UTF-8 sequences; the 4-byte one needs utf8mb4 on the server.
  const std::string name = "\xC5\x81\xC3\xB3" "d\xC5\xBA \xE2\x82\xAC \xF0\x9F\x99\x82";  // Łódź € 🙂
  // Runs the mariadb client through the shell with the password passed in MYSQL_PWD for this call
  // only; --no-defaults ignores option files and -N drops column names, so the output is bare
  // values. Returns the exit code (-1 when popen fails or the client did not exit normally) and
  // its standard output.
  auto client = [&](const std::string& args) {
    test::ScopedEnv pwd("MYSQL_PWD", server.password);
    std::string cmd = "mariadb --no-defaults --default-character-set=utf8mb4 -N -h '" + server.host + "' -P " +
                      std::to_string(server.port) + " -u '" + server.user + "' '" + server.database + "' " + args;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return std::pair<int, std::string>(-1, "");
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int st = pclose(p);
    return std::pair<int, std::string>(WIFEXITED(st) ? WEXITSTATUS(st) : -1, out);
  };
  // An empty name and "utf-8" must both give UTF-8 the client accepts.
  for (const char* encoding : {"", "utf-8"}) {
    SCOPED_TRACE(std::string("encoding '") + encoding + "'");
    TempDir dir;
    const std::string file = dir.File("people.sql");
    TSqlWriter w;
    TWriteTableDesc d;
    d.TableName = "sqlfile_people";
    d.LoadType = "Append";
    d.Fields = {"id", "name"};
    d.FieldTypes = {{"id", TFieldType::ftInteger}, {"name", TFieldType::ftString}};
    w.SetTableDesc(d);
    w.SetEncoding(encoding);
    w.SetFileName(file);
    w.BeforeWork();
    for (const auto& r : std::vector<std::vector<std::string>>{{"1", name}, {"2", "plain"}}) {
      w.BeginRow();
      for (size_t i = 0; i < r.size(); ++i) w.SetValue(static_cast<int>(i), r[i]);
      w.Write();
    }
    w.AfterWork();
    const std::string bytes = ReadWholeFile(file);
    // A zero byte would mean a UTF-16 encoding was written.
    EXPECT_EQ(bytes.find('\0'), std::string::npos) << "not UTF-8";
    EXPECT_NE(bytes.find(name), std::string::npos) << "the name is not in UTF-8";
    // The table is made again on each pass, so each run starts empty and the client's result holds
    // that run's rows only.
    ASSERT_EQ(client("-e \"drop table if exists sqlfile_people; create table sqlfile_people (id int, name "
                     "varchar(40)) character set utf8mb4\"").first, 0);
    // Standard error is joined to the output so a failing statement shows in the message.
    auto run = client("< '" + file + "' 2>&1");
    EXPECT_EQ(run.first, 0) << run.second;
    auto got = client("-e \"select name from sqlfile_people order by id\"");
    EXPECT_EQ(got.second, name + "\nplain\n");
  }
  client("-e \"drop table if exists sqlfile_people\"");
}

// Both kinds end in one file: source rows through WriteSourceRow, which reads the reader's current
// row, and rows of a batch through WriteRejectedRows. Only Values is written; the expected text
// holds neither Row nor ValueList.
TEST(BadFile, HoldsExactlyTheRejectedRowsOfBothKinds) {
  TempDir dir;
  const std::string bad = dir.File("bad/orders_bad.csv");
  RowsReader reader({"id", "name", "d"}, {{"1", "Smith, J.", "2024-01-31"}, {"2", "say \"x\"\r\nnext", ""}}, bad);
  reader.Open();
  // The folder is made here so the earlier file can be written into it, which the run must then
  // keep as ".bak".
  std::filesystem::create_directories(dir.File("bad"));
  test::WriteWholeFile(bad, "earlier run\r\n");
  TBadFileCreator b;
  b.Init(&reader);
  b.StartCreate();
  b.WriteSourceRow();
  reader.Next();
  b.WriteSourceRow();
  TRejectedRow r1;
  r1.Row = 7;
  r1.Values = {"7", "x", "y"};
  r1.ValueList = "7,'x',str_to_date('y','%Y')";
  TRejectedRow r2;
  r2.Values = {"8", "a\"b", ""};
  b.WriteRejectedRows({r1, r2});
  b.Finish();
  EXPECT_TRUE(b.HasRows());
  EXPECT_EQ(ReadWholeFile(bad),
            "\xEF\xBB\xBF\"1\",\"Smith, J.\",\"2024-01-31\"\r\n"
            "\"2\",\"say \"\"x\"\" next\",\"\"\r\n"
            "\"7\",\"x\",\"y\"\r\n\"8\",\"a\"\"b\",\"\"\r\n");
  EXPECT_EQ(ReadWholeFile(bad + ".bak"), "earlier run\r\n");
}

// No row is refused, so Finish leaves no bad-record file, and the earlier run's file is gone as
// well.
TEST(BadFile, ARunWithoutBadRowsLeavesNoFile) {
  TempDir dir;
  const std::string bad = dir.File("t_bad.csv");
  test::WriteWholeFile(bad, "left by an earlier run\r\n");
  RowsReader reader({"id"}, {{"1"}}, bad);
  TBadFileCreator b;
  b.Init(&reader);
  b.StartCreate();
  b.Finish();
  EXPECT_FALSE(b.HasRows());
  EXPECT_FALSE(std::filesystem::exists(bad));
}

TEST(BadFile, AnUnwritableFolderSendsTheFileToTheDocumentsFolder) {
  TempDir dir;
  // A folder that can not be made: its parent is a file (permissions would not stop root).
  test::WriteWholeFile(dir.File("locked"), "a file, not a folder");
  // HOME and XDG_CONFIG_HOME point into the temporary folder, so the fallback Documents/Veltrastor
  // folder is made there.
  test::ScopedEnv home("HOME", dir.Path().string());
  test::ScopedEnv docs("XDG_CONFIG_HOME", dir.File("config"));
  RowsReader reader({"id"}, {{"1"}}, dir.File("locked/sub/t_bad.csv"));
  reader.Open();
  TBadFileCreator b;
  b.Init(&reader);
  b.StartCreate();
  b.WriteSourceRow();
  b.Finish();
  EXPECT_EQ(b.FileName(), dir.File("Documents/Veltrastor/t_bad.csv"));
  EXPECT_EQ(ReadWholeFile(b.FileName()), "\xEF\xBB\xBF\"1\"\r\n");
}

}  // namespace
}  // namespace veltrastor
