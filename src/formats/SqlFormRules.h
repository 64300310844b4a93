// What the SQL window decides without showing anything: which text runs (the selection or
// the whole editor), whether it runs as a query (rows in the grid) or as a script
// (statements one by one, affected rows added up), the texts
// of the information pane and the status bar, the substitution variables of a script
// ("DEFINE name=value" lines and "&&name" references, the rest asked for), and the recent
// SQL file list. The window only shows what these functions answer. Plain functions; any
// thread (TSqlMruList: one thread, like its settings store).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "formats/DefinedValuesParser.h"
#include "platform/SettingsStore.h"

namespace veltrastor {

// The key path of the recent SQL files.
inline constexpr const char* kSqlFileListKey = "Software\\Quillane\\Veltrastor\\SqlFileList";

// The recent SQL files: written on every load and save of an SQL file, newest first.
class TSqlMruList : public TMruList {
 public:
  explicit TSqlMruList(TSettingsStore& store = TSettingsStore::Default(), size_t capacity = 10)
      : TMruList(store, kSqlFileListKey, capacity) {}
};

// The selection when there is one, else the whole text.
std::string SqlTextToRun(const std::string& selection, const std::string& whole);

// True when the text, blanks and comments at its start skipped and lower-cased, begins with
// "select" or "pragma" (or "with", "show", "describe", "desc", "explain", "values",
// "table", which return rows the same way); false: it runs as a script.
bool SqlRunsAsQuery(std::string_view text);

// Seconds in the shortest form that reads back the same, with `decimalSeparator`.
std::string ElapsedSecondsText(double seconds, char decimalSeparator);

inline constexpr const char* kExecutingText = "Executing...";
// "Executing... " + total + " Affected": shown while a long script runs.
std::string ScriptProgressText(int64_t total);
// True when adding rows took the total from `before` to `after` across a multiple of 1000.
bool ScriptProgressDue(int64_t before, int64_t after);
// The two lines after a script or a statement without rows: total + " Affected", and the
// seconds + " seconds. ".
std::string AffectedText(int64_t total);
std::string SecondsLineText(double seconds, char decimalSeparator);
// The status bar after a query: count + " record(s)  " (when counted) + seconds + " second(s)".
std::string QueryStatusText(std::optional<int64_t> records, double seconds, char decimalSeparator);
// The tab caption of an SQL window: "Source " or "Target " + provider + ":" + " " + what
// (what: "Query", a file name without its folder, or a statement).
std::string SqlWindowCaption(bool source, const std::string& provider, const std::string& what);
// "Sql File "<file>" Saved"
std::string SqlFileSavedText(const std::string& file);

// The text after substituting the script's variables, or why nothing may run.
struct TSqlSubstitution {
  std::string Text;   // the text to run: DEFINE lines left out, references replaced
  std::string Error;  // not empty: nothing runs; the message names the variable
  bool Ok() const { return Error.empty(); }
};
// Collects the definitions of the "DEFINE" lines, replaces the references to them, then asks
// `ask` ("Set Value", "Enter value for "name"") for each name referenced and not defined,
// in order, once each, and replaces its references by the answer. A question left
// unanswered (cancelled, or nobody to ask) stops it: Error says which variable has no value.
// The DEFINE lines themselves are commands of the window, not SQL: they are left out of the
// text (as empty lines, so that line numbers of errors still match the editor).
TSqlSubstitution SubstituteSqlVariables(const std::string& text, const TAskValueFunction& ask);

}  // namespace veltrastor
