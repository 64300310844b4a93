// What the pages of the one-table wizards ("Table To Table", "Query To Table") decide without
// a window: the values each page shows for a session and what it stores back into it, the
// checks made before the user may leave a page (each with its message and the control to focus),
// the lists the pages offer (tables and views, write modes, update keys), the rows and headers
// of the sample and preview grids, the default log file of a run, and whether a session file
// is of the kind a wizard opens. The pages show these values; every rule lives here. One thread.
#pragma once

#include <string>
#include <vector>

#include "formats/DateFormatParser.h"
#include "platform/StringList.h"
#include "session/ItemMapRules.h"

namespace veltrastor {

class TConvertMiscOptions;
class TConvertSession;
class TConvertRowsSelectOptions;
class TDBDictionary;
class TQuerySourceOptions;
class TTableDestOptions;
class TTableSourceOptions;

// The control a failed check puts the focus on (the page knows it by this name).
struct TWizardCheck {
  std::string Message;  // "" when the check passed
  std::string Control;  // component name: "cbbSourceTable", "edtSql", ...
  bool Passed() const { return Message.empty(); }
};

// --- Source page, table ---

struct TSourceTablePage {
  std::string Schema;
  bool ShowViews = false;
  std::string Table;
  friend bool operator==(const TSourceTablePage&, const TSourceTablePage&) = default;
};

TSourceTablePage LoadSourceTablePage(const TTableSourceOptions& options);
// Stores the page; the chosen table becomes the item name and display name. Returns true when
// the schema or the table changed (the sample must be read again).
bool StoreSourceTablePage(const TSourceTablePage& page, TTableSourceOptions& options);
// The tables of the schema, then its views when they are shown.
StringList SourceObjectList(TDBDictionary& dictionary, const std::string& schema, bool showViews);
// "Source DB Schema: \"name\" not exists." / "Source DB Table: \"name\" not exists.".
std::string MissingSourceSchemaMessage(const std::string& schema);
std::string MissingSourceTableMessage(const std::string& table);
// "Next": with schemas listed and none chosen "choice or input schema name"; without a table
// "choice or input table name".
TWizardCheck CheckSourceTablePage(const TSourceTablePage& page, bool hasSchemas);

// --- Source page, query ---

// "Next": a query blank after trimming gives "Please input query.".
TWizardCheck CheckQueryText(const std::string& sql);
// Stores the query text; true when it changed (the sample must be read again).
bool StoreQueryText(const std::string& sql, TQuerySourceOptions& options);

// --- Target page ---

struct TDestTablePage {
  std::string Schema;
  std::string Table;
  std::string LoadType;  // "Append", "Replace", "Update", "Upsert"
  std::string UpdateKey;
  friend bool operator==(const TDestTablePage&, const TDestTablePage&) = default;
};

// The write modes in the order the page lists them.
const StringList& LoadTypeChoices();
// An empty write mode (a new session) shows as "Append".
TDestTablePage LoadDestTablePage(const TTableDestOptions& options);
// Stores the page; the update key only for "Update" and "Upsert". Returns true when the schema
// or the table changed (the target's fields must be read again).
bool StoreDestTablePage(const TDestTablePage& page, TTableDestOptions& options);
// The update key's label and list show for "Update" and "Upsert" only.
bool ShowsUpdateKey(const std::string& loadType);
// The key candidates of the table first, then every field of the table not yet listed.
StringList UpdateKeyChoices(const StringList& keyCandidates, const StringList& fields);
// The table named like the source item (any case), as the list spells it; "" when none.
std::string SameNamedTable(const StringList& tables, const std::string& sourceName);
// "Next", first failure wins: a blank table "select table name"; a table that is not among
// `tables` (any case) names it and points at "Create New Table"; a blank write mode "select load
// type"; "Update" or "Upsert" without a key "select update key".
TWizardCheck CheckDestTablePage(const TDestTablePage& page, const StringList& tables);

// --- Summary page ---

struct TSummaryPage {
  std::string RowsType = "All";  // "All" or "Part"
  double Rows = 0;               // rows to convert ("Part" only)
  double SkipRows = 0;
  double ErrorsToAllow = 0;
  std::string LogFile;
  double ParallelItems = 0;  // items converted at once; 0: the default (config.ini, else the cores)
  friend bool operator==(const TSummaryPage&, const TSummaryPage&) = default;
};

const StringList& ConvertRowsChoices();  // "All", "Part"
// The stored mode when it is one of the choices (any case, as listed), else "All"; an empty
// log file shows `defaultLogFile`.
TSummaryPage LoadSummaryPage(const TConvertRowsSelectOptions& rows, const TConvertMiscOptions& misc,
                             const std::string& defaultLogFile);
// Counts rounded to whole numbers; the row count is 0 for "All".
void StoreSummaryPage(const TSummaryPage& page, TConvertRowsSelectOptions& rows, TConvertMiscOptions& misc);
// The row count and "Skip Rows" show when the mode, lower-cased, is "part".
bool ShowsRowCounts(const std::string& rowsType);
// "Items at once" shows for sessions of several tables into several, the only ones whose
// items convert at once over connections of their own.
bool ShowsParallelItems(const TConvertSession& session);
// The number of items converted at once when the session leaves it open (config.ini's
// [DBImport] ParallelItems, else the cores, at most 4), and the most a session may ask for.
int DefaultParallelItems();
int MaxParallelItems();
// "Next": "Part" with fewer than 1 row to convert (such a session empties a "Replace" target and
// writes nothing); a log file that cannot be created (CheckLogFile).
TWizardCheck CheckSummaryPage(const TSummaryPage& page);
// The application data folder "Veltrastor" (created) + today's date as yyyymmdd + ".log".
std::string DefaultLogFile();
// "" when the file exists or can be created; otherwise "Can not create log file \"file\": " +
// the error + ", please select another file.".
std::string CheckLogFile(const std::string& file);

// --- Sample and preview grids ---

// A column as wide as the font size times the longest text's length, at most 200 pixels.
int SampleColumnWidth(int fontSize, size_t longestText);

// The preview's header of each source column (the row-number column not included) and whether
// the column shows: with as many target fields as source columns the field at each position;
// otherwise each selected column's mapped field and an empty header for the others, which
// are hidden.
struct TPreviewColumn {
  std::string Header;
  bool Shown = true;
};
std::vector<TPreviewColumn> PreviewColumns(const StringList& originColumns, const std::vector<int>& selected,
                                           const StringList& destFields);

// --- Session files ---

// "" when the file holds a session of `convertType` (by its content, else its extension);
// otherwise a message naming the file, what it holds and what was expected.
std::string CheckSessionFileKind(const std::string& fileName, const std::string& convertType,
                                 const std::string& kindOfExtension);

}  // namespace veltrastor
