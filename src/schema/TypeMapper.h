// Applying the type maps to whole tables. TTableInfoMapper reads a source table's
// description from the source dictionary and rewrites it for the target kind: mapped types,
// simplified defaults that the target accepts, no index the target cannot build, auto-
// increment columns as primary keys. TTableCreateHelper maps the field data types of a query
// source to a column=type list. Both are used by one thread and own their maps.
#pragma once

#include <memory>
#include <string>

#include "platform/StringList.h"
#include "schema/TableInfo.h"
#include "schema/TypeMap.h"

namespace veltrastor {

class TDBDictionary;
class TDBObjectFactory;

class TTableInfoMapper {
 public:
  // The description of source table `sourceSchema`.`sourceTable`, read through
  // `sourceDictionary` and made ready to create `targetSchema`.`targetTable` on the target
  // kind. Errors of the dictionary pass to the caller.
  std::unique_ptr<TTableInfo> Map(TDBDictionary& sourceDictionary, const std::string& sourceKind,
                                  const std::string& sourceSchema, const std::string& sourceTable,
                                  const std::string& targetKind, const std::string& targetSchema,
                                  const std::string& targetTable);
  // The same, with the source factory's dictionary.
  std::unique_ptr<TTableInfo> Map(TDBObjectFactory& sourceFactory, const std::string& sourceSchema,
                                  const std::string& sourceTable, const std::string& targetKind,
                                  const std::string& targetSchema, const std::string& targetTable);
  // The rewriting steps alone, on a description already read (kinds as for Map).
  void MapInfo(TTableInfo& info, const std::string& sourceKind, const std::string& targetKind);

  // ('abc') -> abc, ((0)) -> 0, N'x' -> x, 'it''s' -> it's; sequence defaults ("...::seq")
  // are cleared.
  static std::string SimplifyDefaultValue(const std::string& value);

  TDBFieldTypeMap& TypeMap() { return typeMap_; }

 private:
  TDBFieldTypeMap typeMap_;
};

class TTableCreateHelper {
 public:
  // `types`: field=ftName lines (TTableStruct::GetFieldTypeNames). The mapped column=type
  // list goes into ColumnTypes(), after the target kind's AdjustColumnTypes.
  void MapFieldTypes(const StringList& types, const std::string& kind);
  // As above, with what the source knows of each field's size: field=n or field=p,s lines
  // (TTableStruct::FieldSizes); fields without an entry have an unknown size.
  void MapFieldTypes(const StringList& types, const StringList& sizes, const std::string& kind);

  const StringList& ColumnTypes() const { return columnTypes_; }
  StringList& ProposedColumnNames() { return columnNames_; }
  std::string SourceTableName, DestTableName;

 private:
  TFieldDataTypeMap typeMap_;
  StringList columnTypes_;
  StringList columnNames_;
};

}  // namespace veltrastor
