// Identifier rules of the DBF engine's SQL (SQLite's dialect): how names are unquoted when a
// statement or an error message hands them over, and how the engine writes them into the
// statements it builds itself. Pure functions; safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace veltrastor {

class TDBFSQLInfo {
 public:
  // A name written "x", [x] or `x` (quote characters doubled inside) without its quotes;
  // anything else trimmed and returned as it stands.
  static std::string UnquoteIdentifier(std::string_view name);
  // True when the name must be quoted to be read back as one identifier: a keyword of the
  // engine's SQL, a "." or any character other than ASCII letters, digits, "_" and "$", or a
  // leading digit.
  static bool NeedsQuoting(std::string_view name);
  // The name between double quotes, inner quotes doubled. The engine writes every folder and
  // table name it puts into a statement this way, needed or not.
  static std::string QuoteIdentifier(std::string_view name);
  // The name quoted only when NeedsQuoting (for names shown to people).
  static std::string NormalizeIdentifier(std::string_view name);
};

}  // namespace veltrastor
