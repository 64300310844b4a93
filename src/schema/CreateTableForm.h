// What the create-table dialog decides without its widgets: the rows of the column and index
// grids, loading them from a name=type column list or from a table description (with shown
// names made unique), the field type mode, reading the rows back into a TTableInfo, the checks
// before creating (each with its message and the cell to select), and building or running the
// statements through the kind's TTableCreator (borrowed; it outlives the form). One thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/StringList.h"
#include "schema/TableInfo.h"

namespace veltrastor {

class TTableCreator;

// One row of the column grid. AutoType is the type the row was loaded with ("Auto Detect"
// puts it back); empty for rows the user added.
struct TCreateColumnRow {
  std::string Name;
  std::string Type;
  std::string Default;
  bool NotNull = false;
  bool PrimaryKey = false;
  bool AutoIncrement = false;
  std::string AutoType;
  friend bool operator==(const TCreateColumnRow&, const TCreateColumnRow&) = default;
};

// One row of the index grid: the column list as text ("a,b"), the kind UNIQUE or NON_UNIQUE.
struct TCreateIndexRow {
  std::string Name;
  std::string Columns;
  std::string Kind = "NON_UNIQUE";
  friend bool operator==(const TCreateIndexRow&, const TCreateIndexRow&) = default;
};

// The grids' columns.
enum TCreateColumnCol { kColFieldName = 0, kColDataType, kColDefault, kColNotNull, kColPrimaryKey, kColAutoIncrement };
enum TCreateIndexCol { kIdxName = 0, kIdxColumns, kIdxType };

inline constexpr const char* kAutoDetectMode = "Auto Detect";

// The outcome of the checks: an empty Message when they passed; else the message, the control
// to focus and, in a grid, the 0-based row and the grid column of the cell to select.
struct TCreateFormCheck {
  enum Control { kNone, kTableName, kColumns, kIndexes };
  std::string Message;
  Control Focus = kNone;
  int Row = -1;
  int Column = -1;
  bool Passed() const { return Message.empty(); }
};

// `cleaned` made unique among `shown` (compared without regard to case): while it clashes, its
// first (limit - 4) characters + "_" + a three-digit counter, the counter being 1, or the number
// after those characters + 1 when they are followed by "_" and a number. Name, name -> name_001;
// a second clash -> name_001_001. The result never exceeds `limit` characters.
std::string UniqueShownName(const std::string& cleaned, const StringList& shown, int limit);

// A column list made up from field names (a query source without mapped types): one
// name=`type` line per name; an empty name becomes "Field_" + its position (from 0), a repeated
// one (without regard to case) gets "_" + the smallest free k from 2.
StringList MadeUpColumnList(const StringList& names, const std::string& type);

class TCreateTableForm {
 public:
  explicit TCreateTableForm(TTableCreator& creator);
  ~TCreateTableForm();

  TTableCreator& Creator() const { return creator_; }

  // "Auto Detect", then the creator's type modes.
  StringList FieldTypeModes() const;

  // name=type lines; a line without a type gets the creator's default type. Empties the
  // index rows; the table name and schema stay.
  void LoadColumnList(const StringList& list);
  // The schema, the table name, the columns with their defaults and flags, the indexes (their
  // column lists follow the columns' shown names). Names are cleaned by the creator and made
  // unique, unless `cleanNames` is false (an existing table's structure shown as it is).
  void LoadDescription(const TTableInfo& description, bool cleanNames = true);

  // "Auto Detect": every row's type returns to the one it was loaded with; another mode: every
  // row gets that type.
  void ApplyFieldTypeMode(const std::string& mode);
  // A row's "Not Null" box set to `on`; unticking it also unticks Primary Key and Auto Increament.
  static void SetNotNull(TCreateColumnRow& row, bool on);

  // The checks before creating, first failure wins. A primary key on a type that cannot be one
  // is unticked in the row as part of its failure.
  TCreateFormCheck Check();

  // The rows as a table description (names, types, defaults trimmed; flags as flag texts).
  TTableInfo Description() const;

  // The statements "OK" would run (the creator's GetSqlText), built from the rows. Raises what
  // the creator raises when it cannot build them.
  std::string BuildSqlText();
  // Builds and runs the CREATE TABLE statement, then the index statements. When an index
  // statement is refused the new table is dropped again, so that nothing is left half made,
  // and the error says so; a refused statement raises with the server's message.
  bool Create();
  // The statements built last (after BuildSqlText or Create).
  std::string SqlText() const;

  std::string SchemaName;
  std::string TableName;
  std::vector<TCreateColumnRow> Columns;
  std::vector<TCreateIndexRow> Indexes;
  std::string FieldTypeMode = kAutoDetectMode;

 private:
  TCreateColumnRow NewLoadedRow(const std::string& name, const std::string& type, const StringList& shown) const;
  void GiveDescription();

  TTableCreator& creator_;
  std::unique_ptr<TTableInfo> built_;  // the description the creator holds
};

}  // namespace veltrastor
