/*
 * Keeps one application object per process through a function-local static pointer: the
 * constructor registers itself and refuses a second instance, the destructor clears the pointer,
 * and Instance throws when none is registered. Run logs the start, then takes the command-line
 * path when SetArguments stored any arguments and turns its exceptions into an exit status.
 * Otherwise it enters interactive mode with an error-level file log appender and exception
 * statistics, tearing both down on normal and exceptional exit. TConvertApp builds its session
 * objects in Initialize, publishes them to the global stores, and frees the singleton after its
 * Run.
 */
#include "app/App.h"

#include <sys/utsname.h>

#include "app/CmdLineProcessor.h"
#include "app/ExceptionStat.h"
#include "app/FileLogAppender.h"
#include "app/GlobalStores.h"
#include "app/Log.h"
#include "platform/Errors.h"
#include "platform/Folders.h"
#include "platform/RegionalSettings.h"

namespace veltrastor {

namespace {
TApp*& Singleton() {
  static TApp* app = nullptr;
  return app;
}
std::vector<std::string>& ArgumentStorage() {
  static std::vector<std::string> args;
  return args;
}
}  // namespace

// ---- TApp ----

TApp::TApp() {
  // The check runs before the pointer is set, so a second TApp throws SilentAbort and the first
  // instance stays registered.
  if (Singleton()) throw SilentAbort();
  applicationName_ = ApplicationNameOf(ExecutableFileName());
  Singleton() = this;
}

TApp::~TApp() {
  if (Singleton() == this) Singleton() = nullptr;
}

TApp& TApp::Instance() {
  if (!Singleton()) throw Error("TApp not create.");
  return *Singleton();
}

bool TApp::Exists() { return Singleton() != nullptr; }

void TApp::SetArguments(std::vector<std::string> arguments) { ArgumentStorage() = std::move(arguments); }

const std::vector<std::string>& TApp::Arguments() { return ArgumentStorage(); }

// The arguments are shared by every instance; an empty list selects the interactive path in Run.
bool TApp::IsCommandLineRun() const { return !ArgumentStorage().empty(); }

std::string TApp::ApplicationNameOf(const std::string& executableFileName) {
  std::string name = executableFileName;
  // Only the first ".exe" is erased, wherever it appears: "tool.exe" gives "tool", "a.exe.b" gives
  // "a.b".
  if (size_t pos = name.find(".exe"); pos != std::string::npos) name.erase(pos, 4);
  return name;
}

int TApp::Run() {
  TLog::Global().Debug("Start " + applicationName_);
  if (IsCommandLineRun()) {
    try {
      return RunCommandLine();
    } catch (const SilentAbort&) {
      // SilentAbort carries no message, so this exit prints nothing.
      return kExitCannotRun;
    } catch (const std::exception& e) {
      // The run could not go on: logged for the debug log, told on standard error, and
      // reported through the exit status instead of a window.
      TLog::Global().Debug(e.what());
      std::fprintf(stderr, "veltrastor: %s\n", e.what());
      return kExitCannotRun;
    }
  }
  SetInteractiveMode(true);
  try {
    errorLogAppender_ = TFileLogAppender::Create(ErrorLogFileName(applicationName_));
    errorLogAppender_->SetErrorLevel();
    TLog::Global().AddAppender(errorLogAppender_.get());
  } catch (const std::exception& e) {
    // Without an error log the program still runs; the reason is told once.
    std::fprintf(stderr, "veltrastor: no error log: %s\n", e.what());
  }
  TExceptionStat::Open();
  int status = 0;
  try {
    status = RunInteractive();
  } catch (...) {
    // The appender is removed from the global log before it is destroyed, so the log keeps no
    // pointer to a freed appender; the same teardown runs before the exception is rethrown.
    if (errorLogAppender_) TLog::Global().RemoveAppender(errorLogAppender_.get());
    errorLogAppender_.reset();
    TExceptionStat::Close();
    throw;
  }
  if (errorLogAppender_) TLog::Global().RemoveAppender(errorLogAppender_.get());
  errorLogAppender_.reset();
  TExceptionStat::Close();
  return status;
}

// A plain TApp has no command-line behaviour, so its command-line runs end with kExitCannotRun.
int TApp::RunCommandLine() { return kExitCannotRun; }

std::string TApp::GetSystemInfo() const {
  struct utsname u {};
  std::string os = "Linux";
  // If uname fails, the system part stays "Linux".
  if (uname(&u) == 0) os = std::string(u.sysname) + " " + u.release + " " + u.version + " (" + u.machine + ")";
  const RegionalSettings& rs = DefaultRegionalSettings();
  return os + "\r\nSystem Language: " + rs.languageName +
         "\r\nSystem Decimal Separator: " + std::string(1, rs.decimalSeparator);
}

void TApp::HandleException(const std::string& message) {
  TLog::Global().Error(message);
  ShowErrorReport(message);
  TExceptionStat::ClearErrors();
}

void TApp::ShowErrorReport(const std::string& text) {
  if (interactiveMode_) ShowExceptionReport(text);
}

// ---- TConvertApp ----

TConvertApp::~TConvertApp() = default;

TConvertApp& TConvertApp::Instance() {
  // Exists is checked first because TApp::Instance throws when nothing is registered; an
  // application of another type also ends in the error below.
  auto* app = Exists() ? dynamic_cast<TConvertApp*>(&TApp::Instance()) : nullptr;
  if (!app) throw Error("TConvertApp not create.");
  return *app;
}

void TConvertApp::Initialize() {
  try {
    CreateSessionObjectFactory();
    CreateObjects();
    // The store receives the raw pointer; the unique owner remains this object.
    ConvertGlobalStore::SessionObjectFactory() = sessionObjectFactory_.get();
    ConvertGlobalStore::DateTimeAsText() = DateTimeAsText();
    batchFileCreator_ = NewBatchFileCreator();
    sessionManager_ = NewSessionManager();
  } catch (const SilentAbort&) {
    throw;
  } catch (const std::exception& e) {
    ShowExceptionReport(e.what());
    // The message is shown once here, and the SilentAbort that replaces it carries no text.
    throw SilentAbort();
  }
}

int TConvertApp::Run() {
  int status = TApp::Run();
  FreeInstance();
  return status;
}

void TConvertApp::FreeInstance() {
  if (!Exists()) return;
  TApp* app = &TApp::Instance();
  // Deleting runs ~TApp, which clears the registered pointer, so Exists is false afterwards.
  delete app;  // the singleton is the one object the application's Instance made with new
}

}  // namespace veltrastor
