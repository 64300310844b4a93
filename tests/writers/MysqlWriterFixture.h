// What the MySQL writer tests share: a connection to the private test server, a table "wt"
// made per test, structures filled from it as the target options fill them, and a run of rows
// through a writer the way the row loop drives it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dac/DacConnection.h"
#include "dac/MysqlConnection.h"
#include "db/DBDictionary.h"
#include "db/DBObjectFactory.h"
#include "db/MysqlClassInit.h"
#include "io/writers/MysqlWriter.h"
#include "io/writers/NullValue.h"
#include "platform/Errors.h"
#include "platform/Text.h"
#include "schema/TableStruct.h"
#include "support/MysqlTestSupport.h"
#include "support/TestSupport.h"

namespace veltrastor::test {

using Row = std::vector<std::string>;
inline const char* const kNull = "<null>";
// In the rows a test writes: a NULL from the source (not the text "<null>").
inline const std::string kNullIn = "\x01null-from-source";

inline std::unique_ptr<TDacConnection> ConnectWriterTarget(const MysqlServer& s) {
  RegisterMysqlDBClasses();
  auto c = CreateDacConnection("MySQL");
  ApplyTestServer(*c, s);
  c->SetOption("LocalInfile", "True");
  c->Open();
  return c;
}

// What a run of the writer gave: counts, row errors as the row loop sees them, rejected rows.
struct RunResult {
  TWriteCounts counts;
  std::vector<std::string> rowErrors;        // errors of single rows (SetValue/Write)
  std::vector<std::string> batchErrors;      // errors that name rejected rows of a batch
  std::vector<TRejectedRow> rejected;        // every rejected row with its values
  std::string executor;
};

inline std::string Big(size_t n, char seed) {
  std::string s(n, 'x');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + static_cast<size_t>(seed)) % 26);
  return s;
}

class MysqlWriterFixture {
 protected:
  // Connects and drops "wt"; false (with a failure recorded) when the server is missing.
  void SetUpServer() {
    VELTRASTOR_REQUIRE_MYSQL(server);
    server_ = server;
    conn_ = ConnectWriterTarget(server_);
    dict_ = TDBObjectFactory::CreateDictionary(conn_.get());
    conn_->ExecSQL("drop table if exists wt");
  }
  void TearDownServer() {
    if (conn_ && conn_->Connected()) conn_->ExecSQL("drop table if exists wt");
  }

  void Create(const std::string& columns) { conn_->ExecSQL("create table wt (" + columns + ")"); }

  // Fills the structure from the table, as the target options do.
  std::unique_ptr<TDBTableStruct> Struct(const std::string& loadType, const std::vector<std::string>& fields,
                                         const std::string& key = "") {
    auto s = std::make_unique<TDBTableStruct>();
    s->SetDatabase("Mysql", dict_.get());
    s->SchemaName = server_.database;
    s->TableName = "wt";
    s->FillStruct();
    s->LoadType = loadType;
    s->UpdateKey = key;
    if (!fields.empty()) s->SetSelectedFieldNames(StringList(fields));
    return s;
  }

  // Runs rows through a writer the way the row loop does.
  RunResult RunRows(TDBTableStruct& s, const std::vector<Row>& rows, const std::string& executor = "",
                TWriteLimits limits = {}) {
    TMysqlWriter w;
    w.SetTableStruct(&s);
    w.SetConnection(conn_.get());
    if (!executor.empty()) w.SetExecutorOverride(executor);
    w.SetWriteLimits(limits);
    RunResult r;
    w.BeforeWork();
    r.executor = w.Executor()->Name();
    for (const auto& row : rows) {
      try {
        w.BeginRow();
        for (size_t i = 0; i < row.size(); ++i)
          w.SetValue(static_cast<int>(i), row[i] == kNullIn ? NullValue() : std::string_view(row[i]));
        w.Write();
      } catch (const TRowsRejectedError& e) {
        r.batchErrors.push_back(e.what());
      } catch (const std::exception& e) {
        r.rowErrors.push_back(e.what());
      }
      for (auto& x : w.TakeRejectedRows()) r.rejected.push_back(std::move(x));
    }
    try {
      w.AfterWork();
    } catch (const TRowsRejectedError& e) {
      r.batchErrors.push_back(e.what());
    }
    for (auto& x : w.TakeRejectedRows()) r.rejected.push_back(std::move(x));
    r.counts = w.Counts();
    return r;
  }

  std::vector<Row> Select(const std::string& sql) { return Select(*conn_, sql); }
  static std::vector<Row> Select(TDacConnection& c, const std::string& sql) {
    auto q = c.NewQuery();
    q->SetParamCheck(false);
    q->SetSQL(sql);
    q->Open();
    std::vector<Row> out;
    while (q->Next()) {
      Row r;
      for (int i = 0; i < q->FieldCount(); ++i) r.push_back(q->IsNull(i) ? kNull : std::string(q->AsString(i)));
      out.push_back(r);
    }
    return out;
  }

  MysqlServer server_;
  std::unique_ptr<TDacConnection> conn_;
  std::unique_ptr<TDBDictionary> dict_;
};

}  // namespace veltrastor::test
