#include "ui/logon/LogonDialog.h"

namespace veltrastor::ui {

// Not built yet: nothing is logged on.
bool ShowLogon(QWidget*, TDBObjectFactory&, TDBObjectFactory&) { return false; }

}  // namespace veltrastor::ui
