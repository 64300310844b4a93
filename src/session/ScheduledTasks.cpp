/*
 * Keeps scheduled tasks in the user's crontab as pairs of lines: a marker comment holding the
 * task's fields percent-encoded, followed by the cron line generated from them, which is prefixed
 * with # when the task is disabled. TTaskScheduler reads the table (Refresh, then Parse) and pairs
 * each marker with the next line only if that line is exactly the one it would generate. Edits
 * rebuild the whole table in Replace, which refuses to write if any other line would change or if
 * the crontab changed since it was read. Schedules that cron cannot express, such as start dates,
 * intervals and the last week day of a month, become sh guards that run date when cron fires.
 * TriggerFiresOn and NextRunTime compute the same schedule in C++ for display.
 */
#include "session/ScheduledTasks.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <map>

#include "platform/Crontab.h"
#include "platform/Errors.h"
#include "platform/Text.h"
#include "session/BatchFile.h"

namespace veltrastor {

namespace {

const char* const kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kLongDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kWeekNames[] = {"first", "second", "third", "fourth", "last"};
const char* const kKindNames[] = {"once", "daily", "weekly", "monthly-date", "monthly-dow", "startup"};

// Pads to two digits: 7 gives "07".
std::string Two(int v) { return (v < 10 ? "0" : "") + IntToStr(v); }

std::string DateText(int y, int m, int d) {
  std::string ys = IntToStr(y);
  while (ys.size() < 4) ys = "0" + ys;
  return ys + "-" + Two(m) + "-" + Two(d);
}

// ---- percent encoding of marker values ----

bool PlainChar(unsigned char c) {
  // Letters, digits and the listed punctuation pass unchanged; ';', '=' and '%' are not among
  // them, so an encoded value cannot break the marker's key=value;... layout.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         std::strchr("-_.~/:@,+", c) != nullptr;
}

std::string Encode(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (PlainChar(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // High nibble, then low nibble: ';' (0x3B) becomes "%3B".
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::optional<std::string> Decode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    auto hexValue = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      return -1;
    };
    // A '%' with fewer than two characters after it, or with a non-hex digit, rejects the whole
    // value; hex digits are accepted in either case.
    if (i + 2 >= s.size()) return std::nullopt;
    int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

// Bit i is written as the number i + first, comma-separated: week-day bits 0b101 with first 0 give
// "0,2", and bit 0 of the months with first 1 gives "1". No bits set gives an empty string.
std::string BitList(unsigned bits, int count, int first) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (bits & (1u << i)) out += (out.empty() ? "" : ",") + IntToStr(i + first);
  }
  return out;
}

// Inverse of BitList: an empty text gives 0, any number outside first..first+count-1 or any
// non-number rejects the whole list, and repeated numbers are harmless.
std::optional<unsigned> ParseBitList(const std::string& text, int count, int first) {
  unsigned bits = 0;
  if (text.empty()) return bits;
  for (const std::string& part : SplitString(text, ',')) {
    auto v = TryStrToInt(part);
    if (!v || *v < first || *v >= first + count) return std::nullopt;
    bits |= 1u << (*v - first);
  }
  return bits;
}

// ---- the command and its guards ----

// `text` in single quotes for a crontab command: as for sh, and each % outside the quotes as
// \% (cron turns an unescaped % into a line break, and a backslash just before a \% inside
// the quotes would escape the wrong character).
std::string CronQuote(const std::string& text) { return ReplaceAll(ShellQuote(text), "%", "'\\%'"); }

void RequireOneLine(const std::string& what, const std::string& value, const std::string& task) {
  // NUL is refused along with CR and LF; the message shows the breaks as \n and \r so it stays on
  // one line.
  if (value.find_first_of("\r\n") != std::string::npos || value.find('\0') != std::string::npos)
    throw Error("Task \"" + task + "\": the " + what + " holds a line break, which a crontab line cannot carry: " +
                ReplaceAll(ReplaceAll(value, "\n", "\\n"), "\r", "\\r"));
}

// The command that starts the task: cd to its folder, exec the application with the typed
// parameters. Percent signs are escaped for cron.
std::string StartCommand(const TScheduledTask& t) {
  // Checks come before any text is built, so an Error leaves nothing half-made.
  RequireOneLine("application", t.Application, t.Name);
  RequireOneLine("parameters", t.Parameters, t.Name);
  RequireOneLine("working folder", t.WorkingDirectory, t.Name);
  if (Trim(t.Application).empty()) throw Error("Task \"" + t.Name + "\": no application given");
  // The parameters get each % escaped as \% below, so a typed \% would turn into \\%.
  if (t.Parameters.find("\\%") != std::string::npos)
    throw Error("Task \"" + t.Name + "\": the parameters hold \"\\%\", which cron cannot pass on: " + t.Parameters);
  std::string cmd;
  // With &&, the application starts only if cd succeeds.
  if (!t.WorkingDirectory.empty()) cmd += "cd " + CronQuote(t.WorkingDirectory) + " && ";
  cmd += "exec " + CronQuote(t.Application);
  // Parameters go in as typed, unquoted, so sh splits them into words; only % is escaped.
  if (!Trim(t.Parameters).empty()) cmd += " " + ReplaceAll(Trim(t.Parameters), "%", "\\%");
  return cmd;
}

// The day count that the guards compute in sh from `date +%Y` and `date +%j`.
int64_t GuardDay(int y, int m, int d) {
  // Example: 2024-01-01 gives p = 2023 and 738395 + 505 - 20 + 5 + 1 = 738886. It only has to
  // match what the guard computes, not DaysFromCivil's count.
  const int64_t p = y - 1;
  const int64_t doy = DaysFromCivil(y, m, d) - DaysFromCivil(y, 1, 1) + 1;
  return 365 * p + p / 4 - p / 100 + p / 400 + doy;
}

// Shell text that sets d to today's GuardDay; % already escaped for cron. "1$(...)-1000"
// strips the leading zeros of %j (which sh would read as octal).
const char* const kTodayDay = "p=$(($(date +\\%Y)-1)) && d=$((365*p+p/4-p/100+p/400+1$(date +\\%j)-1000)) && ";

void CheckTrigger(const TScheduledTask& task) {
  const TTaskTrigger& t = task.Trigger;
  auto bad = [&](const std::string& what) { throw Error("Task \"" + task.Name + "\": " + what); };
  // A startup task uses no time, date or interval, so it is not checked.
  if (t.Kind == TTriggerKind::AtStartup) return;
  if (t.Hour < 0 || t.Hour > 23 || t.Minute < 0 || t.Minute > 59) bad("the start time is not a time of day");
  if (!IsValidDate(t.Year, t.Month, t.Day) || t.Year < 1) bad("the start date is not a date");
  switch (t.Kind) {
    case TTriggerKind::Daily:
      if (t.Interval < 1 || t.Interval > 9999) bad("the interval of days must be 1 to 9999");
      break;
    case TTriggerKind::Weekly:
      if (t.Interval < 1 || t.Interval > 99) bad("the interval of weeks must be 1 to 99");
      // Only the low 7 bits (week days) and, below, the low 12 bits (months) count; higher bits
      // are ignored. A day of 31 is accepted for any month.
      if ((t.WeekDays & 0x7F) == 0) bad("no week day is ticked");
      break;
    case TTriggerKind::MonthlyDate:
      if ((t.Months & 0xFFF) == 0) bad("no month is ticked");
      if (t.DayOfMonth < 1 || t.DayOfMonth > 31) bad("the day of the month must be 1 to 31");
      break;
    case TTriggerKind::MonthlyDow:
      if ((t.Months & 0xFFF) == 0) bad("no month is ticked");
      if (t.WeekOfMonth < 1 || t.WeekOfMonth > 5) bad("the week of the month must be first to last");
      if (t.WeekDay < 0 || t.WeekDay > 6) bad("the week day must be Sunday to Saturday");
      break;
    default:
      break;
  }
}

}  // namespace

// Fields are written in a fixed order; the kind is written as its index into kKindNames, which
// must list the kinds in TTriggerKind's order because ParseTaskMarker converts back by the same
// index.
std::string TaskMarkerLine(const TScheduledTask& task) {
  const TTaskTrigger& t = task.Trigger;
  std::string s = kTaskMarker;
  s += "name=" + Encode(task.Name);
  s += ";creator=" + Encode(task.Creator);
  s += ";comment=" + Encode(task.Comment);
  s += ";kind=" + std::string(kKindNames[static_cast<int>(t.Kind)]);
  s += ";time=" + Two(t.Hour) + ":" + Two(t.Minute);
  s += ";date=" + DateText(t.Year, t.Month, t.Day);
  s += ";interval=" + IntToStr(t.Interval);
  s += ";weekdays=" + BitList(t.WeekDays, 7, 0);
  s += ";months=" + BitList(t.Months, 12, 1);
  s += ";day=" + IntToStr(t.DayOfMonth);
  s += ";week=" + IntToStr(t.WeekOfMonth);
  s += ";weekday=" + IntToStr(t.WeekDay);
  s += ";app=" + Encode(task.Application);
  s += ";params=" + Encode(task.Parameters);
  s += ";dir=" + Encode(task.WorkingDirectory);
  return s;
}

std::optional<TScheduledTask> ParseTaskMarker(const std::string& line) {
  // Starts-with test: rfind at position 0 only matches a prefix.
  if (line.rfind(kTaskMarker, 0) != 0) return std::nullopt;
  std::map<std::string, std::string> values;
  for (const std::string& part : SplitString(line.substr(std::strlen(kTaskMarker)), ';')) {
    const size_t eq = part.find('=');
    // A part without '=' or with a bad escape rejects the line; a repeated key keeps its last
    // value, and unknown keys are ignored.
    if (eq == std::string::npos) return std::nullopt;
    auto v = Decode(part.substr(eq + 1));
    if (!v) return std::nullopt;
    values[part.substr(0, eq)] = *v;
  }
  TScheduledTask task;
  TTaskTrigger& t = task.Trigger;
  task.Name = values["name"];
  // A marker without a name is not a task.
  if (task.Name.empty()) return std::nullopt;
  task.Creator = values["creator"];
  task.Comment = values["comment"];
  task.Application = values["app"];
  task.Parameters = values["params"];
  task.WorkingDirectory = values["dir"];
  bool kindFound = false;
  for (int k = 0; k < 6; ++k) {
    if (values["kind"] == kKindNames[k]) {
      t.Kind = static_cast<TTriggerKind>(k);
      kindFound = true;
    }
  }
  if (!kindFound) return std::nullopt;
  const std::string& time = values["time"];
  const std::string& date = values["date"];
  auto num = [](const std::string& s) { return TryStrToInt(s); };
  // The time must be "HH:MM" (exactly 5 characters) and the date "YYYY-MM-DD" (exactly 10) before
  // minutes, month and day are read.
  auto h = num(time.substr(0, 2)), mi = time.size() == 5 ? num(time.substr(3, 2)) : std::nullopt;
  auto y = num(date.substr(0, 4)), mo = date.size() == 10 ? num(date.substr(5, 2)) : std::nullopt,
       d = date.size() == 10 ? num(date.substr(8, 2)) : std::nullopt;
  auto interval = num(values["interval"]), day = num(values["day"]), week = num(values["week"]),
       weekday = num(values["weekday"]);
  auto weekdays = ParseBitList(values["weekdays"], 7, 0);
  auto months = ParseBitList(values["months"], 12, 1);
  // Values are not range-checked here; Parse runs TaskCronLine, whose CheckTrigger rejects
  // out-of-range values, and such a task is then marked LineChanged.
  if (!h || !mi || !y || !mo || !d || !interval || !day || !week || !weekday || !weekdays || !months)
    return std::nullopt;
  t.Hour = static_cast<int>(*h);
  t.Minute = static_cast<int>(*mi);
  t.Year = static_cast<int>(*y);
  t.Month = static_cast<int>(*mo);
  t.Day = static_cast<int>(*d);
  t.Interval = static_cast<int>(*interval);
  t.DayOfMonth = static_cast<int>(*day);
  t.WeekOfMonth = static_cast<int>(*week);
  t.WeekDay = static_cast<int>(*weekday);
  t.WeekDays = *weekdays;
  t.Months = *months;
  return task;
}

std::string TaskCronLine(const TScheduledTask& task) {
  CheckTrigger(task);
  const TTaskTrigger& t = task.Trigger;
  const std::string command = StartCommand(task);
  // Cron's first two fields: minute, then hour.
  const std::string at = IntToStr(t.Minute) + " " + IntToStr(t.Hour) + " ";
  const std::string months = BitList(t.Months, 12, 1);
  switch (t.Kind) {
    case TTriggerKind::AtStartup:
      return "@reboot " + command;
    case TTriggerKind::OneTime:
      // Cron fires on that day and month every year, and the guard lets it pass only in the right
      // year. Example: 2025-06-15 at 09:30 gives "30 9 15 6 * [ "$(date +\%Y)" = 2025 ] && ...".
      return at + IntToStr(t.Day) + " " + IntToStr(t.Month) + " * [ \"$(date +\\%Y)\" = " + IntToStr(t.Year) +
             " ] && " + command;
    case TTriggerKind::Daily: {
      const int64_t b = GuardDay(t.Year, t.Month, t.Day);
      std::string guard = std::string(kTodayDay) + "[ $d -ge " + IntToStr(b) + " ]";
      // Fires daily and passes when the days since the start are a multiple of the interval: with
      // b = 738886 and an interval of 3, it runs on d = 738886, 738889 and so on.
      if (t.Interval > 1) guard += " && [ $(((d-" + IntToStr(b) + ")\\%" + IntToStr(t.Interval) + ")) -eq 0 ]";
      return at + "* * * " + guard + " && " + command;
    }
    case TTriggerKind::Weekly: {
      const int64_t b = GuardDay(t.Year, t.Month, t.Day);
      // The Sunday that starts the begin date's week: weeks are counted from it.
      DateTime begin;
      // The date was validated by CheckTrigger above, so the result is not checked.
      TryEncodeDate(t.Year, t.Month, t.Day, begin);
      // DayOfWeek gives 1 for Sunday, so this steps back to that week's Sunday. (d - sunday) / 7
      // is then the week number, and an interval n runs in weeks 0, n, 2n and so on, on the days
      // in cron's week-day field.
      const int64_t sunday = b - (DayOfWeek(begin) - 1);
      std::string guard = std::string(kTodayDay) + "[ $d -ge " + IntToStr(b) + " ]";
      if (t.Interval > 1)
        guard += " && [ $(((d-" + IntToStr(sunday) + ")/7\\%" + IntToStr(t.Interval) + ")) -eq 0 ]";
      return at + "* * " + BitList(t.WeekDays, 7, 0) + " " + guard + " && " + command;
    }
    case TTriggerKind::MonthlyDate:
      // Plain cron; a day such as 31 simply never comes in shorter months.
      return at + IntToStr(t.DayOfMonth) + " " + months + " * " + command;
    case TTriggerKind::MonthlyDow: {
      // Day and week day are ORed by cron: the days of the week's range are the cron field,
      // the week day is the guard. The last week: the day is within seven days of the month's end.
      const std::string wd = "[ $(date +\\%w) = " + IntToStr(t.WeekDay) + " ]";
      if (t.WeekOfMonth <= 4) {
        // Week 2 gives days 8-14; the week-day field stays * and the week day is tested in sh.
        const int first = (t.WeekOfMonth - 1) * 7 + 1;
        return at + IntToStr(first) + "-" + IntToStr(first + 6) + " " + months + " * " + wd + " && " + command;
      }
      // Month length in sh: February is 28 plus 1 in leap years; otherwise 30 + ((m + m/8) % 2),
      // so April gives 30, July 31 and August (8 + 1) 31. The day passes when day + 7 exceeds the
      // length, which for June means days 24 to 30.
      return at + "22-31 " + months + " * " + wd +
             " && m=$((1$(date +\\%m)-100)) && y=$(date +\\%Y) && "
             "l=$((m==2 ? 28+(y\\%4==0 && (y\\%100!=0 || y\\%400==0)) : 30+((m+m/8)\\%2))) && "
             "[ $((1$(date +\\%d)-100+7)) -gt $l ] && " +
             command;
    }
  }
  // Reached only for a Kind outside the listed cases.
  return "";
}

// Checks by date only, ignoring the time, and follows the same rules as the cron lines and guards;
// an invalid date gives false.
bool TriggerFiresOn(const TTaskTrigger& t, int year, int month, int day) {
  DateTime date;
  if (!TryEncodeDate(year, month, day, date)) return false;
  const int weekDay = DayOfWeek(date) - 1;  // 0 = Sunday
  const int32_t begin = DaysFromCivil(t.Year, t.Month, t.Day);
  switch (t.Kind) {
    case TTriggerKind::AtStartup:
      return false;
    case TTriggerKind::OneTime:
      return year == t.Year && month == t.Month && day == t.Day;
    case TTriggerKind::Daily:
      // max(1, Interval) keeps the modulo away from zero for triggers that CheckTrigger has not
      // seen.
      return date.days >= begin && (date.days - begin) % std::max(1, t.Interval) == 0;
    case TTriggerKind::Weekly: {
      if (date.days < begin || !(t.WeekDays & (1u << weekDay))) return false;
      DateTime b;
      TryEncodeDate(t.Year, t.Month, t.Day, b);
      const int32_t sunday = begin - (DayOfWeek(b) - 1);
      return ((date.days - sunday) / 7) % std::max(1, t.Interval) == 0;
    }
    case TTriggerKind::MonthlyDate:
      return (t.Months & (1u << (month - 1))) && day == t.DayOfMonth;
    case TTriggerKind::MonthlyDow:
      if (!(t.Months & (1u << (month - 1))) || weekDay != t.WeekDay) return false;
      // Day 8 falls in week (8 - 1) / 7 + 1 = 2.
      if (t.WeekOfMonth <= 4) return (day - 1) / 7 + 1 == t.WeekOfMonth;
      return day + 7 > DaysInMonth(year, month);
  }
  return false;
}

std::optional<DateTime> NextRunTime(const TTaskTrigger& t, const DateTime& now) {
  if (t.Kind == TTriggerKind::AtStartup) return std::nullopt;
  // Milliseconds since midnight: 09:30 gives 34,200,000, compared with now.ms.
  const int32_t at = (t.Hour * 60 + t.Minute) * 60000;
  // Scans day by day, up to 5 × 366 days ahead; today counts only while the start time is still
  // ahead.
  for (int32_t day = now.days; day <= now.days + 366 * 5; ++day) {
    if (day == now.days && at <= now.ms) continue;
    int y, m, d;
    CivilFromDays(day, y, m, d);
    if (TriggerFiresOn(t, y, m, d)) return DateTime{day, at};
    // Stops once a one-time task's date has passed.
    if (t.Kind == TTriggerKind::OneTime && day > DaysFromCivil(t.Year, t.Month, t.Day)) break;
  }
  return std::nullopt;
}

std::string TriggerText(const TTaskTrigger& t) {
  const std::string at = "At " + Two(t.Hour) + ":" + Two(t.Minute);
  const std::string starting = ", starting " + DateText(t.Year, t.Month, t.Day);
  auto monthList = [&] {
    // All twelve bits read as "every month".
    if ((t.Months & 0xFFF) == 0xFFF) return std::string("every month");
    std::string out;
    for (int i = 0; i < 12; ++i)
      if (t.Months & (1u << i)) out += (out.empty() ? "" : ", ") + std::string(kMonthNames[i]);
    return out;
  };
  switch (t.Kind) {
    case TTriggerKind::AtStartup:
      return "At system startup";
    case TTriggerKind::OneTime:
      return at + " on " + DateText(t.Year, t.Month, t.Day);
    case TTriggerKind::Daily:
      return at + (t.Interval == 1 ? " every day" : " every " + IntToStr(t.Interval) + " days") + starting;
    case TTriggerKind::Weekly: {
      std::string days;
      for (int i = 0; i < 7; ++i)
        if (t.WeekDays & (1u << i)) days += (days.empty() ? "" : ", ") + std::string(kDayNames[i]);
      return at + " every " + days + (t.Interval == 1 ? " of every week" : " of every " + IntToStr(t.Interval) + " weeks") +
             starting;
    }
    case TTriggerKind::MonthlyDate:
      return at + " on day " + IntToStr(t.DayOfMonth) + " of " + monthList();
    case TTriggerKind::MonthlyDow:
      // The clamps keep the table indexes in range for values that were never validated.
      return at + " on the " + kWeekNames[std::clamp(t.WeekOfMonth, 1, 5) - 1] + " " +
             kLongDayNames[std::clamp(t.WeekDay, 0, 6)] + " of " + monthList();
  }
  return "";
}

int TaskStatus(const TScheduledTask& task, const DateTime& now) {
  // Codes index TaskStatusText's table: 8 "Unknown" for a hand-changed line, checked before 2
  // "Disabled"; 0 "Ready"; 4 "No more runs" when NextRunTime finds no run within its window.
  if (task.LineChanged) return 8;
  if (!task.Enabled) return 2;
  if (task.Trigger.Kind == TTriggerKind::AtStartup) return 0;
  return NextRunTime(task.Trigger, now) ? 0 : 4;
}

std::string TaskStatusText(int status) {
  static const char* const texts[] = {"Ready",   "Running",           "Disabled", "Has not run", "No more runs",
                                      "Not scheduled", "Terminated", "No valid triggers", "Unknown", "Disabled",
                                      "Queued",  "Ready",             "Running"};
  // Folds any int into 0..127, negatives included: -1 gives 127, which reads "Unknown", and 130
  // gives 2, "Disabled".
  const int n = ((status % 128) + 128) % 128;
  return n < 13 ? texts[n] : "Unknown";
}

std::string RunTimeText(const std::optional<DateTime>& time) { return time ? IsoDateTime(*time) : "Never"; }

std::string CurrentUserName() {
  // Falls back from the effective user's account name, to $USER, to the numeric id.
  if (passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name) return pw->pw_name;
  if (const char* u = std::getenv("USER"); u && *u) return u;
  return IntToStr(::geteuid());
}

// ---- TTaskScheduler ----

void TTaskScheduler::Refresh() {
  text_ = ReadCrontab();
  lines_ = SplitCrontabLines(text_, &endsWithNewline_);
  // An empty table counts as ending with a line end, so Replace never strips the end of an
  // appended line.
  if (text_.empty()) endsWithNewline_ = true;
  read_ = true;
  Parse();
}

// tasks_ and blocks_ are filled in step and share their index; Replace relies on that.
void TTaskScheduler::Parse() {
  tasks_.clear();
  blocks_.clear();
  for (size_t i = 0; i < lines_.size(); ++i) {
    auto task = ParseTaskMarker(lines_[i]);
    if (!task) continue;
    bool own = false;
    if (i + 1 < lines_.size()) {
      std::string line;
      try {
        line = TaskCronLine(*task);
      } catch (const Error&) {
        line.clear();
      }
      const std::string& next = lines_[i + 1];
      // A marker claims the next line only if it equals the regenerated cron line, or that line
      // with a leading '#' for a disabled task; otherwise the next line stays an ordinary line and
      // is examined as a possible marker itself.
      if (!line.empty() && next == line) {
        own = true;
      } else if (!line.empty() && next == "#" + line) {
        own = true;
        task->Enabled = false;
      }
    }
    task->LineChanged = !own;
    blocks_.push_back({i, own});
    tasks_.push_back(std::move(*task));
    // Skips the claimed line so it is not examined again.
    if (own) ++i;
  }
}

const TScheduledTask* TTaskScheduler::Find(const std::string& name) const {
  // With duplicate names, the first one wins.
  for (const auto& t : tasks_)
    if (t.Name == name) return &t;
  return nullptr;
}

std::string TTaskScheduler::TargetComputer() const {
  char host[256] = {};
  // The zeroed buffer and size - 1 keep a terminating NUL even if the name is cut short.
  if (::gethostname(host, sizeof host - 1) != 0) return "localhost";
  return host;
}

// An empty name appends the replacement at the end; an empty replacement deletes the task's lines.
void TTaskScheduler::Replace(const std::string& name, const std::vector<std::string>& replacement) {
  if (!read_) Refresh();
  // The task's own lines (the first task of that name), and every other line, in order: those
  // must come out exactly as they went in.
  std::vector<bool> owned(lines_.size(), false);
  // lines_.size() stands for "append at the end" when no task of that name is found.
  size_t at = lines_.size();
  for (size_t b = 0; b < blocks_.size() && !name.empty(); ++b) {
    if (tasks_[b].Name != name) continue;
    at = blocks_[b].marker;
    owned[at] = true;
    if (blocks_[b].hasLine) owned[at + 1] = true;
    break;
  }
  std::vector<std::string> kept, next;
  bool endsWithOriginalLast = false;
  for (size_t i = 0; i < lines_.size(); ++i) {
    // The replacement takes the old marker's place, before the owned lines are skipped.
    if (i == at) next.insert(next.end(), replacement.begin(), replacement.end());
    if (owned[i]) continue;
    kept.push_back(lines_[i]);
    next.push_back(lines_[i]);
    // Records whether the last line kept was the table's last line; it decides below whether a
    // missing final line end is kept.
    endsWithOriginalLast = i + 1 == lines_.size();
  }
  if (at == lines_.size()) {
    next.insert(next.end(), replacement.begin(), replacement.end());
    if (!replacement.empty()) endsWithOriginalLast = false;
  }
  std::string text;
  for (const std::string& line : next) text += line + "\n";
  // A table whose last line had no line end keeps it so when that line stays last.
  if (!endsWithNewline_ && endsWithOriginalLast) text.pop_back();

  // Check the new table as it will be read back: the lines that are not the edited task's
  // are exactly the lines that were not before.
  const std::string newName = replacement.empty() ? "" : ParseTaskMarker(replacement[0])->Name;
  // Re-parses the new text and removes the new task's own lines. What remains must equal the old
  // table minus the old task's lines; otherwise, for example, another marker would now claim a
  // different line.
  TTaskScheduler check;
  check.lines_ = SplitCrontabLines(text, &check.endsWithNewline_);
  check.Parse();
  std::vector<bool> ownedAfter(check.lines_.size(), false);
  for (size_t b = 0; b < check.blocks_.size() && !newName.empty(); ++b) {
    if (check.tasks_[b].Name != newName) continue;
    ownedAfter[check.blocks_[b].marker] = true;
    if (check.blocks_[b].hasLine) ownedAfter[check.blocks_[b].marker + 1] = true;
    break;
  }
  std::vector<std::string> after;
  for (size_t i = 0; i < check.lines_.size(); ++i)
    if (!ownedAfter[i]) after.push_back(check.lines_[i]);
  const std::string what = name.empty() ? newName : name;
  if (after != kept)
    throw Error("The crontab edit of task \"" + what + "\" was refused: it would change lines that are not the task's.");

  // Compares against the text read at Refresh, so a table edited meanwhile by another program is
  // not overwritten.
  const std::string current = ReadCrontab();
  if (current != text_)
    throw Error("The crontab was changed by another program since it was read; nothing was written for task \"" + what +
                "\". Refresh the task list and try again.");
  try {
    WriteCrontab(text);
  } catch (const Error& e) {
    std::string now;
    try {
      now = ReadCrontab();
    } catch (const Error&) {
      // If the re-read fails, the "?" makes now differ from text_, so the message warns that the
      // table may have changed.
      now = text_ + "?";
    }
    throw Error(std::string(e.what()) + (now == text_ ? "; the crontab was left as it was."
                                                       : "; the crontab may have changed, check it with crontab -l."));
  }
  // Re-reads, so tasks_ and blocks_ describe what was actually written.
  Refresh();
}

void TTaskScheduler::Save(const TScheduledTask& task, const std::string& oldName) {
  if (!read_) Refresh();
  if (Trim(task.Name).empty()) throw Error("A task needs a name.");
  RequireOneLine("name", task.Name, task.Name);
  // oldName empty means the task keeps its name; when the target is not found, Replace gets "" and
  // the pair is appended as a new task.
  const std::string target = oldName.empty() ? task.Name : oldName;
  if (target != task.Name && Find(task.Name))
    throw Error("A task with the name " + task.Name + " already exists.");
  // TaskCronLine throws for a bad trigger or command before anything is written; a disabled task
  // stores the line behind '#' so Parse still pairs it.
  const std::string line = TaskCronLine(task);
  std::vector<std::string> lines = {TaskMarkerLine(task), task.Enabled ? line : "#" + line};
  Replace(Find(target) ? target : "", lines);
}

void TTaskScheduler::Delete(const std::string& name) {
  if (!read_) Refresh();
  if (!Find(name)) throw Error("There is no task named \"" + name + "\" in the crontab.");
  // The empty replacement removes the marker and its own line.
  Replace(name, {});
}

void TTaskScheduler::SetEnabled(const std::string& name, bool enabled) {
  if (!read_) Refresh();
  const TScheduledTask* t = Find(name);
  if (!t) throw Error("There is no task named \"" + name + "\" in the crontab.");
  // Such a task owns only its marker line, so saving it would leave the hand-edited line in place
  // beside a new one.
  if (t->LineChanged)
    throw Error("The crontab line of task \"" + name + "\" was changed by hand; edit it with crontab -e.");
  TScheduledTask copy = *t;
  copy.Enabled = enabled;
  Save(copy);
}

// Starts the task now, outside cron: the same command as the cron line, but with no % escaping,
// since cron is not involved.
void TTaskScheduler::Run(const std::string& name) const {
  const TScheduledTask* t = Find(name);
  if (!t) throw Error("There is no task named \"" + name + "\" in the crontab.");
  struct stat st {};
  if (::stat(t->Application.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    throw Error("Cannot run task \"" + name + "\": the application \"" + t->Application + "\" does not exist.");
  if (!t->WorkingDirectory.empty() && (::stat(t->WorkingDirectory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
    throw Error("Cannot run task \"" + name + "\": the folder \"" + t->WorkingDirectory + "\" does not exist.");
  std::string command = "exec " + ShellQuote(t->Application);
  if (!Trim(t->Parameters).empty()) command += " " + Trim(t->Parameters);
  // Two forks: the task runs in a session of its own and is nobody's child here.
  pid_t pid = ::fork();
  if (pid < 0) throw Error("Cannot run task \"" + name + "\": " + std::strerror(errno));
  if (pid == 0) {
    // The middle child exits at once and the grandchild starts its own session; the parent only
    // waits for the middle child, so it leaves no zombie.
    if (::fork() != 0) _exit(0);
    ::setsid();
    // Exit code 126 when the folder cannot be entered, 127 when sh cannot be started.
    if (!t->WorkingDirectory.empty() && ::chdir(t->WorkingDirectory.c_str()) != 0) _exit(126);
    // Closes descriptors 3 to 1023 so the task does not inherit this program's open files.
    for (int fd = 3; fd < 1024; ++fd) ::close(fd);
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    ::execv("/bin/sh", const_cast<char**>(argv));
    _exit(127);
  }
  int status = 0;
  // waitpid is retried when a signal interrupts it.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace veltrastor
