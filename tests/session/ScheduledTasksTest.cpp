// Scheduled tasks in the crontab (a fake `crontab` for most cases, the real one once): tasks
// created, edited, disabled, deleted and started now with the table compared line by line and
// the user's own lines unchanged; lines changed by hand, a table changed behind our back and
// a failing `crontab -`; the cron lines and their date guards run by sh against a fixed
// `date`; hostile paths through cron's own % rule; next run times, texts and states.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/Crontab.h"
#include "platform/Errors.h"
#include "platform/Text.h"
#include "session/ScheduledTasks.h"
#include "session/ScheduledTasksTestSupport.h"
#include "support/TestSupport.h"

namespace veltrastor {
namespace {

namespace fs = std::filesystem;
using test::MakeFakeCrontab;
using test::ReadWholeFile;
using test::ScopedEnv;
using test::TempDir;
using test::WriteWholeFile;

// Builds a task that Save accepts, with every trigger field set so any kind finds its values; the
// comment holds ';', '=' and '%', which the marker line has to carry. Months 0xFFF sets one bit
// for each of the twelve months, bit 0 being January as the "Feb, Mar" mask further down shows.
TScheduledTask Task(const std::string& name, TTriggerKind kind = TTriggerKind::Daily) {
  TScheduledTask t;
  t.Name = name;
  t.Application = "/opt/jobs/" + name + ".sh";
  t.Creator = "tester";
  t.Comment = "nightly; import=1 100%";
  t.Trigger.Kind = kind;
  t.Trigger.Hour = 2;
  t.Trigger.Minute = 30;
  t.Trigger.Year = 2026;
  t.Trigger.Month = 12;
  t.Trigger.Day = 13;
  t.Trigger.WeekDays = 0b0100010;  // Mon, Fri
  t.Trigger.Months = 0xFFF;
  return t;
}

// The user's own lines: settings, comments, a job with cron's % rule, blank lines, a CR, and
// no line end after the last line.
const std::string kForeign =
    "SHELL=/bin/sh\n"
    "# my backups\n"
    "0 4 * * * tar czf /backup/$(date +\\%F).tgz /home  # keep\n"
    "\n"
    "*/5 * * * * echo 'a%b' | mail root\r\n"
    "#0 1 * * * disabled by me";

// Each test starts from kForeign in the file "table", with the crontab command variable set to the
// fake that MakeFakeCrontab puts into dir_. dir_ is declared first, so it exists before the fake
// is made, and env_ is destroyed before dir_ is.
class ScheduledTasksTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteWholeFile(dir_.File("table"), kForeign); }
  std::string Table() const { return ReadWholeFile(dir_.File("table")); }
  std::vector<std::string> Lines() const { return SplitCrontabLines(Table()); }

  TempDir dir_;
  ScopedEnv env_{kCrontabCommandEnv, MakeFakeCrontab(dir_)};
};

TEST_F(ScheduledTasksTest, CreateEditDisableDeleteKeepTheUsersLines) {
  TTaskScheduler s;
  s.Refresh();
  EXPECT_TRUE(s.Tasks().empty());

  TScheduledTask a = Task("orders"), b = Task("customers", TTriggerKind::Weekly);
  // Each Save of a new task appends its marker line and its cron line after everything already in
  // the table.
  s.Save(a);
  s.Save(b);
  // The last line got its line end; the tasks follow it.
  EXPECT_EQ(Table(), kForeign + "\n" + TaskMarkerLine(a) + "\n" + TaskCronLine(a) + "\n" + TaskMarkerLine(b) + "\n" +
                         TaskCronLine(b) + "\n");
  ASSERT_EQ(s.Tasks().size(), 2u);
  EXPECT_EQ(s.Tasks()[0], a);
  EXPECT_EQ(s.Tasks()[1], b);

  // Edit the first in place: only its two lines change.
  std::vector<std::string> before = Lines();
  // Changing hour and comment alters the cron line and also the marker, which carries the comment.
  a.Trigger.Hour = 23;
  a.Comment = "later";
  s.Save(a);
  std::vector<std::string> after = Lines();
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    if (i == 6 || i == 7) EXPECT_NE(after[i], before[i]) << i;
    else EXPECT_EQ(after[i], before[i]) << i;
  }
  EXPECT_EQ(after[6], TaskMarkerLine(a));

  // Disable: the cron line is commented out, and read back as disabled.
  s.SetEnabled("orders", false);
  EXPECT_EQ(Lines()[7], "#" + TaskCronLine(a));
  ASSERT_NE(s.Find("orders"), nullptr);
  EXPECT_FALSE(s.Find("orders")->Enabled);
  // Status 2 is the code TaskStatusText names "Disabled".
  EXPECT_EQ(TaskStatus(*s.Find("orders"), NowLocal()), 2);
  s.SetEnabled("orders", true);
  EXPECT_EQ(Lines()[7], TaskCronLine(a));

  // Rename through Save with the old name, then delete both: the user's table is back, byte
  // for byte apart from the line end its last line needed.
  TScheduledTask renamed = b;
  renamed.Name = "all customers";
  s.Save(renamed, "customers");
  EXPECT_EQ(s.Find("customers"), nullptr);
  ASSERT_NE(s.Find("all customers"), nullptr);
  EXPECT_EQ(Lines()[8], TaskMarkerLine(renamed));
  s.Delete("orders");
  s.Delete("all customers");
  EXPECT_EQ(Table(), kForeign + "\n");
  EXPECT_TRUE(s.Tasks().empty());
}

// When the task's two lines go, the last line keeps having no line end; it is not given one.
TEST_F(ScheduledTasksTest, AnUnterminatedLastLineStaysSoWhenATaskBeforeItGoes) {
  TTaskScheduler s;
  WriteWholeFile(dir_.File("table"), TaskMarkerLine(Task("t")) + "\n" + TaskCronLine(Task("t")) + "\n# tail");
  s.Refresh();
  s.Delete("t");
  EXPECT_EQ(Table(), "# tail");
}

TEST_F(ScheduledTasksTest, ALineChangedByHandIsNotTheTasksAnyMore) {
  const TScheduledTask t = Task("orders");
  // The marker is followed by a cron line that is not the task's own, so the task is read with
  // LineChanged set and status 8, whose text is "Unknown".
  WriteWholeFile(dir_.File("table"), "# top\n" + TaskMarkerLine(t) + "\n" + "15 3 * * * /opt/jobs/orders.sh --mine\n" +
                                         "# bottom\n");
  TTaskScheduler s;
  s.Refresh();
  ASSERT_EQ(s.Tasks().size(), 1u);
  EXPECT_TRUE(s.Tasks()[0].LineChanged);
  EXPECT_EQ(TaskStatus(s.Tasks()[0], NowLocal()), 8);
  EXPECT_EQ(TaskStatusText(8), "Unknown");
  try {
    s.SetEnabled("orders", false);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "The crontab line of task \"orders\" was changed by hand; edit it with crontab -e.");
  }
  // Saving the task writes its own line under the marker and keeps the hand-made one.
  s.Save(t);
  EXPECT_EQ(Table(), "# top\n" + TaskMarkerLine(t) + "\n" + TaskCronLine(t) + "\n" +
                         "15 3 * * * /opt/jobs/orders.sh --mine\n# bottom\n");
  // Delete removes the marker and the task's own line only, leaving the hand-made line where it
  // was.
  s.Delete("orders");
  EXPECT_EQ(Table(), "# top\n15 3 * * * /opt/jobs/orders.sh --mine\n# bottom\n");
  // A marker alone: deleting it removes that line only.
  WriteWholeFile(dir_.File("table"), TaskMarkerLine(t) + "\n");
  s.Refresh();
  s.Delete("orders");
  EXPECT_EQ(Table(), "");
}

// Refresh reads the table, then the file is changed; Save finds the table no longer as it was
// read, throws, and writes nothing.
TEST_F(ScheduledTasksTest, RefusesToWriteOverATableChangedSinceItWasRead) {
  TTaskScheduler s;
  s.Refresh();
  WriteWholeFile(dir_.File("table"), kForeign + "\n# added by crontab -e meanwhile\n");
  try {
    s.Save(Task("orders"));
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(),
                 "The crontab was changed by another program since it was read; nothing was written for task "
                 "\"orders\". Refresh the task list and try again.");
  }
  EXPECT_EQ(Table(), kForeign + "\n# added by crontab -e meanwhile\n");
}

TEST_F(ScheduledTasksTest, AFailingCrontabCommandLeavesTheOldTable) {
  TTaskScheduler s;
  s.Refresh();
  // With a file fail-write in the directory the fake command fails to install, as the message
  // shows, and the table stays exactly kForeign, its last line not even given a line end.
  WriteWholeFile(dir_.File("fail-write"), "");
  try {
    s.Save(Task("orders"));
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot write the crontab (" + dir_.File("crontab") +
                                         " -): errors in crontab file, can not install.; the crontab was left as it was.");
  }
  EXPECT_EQ(Table(), kForeign);
  fs::remove(dir_.File("fail-write"));
  // A fail-read file makes reading the table fail, so Refresh throws.
  WriteWholeFile(dir_.File("fail-read"), "");
  TTaskScheduler unreadable;
  EXPECT_THROW(unreadable.Refresh(), Error);
}

// Each invalid task is refused with its message and adds nothing: only the two valid tasks saved
// afterwards are counted at the end.
TEST_F(ScheduledTasksTest, NamesAndValuesACrontabCannotCarryAreRefused) {
  TTaskScheduler s;
  s.Refresh();
  struct Case {
    TScheduledTask task;
    std::string message;
  };
  TScheduledTask nl = Task("nl");
  nl.Application = "/tmp/a\nb.sh";
  TScheduledTask esc = Task("esc");
  // The parameters are a, backslash, percent, b; cron turns a backslash before % into a bare %, so
  // the backslash could not reach the application.
  esc.Parameters = "a\\%b";
  TScheduledTask week = Task("week", TTriggerKind::Weekly);
  week.Trigger.WeekDays = 0;
  TScheduledTask month = Task("month", TTriggerKind::MonthlyDate);
  month.Trigger.Months = 0;
  TScheduledTask noApp = Task("noapp");
  noApp.Application = " ";
  TScheduledTask date = Task("date", TTriggerKind::OneTime);
  // February 30 is not a date, so a one-time trigger on it is refused.
  date.Trigger.Month = 2;
  date.Trigger.Day = 30;
  Case cases[] = {
      {nl, "Task \"nl\": the application holds a line break, which a crontab line cannot carry: /tmp/a\\nb.sh"},
      {esc, "Task \"esc\": the parameters hold \"\\%\", which cron cannot pass on: a\\%b"},
      {week, "Task \"week\": no week day is ticked"},
      {month, "Task \"month\": no month is ticked"},
      {noApp, "Task \"noapp\": no application given"},
      {date, "Task \"date\": the start date is not a date"},
      {Task(""), "A task needs a name."},
  };
  for (const auto& c : cases) {
    try {
      s.Save(c.task);
      ADD_FAILURE() << c.message;
    } catch (const Error& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
  s.Save(Task("taken"));
  TScheduledTask other = Task("other");
  s.Save(other);
  other.Name = "taken";
  // Renaming "other" to the name of the existing "taken" is refused, as is deleting a task that
  // does not exist.
  EXPECT_THROW(s.Save(other, "other"), Error);
  EXPECT_THROW(s.Delete("nobody"), Error);
  EXPECT_EQ(s.Tasks().size(), 2u);
}

// The name holds ';', '=', '%', a blank and non-ASCII bytes, the comment a tab, the parameters
// quotes and '%': the marker encodes them so that parsing gives back an equal task, and the line
// holds no tab, CR or LF.
TEST_F(ScheduledTasksTest, MarkersCarryEveryValueThroughPercentEncoding) {
  TScheduledTask t = Task("n;a=m%e \xD0\x9C");
  t.Comment = "semi;colon = equals %25 # hash\ttab";
  t.Parameters = "session='x y.uld' 'p%q'";
  t.WorkingDirectory = "/tmp/dir with blanks";
  t.Trigger.Kind = TTriggerKind::MonthlyDow;
  t.Trigger.WeekOfMonth = 5;
  t.Trigger.WeekDay = 5;
  t.Trigger.Months = 0b100000000101;
  auto back = ParseTaskMarker(TaskMarkerLine(t));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, t);
  EXPECT_EQ(TaskMarkerLine(t).find_first_of("\t\n\r"), std::string::npos);
  // A marker with only a name, one with an empty name, one with '%' followed by a single digit,
  // and an ordinary comment all give no task.
  for (const char* bad : {"# veltrastor-task name=x", "# veltrastor-task name=;kind=daily", "# veltrastor-task name=%4",
                          "# other comment"}) {
    EXPECT_FALSE(ParseTaskMarker(bad).has_value()) << bad;
  }
}

// ---- cron lines run by sh ----

// What cron does with the command part of a line: an unescaped % ends the command (the rest
// is its input), "\%" is a %.
std::string CronCommand(const std::string& command) {
  // Walks the command once: a backslash is copied and, when a % follows, replaced by it; any other
  // character after a backslash is kept with it; the first unescaped % ends the command. For
  // a\%b%c the result is a%b.
  std::string out;
  bool escaped = false;
  for (char c : command) {
    if (escaped) {
      if (c == '%') out.back() = '%';
      else out += c;
      escaped = false;
      continue;
    }
    if (c == '\\') {
      escaped = true;
      out += c;
      continue;
    }
    if (c == '%') break;
    out += c;
  }
  return out;
}

// The five time fields and the command of a cron line.
struct CronFields {
  // The first five blank-separated fields: minute, hour, day of month, month and day of week.
  std::vector<std::string> fields;
  // Everything after the fifth blank, blanks included.
  std::string command;
};
// Splits at single blanks only, so "5 6 * * 3 cmd a b" gives the fields 5, 6, *, *, 3 and the
// command "cmd a b".
CronFields SplitCronLine(const std::string& line) {
  CronFields f;
  size_t pos = 0;
  for (int i = 0; i < 5; ++i) {
    size_t end = line.find(' ', pos);
    f.fields.push_back(line.substr(pos, end - pos));
    pos = end + 1;
  }
  f.command = line.substr(pos);
  return f;
}

// Understands "*", comma lists and a-b ranges, not steps or names: "1-7,15" matches 3 and 15 but
// not 8.
bool FieldMatches(const std::string& field, int value) {
  if (field == "*") return true;
  for (const std::string& part : SplitString(field, ',')) {
    const size_t dash = part.find('-');
    if (dash == std::string::npos) {
      if (std::stoi(part) == value) return true;
    } else if (value >= std::stoi(part.substr(0, dash)) && value <= std::stoi(part.substr(dash + 1))) {
      return true;
    }
  }
  return false;
}

// Formats a date as yyyy-mm-dd, 2027-02-24 for example, the form the fake date is given.
std::string DateText(int y, int m, int d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
  return buf;
}

// Runs `script` with sh under a `date` that answers for `today`; returns the exit status.
int RunWithDate(const TempDir& dir, const std::string& script, const std::string& today) {
  const std::string bin = dir.File("bin");
  fs::create_directories(bin);
  // The fake date hands the real one the given day at noon plus the caller's arguments, so every
  // date the script asks for falls on that day.
  WriteWholeFile(bin + "/date", "#!/bin/sh\nexec /bin/date -d \"$FAKE_TODAY 12:00\" \"$@\"\n");
  ::chmod((bin + "/date").c_str(), 0700);
  pid_t pid = fork();
  // The child gets only PATH, with the fake date's folder first, and FAKE_TODAY; 127 is its exit
  // status if sh cannot be started.
  if (pid == 0) {
    const std::string path = "PATH=" + bin + ":/usr/bin:/bin", when = "FAKE_TODAY=" + today;
    const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
    const char* envp[] = {path.c_str(), when.c_str(), nullptr};
    execve("/bin/sh", const_cast<char**>(argv), const_cast<char**>(envp));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // An end by a signal gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The command runs only on days the cron fields match; there the job touching the marker file must
// agree with TriggerFiresOn, and a date guard that stops it must exit with 1. Days the fields rule
// out count as not run, so the model must not fire on them either.
TEST(ScheduledTaskLines, CronFieldsAndDateGuardsFireOnTheDaysTheModelSays) {
  TempDir dir;
  const std::string marker = dir.File("fired");
  WriteWholeFile(dir.File("job"), "#!/bin/sh\n: >'" + marker + "'\n");
  ::chmod(dir.File("job").c_str(), 0700);
  auto trigger = [](TTriggerKind kind) {
    TTaskTrigger t;
    t.Kind = kind;
    t.Hour = 6;
    t.Minute = 5;
    t.Year = 2027;
    t.Month = 2;
    t.Day = 24;  // a Wednesday
    return t;
  };
  std::vector<std::pair<std::string, TTaskTrigger>> triggers;
  triggers.push_back({"one time", trigger(TTriggerKind::OneTime)});
  TTaskTrigger every3 = trigger(TTriggerKind::Daily);
  every3.Interval = 3;
  triggers.push_back({"every 3 days", every3});
  TTaskTrigger weekly2 = trigger(TTriggerKind::Weekly);
  weekly2.Interval = 2;
  weekly2.WeekDays = 0b0000011;  // Sun, Mon
  triggers.push_back({"Sun and Mon every 2 weeks", weekly2});
  TTaskTrigger day31 = trigger(TTriggerKind::MonthlyDate);
  // 2027 has no February 29 but the leap year 2028 does, and the table of days holds 2028-02-29.
  day31.DayOfMonth = 29;
  day31.Months = 0b000000000011;  // Jan, Feb
  triggers.push_back({"day 29 of Jan and Feb", day31});
  TTaskTrigger lastSun = trigger(TTriggerKind::MonthlyDow);
  lastSun.WeekOfMonth = 5;
  lastSun.WeekDay = 0;
  lastSun.Months = 0xFFF;
  triggers.push_back({"last Sunday", lastSun});
  TTaskTrigger secondMon = lastSun;
  secondMon.WeekOfMonth = 2;
  secondMon.WeekDay = 1;
  triggers.push_back({"second Monday", secondMon});
  TTaskTrigger fourthSat = lastSun;
  fourthSat.WeekOfMonth = 4;
  fourthSat.WeekDay = 6;
  triggers.push_back({"fourth Saturday", fourthSat});

  // Days around the begin date, month ends, a leap February and the turn of the year.
  std::vector<std::array<int, 3>> days;
  for (int d = 20; d <= 28; ++d) days.push_back({2027, 2, d});
  for (int d = 1; d <= 14; ++d) days.push_back({2027, 3, d});
  for (int d = 22; d <= 31; ++d) days.push_back({2027, 3, d});
  for (int d = 22; d <= 29; ++d) days.push_back({2028, 2, d});
  for (int d = 28; d <= 31; ++d) days.push_back({2027, 12, d});
  days.push_back({2028, 1, 1});
  days.push_back({2028, 3, 8});
  // A day a year before the start year, checked like all the others.
  days.push_back({2026, 2, 24});

  for (const auto& [name, t] : triggers) {
    TScheduledTask task;
    task.Name = name;
    task.Application = dir.File("job");
    task.Trigger = t;
    const CronFields f = SplitCronLine(TaskCronLine(task));
    ASSERT_EQ(f.fields[0], "5");
    ASSERT_EQ(f.fields[1], "6");
    int fired = 0;
    for (const auto& [y, m, d] : days) {
      DateTime date;
      TryEncodeDate(y, m, d, date);
      // DayOfWeek is shifted down by one to the numbering the cron day-of-week field is compared
      // with.
      const int weekDay = DayOfWeek(date) - 1;
      bool cron = FieldMatches(f.fields[2], d) && FieldMatches(f.fields[3], m) && FieldMatches(f.fields[4], weekDay);
      bool ran = false;
      if (cron) {
        fs::remove(marker);
        // The command goes through cron's % rule first, then through sh under the fake date.
        const int status = RunWithDate(dir, CronCommand(f.command), DateText(y, m, d));
        ran = fs::exists(marker);
        EXPECT_EQ(status, ran ? 0 : 1) << name;
      }
      fired += ran ? 1 : 0;
      EXPECT_EQ(ran, TriggerFiresOn(t, y, m, d)) << name << " on " << y << "-" << m << "-" << d;
    }
    EXPECT_GT(fired, 0) << name << " never fired in the table of days";
  }
}

// Each folder name holds characters that sh or cron treat specially; the line must still bring the
// application its folder as working directory and the parameters 50% and plain intact, and no
// PWNED file may appear.
TEST(ScheduledTaskLines, HostilePathsReachTheApplicationThroughCronAndSh) {
  TempDir dir;
  const std::string out = dir.File("args");
  const char* folders[] = {
      "blanks  and 'quotes' \"here\"", "dollar $HOME $(touch PWNED) `touch PWNED`", "percent % and 100%% and \\%",
      "backslash \\ at end\\", "semicolon; touch PWNED &",
  };
  for (const char* f : folders) {
    SCOPED_TRACE(f);
    fs::remove(out);
    const fs::path folder = dir.Path() / f;
    fs::create_directories(folder);
    const std::string app = (folder / "run it.sh").string();
    WriteWholeFile(app, "#!/bin/sh\n{ pwd; printf '%s\\n' \"$@\"; } >'" + out + "'\n");
    ::chmod(app.c_str(), 0700);
    TScheduledTask t;
    t.Name = f;
    t.Application = app;
    t.WorkingDirectory = folder.string();
    t.Parameters = "'50%' plain";
    t.Trigger.Kind = TTriggerKind::AtStartup;
    const std::string line = TaskCronLine(t);
    ASSERT_EQ(line.rfind("@reboot ", 0), 0u);
    // substr(8) drops the "@reboot " prefix, leaving the command part.
    ASSERT_EQ(RunWithDate(dir, CronCommand(line.substr(8)), "2027-01-01"), 0);
    EXPECT_EQ(ReadWholeFile(out), folder.string() + "\n50%\nplain\n");
    EXPECT_FALSE(fs::exists(folder / "PWNED"));
    EXPECT_FALSE(fs::exists(dir.File("PWNED")));
  }
}

// Run starts the application at once in its working directory with its parameters, and leaves the
// table untouched.
TEST_F(ScheduledTasksTest, RunStartsTheTaskNowInItsFolder) {
  const fs::path folder = dir_.Path() / "work dir $x";
  fs::create_directories(folder);
  const std::string out = dir_.File("ran");
  const std::string app = (folder / "job's.sh").string();
  // The job writes to a .tmp file and renames it, so the poll below never reads a half-written
  // file.
  WriteWholeFile(app, "#!/bin/sh\n{ pwd; printf '%s\\n' \"$@\"; } >'" + out + ".tmp' && mv '" + out + ".tmp' '" + out +
                          "'\n");
  ::chmod(app.c_str(), 0700);
  TScheduledTask t = Task("now", TTriggerKind::OneTime);
  t.Application = app;
  t.WorkingDirectory = folder.string();
  t.Parameters = "'a b' c";
  TTaskScheduler s;
  s.Refresh();
  s.Save(t);
  const std::string tableBefore = Table();
  s.Run("now");
  // Polls up to 100 times 50 ms, five seconds, since the job runs on its own.
  for (int i = 0; i < 100 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(ReadWholeFile(out), folder.string() + "\na b\nc\n");
  EXPECT_EQ(Table(), tableBefore) << "running changes nothing in the table";

  // The default application of "gone" does not exist, so Run refuses it, naming the path.
  TScheduledTask gone = Task("gone");
  s.Save(gone);
  try {
    s.Run("gone");
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Cannot run task \"gone\": the application \"/opt/jobs/gone.sh\" does not exist.");
  }
}

TEST(ScheduledTaskTimes, NextRunTimesTextsAndStates) {
  DateTime now;
  TryEncodeDateTime(2027, 2, 24, 10, 0, 0, 0, now);  // Wednesday 10:00
  auto at = [](int y, int m, int d, int h, int mi) {
    DateTime r;
    TryEncodeDateTime(y, m, d, h, mi, 0, 0, r);
    return r;
  };
  struct Case {
    std::string name;
    TTaskTrigger trigger;
    std::optional<DateTime> next;
    std::string text;
  };
  auto make = [](TTriggerKind kind, int h, int mi, int y, int m, int d) {
    TTaskTrigger t;
    t.Kind = kind;
    t.Hour = h;
    t.Minute = mi;
    t.Year = y;
    t.Month = m;
    t.Day = d;
    return t;
  };
  TTaskTrigger past = make(TTriggerKind::OneTime, 9, 0, 2027, 2, 24);
  TTaskTrigger later = make(TTriggerKind::OneTime, 10, 1, 2027, 2, 24);
  TTaskTrigger daily = make(TTriggerKind::Daily, 9, 59, 2027, 2, 20);
  daily.Interval = 2;
  TTaskTrigger weekly = make(TTriggerKind::Weekly, 8, 0, 2027, 2, 24);
  weekly.WeekDays = 0b1000001;  // Sun, Sat
  TTaskTrigger monthly = make(TTriggerKind::MonthlyDate, 0, 0, 2027, 2, 24);
  monthly.DayOfMonth = 31;
  monthly.Months = 0b000000000110;  // Feb, Mar
  TTaskTrigger lastFri = make(TTriggerKind::MonthlyDow, 23, 30, 2027, 2, 24);
  lastFri.WeekOfMonth = 5;
  lastFri.WeekDay = 5;
  lastFri.Months = 0xFFF;
  TTaskTrigger startup = make(TTriggerKind::AtStartup, 0, 0, 2027, 2, 24);
  // now is Wednesday 2027-02-24 10:00. The 09:00 one-time run is past, so there is no next time;
  // every 2 days from the 20th runs on the 22nd and 24th, and 09:59 on the 24th is gone, so the
  // 26th; the next Saturday is the 27th; February has no 31st, so March 31; the last Friday of
  // February 2027 is the 26th; a startup trigger has no time.
  Case cases[] = {
      {"past one time", past, std::nullopt, "At 09:00 on 2027-02-24"},
      {"later today", later, at(2027, 2, 24, 10, 1), "At 10:01 on 2027-02-24"},
      {"every 2 days", daily, at(2027, 2, 26, 9, 59), "At 09:59 every 2 days, starting 2027-02-20"},
      {"weekend", weekly, at(2027, 2, 27, 8, 0), "At 08:00 every Sun, Sat of every week, starting 2027-02-24"},
      {"day 31 of Feb, Mar", monthly, at(2027, 3, 31, 0, 0), "At 00:00 on day 31 of Feb, Mar"},
      {"last Friday", lastFri, at(2027, 2, 26, 23, 30), "At 23:30 on the last Friday of every month"},
      {"startup", startup, std::nullopt, "At system startup"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NextRunTime(c.trigger, now), c.next) << c.name;
    EXPECT_EQ(TriggerText(c.trigger), c.text) << c.name;
  }
  // A one-time run already past gives status 4, "No more runs"; a later one 0, "Ready"; the same
  // task disabled 2.
  TScheduledTask task;
  task.Trigger = past;
  EXPECT_EQ(TaskStatus(task, now), 4);
  task.Trigger = later;
  EXPECT_EQ(TaskStatus(task, now), 0);
  task.Enabled = false;
  EXPECT_EQ(TaskStatus(task, now), 2);
  EXPECT_EQ(RunTimeText(std::nullopt), "Never");
  EXPECT_EQ(RunTimeText(at(2027, 2, 26, 23, 30)), "2027-02-26 23:30:00");

  // Codes up to 12 each have a text, some repeating earlier ones, and 131 gives the same text as
  // 3.
  const std::pair<int, const char*> statuses[] = {{0, "Ready"}, {1, "Running"}, {2, "Disabled"}, {3, "Has not run"},
                                                  {4, "No more runs"}, {5, "Not scheduled"}, {6, "Terminated"},
                                                  {7, "No valid triggers"}, {8, "Unknown"}, {9, "Disabled"},
                                                  {10, "Queued"}, {11, "Ready"}, {12, "Running"}, {128 + 3, "Has not run"}};
  for (const auto& [n, text] : statuses) EXPECT_EQ(TaskStatusText(n), text) << n;
}

// The real crontab of the user running the tests, once: a task is added beside whatever the
// user has, read back by the real `crontab -l`, and removed; the user's table is put back.
TEST(ScheduledTasksRealCrontab, AddsAndRemovesATaskBesideTheUsersOwnLines) {
  if (!fs::exists("/usr/bin/crontab")) {
    // Where services are required a missing command is a failure; otherwise the test is skipped.
    if (test::ServicesRequired()) FAIL() << "/usr/bin/crontab is not installed (Debian package cron)";
    GTEST_SKIP() << "no /usr/bin/crontab";
  }
  ScopedEnv env(kCrontabCommandEnv, std::nullopt);
  std::string original;
  ASSERT_NO_THROW(original = ReadCrontab());
  TTaskScheduler s;
  s.Refresh();
  // One task of every kind: the real command checks each line's syntax as it installs them.
  std::vector<TScheduledTask> tasks;
  for (TTriggerKind kind : {TTriggerKind::OneTime, TTriggerKind::Daily, TTriggerKind::Weekly, TTriggerKind::MonthlyDate,
                            TTriggerKind::MonthlyDow, TTriggerKind::AtStartup}) {
    // The process id and kind number give each task a name of its own.
    TScheduledTask t = Task("veltrastor test task " + std::to_string(::getpid()) + "-" +
                                std::to_string(static_cast<int>(kind)),
                            kind);
    t.Application = "/bin/true";  // harmless should cron start it meanwhile
    t.Trigger.Interval = 2;
    t.Trigger.WeekOfMonth = 5;
    t.Trigger.Year = 2001;
    t.Enabled = kind != TTriggerKind::AtStartup;  // never start anything at the next boot
    tasks.push_back(t);
  }
  try {
    // A last line without a line end gets one before the first task, as with the fake command.
    std::string expected = original + (original.empty() || original.back() == '\n' ? "" : "\n");
    for (const auto& t : tasks) {
      s.Save(t);
      expected += TaskMarkerLine(t) + "\n" + (t.Enabled ? "" : "#") + TaskCronLine(t) + "\n";
    }
    EXPECT_EQ(ReadCrontab(), expected);
    for (const auto& t : tasks) {
      ASSERT_NE(s.Find(t.Name), nullptr);
      EXPECT_FALSE(s.Find(t.Name)->LineChanged);
      s.Delete(t.Name);
    }
    const std::string back = ReadCrontab();
    // After the deletes the table is the original, with a line end added to its last line if it
    // had none.
    EXPECT_EQ(back, original.empty() || original.back() == '\n' ? original : original + "\n");
  } catch (...) {
    WriteCrontab(original);
    throw;
  }
  // An empty original table is removed again with crontab -r rather than left behind as an empty
  // one.
  if (original.empty()) {
    std::system("crontab -r 2>/dev/null");
  }
}

}  // namespace
}  // namespace veltrastor
