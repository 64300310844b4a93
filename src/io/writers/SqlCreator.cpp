/*
 * Builds the SQL text that writes source rows into one target table and turns each source value
 * into the literal that text needs. Prepare must run before the template and value methods: it
 * picks the write mode, quotes names, makes unique parameter names, classifies each field, checks
 * the update key and asks a MySQL session for its escaping rule. Templates split a statement at
 * value slots. Render fills the slots with ":param" expressions for display, while FillTemplate
 * and SubstituteValue send values through ConvertValue and AppendConverted. Member scratch strings
 * are reused between calls, so a view from ConvertValue may not survive the next conversion.
 */
#include "io/writers/SqlCreator.h"

#include "io/writers/NullValue.h"

#include <algorithm>

#include "app/Log.h"
#include "dac/DacConnection.h"
#include "db/DBObjectFactory.h"
#include "db/MysqlDBHelper.h"
#include "formats/DateFormatParser.h"
#include "platform/Errors.h"
#include "platform/RegionalSettings.h"
#include "platform/Text.h"

namespace veltrastor {

namespace {

// Separates the column list from the values part in every statement and multi-row head built here.
const char* const kCrLf = "\r\n";

// Characters that MakeParamName replaces with '_'. '/' is not among them on purpose: MakeParamName
// cuts the name at the first '/' instead.
bool IsParamJunk(char c) {
  switch (c) {
    case '.': case '-': case ':': case '"': case '\\': case '?': case '|': case '`': case '~':
    case '!': case '@': case '#': case '$': case '%': case '^': case '&': case '*': case '(':
    case ')': case '[': case ']': case '<': case '>': case '\'': case ' ':
      return true;
    default:
      return false;
  }
}

// Lower-cased, trimmed copy into `out` (no allocation once `out` has grown).
void LowerTrimTo(std::string& out, std::string_view v) {
  // Trimming uses TrimView, the same trim the Number branch of ConvertValue applies to the source
  // text, so positions in the lowered copy line up with the trimmed original. Lowering is ASCII
  // only and keeps the length; other bytes are copied unchanged.
  v = TrimView(v);
  out.assign(v);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

// A linear, case-insensitive match on the name; the type half of each pair is not looked at.
bool InList(const std::vector<std::pair<std::string, TFieldType>>& list, std::string_view name) {
  for (const auto& e : list)
    if (SameText(e.first, name)) return true;
  return false;
}

// Quotes a value for error messages and cuts it at 200 bytes. A 250-byte value shows its first 200
// bytes followed by "...' (250 bytes)". Quotes inside the value are not escaped.
std::string ValueText(std::string_view v) {
  if (v.size() > 200) return "'" + std::string(v.substr(0, 200)) + "...' (" + IntToStr(static_cast<int64_t>(v.size())) + " bytes)";
  return "'" + std::string(v) + "'";
}

}  // namespace

// Empty or unknown texts, and "append" itself, all give Append.
TWriteMode WriteModeOf(std::string_view loadType) {
  if (SameText(loadType, "replace")) return TWriteMode::Replace;
  if (SameText(loadType, "update")) return TWriteMode::Update;
  if (SameText(loadType, "upsert")) return TWriteMode::Upsert;
  return TWriteMode::Append;
}

// Trace of "Order Date/Time": the blank becomes '_' to give "Order_Date/Time". The cut at '/'
// leaves "Order_Date", and the prefix makes "p_Order_Date". The result is "p_Order_Date_0".
std::string MakeParamName(std::string_view name) {
  std::string r;
  r.reserve(name.size() + 4);
  for (char c : name) {
    // Line breaks are dropped rather than replaced, so a name broken across lines joins up.
    if (c == '\r' || c == '\n') continue;
    r += IsParamJunk(c) ? '_' : c;
  }
  size_t slash = r.find('/');
  if (slash != std::string::npos) r.erase(slash);
  r = "p_" + r;
  // The cut is applied after the "p_" prefix is added, so the result is at most 30 characters
  // including the "_0".
  if (r.size() > 28) r.resize(28);
  return r + "_0";
}

// Keeps at most the first 26 characters and appends "_" and a counter of at least three digits.
// Only a name longer than 26 characters is read for an earlier counter. A 30-character "..._001"
// has "_001" after position 26, so it becomes the same head with "_002". A short name such as
// "p_x_0" gets "_001" appended, and so does every later short candidate.
std::string NextUniqueName(std::string_view name) {
  std::string head(name.substr(0, std::min<size_t>(26, name.size())));
  int64_t counter = 1;
  if (name.size() > 26) {
    std::string_view rest = name.substr(26);
    if (rest.size() > 1 && rest[0] == '_') {
      // When the text after '_' is not a number, the counter stays 1.
      if (auto n = TryStrToInt(rest.substr(1))) counter = *n + 1;
    }
  }
  std::string num = IntToStr(counter);
  while (num.size() < 3) num.insert(num.begin(), '0');
  return head + "_" + num;
}

// Expects Pieces to hold one more entry than Slots, as TemplateBuilder keeps it. exprs is indexed
// by field position, not by slot, so it needs an entry for every field a slot names. A default
// template with no pieces renders as empty.
std::string TSqlTemplate::Render(const std::vector<std::string>& exprs) const {
  std::string out = Pieces.empty() ? std::string() : Pieces[0];
  for (size_t k = 0; k < Slots.size(); ++k) {
    out += exprs[static_cast<size_t>(Slots[k])];
    out += Pieces[k + 1];
  }
  return out;
}

// One number parser for the builder's lifetime; each field's learned number format is kept in its
// TWriteField.Number, which ClassifyFields resets.
TSqlCreator::TSqlCreator() : numberParser_(std::make_unique<TNumberFormatParser>(DefaultRegionalSettings())) {}
TSqlCreator::~TSqlCreator() = default;

// Taking a new description invalidates the previous Prepare, and the helper is chosen here. An
// empty DBType or one that normalizes to Mysql gets the MySQL helper; any other kind comes from
// the factory.
void TSqlCreator::SetTableDesc(TWriteTableDesc desc) {
  desc_ = std::move(desc);
  prepared_ = false;
  if (NormalizeDBKind(desc_.DBType) == "Mysql" || desc_.DBType.empty())
    helper_ = std::make_unique<TMysqlDBHelper>();
  else
    helper_ = TDBObjectFactory::CreateDBHelper(desc_.DBType);
}

// Only stored here. Prepare reads the session's escaping rule from it, so changing the connection
// takes effect at the next Prepare.
void TSqlCreator::SetConnection(TDacConnection* connection) { connection_ = connection; }

// Only numeric types are kept. When this list is non-empty, ClassifyFields uses it in place of
// desc_.NumericFields for descriptions without FieldTypes.
void TSqlCreator::SetFieldTypes(const std::vector<std::pair<std::string, TFieldType>>& types) {
  numericTyped_.clear();
  for (const auto& t : types)
    if (IsNumericType(t.second)) numericTyped_.push_back(t);
}

std::string TSqlCreator::GetQualifiedTableName() const {
  return helper_->QualifiedName(desc_.SchemaName, desc_.TableName);
}

std::string TSqlCreator::QuoteFieldName(const std::string& name) const { return helper_->QuoteName(name); }

// Rebuilds every per-run list from desc_, so calling it again discards learned number formats,
// date parsers and key positions.
void TSqlCreator::Prepare() {
  // Without an earlier SetTableDesc there is no helper. Passing the builder's own description
  // through SetTableDesc creates one for its DBType.
  if (!helper_) SetTableDesc(desc_);
  const std::string table = GetQualifiedTableName();
  // An empty field list is refused before any state is touched.
  if (desc_.Fields.empty()) throw Error("FieldNames is not init. (table " + table + ")");
  mode_ = WriteModeOf(desc_.LoadType);
  // Fields are rebuilt from default values, so nothing from a previous run survives.
  fields_.assign(desc_.Fields.size(), TWriteField{});
  params_.clear();
  for (size_t i = 0; i < desc_.Fields.size(); ++i) {
    TWriteField& f = fields_[i];
    f.Name = desc_.Fields[i];
    f.Quoted = helper_->QuoteName(f.Name);
    std::string p = MakeParamName(f.Name);
    while (std::find(params_.begin(), params_.end(), p) != params_.end()) p = NextUniqueName(p);
    f.Param = p;
    params_.push_back(p);
    // The NULLIF text is looked up by field name. HasNullIf records an entry even when its text is
    // empty.
    int n = desc_.NullIfTexts.IndexOfName(f.Name);
    f.HasNullIf = n >= 0;
    if (f.HasNullIf) f.NullIf = desc_.NullIfTexts.ValueFromIndex(static_cast<size_t>(n));
  }
  // Needs Name set on every field, so it runs after the loop above.
  ClassifyFields();
  dateParsers_.clear();
  // One empty slot per field; DateParserFor fills a slot the first time that field needs a parser.
  dateParsers_.resize(fields_.size());
  // The borrowed parser keeps caches between runs, so they are dropped here.
  if (desc_.DateParser) desc_.DateParser->ClearCaches();

  // The key of Update (and of Upsert's update list): every named key must be a target field.
  keyFields_.clear();
  // Only Update and Upsert read UpdateKey; in the other modes keyFields_ stays empty.
  if (mode_ == TWriteMode::Update || mode_ == TWriteMode::Upsert) {
    std::vector<std::string> keys;
    size_t start = 0;
    const std::string& k = desc_.UpdateKey;
    // Splits on ',' and trims each part. "id, code ," yields "id" and "code", since empty parts
    // are skipped; an empty key yields no parts.
    while (start <= k.size()) {
      size_t comma = k.find(',', start);
      std::string part = Trim(k.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      if (!part.empty()) keys.push_back(part);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    for (const auto& key : keys) {
      int found = -1;
      for (size_t i = 0; i < fields_.size(); ++i)
        if (SameText(fields_[i].Name, key)) found = static_cast<int>(i);
      // An unknown key name is fatal for Update. Upsert just skips it, and the duplicate-key
      // handling is left to the table.
      if (found < 0) {
        if (mode_ == TWriteMode::Update)
          throw Error("Update of table " + table + " refused: the update key '" + key +
                      "' names no target field (" + StringList(desc_.Fields).CommaText() +
                      "); without it the statement would change every row. No row was written.");
        // An Upsert key name that matches no field is skipped rather than refused.
        continue;
      }
      keyFields_.push_back(found);
    }
    // An Update with no resolved key is refused, whether the key text was empty or only named
    // unknown fields.
    if (mode_ == TWriteMode::Update && keyFields_.empty())
      throw Error("Update of table " + table + " refused: no update key is set; without it the statement " +
                  "would change every row. No row was written.");
    // With every field in the key, the set list of an Update would be empty, so the run is
    // refused.
    if (mode_ == TWriteMode::Update && keyFields_.size() == fields_.size())
      throw Error("Update of table " + table + " refused: every target field is part of the update key '" +
                  desc_.UpdateKey + "', so there is nothing to set.");
  }

  // Literals follow the session's escaping rule.
  backslashEscapes_ = true;
  // The session is queried only for a connected MySQL provider; otherwise backslash escaping stays
  // on.
  if (connection_ && connection_->Connected() && NormalizeDBKind(connection_->ProviderName()) == "Mysql") {
    auto q = connection_->NewQuery();
    q->SetParamCheck(false);
    q->SetSQL("select @@session.sql_mode");
    q->Open();
    // When the query returns no row, the default of backslash escapes stays.
    if (q->Next()) backslashEscapes_ = !ContainsText(q->AsStringView(0), "NO_BACKSLASH_ESCAPES");
    q->Close();
  }
  prepared_ = true;
}

// Sets each field's Class, Type, number format and date formats, and the run's blob and lob flags.
// With FieldTypes present, the type decides the class. Without them, a DateFormats entry means
// Date, then the numeric lists mean Number, and anything else is Text.
void TSqlCreator::ClassifyFields() {
  hasBlob_ = hasLob_ = false;
  const bool typed = !desc_.FieldTypes.empty();
  TDateFormatParser* formatParser = desc_.DateParser;
  std::unique_ptr<TDateFormatParser> ownParser;
  for (size_t i = 0; i < fields_.size(); ++i) {
    TWriteField& f = fields_[i];
    f.Number = TNumberColumn{};
    f.DateFormat.clear();
    f.DestFormat.clear();
    f.PerRecord = false;
    // Matched by position, not by name; positions past the end of SourceTypes count as not a date.
    f.SourceIsDate = i < desc_.SourceTypes.size() && IsDateTimeType(desc_.SourceTypes[i]);
    int df = desc_.DateFormats.IndexOfName(f.Name);
    std::string fmt = df >= 0 ? desc_.DateFormats.ValueFromIndex(static_cast<size_t>(df)) : std::string();
    f.Type = TFieldType::ftUnknown;
    for (const auto& t : desc_.FieldTypes)
      if (SameText(t.first, f.Name)) {
        f.Type = t.second;
        break;
      }
    // Without types, only Date, Number and Text can be chosen; Boolean, Lob and Blob need a field
    // type.
    if (!typed) {
      if (df >= 0)
        f.Class = TValueClass::Date;
      else if (!numericTyped_.empty() ? InList(numericTyped_, f.Name) : desc_.NumericFields.IndexOf(f.Name) >= 0)
        f.Class = TValueClass::Number;
      else
        f.Class = TValueClass::Text;
    } else if (IsDateTimeType(f.Type)) {
      f.Class = TValueClass::Date;
    } else if (f.Type == TFieldType::ftBoolean) {
      f.Class = TValueClass::Boolean;
    } else if (IsNumericType(f.Type) || f.Type == TFieldType::ftFMTBcd || f.Type == TFieldType::ftLongWord ||
               f.Type == TFieldType::ftByte || f.Type == TFieldType::ftExtended || f.Type == TFieldType::ftSingle) {
      // Decimals (ftFMTBcd) and the other number types are numbers too.
      f.Class = TValueClass::Number;
    } else if (IsLobType(f.Type)) {
      // Blob fields set both flags; other lob types set only hasLob_.
      hasLob_ = true;
      f.Class = IsBlobType(f.Type) ? TValueClass::Blob : TValueClass::Lob;
      if (IsBlobType(f.Type)) hasBlob_ = true;
    } else {
      f.Class = TValueClass::Text;
    }
    // Number and Boolean fields settle their number format from the sample before any row. A field
    // without samples learns its format from the first value that tells it, in NumberTo.
    if ((f.Class == TValueClass::Number || f.Class == TValueClass::Boolean) && i < desc_.SampleValues.size() &&
        !desc_.SampleValues[i].empty()) {
      // The sample decides the column's number format before the first row.
      TColumnNumberFormat sample = numberParser_->DetectColumnNumberFormat(desc_.SampleValues[i], f.Name);
      f.Number = sample.column;
      TLog::Global().Debug("In TSqlCreator.ParseNumber, " + f.Name + " => " + NumberFormatName(sample.format) +
                           " (sample)");
      if (sample.mixed)
        TLog::Global().Info(sample.message + "; values that do not fit are refused (table " +
                            GetQualifiedTableName() + ")");
    }
    // Any Date field keeps its DateFormats entry, even when no conversion call is made for it.
    if (f.Class == TValueClass::Date) {
      f.DateFormat = fmt;
      // Each value is read under the layout detected for it and written as date text that
      // needs no conversion format.
      f.PerRecord = SameText(Trim(fmt), kDetectPerRecord);
      // A conversion call is made only when the helper has a string-to-date function, a format is
      // set and the field is not read per record.
      if (helper_->HasStringToDateFunction() && !fmt.empty() && !f.PerRecord) {
        std::string dest;
        // A parser made here is shared by all later date fields of this call and freed when the
        // call ends.
        if (!formatParser) {  // without the structure's parser, one of the target kind
          ownParser = CreateDateFormatParser(desc_.DBType);
          formatParser = ownParser.get();
        }
        // Untyped fields ask for the date-time form of the destination format.
        dest = formatParser->GetDestDateFormat(fmt, static_cast<int>(typed ? f.Type : TFieldType::ftDateTime));
        // An empty result or "auto detect" leaves DestFormat empty, so the value is written as a
        // plain quoted literal.
        if (!dest.empty() && !SameText(dest, "auto detect")) f.DestFormat = dest;
      }
    }
  }
}

// The value expression of field i around its slot: "" / "" for a plain reference,
// "str_to_date(" / ",'%Y-%m-%d')" for a date field with a format, or the format's own text
// split at its "ParamName".
void TSqlCreator::AppendExprPrefix(std::string& sql, size_t i) const {
  // Prefix and suffix must be called for the same field around the quoted value; both return at
  // once when DestFormat is empty.
  const TWriteField& f = fields_[i];
  if (f.DestFormat.empty()) return;
  size_t p = f.DestFormat.find("ParamName");
  if (p != std::string::npos) {
    sql.append(f.DestFormat, 0, p);
    return;
  }
  // DestFormat is a plain format string here, so the helper's function name opens the call, and
  // the suffix closes it with the escaped format.
  sql += helper_->GetStringToDateFunction(f.Type);
  sql += '(';
}

void TSqlCreator::AppendExprSuffix(std::string& sql, size_t i) const {
  const TWriteField& f = fields_[i];
  if (f.DestFormat.empty()) return;
  size_t p = f.DestFormat.find("ParamName");
  if (p != std::string::npos) {
    // Skips the 9 characters of "ParamName" itself and appends the rest of the format text.
    sql.append(f.DestFormat, p + 9, std::string::npos);
    return;
  }
  // The format string is escaped under the same rule as the values, so a quote inside it cannot
  // end the literal.
  sql += ",'";
  AppendEscaped(sql, f.DestFormat);
  sql += "')";
}

// Returns one entry per field, by field position, which is the indexing Render expects. With
// questionMarks the placeholder is "?", otherwise ":" followed by the field's parameter name.
std::vector<std::string> TSqlCreator::ValueExprs(bool questionMarks) const {
  std::vector<std::string> out;
  for (size_t i = 0; i < fields_.size(); ++i) {
    std::string e;
    AppendExprPrefix(e, i);
    e += questionMarks ? std::string("?") : ":" + fields_[i].Param;
    AppendExprSuffix(e, i);
    out.push_back(std::move(e));
  }
  return out;
}

namespace {

// Appends text to the current piece of a template being built.
struct TemplateBuilder {
  // Starts with one empty piece, and each Slot closes the current piece and opens the next. This
  // keeps Pieces one longer than Slots, which Render, FillTemplate and SubstituteValue rely on.
  TSqlTemplate t;
  TemplateBuilder() { t.Pieces.emplace_back(); }
  TemplateBuilder& operator<<(std::string_view s) {
    t.Pieces.back() += s;
    return *this;
  }
  void Slot(int i) {
    t.Slots.push_back(i);
    t.Pieces.emplace_back();
  }
};

}  // namespace

// One slot per field, in field order.
TSqlTemplate TSqlCreator::InsertTemplate(bool ignore) const {
  TemplateBuilder b;
  b << (ignore ? "insert ignore into " : "insert into ") << GetQualifiedTableName() << " (";
  for (size_t i = 0; i < fields_.size(); ++i) b << (i ? "," : "") << fields_[i].Quoted;
  b << ") " << kCrLf << "  values (";
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (i) b << ",";
    b.Slot(static_cast<int>(i));
  }
  b << ") ";
  return b.t;
}

// Non-key fields go into the set list and key fields into the where clause, in the order the key
// names them. No field fills two slots here.
TSqlTemplate TSqlCreator::UpdateTemplate() const {
  TemplateBuilder b;
  b << "update " << GetQualifiedTableName() << " set ";
  bool first = true;
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (IsKeyField(i)) continue;
    if (!first) b << ",";
    first = false;
    b << fields_[i].Quoted << "=";
    b.Slot(static_cast<int>(i));
  }
  // first stays true only when every field is a key field, which needs at least one key, so
  // front() exists. Prepare refuses that case for Update, so it arises when this template is built
  // for an Upsert.
  if (first) {
    // Every field is a key field (an Upsert's update-then-insert path): the row is found and
    // left as it is.
    const std::string& key = fields_[static_cast<size_t>(keyFields_.front())].Quoted;
    b << key << "=" << key;
  }
  // The where clause compares each key field with its own value slot, joined by "and".
  b << kCrLf << "where ";
  for (size_t k = 0; k < keyFields_.size(); ++k) {
    size_t i = static_cast<size_t>(keyFields_[k]);
    if (k) b << " and ";
    b << fields_[i].Quoted << "=";
    b.Slot(static_cast<int>(i));
  }
  b << " ";
  return b.t;
}

// A field outside the key fills two slots, one in VALUES and one in the update list, so
// FillTemplate and SubstituteValue write its value twice.
TSqlTemplate TSqlCreator::UpsertTemplate() const {
  // The same text as the helper's BuildUpsertSql: fields compared with the key exactly.
  TemplateBuilder b;
  b << "INSERT INTO " << GetQualifiedTableName() << " (";
  for (size_t i = 0; i < fields_.size(); ++i) b << (i ? "," : "") << fields_[i].Quoted;
  b << ")" << kCrLf << "VALUES (";
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (i) b << ",";
    b.Slot(static_cast<int>(i));
  }
  b << ")" << kCrLf << "ON DUPLICATE KEY UPDATE ";
  // When every field is a key, field 0 is also a key, so the no-op assignment changes nothing in
  // an existing row.
  if (NoneUpdated()) {
    b << fields_[0].Quoted << "=" << fields_[0].Quoted;
    return b.t;
  }
  bool first = true;
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (IsKeyField(i)) continue;
    if (!first) b << ",";
    first = false;
    b << fields_[i].Quoted << "=";
    b.Slot(static_cast<int>(i));
  }
  return b.t;
}

// A linear search of keyFields_ for each call; the builders call it once per field.
bool TSqlCreator::IsKeyField(size_t i) const {
  return std::find(keyFields_.begin(), keyFields_.end(), static_cast<int>(i)) != keyFields_.end();
}

// False when keyFields_ is empty, since then no field is a key; so an Upsert without a resolved
// key updates every field.
bool TSqlCreator::NoneUpdated() const {
  for (size_t i = 0; i < fields_.size(); ++i)
    if (!IsKeyField(i)) return false;
  return true;
}

// Append, Replace and any other mode share the insert template.
TSqlTemplate TSqlCreator::StatementTemplate(bool ignore) const {
  switch (mode_) {
    case TWriteMode::Update: return UpdateTemplate();
    case TWriteMode::Upsert: return UpsertTemplate();
    default: return InsertTemplate(ignore);
  }
}

// Upsert always uses a plain "INSERT INTO" and ignores `ignore`. The caller appends the "(...)"
// row groups after this text.
std::string TSqlCreator::MultiRowHead(bool ignore) const {
  std::string s = mode_ == TWriteMode::Upsert ? "INSERT INTO " : (ignore ? "insert ignore into " : "insert into ");
  s += GetQualifiedTableName() + " (";
  for (size_t i = 0; i < fields_.size(); ++i) s += (i ? "," : "") + fields_[i].Quoted;
  s += ") ";
  s += kCrLf;
  s += "  values";
  return s;
}

// VALUES(col) refers to the value the failed row proposed, so the multi-row update list needs no
// slots. Non-Upsert modes have no tail.
std::string TSqlCreator::MultiRowTail() const {
  if (mode_ != TWriteMode::Upsert) return "";
  std::string s = " ON DUPLICATE KEY UPDATE ";
  if (NoneUpdated()) return s + fields_[0].Quoted + "=" + fields_[0].Quoted;
  bool first = true;
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (IsKeyField(i)) continue;
    if (!first) s += ",";
    first = false;
    s += fields_[i].Quoted + "=VALUES(" + fields_[i].Quoted + ")";
  }
  return s;
}

// Display texts: each slot is rendered as the field's ":param" expression, including any date
// conversion call.
std::string TSqlCreator::BuildInsertSql() const { return InsertTemplate(false).Render(ValueExprs()); }

// Uses the raw field names as parameter names, not the cleaned Param names, and adds no date
// conversion calls.
std::string TSqlCreator::BuildInsertSqlByFieldNames() const {
  std::string s = "insert into " + GetQualifiedTableName() + " (";
  for (size_t i = 0; i < fields_.size(); ++i) s += (i ? "," : "") + fields_[i].Quoted;
  s += ") \r\n  values (";
  for (size_t i = 0; i < fields_.size(); ++i) s += (i ? ",:" : ":") + fields_[i].Name;
  return s + ") ";
}

std::string TSqlCreator::BuildUpdateSql() const { return UpdateTemplate().Render(ValueExprs()); }

// The text the executors run (the helper's own text would have an empty update list when
// every field is a key field).
std::string TSqlCreator::BuildUpsertSql() const { return UpsertTemplate().Render(ValueExprs()); }

// Neither statement depends on Prepare beyond the helper that qualifies the table name.
std::string TSqlCreator::BuildTruncateSql() const { return "truncate table " + GetQualifiedTableName(); }
std::string TSqlCreator::BuildDeleteAllSql() const { return "delete from " + GetQualifiedTableName(); }

// Calls Prepare each time, which resets learned number formats and date parsers before building
// the text.
std::string TSqlCreator::BuildStatement() {
  Prepare();
  switch (mode_) {
    case TWriteMode::Update: return BuildUpdateSql();
    case TWriteMode::Upsert: return BuildUpsertSql();
    default: return BuildInsertSql();
  }
}

// Compares the whole untrimmed value with the NULLIF text, without regard to case.
bool TSqlCreator::IsNullIfValue(size_t i, std::string_view value) const {
  const TWriteField& f = fields_[i];
  return f.HasNullIf && SameText(f.NullIf, value);
}

// Exact, case-sensitive matches apart from "null" and "N/A". ConvertValue passes trimmed or
// lower-cased trimmed text, so surrounding blanks do not matter there.
bool TSqlCreator::IsNullDateText(std::string_view v) {
  static const char* const kExact[] = {"",
                                       "-",
                                       "--",
                                       "1899-12-31",
                                       "1899-12-31 00:00:00",
                                       "1900-01-01",
                                       "1900-01-01 00:00:00",
                                       "0000-00-00 00:00:00.0",
                                       "00-00-0000",
                                       "0/0/0 0:0:0.0"};
  for (const char* e : kExact)
    if (v == e) return true;
  return SameText(v, "null") || SameText(v, "N/A");
}

TDateFormatParser& TSqlCreator::DateParserFor(size_t i) {
  // One parser per date field, so that fields with different formats do not make a shared
  // parser resolve its format again for every value.
  auto& p = dateParsers_[i];
  // Requires dateParsers_ to have been sized by Prepare; the parser matches the target database
  // kind.
  if (!p) p = CreateDateFormatParser(desc_.DBType);  // the target kind's parser
  return *p;
}

// A field without a date format returns the value unchanged.
std::string TSqlCreator::PrepareDateValue(size_t i, std::string_view value) {
  if (fields_[i].DateFormat.empty()) return std::string(value);
  return DateParserFor(i).PrepareValue(value, fields_[i].DateFormat);
}

// value is the text that is parsed, while shown is what error messages quote, usually the
// untrimmed original. ToSqlNumber may settle the column's format from this value; such a change is
// logged.
void TSqlCreator::NumberTo(std::string& out, size_t i, std::string_view value, std::string_view shown) {
  TWriteField& f = fields_[i];
  const TNumberFormat before = f.Number.format;
  const TNumberFit fit = numberParser_->ToSqlNumber(out, value, f.Number);
  if (f.Number.format != before)
    TLog::Global().Debug("In TSqlCreator.ParseNumber, " + f.Name + " => " + NumberFormatName(f.Number.format));
  if (fit == TNumberFit::Ok) return;
  // Text that reads as no number at all gets its own message. The other failures are a number in a
  // format other than the column's.
  if (fit == TNumberFit::NotANumber) throw Error("Field " + f.Name + ": " + ValueText(shown) + " is not a number");
  std::string format;
  // Before any format is settled, the message names decimal numbers in general; otherwise it names
  // the format and the value that decided it.
  if (f.Number.format == TNumberFormat::nfUndefined)
    format = "(decimal numbers)";
  else
    format = std::string(NumberFormatName(f.Number.format)) + " (" + NumberFormatDescription(f.Number.format) +
             ", as in " + ValueText(f.Number.decidedBy) + ")";
  throw Error("Field " + f.Name + ": " + ValueText(shown) + " does not fit the column's number format " + format +
              "; it is not written as another number");
}

// Skips ConvertValue's null and NULLIF checks and parses the value as given; the third argument is
// ignored.
std::string TSqlCreator::ParseNumber(size_t i, std::string_view value, std::string_view) {
  std::string out;
  NumberTo(out, i, value, value);
  return out;
}

namespace {

// buf holds the up to ten digits of any 32-bit unsigned value, built in reverse. Width counts
// digits only: 7 with width 2 gives "07", and -5 with width 3 gives "-005".
void AppendPadded(std::string& out, int v, int width) {
  char buf[12];
  int n = 0;
  unsigned u = static_cast<unsigned>(v < 0 ? -v : v);
  do {
    buf[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (v < 0) out += '-';
  for (int k = n; k < width; ++k) out += '0';
  while (n > 0) out += buf[--n];
}

// The date text MySQL reads without a conversion format: "yyyy-mm-dd", "hh:mm:ss" for a time
// column, with " hh:mm:ss[.fff]" where the value has a time of day (not for a date column).
void AppendDateText(std::string& out, const DateTime& dt, TFieldType type) {
  int y, m, d, h, mi, sec, ms;
  DecodeDate(dt, y, m, d);
  DecodeTime(dt, h, mi, sec, ms);
  const bool timeOnly = type == TFieldType::ftTime;
  if (!timeOnly) {
    AppendPadded(out, y, 4);
    out += '-';
    AppendPadded(out, m, 2);
    out += '-';
    AppendPadded(out, d, 2);
    // A date column, or a value at exactly midnight, ends after the day, so no time part is
    // written.
    if (type == TFieldType::ftDate || (h == 0 && mi == 0 && sec == 0 && ms == 0)) return;
    out += ' ';
  }
  AppendPadded(out, h, 2);
  out += ':';
  AppendPadded(out, mi, 2);
  out += ':';
  AppendPadded(out, sec, 2);
  // Milliseconds appear only when non-zero, padded to three digits, so 5 ms gives ".005".
  if (ms != 0) {
    out += '.';
    AppendPadded(out, ms, 3);
  }
}

}  // namespace

TValueKind TSqlCreator::ConvertValue(size_t i, std::string_view value, std::string& scratch, std::string_view& out) {
  // Values IsNullValue recognizes are NULL for every class, before NULLIF or class rules apply.
  if (IsNullValue(value)) return TValueKind::Null;
  TWriteField& f = fields_[i];
  switch (f.Class) {
    case TValueClass::Date: {
      // NULLIF compares the raw value, before trimming.
      if (IsNullIfValue(i, value)) return TValueKind::Null;
      // The null spellings are compared in lower case; a date without capitals (the usual
      // "yyyy-mm-dd") is compared as it is, without the lower-cased copy.
      const std::string_view trimmed = TrimView(value);
      // The untrimmed value is scanned, so a line break at either end also sets breaks.
      bool breaks = false, capitals = false;
      for (char c : value) {
        if (c == '\r' || c == '\n') breaks = true;
        else if (c >= 'A' && c <= 'Z') capitals = true;
      }
      // For a real date source column only a blank value is NULL, so the "no date" texts are kept
      // as dates.
      if (f.SourceIsDate) {
        // A value of a date column is a real date, 1899-12-31 and 1900-01-01 included.
        if (trimmed.empty()) return TValueKind::Null;
      } else if (capitals) {
        // Lowers into the member scratch_, which only this check reads.
        LowerTrimTo(scratch_, value);
        if (IsNullDateText(scratch_)) return TValueKind::Null;
      } else if (IsNullDateText(trimmed)) {
        return TValueKind::Null;
      }
      // Line breaks inside a date are blanks; the data is otherwise left as it came.
      std::string_view v = value;
      // scratch2_ is a member, so the view v can outlive this call until the next value with line
      // breaks.
      if (breaks) {
        scratch2_.assign(v);
        for (char& c : scratch2_)
          if (c == '\r' || c == '\n') c = ' ';
        v = scratch2_;
      }
      if (f.PerRecord) {
        TDateFormatParser& parser = DateParserFor(i);
        const std::optional<DateTime> dt = parser.TryDecodeDetected(v);
        if (!dt) {
          std::string why;
          // The second call runs only on failure, to get the reason text for the message.
          parser.TryDecodeDetected(v, nullptr, &why);
          throw Error("Field " + f.Name + ": the date value " + ValueText(value) +
                      " can not be read (date format \"" + kDetectPerRecord + "\"): " + why);
        }
        scratch.clear();
        // The rebuilt text goes into the caller's scratch, so out stays valid as long as that
        // string does.
        AppendDateText(scratch, *dt, f.Type);
        out = scratch;
        return TValueKind::Date;
      }
      if (f.DateFormat.empty()) {
        // The trimmed text itself: value (or the member scratch2_) outlives the caller's use
        // of out, as scratch would.
        out = TrimView(v);
        return TValueKind::Date;
      } else {
        try {
          // Failures of the parser are rethrown with the field name, the value and the format.
          scratch = DateParserFor(i).PrepareValue(v, f.DateFormat);
        } catch (const std::exception& e) {
          throw Error("Field " + f.Name + ": the date value " + ValueText(value) + " can not be prepared under the format '" +
                      f.DateFormat + "': " + e.what());
        }
      }
      out = scratch;
      return TValueKind::Date;
    }
    case TValueClass::Boolean: {
      std::string_view t = TrimView(value);
      // The null words are checked on trimmed text, while NULLIF is checked on the raw value.
      if (t.empty() || SameText(t, "null") || SameText(t, "N/A") || IsNullIfValue(i, value)) return TValueKind::Null;
      // The usual words are read as they are, whatever the column's first value was.
      static const char* const kTrue[] = {"true", "t", "yes", "y", ".t."};
      static const char* const kFalse[] = {"false", "f", "no", "n", ".f."};
      // The words are compared on the trimmed text without regard to case, so " Yes " gives 1.
      for (const char* w : kTrue)
        if (SameText(t, w)) {
          out = "1";
          return TValueKind::Number;
        }
      for (const char* w : kFalse)
        if (SameText(t, w)) {
          out = "0";
          return TValueKind::Number;
        }
      // Other text must parse under the column's number format and give a plain SQL number, or the
      // value is refused.
      if (numberParser_->ToSqlNumber(scratch, t, f.Number) != TNumberFit::Ok || !IsSqlNumberLiteral(scratch))
        throw Error("Field " + f.Name + ": " + ValueText(value) + " is not a boolean value (expected a number or true/false)");
      out = scratch;
      return TValueKind::Number;
    }
    case TValueClass::Number: {
      if (IsNullIfValue(i, value)) return TValueKind::Null;
      // Plain number text in a column of decimal numbers is already its own literal (with a
      // point only where the column's decimal separator is known to be the point).
      if (f.Number.decimal && IsSqlNumberLiteral(value) &&
          (f.Number.format == TNumberFormat::nfNormal || value.find('.') == std::string_view::npos)) {
        out = value;
        return TValueKind::Number;
      }
      LowerTrimTo(scratch_, value);
      std::string_view r = scratch_;
      std::string_view source = TrimView(value);
      // Content between the first '(' and the next ')' is used, so "(12)" becomes "12". Without a
      // ')', everything after '(' is used. Offsets found in the lowered copy apply to source
      // because both are trimmed alike and lowering keeps the length.
      size_t open = r.find('(');
      if (open != std::string_view::npos) {
        size_t close = r.find(')', open + 1);
        size_t len = close == std::string_view::npos ? std::string_view::npos : close - open - 1;
        r = TrimView(r.substr(open + 1, len));
        source = TrimView(source.substr(open + 1, len));
      }
      // Compared in lower case, so "NULL", "N/A" and "NaN" are all NULL.
      if (r.empty() || r == "-" || r == "--" || r == "null" || r == "n/a" || r == "na" || r == "nan")
        return TValueKind::Null;
      // A logical source column often lands in a small integer column.
      if (r == "true" || r == "yes") {
        out = "1";
        return TValueKind::Number;
      }
      if (r == "false" || r == "no") {
        out = "0";
        return TValueKind::Number;
      }
      // The text as it came (case kept: hexadecimal digits).
      NumberTo(scratch, i, source, value);
      // Even after a successful parse, the text must be a plain SQL number literal before it is
      // written unquoted.
      if (!IsSqlNumberLiteral(scratch)) throw Error("Field " + f.Name + ": " + ValueText(value) + " is not a number");
      out = scratch;
      return TValueKind::Number;
    }
    case TValueClass::Blob:
      // Only the exact lower-case spellings are NULL for binary data.
      if (value == "null" || value == "(null)" || IsNullIfValue(i, value)) return TValueKind::Null;
      out = value;
      return TValueKind::Bytes;
    case TValueClass::Lob:
    case TValueClass::Text:
      // Only an exact lower-case "null" is NULL here; "NULL" and blank text are written as text.
      if (value == "null" || IsNullIfValue(i, value)) return TValueKind::Null;
      out = value;
      return TValueKind::Text;
  }
  // Reached only for a Class outside the listed values; the value is then written as text.
  out = value;
  return TValueKind::Text;
}

void TSqlCreator::AppendEscaped(std::string& sql, std::string_view text) const {
  // Without backslash escapes, only a quote needs handling, and it is doubled: "it's" becomes
  // "it''s".
  if (!backslashEscapes_) {
    for (char c : text) {
      if (c == '\'') sql += '\'';
      sql += c;
    }
    return;
  }
  // Runs of plain bytes are copied at once; only the few special bytes are rewritten.
  size_t start = 0;
  // With backslash escapes, "it's" becomes "it\'s", and the seven listed bytes are each replaced
  // by their two-character escape.
  for (size_t k = 0; k < text.size(); ++k) {
    const char c = text[k];
    const char* rep = nullptr;
    switch (c) {
      case '\0': rep = "\\0"; break;
      case '\n': rep = "\\n"; break;
      case '\r': rep = "\\r"; break;
      case '\\': rep = "\\\\"; break;
      case '\'': rep = "\\'"; break;
      case '"': rep = "\\\""; break;
      case '\x1a': rep = "\\Z"; break;
      default: continue;
    }
    // Copies the plain run before the special byte, then its escape.
    sql.append(text.data() + start, k - start);
    sql += rep;
    start = k + 1;
  }
  sql.append(text.data() + start, text.size() - start);
}

void TSqlCreator::AppendConverted(std::string& sql, size_t i, TValueKind kind, std::string_view text) const {
  static const char kHex[] = "0123456789ABCDEF";
  switch (kind) {
    // Numbers are written unquoted, relying on ConvertValue's literal checks.
    case TValueKind::Null: sql += "null"; return;
    case TValueKind::Number: sql += text; return;
    case TValueKind::Text:
      sql += '\'';
      AppendEscaped(sql, text);
      sql += '\'';
      return;
    case TValueKind::Bytes:
      // Empty binary data is written as an empty string literal, not an empty hex literal.
      if (text.empty()) {
        sql += "''";
        return;
      }
      sql += "X'";
      // Each byte gives two upper-case hex digits, high nibble first: byte 0x1F gives "1F".
      for (unsigned char c : text) {
        sql += kHex[c >> 4];
        sql += kHex[c & 15];
      }
      sql += '\'';
      return;
    // The date literal sits inside the field's conversion call when DestFormat is set, otherwise
    // it is written bare.
    case TValueKind::Date:
      AppendExprPrefix(sql, i);
      sql += '\'';
      AppendEscaped(sql, text);
      sql += '\'';
      AppendExprSuffix(sql, i);
      return;
  }
}

// Uses its own local scratch, so the text it writes depends on no earlier view.
void TSqlCreator::AppendValueExpr(std::string& sql, size_t i, std::string_view value) {
  std::string_view out;
  std::string scratch;
  TValueKind k = ConvertValue(i, value, scratch, out);
  AppendConverted(sql, i, k, out);
}

// values is indexed by field position, not slot, because Update and Upsert templates order or
// repeat fields differently. fillScratch_ is reused per slot, and each value is appended before
// the next conversion overwrites it.
void TSqlCreator::FillTemplate(std::string& sql, const TSqlTemplate& tpl, const std::vector<std::string_view>& values) {
  std::string_view out;
  for (size_t k = 0; k < tpl.Slots.size(); ++k) {
    const size_t i = static_cast<size_t>(tpl.Slots[k]);
    sql += tpl.Pieces[k];
    TValueKind kind = ConvertValue(i, values[i], fillScratch_, out);
    AppendConverted(sql, i, kind, out);
  }
  // The closing piece after the last slot.
  sql += tpl.Pieces.back();
}

// Every slot holding field i gets the literal, so an Upsert non-key field gets it in both its
// VALUES and update slots. The other slots get their ":param" expressions from ValueExprs.
std::string TSqlCreator::SubstituteValue(const TSqlTemplate& tpl, size_t i, std::string_view value) {
  const std::vector<std::string> exprs = ValueExprs();
  std::string sql;
  for (size_t k = 0; k < tpl.Slots.size(); ++k) {
    sql += tpl.Pieces[k];
    if (static_cast<size_t>(tpl.Slots[k]) == i) {
      std::string_view out;
      std::string scratch;
      TValueKind kind = ConvertValue(i, value, scratch, out);
      AppendConverted(sql, i, kind, out);
    } else {
      sql += exprs[static_cast<size_t>(tpl.Slots[k])];
    }
  }
  sql += tpl.Pieces.back();
  return sql;
}

}  // namespace veltrastor
