/*
 * Holds the rules the logon forms follow, with no window code. They cover the texts for each form
 * use mode, which remembered role and entry to pick, and input checks that return the field to
 * blame with its message. They also map between the DBF format list and stored format names and
 * pick a provider's help page. Only the folder check looks outside its arguments, at the file
 * system.
 */
#include "db/LogonFormRules.h"

#include <dirent.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/Text.h"

namespace veltrastor {

TLogonFormTexts LogonFormTexts(TFormUseMode mode) {
  TLogonFormTexts t;
  t.ConnectCaption = "Connect";
  t.ConnectedText = "Connected.";
  t.NotConnectedText = "Not Connected.";
  // fumMultiLogon keeps the defaults. fumConfig turns the button into a test with extra width and
  // no failure text, only fumSingleLogon sets a form caption, and fumSwitchLogon hides the connect
  // controls.
  switch (mode) {
    case TFormUseMode::fumConfig:
      t.ConnectCaption = "Test Connection";
      t.ConnectedText = "Successful!";
      t.NotConnectedText = "";
      t.ConnectWidthExtra = 16;
      break;
    case TFormUseMode::fumSingleLogon:
      t.FormCaption = "Logon - Veltrastor";
      break;
    case TFormUseMode::fumMultiLogon:
      break;
    case TFormUseMode::fumSwitchLogon:
      t.ShowConnectControls = false;
      break;
  }
  return t;
}

std::string LogonRole(bool isSource, bool sidesDiffer) {
  // Two sides of the same kind share the empty role and so remember one "LastServer" entry. Sides
  // of different kinds keep "Source" and "Dest" apart.
  if (!sidesDiffer) return "";
  return isSource ? "Source" : "Dest";
}

std::string RecentSelection(const std::vector<std::string>& names, const std::string& last) {
  if (names.empty()) return "";
  for (const auto& n : names)
    if (n == last) return n;
  // The remembered name is used only while it is still listed; otherwise the first name is used,
  // and "" is returned for an empty list.
  return names.front();
}

TFieldProblem CheckMysqlSshFields(bool useSSH, const std::string& host, const std::string& user,
                                  const std::string& password) {
  // Checked in order host, user, password; the first blank or all-space field is the one reported.
  if (!useSSH) return {};
  if (Trim(host).empty()) return {"edtSSHHost", "Please input SSH Host Address."};
  if (Trim(user).empty()) return {"edtSSHUserName", "Please input SSH Username."};
  if (Trim(password).empty()) return {"edtSSHPassword", "Please input SSH Password."};
  return {};
}

TFieldProblem CheckDbfFolder(const std::string& folder) {
  const std::string f = Trim(folder);
  if (f.empty()) return {"edtDbfPath", "Please input DBF path."};
  std::error_code ec;
  const auto status = std::filesystem::status(f, ec);
  if (ec || !std::filesystem::exists(status)) return {"edtDbfPath", "Path " + f + " not exists."};
  if (!std::filesystem::is_directory(status)) return {"edtDbfPath", "Path " + f + " is not a folder."};
  // Listing the folder is what opening it does: try exactly that.
  DIR* d = ::opendir(f.c_str());
  if (!d) {
    const int err = errno;
    return {"edtDbfPath", "Path " + f + " can not be read: " + std::strerror(err) + "."};
  }
  ::closedir(d);
  return {};
}

const std::vector<std::string>& DbfFormatListItems() {
  static const std::vector<std::string> items = {"Auto",     "dBaseIII",     "dBaseIV",  "dBaseV",   "dBaseVII",
                                                 "FoxPro2",  "VisualFoxPro", "HiPerSix", "Codebase", "Clipper"};
  return items;
}

int FormatListIndex(const std::string& storedName) {
  // "dfFoxPro2" gives 5. Both "df" alone and a name without the "df" prefix give -1.
  if (storedName.size() <= 2 || !StartsText("df", storedName)) return -1;
  const std::string bare = storedName.substr(2);
  const auto& items = DbfFormatListItems();
  for (size_t i = 0; i < items.size(); ++i)
    if (SameText(items[i], bare)) return static_cast<int>(i);
  return -1;
}

std::string StoredFormatName(const std::string& listText) {
  // Nothing chosen: let every table's own header decide.
  return listText.empty() ? std::string("dfAuto") : "df" + listText;
}

TLogonDialogCheck CheckBothLoggedOn(bool sourceConnected, const std::string& sourceProvider,
                                    bool targetConnected, const std::string& targetProvider) {
  // The source is checked first; the index (0 source, 1 target) tells the caller which side still
  // needs a logon.
  if (!sourceConnected) return {0, "Please log on to source " + sourceProvider};
  if (!targetConnected) return {1, "Please log on to target " + targetProvider};
  return {};
}

std::string LogonHelpPage(const std::string& providerOrCaption) {
  std::string p = providerOrCaption;
  for (const char* suffix : {" (Source)", " (Target)"}) {
    const std::string s = suffix;
    // A suffix is cut only when text precedes it: "SQL Server (Target)" becomes "sql server", then
    // "mssql", giving "logon/mssql_logon.html".
    if (p.size() > s.size() && p.compare(p.size() - s.size(), s.size(), s) == 0) p.resize(p.size() - s.size());
  }
  p = LowerCase(Trim(p));
  if (p == "sql server") p = "mssql";
  return "logon/" + p + "_logon.html";
}

// The hint is appended as given, with no separator added.
std::string ConnectFailureMessage(const std::string& error, const std::string& hint) { return error + hint; }

}  // namespace veltrastor
