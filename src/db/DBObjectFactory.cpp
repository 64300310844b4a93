/*
 * Builds a database kind's objects by class name through the RTTI registry. Each factory owns a
 * logon object, plus a dictionary and an SQL executor that point at the logon's connection, so
 * both are made after the logon and destroyed before it. TDBFacade forwards logoff, state and
 * connection text to the factory it is given and treats no factory as disconnected.
 */
#include "db/DBObjectFactory.h"

#include "dac/DacConnection.h"
#include "db/DBDictionary.h"
#include "db/DBHelper.h"
#include "db/DBLogon.h"
#include "db/DBLogonForm.h"
#include "db/DBLogonOption.h"
#include "db/SqlExecutor.h"
#include "platform/Errors.h"

namespace veltrastor {

TDBObjectFactory::TDBObjectFactory(std::string kind) : TDBObjectFactory(std::move(kind), true) {}

TDBObjectFactory::TDBObjectFactory(std::string kind, bool withForm) : kind_(std::move(kind)) {
  logon_ = std::make_unique<TDBLogon>(kind_, withForm);
  dictionary_ = CreateDictionary(&logon_->GetConnection());
  executor_ = CreateSqlExecutor(&logon_->GetConnection());
}

std::unique_ptr<TDBObjectFactory> TDBObjectFactory::OpenSecond(const TDBObjectFactory& other) {
  // The private constructor is reached through new. Passing false makes a logon without a form,
  // since this may run off the display thread.
  std::unique_ptr<TDBObjectFactory> f(new TDBObjectFactory(other.GetDBKind(), false));
  TDacConnection& c = f->GetConnection();
  // The settings are copied and the connection is opened directly, without the logon's tunnel
  // step; AfterConnect then runs the kind's post-connect step, as a normal logon does.
  c.CopySettingsFrom(other.GetConnection());
  c.Open();
  f->GetLogon().GetLogonOption().AfterConnect(c);
  return f;
}

TDBObjectFactory::~TDBObjectFactory() {
  // The executor and dictionary hold a pointer to the connection owned by logon_, so they must be
  // released first.
  executor_.reset();
  dictionary_.reset();
  logon_.reset();
}

TDacConnection& TDBObjectFactory::GetConnection() const { return logon_->GetConnection(); }

std::unique_ptr<TDBDictionary> TDBObjectFactory::CreateDictionary(TDacConnection* connection) {
  if (!connection) throw Error("TDBObjectFactory.CreateDictionary: no connection");
  // The class is picked by the connection's provider name, not by the factory's kind.
  auto d = TRttiUtil::CreateAs<TDBDictionary>(QualifiedClassName(connection->ProviderName(), "DBDictionary"),
                                              "TDBDictionary");
  d->SetConnection(connection);
  return d;
}

std::unique_ptr<TSqlExecutor> TDBObjectFactory::CreateSqlExecutor(TDacConnection* connection) {
  // Every provider gets the same executor class.
  auto e = std::make_unique<TUniSqlExecutor>();
  e->SetConnection(connection);
  return e;
}

std::unique_ptr<TDacConnection> TDBObjectFactory::CreateConnection(const std::string& kind) {
  return CreateDacConnection(ProviderNameOf(NormalizeDBKind(kind)));
}

std::unique_ptr<TDBHelper> TDBObjectFactory::CreateDBHelper(const std::string& kind) {
  return TRttiUtil::CreateAs<TDBHelper>(QualifiedClassName(kind, "DBHelper"), "TDBHelper");
}

std::unique_ptr<TDBHelper> TDBObjectFactory::CreateDBHelper(const std::string& kind, TDacConnection* connection) {
  auto h = CreateDBHelper(kind);
  h->SetConnection(connection);
  return h;
}

std::unique_ptr<TDBLogonForm> TDBObjectFactory::CreateLogonForm(const std::string& kind) {
  const std::string name = QualifiedClassName(kind, "LogonForm");
  // Checked first so that a build without forms gets null instead of an attempt to create an
  // unregistered class.
  if (!TRttiUtil::IsRegistered(name)) return nullptr;
  return TRttiUtil::CreateComponentAs<TDBLogonForm>(name, nullptr, "TDBLogonForm");
}

std::unique_ptr<TDBLogonOption> TDBObjectFactory::CreateLogonOption(const std::string& kind) {
  return TRttiUtil::CreateAs<TDBLogonOption>(QualifiedClassName(kind, "DBLogonOption"), "TDBLogonOption");
}

std::unique_ptr<TObject> TDBObjectFactory::CreateTableCreator(const std::string& kind) {
  return TRttiUtil::CreateObject(QualifiedClassName(kind, "TableCreator"));
}

std::unique_ptr<TDBLogon> TDBObjectFactory::CreateLogon(const std::string& kind) {
  return std::make_unique<TDBLogon>(kind);
}

bool TDBFacade::Logoff() {
  // With no factory there is nothing to close, which counts as logged off.
  if (!factory_) return true;
  factory_->GetLogon().Disconnect();
  // Reports the state after Disconnect rather than assuming it succeeded.
  return !factory_->GetConnection().Connected();
}

bool TDBFacade::IsConnected() const { return factory_ && factory_->GetConnection().Connected(); }

std::string TDBFacade::GetConnectionText() const {
  return factory_ ? factory_->GetDictionary().GetConnectionText() : "";
}

}  // namespace veltrastor
