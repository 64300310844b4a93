/*
 * Holds a logger's borrowed appenders under a recursive mutex and hands each line to them.
 */
#include "app/Logger.h"

#include <algorithm>

namespace veltrastor {

int TLogger::AddAppender(TLogAppender* appender) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  appenders_.push_back(appender);
  return static_cast<int>(appenders_.size() - 1);
}

void TLogger::RemoveAppender(TLogAppender* appender) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Removes every occurrence of the pointer; a pointer that is not in the list is ignored.
  appenders_.erase(std::remove(appenders_.begin(), appenders_.end(), appender), appenders_.end());
}

void TLogger::Log(int level, std::string_view message) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::string line;
  bool formatted = false;
  for (TLogAppender* a : appenders_) {
    // Lines below an appender's level are skipped, and the line is formatted once, only when some
    // appender takes it.
    if (level < a->Level()) continue;
    if (!formatted) {
      line = FormatLogLine(level, message);
      formatted = true;
    }
    a->Append(line);
  }
}

}  // namespace veltrastor
