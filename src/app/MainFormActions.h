// The main window's actions without the GUI: one row per action with its name (the
// objectName of the window's action), caption (with its "&" mnemonic), the menu that lists
// it, when it is enabled (logged on, logged off, always) and whether its feature exists in
// this build. A feature that does not exist yet keeps its action disabled in both states and
// says what it will open; the part that builds the feature sets `available` in the table.
// Also the window's texts that follow from the logon state (captions of the window and of
// the database tabs), the rule for renaming a child tab, the product's web and mail
// addresses and the libraries named in the about box. Immutable data; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrastor {

// When an action is enabled (its feature being available).
enum class TActionState {
  kLoggedOn,   // enabled while both databases are logged on
  kLoggedOff,  // enabled while logged off ("Logon")
  kAlways,     // "Exit", the window actions, the Help items
};

struct TMainFormAction {
  const char* name;     // "actLogon": the QAction's objectName
  const char* caption;  // "&Logon": the caption with its mnemonic
  // Where it is listed: "File", "File/Open Session", "Database", "Tools", "Window", "Help",
  // or "" for actions reached only from the tool bar or a tree's popup menu.
  const char* menu;
  TActionState state;
  bool available;     // the feature exists in this build
  const char* opens;  // what it does, as a status tip ("Opens the Table To Table wizard")
};

// Every action in menu order.
const std::vector<TMainFormAction>& MainFormActions();
// The row named `name`, or null.
const TMainFormAction* FindMainFormAction(std::string_view name);
// Enabled in the given logon state: available and allowed by its state.
bool IsMainFormActionEnabled(const TMainFormAction& action, bool loggedOn);
// The status tip and tool tip: `opens`, plus " (not available yet)" without the feature.
std::string MainFormActionHint(const TMainFormAction& action);
// The caption as shown, without the mnemonic marker ("&&" stays one "&").
std::string PlainCaption(std::string_view caption);

// The main window's caption.
inline constexpr const char* kMainFormCaption = "Veltrastor";
inline constexpr const char* kNotLoggedOnCaption = "Veltrastor -- Not Logged On";
// "Veltrastor -- Source " + provider + ": " + description + "  Target " + provider + ": " +
// description.
std::string LoggedOnCaption(const std::string& sourceProvider, const std::string& sourceDescription,
                            const std::string& targetProvider, const std::string& targetDescription);
// The database tab's caption after a logon: provider + " (Source)" or " (Target)".
std::string DatabaseTabCaption(const std::string& provider, bool source);

// The new caption of a child tab from what the user typed: the text as typed, or nothing
// when it is blank after trimming (the tab keeps its name).
std::optional<std::string> RenamedTabCaption(const std::string& typed);

// Deployment settings: the product's web site and support mail address.
inline constexpr const char* kHomepageUrl = "https://veltrastor.example.org";
inline constexpr const char* kSupportEmail = "support@veltrastor.example.org";
// "mailto:" + the support address.
std::string SupportMailUrl();
// The "System Error" text when a child window could not be made: names the window, the
// reason and the support address.
std::string ChildWindowFailedText(const std::string& caption, const std::string& reason);

// A library the program is built with, and its licence, as the about box lists them.
struct TLibraryLicence {
  const char* library;
  const char* licence;
};
// The libraries of the program; QScintilla only when the desktop program uses it.
std::vector<TLibraryLicence> ProgramLibraries(bool withQScintilla);

}  // namespace veltrastor
