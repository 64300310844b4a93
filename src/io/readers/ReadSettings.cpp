/*
 * Reads the fetch-size setting and caches the first result for the process. Also maps a requested
 * size outside 1..65,535 to 50.
 */
#include "io/readers/ReadSettings.h"

#include <string>

#include "app/Log.h"
#include "platform/Folders.h"
#include "platform/MyIniFile.h"

namespace veltrastor {

int ReadBufferSettingFrom(const char* configFileName) {
  TMyIniFile ini(configFileName);
  int64_t v = ini.ReadInteger("DBRead", "ReadBuffer", 50);
  // 50 is also the default, so an explicit [DBRead] ReadBuffer=50 still defers to [Unload].
  if (v == 50) v = ini.ReadInteger("Unload", "ReadBuffer", 50);
  if (v < INT32_MIN || v > INT32_MAX) v = 50;
  return static_cast<int>(v);
}

int ReadBufferSetting() {
  static const int value = [] {
    try {
      std::string config = AppDataFolder("Veltrastor") + "config.ini";
      return ReadBufferSettingFrom(config.c_str());
    } catch (const std::exception& e) {
      TLog::Global().Debug(std::string("config.ini not read: ") + e.what());
      // A failure is logged at debug level and cached as 50, so the file is not tried again in
      // this process.
      return 50;
    }
  }();
  return value;
}

int ValidFetchRows(int value) { return (value >= 1 && value <= 65535) ? value : 50; }

}  // namespace veltrastor
