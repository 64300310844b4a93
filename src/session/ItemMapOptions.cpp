/*
 * Reads and writes the session's table-map and field-map texts, and picks each item of a run from
 * them. Both texts are entries joined by "|", each made of ";"-separated parts. Mapping-grid rows
 * are matched to target fields and stored into the selections of both sides. For
 * several-into-several runs, the constructor points the column options at Items, and LoadFromIni
 * fills Items and ExcludedItems. SelectItem then selects the source table and prepares its target;
 * for a created table it builds and stores a field map, otherwise it applies the stored one.
 * AfterItem runs whatever statements the target set deferred.
 */
#include "session/ItemMapOptions.h"

#include <optional>

#include "app/Log.h"
#include "db/DBDictionary.h"
#include "db/DBObjectFactory.h"
#include "formats/DateFormatMatcher.h"
#include "platform/Errors.h"
#include "platform/MyIniFile.h"
#include "platform/Text.h"
#include "session/DBConvertObjectFactory.h"
#include "session/DestOptions.h"
#include "session/SetOptions.h"
#include "session/SourceOptions.h"

namespace veltrastor {

std::vector<TItemMapItem> ParseTableMapsText(const std::string& raw) {
  std::string text = raw;
  // Only a text with no ";" anywhere is read in the "#" form; for example "-1#A#B" becomes
  // "-1;A;B".
  if (text.find(';') == std::string::npos) text = ReplaceAll(text, "#", ";");
  std::vector<TItemMapItem> out;
  for (const std::string& entry : SplitBar(text)) {
    std::vector<std::string> parts = SplitString(entry, ';');
    // Parts after the third are ignored; fewer than three raise, naming the entry.
    if (parts.size() < 3) throw FormatError("TableMaps: entry \"" + entry + "\" has fewer than 3 parts");
    TItemMapItem item;
    // An unreadable include flag raises instead of defaulting, so a damaged entry is never quietly
    // excluded.
    const auto include = TryStrToBool(parts[0]);
    if (!include)
      throw FormatError("TableMaps: entry \"" + entry + "\" has the include flag \"" + parts[0] + "\" (expected -1 or 0)");
    item.Include = *include;
    // Names are unescaped here so that ";" and "|" inside a name survive a round trip through
    // TableMapsText.
    item.SourceName = UnescapeMapPart(parts[1]);
    item.TargetName = UnescapeMapPart(parts[2]);
    out.push_back(std::move(item));
  }
  return out;
}

// Writes every entry, excluded ones included, with their flag.
std::string TableMapsText(const std::vector<TItemMapItem>& items) {
  std::vector<std::string> entries;
  for (const TItemMapItem& i : items)
    entries.push_back(std::string(BoolToFlag(i.Include)) + ";" + EscapeMapPart(i.SourceName) + ";" +
                      EscapeMapPart(i.TargetName));
  return JoinBar(entries);
}

// ---------------------------------------------------------------------------------------------
// Field map text

std::string CheckFieldMapText(const std::string& text) {
  // Reports the first problem as text instead of raising, so the caller can name the session
  // value. The format part is not checked, and a blank fifth part is accepted.
  for (const std::string& entry : SplitBar(text)) {
    std::vector<std::string> parts = SplitString(entry, ';');
    if (parts.size() < 3) return "entry \"" + entry + "\" has fewer than 3 parts";
    if (!TryStrToBool(parts[0])) return "entry \"" + entry + "\" has the include flag \"" + parts[0] + "\"";
    if (parts.size() > 4 && !Trim(parts[4]).empty() && !TryStrToBool(parts[4]))
      return "entry \"" + entry + "\" has the flag \"" + parts[4] + "\"";
  }
  return "";
}

std::string TFieldsMapStringTranslator::ToText() const {
  std::vector<std::string> entries;
  // One entry per origin column, in order, so an entry's position is its origin column index.
  // FromText relies on this when it stores i as the column.
  for (size_t i = 0; i < source_.OriginColumnNames.Count(); ++i) {
    // The k-th selected column goes to the k-th target field.
    int k = -1;
    for (size_t j = 0; j < source_.Columns.size(); ++j)
      if (source_.Columns[j] == static_cast<int>(i)) k = static_cast<int>(j);
    const std::string& name = source_.OriginColumnNames[i];
    std::string target, format;
    bool flag = false;
    // A selected column with no target field at its position keeps an empty target.
    if (k >= 0 && static_cast<size_t>(k) < dest_.DestFieldNames.Count()) {
      target = dest_.DestFieldNames[static_cast<size_t>(k)];
      format = dest_.DateFormats.Value(target);
      flag = dest_.FlagFields.IndexOf(target) >= 0;
    }
    entries.push_back(std::string(BoolToFlag(k >= 0)) + ";" + EscapeMapPart(name) + ";" + EscapeMapPart(target) + ";" +
                      EscapeMapPart(format) + ";" + BoolToFlag(flag));
  }
  return JoinBar(entries);
}

void TFieldsMapStringTranslator::FromText(const std::string& text) {
  // Both sides are cleared first, so fields from an earlier table's map cannot remain.
  source_.Columns.clear();
  source_.SelectedColumnNames.Clear();
  dest_.ClearFields();
  std::vector<std::string> entries = SplitBar(text);
  for (size_t i = 0; i < entries.size(); ++i) {
    std::vector<std::string> parts = SplitString(entries[i], ';');
    if (parts.size() < 3)
      throw FormatError("Field map of " + source_.ItemName() + ": entry \"" + entries[i] + "\" has fewer than 3 parts");
    // An empty or unreadable include flag counts as excluded; only the part count raises. Excluded
    // entries still advance i, which keeps the column index equal to the entry index.
    if (!StrToBoolDef(Trim(parts[0]), false)) continue;
    const std::string source = UnescapeMapPart(parts[1]);
    const std::string target = UnescapeMapPart(parts[2]);
    source_.Columns.push_back(static_cast<int>(i));
    source_.SelectedColumnNames.Add(source);
    const std::string format = parts.size() > 3 ? UnescapeMapPart(parts[3]) : "";
    // Passes an empty NULLIF, unlike StoreFieldMapRows, which passes the row's NullIf.
    dest_.AddField(target, format, "", true);
    if (parts.size() > 4 && StrToBoolDef(Trim(parts[4]), false)) dest_.FlagFields.Add(target);
  }
}

// ---------------------------------------------------------------------------------------------
// Mapping grid rows

std::vector<TFieldMapRow> NewFieldMapRows(const TSourceOptions& source) {
  std::vector<TFieldMapRow> rows;
  for (const std::string& name : source.OriginColumnNames) {
    TFieldMapRow r;
    r.SourceName = name;
    rows.push_back(std::move(r));
  }
  return rows;
}

void AutoMatchFields(std::vector<TFieldMapRow>& rows, const StringList& targetFields, size_t originColumnCount,
                     TDateFormatMatcher* matcher, const TSampleRows& sample) {
  // In these cases the rows are left exactly as they were.
  if (targetFields.Empty() || rows.empty() || originColumnCount < rows.size()) return;
  for (size_t i = 0; i < rows.size(); ++i) {
    TFieldMapRow& r = rows[i];
    // All three are cleared, so an unmatched row ends with an empty NullIf too. A positional match
    // also leaves NullIf empty; only a name match sets "NULL".
    r.TargetName.clear();
    r.Format.clear();
    r.NullIf.clear();
    const std::string name = Trim(r.SourceName);
    int found = targetFields.IndexOf(name);
    if (found < 0) {
      std::string alt = name;
      // For example "dbo.Price" becomes "dbo_Price".
      for (char& c : alt)
        if (c == '.' || c == ':' || c == '\\' || c == '/') c = '_';
      found = targetFields.IndexOf(alt);
    }
    if (found >= 0) {
      r.TargetName = targetFields[static_cast<size_t>(found)];
      r.NullIf = "NULL";
    } else if (targetFields.Count() == rows.size()) {
      r.TargetName = targetFields[i];
    }
    // The matcher receives the row index i as the column position within the sample.
    if (!r.TargetName.empty() && matcher) r.Format = matcher->Match(r.TargetName, i, sample);
  }
}

std::string CheckUpdateKey(const std::vector<TFieldMapRow>& rows, const std::string& updateKey) {
  // An empty key always passes.
  if (updateKey.empty()) return "";
  // The comparison is exact (case-sensitive), and only included rows count.
  for (const TFieldMapRow& r : rows)
    if (r.Include && r.TargetName == updateKey) return "";
  return "Please check Update Key: " + updateKey;
}

void StoreFieldMapRows(const std::vector<TFieldMapRow>& rows, TSourceOptions& source, TDestOptions& dest) {
  // Columns gets the grid index, which is the origin column index because NewFieldMapRows makes
  // one row per origin column.
  source.Columns.clear();
  source.SelectedColumnNames.Clear();
  dest.ClearFields();
  for (size_t i = 0; i < rows.size(); ++i) {
    const TFieldMapRow& r = rows[i];
    if (!r.Include) continue;
    source.Columns.push_back(static_cast<int>(i));
    source.SelectedColumnNames.Add(r.SourceName);
    dest.AddField(r.TargetName, r.Format, r.NullIf, false);
    if (r.Flag) dest.FlagFields.Add(r.TargetName);
  }
}

// ---------------------------------------------------------------------------------------------
// Item maps

TSourceSetOptions& TItemMapOptions::SourceSet() const {
  // Raises until SetSets has supplied a source set.
  if (!sourceSet_) throw Error(ClassName() + ": no source set");
  return *sourceSet_;
}

TDestSetOptions& TItemMapOptions::DestSet() const {
  if (!destSet_) throw Error(ClassName() + ": no target set");
  return *destSet_;
}

int TItemMapOptions::ItemCount() const { return SourceSet().ItemCount(); }

bool T1To1ItemMapOptions::SameAs(const TDataConvertModel& other) const {
  // Only the type is compared, because these map options save nothing.
  return dynamic_cast<const T1To1ItemMapOptions*>(&other) != nullptr;
}

bool TNTo1ItemMapOptions::SameAs(const TDataConvertModel& other) const {
  return dynamic_cast<const TNTo1ItemMapOptions*>(&other) != nullptr;
}

void TNTo1ItemMapOptions::SelectItem(int index) {
  SourceSet().SelectItem(index);
  TDestOptions& d = DestSet().DestOptions();
  d.SeveralIntoOne = true;
  // For example, with 3 items, index 0 is first and index 2 is last; with a single item both flags
  // are true.
  d.FirstItem = index == 0;
  d.LastItem = index == ItemCount() - 1;
}

bool TTableItemMapSourceColumnOptions::SameAs(const TDataConvertModel& other) const {
  return dynamic_cast<const TTableItemMapSourceColumnOptions*>(&other) != nullptr;
}

void TTableItemMapDestColumnOptions::SaveToIni(TMyIniFile& ini, const std::string& section) const {
  std::vector<TItemMapItem> all;
  // With no list attached, only the excluded entries are written.
  if (items_) all = *items_;
  for (const TItemMapItem& e : ExcludedItems) {
    bool listed = false;
    for (const TItemMapItem& i : all)
      if (SameText(i.SourceName, e.SourceName)) listed = true;
    if (!listed) all.push_back({false, e.SourceName, e.TargetName});
  }
  ini.WriteString(section, "TableMaps", TableMapsText(all));
  ini.WriteString(section, "FieldsMaps", FieldsMaps.CommaText());
}

void TTableItemMapDestColumnOptions::LoadFromIni(const TMyIniFile& ini, const std::string& section) {
  std::vector<TItemMapItem> items;
  ExcludedItems.clear();
  try {
    for (TItemMapItem& i : ParseTableMapsText(ini.ReadString(section, "TableMaps", "")))
      (i.Include ? items : ExcludedItems).push_back(std::move(i));
  } catch (const FormatError& e) {
    // The parse error is raised again with the section and file name. Items stay unchanged, while
    // ExcludedItems has already been cleared.
    throw FormatError(std::string(e.what()) + " (section [" + section + "] of " + ini.FileName() + ")");
  }
  if (items_) *items_ = std::move(items);
  // Quoted entries keep their commas and quotes ("mmm dd, yyyy", "#,##0.00").
  std::string maps = ini.ReadString(section, "FieldsMaps", "");
  // Uses the same "#" fallback as TableMaps.
  if (maps.find(';') == std::string::npos) maps = ReplaceAll(maps, "#", ";");
  StringList fieldsMaps;
  fieldsMaps.SetCommaText(maps);
  // Each table's map is checked now, not when its item runs after others have written.
  for (size_t i = 0; i < fieldsMaps.Count(); ++i) {
    // ValueFromIndex is the part after "name=", which is the field map text itself.
    const std::string why = CheckFieldMapText(fieldsMaps.ValueFromIndex(i));
    if (!why.empty())
      InvalidSessionValue(ini, section, "FieldsMaps", fieldsMaps[i], "a field map per table (" + why + ")");
  }
  // FieldsMaps is replaced only after every entry has been checked.
  FieldsMaps = std::move(fieldsMaps);
}

bool TTableItemMapDestColumnOptions::SameAs(const TDataConvertModel& other) const {
  const auto* o = dynamic_cast<const TTableItemMapDestColumnOptions*>(&other);
  // The lists are compared by contents when both exist; otherwise both must be null.
  return o && FieldsMaps == o->FieldsMaps && (items_ && o->items_ ? *items_ == *o->items_ : items_ == o->items_);
}

TNToNItemMapOptions::TNToNItemMapOptions(std::unique_ptr<TDataConvertModel> sourceColumns,
                                         std::unique_ptr<TDataConvertModel> destColumns)
    : sourceColumns_(std::move(sourceColumns)), destColumns_(std::move(destColumns)) {
  // The source-column options take the list only when they are table options. DestColumns raises
  // for any other target-column type, so construction fails.
  if (auto* s = dynamic_cast<TTableItemMapSourceColumnOptions*>(sourceColumns_.get())) s->SetItems(&Items);
  DestColumns().SetItems(&Items);
}
TNToNItemMapOptions::~TNToNItemMapOptions() = default;

TTableItemMapDestColumnOptions& TNToNItemMapOptions::DestColumns() const {
  auto* d = dynamic_cast<TTableItemMapDestColumnOptions*>(destColumns_.get());
  if (!d) throw Error("TNToNItemMapOptions: no table target-column options");
  return *d;
}

void TNToNItemMapOptions::SaveToIni(TMyIniFile& ini, const std::string& section) const {
  if (sourceColumns_) sourceColumns_->SaveToIni(ini, section);
  destColumns_->SaveToIni(ini, section);
}

void TNToNItemMapOptions::LoadFromIni(const TMyIniFile& ini, const std::string& section) {
  if (sourceColumns_) sourceColumns_->LoadFromIni(ini, section);
  destColumns_->LoadFromIni(ini, section);
}

bool TNToNItemMapOptions::SameAs(const TDataConvertModel& other) const {
  const auto* o = dynamic_cast<const TNToNItemMapOptions*>(&other);
  // ExcludedItems do not take part in the comparison.
  return o && Items == o->Items && DestColumns().FieldsMaps == o->DestColumns().FieldsMaps;
}

std::string TNToNItemMapOptions::Describe() const { return TDataConvertModel::Describe() + ", Items: " + IntToStr(ItemCount()); }

int TNToNItemMapOptions::ItemCount() const {
  // Excluded entries are not items of the run.
  int n = 0;
  for (const TItemMapItem& i : Items)
    if (i.Include) ++n;
  return n;
}

int TNToNItemMapOptions::GetOriginIndex(int index) const {
  int n = -1;
  // For example, with include flags {true,false,true}, index 1 maps to position 2. A negative or
  // too-large index falls through to the raise.
  for (size_t i = 0; i < Items.size(); ++i)
    if (Items[i].Include && ++n == index) return static_cast<int>(i);
  throw Error("TNToNItemMapOptions.GetOriginIndex(" + IntToStr(index) + ")");
}

TNItemDestSetOptions& TNToNItemMapOptions::NDestSet() const {
  auto* d = dynamic_cast<TNItemDestSetOptions*>(&DestSet());
  if (!d) throw Error("TNToNItemMapOptions: the target set " + DestSet().ClassName() + " is not a set of tables");
  return *d;
}

void TNToNItemMapOptions::SelectItem(int index) {
  const TItemMapItem& item = Items[static_cast<size_t>(GetOriginIndex(index))];
  const std::string source = item.SourceName;
  // A target of "To Be Created" (trimmed, any case) means the target is named after the source.
  std::string target = SameText(Trim(item.TargetName), "To Be Created") ? source : item.TargetName;
  // Only tables chosen in the source set can be selected; any other raises.
  int k = SourceSet().IndexOfItem(source);
  if (k < 0) throw Error("TNToNItemMapOptions.SelectItem: source table " + source + " is not among the chosen tables");
  SourceSet().SelectItem(k);
  TSourceOptions& so = SourceSet().SourceOptions();
  TDestOptions& d = DestSet().DestOptions();
  // A target that cannot be prepared (or created) fails this item with its reason; the
  // executor reports it and goes on with the next item.
  const bool created = NDestSet().SelectItem(target, so);
  TFieldsMapStringTranslator translator(so, d);
  // The table's own field map is a change of this item only: the next table starts again
  // from the session's selection.
  const TColumnSelection before = so.Selection();
  if (created) {
    // A created table takes every source column with default fields. That mapping replaces any
    // stored map for this source.
    so.SelectAllColumns();
    d.FillDefaultFields();
    DestColumns().FieldsMaps.SetValue(source, translator.ToText());
    // The entry names the table made for it from now on (the pages show it after the run).
    if (auto* table = dynamic_cast<TTableDestOptions*>(&d))
      Items[static_cast<size_t>(GetOriginIndex(index))].TargetName = table->TableName;
  } else {
    // Without a created table or a stored map, the session's selection is used unchanged.
    const int at = DestColumns().FieldsMaps.IndexOfName(source);
    if (at >= 0) translator.FromText(DestColumns().FieldsMaps.ValueFromIndex(static_cast<size_t>(at)));
  }
  if (so.Selection() != before) so.NoteRunChange(before);
}

// Runs after every item, whether or not its table was created.
void TNToNItemMapOptions::AfterItem(int) { NDestSet().RunDeferredStatements(); }

std::vector<TUnconvertedItem> TNToNItemMapOptions::UnconvertedItems() const {
  std::vector<TUnconvertedItem> out;
  const auto* set = dynamic_cast<const TNItemSourceSetOptions*>(&SourceSet());
  // Only a source set of tables can name unconverted tables.
  if (!set) return out;
  auto listed = [](const std::vector<TItemMapItem>& items, const std::string& name) {
    for (const TItemMapItem& i : items)
      if (SameText(Trim(i.SourceName), Trim(name))) return true;
    return false;
  };
  // The source folder's tables, to say why a table is missing (empty when they cannot be read).
  std::optional<StringList> tables;
  std::string where;
  auto sourceHas = [&](const std::string& name) {
    // Table names are read lazily, at the first unlisted table.
    if (!tables) {
      tables.emplace();
      try {
        TDBDictionary& dict = SourceDBObjectFactory().GetDictionary();
        // A blank schema falls back to the dictionary's default when the database supports
        // schemas.
        const std::string schema = Trim(set->Choice().SchemaName).empty() && dict.SupportsSchemas()
                                       ? dict.GetDefaultSchema()
                                       : set->Choice().SchemaName;
        *tables = dict.GetTableNames(schema);
        where = dict.GetDatabaseName();
      } catch (const std::exception&) {
        // On a read failure the name is treated as present, so the reason omits the database. The
        // next unlisted name tries the read again.
        tables.reset();
        return true;
      }
    }
    return tables->IndexOf(Trim(name)) >= 0;
  };
  for (const std::string& name : set->Choice().SourceItems.Items) {
    // Names are compared trimmed and in any case, against both included and excluded entries.
    if (listed(Items, name) || listed(DestColumns().ExcludedItems, name)) continue;
    std::string reason = "no entry in the table map";
    if (!sourceHas(name)) reason += "; no such table in " + where;
    out.push_back({name, reason});
  }
  return out;
}

}  // namespace veltrastor
