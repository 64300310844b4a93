// Scheduled tasks kept in the user's crontab. Each task is two lines: a marker comment
// "# veltrastor-task " + its settings (name, creator, comment, trigger, application,
// parameters, folder; percent-encoded) and the cron line made from them, commented out ("#")
// while the task is disabled. Triggers are those cron can express: one time, daily, weekly,
// monthly by date or by week day, and at system start; "one time", "every n days/weeks" and
// "the first/.../last week day" carry a date guard in the command (POSIX sh over `date`).
//
// The crontab is the user's: every line that is not a task's is kept byte for byte, a task's
// lines are found by their marker only, and an edit is written only when a check of the new
// table shows that nothing but that task's lines changed and the table still reads as it did
// at the last Refresh. A failing `crontab -` leaves the old table (and says so).
// TTaskScheduler is used from the GUI thread; the functions are pure.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/DateTime.h"

namespace veltrastor {

enum class TTriggerKind { OneTime, Daily, Weekly, MonthlyDate, MonthlyDow, AtStartup };

struct TTaskTrigger {
  TTriggerKind Kind = TTriggerKind::OneTime;
  int Hour = 0, Minute = 0;
  int Year = 2000, Month = 1, Day = 1;  // the begin date (one time: the date)
  int Interval = 1;                     // every n days (daily) or weeks (weekly)
  unsigned WeekDays = 0;                // weekly: bit 0 = Sunday .. bit 6 = Saturday
  unsigned Months = 0;                  // monthly: bit 0 = January .. bit 11 = December
  int DayOfMonth = 1;                   // monthly by date: 1..31
  int WeekOfMonth = 1;                  // monthly by week day: 1..4, 5 = the last
  int WeekDay = 0;                      // monthly by week day: 0 = Sunday .. 6 = Saturday

  friend bool operator==(const TTaskTrigger&, const TTaskTrigger&) = default;
};

struct TScheduledTask {
  std::string Name;
  std::string Application;
  std::string Parameters;  // sh words, as typed
  std::string WorkingDirectory;
  std::string Creator;
  std::string Comment;
  bool Enabled = true;
  TTaskTrigger Trigger;

  // Set when read from the crontab: the line under the marker is not the task's own (changed
  // or removed by hand); the task then owns only its marker line.
  bool LineChanged = false;

  friend bool operator==(const TScheduledTask&, const TScheduledTask&) = default;
};

inline constexpr const char* kTaskMarker = "# veltrastor-task ";

// The marker comment and the cron line (enabled form) of a task. CronLine raises Error when
// a value cannot go into a crontab (a line break, a "\%" in the parameters) or the trigger's
// values are out of range.
std::string TaskMarkerLine(const TScheduledTask& task);
std::string TaskCronLine(const TScheduledTask& task);
// The settings of a marker line; nullopt when the line is no marker or cannot be read.
std::optional<TScheduledTask> ParseTaskMarker(const std::string& line);

// Whether the trigger fires on that local date (begin date, interval, days, months, week).
bool TriggerFiresOn(const TTaskTrigger& trigger, int year, int month, int day);
// The next time after `now` when the trigger fires; nullopt for none (a past one-time
// trigger, a start-up trigger, or nothing within five years).
std::optional<DateTime> NextRunTime(const TTaskTrigger& trigger, const DateTime& now);
// "At 09:30 every day, starting 2026-12-13", ...
std::string TriggerText(const TTaskTrigger& trigger);

// The status number of a task (0 Ready, 2 Disabled, 4 No more runs, 8 Unknown) and the texts
// of the status numbers (taken modulo 128).
int TaskStatus(const TScheduledTask& task, const DateTime& now);
std::string TaskStatusText(int status);
// "yyyy-mm-dd hh:nn:ss", or "Never" for none.
std::string RunTimeText(const std::optional<DateTime>& time);

// The user name the process runs as (the default creator).
std::string CurrentUserName();

class TTaskScheduler {
 public:
  // Reads the crontab (ReadCrontab) and its tasks. Raises Error when it cannot be read.
  void Refresh();
  const std::vector<TScheduledTask>& Tasks() const { return tasks_; }
  // The task of that name (exact), or null.
  const TScheduledTask* Find(const std::string& name) const;
  // The host name shown in " Scheduled tasks on %s".
  std::string TargetComputer() const;

  // Writes the task: replaces the task named `task.Name` (or `oldName` when not empty, for
  // a rename) in place, or appends a new one at the end. Raises Error (nothing written) when
  // the table changed since Refresh, when another task has the new name, when the task's
  // values cannot go into a crontab, or when `crontab -` fails.
  void Save(const TScheduledTask& task, const std::string& oldName = "");
  // Removes the task's marker and its own line. Raises Error as Save does; unknown name too.
  void Delete(const std::string& name);
  void SetEnabled(const std::string& name, bool enabled);
  // Starts the task's command now, detached, in its folder (no date guard). Raises Error when
  // the application or the folder is missing or the command cannot be started.
  void Run(const std::string& name) const;

  // The table as read at the last Refresh (for messages and tests).
  const std::string& TableText() const { return text_; }

 private:
  struct Block {
    size_t marker;  // line index of the marker
    bool hasLine;   // the next line is the task's own
  };
  void Parse();
  // Builds the new table with the task `name` replaced by `replacement` lines (none: deleted;
  // `name` empty: appended), checks it and writes it.
  void Replace(const std::string& name, const std::vector<std::string>& replacement);

  std::string text_;
  std::vector<std::string> lines_;
  bool endsWithNewline_ = true;
  bool read_ = false;
  std::vector<TScheduledTask> tasks_;
  std::vector<Block> blocks_;
};

}  // namespace veltrastor
