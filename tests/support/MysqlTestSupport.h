// Connections to the private test server for the test programs that link the data-access
// layer (header only, so the shared support library stays free of it).
#pragma once

#include <memory>
#include <string>
#include <vector>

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

// Every row `sql` returns on `c`, each row's values joined by `separator`, NULL written as
// `nullText`. The text is sent as it is (no parameter names looked for).
inline std::vector<std::string> QueryRows(TDacConnection& c, const std::string& sql,
                                          const std::string& separator, const std::string& nullText) {
  auto q = c.NewQuery();
  q->SetParamCheck(false);
  q->SetSQL(sql);
  q->Open();
  std::vector<std::string> out;
  while (q->Next()) {
    std::string row;
    for (int i = 0; i < q->FieldCount(); ++i) {
      if (i) row += separator;
      row += q->IsNull(i) ? nullText : q->AsString(i);
    }
    out.push_back(std::move(row));
  }
  q->Close();
  return out;
}

}  // namespace veltrastor::test
