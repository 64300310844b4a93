/*
 * Reads catalogue figures through a kind's dictionary and connection and shapes them into the
 * lists and text that the object view and the information dialog show. Column lines are the
 * dictionary's name=type entries rewritten by ColumnLine. The size comes from a query on the
 * server for the mysql provider and is summed from the tables' files for the dbf provider.
 */
#include "db/DBObjectCatalog.h"

#include <filesystem>
#include <system_error>

#include "dac/DacConnection.h"
#include "db/DBDictionary.h"
#include "platform/Errors.h"
#include "platform/Text.h"

namespace veltrastor {

namespace {

// An exact, case-sensitive match.
bool Holds(const StringList& list, const std::string& name) {
  for (const std::string& s : list)
    if (s == name) return true;
  return false;
}

std::string DatabaseOf(const TDBDictionary& dictionary, const std::string& schema) {
  const std::string s = Trim(schema);
  // A blank or all-space schema means the connection's own database.
  return s.empty() ? dictionary.GetDatabaseName() : s;
}

// The bytes of the files of a DBF folder that belong to its tables (table, memo and index files
// share the table's name).
int64_t FolderTableBytes(const std::string& folder, const StringList& tables) {
  namespace fs = std::filesystem;
  int64_t total = 0;
  std::error_code ec;
  // An error opening or stepping through the folder ends the loop with ec set, and the error is
  // raised below. A per-file check that fails is cleared by the next increment, so that file is
  // simply skipped.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string stem = it->path().stem().string();
    for (const std::string& t : tables)
      if (SameText(stem, t)) {
        const auto size = it->file_size(ec);
        if (!ec) total += static_cast<int64_t>(size);
        break;
      }
  }
  if (ec) throw IoError("Cannot read the folder \"" + folder + "\": " + ec.message());
  return total;
}

}  // namespace

std::unique_ptr<TDacConnection> ConnectionLike(const TDacConnection& live) {
  auto c = CreateDacConnection(live.ProviderName());
  c->CopySettingsFrom(live);
  return c;
}

TDBObjectList ReadDBObjects(TDBDictionary& dictionary, const std::string& schema, const StringList& open) {
  TDBObjectList list;
  list.tables = dictionary.GetTableNames(schema);
  list.views = dictionary.GetViewNames(schema);
  for (const std::string& table : open) {
    // A table asked for but no longer listed (dropped since) is skipped, so columns can hold fewer
    // entries than open.
    if (!Holds(list.tables, table)) continue;
    StringList lines;
    for (const std::string& nameType : dictionary.GetDBFieldTypes(schema, table)) lines.Add(ColumnLine(nameType));
    list.columns.emplace_back(table, std::move(lines));
  }
  return list;
}

std::string ColumnLine(const std::string& nameEqualsType) {
  const auto eq = nameEqualsType.find('=');
  // Splits at the first '=': "ID=integer" gives "ID  integer", and a line without '=' comes back
  // unchanged.
  if (eq == std::string::npos) return nameEqualsType;
  return nameEqualsType.substr(0, eq) + "  " + nameEqualsType.substr(eq + 1);
}

StringList ReadTableColumns(TDBDictionary& dictionary, const std::string& schema, const std::string& table) {
  StringList lines;
  for (const std::string& nameType : dictionary.GetDBFieldTypes(schema, table)) lines.Add(ColumnLine(nameType));
  // The catalogue gives no columns for a table that is gone; a table has at least one.
  if (lines.Empty() && !Holds(dictionary.GetTableNames(schema), table))
    throw DatabaseError("Table " + table + " does not exist in " + DatabaseOf(dictionary, schema) + ".");
  return lines;
}

TDBInformation ReadDBInformation(const std::string& kind, TDBDictionary& dictionary, const std::string& schema) {
  TDBInformation info;
  TDacConnection& c = *dictionary.GetConnection();
  info.kind = kind;
  info.version = c.ServerVersion();
  info.connection = dictionary.GetConnectionText();
  info.schema = DatabaseOf(dictionary, schema);
  const StringList tables = dictionary.GetTableNames(schema);
  info.tables = static_cast<int64_t>(tables.Count());
  info.views = static_cast<int64_t>(dictionary.GetViewNames(schema).Count());
  const std::string provider = LowerCase(c.ProviderName());
  // Providers other than mysql and dbf leave sizeBytes empty, so the dialog prints no size line
  // for them.
  if (provider == "mysql") {
    auto q = c.NewQuery();
    // Adds data and index bytes of base tables only; coalesce turns a schema with no tables into 0
    // rather than null.
    q->SetSQL(
        "select coalesce(sum(DATA_LENGTH + INDEX_LENGTH), 0) from INFORMATION_SCHEMA.TABLES "
        "where TABLE_SCHEMA = :schema and TABLE_TYPE = 'BASE TABLE'");
    q->Params()["schema"] = TDacValue::Text(info.schema);
    q->Open();
    if (q->Next()) info.sizeBytes = q->AsInt64(0);
    q->Close();
  } else if (provider == "dbf") {
    std::error_code ec;
    // Only a Database that is an existing folder is measured, and the table list read above picks
    // the files.
    if (std::filesystem::is_directory(c.Database, ec)) info.sizeBytes = FolderTableBytes(c.Database, tables);
  }
  return info;
}

std::string GroupedNumber(int64_t n) {
  std::string digits = IntToStr(n < 0 ? -n : n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before each digit whose remaining digit count is a multiple of three. For
    // 1234567 (7 digits) that is before index 1 and index 4, giving "1,234,567".
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

std::string FormatDBInformation(const std::string& title, const TDBInformation& info) {
  std::string text = title + "\r\n";
  text += "DB Type: " + info.kind + "\r\n";
  text += "Version: " + info.version + "\r\n";
  text += "Connection: " + info.connection + "\r\n";
  text += "Database: " + info.schema + "\r\n";
  text += "Tables: " + GroupedNumber(info.tables) + "\r\n";
  text += "Views: " + GroupedNumber(info.views) + "\r\n";
  // Tests whether a size is present, not its value, so a measured size of 0 still prints "Size: 0
  // bytes".
  if (info.sizeBytes) text += "Size: " + GroupedNumber(*info.sizeBytes) + " bytes\r\n";
  text += "\r\n";
  return text;
}

}  // namespace veltrastor
