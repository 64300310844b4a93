#include "schema/TypeMap.h"

#include <algorithm>
#include <utility>

#include "app/Log.h"
#include "app/RttiUtil.h"
#include "db/DBHelper.h"
#include "db/DBObjectFactory.h"
#include "platform/Text.h"
#include "schema/DBImportSettings.h"

namespace veltrastor {
namespace {

using Table = std::vector<std::pair<std::string_view, std::string_view>>;

// What the DBF catalogue reports, to generic names. "bigint", "double", "money" and
// "varbytes" are what the catalogue writes for whole numerics, B/O doubles, Y currency and
// varbinary fields; without them those columns would fall to "other".
const Table kDbfSource = {
    {"integer", "bigint"}, {"int", "bigint"},       {"tinyint", "int"},     {"numeric", "numeric"},
    {"real", "real"},      {"float", "float"},      {"decimal", "decimal"}, {"nvarchar", "nvarchar"},
    {"nchar", "nchar"},    {"varchar", "varchar"},  {"char", "char"},       {"date", "date"},
    {"datetime", "datetime"}, {"text", "clob"},     {"ntext", "nclob"},     {"clob", "clob"},
    {"blob", "blob"},      {"boolean", "bit"},      {"bit", "bit"},         {"bigint", "bigint"},
    {"double", "double"},  {"money", "money"},      {"varbytes", "raw"},
};

// Generic names to MySQL. Sizes are settled afterwards by MysqlTarget, which never lets a
// type cut data (float, nvarchar, binary and bare numeric are not used).
const Table kMysqlTarget = {
    {"char", "char"},         {"nchar", "char"},         {"varchar", "varchar"},   {"nvarchar", "varchar"},
    {"blob", "longblob"},     {"clob", "longtext"},      {"nclob", "longtext"},    {"raw", "varbinary"},
    {"bigint", "bigint"},     {"int", "int"},            {"bit", "boolean"},       {"xml", "longtext"},
    {"date", "date"},         {"time", "time"},          {"datetime", "datetime"}, {"timestamp", "timestamp"},
    {"real", "double"},       {"double", "double"},      {"decimal", "decimal"},   {"float", "double"},
    {"numeric", "decimal"},   {"money", "decimal"},      {"other", "varchar"},
};

const Table* SourceTable(const std::string& kind) { return kind == "dbf" ? &kDbfSource : nullptr; }
const Table* TargetTable(const std::string& kind) { return kind == "mysql" ? &kMysqlTarget : nullptr; }

std::string Lookup(const Table* table, std::string_view key) {
  if (!table) return "";
  for (const auto& [k, v] : *table)
    if (k == key) return std::string(v);
  return "";
}

std::string KindKey(const std::string& kind) { return LowerCase(NormalizeDBKind(kind)); }

// The numbers of a size part "(a)" or "(a,b)"; nullopt for a part that is not that.
struct Size {
  std::optional<int64_t> a, b;
  bool present = false;
};
Size ParseSize(std::string_view part) {
  Size s;
  std::string t = Trim(part);
  if (t.size() < 2 || t.front() != '(' || t.back() != ')') return s;
  s.present = true;
  std::string inner = t.substr(1, t.size() - 2);
  size_t comma = inner.find(',');
  s.a = TryStrToInt(inner.substr(0, comma));
  if (comma != std::string::npos) s.b = TryStrToInt(inner.substr(comma + 1));
  return s;
}

std::string Decimal(int64_t p, int64_t s) {
  // The widest exact type MySQL has; beyond it the digits are kept as text.
  if (p > 65 || s > 30) return "varchar(" + IntToStr(std::max(p, s) + 2) + ")";
  p = std::max<int64_t>({p, s, 1});
  return "decimal(" + IntToStr(p) + "," + IntToStr(s) + ")";
}

// The MySQL type for a generic name and the size part the source wrote.
std::string MysqlTarget(const std::string& generic, const std::string& sizePart) {
  std::string target = Lookup(&kMysqlTarget, generic);
  if (target.empty()) target = "varchar";
  const Size size = ParseSize(sizePart);
  if (generic == "bigint") {
    if (size.a && *size.a > kMysqlMaxBigintDigits) return Decimal(*size.a, 0);
    return "bigint";
  }
  if (generic == "numeric" || generic == "decimal") {
    if (size.a) return Decimal(*size.a, size.b.value_or(0));
    return Decimal(65, 30);
  }
  if (generic == "money") return "decimal(19,4)";
  if (generic == "real" || generic == "double" || generic == "float") return "double";
  if (generic == "raw") {
    if (size.a && *size.a > 0 && *size.a <= 65532) return "varbinary(" + IntToStr(*size.a) + ")";
    return "longblob";
  }
  if (generic == "datetime") return "datetime(3)";  // DBF T and @ keep milliseconds
  if (generic == "other" && !size.present) return "longtext";
  std::string sizeText = Trim(sizePart);
  if (sizeText == "(,)") sizeText.clear();
  if (sizeText == "(0)") sizeText = "(255)";
  if (target == "varchar" || target == "char") return TDBFieldTypeMap::MysqlSizeRules(target + sizeText);
  // Types whose size part MySQL does not take (longtext(10)) or does not need.
  if (target == "longtext" || target == "longblob" || target == "boolean" || target == "date" ||
      target == "int")
    return target;
  return Trim(target + sizeText);
}

}  // namespace

TDBFieldTypeMap::TDBFieldTypeMap() = default;
TDBFieldTypeMap::~TDBFieldTypeMap() = default;

void TDBFieldTypeMap::SetSourceKind(const std::string& kind) {
  sourceKindRaw_ = kind;
  sourceKind_ = KindKey(kind);
}

void TDBFieldTypeMap::SetDestKind(const std::string& kind) {
  destKindRaw_ = kind;
  destKind_ = KindKey(kind);
  helper_.reset();
  helper_ = TDBObjectFactory::CreateDBHelper(kind);
}

std::string TDBFieldTypeMap::MysqlSizeRules(const std::string& typeText) {
  const std::string type = Trim(typeText);
  const std::string lower = LowerCase(type);
  static const char* const kBare[] = {"varchar", "varchar2", "nvarchar", "nvarchar2", "char", "nchar"};
  for (const char* bare : kBare)
    if (lower == bare) return type + "(255)";
  size_t open = lower.find('(');
  size_t close = open == std::string::npos ? std::string::npos : lower.find(')', open);
  if (close == std::string::npos) return type;
  const std::string head = type.substr(0, open);
  const std::string inner = Trim(lower.substr(open + 1, close - open - 1));
  const std::string base = Trim(LowerCase(head));
  if (lower.find("varchar") != std::string::npos) {
    if (inner == "max") return "longtext";
    auto n = TryStrToInt(inner);
    if (!n) return head + "(255)";
    if (*n > kMysqlMaxVarcharChars) return "mediumtext";
    return type;
  }
  if (base == "char" || base == "nchar") {
    // CHAR stops at 255 characters; longer fixed fields keep their length as varchar.
    auto n = TryStrToInt(inner);
    if (n && *n > 255) return MysqlSizeRules("varchar(" + IntToStr(*n) + ")");
  }
  return type;
}

std::string TDBFieldTypeMap::ConvertType(const std::string& type) const {
  std::string base = LowerCase(Trim(type));
  if (base.find('(') != std::string::npos && base.find("(max)") == std::string::npos)
    base = Trim(base.substr(0, base.find('(')));
  // The size part follows the base name wherever it stands, whatever its case (an
  // upper-case NUMERIC(12,2) keeps its (12,2)).
  std::string sizePart;
  if (size_t at = LowerCase(type).find(base); !base.empty() && at != std::string::npos)
    sizePart = Trim(std::string_view(type).substr(at + base.size()));
  std::string generic = Lookup(SourceTable(sourceKind_), base);
  if (generic.empty()) generic = "other";
  std::string result;
  const bool isString = generic == "char" || generic == "nchar" || generic == "varchar" || generic == "nvarchar";
  if (isString && !DBImportSettings().DefaultFieldType.empty()) {
    // config.ini [DBImport] DefaultFieldType replaces the type of every string column.
    result = DBImportSettings().DefaultFieldType;
  } else if (destKind_ == "mysql") {
    result = MysqlTarget(generic, sizePart);
  } else {
    std::string target = Lookup(TargetTable(destKind_), generic);
    if (target.empty()) target = Lookup(TargetTable(destKind_), "other");
    if (sizePart == "(,)") sizePart.clear();
    if (sizePart == "(0)") sizePart = "(255)";
    result = Trim(target + sizePart);
  }
  TLog::Global().Debug("TDBFieldTypeMap.ConvertType: " + sourceKindRaw_ + " " + type + " => " + destKindRaw_ + " " +
                      result);
  return result;
}

StringList TDBFieldTypeMap::MapTypes(const StringList& types) const {
  StringList out;
  if (sourceKind_ != destKind_) {
    for (size_t i = 0; i < types.Count(); ++i)
      out.Add(types.Name(i) + "=" + ConvertType(types.ValueFromIndex(i)));
    if (helper_) helper_->AdjustColumnTypes(out);
    return out;
  }
  for (size_t i = 0; i < types.Count(); ++i) {
    std::string t = types.ValueFromIndex(i);
    // Every ENUM member is at most 255 characters, so varchar(255) holds any of them.
    if (destKind_ == "mysql" && LowerCase(t).find("enum") != std::string::npos) t = "varchar(255)";
    out.Add(types.Name(i) + "=" + t);
  }
  return out;
}

// --- field data types -------------------------------------------------------------------

void TFieldDataTypeMap::SetDestKind(const std::string& kind) {
  destKind_ = kind;
  mysql_ = KindKey(kind) == "mysql";
}

namespace {

std::optional<TFieldType> TypeOfShortName(const std::string& shortName) {
  for (int i = 0; i < kFieldTypeCount; ++i) {
    auto t = static_cast<TFieldType>(i);
    if (FieldTypeShortName(t) == shortName) return t;
  }
  return std::nullopt;
}

std::string MysqlOfFieldType(TFieldType type, const Size& size) {
  using enum TFieldType;
  auto len = [&](int64_t limit) -> std::optional<int64_t> {
    if (size.a && *size.a > 0 && *size.a <= limit) return size.a;
    return std::nullopt;
  };
  switch (type) {
    case ftString: case ftWideString: case ftFixedChar: case ftFixedWideChar:
      if (auto n = len(kMysqlMaxVarcharChars)) return "varchar(" + IntToStr(*n) + ")";
      return "longtext";  // length unknown: nothing may be cut
    case ftMemo: case ftWideMemo: case ftFmtMemo: case ftOraClob:
      return "longtext";
    case ftSmallint: case ftShortint: case ftByte: case ftWord:
      return "int";
    case ftInteger: case ftLargeint: case ftAutoInc: case ftLongWord:
      // A length of 19 digits or more may exceed BIGINT: decimal(n,0) holds every such value.
      if (size.a && *size.a > kMysqlMaxBigintDigits) return Decimal(*size.a, 0);
      return "bigint";
    case ftBoolean:
      return "boolean";
    case ftFloat: case ftExtended: case ftSingle:
      if (size.a && size.b && *size.b > 0) return Decimal(*size.a, *size.b);
      return "double";
    case ftCurrency:
      return "decimal(19,4)";
    case ftBCD: case ftFMTBcd:
      if (size.a) return Decimal(*size.a, size.b.value_or(0));
      return Decimal(65, 30);
    case ftDate:
      return "date";
    case ftTime:
      return "time(3)";
    case ftDateTime:
      return "datetime(3)";
    case ftTimeStamp: case ftOraTimeStamp:
      // Fractions of a second and years outside 1970..2038 survive only in datetime(6).
      return "datetime(6)";
    case ftBytes: case ftVarBytes:
      if (auto n = len(65532)) return "varbinary(" + IntToStr(*n) + ")";
      return "longblob";
    case ftBlob: case ftGraphic: case ftOraBlob: case ftTypedBinary: case ftParadoxOle: case ftDBaseOle:
      return "longblob";
    case ftGuid:
      return "char(38)";
    default:
      return "longtext";
  }
}

}  // namespace

std::string TFieldDataTypeMap::MapType(std::string_view type, std::string_view sizeText) const {
  if (!mysql_) return "";
  std::string shortName = ReplaceAll(LowerCase(type), "ft", "");
  if (shortName == "string" && !DBImportSettings().DefaultFieldType.empty())
    return DBImportSettings().DefaultFieldType;
  Size size;
  if (!sizeText.empty()) size = ParseSize("(" + std::string(sizeText) + ")");
  auto t = TypeOfShortName(shortName);
  return MysqlOfFieldType(t.value_or(TFieldType::ftUnknown), size);
}

}  // namespace veltrastor
