// The databases of a convert page test, as the application has them: a copy of the sample DBF
// folder as the source (plus tables a test generates there), the private MariaDB server as
// the target, both logged on and published in the process-wide stores; sessions loaded from
// session files the test writes; and a connection of its own to count what reached the server.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/GlobalStores.h"
#include "app/Veltrastor.h"
#include "dac/DacConnection.h"
#include "db/DBLogon.h"
#include "db/DBObjectFactory.h"
#include "dbf/DbfBuilder.h"
#include "io/writers/MysqlWriter.h"
#include "platform/StringList.h"
#include "session/ConvertSession.h"
#include "session/DBConvertObjectFactory.h"
#include "session/SessionObjectFactory.h"
#include "support/MysqlTestSupport.h"
#include "support/TestSupport.h"

namespace veltrastor::test {

class RunDatabases {
 public:
  explicit RunDatabases(const MysqlServer& server) : server_(server) {
    RegisterAllKinds();
    RegisterMysqlWriterClasses();
    RegisterConvertObjectClasses();
    RegisterSessionClasses();
    folder_ = dir_.File("dbf");
    std::filesystem::copy(std::string(VELTRASTOR_SOURCE_DIR) + "/examples/dbf", folder_);
    source_ = std::make_unique<TDBObjectFactory>("Dbf");
    source_->GetLogon().LogonByParams(StringList(std::vector<std::string>{"dbf_database=" + folder_}));
    dest_ = std::make_unique<TDBObjectFactory>("Mysql");
    dest_->GetLogon().LogonByParams(StringList(std::vector<std::string>{
        "server=" + server_.host, "port=" + std::to_string(server_.port), "username=" + server_.user,
        "password=" + server_.password, "database=" + server_.database}));
    sourceConvert_ = std::make_unique<TDBConvertObjectFactory>(source_.get());
    destConvert_ = std::make_unique<TDBConvertObjectFactory>(dest_.get());
    DBGlobalStore::SourceDBObjectFactory() = source_.get();
    DBGlobalStore::DestDBObjectFactory() = dest_.get();
    DBConvertGlobalStore::SourceConvertObjectFactory() = sourceConvert_.get();
    DBConvertGlobalStore::DestConvertObjectFactory() = destConvert_.get();
    sessions_ = std::make_unique<TOstrevinSessionObjectFactory>();
    check_ = OpenTestMysql(server_);
  }

  ~RunDatabases() {
    for (const auto& t : tables_) {
      try {
        if (check_ && check_->Connected()) check_->ExecSQL("drop table if exists `" + t + "`");
      } catch (...) {
      }
    }
    DBGlobalStore::SourceDBObjectFactory() = nullptr;
    DBGlobalStore::DestDBObjectFactory() = nullptr;
    DBConvertGlobalStore::SourceConvertObjectFactory() = nullptr;
    DBConvertGlobalStore::DestConvertObjectFactory() = nullptr;
  }

  // A target table of this test (dropped first and at the end).
  void CreateTable(const std::string& name, const std::string& columns) {
    tables_.push_back(name);
    check_->ExecSQL("drop table if exists `" + name + "`");
    check_->ExecSQL("create table `" + name + "` (" + columns + ")");
  }
  void CreateOrders(const std::string& name) {
    CreateTable(name, "ORDERNO int, CUSTID int, ORDERED date, TOTAL decimal(12,2), ITEMS int, STATUS varchar(10)");
  }

  // BIG.dbf in the source folder: `rows` records of ID N(9), NAME C(20), AMOUNT N(10,2).
  void MakeBigTable(int rows) {
    std::vector<FieldSpec> fields = {{"ID", 'N', 9}, {"NAME", 'C', 20}, {"AMOUNT", 'N', 10, 2}};
    std::vector<std::string> records;
    records.reserve(static_cast<size_t>(rows));
    char buf[64];
    for (int i = 1; i <= rows; ++i) {
      std::snprintf(buf, sizeof buf, " %9d%-20s%10.2f", i, ("name " + std::to_string(i % 1000)).c_str(), (i % 100000) / 100.0);
      records.emplace_back(buf, 40);
    }
    WriteWholeFile(folder_ + "/BIG.dbf", BuildDbf(0x03, fields, records));
  }

  // Writes a session file of these keys (one "Load" section) and loads it as the wizard does.
  std::unique_ptr<TConvertSession> Load(const std::string& fileName, const std::vector<std::string>& keys) {
    std::string text = "[Load]\r\n";
    for (const auto& k : keys) text += k + "\r\n";
    const std::string file = dir_.File(fileName);
    WriteWholeFile(file, text);
    return sessions_->LoadSession(file);
  }

  std::string Scalar(const std::string& sql) {
    auto rows = QueryRows(*check_, sql, ",", "NULL");
    return rows.empty() ? "" : rows[0];
  }

  TempDir dir_;
  const MysqlServer server_;
  std::string folder_;
  std::unique_ptr<TDBObjectFactory> source_, dest_;
  std::unique_ptr<TDBConvertObjectFactory> sourceConvert_, destConvert_;
  std::unique_ptr<TConvertSessionObjectFactory> sessions_;
  std::unique_ptr<TDacConnection> check_;
  std::vector<std::string> tables_;
};

// The databases for each test of the suite (skipped without the test server).
class ConvertPageFixture : public testing::Test {
 protected:
  void SetUp() override {
    VELTRASTOR_REQUIRE_MYSQL(server);
    db_ = std::make_unique<RunDatabases>(server);
  }
  void TearDown() override { db_.reset(); }
  std::unique_ptr<RunDatabases> db_;
};

}  // namespace veltrastor::test
