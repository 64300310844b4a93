// The "Veltrastor Logon" dialog: logs on to the source and the target database at once, each
// side through the logon form of its database kind on a tab of its own. GUI thread only; the
// connecting itself runs off the GUI thread inside the forms.
#pragma once

class QWidget;

namespace veltrastor {
class TDBObjectFactory;
}

namespace veltrastor::ui {

// Shows the dialog modally over `parent` for the two factories (borrowed); true when both
// connections are connected afterwards.
bool ShowLogon(QWidget* parent, TDBObjectFactory& source, TDBObjectFactory& target);

}  // namespace veltrastor::ui
