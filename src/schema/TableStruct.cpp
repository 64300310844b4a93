/*
 * Implements the table structure that sources and targets share. It maps data-access column
 * descriptions to field data types and size texts, and infers field types and date formats from
 * sample rows. TDBTableStruct reads the structure from a database through its dictionary. Field
 * types live in fieldTypes_ in insertion order, with fieldTypeIndex_ mapping each lower-cased name
 * to its position; ClearFieldTypes empties both together. Sample columns are matched to
 * SelectedFieldNames by position, so the selected names must be set before a sample is read.
 */
#include "schema/TableStruct.h"

#include <charconv>
#include <limits>

#include "app/Log.h"
#include "app/RttiUtil.h"
#include "dac/DacConnection.h"
#include "db/DBDictionary.h"
#include "db/DBObjectFactory.h"
#include "formats/DateFormatParser.h"
#include "platform/Errors.h"
#include "platform/RegionalSettings.h"
#include "platform/Text.h"
#include "platform/Utf8.h"

namespace veltrastor {

// Year maps to ftInteger and Bit to ftLargeint; Unknown, and any value not listed, falls through
// to ftUnknown.
TFieldType FieldTypeOfColumn(const TDacFieldDesc& c) {
  using enum TFieldType;
  switch (c.DataType) {
    case TDacDataType::Boolean: return ftBoolean;
    case TDacDataType::Integer: return ftInteger;
    case TDacDataType::LargeInt: return ftLargeint;
    case TDacDataType::Float: return ftFloat;
    case TDacDataType::Decimal: return ftFMTBcd;
    case TDacDataType::String: return ftString;
    case TDacDataType::Memo: return ftMemo;
    case TDacDataType::Bytes: return ftVarBytes;
    case TDacDataType::Blob: return ftBlob;
    case TDacDataType::Date: return ftDate;
    case TDacDataType::Time: return ftTime;
    case TDacDataType::DateTime: return ftDateTime;
    case TDacDataType::Year: return ftInteger;
    case TDacDataType::Bit: return ftLargeint;
    case TDacDataType::Unknown: break;
  }
  return ftUnknown;
}

// Decimal gives "p,s" whenever the precision is positive, while Float needs a positive scale as
// well. For example, Decimal with precision 10 and scale 0 gives "10,0", but Float with precision
// 53 and scale 0 gives "".
std::string FieldSizeOfColumn(const TDacFieldDesc& c) {
  switch (c.DataType) {
    case TDacDataType::String:
    case TDacDataType::Bytes:
      return c.Length > 0 ? IntToStr(c.Length) : "";
    case TDacDataType::Decimal:
    case TDacDataType::Float:
      if (c.Precision > 0 && (c.DataType == TDacDataType::Decimal || c.Scale > 0))
        return IntToStr(c.Precision) + "," + IntToStr(c.Scale);
      return "";
    default:
      return "";
  }
}

// --- TTableStruct -----------------------------------------------------------------------

TTableStruct::TTableStruct() : parser_(CreateDateFormatParser("")) {}
TTableStruct::~TTableStruct() = default;

// dbType_ and parser_ are kept, so the structure stays usable for the same kind.
void TTableStruct::Clear() {
  SchemaName.clear();
  TableName.clear();
  UpdateKey.clear();
  LoadType = "Replace";
  FieldNames.Clear();
  FieldDBTypes.Clear();
  FieldSizes.Clear();
  ClearFieldTypes();
  DateFormats.Clear();
  NullIfTexts.Clear();
  NumericFields.Clear();
  SelectedFieldNames.Clear();
  SourceFieldTypes.clear();
  SourceSample.clear();
}

// The result has one entry per name in the source's SelectedFieldNames; a name without a type
// still takes a slot, as ftUnknown, so positions line up.
void TTableStruct::TakeSourceFieldTypes(const TTableStruct& source) {
  SourceFieldTypes.clear();
  for (const std::string& name : source.SelectedFieldNames)
    SourceFieldTypes.push_back(source.FieldType(name).value_or(TFieldType::ftUnknown));
}

void TTableStruct::SetDBType(const std::string& kind) {
  // The constructor builds a parser for "" while dbType_ is empty, so a first call with "" keeps
  // that parser.
  if (kind == dbType_ && parser_) return;
  // The new parser is created before the old one is replaced, so if creation throws, the previous
  // parser and kind remain.
  auto parser = CreateDateFormatParser(kind);
  parser_ = std::move(parser);
  dbType_ = kind;
}

void TTableStruct::SetFieldType(const std::string& name, TFieldType type) {
  // Lower-casing lets "ID" and "id" share one entry; the spelling first given is the one kept in
  // fieldTypes_.
  const std::string key = LowerCase(name);
  if (auto it = fieldTypeIndex_.find(key); it != fieldTypeIndex_.end()) {
    fieldTypes_[it->second].second = type;
    return;
  }
  // The index is recorded before the push, so it equals the position of the new element.
  fieldTypeIndex_.emplace(key, fieldTypes_.size());
  fieldTypes_.emplace_back(name, type);
}

std::optional<TFieldType> TTableStruct::FieldType(std::string_view name) const {
  auto it = fieldTypeIndex_.find(LowerCase(name));
  if (it == fieldTypeIndex_.end()) return std::nullopt;
  return fieldTypes_[it->second].second;
}

void TTableStruct::ClearFieldTypes() {
  fieldTypes_.clear();
  fieldTypeIndex_.clear();
}

StringList TTableStruct::GetFieldTypeNames() const {
  StringList out;
  // Only selected fields are listed, and in selected order, not in the order their types were set.
  for (const auto& name : SelectedFieldNames)
    out.Add(name + "=" + std::string(FieldTypeName(FieldType(name).value_or(TFieldType::ftUnknown))));
  return out;
}

bool TTableStruct::IsDateTimeField(std::string_view name) const {
  auto type = FieldType(name);
  if (!type)
    throw Error("TTableStruct.IsDateTimeField: field " + std::string(name) + " is not a field of table " +
                (SchemaName.empty() ? "" : SchemaName + ".") + TableName);
  return IsDateTimeType(*type);
}

bool TTableStruct::NeedsDateDetection() const {
  // SameText ignores case, so an entry written as "Auto Detect" matches.
  for (size_t i = 0; i < DateFormats.Count(); ++i)
    if (SameText(DateFormats.ValueFromIndex(i), "auto detect")) return true;
  return false;
}

namespace {

// The value of column `i` in `row`; a short row reads as empty.
std::string_view Cell(const std::vector<std::string>& row, size_t i) {
  return i < row.size() ? std::string_view(row[i]) : std::string_view();
}

bool Considered(std::string_view v) { return !v.empty() && !SameText(v, "N/A"); }

// True when every considered value passes; false when none is considered.
template <class Test>
bool EveryValue(const TSampleRows& rows, size_t column, Test test) {
  // This becomes true only after a considered value passes, so a column that is all empty or "N/A"
  // fails every type test.
  bool any = false;
  for (const auto& row : rows) {
    std::string_view v = Cell(row, column);
    if (!Considered(v)) continue;
    if (!test(v)) return false;
    any = true;
  }
  return any;
}

bool IsInt(std::string_view v, int64_t lo, int64_t hi) {
  // from_chars rejects a leading '+', so it is stripped here; a '-' is left for from_chars to
  // parse. "+12" reads as 12; "12a" fails because parsing stops before the end; an out-of-range
  // value fails through ec.
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  if (v.empty()) return false;
  int64_t n = 0;
  auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  return ec == std::errc() && p == v.data() + v.size() && n >= lo && n <= hi;
}

// sign, digits, optional `point` fraction, optional exponent; at least one digit.
bool IsDecimalSyntax(std::string_view v, char point) {
  // Digits before and after the point are counted together: "1.5e3", ".5" and "1." pass, while
  // "e5", "." and "1e" fail.
  size_t i = 0;
  if (i < v.size() && (v[i] == '+' || v[i] == '-')) ++i;
  size_t digits = 0;
  while (i < v.size() && v[i] >= '0' && v[i] <= '9') ++i, ++digits;
  if (i < v.size() && v[i] == point) {
    ++i;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < v.size() && (v[i] == 'e' || v[i] == 'E')) {
    ++i;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9') ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  return i == v.size();
}

}  // namespace

void TTableStruct::CheckColumn(const char* operation, const std::string& name, size_t index,
                               const TSampleRows& rows) const {
  // Precondition: rows is not empty; each caller returns on empty rows first. Only the first row's
  // width is checked, and shorter later rows read as empty through Cell.
  const size_t count = rows.front().size();
  if (index + 1 > count)
    throw Error(std::string("TTableStruct.") + operation + ", FieldName: " + name +
                " FieldIndex: " + IntToStr(static_cast<int64_t>(index)) + " > " +
                " Source Column Count: " + IntToStr(static_cast<int64_t>(count)) + " - 1");
}

bool TTableStruct::QualifiedDateFormat(const TSampleRows& rows, size_t column, std::string& translated) {
  const std::string raw = parser_->DetectColumnFormatRaw(rows, column);
  const std::string upper = UpperCase(raw);
  // A detection that is empty, that cannot detect, that mentions Excel, or that yields yyyymm or
  // yymmdd is not taken as a date format, so the column goes on to the number tests.
  if (raw.empty() || upper == "CANNOT DETECT" || upper.find("EXCEL") != std::string::npos || raw == "yyyymm" ||
      raw == "yymmdd")
    return false;
  translated = parser_->TranslateFormat(raw);
  return true;
}

void TTableStruct::ReadSourceSampleForFieldTypes(const TSampleRows& rows) {
  // Every selected field starts as ftString, and keeps that type when rows is empty or no test
  // below matches.
  ClearFieldTypes();
  for (const auto& name : SelectedFieldNames)
    if (!FieldType(name)) SetFieldType(name, TFieldType::ftString);
  if (rows.empty()) return;
  // The regional decimal separator is used here, whereas ReadSourceSampleForToFile accepts only
  // '.'.
  const char point = DefaultRegionalSettings().decimalSeparator;
  for (size_t i = 0; i < SelectedFieldNames.Count(); ++i) {
    const std::string& name = SelectedFieldNames[i];
    CheckColumn("ReadSourceSampleForFieldTypes", name, i, rows);
    bool memo = false;
    // Any value of 256 code points or more makes the column a memo, even a value the type tests
    // would pass over; this check takes precedence over date and number detection.
    for (const auto& row : rows)
      if (CodePointCount(Cell(row, i)) >= 256) memo = true;
    if (memo) {
      SetFieldType(name, TFieldType::ftMemo);
      continue;
    }
    std::string translated;
    if (QualifiedDateFormat(rows, i, translated)) {
      // An "ff" in the translated format stands for fractional seconds, which makes the column a
      // timestamp rather than a date-time.
      SetFieldType(name, translated.find("ff") != std::string::npos ? TFieldType::ftTimeStamp
                                                                     : TFieldType::ftDateTime);
      continue;
    }
    constexpr int64_t kMin32 = std::numeric_limits<int32_t>::min(), kMax32 = std::numeric_limits<int32_t>::max();
    constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min(), kMax64 = std::numeric_limits<int64_t>::max();
    // The 32-bit test comes first. A column holding 3000000000 fails it but passes the 64-bit
    // check below, so it becomes ftFloat rather than ftInteger.
    if (EveryValue(rows, i, [&](std::string_view v) { return IsInt(v, kMin32, kMax32); })) {
      SetFieldType(name, TFieldType::ftInteger);
    } else if (EveryValue(rows, i, [&](std::string_view v) {
                 return IsDecimalSyntax(v, point) || IsInt(v, kMin64, kMax64);
               })) {
      SetFieldType(name, TFieldType::ftFloat);
    }
  }
}

void TTableStruct::ReadSourceSampleForToFile(const TSampleRows& rows) {
  // The rows are kept even when empty; in that case DateFormats and NumericFields keep their
  // previous contents.
  SourceSample = rows;
  if (rows.empty()) return;
  DateFormats.Clear();
  NumericFields.Clear();
  for (size_t i = 0; i < SelectedFieldNames.Count(); ++i) {
    const std::string& name = SelectedFieldNames[i];
    CheckColumn("ReadSourceSampleForToFile", name, i, rows);
    std::string translated;
    if (QualifiedDateFormat(rows, i, translated)) {
      DateFormats.Add(name + "=" + translated);
      continue;
    }
    if (EveryValue(rows, i, [](std::string_view v) { return IsDecimalSyntax(v, '.'); })) NumericFields.Add(name);
  }
}

void TTableStruct::ReadSourceSample(const TSampleRows& rows) {
  SourceSample = rows;
  // Only entries asking for auto detection are rewritten; the others, and fields that are not
  // selected, stay as they are.
  if (DateFormats.Empty() || rows.empty()) return;
  for (size_t d = 0; d < DateFormats.Count(); ++d) {
    if (!SameText(DateFormats.ValueFromIndex(d), "auto detect")) continue;
    const std::string name = DateFormats.Name(d);
    const int index = SelectedFieldNames.IndexOf(name);
    if (index < 0) continue;
    CheckColumn("ReadSourceSample", name, static_cast<size_t>(index), rows);
    // The entry is replaced with whatever DetectColumnFormat returns for the column at the field's
    // selected position.
    DateFormats[d] = name + "=" + parser_->DetectColumnFormat(rows, static_cast<size_t>(index));
  }
}

// --- TDBTableStruct ---------------------------------------------------------------------

void TDBTableStruct::SetObjectFactory(TDBObjectFactory* factory) {
  // A null factory is stored, but the kind and dictionary set earlier stay unchanged.
  factory_ = factory;
  if (factory) SetDatabase(factory->GetDBKind(), &factory->GetDictionary());
}

void TDBTableStruct::SetDatabase(const std::string& kind, TDBDictionary* dictionary) {
  dictionary_ = dictionary;
  SetDBType(kind);
}

TDBDictionary& TDBTableStruct::Dict() const {
  if (!dictionary_)
    throw Error("TDBTableStruct: no database to read table " + (SchemaName.empty() ? "" : SchemaName + ".") +
                TableName + " from");
  return *dictionary_;
}

void TDBTableStruct::FillStruct() {
  TLog::Global().Debug("TDBTableStruct.FillStruct, DBType: " + DBType());
  try {
    FieldDBTypes = Dict().GetDBFieldTypes(SchemaName, TableName);
    TLog::Global().Debug("TDBTableStruct.FillStruct, GetFieldDBTypes: " + SchemaName + "." + TableName);
    // " where 1=0" makes the query return its columns without fetching any rows.
    const std::string sql = Dict().GetSelectAllSql(SchemaName, TableName) + " where 1=0";
    FetchFieldNamesAndTypes(sql);
    TLog::Global().Debug("TDBTableStruct.FillStruct, FetchFieldNamesAndTypes: " + sql);
  } catch (...) {
    FieldNames.Clear();
    SelectedFieldNames.Clear();
    FieldDBTypes.Clear();
    FieldSizes.Clear();
    ClearFieldTypes();
    throw;
  }
}

void TDBTableStruct::FetchFieldNamesAndTypes(const std::string& sql) {
  // The lists are cleared before the connection check, so a missing connection also leaves them
  // empty. FieldDBTypes is not cleared here, so type texts read by FillStruct survive.
  FieldNames.Clear();
  SelectedFieldNames.Clear();
  FieldSizes.Clear();
  ClearFieldTypes();
  TDacConnection* connection = Dict().GetConnection();
  if (!connection) throw Error("TDBTableStruct.FetchFieldNamesAndTypes: no connection for " + sql);
  auto query = connection->NewQuery();
  // The text is run as it stands: a ":" inside it is no parameter here.
  query->SetParamCheck(false);
  query->SetSQL(sql);
  query->Open();
  // Each result column is both a field and a selected field, so any earlier selection is replaced
  // by all columns.
  for (int i = 0; i < query->FieldCount(); ++i) {
    const TDacFieldDesc& column = query->Field(i);
    FieldNames.Add(column.Name);
    SelectedFieldNames.Add(column.Name);
    SetFieldType(column.Name, FieldTypeOfColumn(column));
    if (std::string size = FieldSizeOfColumn(column); !size.empty()) FieldSizes.Add(column.Name + "=" + size);
  }
  query->Close();
}

}  // namespace veltrastor
