// Starts the desktop program: the Qt application object, the main window, the message loop.
// Called by the application object's interactive run; returns the exit status.
#pragma once

namespace veltrastor::ui {

int RunDesktop(int& argc, char** argv);

}  // namespace veltrastor::ui
