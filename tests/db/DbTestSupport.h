// Helpers of the database tests: the MySQL classes registered, a connection to the private
// server, and the address of the private SSH servers of scripts/test-sshd.sh.
#pragma once

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "dac/DacConnection.h"
#include "db/MysqlClassInit.h"
#include "support/MysqlTestSupport.h"
#include "support/TestSupport.h"

namespace veltrastor::test {

// The MySQL database classes are registered before the connection is opened.
inline std::unique_ptr<TDacConnection> OpenMysql(const MysqlServer& s, const std::string& database = "") {
  RegisterMysqlDBClasses();
  return OpenTestMysql(s, database);
}

// Returns the first column of the first row as text, with parameter checking turned off for the
// statement.
inline std::string Scalar(TDacConnection& c, const std::string& sql) {
  auto q = c.NewQuery();
  q->SetParamCheck(false);
  q->SetSQL(sql);
  q->Open();
  // Both no row and a NULL value give the string "NULL", so a caller cannot tell them apart.
  std::string v = q->Next() && !q->IsNull(0) ? q->AsString(0) : "NULL";
  q->Close();
  return v;
}

struct SshServer {
  std::string host;
  int port = 0;
  int noForwardPort = 0;
  std::string user;
  std::string key;
  std::string hostKeyPub;
  std::string passwordUser;
  std::string password;
};

// Returns nullopt only when the port variable is unset or empty. Other unset variables become
// empty strings, and atoi turns an empty or non-numeric port into 0.
inline std::optional<SshServer> TestSshServer() {
  auto env = [](const char* n) {
    const char* v = std::getenv(n);
    return std::string(v ? v : "");
  };
  if (env("VELTRASTOR_TEST_SSH_PORT").empty()) return std::nullopt;
  SshServer s;
  s.host = env("VELTRASTOR_TEST_SSH_HOST");
  s.port = std::atoi(env("VELTRASTOR_TEST_SSH_PORT").c_str());
  s.noForwardPort = std::atoi(env("VELTRASTOR_TEST_SSH_NOFWD_PORT").c_str());
  s.user = env("VELTRASTOR_TEST_SSH_USER");
  s.key = env("VELTRASTOR_TEST_SSH_KEY");
  s.hostKeyPub = env("VELTRASTOR_TEST_SSH_HOST_KEY");
  s.passwordUser = env("VELTRASTOR_TEST_SSH_PASSWORD_USER");
  s.password = env("VELTRASTOR_TEST_SSH_PASSWORD");
  return s;
}

// Skips without a private sshd (scripts/test-sshd.sh), fails when services are required.
#define VELTRASTOR_REQUIRE_SSH(var)                                                        \
  auto var##_opt = ::veltrastor::test::TestSshServer();                                   \
  if (!var##_opt) {                                                                        \
    if (::veltrastor::test::ServicesRequired())                                           \
      FAIL() << "the test SSH server is not configured (VELTRASTOR_TEST_SSH_*)";          \
    GTEST_SKIP() << "no test SSH server (scripts/test-sshd.sh)";                          \
  }                                                                                        \
  const ::veltrastor::test::SshServer& var = *var##_opt

}  // namespace veltrastor::test
