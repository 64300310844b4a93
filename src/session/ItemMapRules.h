// What the pages of the several-tables wizards decide, without the screen: which source tables
// are ticked, the rows of the item map (one per selected source table: whether it is converted
// and into which target table), the automatic choice of a target table for each row, the checks
// made before the user may leave a page (each with its message and the row to show), and the
// names of the tables a run created. The pages show these rows; every rule lives here.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/StringList.h"
#include "session/ItemMapOptions.h"

namespace veltrastor {

class TDestOptions;
class TNItemDestSetOptions;
class TNItemSourceSetOptions;
class TSourceOptions;

// The entry of a target list that stands for a table the run creates.
inline constexpr const char* kToBeCreated = "To Be Created";

// One row of the item map page.
struct TItemMapRow {
  bool Include = true;
  std::string SourceName;
  std::string DestName;  // a table of the target list, kToBeCreated, or "" (none chosen)
  friend bool operator==(const TItemMapRow&, const TItemMapRow&) = default;
};

// A check's outcome: the message to show ("" when the check passed) and the 0-based row to
// select (-1: none; the grid gets the focus all the same).
struct TPageCheck {
  std::string Message;
  int Row = -1;
  bool Passed() const { return Message.empty(); }
};

// --- Source set page ---

// One tick per listed table: ticked when `selected` holds its name exactly (letter case too).
std::vector<bool> TickSelectedItems(const StringList& tables, const StringList& selected);
// The ticked names, in list order.
StringList TickedItems(const StringList& tables, const std::vector<bool>& ticks);
// "choice or input schema name" when there are schemas and none is chosen; "Please select
// items." when nothing is ticked.
TPageCheck CheckSourceSet(bool hasSchemas, const std::string& schema, const std::vector<bool>& ticks);

// --- Item map page ---

// The target list: the tables of the target schema followed by kToBeCreated.
StringList DestinationList(const StringList& tables);
// One row per selected source table, in selection order, ticked, no target chosen.
std::vector<TItemMapRow> RowsForSources(const StringList& sources);
// A session's entries shown in the rows. Rows are built from the entries when there are none;
// otherwise a row is ticked when an entry names its table (any case). Each row then takes the
// first entry of its table (any case): its include flag and target, except that a "To Be
// Created" entry shows the existing table named like the source when the list holds one, and a
// target not in the list shows "To Be Created". A row without an entry is unticked.
void LoadItemMapRows(std::vector<TItemMapRow>& rows, const std::vector<TItemMapItem>& entries,
                     const StringList& destinations);
// The source name without its folder and without the first occurrence of its extension.
std::string ItemBaseName(const std::string& source);
// Chooses a target for every row: the table named like the source item (any case), else the
// one named like the cleaned name (`clean`, the target's table-name rule), else "To Be
// Created"; every row is ticked. Nothing happens without rows or without a target list.
void AutoMatchItems(std::vector<TItemMapRow>& rows, const StringList& destinations,
                    const std::function<std::string(const std::string&)>& clean);
// True when the row's target is an existing table (neither empty nor "To Be Created").
bool HasExistingDestination(const TItemMapRow& row);
// The checks of "Next", first failure wins: no ticked row ("please select items"); a ticked
// row without a target ("please config dest table #n"); a ticked row into an existing table
// without a field map in `fieldsMaps` (source name=field map text, names any case) ("please
// config table #n NAME fields"), or whose map includes a field without a source column or a
// target field ("please config table #n NAME field #j COLUMN"). A field map that cannot be read
// names the table and what is wrong.
TPageCheck CheckItemMapRows(const std::vector<TItemMapRow>& rows, const StringList& fieldsMaps);
// The entries the rows stand for, one per row: include flag, source, target.
std::vector<TItemMapItem> StoreItemMapRows(const std::vector<TItemMapRow>& rows);
// After a run: ticked rows that read "To Be Created" take the target their entry holds now
// (the table created for them), which joins the target list when it is not there.
void ApplyCreatedTables(std::vector<TItemMapRow>& rows, const std::vector<TItemMapItem>& entries,
                        StringList& destinations);

// --- Field maps of the rows ---

// Aims both sets at one row's pair: the chosen source table `source` (its sample read) and
// the existing target table `dest` (its structure read; nothing is created). Raises when the
// source is not among the chosen tables or either table cannot be read.
void SelectItemPair(TNItemSourceSetOptions& sourceSet, TNItemDestSetOptions& destSet, const std::string& source,
                    const std::string& dest);
// The automatic field map of the pair the options describe: every source column, matched
// against the target's fields with the formats detected, as field map text.
std::string GenerateFieldMapText(TSourceOptions& source, TDestOptions& dest);
// The rows whose field maps are generated again: ticked or not, those into existing tables.
std::vector<size_t> RowsWithExistingDestination(const std::vector<TItemMapRow>& rows);

}  // namespace veltrastor
