// The DBF engine's catalogue: which tables the folder has, their columns, and the tags of
// their production indexes. Kinds, restrictions and result columns:
//   MetaDataKinds      METADATA_NAME, NUMBER_OF_RESTRICTIONS
//   Restrictions       METADATA_NAME, RESTRICTION_NAME, RESTRICTION_NUMBER   (by METADATA_NAME)
//   Tables             TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, TABLE_TYPE      (by TABLE_NAME)
//   Columns            TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, COLUMN_NAME, POSITION,
//                      DATA_TYPE, DATA_LENGTH, DATA_PRECISION, DATA_SCALE, NULLABLE,
//                      DEFAULT_VALUE                              (by TABLE_NAME, COLUMN_NAME)
//   Indexes            TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, INDEX_NAME, UNIQUE
//                                                                  (by TABLE_NAME, INDEX_NAME)
//   IndexColumns       TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, INDEX_NAME, COLUMN_NAME,
//                      COLUMN_POSITION, SORT_ORDER                 (by TABLE_NAME, INDEX_NAME)
//   Constraints        TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, CONSTRAINT_NAME, CONSTRAINT_TYPE
//                                            (by TABLE_NAME, CONSTRAINT_NAME, CONSTRAINT_TYPE)
//   ConstraintColumns  TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, CONSTRAINT_NAME, COLUMN_NAME,
//                      COLUMN_POSITION                (by TABLE_NAME, CONSTRAINT_NAME, COLUMN_NAME)
// Restriction values are trimmed and compared without regard to case; an empty one does
// not restrict; a restriction the kind does not have fails. Indexes and IndexColumns give one
// row per tag (INDEX_NAME the tag's name; UNIQUE "1" for a unique tag that holds every record
// of the table — a UNIQUE tag of dBase and FoxPro keeps only the first record of each key, so
// over a table with duplicates it is reported "0"; COLUMN_NAME and COLUMN_POSITION the
// field of a one-field key expression, else empty and NULL; SORT_ORDER "ASC"/"DESC");
// Constraints and ConstraintColumns are always empty. Columns: NULLABLE
// is 0 for a column the engine never gives NULL and for a dBase VII required field;
// DEFAULT_VALUE is a dBase VII field's default value. A table whose file Columns had to open
// is closed again afterwards.
// Stateless; the result borrows nothing.
#pragma once

#include <memory>
#include <string_view>

#include "dac/DacConnection.h"

namespace veltrastor {

class TDBFDatabase;

class TDBFMetaData {
 public:
  // Raises Error "Unsupported metadata kind" for a kind not listed above.
  static std::unique_ptr<TDacQuery> Open(TDBFDatabase& database, std::string_view kind,
                                         const TDacRestrictions& restrictions);
  // The same rows with the data-access layer's column set of `kind` (DacConnection.h).
  static std::unique_ptr<TDacQuery> OpenDac(TDBFDatabase& database, TDacMetaKind kind,
                                            const TDacRestrictions& restrictions);
};

}  // namespace veltrastor
