/*
 * Implements the rules of the several-tables wizard pages as plain functions over names, ticks and
 * rows. The source page turns the chosen names into ticks and back with TickSelectedItems and
 * TickedItems, then checks them with CheckSourceSet. The item map page builds its rows with
 * RowsForSources, or from saved entries with LoadItemMapRows. AutoMatchItems fills their targets
 * from the DestinationList, CheckItemMapRows checks them, and StoreItemMapRows turns them back
 * into entries. After a run, ApplyCreatedTables moves created table names into the rows and the
 * target list.
 */
#include "session/ItemMapRules.h"

#include "platform/Errors.h"
#include "platform/Text.h"
#include "session/FieldMapRules.h"
#include "session/SetOptions.h"
#include "session/SourceOptions.h"

namespace veltrastor {

namespace {

// Position of `name` in `list` ignoring letter case, or -1.
int FindText(const StringList& list, const std::string& name) {
  // The first match wins, so in a list holding names that differ only in case, the earlier one is
  // always returned.
  for (size_t i = 0; i < list.Count(); ++i)
    if (SameText(list[i], name)) return static_cast<int>(i);
  return -1;
}

// Position of `name` in `list`, letter case included, or -1.
int FindExact(const StringList& list, const std::string& name) {
  for (size_t i = 0; i < list.Count(); ++i)
    if (list[i] == name) return static_cast<int>(i);
  return -1;
}

// The first entry of the source (any case), or null.
const TItemMapItem* EntryOf(const std::vector<TItemMapItem>& entries, const std::string& source) {
  for (const auto& e : entries)
    if (SameText(e.SourceName, source)) return &e;
  return nullptr;
}

// Messages count rows from 1: row index 0 reads "1".
std::string RowText(size_t row) { return std::to_string(row + 1); }

}  // namespace

std::vector<bool> TickSelectedItems(const StringList& tables, const StringList& selected) {
  std::vector<bool> ticks(tables.Count(), false);
  // The match is exact, so "Orders" is not ticked by a selected "ORDERS"; a table listed twice is
  // ticked at both positions.
  for (size_t i = 0; i < tables.Count(); ++i) ticks[i] = FindExact(selected, tables[i]) >= 0;
  return ticks;
}

StringList TickedItems(const StringList& tables, const std::vector<bool>& ticks) {
  StringList out;
  // The walk stops at the shorter of the two lists, so ticks past the table list, and tables
  // without a tick, are ignored.
  for (size_t i = 0; i < tables.Count() && i < ticks.size(); ++i)
    if (ticks[i]) out.Add(tables[i]);
  return out;
}

TPageCheck CheckSourceSet(bool hasSchemas, const std::string& schema, const std::vector<bool>& ticks) {
  // The schema is checked before the ticks, so with no schema this message shows even when nothing
  // is ticked; a schema of blanks counts as none.
  if (hasSchemas && Trim(schema).empty()) return {"choice or input schema name", -1};
  for (bool t : ticks)
    if (t) return {};
  return {"Please select items.", -1};
}

StringList DestinationList(const StringList& tables) {
  StringList out = tables;
  // The sentinel is appended last; ApplyCreatedTables inserts new names before it so that it stays
  // last.
  out.Add(kToBeCreated);
  return out;
}

std::vector<TItemMapRow> RowsForSources(const StringList& sources) {
  std::vector<TItemMapRow> rows;
  for (const auto& s : sources) rows.push_back({true, s, ""});
  return rows;
}

void LoadItemMapRows(std::vector<TItemMapRow>& rows, const std::vector<TItemMapItem>& entries,
                     const StringList& destinations) {
  // Building from entries gives one row per entry, so two entries for one source give two rows,
  // and each of them takes the first entry.
  if (rows.empty()) {
    for (const auto& e : entries) rows.push_back({true, e.SourceName, ""});
  } else {
    for (auto& r : rows) r.Include = EntryOf(entries, r.SourceName) != nullptr;
  }
  for (auto& r : rows) {
    const TItemMapItem* e = EntryOf(entries, r.SourceName);
    if (!e) {
      r.Include = false;
      continue;
    }
    r.Include = e->Include;
    std::string dest = e->TargetName;
    // For example, source "in/Orders.csv" with target "To Be Created" and list ["orders", "To Be
    // Created"]: the base name "Orders" finds "orders", which becomes the target.
    if (dest == kToBeCreated) {
      const int same = FindText(destinations, ItemBaseName(r.SourceName));
      if (same >= 0 && destinations[static_cast<size_t>(same)] != kToBeCreated) dest = destinations[static_cast<size_t>(same)];
    }
    // The row shows the list's own spelling of the target. A stored target that is empty or not
    // listed shows the sentinel, so DestName always holds a list entry.
    const int listed = FindText(destinations, dest);
    r.DestName = listed >= 0 ? destinations[static_cast<size_t>(listed)] : std::string(kToBeCreated);
  }
}

std::string ItemBaseName(const std::string& source) {
  std::string name = source;
  // Both kinds of slash end a folder: "a\b/c.csv" gives "c.csv".
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  const size_t dot = name.rfind('.');
  // With dot > 0, a name that starts with its only dot, such as ".env", keeps it; "c.csv" becomes
  // "c".
  if (dot != std::string::npos && dot > 0) {
    const std::string ext = name.substr(dot);
    name.erase(name.find(ext), ext.size());
  }
  return name;
}

void AutoMatchItems(std::vector<TItemMapRow>& rows, const StringList& destinations,
                    const std::function<std::string(const std::string&)>& clean) {
  // An empty row set or an empty target list leaves every row as it was, unticked rows included.
  if (rows.empty() || destinations.Empty()) return;
  for (auto& r : rows) {
    const std::string base = ItemBaseName(r.SourceName);
    int found = FindText(destinations, base);
    // The cleaned name is tried only when the plain base name has no match and a rule was given.
    if (found < 0 && clean) found = FindText(destinations, clean(base));
    // A source named like the sentinel is not treated as an existing table and ends up with the
    // sentinel as its target.
    if (found >= 0 && destinations[static_cast<size_t>(found)] == kToBeCreated) found = -1;
    r.Include = true;
    r.DestName = found >= 0 ? destinations[static_cast<size_t>(found)] : std::string(kToBeCreated);
  }
}

bool HasExistingDestination(const TItemMapRow& row) {
  // An empty name means no target was chosen yet.
  return !row.DestName.empty() && row.DestName != kToBeCreated;
}

TPageCheck CheckItemMapRows(const std::vector<TItemMapRow>& rows, const StringList& fieldsMaps) {
  bool any = false;
  for (const auto& r : rows) any = any || r.Include;
  if (!any) return {"please select items", -1};
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].Include && rows[i].DestName.empty()) return {"please config dest table #" + RowText(i), static_cast<int>(i)};
  for (size_t i = 0; i < rows.size(); ++i) {
    const TItemMapRow& r = rows[i];
    if (!r.Include || !HasExistingDestination(r)) continue;
    const std::string prefix = "please config table #" + RowText(i) + " " + r.SourceName;
    int at = -1;
    // The first field map named like the source (any case) is used; later duplicates are ignored.
    for (size_t k = 0; k < fieldsMaps.Count() && at < 0; ++k)
      if (SameText(fieldsMaps.Name(k), r.SourceName)) at = static_cast<int>(k);
    if (at < 0) return {prefix + " fields", static_cast<int>(i)};
    const std::string text = Trim(fieldsMaps.ValueFromIndex(static_cast<size_t>(at)));
    int j = 0;
    // Each entry reads "flag;source column;target field". Missing parts are padded as empty, so
    // "True;ID" fails as field #1 with the column "ID".
    for (const std::string& entry : SplitBar(text)) {
      ++j;
      std::vector<std::string> parts = SplitString(Trim(entry), ';');
      while (parts.size() < 3) parts.emplace_back();
      const std::optional<bool> include = TryStrToBool(Trim(parts[0]));
      // A map that does not read is named instead of failing the page with a conversion error.
      if (!include) return {prefix + " field #" + std::to_string(j) + ": \"" + parts[0] + "\" is not a flag", static_cast<int>(i)};
      if (*include && (UnescapeMapPart(parts[1]).empty() || UnescapeMapPart(parts[2]).empty()))
        return {prefix + " field #" + std::to_string(j) + " " + UnescapeMapPart(parts[1]), static_cast<int>(i)};
    }
  }
  return {};
}

std::vector<TItemMapItem> StoreItemMapRows(const std::vector<TItemMapRow>& rows) {
  std::vector<TItemMapItem> out;
  // Unticked rows are stored as well, with their flag false.
  for (const auto& r : rows) out.push_back({r.Include, r.SourceName, r.DestName});
  return out;
}

void ApplyCreatedTables(std::vector<TItemMapRow>& rows, const std::vector<TItemMapItem>& entries,
                        StringList& destinations) {
  for (auto& r : rows) {
    // Only ticked rows still waiting for a table are changed; an entry whose target is empty or
    // still the sentinel leaves its row as it is.
    if (!r.Include || r.DestName != kToBeCreated) continue;
    const TItemMapItem* e = EntryOf(entries, r.SourceName);
    if (!e || e->TargetName.empty() || e->TargetName == kToBeCreated) continue;
    r.DestName = e->TargetName;
    // The lookup ignores letter case, so a created "orders" does not add a second entry next to a
    // listed "Orders".
    if (FindText(destinations, r.DestName) < 0) {
      // before "To Be Created", which stays last
      const int tbc = FindExact(destinations, kToBeCreated);
      // When the list has no exact sentinel entry, the name goes at the end.
      if (tbc >= 0) destinations.Insert(static_cast<size_t>(tbc), r.DestName);
      else destinations.Add(r.DestName);
    }
  }
}

void SelectItemPair(TNItemSourceSetOptions& sourceSet, TNItemDestSetOptions& destSet, const std::string& source,
                    const std::string& dest) {
  // The source is looked up first, so a missing source raises before either set is changed.
  const int index = sourceSet.IndexOfItem(source);
  if (index < 0) throw Error("The source table " + source + " is not among the chosen tables");
  sourceSet.SelectItem(index);
  destSet.AimTarget(dest);
}

std::string GenerateFieldMapText(TSourceOptions& source, TDestOptions& dest) {
  // The order of these calls matters: the rows are mapped and stored through the options, and only
  // then does the translator produce text from those options.
  std::vector<TFieldMapRow> rows = NewFieldMapRows(source);
  AutoMapFieldMapRows(rows, source, dest);
  StoreFieldMapRows(rows, source, dest);
  return TFieldsMapStringTranslator(source, dest).ToText();
}

std::vector<size_t> RowsWithExistingDestination(const std::vector<TItemMapRow>& rows) {
  std::vector<size_t> out;
  // Rows are taken ticked or not.
  for (size_t r = 0; r < rows.size(); ++r)
    if (HasExistingDestination(rows[r])) out.push_back(r);
  return out;
}

}  // namespace veltrastor
