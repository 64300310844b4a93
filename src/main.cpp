// Entry point: with any parameter an unattended run (no display needed), without parameters
// the desktop program. The exit status says how an unattended run ended (0 all converted,
// 1 could not start or failed, 2 some items failed).
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Version.h"
#include "app/AppSettings.h"
#include "app/DebugHelper.h"
#include "app/Veltrastor.h"
#include "platform/Errors.h"
#include "platform/RegionalSettings.h"
#include "platform/SettingsStore.h"

#ifdef VELTRASTOR_WITH_GUI
#include "ui/main/DesktopRunner.h"
#endif

namespace {

const char* const kHelp =
    "Usage: veltrastor [name=value ...]\n"
    "\n"
    "Without parameters Veltrastor starts its desktop program. With parameters it runs\n"
    "unattended, without windows, and ends with exit status 0 (everything converted),\n"
    "1 (the run could not start or failed) or 2 (some items failed or were partly converted).\n"
    "\n"
    "Parameters (names without regard to case; the first occurrence counts):\n"
    "  session=FILE          run this session file (.uld .ulq .uls .ula); its SourceDB and\n"
    "                        TargetDB sections hold the logon settings\n"
    "  workspace=FILE        run every session file named in FILE, one per line\n"
    "  source_sql=FILE       run an SQL script against the source (DBF) database\n"
    "  dest_sql=FILE         run an SQL script against the target (MySQL) database\n"
    "  sql=FILE              run an SQL script against the source, or the target without one\n"
    "  logfile=FILE          write the run's log to FILE\n"
    "MySQL logon (instead of the session file's TargetDB section):\n"
    "  mysql_server= mysql_port= mysql_username= mysql_password= mysql_database=\n"
    "  mysql_unicode=        (or without the mysql_ prefix: server= port= username= ...)\n"
    "DBF logon (instead of the session file's SourceDB section):\n"
    "  dbf_database=FOLDER dbf_format= dbf_username= dbf_password= dbf_unicode=\n"
    "Passwords may also come from the environment: VELTRASTOR_MYSQL_PASSWORD,\n"
    "VELTRASTOR_DBF_PASSWORD.\n"
    "\n"
    "  -h, --help            show this text\n"
    "  --version             show the version\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  for (const auto& a : args) {
    if (a == "--help" || a == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (a == "--version") {
      std::printf("veltrastor %s\n", VELTRASTOR_VERSION);
      return 0;
    }
  }
  std::setlocale(LC_ALL, "C");
  using namespace veltrastor;
  SetDefaultRegionalSettings(RegionalSettings::FromEnvironment());
  TDebugHelper::Install();
  if (args.empty()) {
    // The start dialog's flag: only the desktop program reads it, so an unattended run never
    // touches the settings file.
    try {
      TAppSettings::Load(TSettingsStore::Default());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "veltrastor: %s\n", e.what());
    }
  }
  RegisterAllKinds();
  TApp::SetArguments(args);
#ifdef VELTRASTOR_WITH_GUI
  if (args.empty()) SetInteractiveRunner([&argc, argv] { return ui::RunDesktop(argc, argv); });
#endif
  try {
    return TVeltrastor::Instance().Run();
  } catch (const SilentAbort&) {
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "veltrastor: %s\n", e.what());
    return 1;
  }
}
