// Runs SQL scripts on a connection: TUniSqlExecutor splits the text into statements (quotes,
// comments and DELIMITER understood) and runs them in order, stopping at the first failure,
// which is raised as TSqlScriptError naming the statement, its line and the server's
// message. After a script on a "DBF" connection the connection is reopened so that its
// catalogue sees files made or dropped by the script. Borrows its connection; one thread.
//
// MaskSecrets is the one place that hides passwords in SQL text before it is logged or
// raised: the executor's own statement log and the errors it raises go through it, and so
// does every caller that logs a script or a statement.
#pragma once

#include <string>
#include <string_view>

#include "app/RttiUtil.h"

namespace veltrastor {

class TDacConnection;

// `sql` with the content of every string literal that holds a secret replaced by "***":
// the literal after IDENTIFIED BY [PASSWORD], IDENTIFIED VIA|WITH <plugin> USING|BY|AS,
// PASSWORD(, PASSWORD =, and PASSWORD FOR <user> = (so also MASTER_PASSWORD = ...). Keywords
// in any case, single- or double-quoted literals (backslash escapes and doubled quotes
// understood), any blanks and line breaks between the parts. An unterminated literal is
// masked to the end of the text. Linear in the length of the text.
std::string MaskSecrets(std::string_view sql);

class TSqlExecutor : public TObject {
 public:
  // True when every statement ran; a failing statement raises.
  virtual bool ExecuteSql(const std::string& script) = 0;
};

class TUniSqlExecutor : public TSqlExecutor {
 public:
  // Logs the script (debug, secrets masked); a failing statement raises TSqlScriptError
  // whose text has its secrets masked.
  bool ExecuteSql(const std::string& script) override;
  void SetConnection(TDacConnection* connection) { connection_ = connection; }
  TDacConnection* GetConnection() const { return connection_; }

 private:
  TDacConnection* connection_ = nullptr;
  bool success_ = false;
};

}  // namespace veltrastor
