// Choosing a session file to open, and the recent session files of a kind. The open dialog is
// Qt's own (not the desktop's native one), so that it looks the same everywhere and tests can
// drive it; its filters are the session kinds' ("Import From Table Session(*.uld)", ...).
// GUI thread.
#pragma once

#include <QStringList>
#include <string>

#include "platform/StringList.h"

class QFileDialog;
class QWidget;

namespace veltrastor::ui {

// The filters of the open dialog for a convert type: that kind's, or every kind's in the
// kinds' order when `convertType` is empty (an unknown type gives every kind's too).
QStringList SessionFileFilters(const std::string& convertType);
// The open dialog, ready to exec() or open() (objectName "dlgOpenSession"); the caller owns it.
QFileDialog* NewSessionOpenDialog(QWidget* parent, const std::string& convertType);
// The open dialog with the kind's filter(s); empty when cancelled.
std::string AskSessionFileToOpen(QWidget* parent, const std::string& convertType /* "" = every kind */);
// The kind's recent session files, newest first (from the settings store's recent list of the
// process-wide session object factory).
StringList RecentSessionFiles(const std::string& convertType);

}  // namespace veltrastor::ui
