/*
 * Holds the MySQL dialect: name quoting, escaping, upsert text, the row limit clause and the
 * single-select test for counting. MysqlColumnBytes estimates from a type's text how many bytes a
 * column takes in the row and in the page, under utf8mb4. AdjustColumnTypes adds these up over a
 * name=type list and rewrites varchar columns to text until both limits hold.
 */
#include "db/MysqlDBHelper.h"

#include <algorithm>

#include "dac/DacConnection.h"
#include "dac/MysqlConnection.h"
#include "platform/Text.h"

namespace veltrastor {

std::string TMysqlDBHelper::QuoteName(const std::string& name) const {
  // For example, a`b becomes `a``b`.
  return "`" + ReplaceAll(name, "`", "``") + "`";
}

std::string TMysqlDBHelper::EscapeString(const std::string& text) const {
  // The connection's escaping is used only when one is set and connected. Otherwise the fixed
  // backslash form is used.
  if (Connection() && Connection()->Connected()) return Connection()->EscapeString(text);
  return EscapeWithBackslashes(text);
}

std::string TMysqlDBHelper::BuildUpsertSql(const std::string& schema, const std::string& table,
                                           const StringList& values, const StringList& fields,
                                           const std::string& key) const {
  std::string fieldList, valueList, updateList;
  for (size_t i = 0; i < fields.Count(); ++i) {
    // A field without a matching value gets an empty string. Values are pasted in as given, so
    // they must already be SQL literals.
    const std::string value = i < values.Count() ? values[i] : std::string();
    if (i) {
      fieldList += ",";
      valueList += ",";
    }
    fieldList += QuoteName(fields[i]);
    valueList += value;
    // The key column is left out of the update list. With fields id and name and key id, the
    // result ends in "UPDATE `name`=" plus the value.
    if (fields[i] != key) {
      if (!updateList.empty()) updateList += ",";
      updateList += QuoteName(fields[i]) + "=" + value;
    }
  }
  return "INSERT INTO " + QualifiedName(schema, table) + " (" + fieldList + ")\r\nVALUES (" + valueList +
         ")\r\nON DUPLICATE KEY UPDATE " + updateList;
}

std::string TMysqlDBHelper::LimitSql(const std::string& sql, int64_t rows) const {
  // For example, 100 rows gives the query plus " limit 100".
  return sql + " limit " + IntToStr(rows);
}

bool TMysqlDBHelper::CanCountRecords(TDacConnection*, const std::string& sql) const {
  std::string lower = LowerCase(sql);
  size_t first = lower.find("select");
  // The match is on substrings, so a subquery, or any word containing "select", makes a second hit
  // and gives false. "select * from t" gives true.
  return first == std::string::npos || lower.find("select", first + 1) == std::string::npos;
}

namespace {

// Numbers in "name(a,b)"; missing ones are -1.
void TypeArgs(const std::string& t, int64_t& a, int64_t& b) {
  // "decimal(10,2)" gives 10 and 2, "varchar(20)" gives 20 and -1, and "text" gives -1 and -1. A
  // part that is not a number gives -1.
  a = b = -1;
  size_t open = t.find('(');
  if (open == std::string::npos) return;
  size_t close = t.find(')', open);
  // Without a closing parenthesis, the rest of the text is read.
  std::string inner = t.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
  size_t comma = inner.find(',');
  a = StrToIntDef(Trim(inner.substr(0, comma)), -1);
  if (comma != std::string::npos) b = StrToIntDef(Trim(inner.substr(comma + 1)), -1);
}

std::string BaseName(const std::string& t) {
  size_t e = 0;
  while (e < t.size() && ((t[e] >= 'a' && t[e] <= 'z') || t[e] == '_')) ++e;
  return t.substr(0, e);
}

// Off-page capable columns keep a 20-byte pointer plus a 20-byte prefix in the page at most.
constexpr int64_t kOffPageInPage = 40;

TMysqlRowBytes VariableBytes(int64_t maxBytes) {
  TMysqlRowBytes r;
  // The length prefix is 1 byte up to 255 and 2 bytes above. In the page, longer values count 40
  // and shorter ones count fully. varchar(50) is 200 bytes, giving Row 202 and InPage 40;
  // varchar(10) gives 41 for both.
  r.Row = maxBytes + (maxBytes > 255 ? 2 : 1);
  r.InPage = maxBytes > 255 ? kOffPageInPage : maxBytes + 1;
  return r;
}

}  // namespace

TMysqlRowBytes MysqlColumnBytes(const std::string& typeText) {
  const std::string t = LowerCase(Trim(typeText));
  const std::string base = BaseName(t);
  int64_t a, b;
  TypeArgs(t, a, b);
  auto fixed = [](int64_t n) { return TMysqlRowBytes{n, n}; };
  // Counts 4 bytes per character, and a missing or negative length counts 0.
  if (base == "varchar") return VariableBytes(4 * std::max<int64_t>(a, 0));
  // A char without a length counts as one character. Under utf8mb4 it is counted as
  // variable-length, like varchar.
  if (base == "char") return VariableBytes(4 * std::max<int64_t>(a < 0 ? 1 : a, 0));
  if (base == "varbinary") return VariableBytes(std::max<int64_t>(a, 0));
  if (base == "binary") return fixed(a < 0 ? 1 : a);
  if (base == "tinyint" || base == "bool" || base == "boolean" || base == "year") return fixed(1);
  if (base == "smallint") return fixed(2);
  if (base == "mediumint" || base == "date") return fixed(3);
  if (base == "int" || base == "integer" || base == "float") return fixed(4);
  if (base == "bigint" || base == "double" || base == "real" || base == "datetime" || base == "set") return fixed(8);
  if (base == "time") return fixed(6);
  if (base == "timestamp") return fixed(7);
  if (base == "enum") return fixed(2);
  // Counts one byte per 8 bits, rounded up, so bit(10) takes 2.
  if (base == "bit") return fixed(a < 0 ? 1 : (a + 7) / 8);
  if (base == "decimal" || base == "numeric" || base == "dec") {
    int64_t p = a < 0 ? 10 : a, s = b < 0 ? 0 : b;
    // Each 9 digits pack into 4 bytes and the rest take (d%9+1)/2 bytes. decimal(10,2) gives
    // digits(8)=4 plus digits(2)=1, so 5 bytes.
    auto digits = [](int64_t d) { return d / 9 * 4 + ((d % 9) + 1) / 2; };
    return fixed(digits(p - s) + digits(s));
  }
  // text, blob, json and the like live off the row.
  return TMysqlRowBytes{12, kOffPageInPage};
}

void TMysqlDBHelper::AdjustColumnTypes(StringList& types) const {
  struct Col {
    size_t index;
    int64_t chars;
    TMysqlRowBytes bytes;
  };
  std::vector<Col> varchars;
  int64_t row = 0, inPage = 0;
  for (size_t i = 0; i < types.Count(); ++i) {
    // Only the type part of each name=type entry is weighed.
    std::string t = LowerCase(Trim(types.ValueFromIndex(i)));
    TMysqlRowBytes bytes = MysqlColumnBytes(t);
    row += bytes.Row;
    inPage += bytes.InPage;
    if (BaseName(t) == "varchar") {
      int64_t a, b;
      TypeArgs(t, a, b);
      // Keeps the declared length and byte counts of each varchar, so a later swap can subtract
      // exactly what it added.
      varchars.push_back({i, a, bytes});
    }
  }
  // Null bits and the record header are part of the row too.
  row += (static_cast<int64_t>(types.Count()) + 7) / 8;
  inPage += 5 + 13 + (static_cast<int64_t>(types.Count()) + 7) / 8;
  auto tooBig = [&] { return row > kMysqlMaxRowBytes || inPage > kInnodbMaxInPageBytes; };
  // When both limits already hold, no type changes.
  if (!tooBig()) return;
  std::stable_sort(varchars.begin(), varchars.end(), [](const Col& x, const Col& y) {
    // Lengths above 250 come first, then longer before shorter. The stable sort keeps column order
    // for equal lengths: 100, 300, 260 becomes 300, 260, 100.
    bool xl = x.chars > 250, yl = y.chars > 250;
    if (xl != yl) return xl;
    return x.chars > y.chars;
  });
  const TMysqlRowBytes text = MysqlColumnBytes("text");
  for (const Col& c : varchars) {
    // Stops as soon as both limits hold. If every varchar has become text and a limit still fails,
    // the list is left like that.
    if (!tooBig()) break;
    // Keeps the column name and replaces only the type. varchar(300) counts Row 1202, so the swap
    // to text (Row 12) lowers the row total by 1190.
    types[c.index] = types.Name(c.index) + "=text";
    row += text.Row - c.bytes.Row;
    inPage += text.InPage - c.bytes.InPage;
  }
}

}  // namespace veltrastor
