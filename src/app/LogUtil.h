// The log file writer: appends one timestamped line to a file, opening and closing the file
// for every line so that each line is on disk when the call returns. Appends from several
// threads are serialised under one process-wide lock.
#pragma once

#include <string>
#include <string_view>

namespace veltrastor {

// Appends "[yyyy-mm-dd hh:mm:ss:zzz] " + text + CR LF to the file, creating it when missing.
// Does nothing when the file name is empty. Raises IoError naming the file when it cannot be
// opened or written.
void WriteLogLine(const std::string& fileName, std::string_view text);

// WriteLogLine that never raises: returns "" when the line was written, else the error's
// message. The first failure for a file name is reported on standard error, once for the
// whole process whoever writes to that file (the run log has several writers), as
// "veltrastor: <message> (further log lines may be lost)". Thread-safe.
std::string WriteLogLineReportingOnce(const std::string& fileName, std::string_view text);

// The local time now as "yyyy-mm-dd hh:mm:ss:zzz" (a colon before the milliseconds).
std::string LogTimestampNow();

}  // namespace veltrastor
