// Entry point: with any parameter an unattended run (no display needed), without parameters
// the desktop program. The exit status says how an unattended run ended (0 all converted,
// 1 could not start or failed, 2 some items failed).
#include <clocale>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <sys/resource.h>
#include <string>
#include <vector>

#include "Version.h"
#include "app/AppSettings.h"
#include "app/DebugHelper.h"
#include "app/Veltrastor.h"
#include "dbf/DbfCodePages.h"
#include "platform/Folders.h"
#include "platform/Errors.h"
#include "platform/RegionalSettings.h"
#include "platform/SettingsStore.h"
#include "schema/DBImportSettings.h"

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
    "  workspace=FILE        run every session file named in FILE, one per line; each one\n"
    "                        is tried, and the status is 2 when any of them failed\n"
    "  source_sql=FILE       run an SQL script against the source (DBF) database\n"
    "  dest_sql=FILE         run an SQL script against the target (MySQL) database\n"
    "  sql=FILE              run an SQL script against the source, or the target without one\n"
    "  logfile=FILE          write the run's log to FILE\n"
    "MySQL logon (instead of the session file's TargetDB section):\n"
    "  mysql_server= mysql_port= mysql_username= mysql_password= mysql_database=\n"
    "  mysql_unicode=        (or without the mysql_ prefix: server= port= username= ...)\n"
    "DBF logon (instead of the session file's SourceDB section):\n"
    "  dbf_database=FOLDER dbf_format= dbf_username= dbf_password= dbf_unicode=\n"
    "  dbf_codepage=         the code page every table is read in (1251, cp866,\n"
    "                        dpCyrillicANSI, ...); without it each table's header, then a\n"
    "                        .cpg file, then config.ini's [DBF] AnsiCodePage (else 1252) decide\n"
    "\n"
    "Passwords: the safe way to give one is the environment, VELTRASTOR_MYSQL_PASSWORD and\n"
    "VELTRASTOR_DBF_PASSWORD (or the session file's logon sections). A password given as a\n"
    "parameter is blanked out of the process's command line as soon as the program starts,\n"
    "but it can still be seen in process lists until then, and stays in shell histories and\n"
    "crontabs.\n"
    "\n"
    "  -h, --help            show this text\n"
    "  --version             show the version\n";

// Overwrites, in place, the value of every "name=value" argument whose name (trimmed, any
// case, with or without a prefix such as "mysql_") ends in "password", so that the secret
// leaves the process's command line (ps, /proc/PID/cmdline) once the arguments are copied.
void BlankPasswordArguments(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    char* eq = std::strchr(argv[i], '=');
    if (!eq) continue;
    const char* end = eq;
    while (end > argv[i] && (end[-1] == ' ' || end[-1] == '\t')) --end;
    const size_t n = static_cast<size_t>(end - argv[i]);
    static constexpr char kWord[] = "password";
    const size_t w = sizeof kWord - 1;
    if (n < w || strncasecmp(end - w, kWord, w) != 0) continue;
    for (char* p = eq + 1; *p; ++p) *p = 'x';
  }
}

// A folder of many tables and a run log open side by side: the soft descriptor limit goes up
// to the hard one (the DBF engine keeps a bounded number of tables open within it).
void RaiseDescriptorLimit() {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
    std::fprintf(stderr, "veltrastor: the open-files limit could not be raised to %llu\n",
                 static_cast<unsigned long long>(limit.rlim_max));
}

// config.ini of the application data folder, read once at start-up by both the unattended run
// and the desktop program: [DBImport] DefaultFieldType and [DBF] AnsiCodePage.
void LoadConfigIni() {
  using namespace veltrastor;
  try {
    const std::string config = AppDataFolder("Veltrastor") + "config.ini";
    SetDBImportSettings(TDBImportSettings::LoadFromFile(config));
    std::string problem;
    SetDefaultAnsiCodePage(AnsiCodePageFromConfig(config, problem));
    if (!problem.empty()) std::fprintf(stderr, "veltrastor: %s\n", problem.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "veltrastor: config.ini not read: %s\n", e.what());
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  BlankPasswordArguments(argc, argv);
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
  RaiseDescriptorLimit();
  LoadConfigIni();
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
