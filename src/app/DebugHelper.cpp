/*
 * Holds one memory appender for the whole process, made on first use, and attaches it to the
 * global logger at debug level.
 */
#include "app/DebugHelper.h"

#include "app/Log.h"
#include "app/MemoryLogAppender.h"

namespace veltrastor {

TMemoryLogAppender& TDebugHelper::Appender() {
  static TMemoryLogAppender appender(524'288);
  return appender;
}

void TDebugHelper::Install() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  // Debug level lets every logged line reach this appender.
  Appender().SetDebugLevel();
  TLog::Global().AddAppender(&Appender());
}

std::string TDebugHelper::GetLog() { return Appender().GetText(); }

void TDebugHelper::ClearLog() { Appender().Clear(); }

}  // namespace veltrastor
