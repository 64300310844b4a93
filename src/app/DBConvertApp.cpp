/*
 * Builds the database and conversion factories for the two kinds and publishes them through the
 * global stores, from which other parts reach them. CreateObjects resolves the kind names, makes
 * one factory per non-empty kind (only the source one when IsSameDB, which the target getter then
 * returns), wraps each in a conversion factory and stores the raw pointers. FreeObjects clears the
 * stores before freeing, so no store points at a freed factory. The unattended run hands both
 * factories to a new command-line processor and returns its exit code.
 */
#include "app/DBConvertApp.h"

#include "app/CmdLineProcessor.h"
#include "app/DBConvertCmdLineProcessor.h"
#include "app/GlobalStores.h"
#include "dac/DacConnection.h"
#include "db/DBLogon.h"
#include "db/DBLogonOption.h"
#include "db/DBObjectFactory.h"
#include "platform/Errors.h"
#include "session/DBConvertObjectFactory.h"

namespace veltrastor {

TDBConvertApp::TDBConvertApp() = default;

TDBConvertApp::~TDBConvertApp() {
  // The session object factory store is cleared along with the factories, so no store outlives the
  // application.
  FreeObjects();
  ConvertGlobalStore::SessionObjectFactory() = nullptr;
}

TDBConvertApp& TDBConvertApp::Instance() {
  // Exists is checked first because TApp::Instance raises when there is none; an application of
  // another class also ends in this error.
  auto* app = Exists() ? dynamic_cast<TDBConvertApp*>(&TApp::Instance()) : nullptr;
  if (!app) throw Error("TDBConvertApp not create.");
  return *app;
}

const std::string& TDBConvertApp::SourceDBKind() {
  // Expanded once and cached; later changes to the kind text are not seen.
  if (!sourceKindSet_) {
    sourceKind_ = ExpandKindAbbreviation(SourceKindText());
    sourceKindSet_ = true;
  }
  return sourceKind_;
}

const std::string& TDBConvertApp::DestDBKind() {
  if (!destKindSet_) {
    destKind_ = ExpandKindAbbreviation(DestKindText());
    destKindSet_ = true;
  }
  return destKind_;
}

TDBObjectFactory* TDBConvertApp::DestDBObjectFactory() const {
  // With IsSameDB the target shares the source factory and destDBFactory_ stays empty.
  return IsSameDB() ? sourceDBFactory_.get() : destDBFactory_.get();
}

std::unique_ptr<TDBObjectFactory> TDBConvertApp::NewDBObjectFactory(const std::string& kind) {
  return std::make_unique<TDBObjectFactory>(kind);
}

std::unique_ptr<TObject> TDBConvertApp::NewDBConvertObjectFactory(TDBObjectFactory* dbFactory) {
  // No database factory means no conversion factory, for example when a kind text is empty.
  if (!dbFactory) return nullptr;
  return std::make_unique<TDBConvertObjectFactory>(dbFactory);
}

std::unique_ptr<TCmdLineProcessor> TDBConvertApp::NewCmdLineProcessor() {
  auto p = std::make_unique<TDBConvertCmdLineProcessor>(Arguments(), SourceDBObjectFactory(), DestDBObjectFactory());
  if (sessionRunner_) p->SetSessionRunner(sessionRunner_);
  return p;
}

void TDBConvertApp::CreateObjects() {
  const std::string& source = SourceDBKind();
  const std::string& dest = DestDBKind();
  if (!source.empty()) sourceDBFactory_ = NewDBObjectFactory(source);
  // An empty kind leaves that side's factory null, and then its logon option, info text and the
  // processor's pointer are null too.
  if (!IsSameDB() && !dest.empty()) destDBFactory_ = NewDBObjectFactory(dest);
  sourceConvertFactory_ = NewDBConvertObjectFactory(sourceDBFactory_.get());
  destConvertFactory_ = NewDBConvertObjectFactory(DestDBObjectFactory());
  DBGlobalStore::SourceDBObjectFactory() = sourceDBFactory_.get();
  DBGlobalStore::DestDBObjectFactory() = DestDBObjectFactory();
  DBConvertGlobalStore::SourceConvertObjectFactory() = sourceConvertFactory_.get();
  DBConvertGlobalStore::DestConvertObjectFactory() = destConvertFactory_.get();
}

void TDBConvertApp::FreeObjects() {
  DBGlobalStore::SourceDBObjectFactory() = nullptr;
  DBGlobalStore::DestDBObjectFactory() = nullptr;
  DBConvertGlobalStore::SourceConvertObjectFactory() = nullptr;
  DBConvertGlobalStore::DestConvertObjectFactory() = nullptr;
  sourceConvertFactory_.reset();
  destConvertFactory_.reset();
  // The shared factory (IsSameDB) lives only in the source slot, so it is freed once.
  sourceDBFactory_.reset();
  destDBFactory_.reset();
}

TObject* TDBConvertApp::SourceLogonOption() const {
  return sourceDBFactory_ ? &sourceDBFactory_->GetLogon().GetLogonOption() : nullptr;
}

TObject* TDBConvertApp::DestLogonOption() const {
  TDBObjectFactory* f = DestDBObjectFactory();
  return f ? &f->GetLogon().GetLogonOption() : nullptr;
}

int TDBConvertApp::RunCommandLine() {
  std::unique_ptr<TCmdLineProcessor> processor = NewCmdLineProcessor();
  // The boolean from Process is not needed: the exit code already holds the outcome.
  processor->Process();
  return processor->ExitCode();
}

namespace {
std::string InfoText(TDBObjectFactory* f) {
  if (!f || !f->GetConnection().Connected()) return "";
  return "DB Type: " + f->GetDBKind() + "\r\nVersion: " + f->GetConnection().ServerVersion();
}
}  // namespace

std::string TDBConvertApp::SourceDBInfoText() const { return InfoText(sourceDBFactory_.get()); }

std::string TDBConvertApp::DestDBInfoText() const { return InfoText(DestDBObjectFactory()); }

std::string TDBConvertApp::GetSystemInfo() const {
  std::string info = TApp::GetSystemInfo();
  TDBObjectFactory* s = sourceDBFactory_.get();
  TDBObjectFactory* d = DestDBObjectFactory();
  if (s && s->GetConnection().Connected()) info += "\r\nSource DB Version: " + s->GetConnection().ServerVersion();
  if (d && d->GetConnection().Connected()) info += "\r\nDest DB Version: " + d->GetConnection().ServerVersion();
  return info;
}

}  // namespace veltrastor
