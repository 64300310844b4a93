/*
 * Prefixes each line with a bracketed current timestamp and writes it, with a newline, to standard
 * error in one fwrite call.
 */
#include "app/ConsoleLogAppender.h"

#include <cstdio>

#include "app/LogUtil.h"

namespace veltrastor {

void TConsoleLogAppender::Append(const std::string& line) {
  std::string out = "[" + LogTimestampNow() + "] " + line + "\n";
  std::fwrite(out.data(), 1, out.size(), stderr);
}

}  // namespace veltrastor
