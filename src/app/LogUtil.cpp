#include "app/LogUtil.h"

#include <cstdio>
#include <mutex>
#include <set>

#include "app/Log.h"
#include "platform/DateTime.h"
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
  std::lock_guard<std::mutex> lock(LogFileMutex());
  AppendBytes(fileName, line);
}

std::string WriteLogLineReportingOnce(const std::string& fileName, std::string_view text) {
  try {
    WriteLogLine(fileName, text);
    return "";
  } catch (const std::exception& e) {
    FailedFiles& failed = Failed();
    std::lock_guard<std::mutex> lock(failed.mutex);
    if (failed.names.insert(fileName).second)
      std::fprintf(stderr, "veltrastor: %s (further log lines may be lost)\n", e.what());
    return e.what();
  }
}

}  // namespace veltrastor
