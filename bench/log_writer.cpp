// Measures the log file writer (open, append, close per line, under the process-wide lock)
// and a logger fanning one line out to a file and a memory appender. Prints "label: value".
// Usage: bench_log_writer [FOLDER [LINES [MEMORY_LINES]]] (defaults /tmp, 20,000, 1,000,000).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/FileLogAppender.h"
#include "app/LogUtil.h"
#include "app/Logger.h"
#include "app/MemoryLogAppender.h"

using namespace veltrastor;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
  std::string folder = argc > 1 ? argv[1] : "/tmp";
  std::string file = folder + "/bench-log-writer.log";
  // std::atoi gives 0 for text that is not a number, so a bad LINES or MEMORY_LINES argument fails
  // the check below and exits with status 2 instead of dividing by zero in the rates.
  const int lines = argc > 2 ? std::atoi(argv[2]) : 20000;
  const int memLines = argc > 3 ? std::atoi(argv[3]) : 1000000;
  if (lines <= 0 || memLines <= 0) {
    std::fprintf(stderr, "usage: bench_log_writer [FOLDER [LINES > 0 [MEMORY_LINES > 0]]]\n");
    return 2;
  }
  // Removing the file first makes the writer run start from an empty file; the logger run then
  // appends to the same file, which is removed again after timing.
  std::filesystem::remove(file);
  std::string message = "[info]\tItem customers: 1000000 rows converted, 0 rows failed";

  auto t0 = Clock::now();
  // Each call opens, appends and closes the file, so this rate includes the open and close per
  // line.
  for (int i = 0; i < lines; ++i) WriteLogLine(file, message);
  double writerSec = std::chrono::duration<double>(Clock::now() - t0).count();

  TLogger logger;
  TFileLogAppender fileAppender(file);
  TMemoryLogAppender memory(524288);
  logger.AddAppender(&fileAppender);
  logger.AddAppender(&memory);
  t0 = Clock::now();
  for (int i = 0; i < lines; ++i) logger.Info(message);
  double loggerSec = std::chrono::duration<double>(Clock::now() - t0).count();

  TLogger memOnly;
  TMemoryLogAppender memory2(524288);
  memOnly.AddAppender(&memory2);
  t0 = Clock::now();
  // Only the memory appender is attached here, so no file work enters this rate.
  for (int i = 0; i < memLines; ++i) memOnly.Debug(message);
  double memSec = std::chrono::duration<double>(Clock::now() - t0).count();
  std::filesystem::remove(file);

  std::printf("log file lines/s (open-append-close each): %.0f\n", lines / writerSec);
  std::printf("logger lines/s (file + memory appender): %.0f\n", lines / loggerSec);
  std::printf("memory appender lines/s (524,288-char limit): %.0f\n", memLines / memSec);
  // Microseconds per line: for example 20,000 lines in 0.5 s gives 0.5 / 20000 * 1e6 = 25.0.
  std::printf("log file line cost (us): %.1f\n", writerSec / lines * 1e6);
  return 0;
}
