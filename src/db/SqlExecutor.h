// Runs SQL scripts on a connection: TUniSqlExecutor splits the text into statements (quotes,
// comments and DELIMITER understood) and runs them in order, stopping at the first failure,
// which is raised as TSqlScriptError naming the statement, its line and the server's
// message. After a script on a "DBF" connection the connection is reopened so that its
// catalogue sees files made or dropped by the script. Borrows its connection; one thread.
#pragma once

#include <string>

#include "app/RttiUtil.h"

namespace veltrastor {

class TDacConnection;

class TSqlExecutor : public TObject {
 public:
  // True when every statement ran; a failing statement raises.
  virtual bool ExecuteSql(const std::string& script) = 0;
};

class TUniSqlExecutor : public TSqlExecutor {
 public:
  bool ExecuteSql(const std::string& script) override;
  void SetConnection(TDacConnection* connection) { connection_ = connection; }
  TDacConnection* GetConnection() const { return connection_; }

 private:
  TDacConnection* connection_ = nullptr;
  bool success_ = false;
};

}  // namespace veltrastor
