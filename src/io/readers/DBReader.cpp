/*
 * Builds the caption and the bad-record file path of a database reader from its item kind, SQL and
 * names.
 */
#include "io/readers/DBReader.h"

#include "platform/Folders.h"
#include "platform/Text.h"
#include "platform/Utf8.h"

namespace veltrastor {

std::string TDBReader::Caption() const {
  if (ItemKind != "Table") {
    std::string sql = SQL;
    // The limit counts code points, not bytes, and the cut is made by code points so a UTF-8
    // character is never split.
    if (CodePointCount(sql) > 256)
      sql = std::string(Utf8Left(SQL, 40)) + "   ......   " + std::string(Utf8Right(SQL, 20));
    return "From Query: " + sql;
  }
  if (!SchemaName.empty()) return "From Table: " + SchemaName + "." + TableName;
  return "From Table: " + TableName;
}

std::string TDBReader::BadFileName() const {
  std::string folder = DocumentsFolder() + "Veltrastor";
  // The folder is created on every call, before its path is returned.
  ForceFolders(folder);
  return folder + "/" + LowerCase(TableName) + "_bad.csv";
}

}  // namespace veltrastor
