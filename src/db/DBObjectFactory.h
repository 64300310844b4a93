// The per-kind family of database objects: for one kind ("Mysql", "Dbf") the factory owns
// the logon object (which owns the connection), the dictionary and the SQL executor for the
// whole run, and makes helpers, logon forms, logon options and table creators of a kind by
// class name (QualifiedClassName of the kind and the role). The application builds one per
// kind at start-up (OpenSecond makes further ones for worker threads). TDBFacade is the main
// window's borrowed handle on one factory. One thread per factory.
#pragma once

#include <memory>
#include <string>

#include "app/RttiUtil.h"

namespace veltrastor {

class TDacConnection;
class TDBDictionary;
class TDBHelper;
class TDBLogon;
class TDBLogonForm;
class TDBLogonOption;
class TSqlExecutor;

class TDBObjectFactory : public TObject {
 public:
  // Builds the logon object of the kind, then the dictionary and the executor on its
  // connection.
  explicit TDBObjectFactory(std::string kind);
  ~TDBObjectFactory() override;

  // A factory of the same kind, without a logon form, whose connection reaches the same
  // database as `other`'s (its settings copied, through the same tunnel if any), opened. For
  // a thread that converts over connections of its own; may be called on any thread. Raises
  // when the connection cannot be opened.
  static std::unique_ptr<TDBObjectFactory> OpenSecond(const TDBObjectFactory& other);

  virtual std::string GetDBKind() const { return kind_; }
  virtual TDBDictionary& GetDictionary() const { return *dictionary_; }
  virtual TDBLogon& GetLogon() const { return *logon_; }
  virtual TSqlExecutor& GetSqlExecutor() const { return *executor_; }
  TDacConnection& GetConnection() const;

  // Each returns a new object the caller owns.
  // The "DBDictionary" class of the connection's provider, set on the connection.
  static std::unique_ptr<TDBDictionary> CreateDictionary(TDacConnection* connection);
  static std::unique_ptr<TSqlExecutor> CreateSqlExecutor(TDacConnection* connection);
  // A closed connection of ProviderNameOf(NormalizeDBKind(kind)).
  static std::unique_ptr<TDacConnection> CreateConnection(const std::string& kind);
  static std::unique_ptr<TDBHelper> CreateDBHelper(const std::string& kind);
  static std::unique_ptr<TDBHelper> CreateDBHelper(const std::string& kind, TDacConnection* connection);
  // Null when the kind has no logon form registered (a build without the desktop program).
  static std::unique_ptr<TDBLogonForm> CreateLogonForm(const std::string& kind);
  static std::unique_ptr<TDBLogonOption> CreateLogonOption(const std::string& kind);
  // The "TableCreator" class of the kind, as a TObject (its base class lives with the table
  // creation code, which casts it).
  static std::unique_ptr<TObject> CreateTableCreator(const std::string& kind);
  static std::unique_ptr<TDBLogon> CreateLogon(const std::string& kind);

 private:
  TDBObjectFactory(std::string kind, bool withForm);

  std::string kind_;
  std::unique_ptr<TDBLogon> logon_;
  std::unique_ptr<TDBDictionary> dictionary_;
  std::unique_ptr<TSqlExecutor> executor_;
};

class TDBFacade {
 public:
  void SetFactory(TDBObjectFactory* factory) { factory_ = factory; }
  TDBObjectFactory* Factory() const { return factory_; }
  // Closes the connection and the SSH tunnel; true when no longer connected.
  bool Logoff();
  bool IsConnected() const;
  std::string GetConnectionText() const;

 private:
  TDBObjectFactory* factory_ = nullptr;
};

}  // namespace veltrastor
