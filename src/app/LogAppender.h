// Log levels and the appender base. An appender receives formatted lines ("[info]" TAB
// message) whose level reaches its own minimum level, and puts them somewhere. Appenders
// are owned by whoever creates them; loggers only borrow them. Not locked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace veltrastor {

enum TLogLevel : uint8_t { llDebug = 0, llInfo = 1, llWarn = 2, llError = 3, llFatal = 4 };

// "[debug]", "[info]", "[warn]", "[error]", "[fatal]"; a level outside 1..4 is "[debug]".
std::string_view LogLevelPrefix(int level);
// Prefix, TAB, message.
std::string FormatLogLine(int level, std::string_view message);

class TLogAppender {
 public:
  virtual ~TLogAppender() = default;
  virtual void Append(const std::string& line) = 0;

  uint8_t Level() const { return level_; }
  void SetDebugLevel() { level_ = llDebug; }
  void SetInfoLevel() { level_ = llInfo; }
  void SetErrorLevel() { level_ = llError; }

 private:
  uint8_t level_ = 0;
};

}  // namespace veltrastor
