// Helpers shared by the test programs: temporary folders, fixture paths and the address of
// the private MariaDB server that scripts/test-server.sh starts for a test run.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace veltrastor::test {

// A fresh folder under the system temp folder, removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// tests/fixtures/<relative>
std::string FixturePath(const std::string& relative);
std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& bytes);

// Sets an environment variable for the scope of the object and restores it afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value);
  ~ScopedEnv();

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// The private test server, from VELTRASTOR_TEST_MYSQL_{HOST,PORT,USER,PASSWORD,DATABASE,SOCKET}.
struct MysqlServer {
  std::string host;
  unsigned port = 0;
  std::string user;
  std::string password;
  std::string database;
  std::string socket;
};

// The server's address, or nullopt when the environment names none.
std::optional<MysqlServer> TestMysqlServer();

// Use at the start of a test that needs the server: skips when no server is configured,
// unless VELTRASTOR_REQUIRE_SERVICES=1 (set by the test script and CI), where it fails.
#define VELTRASTOR_REQUIRE_MYSQL(var)                                                   \
  auto var##_opt = ::veltrastor::test::TestMysqlServer();                              \
  if (!var##_opt) {                                                                     \
    if (::veltrastor::test::ServicesRequired())                                        \
      FAIL() << "the test MariaDB server is not configured (VELTRASTOR_TEST_MYSQL_*)"; \
    GTEST_SKIP() << "no test MariaDB server (run through scripts/test)";             \
  }                                                                                     \
  const ::veltrastor::test::MysqlServer& var = *var##_opt

bool ServicesRequired();

}  // namespace veltrastor::test
