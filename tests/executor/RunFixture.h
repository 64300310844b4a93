// The databases of a run for the row-loop and executor tests: a copy of the sample DBF folder
// as the source (the DBF engine), the private MariaDB server as the target, both published in
// the process-wide stores as the application does, a private home folder (bad-record files,
// recent sessions), and a connection of its own to check what reached the server.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/GlobalStores.h"
#include "dac/DacConnection.h"
#include "db/DBLogon.h"
#include "db/DBObjectFactory.h"
#include "db/MysqlClassInit.h"
#include "dbf/source/DBFClassInit.h"
#include "io/writers/MysqlWriter.h"
#include "platform/StringList.h"
#include "session/DBConvertObjectFactory.h"
#include "support/MysqlTestSupport.h"
#include "support/TestSupport.h"

namespace veltrastor::test {

class RunFixture : public testing::Test {
 protected:
  void SetUp() override {
    VELTRASTOR_REQUIRE_MYSQL(server);
    server_ = server;
    home_ = std::make_unique<ScopedEnv>("HOME", dir_.Path().string());
    // The settings store keeps its place for the whole process: one configuration folder.
    static TempDir configDir;
    config_ = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", configDir.Path().string());
    RegisterDbfDBClasses();
    RegisterMysqlDBClasses();
    RegisterMysqlWriterClasses();
    RegisterConvertObjectClasses();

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

    check_ = OpenTestMysql(server_);
  }

  void TearDown() override {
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

  // The target table for ORDERS. With `refuseOpen` its STATUS takes only 'Shipped', so that
  // the server refuses the 8 open orders (strict mode; with IGNORE it would store them
  // altered, which the writer does not accept either).
  void CreateOrders(const std::string& name, bool refuseOpen = false) {
    CreateTable(name, std::string("ORDERNO int primary key, CUSTID int, ORDERED date, TOTAL decimal(12,2), ITEMS int, STATUS ") +
                          (refuseOpen ? "enum('Shipped') not null" : "varchar(10)"));
  }

  // The query's rows, each row's values joined by ",".
  std::vector<std::string> Rows(const std::string& sql) { return QueryRows(*check_, sql, ",", "NULL"); }
  std::string Scalar(const std::string& sql) {
    auto r = Rows(sql);
    return r.empty() ? "" : r[0];
  }

  // Where the row loop puts the bad-record file of a source table.
  std::string BadFile(const std::string& table) const {
    return dir_.Path().string() + "/Documents/Veltrastor/" + table + "_bad.csv";
  }
  // The lines of a file without its byte-order mark, empty lines left out.
  static std::vector<std::string> Lines(const std::string& file) {
    std::string text = ReadWholeFile(file);
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text = text.substr(3);
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) out.push_back(line);
      start = end + 1;
    }
    return out;
  }

  TempDir dir_;
  MysqlServer server_;
  std::unique_ptr<ScopedEnv> home_, config_;
  std::string folder_;
  std::unique_ptr<TDBObjectFactory> source_, dest_;
  std::unique_ptr<TDBConvertObjectFactory> sourceConvert_, destConvert_;
  std::unique_ptr<TDacConnection> check_;
  std::vector<std::string> tables_;
};

}  // namespace veltrastor::test
