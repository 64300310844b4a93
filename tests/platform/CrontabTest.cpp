// The crontab as text through a fake `crontab` command named by VELTRASTOR_CRONTAB: reading
// the user's table byte for byte (none yet, no final line end, a table larger than a pipe),
// installing one, the messages of a command that fails or is missing; the line split; and
// finding a cron daemon among the processes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "platform/Crontab.h"
#include "platform/Errors.h"
#include "session/ScheduledTasksTestSupport.h"
#include "support/TestSupport.h"

namespace veltrastor {
namespace {

namespace fs = std::filesystem;
using test::ReadWholeFile;
using test::ScopedEnv;
using test::TempDir;
using test::MakeFakeCrontab;
using test::WriteWholeFile;

// Each table is written and then read back in two ways: the fake command stores what it installs
// in the folder's "table" file, so comparing that file with the input proves the command received
// the bytes unchanged, and ReadCrontab proves they come back unchanged. Before any write the fake
// has no table, and ReadCrontab gives an empty string.
TEST(Crontab, ReadsAndWritesTheTableByteForByte) {
  TempDir dir;
  ScopedEnv env(kCrontabCommandEnv, MakeFakeCrontab(dir));
  EXPECT_EQ(CrontabCommand(), dir.File("crontab"));
  EXPECT_EQ(ReadCrontab(), "") << "a user without a table";

  std::string big;
  // Each of the 4000 lines is about 50 bytes, so the text is near 200,000 bytes, far above a 64
  // KiB Linux pipe buffer. Code that waited for the command to exit before draining its output, or
  // that wrote all its input before reading, would block here.
  for (int i = 0; i < 4000; ++i) big += "# comment line " + std::to_string(i) + " with some text to fill a pipe\n";
  // The cases are a percent sign escaped for cron, a missing final line end, a tab, a CR and
  // multi-byte UTF-8 followed by blank lines, and the large table.
  const std::string tables[] = {
      "MAILTO=me@example.org\n0 5 * * * date +\\%s >>/tmp/x\n",
      "# no line end at the end",
      "tab\there \xD0\x9C\r\n\n\n",
      big,
  };
  for (const std::string& t : tables) {
    WriteCrontab(t);
    EXPECT_EQ(ReadWholeFile(dir.File("table")), t);
    EXPECT_EQ(ReadCrontab(), t);
  }
}

// Each message has the form "Cannot read|write the crontab (<command> <args>): <reason>". The
// reason is the command's own error text when it prints one, "cannot start it:" plus the system
// error when it cannot be run, and the exit status when it fails silently.
TEST(Crontab, ACommandThatFailsIsNamedWithWhatItSaid) {
  TempDir dir;
  const std::string fake = MakeFakeCrontab(dir);
  struct Case {
    std::string command;
    std::string flag;
    bool write;
    std::string message;
  } cases[] = {
      {fake, "fail-read", false, "Cannot read the crontab (" + fake + " -l): crontab: cannot open the spool"},
      {fake, "fail-write", true, "Cannot write the crontab (" + fake + " -): errors in crontab file, can not install."},
      {dir.File("missing-crontab"), "", false,
       "Cannot read the crontab (" + dir.File("missing-crontab") + " -l): cannot start it: No such file or directory"},
      {"/bin/false", "", true, "Cannot write the crontab (/bin/false -): it ended with exit status 1"},
  };
  // The stored table is set once, so that every case can check a failure left it untouched.
  WriteWholeFile(dir.File("table"), "keep me\n");
  for (const auto& c : cases) {
    ScopedEnv env(kCrontabCommandEnv, c.command);
    // The presence of the flag file makes the fake fail. It is removed after the case so the next
    // one starts without it.
    if (!c.flag.empty()) WriteWholeFile(dir.File(c.flag), "");
    try {
      if (c.write) WriteCrontab("new table\n");
      else ReadCrontab();
      // Reached only when the call threw nothing.
      ADD_FAILURE() << "no error from " << c.command;
    } catch (const Error& e) {
      EXPECT_EQ(e.what(), c.message);
    }
    if (!c.flag.empty()) fs::remove(dir.File(c.flag));
    EXPECT_EQ(ReadWholeFile(dir.File("table")), "keep me\n");
  }
}

// The script sleeps for 30 s, and the timeout is 300 ms. Each call must kill the child and report
// the limit in its message instead of waiting.
TEST(Crontab, ACommandThatHangsIsStoppedAndNamed) {
  TempDir dir;
  const std::string hang = dir.File("hang");
  WriteWholeFile(hang, "#!/bin/sh\nexec sleep 30\n");
  ::chmod(hang.c_str(), 0700);
  ScopedEnv env(kCrontabCommandEnv, hang);
  // The value is in milliseconds, as the expected "300 ms" shows.
  SetCrontabTimeout(300);
  const auto start = std::chrono::steady_clock::now();
  for (bool write : {false, true}) {
    try {
      if (write) WriteCrontab("x\n");
      else ReadCrontab();
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Cannot ") + (write ? "write" : "read") + " the crontab (" + hang +
                                           (write ? " -" : " -l") + "): it did not finish within 300 ms and was stopped");
    }
  }
  // The timeout is process-wide state, so it is set back to 30000 ms for the tests that follow.
  SetCrontabTimeout(30000);
  // Two calls stopped at 300 ms each must finish well under 5 s. A 30 s wait would fail this
  // check.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// Only LF ends a line, so a CR stays at the end of its line. A final LF adds no empty last line,
// and the out-flag reports whether the text ended with one.
TEST(Crontab, SplitsAtLineFeedsOnly) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
    bool endsWithNewline;
  } cases[] = {
      {"", {}, false},
      {"\n", {""}, true},
      {"a\nb\n", {"a", "b"}, true},
      {"a\nb", {"a", "b"}, false},
      {"a\r\n\nb\n", {"a\r", "", "b"}, true},
  };
  for (const auto& c : cases) {
    // Starting the flag at the opposite of the expected value proves SplitCrontabLines writes it
    // in every case.
    bool ends = !c.endsWithNewline;
    EXPECT_EQ(SplitCrontabLines(c.text, &ends), c.lines);
    EXPECT_EQ(ends, c.endsWithNewline);
  }
}

// Each case builds a fake proc tree with one numbered folder per process, holding comm and
// cmdline. A process counts when it is cron or crond, or busybox running crond. "cronolog" and
// busybox running sh must not count.
TEST(Crontab, FindsACronDaemonAmongTheProcesses) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> processes;  // comm, cmdline
    bool running;
  } cases[] = {
      {{{"bash", "bash"}, {"cron", "/usr/sbin/cron\0-f"}}, true},
      {{{"crond", "crond"}}, true},
      {{{"busybox", std::string("busybox\0crond\0-f", 16)}}, true},
      {{{"busybox", std::string("busybox\0sh", 10)}, {"cronolog", "cronolog"}}, false},
      {{}, false},
  };
  for (const auto& c : cases) {
    TempDir proc;
    int pid = 100;
    fs::create_directories(proc.Path() / "self");
    // "self" has the comm "cron" but is not a process number, so it must be skipped. The empty
    // case shows it is.
    WriteWholeFile((proc.Path() / "self" / "comm").string(), "cron\n");  // not a process number
    for (const auto& [comm, cmdline] : c.processes) {
      const fs::path p = proc.Path() / std::to_string(pid++);
      fs::create_directories(p);
      WriteWholeFile((p / "comm").string(), comm + "\n");
      WriteWholeFile((p / "cmdline").string(), cmdline);
    }
    EXPECT_EQ(CronDaemonRunning(proc.Path().string()), c.running);
  }
  // A proc root that does not exist gives false rather than an error.
  EXPECT_FALSE(CronDaemonRunning("/no/such/proc"));
}

}  // namespace
}  // namespace veltrastor
