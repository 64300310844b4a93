/*
 * Rewrites ":name" parameters into positional "?" markers, recording the names in order of
 * appearance, then maps those names to values. Quoted strings and names, "--", "#" and block
 * comments are copied unchanged, so a colon inside them is never taken as a parameter.
 */
#include "dac/SqlParams.h"

#include "platform/Errors.h"

namespace veltrastor {

namespace {
// Bytes of 0x80 and above count as name characters, so UTF-8 letters may appear in names.
bool IsNameStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }
}  // namespace

TParsedSql ParseParamSql(std::string_view sql, const TSqlDialect& dialect) {
  TParsedSql out;
  out.Text.reserve(sql.size());
  const size_t n = sql.size();
  size_t i = 0;
  while (i < n) {
    char c = sql[i];
    // A backslash skips the next byte only inside quotes other than backticks and only when the
    // dialect allows it; an unterminated quote is copied to the end.
    if (c == '\'' || c == '"' || c == '`') {
      // A quoted literal or name, copied whole; a doubled quote stays inside.
      size_t j = i + 1;
      while (j < n) {
        if (sql[j] == '\\' && dialect.BackslashEscapes && c != '`' && j + 1 < n) {
          j += 2;
          continue;
        }
        if (sql[j] == c) {
          if (j + 1 < n && sql[j + 1] == c) {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      j = j < n ? j + 1 : n;
      out.Text.append(sql.substr(i, j - i));
      i = j;
      continue;
    }
    // Copied up to, not including, the newline, which the next pass copies as an ordinary byte.
    if ((c == '-' && i + 1 < n && sql[i + 1] == '-') || (c == '#' && dialect.HashComments)) {
      size_t j = sql.find('\n', i);
      j = j == std::string_view::npos ? n : j;
      out.Text.append(sql.substr(i, j - i));
      i = j;
      continue;
    }
    if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      size_t j = sql.find("*/", i + 2);
      j = j == std::string_view::npos ? n : j + 2;
      out.Text.append(sql.substr(i, j - i));
      i = j;
      continue;
    }
    if (c == ':') {
      if (i + 1 < n && sql[i + 1] == ':') {  // "::" is no parameter
        out.Text.append("::");
        i += 2;
        continue;
      }
      // A colon right after a name character stays, so "a:b" keeps its colon; "WHERE id = :id OR p
      // = :id" becomes "WHERE id = ? OR p = ?" with Names {"id", "id"}.
      if (i + 1 < n && IsNameStart(sql[i + 1]) && (i == 0 || !IsNameChar(sql[i - 1]))) {
        size_t j = i + 1;
        while (j < n && IsNameChar(sql[j])) ++j;
        out.Names.emplace_back(sql.substr(i + 1, j - i - 1));
        out.Text.push_back('?');
        i = j;
        continue;
      }
    }
    out.Text.push_back(c);
    ++i;
  }
  return out;
}

// Returns one value per marker, in marker order, so a name used twice yields the same value twice;
// a name without a value raises Error quoting the SQL.
std::vector<const TDacValue*> BindByPosition(const std::vector<std::string>& names,
                                             const TDacParams& params, std::string_view sql) {
  std::vector<const TDacValue*> values;
  values.reserve(names.size());
  for (const auto& name : names) {
    const TDacValue* v = params.Find(name);
    if (!v) throw Error("Parameter ':" + name + "' has no value in: " + std::string(sql));
    values.push_back(v);
  }
  return values;
}

}  // namespace veltrastor
