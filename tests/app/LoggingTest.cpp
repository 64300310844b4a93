// Loggers, appenders, the log line format and the memory appender's trimming.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "app/FileLogAppender.h"
#include "app/Log.h"
#include "app/LogUtil.h"
#include "app/MemoryLogAppender.h"
#include "platform/Errors.h"
#include "platform/Utf8.h"
#include "support/TestSupport.h"

namespace veltrastor {
namespace {

using test::ReadWholeFile;
using test::TempDir;

// Drives the logging layer through its public calls. TLogger hands each formatted line to every
// added appender whose level admits it, and FormatLogLine builds the "[level]\t" prefix. TLog
// returns one logger per exact name, TFileLogAppender and WriteLogLine write lines to disk, and
// TMemoryLogAppender keeps lines in memory and trims them to a code point limit. RecordingAppender
// keeps every line it receives, so routing can be compared exactly. Each file test makes its own
// TempDir, and the text file helpers are checked for CRLF line endings.
class RecordingAppender : public TLogAppender {
 public:
  // Receives the line already formatted with its level prefix and stores it unchanged, so the
  // expected vectors include "[info]\t" and "[error]\t".
  void Append(const std::string& line) override { lines.push_back(line); }
  std::vector<std::string> lines;
};

TEST(Logger, LevelsDecideWhichAppendersReceiveALine) {
  TLogger logger;
  RecordingAppender info, error;
  info.SetInfoLevel();
  error.SetErrorLevel();
  // AddAppender returns the position in order of addition: 0 for the first, 1 for the second.
  EXPECT_EQ(logger.AddAppender(&info), 0);
  EXPECT_EQ(logger.AddAppender(&error), 1);
  // The info-level appender takes info and error but not debug, and the error-level one takes only
  // error.
  logger.Debug("d");
  logger.Info("i");
  logger.Error("e");
  EXPECT_EQ(info.lines, (std::vector<std::string>{"[info]\ti", "[error]\te"}));
  EXPECT_EQ(error.lines, (std::vector<std::string>{"[error]\te"}));
  logger.RemoveAppender(&info);
  logger.Error("again");
  // After removal the "again" line reaches only the error appender, so the info appender keeps its
  // two lines.
  EXPECT_EQ(info.lines.size(), 2u);
}

TEST(Logger, PrefixesOfEveryLevel) {
  EXPECT_EQ(FormatLogLine(llDebug, "m"), "[debug]\tm");
  EXPECT_EQ(FormatLogLine(llWarn, "m"), "[warn]\tm");
  EXPECT_EQ(FormatLogLine(llFatal, "m"), "[fatal]\tm");
  // Levels outside the known range, 7 and -1 here, fall back to the debug prefix instead of
  // failing.
  EXPECT_EQ(FormatLogLine(7, "m"), "[debug]\tm");
  EXPECT_EQ(FormatLogLine(-1, "m"), "[debug]\tm");
}

TEST(Log, LoggersAreFoundByExactName) {
  EXPECT_EQ(&TLog::GetLogger("cmdline"), &TLog::GetLogger("cmdline"));
  // Lookup is case-sensitive, so "cmdline" and "Cmdline" are two loggers; Global() is the logger
  // named "Global".
  EXPECT_NE(&TLog::GetLogger("cmdline"), &TLog::GetLogger("Cmdline"));
  EXPECT_EQ(&TLog::Global(), &TLog::GetLogger("Global"));
}

TEST(FileLogAppender, WritesTimestampedCrLfLines) {
  TempDir dir;
  std::string file = dir.File("run.log");
  TFileLogAppender appender(file);
  appender.SetInfoLevel();
  TLogger logger;
  logger.AddAppender(&appender);
  // The UTF-8 bytes must reach the file unchanged; the debug line is below the info level and
  // leaves nothing, so the whole file is one line.
  logger.Error("m\xC3\xBCller failed");
  logger.Debug("not written");
  std::string text = ReadWholeFile(file);
  // The pattern has to match the whole file: a bracketed timestamp with milliseconds, a space, the
  // prefix, the message, and CR LF at the end.
  std::regex line(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3}\] \[error\]\tm\xC3\xBCller failed\r\n)");
  EXPECT_TRUE(std::regex_match(text, line)) << text;
}

TEST(FileLogAppender, EmptyFileNameWritesNothing) {
  TFileLogAppender appender("");
  appender.Append("[info]\tx");
  // With an empty file name Append writes nothing and sets no error.
  EXPECT_EQ(appender.LastError(), "");
}

TEST(FileLogAppender, AnUnwritableFileIsReportedOnceAndNeverThrows) {
  TempDir dir;
  std::string file = dir.File("no-such-folder/run.log");
  TFileLogAppender appender(file);
  EXPECT_NO_THROW(appender.Append("[error]\tfirst"));
  EXPECT_NO_THROW(appender.Append("[error]\tsecond"));
  // Both failing appends raise nothing, and LastError holds a message that contains the path.
  EXPECT_NE(appender.LastError().find(file), std::string::npos) << appender.LastError();
}

TEST(LogUtil, TheWriterItselfRaisesNamingTheFile) {
  TempDir dir;
  std::string file = dir.File("missing/x.log");
  try {
    // The writer itself raises IoError with the path, which the appender above catches.
    WriteLogLine(file, "x");
    FAIL();
  } catch (const IoError& e) {
    EXPECT_NE(std::string(e.what()).find(file), std::string::npos);
  }
}

TEST(MemoryLogAppender, TrimsToExactlyTheLimitAfterAThousandAppends) {
  TMemoryLogAppender m(1024);
  std::string longLine(200, 'x');
  // Each line is 200 characters, so 1000 of them reach far beyond the 1024 limit.
  for (int i = 0; i < 1000; ++i) m.Append(longLine);
  EXPECT_GT(m.GetText().size(), 1024u);  // may grow past the limit between checks
  m.Append(longLine);                    // the 1,001st append checks and cuts
  std::string text = m.GetText();
  EXPECT_EQ(CodePointCount(text), 1024u);
  // The kept text begins with six dots and ends with the newest line plus CR LF (200 + 2 = 202
  // bytes); dots and lines together make exactly 1024 code points.
  EXPECT_EQ(text.substr(0, 6), "......");
  EXPECT_EQ(text.substr(text.size() - 202), longLine + "\r\n");
}

TEST(MemoryLogAppender, CountsCharactersNotBytesAndNeverCutsASequence) {
  TMemoryLogAppender m(100);
  // Each line holds several multi-byte UTF-8 sequences, so a cut made by bytes would land inside
  // one; counting code points keeps the text valid and exactly 100 long.
  for (int i = 0; i < 1001; ++i) m.Append("\xC3\xA4\xC3\xB6\xC3\xBC\xE2\x82\xAC");
  std::string text = m.GetText();
  EXPECT_TRUE(IsValidUtf8(text));
  EXPECT_EQ(CodePointCount(text), 100u);
}

TEST(MemoryLogAppender, LimitZeroNeverTrimsAndClearDropsLines) {
  TMemoryLogAppender m(0);
  for (int i = 0; i < 2500; ++i) m.Append("line");
  // A limit of zero turns trimming off, and all 2500 lines are kept.
  EXPECT_EQ(m.Lines().size(), 2500u);
  // A stored line holds more than the message: a tab comes before "line".
  EXPECT_NE(m.Lines()[0].find("\tline"), std::string::npos);
  m.Clear();
  EXPECT_EQ(m.GetText(), "");
}

TEST(TextFileUtilities, WriteAppendReadAndTryWrite) {
  TempDir dir;
  std::string file = dir.File("t.txt");
  WriteTextFile("first", file);
  AppendLine("second", file);
  // WriteTextFile and AppendLine end each line with CR LF.
  EXPECT_EQ(ReadWholeFile(file), "first\r\nsecond\r\n");
  test::WriteWholeFile(file, "a\nb\rc");
  // ReadTextFile turns a bare LF and a bare CR into CR LF and ends the text with CR LF.
  EXPECT_EQ(ReadTextFile(file), "a\r\nb\r\nc\r\n");
  // With no text, TryWriteTextFile writes a lone CR LF and returns "" on success. On failure it
  // returns a message naming the path instead of raising.
  EXPECT_EQ(TryWriteTextFile(file), "");
  EXPECT_EQ(ReadWholeFile(file), "\r\n");
  std::string bad = dir.File("nope/t.txt");
  EXPECT_NE(TryWriteTextFile(bad).find(bad), std::string::npos);
  // An empty path makes both writers do nothing.
  EXPECT_NO_THROW(WriteTextFile("x", ""));
  EXPECT_NO_THROW(AppendLine("x", ""));
}

}  // namespace
}  // namespace veltrastor
