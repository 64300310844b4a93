// Runs one session file unattended: loads it through the application's session object
// factory (both databases must be logged on), executes it with a log outputer on the run's
// log file, and tells the command line how it went. The outputer's lines also go to standard
// error, with a progress line (rows, rows/s, elapsed) when standard error is a terminal.
// Main thread only.
#pragma once

#include <string>

#include "app/DBConvertCmdLineProcessor.h"

namespace veltrastor {

class TConvertSessionCmdHandler {
 public:
  // Raises when the session cannot be loaded (the command run then ends).
  TSessionRunResult Run(const std::string& sessionFile, const std::string& logFile);
};

}  // namespace veltrastor
