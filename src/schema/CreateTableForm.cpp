/*
 * Backs a create-table form. It holds editable column and index rows and fills them from a bare
 * column list or a table description. It checks the rows and turns them back into a description,
 * which goes to a TTableCreator that builds the SQL text or creates the table. The creator is held
 * by reference and does the name cleaning, name checks, type lists and statement building. The
 * form owns the last description it built and points the creator at it. Description, BuildSqlText
 * and Create trim but do not check; Check reports the first problem and where to focus.
 */
#include "schema/CreateTableForm.h"

#include <cctype>
#include <optional>

#include "db/SqlExecutor.h"
#include "platform/Errors.h"
#include "platform/Text.h"
#include "platform/Utf8.h"
#include "schema/FieldDataTypes.h"
#include "schema/TableCreator.h"

namespace veltrastor {
namespace {

bool ContainsName(const StringList& names, const std::string& name) {
  // Membership ignores case, so "ID" and "id" count as the same name.
  for (const auto& n : names)
    if (SameText(n, name)) return true;
  return false;
}

// "3" for "_003"; nullopt unless `rest` is "_" followed by digits only.
std::optional<int64_t> CounterOf(std::string_view rest) {
  // The text must be "_" followed by at least one byte. "", "_" and "_x" give nullopt, and "_007"
  // gives 7.
  if (rest.size() < 2 || rest[0] != '_') return std::nullopt;
  for (char c : rest.substr(1))
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
  return TryStrToInt(rest.substr(1));
}

// Rows appear 1-based in messages, so index 0 is shown as "Row: 1".
std::string Row(size_t index) { return IntToStr(static_cast<int64_t>(index) + 1); }

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// The trimmed, non-empty pieces of a comma-separated column list.
std::vector<std::string> SplitColumnList(const std::string& list) {
  std::vector<std::string> out;
  size_t start = 0;
  // Using <= makes an empty list, or one that ends in a comma, run one last pass with an empty
  // piece; the empty check drops it. For example, "a,,b ," gives "a" and "b".
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    std::string piece = Trim(std::string_view(list).substr(start, comma - start));
    if (!piece.empty()) out.push_back(std::move(piece));
    start = comma + 1;
  }
  return out;
}

// "a, b ,c" -> "a,b,c".
std::string TrimmedColumnList(const std::string& list) {
  std::string out;
  for (const auto& c : SplitColumnList(list)) out += (out.empty() ? "" : ",") + c;
  return out;
}

// The entry of `list` for the column at `position` named `name`: by position when the list
// runs parallel to the field names, else by name.
std::string EntryOf(const StringList& list, size_t position, const std::string& name) {
  // The position is used only when the entry there has exactly this name (a case-sensitive ==).
  // Otherwise Value does a case-insensitive lookup and takes the first match.
  if (position < list.Count() && list.Name(position) == name) return list.ValueFromIndex(position);
  return list.Value(name);
}

}  // namespace

// Adds or bumps a "_NNN" counter until the name is no longer in `shown`, compared without regard
// to case. Each round keeps at most limit − 4 code points of the head. Trace with limit 10:
// "Customers" is taken, so the head is "Custom"; the rest "ers" holds no counter, so the name
// becomes "Custom_001". If that is taken too, the rest "_001" gives counter 2 and the name becomes
// "Custom_002".
std::string UniqueShownName(const std::string& cleaned, const StringList& shown, int limit) {
  const size_t keep = limit > 4 ? static_cast<size_t>(limit) - 4 : 0;
  std::string name = cleaned;
  while (ContainsName(shown, name)) {
    const std::string_view head = Utf8Left(name, keep);
    int64_t counter = 1;
    if (auto n = CounterOf(std::string_view(name).substr(head.size()))) counter = *n + 1;
    std::string digits = IntToStr(counter);
    // Counters are padded to at least three digits: 7 becomes "007", while 1234 stays "1234".
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
    const std::string suffix = "_" + digits;
    // A counter beyond three digits takes its room from the head.
    const size_t room = static_cast<size_t>(limit) > suffix.size() ? static_cast<size_t>(limit) - suffix.size() : 0;
    name = std::string(Utf8Left(head, room)) + suffix;
  }
  return name;
}

// Builds "name=type" entries that all get the same type. A blank name becomes "Field_<i>" with a
// 0-based i. A name already used, compared without regard to case, gets the first free suffix
// "_2", "_3" and so on. For example, "a", "A", "" give "a", "A_2", "Field_2".
StringList MadeUpColumnList(const StringList& names, const std::string& type) {
  StringList used;
  StringList out;
  for (size_t i = 0; i < names.Count(); ++i) {
    std::string name = Trim(names[i]).empty() ? "Field_" + IntToStr(static_cast<int64_t>(i)) : names[i];
    if (ContainsName(used, name))
      for (int k = 2;; ++k)
        if (std::string candidate = name + "_" + IntToStr(k); !ContainsName(used, candidate)) {
          name = candidate;
          break;
        }
    used.Add(name);
    out.Add(name + "=" + type);
  }
  return out;
}

// The creator is used again in the destructor, so it must still exist when the form is destroyed.
TCreateTableForm::TCreateTableForm(TTableCreator& creator) : creator_(creator) {}

TCreateTableForm::~TCreateTableForm() {
  // The creator may outlive the form: it must not keep the description it was given.
  if (built_ && creator_.TableInfo() == built_.get()) creator_.SetTableInfo(nullptr);
}

StringList TCreateTableForm::FieldTypeModes() const {
  StringList modes;
  // The auto-detect mode always comes first, ahead of the creator's modes.
  modes.Add(kAutoDetectMode);
  for (const auto& m : creator_.TypeModes()) modes.Add(m);
  return modes;
}

TCreateColumnRow TCreateTableForm::NewLoadedRow(const std::string& name, const std::string& type,
                                                const StringList& shown) const {
  TCreateColumnRow row;
  row.Name = UniqueShownName(name, shown, creator_.MaxFieldNameLength());
  row.Type = Trim(type);
  // A blank type falls back to the creator's default. AutoType keeps the loaded type so that
  // ApplyFieldTypeMode can restore it after a fixed mode.
  if (row.Type.empty()) row.Type = creator_.DefaultType();
  row.AutoType = row.Type;
  return row;
}

void TCreateTableForm::LoadColumnList(const StringList& list) {
  Columns.clear();
  Indexes.clear();
  StringList shown;
  for (size_t i = 0; i < list.Count(); ++i) {
    // An entry with "=" carries a type after the first "="; a bare entry is a whole name with no
    // type.
    const bool hasType = list[i].find('=') != std::string::npos;
    const std::string name = hasType ? list.Name(i) : list[i];
    Columns.push_back(NewLoadedRow(creator_.CleanFieldName(name), hasType ? list.ValueFromIndex(i) : "", shown));
    // shown grows with every row, so later duplicates get a counter. Clearing Columns and Indexes
    // above means that each load replaces all rows.
    shown.Add(Columns.back().Name);
  }
  FieldTypeMode = kAutoDetectMode;
}

void TCreateTableForm::LoadDescription(const TTableInfo& d, bool cleanNames) {
  SchemaName = d.SchemaName;
  TableName = cleanNames ? creator_.CleanTableName(d.TableName) : d.TableName;
  Columns.clear();
  Indexes.clear();
  FieldTypeMode = kAutoDetectMode;
  StringList shown;
  StringList renamed;  // original=shown, for the index column lists
  // A source that says which columns are required says it for every column; the catalogue's
  // NOT NULL then only means that its reader gives no NULL (and the creator goes by the former).
  const bool required = !d.RequiredFlags.Empty();
  for (size_t i = 0; i < d.FieldNames.Count(); ++i) {
    const std::string& original = d.FieldNames[i];
    const std::string name = cleanNames ? creator_.CleanFieldName(original) : original;
    // Types and defaults are looked up by position first, because those lists may run parallel to
    // FieldNames; the flags are looked up by original name only.
    TCreateColumnRow row = NewLoadedRow(name, EntryOf(d.FieldTypes, i, original), shown);
    row.Default = EntryOf(d.DefaultValues, i, original);
    row.PrimaryKey = TextToFlag(d.PrimaryKeyFlags.Value(original));
    row.AutoIncrement = TextToFlag(d.AutoIncrementFlags.Value(original));
    // A primary-key column is always NOT NULL, whatever the flags say.
    row.NotNull = row.PrimaryKey ||
                  TextToFlag(required ? d.RequiredFlags.Value(original) : d.NotNullFlags.Value(original));
    shown.Add(row.Name);
    // renamed maps each original name to its shown name, so the index column lists follow any
    // renames.
    renamed.Add(original + "=" + row.Name);
    Columns.push_back(std::move(row));
  }
  // A description without field names leaves the index rows empty.
  if (d.FieldNames.Empty()) return;
  for (size_t i = 0; i < d.IndexColumns.Count(); ++i) {
    TCreateIndexRow index;
    index.Name = d.IndexColumns.Name(i);
    std::string list;
    for (const std::string& c : SplitColumnList(d.IndexColumns.ValueFromIndex(i))) {
      const int at = renamed.IndexOfName(c);
      std::string column = at >= 0 ? renamed.ValueFromIndex(static_cast<size_t>(at))
                                   : (cleanNames ? creator_.NormalizeName(c) : c);
      list += (list.empty() ? "" : ",") + column;
    }
    index.Columns = list;
    // Only an exact, case-sensitive "UNIQUE" makes a unique index; any other kind is stored as
    // NON_UNIQUE.
    index.Kind = d.IndexKinds.Value(index.Name) == "UNIQUE" ? "UNIQUE" : "NON_UNIQUE";
    Indexes.push_back(std::move(index));
  }
}

void TCreateTableForm::ApplyFieldTypeMode(const std::string& mode) {
  FieldTypeMode = mode;
  // Auto-detect restores each row's loaded type. Any other mode forces that type onto every row
  // and replaces any edits made to Type.
  for (auto& row : Columns) row.Type = mode == kAutoDetectMode ? row.AutoType : mode;
}

void TCreateTableForm::SetNotNull(TCreateColumnRow& row, bool on) {
  row.NotNull = on;
  // Clearing NOT NULL also clears primary key and auto-increment, which keeps key columns NOT NULL
  // as LoadDescription sets them.
  if (!on) {
    row.PrimaryKey = false;
    row.AutoIncrement = false;
  }
}

// Returns the first problem, checking in this order: table name, column rows from the top, then
// index rows. Row and column give the grid cell to focus, or -1 where none applies. A
// default-constructed result means all checks passed.
TCreateFormCheck TCreateTableForm::Check() {
  auto fail = [](std::string message, TCreateFormCheck::Control focus, int row = -1, int column = -1) {
    return TCreateFormCheck{std::move(message), focus, row, column};
  };
  const std::string table = Trim(TableName);
  if (table.empty()) return fail("Please input Table Name", TCreateFormCheck::kTableName);
  if (std::string m = creator_.CheckTableName(table); !m.empty()) return fail(m, TCreateFormCheck::kTableName);
  // When there are no columns, the index rows are not checked.
  if (Columns.empty()) return fail("No Field, Please add", TCreateFormCheck::kColumns);

  // Each row is also compared, without regard to case, with every row above it, so a duplicate
  // message names the earlier row as well.
  for (size_t i = 0; i < Columns.size(); ++i) {
    TCreateColumnRow& row = Columns[i];
    const int r = static_cast<int>(i);
    const std::string name = Trim(row.Name);
    const std::string type = Trim(row.Type);
    if (name.empty())
      return fail("Please input Field Name, Row: " + Row(i), TCreateFormCheck::kColumns, r, kColFieldName);
    if (std::string m = creator_.CheckFieldName(name); !m.empty())
      return fail(m + " Row: " + Row(i), TCreateFormCheck::kColumns, r, kColFieldName);
    if (type.empty())
      return fail("Please select Data Type, Row: " + Row(i), TCreateFormCheck::kColumns, r, kColDataType);
    if (row.PrimaryKey && ContainsName(creator_.NoKeyTypes(), type)) {
      // Check also changes the row: the rejected primary key is cleared before the failure is
      // returned, so a later Check does not report it again.
      row.PrimaryKey = false;
      return fail("can not set primary key to data type " + type, TCreateFormCheck::kColumns, r, kColPrimaryKey);
    }
    // Column names are compared as the server and the creator compare them: without regard to
    // case (the creator would otherwise rename the second one on its own).
    for (size_t j = 0; j < i; ++j)
      if (SameText(Trim(Columns[j].Name), name))
        return fail("Duplicate column name " + Quoted(name) + " at row " + Row(j) + " and row " + Row(i),
                    TCreateFormCheck::kColumns, r, kColFieldName);
  }

  for (size_t i = 0; i < Indexes.size(); ++i) {
    const int r = static_cast<int>(i);
    const std::string name = Trim(Indexes[i].Name);
    if (name.empty()) return fail("Please input Index Name, Row: " + Row(i), TCreateFormCheck::kIndexes, r, kIdxName);
    if (std::string m = creator_.CheckIndexName(name); !m.empty())
      return fail(m + " Row: " + Row(i), TCreateFormCheck::kIndexes, r, kIdxName);
    // A list of nothing but commas and blanks counts as empty.
    if (TrimmedColumnList(Indexes[i].Columns).empty())
      return fail("Please input Columns, Row: " + Row(i), TCreateFormCheck::kIndexes, r, kIdxColumns);
    for (size_t j = 0; j < i; ++j)
      if (SameText(Trim(Indexes[j].Name), name))
        return fail("Duplicate index name " + Quoted(name) + " at row " + Row(j) + " and row " + Row(i),
                    TCreateFormCheck::kIndexes, r, kIdxName);
  }
  return {};
}

TTableInfo TCreateTableForm::Description() const {
  TTableInfo info;
  info.SchemaName = SchemaName;
  // Every per-column list below is keyed by the trimmed name and kept in row order, so EntryOf's
  // lookup by position applies if this description is loaded again.
  info.TableName = Trim(TableName);
  for (const auto& row : Columns) {
    const std::string name = Trim(row.Name);
    info.FieldNames.Add(name);
    info.FieldTypes.Add(name + "=" + Trim(row.Type));
    info.NotNullFlags.Add(name + "=" + FlagToText(row.NotNull));
    // The creator keeps NOT NULL for required columns only (besides keys and unique columns).
    info.RequiredFlags.Add(name + "=" + FlagToText(row.NotNull));
    info.PrimaryKeyFlags.Add(name + "=" + FlagToText(row.PrimaryKey));
    info.AutoIncrementFlags.Add(name + "=" + FlagToText(row.AutoIncrement));
    info.DefaultValues.Add(name + "=" + Trim(row.Default));
  }
  for (const auto& index : Indexes) {
    const std::string name = Trim(index.Name);
    info.IndexColumns.Add(name + "=" + TrimmedColumnList(index.Columns));
    // Only a trimmed "UNIQUE" survives; every other kind is written as NON_UNIQUE.
    info.IndexKinds.Add(name + "=" + (Trim(index.Kind) == "UNIQUE" ? "UNIQUE" : "NON_UNIQUE"));
  }
  return info;
}

void TCreateTableForm::GiveDescription() {
  // The creator is unhooked from the old description before built_ frees it, so it is not left
  // pointing at freed memory.
  if (built_ && creator_.TableInfo() == built_.get()) creator_.SetTableInfo(nullptr);
  // The description is rebuilt from the current rows on each call, so edits made since an earlier
  // build are included.
  built_ = std::make_unique<TTableInfo>(Description());
  creator_.SetTableInfo(built_.get());
}

std::string TCreateTableForm::BuildSqlText() {
  GiveDescription();
  // Statements are built from the fresh description before the text is read; SqlText only reads
  // the text built last.
  creator_.BuildStatements();
  return creator_.GetSqlText();
}

std::string TCreateTableForm::SqlText() const { return creator_.GetSqlText(); }

bool TCreateTableForm::Create() {
  GiveDescription();
  // When CreateTable returns false, nothing else is attempted; indexes are created only after the
  // table exists.
  if (!creator_.CreateTable()) return false;
  try {
    creator_.CreateIndexes();
  } catch (const std::exception& e) {
    const std::string table = creator_.GetQualifiedTableName();
    std::string what = e.what();
    try {
      creator_.SqlExecutor()->ExecuteSql("drop table " + table);
      what += "\r\nTable " + table + " was dropped again: nothing was created.";
    } catch (const std::exception& drop) {
      what += "\r\nTable " + table + " was created without its indexes and could not be dropped again: " +
              drop.what();
    }
    // A database error is rethrown as a DatabaseError with the same server code and the longer
    // message. Any other exception becomes a plain Error, so the exact type of the caught
    // exception is not kept.
    if (const auto* db = dynamic_cast<const DatabaseError*>(&e)) throw DatabaseError(what, db->ServerCode());
    throw Error(what);
  }
  return true;
}

}  // namespace veltrastor
