/*
 * Supplies the MySQL dialect to TTableCreator: the MySQL helper for quoting and escaping, DEFAULT
 * clauses chosen by column type, utf8mb4 table options, the type lists, lower-cased cleaned names,
 * and index column prefixes that fit InnoDB's key-part limit. BaseType and FirstArg split a type
 * text such as "decimal(18, 2)" into its base and its first argument for these choices.
 * GetDefaultClause reads the column being written through FieldInfo(), so it only has meaning
 * while the base class builds a column line.
 */
#include "schema/MysqlTableCreator.h"

#include "db/DBHelper.h"
#include "db/DBObjectFactory.h"
#include "db/MysqlDBHelper.h"
#include "platform/Text.h"

namespace veltrastor {
namespace {

std::string BaseType(const std::string& lower) {
  size_t open = lower.find('(');
  // Returns the text before "(", trimmed, so "varchar (40)" gives "varchar"; a type without "("
  // comes back trimmed.
  return Trim(open == std::string::npos ? lower : lower.substr(0, open));
}

// "(n)" of a type text, or -1.
int64_t FirstArg(const std::string& lower) {
  size_t open = lower.find('(');
  if (open == std::string::npos) return -1;
  size_t close = lower.find_first_of(",)", open);
  // The argument ends at the first "," or ")": "decimal(18, 2)" gives 18 and "datetime(3)" gives
  // 3; a type with no "(" or a non-numeric argument gives -1.
  return StrToIntDef(lower.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1), -1);
}

// A number or a truth word, which MySQL reads unquoted as a boolean default.
bool IsBooleanLiteral(const std::string& s) {
  if (SameText(s, "true") || SameText(s, "false")) return true;
  // Any integer text counts, so "5" is written unquoted too.
  return TryStrToInt(s).has_value();
}

}  // namespace

TMysqlTableCreator::TMysqlTableCreator() { Initialize(); }

std::unique_ptr<TDBHelper> TMysqlTableCreator::CreateDBHelper() { return std::make_unique<TMysqlDBHelper>(); }

std::string TMysqlTableCreator::GetDefaultClause() const {
  const std::string t = LowerCase(Trim(FieldInfo().DBType));
  const std::string base = BaseType(t);
  const int64_t fsp = FirstArg(t);
  // fsp is the fraction-digit argument: "datetime(3)" writes NOW(3), and a plain "datetime" writes
  // NOW().
  const std::string precision = fsp > 0 ? "(" + IntToStr(fsp) + ")" : "()";
  const std::string& value = FieldInfo().DefaultValue;
  // For the timestamp, datetime and date bases the given default text is not used; the column
  // defaults to the current time or date instead.
  if (base == "timestamp") return " DEFAULT CURRENT_TIMESTAMP" + std::string(fsp > 0 ? precision : "") + " ";
  if (base == "datetime") return " DEFAULT NOW" + precision + " ";
  if (base == "date") return " DEFAULT (CURDATE()) ";
  // Defaults of bit and boolean columns that are numbers or truth words go unquoted; every other
  // default is escaped and quoted.
  if ((base == "boolean" || base == "bit") && IsBooleanLiteral(Trim(value))) return " DEFAULT " + Trim(value) + " ";
  return " DEFAULT '" + DBHelper().EscapeString(value) + "' ";
}

std::string TMysqlTableCreator::GetTableOptions() const {
  // utf8mb4 holds every character (utf8 is the three-byte form, which refuses many).
  return " default charset utf8mb4 COLLATE utf8mb4_general_ci";
}

void TMysqlTableCreator::FillDataTypes() {
  dataTypes_ = StringList({"bigint",     "binary(50)", "bit",        "blob",          "bool",     "boolean",
                           "char(255)",  "date",       "datetime",   "decimal(18, 2)", "double",  "enum",
                           "float",      "int",        "longblob",   "longtext",      "mediumblob", "mediumint",
                           "mediumtext", "numeric(18, 2)", "real",   "set",           "smallint", "text",
                           "time",       "timestamp",  "tinyblob",   "tinyint",       "tinytext", "varbinary(50)",
                           "varchar(255)", "year"});
  defaultType_ = "varchar(255)";
}

void TMysqlTableCreator::FillNoKeyTypes() {
  noKeyTypes_ = StringList({"binary", "blob", "tinyblob", "mediumblob", "longblob", "text", "tinytext",
                            "mediumtext", "longtext", "varbinary"});
}

std::string TMysqlTableCreator::NormalizeName(const std::string& name) const { return LowerCase(name); }

std::string TMysqlTableCreator::IndexColumnText(const std::string& column, const std::string& type) const {
  const std::string quoted = DBHelper().QuoteName(column);
  const std::string t = LowerCase(Trim(type));
  const std::string base = BaseType(t);
  const bool lob = base.find("text") != std::string::npos || base.find("blob") != std::string::npos;
  const int64_t n = FirstArg(t);
  // utf8mb4: 4 bytes a character.
  const int64_t charsLimit = kInnodbMaxKeyPartBytes / 4;
  // A base containing text or blob, such as tinytext or longblob, is always indexed by its first
  // 768 characters, and BuildIndexSql then treats the column as prefixed.
  if (lob) return quoted + "(" + IntToStr(charsLimit) + ")";
  // varchar(1000) becomes `col`(768) while varchar(255) is indexed whole; varbinary counts bytes,
  // so varbinary(4000) is cut to 3072.
  if ((base == "varchar" || base == "char") && n > charsLimit) return quoted + "(" + IntToStr(charsLimit) + ")";
  if (base == "varbinary" && n > kInnodbMaxKeyPartBytes) return quoted + "(" + IntToStr(kInnodbMaxKeyPartBytes) + ")";
  return quoted;
}

void RegisterMysqlTableCreator() {
  // The helper is registered along with the creator, since CreateDBHelper makes a TMysqlDBHelper.
  TRttiUtil::RegisterClass<TMysqlDBHelper>(QualifiedClassName("Mysql", "DBHelper"));
  TRttiUtil::RegisterClass<TMysqlTableCreator>(QualifiedClassName("Mysql", "TableCreator"));
}

}  // namespace veltrastor
