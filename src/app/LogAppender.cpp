/*
 * Turns a level and a message into the text that appenders receive: the level's bracketed tag, a
 * TAB, then the message.
 */
#include "app/LogAppender.h"

namespace veltrastor {

std::string_view LogLevelPrefix(int level) {
  switch (level) {
    case llInfo: return "[info]";
    case llWarn: return "[warn]";
    case llError: return "[error]";
    case llFatal: return "[fatal]";
    default: return "[debug]";
  }
}

std::string FormatLogLine(int level, std::string_view message) {
  std::string_view prefix = LogLevelPrefix(level);
  std::string line;
  // Reserves room for the prefix, the TAB and the message in one step.
  line.reserve(prefix.size() + 1 + message.size());
  line.append(prefix);
  line += '\t';
  line.append(message);
  return line;
}

}  // namespace veltrastor
