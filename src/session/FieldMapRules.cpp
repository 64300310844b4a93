/*
 * Checks field-map rows, rebuilds them from stored source and target options, proposes date
 * formats from the target's table structure, and previews what each row would write. In the
 * preview path, PreviewFieldMapRow cuts one column out of the source sample and finds the target
 * structure. It then hands over to PreviewFieldValues, which builds a one-field table description,
 * prepares a TSqlCreator with it, converts each value, and then checks text length and decodes
 * dates again. CheckFieldMapFormats runs that preview for every included row that has a format.
 * Functions that need the target's fields give empty results when the target is not a table or its
 * structure has no field names.
 */
#include "session/FieldMapRules.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>

#include "formats/DateFormatDetector.h"
#include "formats/DateFormatMatcher.h"
#include "io/writers/SqlCreator.h"
#include "platform/DateTime.h"
#include "platform/Text.h"
#include "platform/Utf8.h"
#include "schema/TableStruct.h"
#include "session/DestOptions.h"
#include "session/SourceOptions.h"

namespace veltrastor {

// ---------------------------------------------------------------------------------------------
// Checks

std::string CheckFieldMapRows(const std::vector<TFieldMapRow>& rows, int& row) {
  // The row starts at -1, so a pass or the no-selection failure selects no row.
  row = -1;
  bool any = false;
  for (const TFieldMapRow& r : rows) any = any || r.Include;
  // The no-selection failure is reported before any per-row check.
  if (!any) return "please select table fields.";
  for (size_t i = 0; i < rows.size(); ++i) {
    // Excluded rows are never checked, and a name of only spaces counts as empty.
    if (!rows[i].Include || !Trim(rows[i].TargetName).empty()) continue;
    row = static_cast<int>(i);
    // Messages number rows from 1, so index 2 is reported as "field #3".
    return "please config field #" + std::to_string(i + 1);
  }
  // Field names of the target compare without regard to case, as the database does.
  for (size_t later = 0; later < rows.size(); ++later) {
    if (!rows[later].Include) continue;
    // Each included row is compared with every earlier included row. For example, rows 0 and 3
    // named "Id" and "ID " give "field #4 should not same as field #1" with row set to 3.
    for (size_t earlier = 0; earlier < later; ++earlier) {
      if (!rows[earlier].Include || !SameText(Trim(rows[earlier].TargetName), Trim(rows[later].TargetName))) continue;
      row = static_cast<int>(later);
      return "field #" + std::to_string(later + 1) + " should not same as field #" + std::to_string(earlier + 1) +
             " please change it.";
    }
  }
  // An empty message means every check passed.
  return "";
}

std::string CheckFieldMapRows(const std::vector<TFieldMapRow>& rows, const std::string& updateKey, int& row) {
  // The update key is checked only after the row checks pass, so row stays -1 from the first
  // overload.
  std::string message = CheckFieldMapRows(rows, row);
  if (!message.empty()) return message;
  return CheckUpdateKey(rows, updateKey);
}

// ---------------------------------------------------------------------------------------------
// Loading

std::vector<TFieldMapRow> LoadFieldMapRows(const TSourceOptions& source, const TDestOptions& dest) {
  std::vector<TFieldMapRow> rows = NewFieldMapRows(source);
  // Which row receives the k-th target field: the k-th selected column (found by its name when
  // the source's columns moved since the selection was made); without a selection, every
  // column in source order.
  std::vector<int> receiving;
  // Without selected columns, each row keeps the Include and NullIf values NewFieldMapRows gave
  // it.
  if (source.Columns.empty()) {
    for (size_t i = 0; i < rows.size(); ++i) receiving.push_back(static_cast<int>(i));
  } else {
    // With a selection, every row is first unticked and its NULLIF cleared, so only the selected
    // columns end up included.
    for (TFieldMapRow& r : rows) {
      r.Include = false;
      r.NullIf.clear();
    }
    for (size_t k = 0; k < source.Columns.size(); ++k) {
      int index = source.Columns[k];
      // A stored index is kept only when the row there has the selected name (ignoring case);
      // otherwise the name is looked up among the origin columns. For example, Columns {2} with
      // name "City", where row 2 is now "Zip" and "City" sits at origin index 4, includes row 4.
      if (k < source.SelectedColumnNames.Count()) {
        const std::string& name = source.SelectedColumnNames[k];
        const bool fits = index >= 0 && static_cast<size_t>(index) < rows.size() &&
                          SameText(rows[static_cast<size_t>(index)].SourceName, name);
        if (!fits) index = source.OriginColumnNames.IndexOf(name);
      }
      if (index < 0 || static_cast<size_t>(index) >= rows.size()) {
        receiving.push_back(-1);  // the column is gone: its target field is not put back
        continue;
      }
      rows[static_cast<size_t>(index)].Include = true;
      // "NULL" is only a default here; the loop below replaces it for every row that receives a
      // target field.
      rows[static_cast<size_t>(index)].NullIf = "NULL";
      receiving.push_back(index);
    }
  }
  // The k-th target field goes to receiving[k], and surplus entries on either side are ignored. A
  // -1 entry keeps its place, so later fields still line up.
  for (size_t k = 0; k < receiving.size() && k < dest.DestFieldNames.Count(); ++k) {
    if (receiving[k] < 0) continue;
    TFieldMapRow& r = rows[static_cast<size_t>(receiving[k])];
    const std::string& field = dest.DestFieldNames[k];
    r.TargetName = field;
    r.Format = dest.DateFormats.Value(field);
    const int n = dest.NullIfTexts.IndexOfName(field);
    // A field without a stored NULLIF entry gets empty text, which replaces the "NULL" default.
    r.NullIf = n >= 0 ? dest.NullIfTexts.ValueFromIndex(static_cast<size_t>(n)) : std::string();
    r.Flag = dest.FlagFields.IndexOf(field) >= 0;
  }
  return rows;
}

// ---------------------------------------------------------------------------------------------
// Formats

namespace {

// The target's table structure when its fields are known.
TTableStruct* TargetStructure(TDestOptions& dest) {
  // Only table destinations carry a structure; any other destination kind gives null.
  auto* table = dynamic_cast<TTableDestOptions*>(&dest);
  if (!table) return nullptr;
  TTableStruct& s = table->TableStruct();
  // A structure without field names counts as unknown.
  return s.FieldNames.Empty() ? nullptr : &s;
}

}  // namespace

void AutoMapFieldMapRows(std::vector<TFieldMapRow>& rows, const TSourceOptions& source, TDestOptions& dest) {
  TTableStruct* s = TargetStructure(dest);
  if (!s) return;
  TTableDateFormatMatcher matcher(*s);
  AutoMatchFields(rows, s->FieldNames, source.OriginColumnNames.Count(), &matcher, source.SampleRows());
}

StringList FieldMapFormats(TDestOptions& dest) {
  TTableStruct* s = TargetStructure(dest);
  if (!s) return {};
  TTableDateFormatMatcher matcher(*s);
  // A matcher that is not enabled offers no formats, not even the auto-detect entry.
  if (!matcher.IsEnabled()) return {};
  return StringList(matcher.Formats());
}

std::string DetectFieldFormat(TDestOptions& dest, const std::string& field, size_t column, const TSampleRows& sample) {
  TTableStruct* s = TargetStructure(dest);
  // A blank field name, or one the table lacks, gives "" without building a matcher.
  if (!s || Trim(field).empty() || !s->FieldType(field)) return "";
  TTableDateFormatMatcher matcher(*s);
  return matcher.Match(field, column, sample);
}

std::vector<std::string> SampleColumn(const TSampleRows& sample, size_t column) {
  std::vector<std::string> out;
  out.reserve(sample.size());
  // A short row gives "", so the result always has one entry per sample row.
  for (const auto& r : sample) out.push_back(column < r.size() ? r[column] : std::string());
  return out;
}

// ---------------------------------------------------------------------------------------------
// Preview

size_t TFieldPreview::RefusedCount() const {
  size_t n = 0;
  for (const TValuePreview& v : Values) n += v.Refused ? 1 : 0;
  return n;
}

namespace {

// The date text the target stores for a decoded value of a field of `type`.
std::string StoredDateText(const DateTime& dt, TFieldType type) {
  int y, m, d, h, mi, s, ms;
  DecodeDate(dt, y, m, d);
  DecodeTime(dt, h, mi, s, ms);
  char buf[40];
  // Time fields keep only the time and date fields only the date. Other fields get the full
  // timestamp, with a three-digit millisecond part only when milliseconds are non-zero.
  if (type == TFieldType::ftTime) {
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", h, mi, s);
  } else if (type == TFieldType::ftDate) {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
  } else if (ms != 0) {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", y, m, d, h, mi, s, ms);
  } else {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, m, d, h, mi, s);
  }
  return buf;
}

void RefuseAll(TFieldPreview& p, const std::string& reason) {
  for (TValuePreview& v : p.Values) {
    v.Refused = true;
    // Written is cleared because a refused value shows no written text.
    v.Written.clear();
    v.Reason = reason;
  }
}

// The most characters a char(n) or varchar(n) field holds; 0 when the type sets no such limit.
size_t TextCapacity(const std::string& dbType) {
  const std::string t = LowerCase(Trim(dbType));
  size_t open = std::string::npos;
  // open is the index of '('. "varchar(20)" gives open 7 and close 10, so "20" parses to a
  // capacity of 20. "nvarchar(10)", "char(x)" and "char(0)" all give 0, meaning no limit.
  if (t.rfind("char(", 0) == 0) open = 4;
  if (t.rfind("varchar(", 0) == 0) open = 7;
  if (open == std::string::npos) return 0;
  const size_t close = t.find(')', open);
  if (close == std::string::npos) return 0;
  const auto n = TryStrToInt(std::string_view(t).substr(open + 1, close - open - 1));
  return n && *n > 0 ? static_cast<size_t>(*n) : 0;
}

std::string TableCaption(const TTableStruct& t) {
  // The table name is left unqualified when there is no schema.
  return (t.SchemaName.empty() ? "" : t.SchemaName + ".") + t.TableName;
}

}  // namespace

TFieldPreview PreviewFieldValues(TTableStruct& target, const TFieldMapRow& row, const std::vector<std::string>& sample,
                                 TFieldType sourceType, const std::vector<std::string>& values) {
  TFieldPreview p;
  p.Field = Trim(row.TargetName);
  // Each value starts out written unchanged and not refused; the steps below overwrite this per
  // value.
  for (const std::string& v : values) p.Values.push_back(TValuePreview{v, v, false, false, ""});
  // Without a target field, values are not refused, but nothing is written for them.
  if (p.Field.empty()) {
    p.Note = "no target field: the column is not written";
    for (TValuePreview& v : p.Values) v.Written.clear();
    return p;
  }
  const std::optional<TFieldType> type = target.FieldType(p.Field);
  if (!type) {
    p.Note = "table " + TableCaption(target) + " has no field \"" + p.Field + "\"";
    // An unknown field refuses every value, using the note as the reason.
    RefuseAll(p, p.Note);
    return p;
  }
  p.FieldType = target.FieldDBTypes.Value(p.Field);
  // The declared database type is preferred, with the generic type name as the fallback.
  if (p.FieldType.empty()) p.FieldType = std::string(FieldTypeName(*type));
  const bool dateField = IsDateTimeType(*type);
  // This parser may be null; auto-detection then builds its own, and the creator receives the
  // null.
  TDateFormatParser* structureParser = target.DateFormatParser();

  std::string format = Trim(row.Format);
  // A format on a non-date field is dropped and is not passed to the creator; the note says why.
  if (!dateField && !format.empty()) {
    // The row loop reads formats for date and time fields only.
    p.Note = "the format \"" + format + "\" is not used: field " + p.Field + " (" + p.FieldType +
             ") is not a date or time field";
    format.clear();
  }
  if (dateField && SameText(format, kAutoDetect)) {
    // Resolved over the sample before the run, as the target's structure does.
    TSampleRows rows;
    // Each sample value becomes a one-column row, so detection reads column 0.
    for (const std::string& v : sample) rows.push_back({v});
    std::unique_ptr<TDateFormatParser> own;
    TDateFormatParser* parser = structureParser;
    if (!parser) {
      // own holds the created parser, so it is destroyed when the function returns.
      own = CreateDateFormatParser(target.DBType());
      parser = own.get();
    }
    format = parser->DetectColumnFormat(rows, 0);
    p.Note = "Auto Detect reads the sample as \"" + format + "\"";
  }
  p.Format = format;

  TWriteTableDesc desc;
  // "Mysql" is used when the target names no database type.
  desc.DBType = target.DBType().empty() ? "Mysql" : target.DBType();
  desc.SchemaName = target.SchemaName;
  desc.TableName = target.TableName;
  desc.LoadType = "Append";
  // The description holds only this field, as "name=value" entries, so the creator's field 0 is
  // always this row's field.
  desc.Fields = {p.Field};
  desc.FieldTypes = {{p.Field, *type}};
  if (!p.FieldType.empty()) desc.FieldDBTypes.Add(p.Field + "=" + p.FieldType);
  if (!format.empty()) desc.DateFormats.Add(p.Field + "=" + format);
  if (!row.NullIf.empty()) desc.NullIfTexts.Add(p.Field + "=" + row.NullIf);
  desc.DateParser = structureParser;
  desc.SourceTypes = {sourceType};
  desc.SampleValues = {sample};

  TSqlCreator creator;
  try {
    creator.SetTableDesc(desc);
    // A failure while preparing refuses every value, using the exception text.
    creator.Prepare();
  } catch (const std::exception& e) {
    p.Note = e.what();
    RefuseAll(p, p.Note);
    return p;
  }
  const TWriteField& field = creator.Field(0);

  // Dates written under a format are read here the way the target reads them with the format.
  std::unique_ptr<TDateFormatParser> decoder;
  bool unknownFormat = false;
  // Computed once because the field type is the same for every value.
  const size_t capacity = TextCapacity(p.FieldType);
  std::string scratch;
  for (TValuePreview& v : p.Values) {
    std::string_view out;
    TValueKind kind;
    try {
      // A conversion failure refuses only this value, and the loop moves on.
      kind = creator.ConvertValue(0, v.Source, scratch, out);
    } catch (const std::exception& e) {
      v.Refused = true;
      v.Written.clear();
      v.Reason = e.what();
      continue;
    }
    switch (kind) {
      case TValueKind::Null:
        v.IsNull = true;
        v.Written = "NULL";
        break;
      case TValueKind::Number:
        v.Written.assign(out);
        break;
      case TValueKind::Text:
        v.Written.assign(out);
        // The target refuses longer text (strict mode) rather than cutting it.
        if (capacity > 0 && CodePointCount(out) > capacity) {
          v.Refused = true;
          v.Reason =
              "Field " + p.Field + ": " + std::to_string(CodePointCount(out)) + " characters do not fit " + p.FieldType;
          v.Written.clear();
        }
        break;
      case TValueKind::Bytes:
        // Binary values are shown only by their byte count.
        v.Written = "(" + std::to_string(out.size()) + " bytes)";
        break;
      case TValueKind::Date: {
        v.Written.assign(out);
        if (field.PerRecord) break;  // already the date text the target stores
        // The decoder is created at the first date value that needs it and reused for the rest.
        if (!decoder) decoder = CreateDateFormatParser(desc.DBType);
        std::string why;
        if (field.DateFormat.empty()) {
          // Without a format the target reads the text itself: year first only.
          std::string_view name;
          const std::optional<DateTime> dt = decoder->TryDecodeDetected(out, &name, &why);
          // Only a decoded layout that starts with "yyyy" is accepted; anything else is refused,
          // either with its layout named or with the decoder's reason.
          if (dt && name.substr(0, 4) == "yyyy") {
            v.Written = StoredDateText(*dt, *type);
          } else {
            v.Refused = true;
            v.Reason = dt ? "field " + p.Field + " has no date format and '" + std::string(out) +
                                "' is not year first (\"" + std::string(name) + "\"): choose a date format"
                          : why;
          }
          break;
        }
        std::string effective;
        try {
          // PrepareValue may resolve the chosen format into another one, which EffectiveFormat
          // reports; an exception refuses the value.
          decoder->PrepareValue(v.Source, field.DateFormat);
          effective = decoder->EffectiveFormat();
        } catch (const std::exception& e) {
          v.Refused = true;
          v.Reason = e.what();
          break;
        }
        // An effective format outside the detector's catalogue sets a flag and leaves the
        // converted text as written.
        if (TDateFormatDetector::IndexOfName(effective) < 0) {
          // A format of the target's own notation that the catalogue does not hold: the
          // target reads the value with it; nothing to decode here.
          unknownFormat = true;
          break;
        }
        std::optional<DateTime> dt = decoder->TryDecodeValue(v.Source, effective, &why);
        if (!dt) {
          // The target's conversion takes a value that ends early (a date without the
          // format's time of day): the value's own layout, when the format begins with it.
          std::string_view own;
          std::optional<DateTime> shorter = decoder->TryDecodeDetected(v.Source, &own, nullptr);
          // The shorter reading is taken only when the effective format begins with the value's
          // own layout. For example, a value laid out as layout L is accepted under the format "L
          // followed by a time".
          if (shorter && !own.empty() && std::string_view(effective).substr(0, own.size()) == own) dt = shorter;
        }
        if (dt) {
          v.Written = StoredDateText(*dt, *type);
        } else {
          // Named as the user chose it (a listed format may stand for several layouts).
          if (effective != field.DateFormat)
            why = ReplaceAll(why, "\"" + effective + "\"", "\"" + field.DateFormat + "\"");
          v.Refused = true;
          v.Written.clear();
          v.Reason = why;
        }
        break;
      }
    }
  }
  // This note replaces any earlier column note, such as the auto-detect one.
  if (unknownFormat)
    p.Note = "the format \"" + format + "\" is not one of the listed formats: the values are sent as shown and the " +
             "target reads them with it";
  return p;
}

TFieldPreview PreviewFieldMapRow(TSourceOptions& source, TDestOptions& dest, size_t column, const TFieldMapRow& row,
                                 size_t maxValues) {
  // The whole column is passed on for detection, while only the first maxValues values are
  // previewed.
  const std::vector<std::string> sample = SampleColumn(source.SampleRows(), column);
  std::vector<std::string> values(sample.begin(),
                                  sample.begin() + static_cast<std::ptrdiff_t>(std::min(maxValues, sample.size())));
  TTableStruct* target = TargetStructure(dest);
  if (!target) {
    TFieldPreview p;
    p.Field = Trim(row.TargetName);
    // Without a known target, values are shown with nothing written but are not refused.
    for (const std::string& v : values) p.Values.push_back(TValuePreview{v, "", false, false, ""});
    p.Note = "the target table's fields are not known";
    return p;
  }
  TFieldType sourceType = TFieldType::ftUnknown;
  // The source's structure knows the column's type once the options filled it (ftUnknown before).
  if (column < source.OriginColumnNames.Count())
    sourceType = source.TableStruct().FieldType(source.OriginColumnNames[column]).value_or(TFieldType::ftUnknown);
  return PreviewFieldValues(*target, row, sample, sourceType, values);
}

std::string CheckFieldMapFormats(TSourceOptions& source, TDestOptions& dest, const std::vector<TFieldMapRow>& rows,
                                 int& row) {
  row = -1;
  for (size_t i = 0; i < rows.size(); ++i) {
    const TFieldMapRow& r = rows[i];
    // Only included rows that have both a target field and a format are checked.
    if (!r.Include || Trim(r.TargetName).empty() || Trim(r.Format).empty()) continue;
    const TFieldPreview p = PreviewFieldMapRow(source, dest, i, r);
    // An empty format after the preview means the field dropped it as a non-date field.
    if (p.Format.empty()) continue;  // the field does not use a format
    const TValuePreview* firstRefused = nullptr;
    bool anyRead = false;
    for (const TValuePreview& v : p.Values) {
      // NULL values, and values written as empty without being refused, are ignored; a column made
      // only of these passes.
      if (v.IsNull || (!v.Refused && v.Written.empty())) continue;
      if (!v.Refused) {
        anyRead = true;
        break;
      }
      if (!firstRefused) firstRefused = &v;
    }
    // One readable value is enough to pass, and so is having no refused value at all.
    if (anyRead || !firstRefused) continue;
    row = static_cast<int>(i);
    // The message names the row from 1 and quotes the first refused value's reason.
    return "field #" + std::to_string(i + 1) + " " + r.SourceName + ": the date format \"" + Trim(r.Format) +
           "\" matches none of the sample values (" + firstRefused->Reason + ")";
  }
  return "";
}

}  // namespace veltrastor
