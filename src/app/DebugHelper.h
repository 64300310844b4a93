// The debug memory log: everything the global logger receives, kept in memory (up to 524,288
// characters) for the whole process, so that an exception report shows how far a run got.
// Created on first use, which start-up makes happen before anything is logged. Main thread.
#pragma once

#include <string>

namespace veltrastor {

class TMemoryLogAppender;

class TDebugHelper {
 public:
  // Adds the debug memory appender to "Global" (once).
  static void Install();
  static std::string GetLog();
  static void ClearLog();
  static TMemoryLogAppender& Appender();
};

}  // namespace veltrastor
