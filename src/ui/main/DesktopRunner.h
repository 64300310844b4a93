// Starts the desktop program: the Qt application object, the main window, the message loop.
// Called by the application object's interactive run, after the error logs and the exception
// statistics are open; returns the exit status. An exception that escapes an event handler
// is logged, shown in the "Error Message" dialog and the program goes on.
#pragma once

#include <string>

namespace veltrastor::ui {

int RunDesktop(int& argc, char** argv);

// What the desktop program does with an exception no window caught: through the
// application object's HandleException when there is one, else the report dialog alone.
void HandleUnhandledException(const std::string& message);

}  // namespace veltrastor::ui
