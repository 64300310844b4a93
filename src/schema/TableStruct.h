// The working structure every source and destination keeps for the table it reads or
// writes: names, type texts and field data types of the columns, per-field date formats and
// NULLIF texts, the write mode, and the sample-based inference of field types and date
// formats. TDBTableStruct reads the structure from a database (the catalogue for a table, the
// result columns for a query). Names are looked up without regard to case.
//
// The structure owns its lists and its date format parser; TDBTableStruct borrows its
// dictionary (and through it the connection). One thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "formats/DateFormatMatcher.h"
#include "formats/DateFormatParser.h"
#include "platform/StringList.h"
#include "schema/FieldDataTypes.h"

namespace veltrastor {

class TDBDictionary;
class TDBObjectFactory;
struct TDacFieldDesc;

// The field data type a result column of the data-access layer stands for, and what is
// known of its size ("n" or "p,s"; empty when nothing).
TFieldType FieldTypeOfColumn(const TDacFieldDesc& column);
std::string FieldSizeOfColumn(const TDacFieldDesc& column);

class TTableStruct : public TDateFieldSource {
 public:
  TTableStruct();
  ~TTableStruct() override;
  TTableStruct(const TTableStruct&) = delete;
  TTableStruct& operator=(const TTableStruct&) = delete;

  StringList DateFormats;         // field=date format ("Auto Detect" asks for detection)
  StringList NullIfTexts;         // field=text written as NULL
  StringList NumericFields;       // fields whose samples are all numbers
  StringList FieldNames;          // every result column, in result order
  StringList FieldDBTypes;        // field=database type text
  StringList FieldSizes;          // field=n or field=p,s, where the source knows them
  StringList SelectedFieldNames;  // the converted fields; positions = sample columns
  std::string SchemaName;
  std::string TableName;
  std::string LoadType = "Replace";
  std::string UpdateKey;
  // Of a target: per selected field, by position, the field data type of the source column
  // whose values it receives (ftUnknown where the source has none). A value from a date or
  // date-time column is a real date, never one of the texts that stand for "no date".
  std::vector<TFieldType> SourceFieldTypes;
  // Of a target: the sample rows it was given by ReadSourceSample (one string per selected
  // field, by position), over which the writer decides each number column's format.
  TSampleRows SourceSample;

  // Empties everything but the kind and its parser; LoadType becomes "Replace".
  void Clear();
  const std::string& DBType() const { return dbType_; }
  // A different kind replaces the date format parser.
  void SetDBType(const std::string& kind);
  void SetSelectedFieldNames(const StringList& names) { SelectedFieldNames = names; }
  // SourceFieldTypes from the source's structure: the k-th selected source column feeds the
  // k-th selected field.
  void TakeSourceFieldTypes(const TTableStruct& source);

  // Field data types by name. Setting a name again replaces its type (order kept).
  void SetFieldType(const std::string& name, TFieldType type);
  std::optional<TFieldType> FieldType(std::string_view name) const;
  size_t FieldTypeCount() const { return fieldTypes_.size(); }
  void ClearFieldTypes();

  // field=ftName per selected field, in selected order (a field without a type: ftUnknown).
  StringList GetFieldTypeNames() const;
  // Raises for a name without a type entry, naming the field and the table.
  bool IsDateTimeField(std::string_view name) const override;
  TDateFormatParser* DateFormatParser() const override { return parser_.get(); }
  bool NeedsDateDetection() const;

  // Sample rows: one string per selected field, by position. Values that are empty or
  // "N/A" (any case) are passed over by the type tests. ReadSourceSample and
  // ReadSourceSampleForToFile also keep the rows (SourceSample).
  void ReadSourceSample(const TSampleRows& rows);
  void ReadSourceSampleForToFile(const TSampleRows& rows);
  void ReadSourceSampleForFieldTypes(const TSampleRows& rows);

 private:
  void CheckColumn(const char* operation, const std::string& name, size_t index, const TSampleRows& rows) const;
  bool QualifiedDateFormat(const TSampleRows& rows, size_t column, std::string& translated);

  std::string dbType_;
  std::unique_ptr<TDateFormatParser> parser_;
  std::vector<std::pair<std::string, TFieldType>> fieldTypes_;
  std::unordered_map<std::string, size_t> fieldTypeIndex_;  // lower-cased name -> position
};

class TDBTableStruct : public TTableStruct {
 public:
  // Keeps the factory (borrowed) and takes its kind, dictionary and connection.
  void SetObjectFactory(TDBObjectFactory* factory);
  // The same without a factory: the kind and a dictionary whose connection is used.
  void SetDatabase(const std::string& kind, TDBDictionary* dictionary);
  TDBObjectFactory* ObjectFactory() const { return factory_; }
  TDBDictionary* Dictionary() const { return dictionary_; }

  // Reads SchemaName.TableName: type texts from the catalogue, names and field data types
  // from the result columns. Database errors pass to the caller, leaving no columns.
  void FillStruct();
  // Runs `sql` for its result columns only and takes them as the structure's fields.
  void FetchFieldNamesAndTypes(const std::string& sql);

 private:
  TDBDictionary& Dict() const;

  TDBObjectFactory* factory_ = nullptr;
  TDBDictionary* dictionary_ = nullptr;
};

}  // namespace veltrastor
