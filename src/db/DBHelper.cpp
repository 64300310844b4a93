/*
 * Default dialect behaviour that helper kinds may override: names pass unquoted, single quotes are
 * doubled, parameters are written as ":name" and no row limit is applied. Where a kind is expected
 * to supply its own text, the default raises an Error naming the class.
 */
#include "db/DBHelper.h"

#include "platform/Errors.h"
#include "platform/Text.h"

namespace veltrastor {

// Example: O'Neil becomes O''Neil.
std::string TDBHelper::EscapeString(const std::string& text) const { return ReplaceAll(text, "'", "''"); }

std::string TDBHelper::BuildUpsertSql(const std::string&, const std::string&, const StringList&,
                                      const StringList&, const std::string&) const {
  throw Error("Class: " + ClassName() + " Should implement BuildUpsertSql");
}

std::string TDBHelper::ParamRef(const std::string& param, TFieldType) const { return ":" + param; }
std::string TDBHelper::LobParamRef(const std::string& param, TFieldType) const { return ":" + param; }

std::string TDBHelper::GetStringToDateFunction(TFieldType) const {
  // A kind that reports a string-to-date function must override this; every other kind gets "".
  if (HasStringToDateFunction()) throw Error("Class: " + ClassName() + " Should implement GetStringToDateFunction");
  return "";
}

std::string TDBHelper::LimitSql(const std::string& sql, int64_t) const { return sql; }

bool TDBHelper::CanCountRecords(TDacConnection*, const std::string&) const { return true; }

void TDBHelper::AdjustColumnTypes(StringList&) const {}

std::string TDBHelper::QualifiedName(const std::string& schema, const std::string& table) const {
  // Example: schema " dbo " and table "T" give QuoteName("dbo") + "." + QuoteName("T"); a blank
  // schema leaves the table alone.
  std::string result = QuoteName(Trim(table));
  std::string s = Trim(schema);
  if (!s.empty()) result = QuoteName(s) + "." + result;
  return result;
}

std::string TDBHelper::JoinQuotedNames(const StringList& names) const {
  std::string out;
  for (size_t i = 0; i < names.Count(); ++i) {
    if (i) out += ",";
    out += QuoteName(names[i]);
  }
  return out;
}

}  // namespace veltrastor
