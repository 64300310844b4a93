/*
 * Implements the shared test helpers: a self-removing temporary folder, whole-file reading and
 * writing, a scoped environment override, and the test server's settings read from the
 * environment. TempDir and ScopedEnv tie their work to object lifetime, so the destructor undoes
 * what the constructor did. TestMysqlServer and ServicesRequired together decide whether a server
 * test runs, skips or fails.
 */
#include "support/TestSupport.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace veltrastor::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::random_device rd;
  // A name that already exists makes create_directory return false without throwing, so a fresh
  // random name is tried, up to 100 times.
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = fs::temp_directory_path() / ("vt-test-" + std::to_string(rd()));
    std::error_code ec;
    if (fs::create_directory(candidate, ec)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  // Folders made read-only by a test must become writable again before removal.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  // The root itself is not visited by the iterator, so it gets its own permission change; every
  // error is swallowed into ec because a destructor must not throw.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

std::string FixturePath(const std::string& relative) {
  return std::string(VELTRASTOR_FIXTURES_DIR) + "/" + relative;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot create " + path);
  out << bytes;
}

ScopedEnv::ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
  // The previous value is captured before it is overwritten, so the destructor can put back
  // exactly that value or remove a variable that did not exist.
  if (const char* old = std::getenv(name)) old_ = old;
  if (value)
    setenv(name, value->c_str(), 1);
  else
    unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  if (old_)
    setenv(name_.c_str(), old_->c_str(), 1);
  else
    unsetenv(name_.c_str());
}

static std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::optional<MysqlServer> TestMysqlServer() {
  MysqlServer s;
  s.host = Env("VELTRASTOR_TEST_MYSQL_HOST");
  // Only the host decides whether a server is configured; the other settings may be empty.
  if (s.host.empty()) return std::nullopt;
  // atoi gives 0 for an empty or non-numeric port.
  s.port = static_cast<unsigned>(std::atoi(Env("VELTRASTOR_TEST_MYSQL_PORT").c_str()));
  s.user = Env("VELTRASTOR_TEST_MYSQL_USER");
  s.password = Env("VELTRASTOR_TEST_MYSQL_PASSWORD");
  s.database = Env("VELTRASTOR_TEST_MYSQL_DATABASE");
  s.socket = Env("VELTRASTOR_TEST_MYSQL_SOCKET");
  return s;
}

// Only the exact text "1" counts; any other value, including "true", leaves services optional.
bool ServicesRequired() { return Env("VELTRASTOR_REQUIRE_SERVICES") == "1"; }

}  // namespace veltrastor::test
