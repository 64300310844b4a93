// A fake `crontab` command for the tests of scheduled tasks: a sh script that keeps the table
// in a file of a temporary folder and fails as the real one does when told to. Header only,
// shared by the platform, session and GUI tests.
#pragma once

#include <sys/stat.h>

#include <string>

#include "support/TestSupport.h"

namespace veltrastor::test {

// The script `dir`/crontab: "-l" prints `dir`/table ("no crontab for tester" and status 1
// when there is none), "-" installs its input. A file "fail-read" or "fail-write" in `dir`
// makes that side fail with the real command's kind of message; a file "refuse-without"
// makes it refuse a new table that lacks the text that file holds.
inline std::string MakeFakeCrontab(const TempDir& dir) {
  const std::string script = dir.File("crontab");
  const std::string d = dir.Path().string();
  WriteWholeFile(script, "#!/bin/sh\n"
                         "d='" + d + "'\n"
                         "case \"$1\" in\n"
                         "-l) [ -f \"$d/fail-read\" ] && { echo 'crontab: cannot open the spool' >&2; exit 2; }\n"
                         "    [ -f \"$d/table\" ] || { echo 'no crontab for tester' >&2; exit 1; }\n"
                         "    cat \"$d/table\" ;;\n"
                         "-) cat >\"$d/incoming\"\n"
                         "   [ -f \"$d/fail-write\" ] && { echo 'errors in crontab file, can not install.' >&2; exit 1; }\n"
                         "   [ -f \"$d/refuse-without\" ] && ! grep -qF -f \"$d/refuse-without\" \"$d/incoming\" &&\n"
                         "     { echo 'crontab: refused' >&2; exit 1; }\n"
                         "   mv \"$d/incoming\" \"$d/table\" ;;\n"
                         "*) exit 3 ;;\n"
                         "esac\n");
  ::chmod(script.c_str(), 0700);
  return script;
}

}  // namespace veltrastor::test
