// The process-wide table of loggers by name ("Global", "cmdline"), made on first request and
// freed when the process ends, and the small text-file utilities that other parts use for
// log-like files. The table is not locked: loggers are asked for on the main thread.
#pragma once

#include <string>
#include <string_view>

#include "app/Logger.h"

namespace veltrastor {

class TLog {
 public:
  // The logger of that exact (case-sensitive) name, made when missing.
  static TLogger& GetLogger(const std::string& name);
  static TLogger& Global() { return GetLogger("Global"); }
};

// Appends text + CR LF to the file (no timestamp, no lock). Empty name: nothing.
void AppendLine(std::string_view text, const std::string& fileName);
// Creates or truncates the file and writes text + CR LF. Empty name: nothing.
void WriteTextFile(std::string_view text, const std::string& fileName);
// WriteTextFile with an empty text: "" on success, else the error's message.
std::string TryWriteTextFile(const std::string& fileName);
// The whole file as lines, each followed by CR LF (CR LF, LF and CR ends read alike).
std::string ReadTextFile(const std::string& fileName);
// The application data folder of that name (see Folders.h).
std::string AppDataSubfolder(const std::string& name);
// AppDataSubfolder(appName) + "exception.log".
std::string ErrorLogFileName(const std::string& appName);

// Appends raw bytes to a file, creating it (mode 0644) when missing. Raises IoError.
void AppendBytes(const std::string& fileName, std::string_view bytes);

}  // namespace veltrastor
