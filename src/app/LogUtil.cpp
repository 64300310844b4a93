/*
 * Writes timestamped lines to log files through a cache of open descriptors, under one
 * process-wide mutex. WriteLogLine builds the line and calls AppendToLog. AppendToLog reuses a
 * cached descriptor only while the path still names the same device and inode, and otherwise opens
 * the file again. WriteLogLineReportingOnce turns failures into a returned message and prints the
 * first failure for each file name to standard error. It remembers those names in a separately
 * locked set.
 */
#include "app/LogUtil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "app/Log.h"
#include "platform/DateTime.h"
#include "platform/Errors.h"
#include "platform/NumberFormat.h"

namespace veltrastor {

namespace {
std::mutex& LogFileMutex() {
  static std::mutex m;
  return m;
}
struct FailedFiles {
  std::mutex mutex;
  std::set<std::string> names;
};
FailedFiles& Failed() {
  static FailedFiles f;
  return f;
}

// Log files stay open for the whole run, so that a run that has used up its descriptors (a
// folder of many tables) can still log. A file that was removed or replaced since it was
// opened is opened again. Under LogFileMutex.
struct OpenLog {
  std::string name;
  int fd = -1;
  dev_t dev = 0;
  ino_t ino = 0;
};
std::vector<OpenLog>& OpenLogs() {
  static std::vector<OpenLog> logs;
  return logs;
}

void AppendToLog(const std::string& fileName, std::string_view bytes) {
  auto& logs = OpenLogs();
  struct stat now {};
  // Comparing device and inode detects a log that was deleted or replaced since it was opened, so
  // a write never goes to a stale descriptor.
  const bool exists = ::stat(fileName.c_str(), &now) == 0;
  OpenLog* log = nullptr;
  for (auto it = logs.begin(); it != logs.end(); ++it) {
    if (it->name != fileName) continue;
    if (exists && now.st_dev == it->dev && now.st_ino == it->ino) {
      log = &*it;
    } else {
      ::close(it->fd);
      // erase invalidates it, so the loop breaks right after; a name has at most one entry,
      // because an entry is pushed only when none was found.
      logs.erase(it);
    }
    break;
  }
  if (!log) {
    int fd = ::open(fileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) throw IoError("Cannot open file \"" + fileName + "\": " + std::strerror(errno));
    struct stat st {};
    ::fstat(fd, &st);
    // At most eight descriptors stay cached; the front entry, the earliest opened, is closed to
    // make room.
    if (logs.size() >= 8) {  // a few log files per run at most; the oldest is closed
      ::close(logs.front().fd);
      logs.erase(logs.begin());
    }
    logs.push_back({fileName, fd, st.st_dev, st.st_ino});
    log = &logs.back();
  }
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(log->fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const std::string err = std::strerror(errno);
      ::close(log->fd);
      // A failed descriptor is closed and its entry dropped, so the next line opens the file
      // afresh.
      std::erase_if(logs, [&](const OpenLog& l) { return l.name == fileName; });
      throw IoError("Cannot write file \"" + fileName + "\": " + err);
    }
    done += static_cast<size_t>(n);
  }
}
}  // namespace

std::string LogTimestampNow() {
  return FormatDateTime("yyyy-mm-dd hh:nn:ss:zzz", NowLocal(), RegionalSettings::English());
}

void WriteLogLine(const std::string& fileName, std::string_view text) {
  if (fileName.empty()) return;
  std::string line;
  line.reserve(text.size() + 32);
  line += '[';
  line += LogTimestampNow();
  line += "] ";
  line.append(text);
  line += "\r\n";
  // The timestamp and formatting are done before the lock, so the critical section covers only the
  // write.
  std::lock_guard<std::mutex> lock(LogFileMutex());
  AppendToLog(fileName, line);
}

std::string WriteLogLineReportingOnce(const std::string& fileName, std::string_view text) {
  try {
    WriteLogLine(fileName, text);
    return "";
  } catch (const std::exception& e) {
    FailedFiles& failed = Failed();
    std::lock_guard<std::mutex> lock(failed.mutex);
    // insert reports whether the name is new, so each file name is printed at most once per
    // process even with several writers; the message is still returned on every failure.
    if (failed.names.insert(fileName).second)
      std::fprintf(stderr, "veltrastor: %s (further log lines may be lost)\n", e.what());
    return e.what();
  }
}

}  // namespace veltrastor
