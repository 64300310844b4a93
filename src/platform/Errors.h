// The program's exception types. Every error carries the English text the user sees; the
// text names what failed and where (file, table, row, field, server) so that nothing has to
// be added on the way up. Plain values; safe to copy between threads.
#pragma once

#include <stdexcept>
#include <string>

namespace veltrastor {

// Base of every error the program raises on purpose.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file or folder could not be opened, read, written or created.
class IoError : public Error {
 public:
  using Error::Error;
};

// A file's content is not what its format says (bad header, pointer past the end, ...).
class FormatError : public Error {
 public:
  using Error::Error;
};

// A database reported a failure. The text is the SQL text, CR LF and the server's message.
class DatabaseError : public Error {
 public:
  DatabaseError(const std::string& message, unsigned serverCode = 0)
      : Error(message), serverCode_(serverCode) {}
  unsigned ServerCode() const { return serverCode_; }

 private:
  unsigned serverCode_;
};

// An object made by qualified class name is not of the class the caller expects.
class CastError : public Error {
 public:
  using Error::Error;
};

// Ends an operation without a report: caught at the top and never shown or logged as a failure.
class SilentAbort : public std::exception {
 public:
  const char* what() const noexcept override { return "Operation aborted"; }
};

}  // namespace veltrastor
