// Descriptions of one column to be created (TFieldInfo) and of one table as a database
// catalogue reports it (TTableInfo). Plain values: the receiver owns what it is given.
// Names, types and flags are kept as name=value lists keyed by column name (looked up
// without regard to case); flags use the "-1"/"0" text of FieldDataTypes.h.
#pragma once

#include <string>

#include "platform/StringList.h"

namespace veltrastor {

struct TFieldInfo {
  std::string FieldName;
  std::string DBType;        // e.g. "varchar(50)"; empty = the creator's default type
  bool NotNull = false;
  bool PrimaryKey = false;
  bool AutoIncrement = false;
  std::string DefaultValue;  // trimmed; empty = none
};

struct TTableInfo {
  std::string SchemaName;
  std::string TableName;
  StringList FieldNames;          // one column name per entry, in table order
  StringList FieldTypes;          // column=database type text
  StringList NotNullFlags;        // column=flag
  StringList RequiredFlags;       // column=flag: the source declares the column required
  StringList PrimaryKeyFlags;     // column=flag (true entries only)
  StringList AutoIncrementFlags;  // column=flag
  StringList DefaultValues;       // column=default text as the catalogue reports it
  StringList IndexColumns;        // index name=col1,col2 (every index but the primary key)
  StringList IndexKinds;          // index name=UNIQUE|NON_UNIQUE (other values: pass over)
};

}  // namespace veltrastor
