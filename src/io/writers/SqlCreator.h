// The SQL statement builder of the write side. It turns the target table (fields, types,
// date formats, NULLIF texts, write mode, update key) into the statement that writes one row,
// and one source value into the literal or parameter text the statement needs.
//
// Statements are built once per run as templates: the fixed text the builder wrote, split at
// the places where it put a field's value. A row is written by filling the slots in order, so
// a value that contains a parameter name, a quote or "values" can never change the statement.
// Values are validated before they are written unquoted (numbers) and escaped straight into
// the caller's buffer.
//
// One builder belongs to one writer; it keeps per-run state (number formats, date parsers)
// and is used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/NumberFormatParser.h"
#include "platform/StringList.h"
#include "schema/FieldDataTypes.h"

namespace veltrastor {

class TDBHelper;
class TDateFormatParser;
class TDacConnection;

// What the builder needs to know about the target table for a run. The writer fills it from
// its table structure; tests may fill it directly.
struct TWriteTableDesc {
  std::string DBType = "Mysql";
  std::string SchemaName;
  std::string TableName;
  std::string LoadType = "Append";  // "Append", "Replace", "Update", "Upsert" (any case)
  std::string UpdateKey;            // a target field, or several separated by ","
  std::vector<std::string> Fields;  // the selected target fields, in value order
  StringList FieldDBTypes;          // field=database type text ("int(11)", "varchar(50)")
  // field=type of each known field; empty when the structure has no field data types.
  std::vector<std::pair<std::string, TFieldType>> FieldTypes;
  StringList DateFormats;   // field=date format ("Auto Detect" resolved before the run)
  StringList NullIfTexts;   // field=text written as NULL
  StringList NumericFields; // fields whose sample values are all numbers
  // The structure's date format parser (borrowed); only used for detection. May be null.
  TDateFormatParser* DateParser = nullptr;
  // Per field position: the field data type of the source column whose values the field
  // receives (shorter, or ftUnknown: not known). A value from a date or date-time column is
  // a real date: the texts that stand for "no date" (1900-01-01, ...) do not apply to it.
  std::vector<TFieldType> SourceTypes;
  // Per field position: sample values of the source column the field receives; a number
  // field decides its number format over them before the first row.
  std::vector<std::vector<std::string>> SampleValues;
};

enum class TWriteMode { Append, Replace, Update, Upsert };
// "append", "replace", "update", "upsert" without regard to case; anything else is Append.
TWriteMode WriteModeOf(std::string_view loadType);

// How the values of a field are written.
enum class TValueClass { Text, Number, Boolean, Date, Lob, Blob };

// The outcome of converting one value.
enum class TValueKind {
  Null,    // SQL NULL (for a date field the whole conversion call becomes NULL)
  Number,  // validated number text, written unquoted
  Text,    // text written as a quoted literal or bound as a string
  Date,    // text for the field's conversion call (str_to_date)
  Bytes,   // binary data
};

// A statement split at its value slots: Pieces[0] slot[0] Pieces[1] ... slot[n-1] Pieces[n].
// A slot holds a field position; the value text of that field goes there.
struct TSqlTemplate {
  std::vector<std::string> Pieces;
  std::vector<int> Slots;

  // The template with exprs[field] in each slot (see TSqlCreator::ValueExprs).
  std::string Render(const std::vector<std::string>& exprs) const;
};

struct TWriteField {
  std::string Name;
  std::string Quoted;       // QuoteName(Name)
  std::string Param;        // p_Name_0
  TFieldType Type = TFieldType::ftUnknown;
  TValueClass Class = TValueClass::Text;
  std::string DateFormat;   // the format the value is prepared under (DateFormats entry)
  std::string DestFormat;   // the format text of the conversion call; empty = no call
  std::string NullIf;       // NULLIF text; HasNullIf tells an empty one apart
  bool HasNullIf = false;
  bool SourceIsDate = false;  // the source column is a date, date-time or time column
  bool PerRecord = false;     // date format "detect per record": each value's own layout
  TNumberColumn Number;       // how the column writes its numbers, as far as known
};

class TSqlCreator {
 public:
  TSqlCreator();
  ~TSqlCreator();
  TSqlCreator(const TSqlCreator&) = delete;
  TSqlCreator& operator=(const TSqlCreator&) = delete;

  void SetTableDesc(TWriteTableDesc desc);
  const TWriteTableDesc& TableDesc() const { return desc_; }
  // Borrowed. Literals follow its escaping rules (NO_BACKSLASH_ESCAPES) once Prepare has
  // asked; may be null (then the server default: backslash escapes).
  void SetConnection(TDacConnection* connection);
  // Field data types by name, for NumericTypedFields (used without a table structure).
  void SetFieldTypes(const std::vector<std::pair<std::string, TFieldType>>& types);

  // Resets for a run: parameter names, field classes, number formats, templates. Raises
  // Error when an Update or Upsert has an update key that names no target field, or when no
  // field is selected.
  void Prepare();
  bool Prepared() const { return prepared_; }

  TWriteMode Mode() const { return mode_; }
  size_t FieldCount() const { return fields_.size(); }
  const TWriteField& Field(size_t i) const { return fields_[i]; }
  const std::vector<std::string>& ParamNames() const { return params_; }
  const std::string& GetParamName(size_t i) const { return fields_[i].Param; }
  TFieldType GetFieldType(size_t i) const { return fields_[i].Type; }
  bool HasBlobField() const { return hasBlob_; }
  bool HasLobFields() const { return hasLob_; }
  std::string GetQualifiedTableName() const;
  std::string QuoteFieldName(const std::string& name) const;
  // Key field positions of Update (and Upsert) in the order the key names them.
  const std::vector<int>& KeyFields() const { return keyFields_; }

  // Statement texts with ":param" references (as a user or the statement log sees them).
  std::string BuildInsertSql() const;
  std::string BuildInsertSqlByFieldNames() const;
  std::string BuildUpdateSql() const;
  std::string BuildUpsertSql() const;
  std::string BuildTruncateSql() const;
  std::string BuildDeleteAllSql() const;
  // Prepare(), then the statement of the write mode.
  std::string BuildStatement();

  // Templates (valid after Prepare). Each slot stands for a field's whole value expression.
  // `ignore`: "insert ignore into" in place of "insert into".
  TSqlTemplate InsertTemplate(bool ignore) const;
  TSqlTemplate UpdateTemplate() const;
  TSqlTemplate UpsertTemplate() const;
  // The template of the write mode (insert ignore for Append and Replace when `ignore`).
  TSqlTemplate StatementTemplate(bool ignore) const;
  // Upsert changes every field outside the update key; when every field is a key field, an
  // existing row is left as it is ("ON DUPLICATE KEY UPDATE `k`=`k`"), so that only new keys
  // are inserted. UpdateTemplate does the same for the update-then-insert path.
  // Multi-row forms: the text before the first row's "(" and after the last row's ")".
  // For Upsert the tail is " ON DUPLICATE KEY UPDATE `a`=VALUES(`a`),...".
  std::string MultiRowHead(bool ignore) const;
  std::string MultiRowTail() const;

  // Converts one source value of field i. The text to write is left in `out` (or, for Text
  // and Bytes, may be `value` itself: use the returned view). Raises Error naming the field and
  // the value when a number field holds no number or a number in another format than its
  // column's (it is never written as a different number), and when a "detect per record"
  // date has no layout that can be detected.
  TValueKind ConvertValue(size_t i, std::string_view value, std::string& scratch, std::string_view& out);

  // Appends field i's whole value expression for `value` as SQL text: null, a validated
  // number, a quoted escaped literal, or the conversion call around the literal.
  void AppendValueExpr(std::string& sql, size_t i, std::string_view value);
  // Appends the expression of an already converted value.
  void AppendConverted(std::string& sql, size_t i, TValueKind kind, std::string_view text) const;
  // Appends `text` escaped for a string literal (without the quotes).
  void AppendEscaped(std::string& sql, std::string_view text) const;
  // The whole statement for one row: `values` in field order.
  void FillTemplate(std::string& sql, const TSqlTemplate& tpl, const std::vector<std::string_view>& values);

  // The statement text with the slot of field i filled with `value` as a literal; the
  // other slots keep their ":param" reference. (The literal substitution the SQL file writer
  // and the tests use; it works on the template, never by searching the text.)
  std::string SubstituteValue(const TSqlTemplate& tpl, size_t i, std::string_view value);

  // Each field's value expression with ":param" (or "?") where the value goes:
  // ":p_id_0", "str_to_date(:p_d_0,'%Y-%m-%d')".
  std::vector<std::string> ValueExprs(bool questionMarks = false) const;

  bool IsNullIfValue(size_t i, std::string_view value) const;
  static bool IsNullDateText(std::string_view value);
  // The date value made ready for the conversion call (the parser's PrepareValue).
  std::string PrepareDateValue(size_t i, std::string_view value);
  // The SQL number text of `value` under field i's number format (decided by the sample or
  // by the first value that tells it). `mode` is kept for callers; the text always has a
  // decimal point. Raises Error as ConvertValue does.
  std::string ParseNumber(size_t i, std::string_view value, std::string_view mode);

  // Whether string literals escape with backslashes (false under NO_BACKSLASH_ESCAPES).
  bool BackslashEscapes() const { return backslashEscapes_; }
  void SetBackslashEscapes(bool on) { backslashEscapes_ = on; }

  TDBHelper& Helper() const { return *helper_; }

 private:
  void ClassifyFields();
  void BuildExprs();
  void NumberTo(std::string& out, size_t i, std::string_view value, std::string_view shown);
  bool IsKeyField(size_t i) const;
  // Upsert: every field is a key field, so nothing is left to change in an existing row.
  bool NoneUpdated() const;
  TDateFormatParser& DateParserFor(size_t i);
  void AppendExprPrefix(std::string& sql, size_t i) const;
  void AppendExprSuffix(std::string& sql, size_t i) const;

  TWriteTableDesc desc_;
  TDacConnection* connection_ = nullptr;
  std::unique_ptr<TDBHelper> helper_;
  std::unique_ptr<TNumberFormatParser> numberParser_;
  std::vector<std::unique_ptr<TDateFormatParser>> dateParsers_;  // per field, made on demand
  std::vector<std::pair<std::string, TFieldType>> numericTyped_;
  std::vector<TWriteField> fields_;
  std::vector<std::string> params_;
  std::vector<int> keyFields_;
  TWriteMode mode_ = TWriteMode::Append;
  bool hasBlob_ = false;
  bool hasLob_ = false;
  bool prepared_ = false;
  bool backslashEscapes_ = true;
  std::string scratch_;
  std::string scratch2_;
  std::string fillScratch_;
};

// The parameter name of a field: p_ + the name cleaned of characters SQL parameters cannot
// hold, at most 28 characters, + "_0" ("Order Date/Time" -> "p_Order_Date_0").
std::string MakeParamName(std::string_view name);
// The next candidate when a parameter name is taken ("p_x_0" -> "p_x_0_001").
std::string NextUniqueName(std::string_view name);

}  // namespace veltrastor
