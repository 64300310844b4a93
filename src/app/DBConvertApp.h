// The database conversion application (TDBConvertApp, between TConvertApp and the concrete
// TOstrevin/TVeltrastor): one database object factory per kind (source "Dbf", target
// "Mysql"), their conversion factories, the logon options and server texts they give, and
// the unattended run's command-line processor. Built above the database layer, so it lives
// in the program library, not in the core application library. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "app/App.h"
#include "app/DBConvertCmdLineProcessor.h"

namespace veltrastor {

class TDBObjectFactory;
class TCmdLineProcessor;

class TDBConvertApp : public TConvertApp {
 public:
  ~TDBConvertApp() override;
  static TDBConvertApp& Instance();  // "TDBConvertApp not create."

  int RunCommandLine() override;
  std::string GetSystemInfo() const override;
  TObject* SourceLogonOption() const override;
  TObject* DestLogonOption() const override;

  // Kind names, computed from the concrete application's kind texts.
  const std::string& SourceDBKind();
  const std::string& DestDBKind();
  virtual bool IsSameDB() const { return false; }

  TDBObjectFactory* SourceDBObjectFactory() const { return sourceDBFactory_.get(); }
  TDBObjectFactory* DestDBObjectFactory() const;
  TObject* SourceConvertObjectFactory() const { return sourceConvertFactory_.get(); }
  TObject* DestConvertObjectFactory() const { return destConvertFactory_.get(); }

  // How the unattended run executes one session file (set once the session classes exist).
  void SetSessionRunner(TDBConvertCmdLineProcessor::SessionRunner runner) { sessionRunner_ = std::move(runner); }

  // "DB Type: " + kind + CR LF + "Version: " + server version when connected; else "".
  std::string SourceDBInfoText() const;
  std::string DestDBInfoText() const;

 protected:
  TDBConvertApp();
  // The kind texts the concrete application supplies ("Dbf", "My"); empty means none.
  virtual std::string SourceKindText() const { return ""; }
  virtual std::string DestKindText() const { return ""; }
  void CreateObjects() override;
  void FreeObjects() override;
  virtual std::unique_ptr<TDBObjectFactory> NewDBObjectFactory(const std::string& kind);
  // The conversion factory (readers, writers, date parsers) over a database factory.
  virtual std::unique_ptr<TObject> NewDBConvertObjectFactory(TDBObjectFactory* dbFactory);
  // The command-line processor of an unattended run.
  virtual std::unique_ptr<TCmdLineProcessor> NewCmdLineProcessor();

 private:
  std::string sourceKind_, destKind_;
  bool sourceKindSet_ = false, destKindSet_ = false;
  std::unique_ptr<TDBObjectFactory> sourceDBFactory_;
  std::unique_ptr<TDBObjectFactory> destDBFactory_;  // empty when IsSameDB
  std::unique_ptr<TObject> sourceConvertFactory_;
  std::unique_ptr<TObject> destConvertFactory_;
  TDBConvertCmdLineProcessor::SessionRunner sessionRunner_;
};

}  // namespace veltrastor
