#include "dbf/engine/DBFMetaData.h"

#include <optional>

#include "dbf/engine/DBFData.h"
#include "dbf/engine/DBFDatabase.h"
#include "dbf/index/DbfIndexFile.h"
#include "platform/Errors.h"
#include "platform/Text.h"

namespace veltrastor {

namespace {

using Row = std::vector<std::optional<std::string>>;

// A catalogue result held in memory.
class TDBFMetaRecordSet : public TDacQuery {
 public:
  TDBFMetaRecordSet(std::vector<std::string> columns, std::vector<Row> rows) : rows_(std::move(rows)) {
    for (auto& c : columns) {
      TDacFieldDesc f;
      f.Name = std::move(c);
      f.DataType = TDacDataType::String;
      fields_.push_back(std::move(f));
    }
    active_ = true;
  }
  void Open() override { pos_ = -1; active_ = true; }
  bool Next() override {
    if (!active_ || pos_ + 1 >= static_cast<int64_t>(rows_.size())) return false;
    ++pos_;
    return true;
  }
  int64_t ExecSQL() override { return 0; }
  void Close() override { active_ = false; }
  bool Active() const override { return active_; }
  int FieldCount() const override { return static_cast<int>(fields_.size()); }
  const TDacFieldDesc& Field(int index) const override { return fields_[static_cast<size_t>(index)]; }
  bool IsNull(int index) const override { return !Cell(index); }
  std::string_view AsStringView(int index) const override {
    const auto& c = Cell(index);
    return c ? std::string_view(*c) : std::string_view();
  }

 private:
  const std::optional<std::string>& Cell(int index) const {
    static const std::optional<std::string> kNone;
    if (pos_ < 0 || pos_ >= static_cast<int64_t>(rows_.size())) return kNone;
    return rows_[static_cast<size_t>(pos_)][static_cast<size_t>(index)];
  }
  std::vector<TDacFieldDesc> fields_;
  std::vector<Row> rows_;
  int64_t pos_ = -1;
  bool active_ = false;
};

struct KindDef {
  const char* name;
  std::vector<std::string> columns;
  std::vector<std::string> restrictions;
};

const std::vector<KindDef>& Kinds() {
  static const std::vector<KindDef> kKinds = {
      {"MetaDataKinds", {"METADATA_NAME", "NUMBER_OF_RESTRICTIONS"}, {}},
      {"Restrictions", {"METADATA_NAME", "RESTRICTION_NAME", "RESTRICTION_NUMBER"}, {"METADATA_NAME"}},
      {"Tables", {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "TABLE_TYPE"}, {"TABLE_NAME"}},
      {"Columns",
       {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "COLUMN_NAME", "POSITION", "DATA_TYPE", "DATA_LENGTH",
        "DATA_PRECISION", "DATA_SCALE", "NULLABLE", "DEFAULT_VALUE", "REQUIRED"},
       {"TABLE_NAME", "COLUMN_NAME"}},
      {"Indexes", {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "INDEX_NAME", "UNIQUE"}, {"TABLE_NAME", "INDEX_NAME"}},
      {"IndexColumns",
       {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "INDEX_NAME", "COLUMN_NAME", "COLUMN_POSITION", "SORT_ORDER"},
       {"TABLE_NAME", "INDEX_NAME"}},
      {"Constraints", {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "CONSTRAINT_NAME", "CONSTRAINT_TYPE"},
       {"TABLE_NAME", "CONSTRAINT_NAME", "CONSTRAINT_TYPE"}},
      {"ConstraintColumns",
       {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "CONSTRAINT_NAME", "COLUMN_NAME", "COLUMN_POSITION"},
       {"TABLE_NAME", "CONSTRAINT_NAME", "COLUMN_NAME"}},
  };
  return kKinds;
}

std::string Cased(std::string_view s, TDBFIdentifierCase c) {
  if (c == TDBFIdentifierCase::icLower) return LowerCase(s);
  if (c == TDBFIdentifierCase::icUpper) return UpperCase(s);
  return std::string(s);
}

// True when `value` passes the restriction of that name (absent or empty: no restriction).
bool Passes(const TDacRestrictions& r, const std::string& name, std::string_view value) {
  for (const auto& [k, v] : r)
    if (SameText(k, name)) {
      std::string want = Trim(v);
      return want.empty() || SameText(want, Trim(value));
    }
  return true;
}

// Whether the tag's keys are distinct over every record of the table. A FoxPro or dBase
// UNIQUE tag keeps only the first record of each key: its keys are distinct over the table
// only when it holds an entry for every record (the table has no duplicates); otherwise a
// unique key made from it would refuse rows of the table.
bool UniqueOverTheTable(const TDBFIndexFile& index, int idxNo, int64_t records) {
  const TDBFIndexTag& tag = index.Tag(idxNo);
  if (!tag.unique || tag.hasFilter) return false;
  int64_t entries = 0;
  index.ForEachKey(idxNo, [&](uint32_t, std::string_view) { return ++entries <= records; });
  return entries == records;
}

// Calls `fn` for every table that passes the TABLE_NAME restriction, its data opened; a table
// the catalogue had to open has its files closed again afterwards (the columns and the index
// stay described), so that a folder of many tables does not stay open.
template <class Fn>
void ForEachTable(TDBFDatabase& db, const TDacRestrictions& r, Fn&& fn) {
  std::vector<std::string> names;
  for (size_t i = 0; i < db.Tables().Count(); ++i)
    if (Passes(r, "TABLE_NAME", db.Tables()[i].TableName)) names.push_back(db.Tables()[i].TableName);
  for (const std::string& name : names) {
    TDBFTable* before = db.Tables().Find(name);
    const bool wasOpen = before && before->Data() && before->Data()->OpenFileCount() > 0;
    TDBFTable* t = db.GetTable(name);
    if (!t || !t->Data()) continue;
    struct CloseAfter {
      TDBFData* data;
      ~CloseAfter() {
        if (data) data->CloseIdleFiles();
      }
    } closeAfter{wasOpen ? nullptr : t->Data()};
    fn(*t);
  }
}

std::vector<Row> Rows(TDBFDatabase& db, const KindDef& kind, const TDacRestrictions& r) {
  std::vector<Row> rows;
  const auto& opt = db.Options();
  const std::string kindName = kind.name;
  if (kindName == "MetaDataKinds") {
    for (const auto& k : Kinds()) rows.push_back({k.name, std::to_string(k.restrictions.size())});
  } else if (kindName == "Restrictions") {
    for (const auto& k : Kinds()) {
      if (!Passes(r, "METADATA_NAME", k.name)) continue;
      for (size_t i = 0; i < k.restrictions.size(); ++i)
        rows.push_back({k.name, k.restrictions[i], std::to_string(i + 1)});
    }
  } else if (kindName == "Tables") {
    for (size_t i = 0; i < db.Tables().Count(); ++i) {
      const TDBFTable& t = db.Tables()[i];
      if (!Passes(r, "TABLE_NAME", t.TableName)) continue;
      rows.push_back({db.Folder(), std::string(), Cased(t.TableName, opt.identifierCase), std::string("TABLE")});
    }
  } else if (kindName == "Columns") {
    ForEachTable(db, r, [&](TDBFTable& t) {
      for (const TDBFColumn& c : t.Data()->Columns()) {
        if (!Passes(r, "COLUMN_NAME", c.name)) continue;
        Row row(12);
        row[0] = db.Folder();
        row[1] = std::string();
        row[2] = Cased(t.TableName, opt.identifierCase);
        row[3] = c.name;
        row[4] = std::to_string(c.fieldNo + 1);
        row[5] = Cased(SqlTypeName(c.sqlType), opt.identifierCase);
        if ((c.field.decimals > 0 || c.sqlType == TDBFSqlType::ExactNumeric) &&
            (c.field.type == 'N' || c.field.type == 'F')) {
          row[7] = std::to_string(c.field.length);
          row[8] = std::to_string(c.field.decimals);
        } else if (c.field.length != 0) {
          row[6] = std::to_string(c.field.length);
        }
        // dBase VII field properties: required fields and default values.
        row[9] = c.required || (c.field.required && !opt.allFieldsAsNullable) ? "0" : "1";
        row[10] = c.field.hasDefault ? c.field.defaultValue : std::string();
        // Declared required by the table (dBase VII), as opposed to a field the reader never
        // gives as NULL: a table created from it keeps the column NOT NULL.
        row[11] = c.field.required && !opt.allFieldsAsNullable ? "1" : "0";
        rows.push_back(std::move(row));
      }
    });
  } else if (kindName == "Indexes" || kindName == "IndexColumns") {
    // One row per tag of the table's production index.
    const bool columns = kindName == "IndexColumns";
    ForEachTable(db, r, [&](TDBFTable& t) {
      const TDBFIndexFile* index = t.Data()->IndexFile();
      if (!index) return;
      for (int i = 0; i < index->GetIndexCount(); ++i) {
        const TDBFIndexTag& tag = index->Tag(i);
        if (!Passes(r, "INDEX_NAME", tag.name)) continue;
        Row row{db.Folder(), std::string(), Cased(t.TableName, opt.identifierCase), tag.name};
        if (!columns) {
          row.push_back(std::string(UniqueOverTheTable(*index, i, t.Data()->RecordCount()) ? "1" : "0"));
        } else {
          // The field of a one-field key expression; an expression over fields names none.
          std::string column;
          std::optional<std::string> position;
          for (const TDBFColumn& c : t.Data()->Columns())
            if (tag.fieldNo >= 0 && c.fieldNo == tag.fieldNo) {
              column = c.name;
              position = std::to_string(c.fieldNo + 1);
            }
          row.push_back(column);
          row.push_back(position);
          row.push_back(std::string(tag.descending ? "DESC" : "ASC"));
        }
        rows.push_back(std::move(row));
      }
    });
  }
  // Constraints, ConstraintColumns: DBF tables declare none.
  return rows;
}

const KindDef& FindKind(std::string_view kind, const TDacRestrictions& r) {
  for (const auto& k : Kinds())
    if (SameText(k.name, TrimView(kind))) {
      for (const auto& [name, value] : r) {
        bool known = false;
        for (const auto& rn : k.restrictions) known = known || SameText(rn, name);
        if (!known && !TrimView(value).empty())
          throw Error("Unknown restriction \"" + name + "\" for the metadata kind " + k.name);
      }
      return k;
    }
  throw Error("Unsupported metadata kind");
}

}  // namespace

std::unique_ptr<TDacQuery> TDBFMetaData::Open(TDBFDatabase& database, std::string_view kind,
                                              const TDacRestrictions& restrictions) {
  const KindDef& k = FindKind(kind, restrictions);
  return std::make_unique<TDBFMetaRecordSet>(k.columns, Rows(database, k, restrictions));
}

std::unique_ptr<TDacQuery> TDBFMetaData::OpenDac(TDBFDatabase& database, TDacMetaKind kind,
                                                 const TDacRestrictions& restrictions) {
  const char* name = "Tables";
  std::vector<std::string> columns;
  switch (kind) {
    case TDacMetaKind::Tables:
      name = "Tables";
      columns = {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "TABLE_TYPE"};
      break;
    case TDacMetaKind::Columns:
      name = "Columns";
      // REQUIRED (DBF only): the table declares the column required.
      columns = {"TABLE_SCHEMA", "TABLE_NAME", "COLUMN_NAME", "POSITION", "DATA_TYPE", "DATA_LENGTH",
                 "DATA_PRECISION", "DATA_SCALE", "NULLABLE", "DEFAULT_VALUE", "REQUIRED"};
      break;
    case TDacMetaKind::Indexes:
      name = "Indexes";
      columns = {"TABLE_SCHEMA", "TABLE_NAME", "INDEX_NAME", "UNIQUE"};
      break;
    case TDacMetaKind::IndexColumns:
      name = "IndexColumns";
      columns = {"TABLE_SCHEMA", "TABLE_NAME", "INDEX_NAME", "COLUMN_NAME", "COLUMN_POSITION"};
      break;
  }
  // The layer's restrictions include TABLE_CATALOG/TABLE_SCHEMA/TABLE_TYPE, which a folder
  // has one value of each: only the engine's own are applied.
  const KindDef* k = nullptr;
  for (const auto& d : Kinds())
    if (SameText(d.name, name)) k = &d;
  TDacRestrictions own;
  for (const auto& [rn, rv] : restrictions)
    for (const auto& known : k->restrictions)
      if (SameText(known, rn)) own[rn] = rv;
  std::vector<Row> full = Rows(database, *k, own);
  std::vector<size_t> pick;
  for (const auto& c : columns)
    for (size_t i = 0; i < k->columns.size(); ++i)
      if (k->columns[i] == c) pick.push_back(i);
  std::vector<Row> rows;
  for (auto& fr : full) {
    Row row;
    for (size_t i : pick) row.push_back(std::move(fr[i]));
    rows.push_back(std::move(row));
  }
  return std::make_unique<TDBFMetaRecordSet>(columns, std::move(rows));
}

}  // namespace veltrastor
