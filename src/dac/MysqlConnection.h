// The "MySQL" provider of the data-access layer, over MariaDB Connector/C. Text always
// travels as utf8mb4 (the "UseUnicode" option is kept for the settings but changes nothing:
// the program's strings are UTF-8). A port with a server of "localhost" (or none) means TCP
// to 127.0.0.1, since the client library reads "localhost" as its default socket. Connect,
// read and write time-outs are set so that a dead server ends in an error, not a hang.
// Statements without parameters go over the text protocol and stream their rows
// (mysql_use_result); statements with ":name" parameters are prepared and their rows are
// fetched one by one from the server. One result may stream at a time per connection: a
// second statement while a result is still open raises an error naming both.
// Provider options: "UseUnicode", "Socket" (a Unix socket path), "LocalInfile" ("True"
// allows LOAD DATA LOCAL: the rows of the loader write executor, sent from memory; a request
// of the server for a file is refused, so that no file of this machine can be read by a
// server). One thread per connection.
// The server may be a host list, "host1:port1,host2:port2,..." (a host without a port takes
// the connection's port; "[v6 address]:port" for IPv6): Open tries the hosts in the list's
// order and connects to the first that answers (one that refuses is passed at once, one that
// is silent after the connect time-out, a Galera node that is not ready for use as well), so
// an Open after a lost connection goes on with the next host that is up (a Galera cluster's
// nodes, say). Describe then names the host of the session and the list; a failed Open names
// every host with its error.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dac/DacConnection.h"

typedef struct st_mysql MYSQL;
typedef struct st_mysql_stmt MYSQL_STMT;

namespace veltrastor {

class TMysqlQuery;

class TMysqlConnection : public TDacConnection {
 public:
  TMysqlConnection();
  ~TMysqlConnection() override;

  void Open() override;
  void Close() override;
  bool Connected() const override;
  bool Lost() const override { return mysql_ != nullptr && lost_; }
  bool Ping() override;
  void ChangeDatabase(const std::string& name) override;
  std::unique_ptr<TDacQuery> NewQuery() override;
  void StartTransaction() override;
  void Commit() override;
  void Rollback() override;
  bool InTransaction() const override { return inTransaction_; }
  // mysql_real_escape_string: follows the session's NO_BACKSLASH_ESCAPES mode. Without an
  // open connection the backslash form is used (the server default).
  std::string EscapeString(std::string_view text) const override;
  std::string ServerVersion() const override;
  // KILL QUERY for this session's id through a second connection made from the same settings
  // (connect and read time-outs of 3 seconds). Any thread.
  bool CancelRunning(std::string* error = nullptr) override;
  TSqlDialect ScriptDialect() const override { return {true, true, true}; }
  std::unique_ptr<TDacQuery> OpenMetadata(TDacMetaKind kind, const TDacRestrictions& restrictions) override;

  // While another thread uses the client handle (a writer sending a batch, a query runner),
  // every statement through this connection is refused with an error naming what holds it,
  // except those of the thread `user` (the one doing the work; none by default). Call both
  // while that thread runs no statement (before it starts, after it ended).
  void SetBusy(std::string what, std::thread::id user = {}) {
    busy_ = std::move(what);
    busyUser_ = user;
  }
  void ClearBusy() {
    busy_.clear();
    busyUser_ = {};
  }
  bool Busy() const { return !busy_.empty() && std::this_thread::get_id() != busyUser_; }

  // A Galera cluster node's bounds on one transaction's write set (wsrep_max_ws_rows and
  // wsrep_max_ws_size; 0: no bound). Both 0 when the server is no cluster node (wsrep off, or
  // a server without the wsrep variables). Other errors are raised with the statement.
  struct WriteSetLimits {
    int64_t Rows = 0;
    int64_t Bytes = 0;
  };
  WriteSetLimits ReadWriteSetLimits();

  // True when the server runs a prepared statement for a whole array of rows in one go
  // (MariaDB's bulk execution); false for MySQL servers and when closed.
  bool SupportsBulkExecution() const;
  // True when this session may send LOAD DATA LOCAL: the connection was opened with the
  // option "LocalInfile" and the server's @@local_infile is on. Asks the server once per Open.
  bool AllowsLocalInfile();
  // Puts back the answer to LOAD DATA LOCAL requests outside the program's own loads: a
  // refusal. (A loader installs its own handler for its statement and calls this after it.)
  void GuardLocalInfile();

  // The server's id of this session (CONNECTION_ID()); 0 when closed.
  unsigned long ThreadId() const;
  MYSQL* Handle() const { return mysql_; }
  // "host:port" of the session's server (from a host list, the host that answered); empty
  // before the first Open and after a failed one.
  const std::string& ConnectedHost() const { return connectedHost_; }
  // As the base for one host. For a host list: "host:port (host list LIST)" once connected
  // (the host of the latest session, also after it was lost), else "host list LIST".
  std::string Describe() const override;

  // Internal to the provider's queries.
  void AcquireStream(TMysqlQuery* query);
  void ReleaseStream(TMysqlQuery* query);
  [[noreturn]] void ThrowLastError(std::string_view sql);
  void RunText(const std::string& sql);

 private:
  // Statements whose close had to wait while another query's result was streaming.
  void DeferClose(MYSQL_STMT* stmt);
  void CloseDeferred();

  MYSQL* mysql_ = nullptr;
  std::string connectedHost_;
  unsigned generation_ = 0;  // counts Opens; statements of an earlier session are dead
  int localInfile_ = -1;     // AllowsLocalInfile of the current session; -1: not asked yet
  std::vector<MYSQL_STMT*> deferred_;
  bool lost_ = false;
  std::atomic<unsigned long> sessionId_{0};  // read by CancelRunning from other threads
  bool inTransaction_ = false;
  TMysqlQuery* streaming_ = nullptr;
  std::string busy_;
  std::thread::id busyUser_;
  friend class TMysqlQuery;
};

class TMysqlProvider : public TDacProvider {
 public:
  std::string ProviderName() const override { return "MySQL"; }
  std::unique_ptr<TDacConnection> CreateConnection() const override;
};

// A string literal's inside for a server with backslash escapes (the default), without a
// connection: NUL, CR, LF, backslash, quotes and Ctrl-Z escaped.
std::string EscapeWithBackslashes(std::string_view text);

// Makes the "MySQL" provider known to CreateDacConnection. Harmless when called again.
void RegisterMysqlProvider();

}  // namespace veltrastor
