// The GUI tests' main: one QApplication on the offscreen platform for the whole run, made and
// destroyed inside main so that Qt's own globals outlive it. The run gets a home and a
// configuration folder of its own, so that no test writes into the user's settings (the
// settings store keeps the folder it first sees for the whole process).
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <string>

// Under AddressSanitizer: Qt loads plugins (image formats, platforms) with dlopen, and
// LeakSanitizer's scan of their dynamic thread-local storage crashes at exit on this
// toolchain ("Tracer caught signal 11" after every test passed). Not tracking that storage
// avoids it; leaks are still found. The environment's ASAN_OPTIONS add to this.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  char pattern[] = "/tmp/vt-ui-home.XXXXXX";
  const char* home = mkdtemp(pattern);
  if (!home) {
    std::perror("mkdtemp");
    return 1;
  }
  setenv("HOME", home, 1);
  setenv("XDG_CONFIG_HOME", (std::string(home) + "/.config").c_str(), 1);
  int status = 0;
  {
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    status = RUN_ALL_TESTS();
  }
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return status;
}
