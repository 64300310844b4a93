/*
 * Rewrites a table description read from a source dictionary so that it can create a table on
 * another database kind. Map reads the description, renames it to the target schema and table, and
 * hands it to MapInfo. MapInfo simplifies defaults, maps the column types through its
 * TDBFieldTypeMap, and then adjusts defaults, unique indexes and primary-key flags to the new
 * types. TTableCreateHelper instead turns a query source's field data types into a column=type
 * list through its TFieldDataTypeMap and the target kind's helper.
 */
#include "schema/TypeMapper.h"

#include "app/Log.h"
#include "app/RttiUtil.h"
#include "db/DBDictionary.h"
#include "db/DBHelper.h"
#include "db/DBObjectFactory.h"
#include "platform/Text.h"

namespace veltrastor {
namespace {

// "datetime(3)" -> "datetime"
std::string BaseType(const std::string& type) {
  // Lower-cased and trimmed, so "DATETIME(3)" and "datetime" compare equal to "datetime".
  std::string t = LowerCase(Trim(type));
  size_t open = t.find('(');
  return Trim(open == std::string::npos ? t : t.substr(0, open));
}

}  // namespace

// First unwraps one bracketed part, then drops anything up to a remaining opening bracket.
// "('abc')" becomes "'abc'" and then abc. "((0))" becomes "(0" and then 0. A value holding "()",
// such as getdate(), skips both steps and keeps its brackets.
std::string TTableInfoMapper::SimplifyDefaultValue(const std::string& value) {
  std::string s = value;
  if (s.find("()") == std::string::npos) {
    size_t open = s.find('(');
    size_t close = open == std::string::npos ? std::string::npos : s.find(')', open + 1);
    if (close != std::string::npos) s = s.substr(open + 1, close - open - 1);
  }
  if (size_t open = s.find('('); open != std::string::npos && s.find("()") == std::string::npos)
    s = s.substr(open + 1);
  // "nextval('x_seq'::regclass)" has already become "'x_seq'::regclass"; it holds "seq", so it is
  // cleared. "'a'::text" keeps 'a'.
  if (size_t colons = s.find("::"); colons != std::string::npos)
    s = s.find("seq") != std::string::npos ? std::string() : s.substr(0, colons);
  // A national literal N'...': only a leading N, so a text such as DON'T stays whole.
  if (s.size() >= 2 && (s[0] == 'N' || s[0] == 'n') && s[1] == '\'') s = s.substr(1);
  if (s.size() >= 2 && s.front() == '\'' && s.back() == '\'')
    s = ReplaceAll(std::string_view(s).substr(1, s.size() - 2), "''", "'");
  TLog::Global().Debug("TTableInfoMapper.SimplifyDefaultValue: " + value + " => " + s);
  return s;
}

std::unique_ptr<TTableInfo> TTableInfoMapper::Map(TDBObjectFactory& sourceFactory, const std::string& sourceSchema,
                                                  const std::string& sourceTable, const std::string& targetKind,
                                                  const std::string& targetSchema, const std::string& targetTable) {
  // Takes the dictionary and the kind name from the factory.
  return Map(sourceFactory.GetDictionary(), sourceFactory.GetDBKind(), sourceSchema, sourceTable, targetKind,
             targetSchema, targetTable);
}

std::unique_ptr<TTableInfo> TTableInfoMapper::Map(TDBDictionary& dictionary, const std::string& sourceKind,
                                                  const std::string& sourceSchema, const std::string& sourceTable,
                                                  const std::string& targetKind, const std::string& targetSchema,
                                                  const std::string& targetTable) {
  TLog::Global().Debug("TTableInfoMapper.Map: " + sourceKind + " " + sourceSchema + "." + sourceTable + " to " +
                       targetKind + " " + targetSchema + "." + targetTable);
  // The description keeps the source's columns, types and flags; only its names are changed to the
  // target's.
  std::unique_ptr<TTableInfo> info = dictionary.GetTableInfo(sourceSchema, sourceTable);
  info->SchemaName = targetSchema;
  info->TableName = targetTable;
  MapInfo(*info, sourceKind, targetKind);
  return info;
}

void TTableInfoMapper::MapInfo(TTableInfo& info, const std::string& sourceKind, const std::string& targetKind) {
  // Replaces each default in place, keeping the column name.
  for (size_t i = info.DefaultValues.Count(); i-- > 0;)
    info.DefaultValues[i] = info.DefaultValues.Name(i) + "=" + SimplifyDefaultValue(info.DefaultValues.ValueFromIndex(i));

  // Both kinds must be set before MapTypes, which compares them to choose between converting and
  // copying.
  typeMap_.SetSourceKind(sourceKind);
  typeMap_.SetDestKind(targetKind);
  info.FieldTypes = typeMap_.MapTypes(info.FieldTypes);

  for (size_t i = 0; i < info.FieldTypes.Count(); ++i) {
    const std::string name = info.FieldTypes.Name(i);
    // The type text must match "numeric(18,0)" exactly after mapping. Only auto-increment columns
    // turn to bigint.
    if (TextToFlag(info.AutoIncrementFlags.Value(name)) && info.FieldTypes.ValueFromIndex(i) == "numeric(18,0)")
      info.FieldTypes[i] = name + "=bigint";
  }

  const bool mysql = typeMap_.DestKind() == "mysql";
  if (mysql && typeMap_.SourceKind() != typeMap_.DestKind()) {
    // Only for MySQL when the kinds differ. Defaults of text and datetime columns are dropped. A
    // literal null becomes "0" on any type containing "int" (int, bigint) and empty otherwise.
    for (size_t i = info.DefaultValues.Count(); i-- > 0;) {
      const std::string name = info.DefaultValues.Name(i);
      const std::string old = info.DefaultValues.ValueFromIndex(i);
      const std::string t = LowerCase(info.FieldTypes.Value(name));
      std::string value = old;
      if (t.find("text") != std::string::npos || BaseType(t) == "datetime") value.clear();
      if (SameText(old, "null")) value = t.find("int") != std::string::npos ? "0" : "";
      if (value != old) {
        TLog::Global().Debug("TTableInfoMapper.ConvertDefaultValuesByDestDBType: " + old + " => " + value);
        info.DefaultValues[i] = name + "=" + value;
      }
    }
    int timestamps = 0;
    for (size_t i = 0; i < info.FieldTypes.Count(); ++i)
      if (BaseType(info.FieldTypes.ValueFromIndex(i)) == "timestamp") ++timestamps;
    // With two or more timestamp columns, every timestamp default is emptied, not just the extra
    // ones.
    if (timestamps > 1)
      for (size_t i = 0; i < info.DefaultValues.Count(); ++i)
        if (BaseType(info.FieldTypes.Value(info.DefaultValues.Name(i))) == "timestamp")
          info.DefaultValues[i] = info.DefaultValues.Name(i) + "=";
  }

  if (mysql) {
    // Walks backwards because Delete(i) moves the later entries down. IndexColumns is keyed by
    // index name, and its value is looked up as a single column name.
    for (size_t i = info.IndexKinds.Count(); i-- > 0;) {
      const std::string index = info.IndexKinds.Name(i);
      const int col = info.IndexColumns.IndexOfName(index);
      if (col < 0) continue;
      const std::string column = info.IndexColumns.ValueFromIndex(static_cast<size_t>(col));
      if (info.FieldTypes.IndexOfName(column) < 0) continue;
      const std::string t = LowerCase(info.FieldTypes.Value(column));
      if (t.find("blob") == std::string::npos && t.find("text") == std::string::npos) continue;
      // A plain index stays: the creator indexes a prefix of the column. A unique one
      // cannot keep its meaning over a prefix and goes.
      if (info.IndexKinds.ValueFromIndex(i) != "UNIQUE") continue;
      // The index's column entry goes too, and the column stops being a primary key.
      info.IndexKinds.Delete(i);
      info.IndexColumns.Delete(static_cast<size_t>(col));
      info.PrimaryKeyFlags.SetValue(column, "false");
    }
  }

  // Runs for every target kind and after the index step, so an auto-increment column ends up as a
  // primary key even if its unique index was removed.
  for (size_t i = 0; i < info.AutoIncrementFlags.Count(); ++i)
    if (TextToFlag(info.AutoIncrementFlags.ValueFromIndex(i)))
      info.PrimaryKeyFlags.SetValue(info.AutoIncrementFlags.Name(i), FlagToText(true));
}

void TTableCreateHelper::MapFieldTypes(const StringList& types, const std::string& kind) {
  MapFieldTypes(types, StringList(), kind);
}

// columnTypes_ is cleared on each call, so only the last call's list remains. For kinds other than
// MySQL, MapType answers "", so each line is "name=" before AdjustColumnTypes.
void TTableCreateHelper::MapFieldTypes(const StringList& types, const StringList& sizes, const std::string& kind) {
  typeMap_.SetDestKind(kind);
  TLog::Global().Debug("Source DB Type: Query");
  TLog::Global().Debug(types.Text());
  columnTypes_.Clear();
  for (size_t i = 0; i < types.Count(); ++i) {
    const std::string name = types.Name(i);
    columnTypes_.Add(name + "=" + typeMap_.MapType(types.ValueFromIndex(i), sizes.Value(name)));
  }
  // A fresh helper for the kind adjusts the whole list at once. The helper is not kept.
  TDBObjectFactory::CreateDBHelper(kind)->AdjustColumnTypes(columnTypes_);
  TLog::Global().Debug("Dest DB Type: " + kind);
  TLog::Global().Debug(columnTypes_.Text());
}

}  // namespace veltrastor
