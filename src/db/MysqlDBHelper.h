// The MySQL dialect: names between grave accents (inner ones doubled), literals escaped by
// the connection (mysql_real_escape_string, so NO_BACKSLASH_ESCAPES is followed), upsert as
// INSERT ... ON DUPLICATE KEY UPDATE, "limit n", str_to_date, and the row-size rule that
// turns long varchar columns into text before a table is created. No state; one thread.
#pragma once

#include "db/DBHelper.h"

namespace veltrastor {

class TMysqlDBHelper : public TDBHelper {
 public:
  // "`" + name with every "`" doubled + "`".
  std::string QuoteName(const std::string& name) const override;
  // The connection's own escaping when one is set and open; else the backslash form the
  // server reads by default (\ ' " NUL CR LF and Ctrl-Z escaped).
  std::string EscapeString(const std::string& text) const override;
  int CommitInterval() const override { return 50; }
  std::string BuildUpsertSql(const std::string& schema, const std::string& table, const StringList& values,
                             const StringList& fields, const std::string& key) const override;
  bool HasStringToDateFunction() const override { return true; }
  std::string GetStringToDateFunction(TFieldType) const override { return "str_to_date"; }
  std::string PingSql() const override { return "select now()"; }
  std::string LimitSql(const std::string& sql, int64_t rows) const override;
  std::string LongTextTypeName() const override { return "TEXT"; }
  // True when the lower-cased SQL holds "select" at most once.
  bool CanCountRecords(TDacConnection* connection, const std::string& sql) const override;
  // Counts the bytes a row may need with utf8mb4 (4 bytes a character) against the server's
  // row limit (65,535 bytes) and InnoDB's in-page limit (about half a 16 KiB page); while a
  // limit is exceeded the longest varchar column becomes "text", first among those of more
  // than 250 characters, then among all.
  void AdjustColumnTypes(StringList& types) const override;
};

// The bytes a column of that MySQL type takes against the row limit and in an InnoDB page
// (utf8mb4). Exposed for tests.
struct TMysqlRowBytes {
  int64_t Row = 0;
  int64_t InPage = 0;
};
TMysqlRowBytes MysqlColumnBytes(const std::string& type);
inline constexpr int64_t kMysqlMaxRowBytes = 65535;
inline constexpr int64_t kInnodbMaxInPageBytes = 8126;

}  // namespace veltrastor
