// Every row posted to a write executor ends written, skipped (a duplicate key in Append or
// Replace) or rejected, and the counts say which, also when the server refuses a row for
// another unique key, when the connection dies and can not be re-established, and when a
// value is larger than the server accepts in one statement. Against the private test server;
// the outage is real (the session is killed and the server's address made unreachable).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "app/Log.h"
#include "app/MemoryLogAppender.h"
#include "writers/MysqlWriterFixture.h"

namespace veltrastor {
namespace {

using test::Row;
using test::RunResult;

// The 1-based row numbers a run rejected: row errors ("Row N, table ...") and rejected rows.
std::vector<int64_t> RejectedRowNumbers(const RunResult& r) {
  std::vector<int64_t> out;
  for (const auto& e : r.rowErrors)
    if (e.rfind("Row ", 0) == 0) out.push_back(StrToIntDef(e.substr(4, e.find(',') - 4), -1));
  for (const auto& x : r.rejected) out.push_back(x.Row + 1);
  std::sort(out.begin(), out.end());
  return out;
}

std::string Joined(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& x : v) s += x + "\n";
  return s;
}

// Keeps what the global logger says during a test.
class LogCapture {
 public:
  LogCapture() { TLog::Global().AddAppender(&mem_); }
  ~LogCapture() { TLog::Global().RemoveAppender(&mem_); }
  int Count(const std::string& text) const {
    return static_cast<int>(std::count_if(mem_.Lines().begin(), mem_.Lines().end(),
                                          [&](const std::string& l) { return l.find(text) != std::string::npos; }));
  }
  std::string Text() const { return mem_.GetText(); }

 private:
  TMemoryLogAppender mem_;
};

// A TCP port on 127.0.0.1 where nothing listens.
int ClosedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t len = sizeof a;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    if (fd >= 0) close(fd);
    return 9;
  }
  const int port = ntohs(a.sin_port);
  close(fd);
  return port;
}

struct ExecutorCase {
  std::string executor;  // empty: the writer's own choice
  std::string mode;
  std::string key;
};

void PrintTo(const ExecutorCase& c, std::ostream* os) {
  *os << (c.executor.empty() ? "(chosen)" : c.executor) << " " << c.mode << (c.key.empty() ? "" : " by " + c.key);
}

std::string CaseName(const testing::TestParamInfo<ExecutorCase>& info) {
  return (info.param.executor.empty() ? std::string("chosen") : info.param.executor) + "_" + info.param.mode;
}

class ExecutorFaults : public testing::TestWithParam<ExecutorCase>, protected test::MysqlWriterFixture {
 protected:
  void SetUp() override { SetUpServer(); }
  void TearDown() override { TearDownServer(); }
};

// -----------------------------------------------------------------------------------------
// Upsert by a key that is not unique: update, insert when nothing matched. An insert that
// collides with another unique key of the table is a rejected row, never a written one.

class UpsertByNonUniqueKey : public ExecutorFaults {};

TEST_P(UpsertByNonUniqueKey, AnInsertCollidingWithAnotherUniqueKeyIsRejected) {
  Create("id int primary key, name varchar(20), code varchar(10), unique key(code)");
  conn_->ExecSQL("insert into wt values (1,'ann','A1'),(2,'bob','B1')");
  auto s = Struct("Upsert", {"id", "name", "code"}, "name");
  const std::vector<Row> rows = {
      {"2", "bob", "B2"},  // 1: updates bob
      {"3", "cy", "C1"},   // 2: inserted
      {"4", "dan", "A1"},  // 3: no dan; the insert collides with ann's code
      {"1", "eve", "E1"},  // 4: no eve; the insert collides with ann's id
      {"5", "fay", "F1"},  // 5: inserted
  };
  RunResult r = RunRows(*s, rows, GetParam().executor);
  EXPECT_EQ(r.executor, "simple_upsert");
  EXPECT_EQ(RejectedRowNumbers(r), (std::vector<int64_t>{3, 4})) << Joined(r.rowErrors) << Joined(r.batchErrors);
  ASSERT_EQ(r.rowErrors.size(), 2u);
  EXPECT_NE(r.rowErrors[0].find("Duplicate entry 'A1'"), std::string::npos) << r.rowErrors[0];
  EXPECT_NE(r.rowErrors[1].find("Duplicate entry '1'"), std::string::npos) << r.rowErrors[1];
  EXPECT_EQ(r.counts.Written, 3);
  EXPECT_EQ(r.counts.Skipped, 0);
  EXPECT_EQ(r.counts.Rejected, 2);
  EXPECT_EQ(Select("select id,name,code from wt order by id"),
            (std::vector<Row>{{"1", "ann", "A1"}, {"2", "bob", "B2"}, {"3", "cy", "C1"}, {"5", "fay", "F1"}}));
}

INSTANTIATE_TEST_SUITE_P(Executors, UpsertByNonUniqueKey,
                         testing::Values(ExecutorCase{"", "Upsert", "name"}, ExecutorCase{"simple_upsert", "Upsert", "name"}),
                         CaseName);

// Update and Upsert by the primary key through every executor that writes them: a row whose
// new values collide with another row's unique key is rejected, the others are written.
class UpdateOrUpsertCollisions : public ExecutorFaults {};

TEST_P(UpdateOrUpsertCollisions, ARowCollidingWithAnotherUniqueKeyIsRejectedAndTheRestWritten) {
  Create("id int primary key, name varchar(20), code varchar(10), unique key(code)");
  conn_->ExecSQL("insert into wt values (1,'ann','A1'),(2,'bob','B1'),(3,'cy','C1')");
  auto s = Struct(GetParam().mode, {"id", "name", "code"}, GetParam().key);
  const std::vector<Row> rows = {
      {"2", "bob", "B2"},  // 1: written
      {"3", "cy", "A1"},   // 2: cy would take ann's code
      {"1", "ann", "A9"},  // 3: written
  };
  RunResult r = RunRows(*s, rows, GetParam().executor, TWriteLimits{2, 0});
  EXPECT_EQ(RejectedRowNumbers(r), (std::vector<int64_t>{2})) << Joined(r.rowErrors) << Joined(r.batchErrors);
  EXPECT_EQ(r.counts.Written, 2);
  EXPECT_EQ(r.counts.Skipped, 0);
  EXPECT_EQ(r.counts.Rejected, 1);
  EXPECT_EQ(Select("select id,name,code from wt order by id"),
            (std::vector<Row>{{"1", "ann", "A9"}, {"2", "bob", "B2"}, {"3", "cy", "C1"}}));
}

INSTANTIATE_TEST_SUITE_P(Executors, UpdateOrUpsertCollisions,
                         testing::Values(ExecutorCase{"values_array", "Update", "id"}, ExecutorCase{"one_by_one", "Update", "id"},
                                         ExecutorCase{"batch_operate", "Update", "id"}, ExecutorCase{"loader", "Update", "id"},
                                         ExecutorCase{"values_array", "Upsert", "id"}, ExecutorCase{"one_by_one", "Upsert", "id"},
                                         ExecutorCase{"batch_operate", "Upsert", "id"}, ExecutorCase{"loader", "Upsert", "id"},
                                         ExecutorCase{"simple_upsert", "Upsert", "id"}),
                         CaseName);

// -----------------------------------------------------------------------------------------
// The server goes away and can not be reached again: the run stops losing no row silently.

class ConnectionLost : public ExecutorFaults {};

TEST_P(ConnectionLost, RowsNotWrittenAreRejectedOnceAndTheRunStopsUntilTheNextStart) {
  Create("id int primary key, name varchar(20)");
  auto killer = test::ConnectWriterTarget(server_);
  auto* mysql = dynamic_cast<TMysqlConnection*>(conn_.get());
  ASSERT_NE(mysql, nullptr);
  const int closedPort = ClosedPort();
  const int64_t total = 60;

  LogCapture log;
  auto s = Struct(GetParam().mode, {"id", "name"}, GetParam().key);
  TMysqlWriter w;
  w.SetTableStruct(s.get());
  w.SetConnection(conn_.get());
  w.SetExecutorOverride(GetParam().executor);
  w.SetWriteLimits(TWriteLimits{10, 0});
  w.BeforeWork();
  std::vector<TRejectedRow> rejected;
  std::vector<std::string> otherErrors;
  int64_t firstLost = 0, lostRaises = 0;
  std::string firstMessage;
  for (int64_t i = 1; i <= total; ++i) {
    if (i == 25) {
      killer->ExecSQL("kill connection " + IntToStr(static_cast<int64_t>(mysql->ThreadId())));
      conn_->Port = closedPort;
    }
    try {
      w.BeginRow();
      w.SetValue(0, IntToStr(i));
      w.SetValue(1, "n" + IntToStr(i));
      w.Write();
      EXPECT_EQ(firstLost, 0) << "row " << i << " was taken after the connection was given up";
    } catch (const TConnectionLostError& e) {
      ++lostRaises;
      if (!firstLost) {
        firstLost = i;
        firstMessage = e.what();
        // The server is reachable again: an executor that tried again would write the rest.
        conn_->Port = static_cast<int>(server_.port);
      }
    } catch (const std::exception& e) {
      otherErrors.push_back(e.what());
    }
    for (auto& x : w.TakeRejectedRows()) rejected.push_back(std::move(x));
  }
  EXPECT_TRUE(otherErrors.empty()) << Joined(otherErrors);
  ASSERT_GT(firstLost, 0) << "the loss was never raised";
  EXPECT_EQ(lostRaises, total - firstLost + 1);  // every row from then on
  EXPECT_NE(firstMessage.find("`vt_test`.`wt`"), std::string::npos) << firstMessage;
  EXPECT_NE(firstMessage.find("127.0.0.1:" + IntToStr(closedPort)), std::string::npos) << firstMessage;
  EXPECT_NE(firstMessage.find("could not be re-established"), std::string::npos) << firstMessage;
  bool finishRaised = false;
  try {
    w.AfterWork();
  } catch (const TConnectionLostError&) {
    finishRaised = true;
  }
  EXPECT_TRUE(finishRaised);
  for (auto& x : w.TakeRejectedRows()) rejected.push_back(std::move(x));

  // Every row is in the table or rejected, never both, never neither; the counts agree.
  std::set<int64_t> seen;
  for (const auto& row : Select(*killer, "select id from wt")) seen.insert(StrToIntDef(row[0], 0));
  const int64_t inTable = static_cast<int64_t>(seen.size());
  for (const auto& x : rejected) {
    EXPECT_TRUE(seen.insert(x.Row + 1).second) << "row " << x.Row + 1 << " is rejected twice, or rejected and written";
    EXPECT_EQ(x.Values, (Row{IntToStr(x.Row + 1), "n" + IntToStr(x.Row + 1)}));
  }
  EXPECT_EQ(static_cast<int64_t>(seen.size()), total);
  EXPECT_EQ(w.Counts().Written, inTable);
  EXPECT_EQ(w.Counts().Rejected, static_cast<int64_t>(rejected.size()));
  EXPECT_EQ(w.Counts().Written + w.Counts().Rejected, total);
  EXPECT_LE(inTable, firstLost);

  // One line names the first rows lost; one more at the end sums up the rest.
  EXPECT_EQ(log.Count("Lost rows "), 1) << log.Text();
  EXPECT_EQ(log.Count("In all " + IntToStr(static_cast<int64_t>(rejected.size())) + " rows of table `vt_test`.`wt` were lost"), 1)
      << log.Text();

  // The next run's Start tries to reopen the connection once: unreachable, it fails...
  auto startNext = [&]() {
    auto ex = CreateWriteExecutor(GetParam().executor, w.SqlCreator().Mode(), false);
    ex->SetSqlCreator(&w.SqlCreator());
    ex->SetFieldNames({"id", "name"});
    ex->AttachConnection(conn_.get());
    ex->Start();
    return ex;
  };
  conn_->Port = closedPort;
  try {
    startNext();
    ADD_FAILURE() << "a run started without a connection";
  } catch (const TConnectionLostError& e) {
    EXPECT_EQ(e.Rows(), 0);
    EXPECT_NE(std::string(e.what()).find("could not be re-established"), std::string::npos) << e.what();
  }
  // ... reachable, it writes.
  conn_->Port = static_cast<int>(server_.port);
  auto ex = startNext();
  ex->SetValue(0, 0, "100");
  ex->SetValue(0, 1, "again");
  ex->PostRow(0);
  ex->Finish();
  EXPECT_EQ(ex->Counts().Written, 1);
  EXPECT_EQ(Select("select name from wt where id = 100"), (std::vector<Row>{{"again"}}));
}

const auto kEveryExecutor = testing::Values(
    ExecutorCase{"values_array", "Append", ""}, ExecutorCase{"one_by_one", "Append", ""},
    ExecutorCase{"batch_operate", "Append", ""}, ExecutorCase{"loader", "Append", ""},
    ExecutorCase{"simple_upsert", "Upsert", "id"});

INSTANTIATE_TEST_SUITE_P(Executors, ConnectionLost, kEveryExecutor, CaseName);

// -----------------------------------------------------------------------------------------
// Values larger than the server takes in one statement. The server's max_allowed_packet is
// lowered to 1 MiB for these tests (new sessions only; restored afterwards).

class OversizedValues : public ExecutorFaults {
 protected:
  static constexpr int64_t kPacket = 1024 * 1024;
  void SetUp() override {
    SetUpServer();
    if (!conn_) return;
    saved_ = Select("select @@global.max_allowed_packet")[0][0];
    conn_->ExecSQL("set global max_allowed_packet = " + IntToStr(kPacket));
    conn_->Close();
    conn_->Open();
    ASSERT_EQ(Select("select @@max_allowed_packet")[0][0], IntToStr(kPacket));
  }
  void TearDown() override {
    if (!conn_) return;
    if (!conn_->Connected()) conn_->Open();
    if (!saved_.empty()) conn_->ExecSQL("set global max_allowed_packet = " + saved_);
    TearDownServer();
  }
  std::string saved_;
};

TEST_P(OversizedValues, AreRefusedAloneBeforeSendingAndTheOtherRowsArrive) {
  Create("id int primary key, memo longtext, note longtext");
  auto s = Struct(GetParam().mode, {}, GetParam().key);
  const int64_t k = 1024;
  std::vector<Row> rows = {
      {"1", "small", "a"},
      {"2", test::Big(200 * k, 'b'), "b"},
      {"3", test::Big(200 * k, 'c'), "c"},       // rows 1 to 3 wait in the batch
      {"4", test::Big(1536 * k, 'd'), "d"},      // more than the server takes
      {"5", test::Big(700 * k, 'e'), "e"},       // fits, but not beside rows 1 to 3
      {"6", test::Big(600 * k, 'f'), test::Big(600 * k, 'g')},  // each value fits, the row does not
      {"7", "last", "z"},
  };
  RunResult r = RunRows(*s, rows, GetParam().executor, TWriteLimits{100, 0});
  EXPECT_TRUE(r.batchErrors.empty()) << Joined(r.batchErrors);
  EXPECT_TRUE(r.rejected.empty());
  ASSERT_EQ(r.rowErrors.size(), 2u) << Joined(r.rowErrors);
  EXPECT_EQ(r.rowErrors[0], "Row 4, table `vt_test`.`wt`: field memo holds 1572864 bytes, more than the 1048576 the server "
                            "accepts in one statement (max_allowed_packet)");
  EXPECT_EQ(r.rowErrors[1].rfind("Row 6, table `vt_test`.`wt`: field memo holds 614400 bytes; the row's statement would take ", 0),
            0u)
      << r.rowErrors[1];
  EXPECT_NE(r.rowErrors[1].find("the server accepts in one statement (max_allowed_packet)"), std::string::npos)
      << r.rowErrors[1];
  EXPECT_EQ(r.counts.Written, 5);
  EXPECT_EQ(r.counts.Rejected, 2);
  EXPECT_TRUE(conn_->Connected());
  EXPECT_EQ(Select("select id, length(memo), note from wt order by id"),
            (std::vector<Row>{{"1", "5", "a"},
                              {"2", IntToStr(200 * k), "b"},
                              {"3", IntToStr(200 * k), "c"},
                              {"5", IntToStr(700 * k), "e"},
                              {"7", "4", "z"}}));
}

INSTANTIATE_TEST_SUITE_P(Executors, OversizedValues, kEveryExecutor, CaseName);

}  // namespace
}  // namespace veltrastor
