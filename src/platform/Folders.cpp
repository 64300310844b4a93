/*
 * Works out per-user folder paths from HOME and the XDG variables and file, creating folders on
 * demand.
 */
#include "platform/Folders.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/Errors.h"
#include "platform/Text.h"

namespace veltrastor {

namespace fs = std::filesystem;

namespace {
std::string Home() {
  const char* h = std::getenv("HOME");
  // An unset or empty HOME falls back to /tmp.
  return (h && *h) ? h : "/tmp";
}

std::string WithSlash(std::string p) {
  if (p.empty() || p.back() != '/') p += '/';
  return p;
}
}  // namespace

std::string ConfigHome() {
  const char* x = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored.
  if (x && *x == '/') return WithSlash(x);
  return WithSlash(Home() + "/.config");
}

void ForceFolders(const std::string& path) {
  if (path.empty()) return;
  std::error_code ec;
  if (fs::is_directory(path, ec)) return;
  fs::create_directories(path, ec);
  // A path that exists as something other than a folder also ends here as IoError.
  if (ec || !fs::is_directory(path))
    throw IoError("Cannot create \"" + path + "\"");
}

std::string AppDataFolder(const std::string& name) {
  std::string folder = ConfigHome() + name + "/";
  ForceFolders(folder);
  return folder;
}

std::string DocumentsFolder() {
  const std::string home = Home();
  std::ifstream in(ConfigHome() + "user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    std::string_view t = TrimView(line);
    if (t.substr(0, 18) != "XDG_DOCUMENTS_DIR=") continue;
    std::string v(TrimView(t.substr(18)));
    // Example: XDG_DOCUMENTS_DIR="$HOME/Docs" with HOME /home/u gives /home/u/Docs/; a value that
    // is not absolute after this is skipped.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    v = ReplaceAll(v, "$HOME", home);
    if (!v.empty() && v.front() == '/') return WithSlash(v);
  }
  return WithSlash(home + "/Documents");
}

std::string ExecutableFileName() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // Without a readable /proc/self/exe the plain program name is returned.
  if (ec) return "veltrastor";
  return exe.filename().string();
}

}  // namespace veltrastor
