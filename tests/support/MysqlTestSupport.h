// Connections to the private test server for the test programs that link the data-access
// layer (header only, so the shared support library stays free of it).
#pragma once

#include <memory>
#include <string>

#include "dac/DacConnection.h"
#include "dac/MysqlConnection.h"
#include "support/TestSupport.h"

namespace veltrastor::test {

// The server's address and account on a connection; `database` empty: the test database.
inline void ApplyTestServer(TDacConnection& c, const MysqlServer& s, const std::string& database = "") {
  c.Server = s.host;
  c.Port = static_cast<int>(s.port);
  c.Username = s.user;
  c.Password = s.password;
  c.Database = database.empty() ? s.database : database;
}

// An open "MySQL" connection to the test server.
inline std::unique_ptr<TDacConnection> OpenTestMysql(const MysqlServer& s, const std::string& database = "") {
  RegisterMysqlProvider();
  auto c = CreateDacConnection("MySQL");
  ApplyTestServer(*c, s, database);
  c->Open();
  return c;
}

}  // namespace veltrastor::test
