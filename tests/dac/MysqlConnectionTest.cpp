// The "MySQL" provider against the private test server.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "dac/MysqlConnection.h"
#include "dac/SqlScript.h"
#include "platform/Errors.h"
#include "support/MysqlTestSupport.h"
#include "support/TestSupport.h"

using namespace veltrastor;
using veltrastor::test::MysqlServer;

namespace {

// Runs TMysqlConnection against the test server: connecting and its failure messages, parameter
// binding, streamed results, literal quoting, the statement log, transactions, lost sessions, host
// lists, scripts, metadata, the busy guard and local infile. Connect opens a connection through
// ApplyTestServer, and One runs a query that should yield a row and returns its first column as
// text, "NULL" for a null. Tests that need the server begin with VELTRASTOR_REQUIRE_MYSQL. Tables
// are dropped if they exist before being created, so a leftover from an earlier run does no harm.
std::unique_ptr<TMysqlConnection> Connect(const MysqlServer& s, const std::string& database = "") {
  auto c = std::make_unique<TMysqlConnection>();
  veltrastor::test::ApplyTestServer(*c, s, database);
  c->Open();
  return c;
}

// The query is closed before returning because a connection still reading a result refuses further
// statements, as the streaming test shows.
std::string One(TDacConnection& c, const std::string& sql) {
  auto q = c.NewQuery();
  q->SetSQL(sql);
  q->Open();
  EXPECT_TRUE(q->Next()) << sql;
  std::string v = q->IsNull(0) ? "NULL" : q->AsString(0);
  q->Close();
  return v;
}

}  // namespace

TEST(MysqlConnection, ProviderIsFoundByName) {
  // The provider must be registered before CreateDacConnection can find "MySQL"; an unregistered
  // name such as "Oracle" raises Error.
  RegisterMysqlProvider();
  auto c = CreateDacConnection("MySQL");
  EXPECT_EQ(c->ProviderName(), "MySQL");
  EXPECT_EQ(DacProviderClassName("MySQL"), "MySQLUniProvider.TMySQLUniProvider");
  // Class names are composed for any kind, even one with no provider registered here.
  EXPECT_EQ(DacProviderClassName("Dbf"), "DBFUniProvider.TDBFUniProvider");
  EXPECT_THROW(CreateDacConnection("Oracle"), Error);
}

TEST(MysqlConnection, ConnectFailuresNameTheServerAndTheCause) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  {
    TMysqlConnection c;
    c.Server = server.host;
    c.Port = static_cast<int>(server.port);
    c.Username = server.user;
    c.Password = "wrong";
    try {
      c.Open();
      FAIL() << "a wrong password connected";
    } catch (const DatabaseError& e) {
      std::string m = e.what();
      EXPECT_NE(m.find("Can not connect to MySQL server " + server.host + ":" + std::to_string(server.port) +
                       " as user '" + server.user + "'"),
                std::string::npos)
          << m;
      // The message joins the program's own text, naming host, port and user, with the server's
      // reason.
      EXPECT_NE(m.find("Access denied"), std::string::npos) << m;
    }
    // A failed Open leaves the connection closed.
    EXPECT_FALSE(c.Connected());
  }
  {
    // A closed port: find one by binding and releasing it.
    TMysqlConnection c;
    c.Server = "127.0.0.1";
    c.Port = 1;  // privileged, nothing listens there in the test environment
    c.Username = server.user;
    c.Password = server.password;
    c.ConnectTimeout = 3;
    auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(c.Open(), DatabaseError);
    // With ConnectTimeout at 3 seconds, the 30-second bound shows a port with nobody listening
    // fails quickly instead of hanging.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  }
}

TEST(MysqlConnection, LocalhostWithPortGoesOverTcp) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  TMysqlConnection c;
  c.Server = "localhost";
  c.Port = static_cast<int>(server.port);
  c.Username = server.user;
  c.Password = server.password;
  c.Open();
  EXPECT_TRUE(c.Connected());
  // With a port given, "localhost" must reach the test server; the client character set the
  // connection sets is utf8mb4.
  EXPECT_EQ(One(c, "select @@character_set_client"), "utf8mb4");
}

TEST(MysqlConnection, ParametersBindByPositionAndCarryAnyBytes) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  auto c = Connect(server);
  c->ExecSQL("drop table if exists dac_params");
  c->ExecSQL("create table dac_params (id int primary key, t text, b blob, d double, n int)");
  // A parameter value with quotes, comment markers, backslash and backtick arrives unchanged, and
  // the table survives.
  const std::string evil = "x'); drop table dac_params; -- \\ \" `";
  // The explicit length keeps the NUL byte and everything after it.
  const std::string binary("a\0b\xff\x01'", 6);
  const std::string longText(5000, 'L');
  TDacParams p;
  p["id"] = TDacValue::Int(1);
  p["t"] = TDacValue::Text(evil);
  p["b"] = TDacValue::Bytes(binary);
  p["d"] = TDacValue::Float(2.5);
  p["n"] = TDacValue::Null();
  // ExecSQL returns the number of affected rows.
  EXPECT_EQ(c->ExecSQL("insert into dac_params values (:id, :t, :b, :d, :n)", p), 1);
  // The map is reused; only id and t change for the second row.
  p["id"] = TDacValue::Int(2);
  p["t"] = TDacValue::Text(longText);
  EXPECT_EQ(c->ExecSQL("insert into dac_params values (:id, :t, :b, :d, :n)", p), 1);

  auto q = c->NewQuery();
  // One name can appear several times, and each use gets the value: :id + :id gives 4, and id <= 2
  // keeps both rows.
  q->SetSQL("select id, t, b, d, n, :id + :id as twice from dac_params where id <= :id order by id");
  q->Params()["id"] = TDacValue::Int(2);
  q->Open();
  ASSERT_EQ(q->FieldCount(), 6);
  // A text column is reported as Memo and a blob as Blob.
  EXPECT_EQ(q->Field(1).DataType, TDacDataType::Memo);
  EXPECT_EQ(q->Field(2).DataType, TDacDataType::Blob);
  ASSERT_TRUE(q->Next());
  EXPECT_EQ(q->AsString(1), evil);
  EXPECT_EQ(q->AsString(2), binary);
  EXPECT_EQ(q->AsString(3), "2.5");
  EXPECT_TRUE(q->IsNull(4));
  EXPECT_EQ(q->AsString(5), "4");
  ASSERT_TRUE(q->Next());
  EXPECT_EQ(q->AsString(1), longText);  // longer than the first fetch buffer
  EXPECT_FALSE(q->Next());
  EXPECT_EQ(One(*c, "select count(*) from dac_params"), "2");
}

TEST(MysqlConnection, TextProtocolStreamsRowsAndRefusesASecondStatementMeanwhile) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  auto c = Connect(server);
  auto q = c->NewQuery();
  // A large result is read row by row, so the connection stays busy with it after the first Next.
  q->SetSQL("select seq from seq_1_to_100000");
  q->Open();
  ASSERT_TRUE(q->Next());
  EXPECT_EQ(q->AsString(0), "1");
  auto other = c->NewQuery();
  other->SetSQL("select 1");
  try {
    other->Open();
    FAIL();
  } catch (const DatabaseError& e) {
    // The refusal quotes the statement still holding the connection.
    EXPECT_NE(std::string(e.what()).find("is still reading the result of: select seq from seq_1_to_100000"),
              std::string::npos);
  }
  q->Close();  // reads the rest and frees the connection
  EXPECT_EQ(One(*c, "select 7"), "7");
}

TEST(MysqlConnection, EscapingFollowsTheSessionSqlMode) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  auto c = Connect(server);
  // The explicit length keeps the NUL; the text also holds a quote, a backslash, a double quote
  // and a newline.
  const std::string nasty("O'Brien\\x\"\n\0end", 15);
  for (const char* mode : {"''", "'NO_BACKSLASH_ESCAPES'"}) {
    c->ExecSQL(std::string("set session sql_mode = ") + mode);
    auto q = c->NewQuery();
    q->SetParamCheck(false);
    q->SetSQL("select " + c->QuoteLiteral(nasty));
    q->Open();
    ASSERT_TRUE(q->Next()) << mode;
    // The same bytes come back under both modes, so QuoteLiteral must follow the session's current
    // sql_mode.
    EXPECT_EQ(q->AsString(0), nasty) << mode;
  }
}

TEST(MysqlConnection, StatementLogSeesEverySqlText) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  auto c = Connect(server);
  std::vector<std::string> seen;
  // The callback sees each SQL text as given, including the transaction statements. The
  // parameterized statement is logged with ":v", not the bound value.
  c->SetStatementLog([&](std::string_view sql) { seen.emplace_back(sql); });
  c->StartTransaction();
  TDacParams p;
  p["v"] = TDacValue::Int(3);
  c->ExecSQL("select :v", p);
  c->Rollback();
  EXPECT_EQ(seen, (std::vector<std::string>{"START TRANSACTION", "select :v", "ROLLBACK"}));
}

TEST(MysqlConnection, RollbackUndoesAndCommitKeeps) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  auto c = Connect(server);
  c->ExecSQL("drop table if exists dac_tx");
  // InnoDB is used because a rollback can only undo inserts in a transactional engine.
  c->ExecSQL("create table dac_tx (id int) engine=InnoDB");
  c->StartTransaction();
  c->ExecSQL("insert into dac_tx values (1)");
  EXPECT_TRUE(c->InTransaction());
  c->Rollback();
  EXPECT_EQ(One(*c, "select count(*) from dac_tx"), "0");
  c->StartTransaction();
  c->ExecSQL("insert into dac_tx values (2)");
  c->Commit();
  auto other = Connect(server);
  // A second connection sees the committed row, so the commit reached the server.
  EXPECT_EQ(One(*other, "select count(*) from dac_tx"), "1");
}

TEST(MysqlConnection, ServerGoneMidSessionIsAnErrorNamingTheServer) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  auto victim = Connect(server);
  auto killer = Connect(server);
  // The killer ends the victim's session on the server, and the short sleep lets the kill take
  // effect first.
  killer->ExecSQL("KILL " + std::to_string(victim->ThreadId()));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  try {
    One(*victim, "select 1");
    FAIL() << "a killed connection answered";
  } catch (const DatabaseError& e) {
    std::string m = e.what();
    // The message starts with the failed SQL and CR LF, and names the server in parentheses.
    EXPECT_EQ(m.rfind("select 1\r\n", 0), 0u) << m;
    EXPECT_NE(m.find("(MySQL server " + server.host + ":" + std::to_string(server.port) + ")"), std::string::npos) << m;
  }
  // After the lost session the connection counts as closed and Ping fails; Open connects again.
  EXPECT_FALSE(victim->Connected());
  EXPECT_FALSE(victim->Ping());
  victim->Open();
  EXPECT_EQ(One(*victim, "select 5"), "5");
}

// A host list ("host:port,host:port", the form a Galera cluster's nodes are given in): the
// session goes to the first host that answers, and messages name that host and the list.
TEST(MysqlConnection, HostListConnectsToTheFirstHostThatAnswersAndNamesIt) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  const std::string up = "127.0.0.1:" + std::to_string(server.port);
  // A host that takes the TCP connection but never greets, as a hung machine would.
  const int silentSocket = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(silentSocket, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(bind(silentSocket, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(silentSocket, 8), 0);
  ASSERT_EQ(getsockname(silentSocket, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const std::string silent = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  struct Case {
    std::string servers;
    bool connects;
    // described is the connected host followed by the whole list in parentheses, or only the list
    // when no host answered. The list is repeated verbatim, including the space after a comma.
    std::string described;  // Describe() after the attempt
  } cases[] = {
      {"127.0.0.1:1," + up, true, up + " (host list 127.0.0.1:1," + up + ")"},
      {up + ",127.0.0.1:1", true, up + " (host list " + up + ",127.0.0.1:1)"},
      {silent + ", " + up, true, up + " (host list " + silent + ", " + up + ")"},
      {"127.0.0.1:1,127.0.0.1:2", false, "host list 127.0.0.1:1,127.0.0.1:2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.servers);
    TMysqlConnection conn;
    conn.Server = c.servers;
    conn.Port = 3306;  // for hosts of the list without a port: none here
    conn.Username = server.user;
    conn.Password = server.password;
    // The 2-second timeout lets the silent host give up so the next host in the list is tried.
    conn.ConnectTimeout = 2;
    if (c.connects) {
      conn.Open();
      EXPECT_EQ(conn.ConnectedHost(), up);
      EXPECT_EQ(One(conn, "select @@port"), std::to_string(server.port));
    } else {
      try {
        conn.Open();
        FAIL() << "connected to a list of closed ports";
      } catch (const DatabaseError& e) {
        const std::string m = e.what();
        // The message starts with the description; each host then follows with its own error, the
        // first after ": " and the next after "; ".
        EXPECT_EQ(m.rfind("Can not connect to MySQL server " + c.described + " as user", 0), 0u) << m;
        // Every host is named with its own error.
        EXPECT_NE(m.find(": 127.0.0.1:1: "), std::string::npos) << m;
        EXPECT_NE(m.find("; 127.0.0.1:2: "), std::string::npos) << m;
      }
      // After a failed Open no host is recorded.
      EXPECT_EQ(conn.ConnectedHost(), "");
    }
    EXPECT_EQ(conn.Describe(), c.described);
  }
  close(silentSocket);
  {
    TMysqlConnection conn;
    conn.Server = "127.0.0.1:1,127.0.0.1:port";
    try {
      conn.Open();
      FAIL() << "a host list with a bad port connected";
    } catch (const DatabaseError& e) {
      // A list entry whose port is not a number is reported by its text.
      EXPECT_NE(std::string(e.what()).find("\"127.0.0.1:port\" has no valid port"), std::string::npos) << e.what();
    }
  }
  // A session of the list that is lost names its host; opening again goes on.
  TMysqlConnection conn;
  conn.Server = "127.0.0.1:1," + up;
  conn.Username = server.user;
  conn.Password = server.password;
  conn.Open();
  auto killer = Connect(server);
  killer->ExecSQL("KILL " + std::to_string(conn.ThreadId()));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  try {
    One(conn, "select 1");
    FAIL() << "a killed connection answered";
  } catch (const DatabaseError& e) {
    // A lost session opened through a list names both the host it used and the list.
    EXPECT_NE(std::string(e.what()).find("(MySQL server " + up + " (host list 127.0.0.1:1," + up + "))"),
              std::string::npos)
        << e.what();
  }
  conn.Open();
  EXPECT_EQ(One(conn, "select 5"), "5");
  // A server that is no Galera cluster node bounds no write set.
  const TMysqlConnection::WriteSetLimits limits = conn.ReadWriteSetLimits();
  EXPECT_EQ(limits.Rows, 0);
  EXPECT_EQ(limits.Bytes, 0);
}

TEST(MysqlConnection, ScriptRunsAndReportsTheFailingStatement) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  auto c = Connect(server);
  TDacScript script(*c);
  const char* ok =
      "drop table if exists dac_script;\n"
      "create table dac_script (id int, s varchar(20));\n"
      "insert into dac_script values (1, 'a;b'), (2, 'it''s');\n"
      "drop procedure if exists dac_proc;\n"
      "DELIMITER $$\n"
      "create procedure dac_proc() begin insert into dac_script values (3, 'c'); select 1; end$$\n"
      "DELIMITER ;\n"
      "call dac_proc();\n"
      "select * from dac_script;\n";
  // Seven statements run: drop, create, insert, drop procedure, create procedure, call and select.
  // The DELIMITER lines only switch the terminator, and the ';' inside 'a;b' does not split.
  EXPECT_EQ(script.Execute(ok), 7);
  EXPECT_EQ(One(*c, "select count(*) from dac_script"), "3");
  try {
    script.Execute("insert into dac_script values (4, 'd');\n\nselec oops;\ninsert into dac_script values (5, 'e');");
    FAIL();
  } catch (const TSqlScriptError& e) {
    EXPECT_EQ(e.StatementIndex(), 1);
    EXPECT_EQ(e.Line(), 3);
    std::string m = e.what();
    EXPECT_EQ(m.rfind("Statement 2 (line 3) of the script failed: selec oops\r\n", 0), 0u) << m;
    EXPECT_NE(e.ServerMessage().find("SQL syntax"), std::string::npos);
  }
  // 3 rows from before plus the first insert of the failing script make 4.
  EXPECT_EQ(One(*c, "select count(*) from dac_script"), "4");  // the statement after the failure did not run
}

TEST(MysqlConnection, MetadataTakesNamesAsData) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  auto c = Connect(server);
  c->ExecSQL("drop table if exists `dac_meta`");
  c->ExecSQL("create table `dac_meta` (id int primary key, name varchar(10) not null default 'x', unique key u (name))");
  TDacRestrictions r;
  // The restriction is used as data, so a name with quotes and "or" matches no table instead of
  // widening the query.
  r["TABLE_NAME"] = "dac_meta";
  auto q = c->OpenMetadata(TDacMetaKind::Columns, r);
  std::vector<std::string> cols;
  while (q->Next()) cols.push_back(q->AsString("COLUMN_NAME") + ":" + q->AsString("DATA_TYPE") + ":" + q->AsString("NULLABLE"));
  EXPECT_EQ(cols, (std::vector<std::string>{"id:int:0", "name:varchar:0"}));
  r["TABLE_NAME"] = "dac_meta' or '1'='1";
  q = c->OpenMetadata(TDacMetaKind::Columns, r);
  EXPECT_FALSE(q->Next());
  r["TABLE_NAME"] = "dac_meta";
  q = c->OpenMetadata(TDacMetaKind::Indexes, r);
  std::vector<std::string> idx;
  while (q->Next()) idx.push_back(q->AsString("INDEX_NAME") + ":" + q->AsString("UNIQUE"));
  // The primary key and the unique key u both report UNIQUE as 1.
  EXPECT_EQ(idx, (std::vector<std::string>{"PRIMARY:1", "u:1"}));
}

namespace {

TEST(MysqlConnection, ABusyConnectionRefusesStatementsNamingWhatHoldsIt) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  auto c = Connect(server);
  // While busy, every statement raises with the reason given here, and ClearBusy lifts the block
  // for the same query.
  c->SetBusy("sending a batch of table `t`");
  auto q = c->NewQuery();
  q->SetSQL("select 1");
  try {
    q->Open();
    FAIL() << "a busy connection ran a statement";
  } catch (const veltrastor::DatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("is busy sending a batch of table `t`"), std::string::npos) << e.what();
  }
  c->ClearBusy();
  q->Open();
  EXPECT_TRUE(q->Next());
}

}  // namespace

// A connection that allows LOAD DATA LOCAL answers only the program's own loads: a statement
// that makes the server ask for a file of this machine is refused and reads nothing. Bulk
// execution and local infile are told as the server and the connection allow them.
TEST(MysqlConnection, LocalInfileSendsNoFileAndTheServersAbilitiesAreTold) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  veltrastor::test::TempDir dir;
  const std::string file = dir.File("secret.txt");
  veltrastor::test::WriteWholeFile(file, "secret\n");
  auto plain = Connect(server, server.database);
  EXPECT_TRUE(plain->SupportsBulkExecution());  // the test server is MariaDB
  // Local infile is off unless the option is set.
  EXPECT_FALSE(plain->AllowsLocalInfile());
  auto c = std::make_unique<TMysqlConnection>();
  veltrastor::test::ApplyTestServer(*c, server, server.database);
  // The option is set before Open so the connection is made with local infile allowed.
  c->SetOption("LocalInfile", "True");
  c->Open();
  EXPECT_TRUE(c->AllowsLocalInfile());
  c->ExecSQL("drop table if exists li_guard");
  c->ExecSQL("create table li_guard (t varchar(20))");
  // A statement that makes the server ask for a local file raises. The guard table stays empty, as
  // seen from the other connection.
  EXPECT_THROW(c->ExecSQL("load data local infile '" + file + "' into table li_guard"), DatabaseError);
  EXPECT_EQ(One(*plain, "select count(*) from li_guard"), "0");
  plain->ExecSQL("drop table li_guard");
}
