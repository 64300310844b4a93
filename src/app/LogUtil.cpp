#include "app/LogUtil.h"

#include <mutex>

#include "app/Log.h"
#include "platform/DateTime.h"
#include "platform/NumberFormat.h"

namespace veltrastor {

namespace {
std::mutex& LogFileMutex() {
  static std::mutex m;
  return m;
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

}  // namespace veltrastor
