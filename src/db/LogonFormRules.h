// What the logon forms of the desktop program decide without showing anything: the captions
// and status texts of each use mode, the role under which a logon is remembered, the SSH
// fields the MySQL form requires, the check of a DBF folder, the format list of the DBF form,
// the checks of the two-database logon dialog and the help page names. The forms only show
// what these functions answer. Plain functions; any thread.
#pragma once

#include <string>
#include <vector>

#include "db/DBLogonForm.h"

namespace veltrastor {

// Texts a logon form shows in one use mode.
struct TLogonFormTexts {
  std::string ConnectCaption;    // "Connect" or "Test Connection"
  std::string ConnectedText;     // "Connected." or "Successful!"
  std::string NotConnectedText;  // "Not Connected." (empty in fumConfig)
  std::string FormCaption;       // "Logon - Veltrastor" in fumSingleLogon, else empty (unchanged)
  bool ShowConnectControls = true;  // false in fumSwitchLogon: no connect, help or status
  int ConnectWidthExtra = 0;        // fumConfig widens the connect button by 16 pixels
};
TLogonFormTexts LogonFormTexts(TFormUseMode mode);

inline constexpr const char* kConnectingText = "Connecting ...";
inline constexpr const char* kCannotConnectText = "Cannot Connect.";
inline constexpr const char* kStopCaption = "Stop";

// "Source" when the form edits the source side and the two sides are different factories,
// "Dest" for the target side then, "" when one factory serves both.
std::string LogonRole(bool isSource, bool sidesDiffer);

// The name to select in the recent list: `last` when it is one of `names`, else the first
// name; "" for an empty list.
std::string RecentSelection(const std::vector<std::string>& names, const std::string& last);

// The first failing check of the MySQL form's SSH tab (only when UseSSH): which field and
// its message. Field is "" when everything needed is there.
struct TFieldProblem {
  std::string Field;    // component name of the field to focus ("edtSSHHost", ...)
  std::string Message;  // text of the message box
  bool Ok() const { return Field.empty(); }
};
TFieldProblem CheckMysqlSshFields(bool useSSH, const std::string& host, const std::string& user,
                                  const std::string& password);

// The DBF form's folder check: "Please input DBF path." (blank), "Path " + folder + " not
// exists.", "Path " + folder + " is not a folder.", or "Path " + folder + " can not be read: "
// + the system's reason. Field "edtDbfPath" on failure.
TFieldProblem CheckDbfFolder(const std::string& folder);

// The DBF form's format list ("Auto", "dBaseIII", ...) and the mapping to and from the stored
// names with the "df" prefix. FormatListIndex gives -1 for a name not in the list.
const std::vector<std::string>& DbfFormatListItems();
int FormatListIndex(const std::string& storedName);
std::string StoredFormatName(const std::string& listText);

// The two-database logon dialog's "Ok": which tab must be shown with which message, or none
// when both sides are connected. Tab 0 is the source, 1 the target.
struct TLogonDialogCheck {
  int Tab = -1;
  std::string Message;
  bool Ok() const { return Tab < 0; }
};
TLogonDialogCheck CheckBothLoggedOn(bool sourceConnected, const std::string& sourceProvider,
                                    bool targetConnected, const std::string& targetProvider);

// "logon/" + the provider lower-cased + "_logon.html" ("sql server" written "mssql"); the
// dialog passes a tab caption, whose " (Source)"/" (Target)" part is dropped.
std::string LogonHelpPage(const std::string& providerOrCaption);

// A failed connect's message: the error's text followed by the form's hint.
std::string ConnectFailureMessage(const std::string& error, const std::string& hint);

}  // namespace veltrastor
