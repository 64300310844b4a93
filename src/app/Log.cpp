/*
 * Provides the named logger table and plain file helpers built on POSIX open and write. GetLogger
 * creates loggers lazily under a mutex and never removes them, so the references it returns stay
 * valid. The write helpers open the file on each call with the given flags and loop until every
 * byte is written. They then close the descriptor and raise IoError naming the file on any
 * failure.
 */
#include "app/Log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/Errors.h"
#include "platform/Folders.h"
#include "platform/MyIniFile.h"
#include "platform/StringList.h"
#include "platform/Utf8.h"

namespace veltrastor {

TLogger& TLog::GetLogger(const std::string& name) {
  // Items converted in parallel look loggers up from several threads; a logger, once made,
  // stays where it is and guards itself.
  static std::mutex guard;
  static std::map<std::string, std::unique_ptr<TLogger>> table;
  std::lock_guard<std::mutex> lock(guard);
  // operator[] inserts an empty slot for a new name, which is then filled; map nodes never move,
  // so references handed out earlier survive later insertions.
  auto& slot = table[name];
  if (!slot) slot = std::make_unique<TLogger>();
  return *slot;
}

namespace {
void WriteAll(int fd, const std::string& fileName, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      // A write interrupted by a signal is retried, and a short write continues from where it
      // stopped.
      if (errno == EINTR) continue;
      std::string err = std::strerror(errno);
      ::close(fd);
      throw IoError("Cannot write file \"" + fileName + "\": " + err);
    }
    done += static_cast<size_t>(n);
  }
  // Close errors are reported as well, since a failed close can mean the data did not reach the
  // file.
  if (::close(fd) != 0) throw IoError("Cannot write file \"" + fileName + "\": " + std::strerror(errno));
}

void WriteWithFlags(const std::string& fileName, std::string_view bytes, int flags) {
  // O_CREAT makes a missing file with mode 0644, narrowed by the umask; O_CLOEXEC keeps the
  // descriptor out of child processes.
  int fd = ::open(fileName.c_str(), flags | O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) throw IoError("Cannot open file \"" + fileName + "\": " + std::strerror(errno));
  WriteAll(fd, fileName, bytes);
}
}  // namespace

void AppendBytes(const std::string& fileName, std::string_view bytes) {
  WriteWithFlags(fileName, bytes, O_APPEND);
}

void AppendLine(std::string_view text, const std::string& fileName) {
  if (fileName.empty()) return;
  std::string line(text);
  line += "\r\n";
  AppendBytes(fileName, line);
}

void WriteTextFile(std::string_view text, const std::string& fileName) {
  if (fileName.empty()) return;
  std::string data(text);
  data += "\r\n";
  WriteWithFlags(fileName, data, O_TRUNC);
}

std::string TryWriteTextFile(const std::string& fileName) {
  try {
    // An empty text still writes CR LF, so success means the file could be created or truncated
    // and then written.
    WriteTextFile("", fileName);
    return "";
  } catch (const std::exception& e) {
    return e.what();
  }
}

std::string ReadTextFile(const std::string& fileName) {
  if (fileName.empty()) return "";
  StringList lines;
  lines.SetText(EnsureUtf8(ReadFileBytes(fileName)));
  return lines.Text();
}

std::string AppDataSubfolder(const std::string& name) { return AppDataFolder(name); }

std::string ErrorLogFileName(const std::string& appName) {
  return AppDataSubfolder(appName) + "exception.log";
}

}  // namespace veltrastor
