/*
 * Moves values between the session's option objects and plain page structs, checks each page
 * before the user leaves it, and builds the lists and grid layouts the pages show. Load functions
 * copy options into a page struct and fill defaults such as "Append", "All" or the default log
 * file. Store functions write the page back and return whether schema or table changed, which
 * means the sample or the target's fields must be read again. Check functions return the first
 * failing message with the control to focus, or an empty check. Name lookups ignore letter case
 * through FindText, while change detection compares exactly.
 */
#include "session/WizardRules.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/Log.h"
#include "db/DBDictionary.h"
#include "platform/DateTime.h"
#include "platform/Folders.h"
#include "platform/Text.h"
#include "session/ConvertOptions.h"
#include "session/ConvertSession.h"
#include "session/ItemMapOptions.h"
#include "session/ConvertTypeOptions.h"
#include "session/DestOptions.h"
#include "session/SourceOptions.h"

namespace veltrastor {

namespace {

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// Position of `name` in `list` ignoring letter case, or -1.
int FindText(const StringList& list, const std::string& name) {
  // Linear scan that returns the first match, so with duplicate names the earliest position wins.
  for (size_t i = 0; i < list.Count(); ++i)
    if (SameText(list[i], name)) return static_cast<int>(i);
  return -1;
}

// Turns a page's double into a whole count: zero and negatives give 0, and llround rounds halves
// away from zero, so 2.5 gives 3, 3.4 gives 3 and -1 gives 0.
int64_t Rounded(double v) { return v <= 0 ? 0 : static_cast<int64_t>(std::llround(v)); }

}  // namespace

// --- Source page, table ---

TSourceTablePage LoadSourceTablePage(const TTableSourceOptions& options) {
  return {options.SchemaName, options.ShowViews, options.TableName};
}

bool StoreSourceTablePage(const TSourceTablePage& page, TTableSourceOptions& options) {
  // Computed before the assignments below, because afterwards the fields would always equal the
  // page. ShowViews is not part of it, since it changes only the offered list and not the item
  // read.
  const bool changed = page.Schema != options.SchemaName || page.Table != options.TableName;
  options.SchemaName = page.Schema;
  options.ShowViews = page.ShowViews;
  // Goes through the virtual SetItemName rather than assigning TableName, so the override can also
  // set the names derived from the table.
  options.SetItemName(page.Table);
  return changed;
}

StringList SourceObjectList(TDBDictionary& dictionary, const std::string& schema, bool showViews) {
  StringList list = dictionary.GetTableNames(schema);
  // Views are appended after all tables, so a view named like a table is listed twice.
  if (showViews)
    for (const std::string& view : dictionary.GetViewNames(schema)) list.Add(view);
  return list;
}

std::string MissingSourceSchemaMessage(const std::string& schema) {
  return "Source DB Schema: " + Quoted(schema) + " not exists.";
}

std::string MissingSourceTableMessage(const std::string& table) {
  return "Source DB Table: " + Quoted(table) + " not exists.";
}

TWizardCheck CheckSourceTablePage(const TSourceTablePage& page, bool hasSchemas) {
  // The schema is required only where the database has schemas, and it is checked before the
  // table, so with both blank the focus goes to the schema box.
  if (hasSchemas && Trim(page.Schema).empty()) return {"choice or input schema name", "cbbSourceSchema"};
  if (Trim(page.Table).empty()) return {"choice or input table name", "cbbSourceTable"};
  return {};
}

// --- Source page, query ---

TWizardCheck CheckQueryText(const std::string& sql) {
  if (Trim(sql).empty()) return {"Please input query.", "edtSql"};
  return {};
}

bool StoreQueryText(const std::string& sql, TQuerySourceOptions& options) {
  // Exact comparison, so a change in letter case or whitespace alone also counts as a change and
  // forces a new sample.
  if (options.Sql == sql) return false;
  options.Sql = sql;
  return true;
}

// --- Target page ---

const StringList& LoadTypeChoices() {
  // A function-local static is built once, on first call, and the reference returned stays valid
  // for the program's life.
  static const StringList choices(std::vector<std::string>{"Append", "Replace", "Update", "Upsert"});
  return choices;
}

TDestTablePage LoadDestTablePage(const TTableDestOptions& options) {
  TDestTablePage page{options.SchemaName, options.TableName, options.LoadType, options.UpdateKey};
  // An empty write mode comes from a new session; the page then starts on the first choice instead
  // of showing nothing.
  if (page.LoadType.empty()) page.LoadType = "Append";
  return page;
}

bool StoreDestTablePage(const TDestTablePage& page, TTableDestOptions& options) {
  const bool changed = page.Schema != options.SchemaName || page.Table != options.TableName;
  options.SchemaName = page.Schema;
  options.TableName = page.Table;
  options.LoadType = page.LoadType;
  // The key is cleared for "Append" and "Replace", so a key picked before the mode was switched is
  // not stored.
  options.UpdateKey = ShowsUpdateKey(page.LoadType) ? page.UpdateKey : std::string();
  return changed;
}

bool ShowsUpdateKey(const std::string& loadType) { return loadType == "Update" || loadType == "Upsert"; }

// Duplicates are dropped case-insensitively and the first spelling wins: candidates {"ID"} and
// fields {"id", "Name"} give {"ID", "Name"}.
StringList UpdateKeyChoices(const StringList& keyCandidates, const StringList& fields) {
  StringList choices;
  for (const std::string& k : keyCandidates)
    if (FindText(choices, k) < 0) choices.Add(k);
  for (const std::string& f : fields)
    if (FindText(choices, f) < 0) choices.Add(f);
  return choices;
}

std::string SameNamedTable(const StringList& tables, const std::string& sourceName) {
  // The source name is trimmed but the list entries are not, and the list's own spelling is
  // returned, so source " orders" against the list entry "Orders" returns "Orders".
  const int at = FindText(tables, Trim(sourceName));
  return at < 0 ? std::string() : tables[static_cast<size_t>(at)];
}

TWizardCheck CheckDestTablePage(const TDestTablePage& page, const StringList& tables) {
  const std::string table = Trim(page.Table);
  if (table.empty()) return {"select table name", "cbbDestTable"};
  // The table is trimmed before lookup, so trailing spaces typed after an existing name still
  // pass.
  if (FindText(tables, table) < 0)
    return {"The target table " + Quoted(table) +
                " does not exist. Choose one of the list or press \"Create New Table\" to create it.",
            "cbbDestTable"};
  if (Trim(page.LoadType).empty()) return {"select load type", "cbbLoadType"};
  if (ShowsUpdateKey(page.LoadType) && Trim(page.UpdateKey).empty()) return {"select update key", "cbbUpdateKey"};
  return {};
}

// --- Summary page ---

const StringList& ConvertRowsChoices() {
  static const StringList choices(std::vector<std::string>{"All", "Part"});
  return choices;
}

TSummaryPage LoadSummaryPage(const TConvertRowsSelectOptions& rows, const TConvertMiscOptions& misc,
                             const std::string& defaultLogFile) {
  TSummaryPage page;
  const int at = FindText(ConvertRowsChoices(), rows.LoadRowsType);
  // A stored "part" shows as the listed "Part"; an empty or unknown mode falls back to "All".
  page.RowsType = at < 0 ? "All" : ConvertRowsChoices()[static_cast<size_t>(at)];
  page.Rows = static_cast<double>(rows.LoadRows);
  page.SkipRows = static_cast<double>(rows.SkipRows);
  page.ErrorsToAllow = static_cast<double>(misc.ErrorsToAllow);
  page.LogFile = misc.LogFile.empty() ? defaultLogFile : misc.LogFile;
  // A stored count outside 0..MaxParallelItems() is clamped before it reaches the page's spin box.
  page.ParallelItems = static_cast<double>(std::clamp<int64_t>(misc.ParallelItems, 0, MaxParallelItems()));
  return page;
}

void StoreSummaryPage(const TSummaryPage& page, TConvertRowsSelectOptions& rows, TConvertMiscOptions& misc) {
  rows.LoadRowsType = page.RowsType;
  // Only the exact text "All" zeroes the count. The stored mode is the page's text unchanged.
  rows.LoadRows = page.RowsType == "All" ? 0 : Rounded(page.Rows);
  rows.SkipRows = Rounded(page.SkipRows);
  misc.ErrorsToAllow = Rounded(page.ErrorsToAllow);
  misc.LogFile = page.LogFile;
  // Clamped again on the way back, because the page value may have been typed beyond the limit.
  misc.ParallelItems = std::clamp<int64_t>(Rounded(page.ParallelItems), 0, MaxParallelItems());
}

bool ShowsRowCounts(const std::string& rowsType) { return LowerCase(rowsType) == "part"; }

bool ShowsParallelItems(const TConvertSession& session) {
  // Only a session whose item map is the several-to-several kind passes this type test; every
  // other map type hides the field.
  return dynamic_cast<const TNToNItemMapOptions*>(&session.ItemMap()) != nullptr;
}

// A default-constructed options object leaves the count open, so its effective value is the
// default a session gets.
int DefaultParallelItems() { return TConvertMiscOptions().EffectiveParallelItems(); }

int MaxParallelItems() { return static_cast<int>(TConvertMiscOptions::kMaxParallelItems); }

TWizardCheck CheckSummaryPage(const TSummaryPage& page) {
  // A part of no rows would empty a "Replace" target and write nothing (and the session
  // file could not be read back).
  if (ShowsRowCounts(page.RowsType) && Rounded(page.Rows) < 1)
    return {"Please enter the number of rows to convert (1 or more).", "edtConvertRows"};
  // An empty log file is not checked here; LoadSummaryPage shows the default in its place.
  if (!page.LogFile.empty()) {
    std::string error = CheckLogFile(page.LogFile);
    if (!error.empty()) return {error, "edtLogFile"};
  }
  return {};
}

std::string DefaultLogFile() {
  int y = 0, m = 0, d = 0;
  DecodeDate(NowLocal(), y, m, d);
  char name[16];
  // "%04d%02d%02d.log" needs 12 characters plus the terminator, which fits the 16-byte buffer; 5
  // March 2024 gives "20240305.log".
  std::snprintf(name, sizeof name, "%04d%02d%02d.log", y, m, d);
  return AppDataFolder("Veltrastor") + name;
}

std::string CheckLogFile(const std::string& file) {
  std::string error;
  std::error_code ec;
  // The error_code overload does not throw, so an unreadable path is treated as not existing and
  // goes to the write test.
  if (std::filesystem::exists(file, ec)) {
    // The run appends to it: it must open for writing, and it is left as it is.
    std::ofstream out(file, std::ios::app);
    // errno is read right after the failed open, before any other call could change it.
    if (!out) error = std::strerror(errno);
  } else {
    error = TryWriteTextFile(file);
    // The test file is removed again, so checking a new log file leaves nothing behind.
    if (error.empty()) std::filesystem::remove(file, ec);
  }
  if (error.empty()) return "";
  return "Can not create log file " + Quoted(file) + ": " + error + ", please select another file.";
}

// --- Sample and preview grids ---

int SampleColumnWidth(int fontSize, size_t longestText) {
  // A font size of 0 or less counts as 1. For example, font 8 and 30 characters give 240, capped
  // to 200.
  const size_t width = static_cast<size_t>(std::max(fontSize, 1)) * longestText;
  return static_cast<int>(std::min<size_t>(width, 200));
}

std::vector<TPreviewColumn> PreviewColumns(const StringList& originColumns, const std::vector<int>& selected,
                                           const StringList& destFields) {
  const size_t n = originColumns.Count();
  std::vector<TPreviewColumn> columns(n);
  // This branch ignores the selection's order and pairs headers by position only: with 3 origin
  // columns, 3 fields and selection {2, 1, 0}, column 0 is headed by field 0.
  if (destFields.Count() == n && (selected.empty() || selected.size() == n)) {
    for (size_t i = 0; i < n; ++i) columns[i].Header = destFields[i];
    return columns;
  }
  for (auto& c : columns) c.Shown = false;
  for (size_t k = 0; k < selected.size(); ++k) {
    const int column = selected[k];
    // Indexes outside the origin columns are skipped, so a stale selection cannot write outside
    // the vector.
    if (column < 0 || static_cast<size_t>(column) >= n) continue;
    columns[static_cast<size_t>(column)].Shown = true;
    // The header comes from the selection's position k, not the column index: origin {A, B, C},
    // selection {2, 0} and fields {X, Y} give C headed X, A headed Y, and B hidden.
    columns[static_cast<size_t>(column)].Header = k < destFields.Count() ? destFields[k] : std::string();
  }
  return columns;
}

// --- Session files ---

std::string CheckSessionFileKind(const std::string& fileName, const std::string& convertType,
                                 const std::string& kindOfExtension) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(fileName, ec)) return "The session file " + Quoted(fileName) + " does not exist.";
  std::string found;
  if (auto type = ReadConvertType(fileName))
    found = type->ConvertType.empty() ? type->SourceType + "To" + type->DestType : type->ConvertType;
  // The extension's kind is used only when the file's content names no type.
  if (found.empty()) found = kindOfExtension;
  if (found.empty())
    return "The file " + Quoted(fileName) + " is not a session file (it has no session section).";
  if (found != convertType)
    return "The session file " + Quoted(fileName) + " holds a " + Quoted(found) + " session, not a " +
           Quoted(convertType) + " session. Open it with the " + Quoted(found) + " session action.";
  return "";
}

}  // namespace veltrastor
