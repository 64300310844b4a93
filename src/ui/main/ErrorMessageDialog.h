// The "Error Message" dialog of the desktop program: an unexpected error in a few words, the
// recent debug log and a screenshot, and a way to send them. GUI thread only.
#pragma once

#include <string>

class QWidget;

namespace veltrastor::ui {

// Shows the dialog modally over `parent` (may be null) for the error `message`.
void ShowErrorMessageDialog(QWidget* parent, const std::string& message);

}  // namespace veltrastor::ui
