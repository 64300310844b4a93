/*
 * Wires the concrete application. The Qt layer's runner sits in a function-local static until
 * RunInteractive calls it. The session factory and the command-line session runner are installed
 * together, and the session manager is built over the batch-file creator. The file also creates
 * the singleton and registers every kind's classes.
 */
#include "app/Veltrastor.h"

#include "db/MysqlClassInit.h"
#include "io/writers/MysqlWriter.h"
#include "schema/DBFTableCreator.h"
#include "schema/MysqlTableCreator.h"
#include "session/DBConvertObjectFactory.h"
#include "session/SessionObjectFactory.h"
#include "session/BatchFile.h"
#include "session/SessionManager.h"
#include "db/LogonOption.h"
#include "app/ConvertSessionCmdHandler.h"
#include "dbf/source/DBFClassInit.h"
#include "platform/Errors.h"

namespace veltrastor {

namespace {
InteractiveRunner& Runner() {
  static InteractiveRunner runner;
  return runner;
}
}  // namespace

void SetInteractiveRunner(InteractiveRunner runner) { Runner() = std::move(runner); }

// Without an installed runner there is no desktop program to start, so the call ends in Error
// instead.
int TOstrevin::RunInteractive() {
  if (!Runner()) throw Error("This build of Veltrastor has no desktop program; run it with parameters (see --help).");
  return Runner()();
}

void TOstrevin::CreateSessionObjectFactory() {
  SetSessionObjectFactory(std::make_unique<TOstrevinSessionObjectFactory>());
  // Each session run gets a fresh handler, so no state carries over between runs.
  SetSessionRunner([](const std::string& sessionFile, const std::string& logFile) {
    return TConvertSessionCmdHandler().Run(sessionFile, logFile);
  });
}

std::unique_ptr<TObject> TOstrevin::NewBatchFileCreator() {
  return std::make_unique<TLogonBatchFileCreator>(dynamic_cast<TLogonOption*>(SourceLogonOption()),
                                                  dynamic_cast<TLogonOption*>(DestLogonOption()));
}

std::unique_ptr<TObject> TOstrevin::NewSessionManager() {
  return std::make_unique<TSessionManager>(dynamic_cast<TLogonBatchFileCreator*>(BatchFileCreator()));
}

// If Initialize throws, the new object is deleted and the exception passed on, so a later call
// tries again. The object is then fetched back through TApp::Instance; anything there that is not
// a TVeltrastor raises "TApp not create.".
TVeltrastor& TVeltrastor::Instance() {
  if (!Exists()) {
    auto* app = new TVeltrastor();  // owned by the singleton slot; freed by FreeInstance
    try {
      app->Initialize();
    } catch (...) {
      delete app;
      throw;
    }
  }
  auto* app = dynamic_cast<TVeltrastor*>(&TApp::Instance());
  if (!app) throw Error("TApp not create.");
  return *app;
}

// Registers the DBF source and the MySQL destination classes first, then the shared conversion and
// session classes.
void RegisterAllKinds() {
  RegisterDbfDBClasses();
  RegisterMysqlDBClasses();
  RegisterMysqlWriterClasses();
  RegisterMysqlTableCreator();
  RegisterDBFTableCreator();
  RegisterConvertObjectClasses();
  RegisterSessionClasses();
}

}  // namespace veltrastor
