// A named logger: an ordered list of borrowed appenders. Log formats the line once and hands
// it to every appender whose level it reaches. The program logs only at debug, info and
// error. Locked: the desktop program's workers (logons, catalogue reads, queries) log from
// their own threads; the appenders of one logger see one line at a time.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/LogAppender.h"

namespace veltrastor {

class TLogger {
 public:
  // Returns the new appender's index.
  int AddAppender(TLogAppender* appender);
  void RemoveAppender(TLogAppender* appender);
  const std::vector<TLogAppender*>& Appenders() const { return appenders_; }

  void Log(int level, std::string_view message);
  void Debug(std::string_view message) { Log(llDebug, message); }
  void Info(std::string_view message) { Log(llInfo, message); }
  void Error(std::string_view message) { Log(llError, message); }

 private:
  std::vector<TLogAppender*> appenders_;
  std::recursive_mutex mutex_;
};

}  // namespace veltrastor
