// What the field-map page decides without a window: the checks made before the user may
// leave the page (with the row to select), the rows shown for stored options, the format a
// row proposes, and the preview of what a row would write: for each sample value of the
// row's source column, the text the row loop would send for the chosen target field and
// format, or the reason the value would be refused.
//
// The preview runs the writer's own statement builder (the one converter of the row loop)
// over the row's field with the target table's field types, so a value that the run would
// refuse is refused here with the same message. A date written under a format is read with
// the date format parser the same way it is decoded for "detect per record", so a format
// that does not fit a value says so for that value. One thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/DateFormatParser.h"
#include "platform/StringList.h"
#include "schema/FieldDataTypes.h"
#include "session/ItemMapOptions.h"

namespace veltrastor {

class TDestOptions;
class TSourceOptions;
class TTableStruct;

// The mapping page's checks, first failure wins; `row` gets the 0-based row to select (-1 none):
// no included row, an included row without target field, two included rows with the same
// target field (the later row is named first and selected).
std::string CheckFieldMapRows(const std::vector<TFieldMapRow>& rows, int& row);
// The same, then the update key (CheckUpdateKey; `row` is -1 for it).
std::string CheckFieldMapRows(const std::vector<TFieldMapRow>& rows, const std::string& updateKey, int& row);

// A date format chosen for an included row that reads none of the row's sample values (the
// run would refuse every row): "field #" + n + " " + source column + ": the date format " +
// the format in quotes + " matches none of the sample values (" + the first value's reason +
// ")"; `row` gets the row. Rows whose sample values are all NULL or empty pass.
std::string CheckFieldMapFormats(TSourceOptions& source, TDestOptions& dest, const std::vector<TFieldMapRow>& rows,
                                 int& row);

// Rows for loading: refilled from the source's origin columns, unticked where the source options
// select columns and this one is not selected, target entries put back into the included rows.
// The k-th selected source column gets the k-th target field with its format and NULLIF text.
std::vector<TFieldMapRow> LoadFieldMapRows(const TSourceOptions& source, const TDestOptions& dest);

// Automatic mapping of the rows against the target table's fields (AutoMatchFields), with the
// format of each matched date field detected from the source's sample. Nothing happens while
// the target's fields are not known.
void AutoMapFieldMapRows(std::vector<TFieldMapRow>& rows, const TSourceOptions& source, TDestOptions& dest);

// The formats a row may choose ("Auto Detect" and the target's date formats); empty when the
// target's matcher is not enabled or it has no table structure yet.
StringList FieldMapFormats(TDestOptions& dest);
// The format detected for target field `field` from source column `column` of `sample` (the
// date format matcher's Match); empty when the field holds no dates or is not a field of the
// target table.
std::string DetectFieldFormat(TDestOptions& dest, const std::string& field, size_t column, const TSampleRows& sample);

// The values of one source column of the sample, in row order (a short row gives "").
std::vector<std::string> SampleColumn(const TSampleRows& sample, size_t column);

// One sample value and what becomes of it.
struct TValuePreview {
  std::string Source;   // the sample value
  std::string Written;  // the text sent to the target; "NULL" for SQL NULL; empty when refused
  bool IsNull = false;
  bool Refused = false;
  std::string Reason;  // why the value would be refused
};

struct TFieldPreview {
  std::string Field;      // the target field
  std::string FieldType;  // its type in the target table ("date", "int(11)", ...)
  std::string Format;     // the format in use ("Auto Detect" resolved over the sample)
  // About the whole column: a format that the field does not use, no target field, a format
  // the program cannot read itself, ...
  std::string Note;
  std::vector<TValuePreview> Values;
  size_t RefusedCount() const;
};

// What the row loop would write into `row.TargetName` (with the row's format and NULLIF text)
// for each of `values`, which come from a source column of type `sourceType` (ftUnknown when
// not known). `sample` is the whole column (it decides number formats and "Auto Detect").
TFieldPreview PreviewFieldValues(TTableStruct& target, const TFieldMapRow& row, const std::vector<std::string>& sample,
                                 TFieldType sourceType, const std::vector<std::string>& values);
// The same for source column `column` of the source options' sample, into the target
// options' table (a table target whose structure has been read). At most `maxValues` values.
TFieldPreview PreviewFieldMapRow(TSourceOptions& source, TDestOptions& dest, size_t column, const TFieldMapRow& row,
                                 size_t maxValues = SIZE_MAX);

}  // namespace veltrastor
