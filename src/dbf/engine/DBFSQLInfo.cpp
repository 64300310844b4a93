/*
 * Turns quoted names back into bare text and decides how the engine writes names: NeedsQuoting
 * checks the characters, then asks SQLite whether the name is a keyword; QuoteIdentifier always
 * double-quotes; NormalizeIdentifier quotes only when NeedsQuoting says so.
 */
#include "dbf/engine/DBFSQLInfo.h"

#include <sqlite3.h>

#include "platform/Text.h"

namespace veltrastor {

// Quotes are matched after trimming. Inside "..." or `...` a doubled closing quote becomes one, so
// "a""b" gives a"b. Inside [...] the text is kept as it stands, and a lone quote character is
// returned unchanged.
std::string TDBFSQLInfo::UnquoteIdentifier(std::string_view name) {
  std::string_view s = TrimView(name);
  if (s.size() >= 2) {
    char open = s.front(), close = s.back();
    char expected = open == '[' ? ']' : open;
    if ((open == '"' || open == '`' || open == '[') && close == expected) {
      std::string out;
      std::string_view inner = s.substr(1, s.size() - 2);
      for (size_t i = 0; i < inner.size(); ++i) {
        out += inner[i];
        if (inner[i] == close && i + 1 < inner.size() && inner[i + 1] == close && open != '[') ++i;
      }
      return out;
    }
  }
  return std::string(s);
}

bool TDBFSQLInfo::NeedsQuoting(std::string_view name) {
  if (name.empty()) return true;
  if (name.front() >= '0' && name.front() <= '9') return true;
  for (char c : name) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '_' || c == '$';
    if (!plain) return true;
  }
  return sqlite3_keyword_check(name.data(), static_cast<int>(name.size())) != 0;
}

std::string TDBFSQLInfo::QuoteIdentifier(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 2);
  out += '"';
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string TDBFSQLInfo::NormalizeIdentifier(std::string_view name) {
  return NeedsQuoting(name) ? QuoteIdentifier(name) : std::string(name);
}

}  // namespace veltrastor
