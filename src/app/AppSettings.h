// The program's own values in the settings store: whether the start dialog shows at start-up
// ("NotShowLaunch", the inverse, "-1"/"0"; "true"/"false" also read; missing or empty = false).
// Loaded once at start-up; main thread.
#pragma once

namespace veltrastor {

class TSettingsStore;

class TAppSettings {
 public:
  static void Load(TSettingsStore& store);
  static bool ShowLaunchDialog();
  // Sets the flag and writes it back at once.
  static void SetShowLaunchDialog(TSettingsStore& store, bool show);
};

}  // namespace veltrastor
