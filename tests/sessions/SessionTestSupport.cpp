/*
 * These helpers set up a world in which session tests can run. The constructor calls the DBF and
 * MySQL registration functions, logs a DBF factory on to the sample folder as the source and a
 * MySQL factory on to the test server as the target, and wraps each in a convert factory. It then
 * publishes all four, plus a session factory backed by a settings file in the test's own
 * directory, through the global stores, and the destructor sets those global pointers back to
 * null. Exec and Rows send SQL over the target connection.
 */
#include "sessions/SessionTestSupport.h"

#include "app/GlobalStores.h"
#include "dac/DacConnection.h"
#include "db/DBLogon.h"
#include "db/MysqlClassInit.h"
#include "dbf/source/DBFClassInit.h"
#include "platform/MyIniFile.h"
#include "schema/MysqlTableCreator.h"
#include "support/MysqlTestSupport.h"

namespace veltrastor::test {

std::string SampleDbfFolder() { return std::string(VELTRASTOR_SOURCE_DIR) + "/examples/dbf"; }

std::vector<std::string> KeysOf(const std::string& fileName) {
  TMyIniFile ini(fileName);
  StringList sections, keys;
  ini.ReadSections(sections);
  // A file with no section gives an empty list. Otherwise only the first section's keys are
  // returned, in file order.
  if (sections.Empty()) return {};
  ini.ReadSection(sections[0], keys);
  return keys.Items();
}

SessionWorld::SessionWorld(const MysqlServer& s) : database_(s.database) {
  RegisterDbfDBClasses();
  RegisterMysqlDBClasses();
  RegisterMysqlTableCreator();
  RegisterConvertObjectClasses();
  source_ = std::make_unique<TDBObjectFactory>("Dbf");
  source_->GetLogon().LogonByParams(StringList({"dbf_database=" + SampleDbfFolder()}));
  dest_ = std::make_unique<TDBObjectFactory>("Mysql");
  dest_->GetLogon().LogonByParams(StringList({"server=" + s.host, "port=" + std::to_string(s.port),
                                              "username=" + s.user, "password=" + s.password,
                                              "database=" + s.database}));
  sourceConvert_ = std::make_unique<TDBConvertObjectFactory>(source_.get());
  destConvert_ = std::make_unique<TDBConvertObjectFactory>(dest_.get());
  DBGlobalStore::SourceDBObjectFactory() = source_.get();
  DBGlobalStore::DestDBObjectFactory() = dest_.get();
  DBConvertGlobalStore::SourceConvertObjectFactory() = sourceConvert_.get();
  DBConvertGlobalStore::DestConvertObjectFactory() = destConvert_.get();
  // The settings file lives in the world's own directory, so each world starts with empty recent
  // lists.
  store_ = std::make_unique<TSettingsStore>(dir_.File("settings.ini"));
  sessions_ = std::make_unique<TOstrevinSessionObjectFactory>();
  sessions_->SetSettingsStore(store_.get());
  ConvertGlobalStore::SessionObjectFactory() = sessions_.get();
}

SessionWorld::~SessionWorld() {
  // The global stores hold plain pointers to factories that this world owns. Clearing them here
  // leaves no global pointer to a factory that is destroyed with the world.
  ConvertGlobalStore::SessionObjectFactory() = nullptr;
  DBGlobalStore::SourceDBObjectFactory() = nullptr;
  DBGlobalStore::DestDBObjectFactory() = nullptr;
  DBConvertGlobalStore::SourceConvertObjectFactory() = nullptr;
  DBConvertGlobalStore::DestConvertObjectFactory() = nullptr;
}

void SessionWorld::Exec(const std::string& sql) { dest_->GetConnection().ExecSQL(sql); }

std::vector<std::string> SessionWorld::Rows(const std::string& sql) {
  return QueryRows(dest_->GetConnection(), sql, "|", "<null>");
}

}  // namespace veltrastor::test
