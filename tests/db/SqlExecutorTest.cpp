// Secrets in SQL text: the one masking function over every form a password takes in MySQL
// and MariaDB statements, and the SQL executor's statement log and raised errors, which must
// never repeat a password.
#include <gtest/gtest.h>

#include "app/Log.h"
#include "app/MemoryLogAppender.h"
#include "dac/DacConnection.h"
#include "dac/SqlScript.h"
#include "db/DBObjectFactory.h"
#include "db/DbTestSupport.h"
#include "db/SqlExecutor.h"

namespace veltrastor {
namespace {

TEST(MaskSecrets, EveryFormOfAPasswordInAnyCaseAndLayout) {
  struct Case {
    const char* sql;
    const char* masked;
  } cases[] = {
      {"create user a identified by 'hunter2';", "create user a identified by '***';"},
      {"CREATE USER a IDENTIFIED BY \"hunter2\"", "CREATE USER a IDENTIFIED BY \"***\""},
      {"create user a\r\n  identified\n\tby\r\n'hunter2'", "create user a\r\n  identified\n\tby\r\n'***'"},
      {"alter user a identified by password '*ABCDEF'", "alter user a identified by password '***'"},
      {"create user a identified via ed25519 using password('hunter2')",
       "create user a identified via ed25519 using password('***')"},
      {"create user a identified via mysql_native_password using '*ABCDEF'",
       "create user a identified via mysql_native_password using '***'"},
      {"create user a identified with mysql_native_password by 'hunter2'",
       "create user a identified with mysql_native_password by '***'"},
      {"select PassWord( 'hunter2' )", "select PassWord( '***' )"},
      {"set password = 'hunter2'", "set password = '***'"},
      {"SET PASSWORD=\"hunter2\"", "SET PASSWORD=\"***\""},
      {"set password = password('hunter2')", "set password = password('***')"},
      {"set password for 'bob'@'%' = 'hunter2'", "set password for 'bob'@'%' = '***'"},
      {"change master to master_password='hunter2', master_user='r'",
       "change master to master_password='***', master_user='r'"},
      // Escapes and doubled quotes stay inside the literal.
      {"identified by 'it''s \\'x\\' hunter2' ; select 1", "identified by '***' ; select 1"},
      // An unterminated literal is masked to the end.
      {"identified by 'hunter2\nselect 1", "identified by '***"},
      // Two secrets in one text; text without secrets is unchanged.
      {"identified by 'a1'; identified by 'b2';", "identified by '***'; identified by '***';"},
      {"select name, passwords from t where identifiedby = 'x'", "select name, passwords from t where identifiedby = 'x'"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskSecrets(c.sql), c.masked) << c.sql;
}

TEST(SqlExecutor, NeitherTheStatementLogNorTheErrorRepeatsAPassword) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  auto conn = test::OpenMysql(server);
  auto exec = TDBObjectFactory::CreateSqlExecutor(conn.get());
  TMemoryLogAppender seen(0);
  seen.SetDebugLevel();
  TLog::Global().AddAppender(&seen);
  // The server refuses the statement (a syntax error after the secret), so the error names it.
  const std::string script = "select 1;\ncreate user 'vt_mask'@'localhost' identified by 'hunter2' bogus;\n";
  std::string message, serverMessage;
  try {
    exec->ExecuteSql(script);
    ADD_FAILURE() << "the statement ran";
  } catch (const TSqlScriptError& e) {
    message = e.what();
    serverMessage = e.ServerMessage();
    EXPECT_EQ(e.StatementIndex(), 1);
    EXPECT_EQ(e.Line(), 2);
  }
  TLog::Global().RemoveAppender(&seen);
  EXPECT_NE(message.find("identified by '***' bogus"), std::string::npos) << message;
  EXPECT_EQ(message.find("hunter2"), std::string::npos) << message;
  EXPECT_EQ(serverMessage.find("hunter2"), std::string::npos) << serverMessage;
  EXPECT_NE(seen.GetText().find("identified by '***'"), std::string::npos) << seen.GetText();
  EXPECT_EQ(seen.GetText().find("hunter2"), std::string::npos) << seen.GetText();
}

}  // namespace
}  // namespace veltrastor
