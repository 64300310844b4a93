/*
 * Keeps the start-dialog flag in a function-local static that starts as true, fills it from the
 * inverted "NotShowLaunch" value in Load, and writes the inverse back on every set.
 */
#include "app/AppSettings.h"

#include "platform/SettingsStore.h"
#include "platform/Text.h"

namespace veltrastor {

namespace {
bool& Flag() {
  static bool show = true;
  return show;
}
}  // namespace

void TAppSettings::Load(TSettingsStore& store) {
  std::string v = store.ReadValue(kRegistryKey, "NotShowLaunch");
  // A missing or unparsable value reads as false, so the dialog shows.
  Flag() = !StrToBoolDef(v, false);
}

bool TAppSettings::ShowLaunchDialog() { return Flag(); }

void TAppSettings::SetShowLaunchDialog(TSettingsStore& store, bool show) {
  Flag() = show;
  store.WriteValue(kRegistryKey, "NotShowLaunch", BoolToFlag(!show));
}

}  // namespace veltrastor
