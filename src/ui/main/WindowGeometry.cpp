/*
 * Keeps a window's geometry as base64 text in a settings store, under kRegistryKey plus
 * "\Windows", with the window's objectName as the value name.
 */
#include "ui/main/WindowGeometry.h"

#include <QByteArray>
#include <QWidget>
#include <string>

#include "platform/SettingsStore.h"

namespace veltrastor::ui {

namespace {
std::string KeyPath() { return std::string(kRegistryKey) + "\\Windows"; }
}  // namespace

bool RestoreWindowGeometry(QWidget& window, TSettingsStore& store) {
  const std::string saved = store.ReadValue(KeyPath(), window.objectName().toStdString());
  // An empty value counts as nothing saved. If restoreGeometry rejects undecodable data, its false
  // is passed through.
  if (saved.empty()) return false;
  return window.restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(saved)));
}

void SaveWindowGeometry(const QWidget& window, TSettingsStore& store) {
  store.WriteValue(KeyPath(), window.objectName().toStdString(), window.saveGeometry().toBase64().toStdString());
}

}  // namespace veltrastor::ui
