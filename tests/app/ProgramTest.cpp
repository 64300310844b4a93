// The built program started as a user starts it: --help, --version, an unattended run.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>

#include "support/TestSupport.h"

namespace veltrastor {
namespace {

struct Result {
  int status;
  std::string output;
};

Result RunProgram(const std::string& args, const std::string& env = "") {
  std::string cmd = env + " '" VELTRASTOR_PROGRAM "' " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return {-1, ""};
  std::string out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  int st = pclose(p);
  return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
}

TEST(Program, VersionAndHelp) {
  Result v = RunProgram("--version");
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.output.rfind("veltrastor ", 0), 0u) << v.output;
  Result h = RunProgram("--help");
  EXPECT_EQ(h.status, 0);
  for (const char* p : {"session=", "workspace=", "source_sql=", "dest_sql=", "sql=", "logfile=",
                        "mysql_server=", "dbf_database="})
    EXPECT_NE(h.output.find(p), std::string::npos) << p;
}

TEST(Program, AnUnknownParameterRunsUnattendedAndFailsWithStatus1) {
  test::TempDir dir;
  // No display and a bare environment: the unattended run must not need either.
  std::string env = "env -i HOME='" + dir.Path().string() + "' PATH=/usr/bin:/bin";
  Result r = RunProgram("whatever=1 logfile='" + dir.File("run.log") + "'", env);
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("Can not logon Source DB, no cmd params, no ini values."), std::string::npos) << r.output;
  EXPECT_NE(test::ReadWholeFile(dir.File("run.log")).find("[error]\tCan not logon Source DB, no cmd params, no ini values."), std::string::npos);
}

}  // namespace
}  // namespace veltrastor
