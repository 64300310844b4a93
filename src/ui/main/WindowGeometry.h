// A window's size and position between runs: kept in the settings store under
// "Software\Quillane\Veltrastor\Windows", one value per window named by its objectName.
// GUI thread only.
#pragma once

class QWidget;

namespace veltrastor {
class TSettingsStore;
}

namespace veltrastor::ui {

// Restores the geometry saved for `window` (by its objectName); false when none was saved or
// it could not be applied (the window keeps its size).
bool RestoreWindowGeometry(QWidget& window, TSettingsStore& store);
void SaveWindowGeometry(const QWidget& window, TSettingsStore& store);

}  // namespace veltrastor::ui
