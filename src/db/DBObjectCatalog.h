// What the database object view and the "Database Information" dialog read from a database,
// without any window: the tables and views of a schema with the columns of the tables the
// user has opened (TDBObjectList), the columns of one table, and the figures of a database
// (TDBInformation: kind, server version, connection, table and view counts, size).
//
// The desktop program reads the catalogue on a thread of its own; a connection is used from one
// thread only, so such a reader works on a connection of its own made by ConnectionLike (on the
// thread that owns the side's connection), which copies the settings of the side's open
// connection (its server and port are those the connection really uses, so an SSH tunnel is used
// as it is); the reader opens it on its own thread. Errors name the database and the table.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/StringList.h"

namespace veltrastor {

class TDacConnection;
class TDBDictionary;

// A new, closed connection of the same provider with the settings and provider options of
// `live`. Its Open raises (naming the server or folder) when it cannot be opened.
std::unique_ptr<TDacConnection> ConnectionLike(const TDacConnection& live);

struct TDBObjectList {
  StringList tables;  // in the dictionary's order
  StringList views;
  // The column lines (ColumnLine) of each table asked for that still exists, in the order asked.
  std::vector<std::pair<std::string, StringList>> columns;
};

// Tables and views of `schema`, and the columns of every table of `open` that is still there (a
// table dropped meanwhile is left out).
TDBObjectList ReadDBObjects(TDBDictionary& dictionary, const std::string& schema, const StringList& open);

// "name  type" for one column=type line of GetDBFieldTypes.
std::string ColumnLine(const std::string& nameEqualsType);

// The column lines of one table. A table that is not there (dropped meanwhile) raises
// "Table <table> does not exist in <database>.".
StringList ReadTableColumns(TDBDictionary& dictionary, const std::string& schema, const std::string& table);

struct TDBInformation {
  std::string kind;        // the side's kind name ("Mysql", "Dbf")
  std::string version;     // the server's full version text
  std::string connection;  // the connection text (user@server:port:database)
  std::string schema;      // the schema (database, folder) counted
  int64_t tables = 0;
  int64_t views = 0;
  // Bytes the tables take: data and indexes on a server, the tables' files in a folder; none
  // when the kind does not tell.
  std::optional<int64_t> sizeBytes;
};

// The figures of the database behind `dictionary` (on its connection), for `schema` (empty: the
// connection's database).
TDBInformation ReadDBInformation(const std::string& kind, TDBDictionary& dictionary, const std::string& schema);

// The dialog's lines for one side: "[Source DB]" (or `title`), "DB Type: ", "Version: ", then the
// connection, schema, counts and size, and an empty line; CR LF between lines.
std::string FormatDBInformation(const std::string& title, const TDBInformation& info);

// 1234567 -> "1,234,567"
std::string GroupedNumber(int64_t n);

}  // namespace veltrastor
