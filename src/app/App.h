// The application object and its class tree: TApp -> TConvertApp -> TDBConvertApp (here) ->
// TOstrevin -> TVeltrastor (Veltrastor.h). Exactly one exists per process. It decides between
// the unattended run (any command-line parameter) and the desktop program, opens the error
// logs of the desktop program, builds the per-kind factories that every other part reaches
// through the global stores, and frees everything at the end. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/RttiUtil.h"

namespace veltrastor {

class TFileLogAppender;

class TApp {
 public:
  virtual ~TApp();
  TApp(const TApp&) = delete;
  TApp& operator=(const TApp&) = delete;

  // The singleton; raises Error "TApp not create." when there is none.
  static TApp& Instance();
  static bool Exists();
  // The process's parameters (without the program name); set before the application is made.
  static void SetArguments(std::vector<std::string> arguments);
  static const std::vector<std::string>& Arguments();

  bool IsCommandLineRun() const;
  // The whole life of the process. Returns the process's exit status.
  virtual int Run();
  // The unattended run; returns its exit status. The base runs nothing and returns 1.
  virtual int RunCommandLine();
  virtual int RunInteractive() = 0;
  virtual std::string GetSystemInfo() const;

  // Unhandled exceptions of the desktop program: logged at error level on "Global", shown as
  // an exception report, then the exception statistics are cleared.
  void HandleException(const std::string& message);
  // Shows the exception report in the desktop program; does nothing in unattended runs.
  void ShowErrorReport(const std::string& text);

  bool InteractiveMode() const { return interactiveMode_; }
  const std::string& ApplicationName() const { return applicationName_; }

  // The executable name with the first ".exe" removed (case-sensitive).
  static std::string ApplicationNameOf(const std::string& executableFileName);

 protected:
  // Registers the new object as the singleton; raises SilentAbort when one exists.
  TApp();
  void SetInteractiveMode(bool on) { interactiveMode_ = on; }

 private:
  bool interactiveMode_ = false;
  std::unique_ptr<TFileLogAppender> errorLogAppender_;
  std::string applicationName_;
};

class TConvertApp : public TApp {
 public:
  ~TConvertApp() override;
  static TConvertApp& Instance();  // "TConvertApp not create."

  int Run() override;
  virtual bool DateTimeAsText() const { return false; }
  // The logon options of the source and target database factories (none yet: nullptr).
  virtual TObject* SourceLogonOption() const = 0;
  virtual TObject* DestLogonOption() const = 0;

  TObject* SessionObjectFactory() const { return sessionObjectFactory_.get(); }
  TObject* SessionManager() const { return sessionManager_.get(); }
  TObject* BatchFileCreator() const { return batchFileCreator_.get(); }

  // The construction sequence that needs the derived classes' slots: factories, stores,
  // batch-file creator, session manager. A failure shows the exception report and ends in a
  // SilentAbort. Called once, right after construction, by the concrete application.
  void Initialize();

  // Frees the singleton made through TVeltrastor::Instance.
  static void FreeInstance();

 protected:
  TConvertApp() = default;
  virtual void CreateSessionObjectFactory() = 0;
  virtual void CreateObjects() = 0;
  virtual void FreeObjects() = 0;
  void SetSessionObjectFactory(std::unique_ptr<TObject> f) { sessionObjectFactory_ = std::move(f); }
  // Slots filled by the parts that bring these classes; empty until then.
  virtual std::unique_ptr<TObject> NewBatchFileCreator() { return nullptr; }
  virtual std::unique_ptr<TObject> NewSessionManager() { return nullptr; }

 private:
  std::unique_ptr<TObject> sessionObjectFactory_;
  std::unique_ptr<TObject> sessionManager_;
  std::unique_ptr<TObject> batchFileCreator_;
};

}  // namespace veltrastor
