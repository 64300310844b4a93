// The world a session test runs in: the sample DBF folder as source, the private MariaDB
// server as target, the four factories published as the application publishes them, and a
// private settings store for the recent lists.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "db/DBObjectFactory.h"
#include "platform/SettingsStore.h"
#include "session/DBConvertObjectFactory.h"
#include "session/SessionObjectFactory.h"
#include "support/TestSupport.h"

namespace veltrastor::test {

// The sample folder examples/dbf.
std::string SampleDbfFolder();
// Key names of the first section, in file order.
std::vector<std::string> KeysOf(const std::string& fileName);

class SessionWorld {
 public:
  // Requires: the test server is configured.
  explicit SessionWorld(const MysqlServer& server);
  ~SessionWorld();

  TDBObjectFactory& Source() { return *source_; }
  TDBObjectFactory& Dest() { return *dest_; }
  TOstrevinSessionObjectFactory& Sessions() { return *sessions_; }
  TSettingsStore& Store() { return *store_; }
  const std::string& Database() const { return database_; }
  TempDir& Dir() { return dir_; }
  void Exec(const std::string& sql);
  // Rows of a query, each value as text ("<null>" for NULL), columns joined by "|".
  std::vector<std::string> Rows(const std::string& sql);

 private:
  TempDir dir_;
  std::string database_;
  std::unique_ptr<TDBObjectFactory> source_, dest_;
  std::unique_ptr<TDBConvertObjectFactory> sourceConvert_, destConvert_;
  std::unique_ptr<TSettingsStore> store_;
  std::unique_ptr<TOstrevinSessionObjectFactory> sessions_;
};

}  // namespace veltrastor::test
