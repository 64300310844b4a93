// The settings store stands in for the registry: values, ordered recent lists, and changes
// from two writers that must not lose each other's entries.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Errors.h"
#include "platform/Folders.h"
#include "platform/MyIniFile.h"
#include "platform/SettingsStore.h"
#include "support/TestSupport.h"

namespace veltrastor {
namespace {

using test::ScopedEnv;
using test::TempDir;

// Reading a missing value returns "" and also writes the key with an empty value into the file.
TEST(SettingsStore, ReadingAMissingValueCreatesItEmpty) {
  TempDir dir;
  TSettingsStore store(dir.File("settings.ini"));
  EXPECT_EQ(store.ReadValue(kRegistryKey, "NotShowLaunch"), "");
  EXPECT_NE(test::ReadWholeFile(dir.File("settings.ini")).find("NotShowLaunch="), std::string::npos);
  store.WriteValue(kRegistryKey, "NotShowLaunch", "-1");
  EXPECT_EQ(store.ReadValue(kRegistryKey, "NotShowLaunch"), "-1");
}

// With a cap of 3, Add puts the item at the front and moves a repeat there. The trace is a; b,a;
// c,b,a; a,c,b; then d,a,c, where b falls off the end.
TEST(MruList, KeepsOrderMovesDuplicatesAndCaps) {
  TempDir dir;
  TSettingsStore store(dir.File("settings.ini"));
  TMruList list(store, std::string(kRegistryKey) + "\\TableSessions", 3);
  list.Add("/a.uld");
  list.Add("/b.uld");
  list.Add("/c.uld");
  list.Add("/a.uld");
  list.Add("/d.uld");
  EXPECT_EQ(list.Items(), (std::vector<std::string>{"/d.uld", "/a.uld", "/c.uld"}));
  list.Remove("/a.uld");
  EXPECT_EQ(list.Items(), (std::vector<std::string>{"/d.uld", "/c.uld"}));
}

// Parent and child each write 40 different keys to one file at the same time. All 80 must remain,
// so each write has to start from the file's current content. Otherwise one process would
// overwrite the other's keys.
TEST(MruList, ConcurrentWritersFromTwoProcessesLoseNothing) {
  TempDir dir;
  std::string file = dir.File("settings.ini");
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TSettingsStore store(file);
    for (int i = 0; i < 40; ++i) store.WriteValue("K", "child" + std::to_string(i), "x");
    // _exit leaves the child without running the test framework's exit handling.
    _exit(0);
  }
  TSettingsStore store(file);
  for (int i = 0; i < 40; ++i) store.WriteValue("K", "parent" + std::to_string(i), "y");
  int status = 0;
  waitpid(child, &status, 0);
  TMyIniFile ini(file);
  for (int i = 0; i < 40; ++i) {
    EXPECT_TRUE(ini.ValueExists("K", "child" + std::to_string(i))) << i;
    EXPECT_TRUE(ini.ValueExists("K", "parent" + std::to_string(i))) << i;
  }
}

// The folder is $XDG_CONFIG_HOME/<name>/ with a trailing slash, and it exists once the call
// returns.
TEST(Folders, AppDataFolderFollowsXdgAndIsCreated) {
  TempDir dir;
  ScopedEnv env("XDG_CONFIG_HOME", dir.Path().string());
  std::string folder = AppDataFolder("Veltrastor");
  EXPECT_EQ(folder, dir.Path().string() + "/Veltrastor/");
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

// A plain file where the folder should go makes creation fail, and the IoError names the folder it
// tried to make.
TEST(Folders, AnUncreatableFolderNamesItself) {
  TempDir dir;
  test::WriteWholeFile(dir.File("file"), "x");
  ScopedEnv env("XDG_CONFIG_HOME", dir.File("file"));  // a file where the folder should be
  try {
    AppDataFolder("Veltrastor");
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot create \"" + dir.File("file") + "/Veltrastor/\"");
  }
}

// Without a user-dirs.dirs file in the config folder the result is $HOME/Documents/. With one, its
// XDG_DOCUMENTS_DIR is used and $HOME is expanded.
TEST(Folders, DocumentsFolderFromUserDirs) {
  TempDir dir;
  ScopedEnv xdg("XDG_CONFIG_HOME", dir.Path().string());
  ScopedEnv home("HOME", "/home/u");
  EXPECT_EQ(DocumentsFolder(), "/home/u/Documents/");
  test::WriteWholeFile(dir.File("user-dirs.dirs"), "# x\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  EXPECT_EQ(DocumentsFolder(), "/home/u/Dokumente/");
}

}  // namespace
}  // namespace veltrastor
