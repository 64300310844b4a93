// SQL scripts: splitting a text into statements and running them one by one on a
// connection. The splitter knows string literals ('...', "..."), quoted names (`...`, [...]),
// comments (-- and /* */, and # where the dialect has it) and the client's "DELIMITER xx"
// command, so a delimiter inside any of them does not end a statement. MySQL's executable
// comments (/*! ... */) stay in the statement. Pure functions plus a runner that borrows
// the connection; one thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dac/DacConnection.h"
#include "platform/Errors.h"

namespace veltrastor {

struct TSqlStatement {
  std::string Text;  // without its delimiter and without leading comments and blanks
  int Line = 1;      // the script line its text starts on (1-based)
};

std::vector<TSqlStatement> SplitSqlScript(std::string_view script, const TSqlDialect& dialect);

// A statement of a script failed. The text names the statement's number and line, then the
// SQL text, CR LF and the server's message.
class TSqlScriptError : public DatabaseError {
 public:
  TSqlScriptError(const std::string& message, unsigned code, int statementIndex, int line,
                  std::string serverMessage)
      : DatabaseError(message, code), statementIndex_(statementIndex), line_(line),
        serverMessage_(std::move(serverMessage)) {}
  int StatementIndex() const { return statementIndex_; }  // 0-based
  int Line() const { return line_; }
  const std::string& ServerMessage() const { return serverMessage_; }

 private:
  int statementIndex_;
  int line_;
  std::string serverMessage_;
};

// Runs scripts on a borrowed connection, statement by statement, stopping at the first
// failure (raised as TSqlScriptError). Results of statements are read and discarded.
class TDacScript {
 public:
  explicit TDacScript(TDacConnection& connection) : connection_(connection) {}
  // Called before each statement runs (index, statement).
  std::function<void(int, const TSqlStatement&)> BeforeStatement;
  // Returns the number of statements run.
  int Execute(std::string_view script);

 private:
  TDacConnection& connection_;
};

}  // namespace veltrastor
