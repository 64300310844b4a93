/*
 * Runs the crontab command as a child process to read or install the user's table, and scans a
 * proc tree for a cron daemon. RunCommand forks the command with pipes on its standard streams,
 * plus one pipe that reports a failed exec. A single poll loop feeds the input and drains both
 * outputs until all are closed or the shared timeout passes. ReadCrontab and WriteCrontab accept a
 * normal exit with status 0 and otherwise raise an Error worded by Said.
 */
#include "platform/Crontab.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/Errors.h"
#include "platform/Text.h"

namespace veltrastor {

namespace {

// Atomic so that SetCrontabTimeout may change it while another thread's command reads it.
std::atomic<int> g_timeoutMs{30000};

struct CommandResult {
  int status = -1;  // exit status, or -1 when the command did not end normally
  bool timedOut = false;
  std::string out;
  std::string err;
  std::string startError;  // set when the command could not be started
};

// Runs `command arg` with `input` on its standard input; collects both outputs.
CommandResult RunCommand(const std::string& command, const char* arg, const std::string& input) {
  CommandResult r;
  int in[2], out[2], err[2], report[2];
  // All pipes are close-on-exec: the child keeps only the dup2 copies on 0, 1 and 2, and report's
  // write end closes by itself when execvp succeeds, so the parent then reads 0 bytes from it.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0 ||
      ::pipe2(report, O_CLOEXEC) != 0) {
    r.startError = std::strerror(errno);
    return r;
  }
  pid_t pid = ::fork();
  if (pid < 0) {
    r.startError = std::strerror(errno);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1], report[0], report[1]}) ::close(fd);
    return r;
  }
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    const char* argv[] = {command.c_str(), arg, nullptr};
    ::execvp(command.c_str(), const_cast<char**>(argv));
    int e = errno;
    (void)!::write(report[1], &e, sizeof e);
    // _exit runs no atexit handlers and flushes none of the parent's stdio buffers copied into the
    // child.
    _exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  ::close(report[1]);

  // Feed the input and drain both outputs together, so that neither side blocks.
  // A command that ends before it read everything must not kill us with SIGPIPE: the signal
  // is blocked in this thread while we write and a pending one is taken back afterwards.
  sigset_t pipeSet, oldMask;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipeSet, &oldMask);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_timeoutMs.load());
  size_t written = 0;
  int inFd = in[1];
  // With no input, standard input closes at once, so the command sees end of file.
  if (input.empty()) {
    ::close(inFd);
    inFd = -1;
  }
  bool outOpen = true, errOpen = true;
  char buf[4096];
  while (outOpen || errOpen || inFd >= 0) {
    pollfd fds[3];
    int n = 0, iOut = -1, iErr = -1, iIn = -1;
    if (outOpen) fds[iOut = n++] = {out[0], POLLIN, 0};
    if (errOpen) fds[iErr = n++] = {err[0], POLLIN, 0};
    if (inFd >= 0) fds[iIn = n++] = {inFd, POLLOUT, 0};
    // Every wait is bounded by the one deadline, so EINTR or partial reads cannot stretch the
    // total time.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      // A command that hangs (a spool on a dead network share, a prompt) is stopped.
      r.timedOut = true;
      ::kill(pid, SIGKILL);
      break;
    }
    const int ready = ::poll(fds, n, static_cast<int>(left.count()));
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready == 0) continue;
    auto drain = [&](int idx, int fd, std::string& to, bool& open) {
      // POLLHUP and POLLERR are read too, so a closed pipe yields 0 bytes or an error and that
      // stream counts as closed; EINTR leaves it open for another try.
      if (idx < 0 || !(fds[idx].revents & (POLLIN | POLLHUP | POLLERR))) return;
      ssize_t k = ::read(fd, buf, sizeof buf);
      if (k > 0) to.append(buf, static_cast<size_t>(k));
      else if (k == 0 || errno != EINTR) open = false;
    };
    drain(iOut, out[0], r.out, outOpen);
    drain(iErr, err[0], r.err, errOpen);
    if (iIn >= 0 && (fds[iIn].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t k = ::write(inFd, input.data() + written, input.size() - written);
      if (k > 0) written += static_cast<size_t>(k);
      // Partial writes advance written; the input closes once everything is written, or when the
      // reader is gone and the write fails.
      if ((k < 0 && errno != EINTR && errno != EAGAIN) || written == input.size()) {
        ::close(inFd);
        inFd = -1;
      }
    }
  }
  if (inFd >= 0) ::close(inFd);
  ::close(out[0]);
  ::close(err[0]);
  int status = 0;
  // The child is reaped first, so the read of report below cannot block.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  sigset_t pending;
  sigpending(&pending);
  // A SIGPIPE raised by the writes is taken off the pending set before the old mask returns; one
  // pending while the caller already blocked SIGPIPE is left alone.
  if (sigismember(&pending, SIGPIPE) && !sigismember(&oldMask, SIGPIPE)) {
    timespec zero{0, 0};
    ::sigtimedwait(&pipeSet, nullptr, &zero);
  }
  ::pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
  int execErr = 0;
  if (::read(report[0], &execErr, sizeof execErr) == static_cast<ssize_t>(sizeof execErr))
    r.startError = std::strerror(execErr);
  ::close(report[0]);
  // A child ended by a signal, such as the timeout's SIGKILL, gets -1.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Gives one explanation, in this order: start failure, timeout, trimmed standard error, standard
// output, exit status. A 30000 ms timeout reads "30 seconds", a 2500 ms one "2500 ms".
std::string Said(const CommandResult& r) {
  if (!r.startError.empty()) return "cannot start it: " + r.startError;
  if (r.timedOut) {
    const int ms = g_timeoutMs.load();
    return "it did not finish within " + (ms % 1000 == 0 ? IntToStr(ms / 1000) + " seconds" : IntToStr(ms) + " ms") +
           " and was stopped";
  }
  std::string text = Trim(r.err.empty() ? r.out : r.err);
  if (text.empty()) text = r.status < 0 ? "it was killed" : "it ended with exit status " + IntToStr(r.status);
  return text;
}

}  // namespace

void SetCrontabTimeout(int milliseconds) { g_timeoutMs = milliseconds; }

std::string CrontabCommand() {
  // An empty variable counts as unset.
  const char* env = std::getenv(kCrontabCommandEnv);
  return env && *env ? std::string(env) : std::string("crontab");
}

std::string ReadCrontab() {
  const std::string command = CrontabCommand();
  CommandResult r = RunCommand(command, "-l", "");
  if (r.startError.empty() && !r.timedOut && r.status == 0) return r.out;
  // crontab -l fails with "no crontab for <user>" when the user has none yet.
  if (r.startError.empty() && !r.timedOut && r.status == 1 && ContainsText(r.err, "no crontab for")) return "";
  throw Error("Cannot read the crontab (" + command + " -l): " + Said(r));
}

void WriteCrontab(const std::string& text) {
  const std::string command = CrontabCommand();
  CommandResult r = RunCommand(command, "-", text);
  if (r.startError.empty() && !r.timedOut && r.status == 0) return;
  throw Error("Cannot write the crontab (" + command + " -): " + Said(r));
}

// Example: "a\nb\n" and "a\nb" both give {"a", "b"}, with endsWithNewline true and false; "" gives
// no lines and "\n" one empty line.
std::vector<std::string> SplitCrontabLines(const std::string& text, bool* endsWithNewline) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    if (lf == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, lf - start));
    start = lf + 1;
  }
  if (endsWithNewline) *endsWithNewline = !text.empty() && text.back() == '\n';
  return lines;
}

bool CronDaemonRunning(const std::string& procRoot) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // An unreadable or missing procRoot ends the scan quietly, and the result is false.
  for (fs::directory_iterator it(procRoot, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream comm(it->path() / "comm");
    std::string line;
    // A process that ended since the listing has no readable comm and is skipped.
    if (!std::getline(comm, line)) continue;
    line = Trim(line);
    if (line == "cron" || line == "crond" || line == "cronie" || line == "fcron" || line == "dcron" ||
        line == "busybox-crond")
      return true;
    // busybox runs crond as an applet; its NUL-separated cmdline is searched for an argument
    // ending in "crond", such as "/sbin/crond".
    if (line == "busybox") {
      std::ifstream cmd(it->path() / "cmdline");
      std::string args((std::istreambuf_iterator<char>(cmd)), std::istreambuf_iterator<char>());
      if (args.find(std::string("crond\0", 6)) != std::string::npos) return true;
    }
  }
  return false;
}

}  // namespace veltrastor
