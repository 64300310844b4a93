// The concrete application: TOstrevin (the desktop program's run and the session factory) and
// TVeltrastor (the DBF-to-MySQL kinds). The desktop program itself lives in the Qt layer,
// which installs its runner here, so that the core never links Qt. Main thread only.
#pragma once

#include <functional>

#include "app/DBConvertApp.h"

namespace veltrastor {

// Runs the desktop program until its main window closes; returns the exit status.
using InteractiveRunner = std::function<int()>;
void SetInteractiveRunner(InteractiveRunner runner);

class TOstrevin : public TDBConvertApp {
 public:
  int RunInteractive() override;
  bool DateTimeAsText() const override { return true; }

 protected:
  void CreateSessionObjectFactory() override;
  // The batch-file creator over the two databases' logon options, and the session manager
  // that refers to it.
  std::unique_ptr<TObject> NewBatchFileCreator() override;
  std::unique_ptr<TObject> NewSessionManager() override;
};

class TVeltrastor : public TOstrevin {
 public:
  // The singleton, made (and initialised) on first call.
  static TVeltrastor& Instance();

 protected:
  std::string SourceKindText() const override { return "Dbf"; }
  std::string DestKindText() const override { return "My"; }

 private:
  TVeltrastor() = default;
};

// Registers the classes of every database kind this program supports (the kinds' class-init
// functions); called once before the application is made.
void RegisterAllKinds();

}  // namespace veltrastor
