/*
 * Defines the main window's action table and small text helpers for its captions, hints and about
 * box. Each row holds a name, a caption with & accelerators, and a menu path, which is empty for
 * tool bar and popup-only actions. It also holds the logon state the action needs, an available
 * flag and a description. IsMainFormActionEnabled and MainFormActionHint derive behaviour from
 * those fields. The other functions build window captions, the support mail address and the
 * library list.
 */
#include "app/MainFormActions.h"

#include "platform/Text.h"

namespace veltrastor {

namespace {
using S = TActionState;
}  // namespace

const std::vector<TMainFormAction>& MainFormActions() {
  // Built once on first call and kept for the process, so pointers returned by FindMainFormAction
  // stay valid; iteration follows the order written here.
  static const std::vector<TMainFormAction> actions = {
      // File
      {"actTableToTable", "&Table To Table", "File", S::kLoggedOn, true, "Opens the Table To Table wizard"},
      {"actQueryToTable", "&Query To Table", "File", S::kLoggedOn, true, "Opens the Query To Table wizard"},
      {"actTablesToTables", "T&ables To Tables", "File", S::kLoggedOn, true, "Opens the Tables To Tables wizard"},
      {"actSimilarTablesTo1Table", "&Similar Tables To 1 Table", "File", S::kLoggedOn, true,
       "Opens the Similar Tables To 1 Table wizard"},
      {"actSourceSqlQuery", "Sou&rce DB Sql Query", "File", S::kLoggedOn, true,
       "Opens a new SQL window on the source database"},
      {"actTargetSqlQuery", "Tar&get DB Sql Query", "File", S::kLoggedOn, true,
       "Opens a new SQL window on the target database"},
      {"actOpenSourceSqlFile", "Open So&urce Sql File", "File", S::kLoggedOn, true,
       "Opens an SQL file in a new SQL window on the source database"},
      {"actOpenTargetSqlFile", "Open Target Sql F&ile", "File", S::kLoggedOn, true,
       "Opens an SQL file in a new SQL window on the target database"},
      {"actTableToTableSession", "&Table To Table Session", "File/Open Session", S::kLoggedOn, true,
       "Opens a Table To Table session file (*.uld) in its wizard"},
      {"actQueryToTableSession", "&Query To Table Session", "File/Open Session", S::kLoggedOn, true,
       "Opens a Query To Table session file (*.ulq) in its wizard"},
      {"actTablesToTablesSession", "T&ables To Tables Session", "File/Open Session", S::kLoggedOn, true,
       "Opens a Tables To Tables session file (*.ula) in its wizard"},
      {"actSimilarTablesTo1TableSession", "&Similar Tables To 1 Table Session", "File/Open Session", S::kLoggedOn,
       true, "Opens a Similar Tables To 1 Table session file (*.uls) in its wizard"},
      {"actExit", "E&xit", "File", S::kAlways, true, "Closes Veltrastor"},
      // Database
      {"actLogon", "&Logon", "Database", S::kLoggedOff, true, "Logs on to the source and the target database"},
      {"actLogoff", "Log&off", "Database", S::kLoggedOn, true,
       "Logs off both databases and closes every child window"},
      {"actDatabaseInformation", "Database &Information", "Database", S::kAlways, true,
       "Opens the database information dialog"},
      // Tools
      {"actCreateBatchFile", "Create &Batch File", "Tools", S::kLoggedOn, true, "Opens the batch file dialog"},
      {"actScheduledTasks", "&Scheduled Tasks", "Tools", S::kAlways, true, "Opens the task scheduler"},
      // Window: the standard child-window actions
      {"actWindowArrange", "&Arrange", "Window", S::kAlways, true, "Arranges the child windows"},
      {"actWindowCascade", "&Cascade", "Window", S::kAlways, true, "Cascades the child windows"},
      {"actWindowClose", "C&lose", "Window", S::kAlways, true, "Closes the active child window"},
      {"actWindowMinimizeAll", "&Minimize All", "Window", S::kAlways, true, "Minimizes every child window"},
      {"actWindowTileHorizontal", "Tile &Horizontally", "Window", S::kAlways, true,
       "Tiles the child windows one above the other"},
      {"actWindowTileVertical", "&Tile Vertically", "Window", S::kAlways, true,
       "Tiles the child windows side by side"},
      // Help
      {"actContent", "&Content", "Help", S::kAlways, false, "Opens the help"},
      {"actShowLog", "Show &Log", "Help", S::kAlways, false, "Opens the log viewer"},
      {"actOpenExceptionFile", "Open &Exception File", "Help", S::kAlways, true,
       "Opens the exception log file (exception.log)"},
      {"actHomepage", "&Homepage", "Help", S::kAlways, true, "Opens the Veltrastor web site"},
      {"actSupportEmail", "Support E&mail", "Help", S::kAlways, true, "Writes a mail to Veltrastor support"},
      {"actCheckUpdate", "Check &Update", "Help", S::kAlways, false, "Checks for a newer version of Veltrastor"},
      {"actAbout", "&About Veltrastor", "Help", S::kAlways, true, "Shows the version and the libraries used"},
      // Tool bar and tree popups only
      {"actSelectTask", "Select Task", "", S::kLoggedOn, true, "Opens the start task dialog"},
      {"actSourceViewTableData", "View Table Data", "", S::kLoggedOn, true,
       "Shows the data of the selected source table or view"},
      {"actTargetViewTableData", "View Table Data", "", S::kLoggedOn, true,
       "Shows the data of the selected target table or view"},
  };
  return actions;
}

const TMainFormAction* FindMainFormAction(std::string_view name) {
  // Linear, case-sensitive search by name; the first match wins, and an unknown name gives
  // nullptr.
  for (const auto& a : MainFormActions())
    if (name == a.name) return &a;
  return nullptr;
}

bool IsMainFormActionEnabled(const TMainFormAction& action, bool loggedOn) {
  // An unavailable action stays disabled in every logon state. Otherwise kLoggedOn and kLoggedOff
  // follow the logon state and kAlways ignores it; for example, actLogon is enabled only while
  // logged off.
  if (!action.available) return false;
  switch (action.state) {
    case TActionState::kLoggedOn:
      return loggedOn;
    case TActionState::kLoggedOff:
      return !loggedOn;
    case TActionState::kAlways:
      return true;
  }
  // Reached only for a state value outside the three enumerators.
  return false;
}

std::string MainFormActionHint(const TMainFormAction& action) {
  std::string hint = action.opens;
  // An unavailable action's hint gets a note appended; for example, actContent gives "Opens the
  // help (not available yet)".
  if (!action.available) hint += " (not available yet)";
  return hint;
}

std::string PlainCaption(std::string_view caption) {
  std::string out;
  out.reserve(caption.size());
  // A single & is dropped and a doubled && becomes one literal &: "T&ables" gives "Tables", "A&&B"
  // gives "A&B", and a trailing & vanishes.
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&') {
      if (i + 1 < caption.size() && caption[i + 1] == '&') {
        out += '&';
        ++i;
      }
      continue;
    }
    out += caption[i];
  }
  return out;
}

std::string LoggedOnCaption(const std::string& sourceProvider, const std::string& sourceDescription,
                            const std::string& targetProvider, const std::string& targetDescription) {
  // Joins kMainFormCaption with both providers and descriptions; two spaces before "Target"
  // separate the source part from the target part.
  return std::string(kMainFormCaption) + " -- Source " + sourceProvider + ": " + sourceDescription + "  Target " +
         targetProvider + ": " + targetDescription;
}

std::string DatabaseTabCaption(const std::string& provider, bool source) {
  // For example, "SQLite" with source set to true gives "SQLite (Source)".
  return provider + (source ? " (Source)" : " (Target)");
}

std::optional<std::string> RenamedTabCaption(const std::string& typed) {
  // Input that is empty or only whitespace gives nullopt; otherwise the text is returned as typed,
  // untrimmed, with its spaces.
  if (Trim(typed).empty()) return std::nullopt;
  return typed;
}

std::string SupportMailUrl() { return std::string("mailto:") + kSupportEmail; }

std::string ChildWindowFailedText(const std::string& caption, const std::string& reason) {
  // The reason follows a colon, then a newline and a request to write to kSupportEmail.
  return "Creating the window \"" + caption + "\" failed: " + reason +
         "\nIf this keeps happening, please write to " + kSupportEmail + ".";
}

std::vector<TLibraryLicence> ProgramLibraries(bool withQScintilla) {
  // Each entry pairs a library name with its licence text, and the list keeps this order.
  std::vector<TLibraryLicence> libs = {
      {"Qt 6", "GNU LGPL version 3"},
      {"SQLite", "Public domain"},
      {"MariaDB Connector/C", "GNU LGPL version 2.1"},
      {"PCRE2", "BSD licence"},
      {"OpenSSL", "Apache License 2.0"},
      {"libssh", "GNU LGPL version 2.1"},
      {"libcurl", "curl licence (MIT/X derivative)"},
      {"fmt", "MIT licence"},
  };
  // The extra entry is appended last, and only when withQScintilla is set.
  if (withQScintilla) libs.push_back({"QScintilla", "GNU GPL version 3"});
  return libs;
}

}  // namespace veltrastor
