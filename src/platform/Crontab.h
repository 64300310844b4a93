// The user's crontab as text: read with `crontab -l`, installed with `crontab -`. The
// command is "crontab" unless the environment variable VELTRASTOR_CRONTAB names another
// (tests use a fake one). The text is handed over byte for byte; this module never edits
// it (see session/ScheduledTasks.h for that). A command that does not finish in time is
// stopped and reported. Also tells whether a cron daemon runs at all.
// Free functions; safe from any thread (each call runs its own child process).
#pragma once

#include <string>
#include <vector>

namespace veltrastor {

inline constexpr const char* kCrontabCommandEnv = "VELTRASTOR_CRONTAB";

// The crontab command: $VELTRASTOR_CRONTAB when set and not empty, else "crontab".
std::string CrontabCommand();

// How long a crontab command may take before it is stopped and reported (30 s unless set).
void SetCrontabTimeout(int milliseconds);

// The current table; "" when the user has none yet ("no crontab for ..."). Raises Error
// "Cannot read the crontab (<command> -l): <what the command said>" on any other failure.
std::string ReadCrontab();

// Installs `text` as the table. Raises Error "Cannot write the crontab (<command> -): <what
// the command said>" when the command fails (crontab then keeps the old table).
void WriteCrontab(const std::string& text);

// The text split at LF, each line's bytes kept (a CR stays part of its line). A text that
// ends in LF gives no empty last line; `endsWithNewline` tells which it was.
std::vector<std::string> SplitCrontabLines(const std::string& text, bool* endsWithNewline = nullptr);

// Whether a process of a cron daemon (cron, crond, cronie, busybox crond, ...) runs, looked for
// in the comm files under `procRoot`.
bool CronDaemonRunning(const std::string& procRoot = "/proc");

}  // namespace veltrastor
