/*
 * Turns a TTableInfo into a CREATE TABLE statement and CREATE INDEX statements and runs them
 * through a TSqlExecutor, leaving each database's dialect to subclass overrides: types, default
 * and auto-increment clauses, name limits, name folding and index column text. The subclass
 * constructors shown call Initialize; SetSqlExecutor and SetTableInfo follow, and BuildStatements
 * then runs PrepareNotNull, MakeColumnNames, BuildTableSql and BuildIndexSql in that order,
 * filling sqlText_ and indexStatements_, which Run executes and GetSqlText shows. fieldInfo_ holds
 * the one column being written, so the clause hooks read it while BuildTableSql loops. CleanName
 * and CheckName shape and test names against shared character lists, and TCreateDestTableCommand
 * ties a creator to a target factory.
 */
#include "schema/TableCreator.h"

#include <algorithm>

#include "app/Log.h"
#include "db/DBHelper.h"
#include "db/DBObjectFactory.h"
#include "dac/SqlScript.h"
#include "db/SqlExecutor.h"
#include "platform/Errors.h"
#include "platform/Text.h"
#include "platform/Utf8.h"
#include "schema/DBImportSettings.h"
#include "schema/FieldDataTypes.h"
#include "schema/TypeMapper.h"

namespace veltrastor {
namespace {

constexpr const char* kCrLf = "\r\n";

// Cuts to at most `limit` characters, counted as code points like CodePointCount, without
// splitting a UTF-8 sequence.
std::string Cut(const std::string& s, size_t limit) { return std::string(Utf8Left(s, limit)); }

// Empty pieces are kept: "a,,b" gives "a", "", "b", and "" gives one empty piece; BuildIndexSql
// drops the blank ones.
std::vector<std::string> SplitColumns(const std::string& list) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    out.push_back(list.substr(start, comma - start));
    start = comma + 1;
  }
  return out;
}

// Compares through SameText, so "Name" and "NAME" clash.
bool ContainsName(const StringList& names, const std::string& name) {
  for (const auto& n : names)
    if (SameText(n, name)) return true;
  return false;
}

// `base` + "_" + k for the smallest k from `first` that `names` does not hold, with `base`
// shortened (never inside a UTF-8 sequence) so that the whole stays within `limit`.
std::string WithCounter(const std::string& base, const StringList& names, size_t limit, int first) {
  // Example: base "CustomerNa", limit 10, with "CustomerNa" taken: the suffix "_2" leaves room 8,
  // giving "Customer_2". When the suffix alone is longer than the limit, room is 0 and the
  // candidate is the suffix alone.
  for (int k = first;; ++k) {
    const std::string suffix = "_" + IntToStr(k);
    const size_t room = limit > suffix.size() ? limit - suffix.size() : 0;
    std::string candidate = Cut(base, room) + suffix;
    if (!ContainsName(names, candidate)) return candidate;
  }
}

}  // namespace

std::string ShortStatement(const std::string& sql, size_t limit) {
  const size_t n = CodePointCount(sql);
  // Length is counted in code points; a longer statement is cut and its full length appended.
  if (n <= limit) return sql;
  return Cut(sql, limit) + " ... (" + IntToStr(static_cast<int64_t>(n)) + " characters)";
}

TTableCreator::~TTableCreator() = default;

// Called from the subclass constructors, since virtual calls made while the base is still being
// constructed would not reach the subclass. FillDataTypes must run before typeModes_ reads
// defaultType_, and the helper must exist before LongTextTypeName is asked for.
void TTableCreator::Initialize() {
  FillDataTypes();
  FillNoKeyTypes();
  removedQuoteChars_ = {"\"", "[", "]"};
  removedChars_ = {"(", ")", "'", "#", "$"};
  replacedChars_ = {" ", "\t", "|", "/", ".", ",", ";", ":", "-", "+", "<br/>", "<br>"};
  replacedWideChars_ = {"\xEF\xBC\x88", "\xEF\xBC\x89"};  // full-width ( and )
  helper_ = CreateDBHelper();
  typeModes_.Clear();
  typeModes_.Add(LowerCase(defaultType_));
  typeModes_.Add(LowerCase(helper_->LongTextTypeName()));
  // Applied after typeModes_ is filled, so the type modes keep the dialect's own default while new
  // columns get the configured type.
  if (!DBImportSettings().DefaultFieldType.empty()) defaultType_ = DBImportSettings().DefaultFieldType;
}

std::string TTableCreator::GetQualifiedTableName() const {
  // Every building step that names the table goes through here, so building without a description
  // raises.
  if (!tableInfo_) throw Error(ClassName() + ".GetQualifiedTableName: no table description");
  return helper_->QualifiedName(tableInfo_->SchemaName, tableInfo_->TableName);
}

void TTableCreator::SetSqlExecutor(TSqlExecutor* executor) {
  executor_ = executor;
  // Literals are escaped the way the target connection reads them.
  if (auto* uni = dynamic_cast<TUniSqlExecutor*>(executor); uni && helper_) helper_->SetConnection(uni->GetConnection());
}

std::string TTableCreator::IndexColumnText(const std::string& column, const std::string&) const {
  // The base class writes the quoted column only; the type matters in overrides such as the MySQL
  // one, which index by prefix.
  return helper_->QuoteName(column);
}

// --- names ------------------------------------------------------------------------------

std::string TTableCreator::CleanName(const std::string& name, int limit, bool dottedPaths) const {
  // Steps in order: trim, drop the quote and removed characters, fold dotted paths (field names
  // only), replace separators with "_", cut to the limit, then NormalizeName.
  std::string s = Trim(name);
  for (const auto& c : removedQuoteChars_) s = ReplaceAll(s, c, "");
  for (const auto& c : removedChars_) s = ReplaceAll(s, c, "");
  if (dottedPaths && s.find('.') != std::string::npos) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
      size_t dot = s.find('.', start);
      parts.push_back(s.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
      if (dot == std::string::npos) break;
      start = dot + 1;
    }
    size_t first = 0;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
      const std::string& p = parts[i];
      const std::string& q = parts[i + 1];
      // When a part is the next one plus "s", as in "orders.order.id", everything up to it is
      // dropped, leaving "order.id" and later "order_id".
      if (p == q + "s") {
        first = i + 1;
      } else if (size_t dash = p.find('-'); dash != std::string::npos && q.rfind(p.substr(dash + 1), 0) == 0) {
        parts[i] = p.substr(0, dash);
      }
    }
    s.clear();
    for (size_t i = first; i < parts.size(); ++i) s += (i > first ? "." : "") + parts[i];
  }
  // The line-break tags go first, so that their "/" is not replaced on its own before.
  s = ReplaceAll(s, "<br/>", "_");
  s = ReplaceAll(s, "<br>", "_");
  for (const auto& c : replacedChars_) s = ReplaceAll(s, c, "_");
  for (const auto& c : replacedWideChars_) s = ReplaceAll(s, c, "_");
  // The cut comes after the replacements, so the limit applies to the final characters.
  if (CodePointCount(s) > static_cast<size_t>(limit)) s = Cut(s, static_cast<size_t>(limit));
  return NormalizeName(s);
}

std::string TTableCreator::CleanTableName(const std::string& name) const {
  return CleanName(name, MaxTableNameLength(), false);
}

std::string TTableCreator::CleanFieldName(const std::string& name) const {
  return CleanName(name, MaxFieldNameLength(), true);
}

// Returns "" when the name passes. Length is tested first, in code points; a DBF field name of 11
// characters gives "Field Name length can not > 10.". A bad character gives one message listing
// every removed and replaced character; the quote characters are not tested here.
std::string TTableCreator::CheckName(const std::string& name, int limit, const char* what) const {
  if (CodePointCount(name) > static_cast<size_t>(limit))
    return std::string(what) + " Name length can not > " + IntToStr(limit) + ".";
  bool bad = false;
  std::string list;
  for (const auto* chars : {&removedChars_, &replacedChars_})
    for (const auto& c : *chars) {
      if (name.find(c) != std::string::npos) bad = true;
      list += c + " ";
    }
  if (!bad) return "";
  return std::string(what) + " Name can not contain char \" " + list + " \".";
}

std::string TTableCreator::CheckTableName(const std::string& name) const {
  return CheckName(name, MaxTableNameLength(), "Table");
}
std::string TTableCreator::CheckFieldName(const std::string& name) const {
  return CheckName(name, MaxFieldNameLength(), "Field");
}
std::string TTableCreator::CheckIndexName(const std::string& name) const {
  return CheckName(name, MaxFieldNameLength(), "Index");
}

// --- building ---------------------------------------------------------------------------

void TTableCreator::PrepareNotNull() {
  TTableInfo& info = *tableInfo_;
  // Flags set before are discarded; NotNullFlags is rebuilt only from the required flags, the
  // primary key flags and single-column unique indexes.
  info.NotNullFlags.Clear();
  // Columns the source declares required stay NOT NULL (a catalogue's NOT NULL alone may only
  // say that the reader never gives NULL, as for DBF character fields).
  for (size_t i = 0; i < info.RequiredFlags.Count(); ++i)
    if (TextToFlag(info.RequiredFlags.ValueFromIndex(i)))
      info.NotNullFlags.SetValue(info.RequiredFlags.Name(i), FlagToText(true));
  for (size_t i = 0; i < info.PrimaryKeyFlags.Count(); ++i)
    if (TextToFlag(info.PrimaryKeyFlags.ValueFromIndex(i)))
      info.NotNullFlags.SetValue(info.PrimaryKeyFlags.Name(i), FlagToText(true));
  // A UNIQUE index over exactly one column makes that column NOT NULL; a list such as "a,b", or an
  // empty one, adds nothing.
  for (size_t i = 0; i < info.IndexKinds.Count(); ++i) {
    if (info.IndexKinds.ValueFromIndex(i) != "UNIQUE") continue;
    const std::string cols = info.IndexColumns.Value(info.IndexKinds.Name(i));
    if (!cols.empty() && cols.find(',') == std::string::npos) info.NotNullFlags.SetValue(cols, FlagToText(true));
  }
}

void TTableCreator::MakeColumnNames() {
  const TTableInfo& info = *tableInfo_;
  const auto limit = static_cast<size_t>(MaxFieldNameLength());
  columnNames_.Clear();
  for (size_t i = 0; i < info.FieldNames.Count(); ++i) {
    const std::string& original = info.FieldNames[i];
    // A blank name raises with its 1-based position instead of being given a made-up name.
    if (Trim(original).empty())
      throw Error(ClassName() + ": table " + info.TableName + ", column " + IntToStr(static_cast<int64_t>(i) + 1) +
                  " has no name");
    std::string name = Cut(original, limit);
    // Names are cut first and then made unique without regard to case, so "Name" and "NAME" give
    // "Name" and "NAME_2".
    if (ContainsName(columnNames_, name)) name = WithCounter(name, columnNames_, limit, 2);
    columnNames_.Add(name);
  }
}

void TTableCreator::FillFieldInfo(size_t column) {
  const TTableInfo& info = *tableInfo_;
  const std::string& original = info.FieldNames[column];
  fieldInfo_ = TFieldInfo{};
  fieldInfo_.FieldName = columnNames_[column];
  // Entries are keyed by the source name. Two names that differ only in case share their
  // keyed entries, so the type is taken by position when the type list runs parallel.
  if (column < info.FieldTypes.Count() && info.FieldTypes.Name(column) == original)
    fieldInfo_.DBType = info.FieldTypes.ValueFromIndex(column);
  else
    fieldInfo_.DBType = info.FieldTypes.Value(original);
  fieldInfo_.DBType = Trim(fieldInfo_.DBType);
  // Comparing with the cut source name keeps columns that were only shortened to the limit from
  // counting as renamed, so they still get their flags.
  const bool renamed = columnNames_[column] != Cut(original, static_cast<size_t>(MaxFieldNameLength()));
  // A name made unique ("NAME_2") has no entries of its own: no flags, no default.
  if (!renamed) {
    fieldInfo_.NotNull = TextToFlag(info.NotNullFlags.Value(original));
    fieldInfo_.PrimaryKey = TextToFlag(info.PrimaryKeyFlags.Value(original));
    fieldInfo_.AutoIncrement = TextToFlag(info.AutoIncrementFlags.Value(original));
    fieldInfo_.DefaultValue = Trim(info.DefaultValues.Value(original));
  }
  // An empty or blank type falls back to the creator's default type, which may be the configured
  // DefaultFieldType.
  if (fieldInfo_.DBType.empty()) fieldInfo_.DBType = defaultType_;
}

void TTableCreator::BuildTableSql() {
  const TTableInfo& info = *tableInfo_;
  // The statement text is rebuilt from scratch on every build.
  sqlText_ = "create table " + GetQualifiedTableName() + " (" + kCrLf;
  std::string keys;
  bool typeHasKey = false;
  for (size_t i = 0; i < columnNames_.Count(); ++i) {
    FillFieldInfo(i);
    std::string line = helper_->QuoteName(fieldInfo_.FieldName) + " " + GetColumnType(fieldInfo_.DBType);
    // A type text that declares the key itself, such as "integer primary key", suppresses the
    // separate constraint.
    if (UpperCase(fieldInfo_.DBType).find("PRIMARY KEY") != std::string::npos) typeHasKey = true;
    // GetDefaultClause reads fieldInfo_, filled just above for this column; a dialect that returns
    // "" drops the default.
    if (!fieldInfo_.DefaultValue.empty()) line += GetDefaultClause();
    if (fieldInfo_.NotNull) line += " not null ";
    if (fieldInfo_.AutoIncrement) line += GetAutoIncrementClause();
    if (fieldInfo_.PrimaryKey) keys += helper_->QuoteName(fieldInfo_.FieldName) + ",";
    sqlText_ += line + "," + kCrLf;
  }
  // Each column line ends with "," and CR LF, which the constraint line needs; only the key list's
  // own trailing comma is popped.
  if (!keys.empty() && !typeHasKey) {
    keys.pop_back();
    // Example: table "Sales Order-Lines" gives "pk_SalesOrder_Lines", then cut to the field name
    // limit, which gives "pk_SalesOr" on DBF.
    std::string keyName = ReplaceAll(ReplaceAll(info.TableName, " ", ""), "-", "_");
    keyName = Cut("pk_" + keyName, static_cast<size_t>(MaxFieldNameLength()));
    sqlText_ += "CONSTRAINT " + helper_->QuoteName(keyName) + " PRIMARY KEY(" + keys + ")";
  } else {
    // With no constraint, trimming removes the final CR LF so that the last column's comma can be
    // popped; flagged keys are dropped when a type already declares one.
    sqlText_ = Trim(sqlText_);
    if (!sqlText_.empty() && sqlText_.back() == ',') sqlText_.pop_back();
  }
  sqlText_ += std::string(kCrLf) + ")" + GetTableOptions();
}

void TTableCreator::BuildIndexSql() {
  const TTableInfo& info = *tableInfo_;
  // used holds only this build's index names, so clashes are resolved within one table, without
  // regard to case.
  indexStatements_.Clear();
  StringList used;
  const auto limit = static_cast<size_t>(MaxFieldNameLength());
  for (size_t i = 0; i < info.IndexColumns.Count(); ++i) {
    const std::string indexName = info.IndexColumns.Name(i);
    std::vector<std::string> columns;
    for (auto& c : SplitColumns(info.IndexColumns.ValueFromIndex(i)))
      if (!Trim(c).empty()) columns.push_back(c);
    if (columns.empty()) {
      TLog::Global().Info(ClassName() + ": table " + info.TableName + ", index " + indexName +
                          " names no column and is not created");
      continue;
    }
    bool onKey = false;
    for (const auto& c : columns)
      if (TextToFlag(info.PrimaryKeyFlags.Value(c))) onKey = true;
    // An index touching any column flagged as primary key is not created.
    if (onKey) continue;

    std::string name = indexName;
    // Unless the dialect keeps index names per table, the table name is appended once: "ix_city"
    // on "customers" gives "ix_city_customers", and a name that already ends with it is left as it
    // is.
    if (!IndexNamePerTable() && !(name.size() >= info.TableName.size() &&
                                  name.compare(name.size() - info.TableName.size(), std::string::npos,
                                               info.TableName) == 0))
      name += "_" + info.TableName;
    name = ReplaceAll(name, " ", "");
    // The name is cut before dots become "_"; a name left empty becomes "idx".
    name = ReplaceAll(Cut(name, limit), ".", "_");
    if (name.empty()) name = "idx";
    if (ContainsName(used, name)) name = WithCounter(name, used, limit, 2);
    used.Add(name);

    bool unique = info.IndexKinds.Value(indexName) == "UNIQUE";
    std::string list;
    bool prefixed = false;
    for (const auto& c : columns) {
      // The column's type under its name in the statement (names may have been made unique).
      int at = info.FieldNames.IndexOf(c);
      // A column with no type entry takes the default type only when it is a listed field;
      // otherwise its type stays empty.
      std::string type = info.FieldTypes.Value(c);
      if (type.empty() && at >= 0) type = defaultType_;
      std::string text = IndexColumnText(c, type);
      // A column text that differs from the plain quoted name means the dialect indexes only a
      // prefix of it.
      if (text != helper_->QuoteName(c)) prefixed = true;
      list += (list.empty() ? "" : ",") + text;
    }
    if (unique && prefixed) {
      // A unique index over a prefix would refuse rows whose values differ only further on.
      TLog::Global().Info(ClassName() + ": table " + info.TableName + ", index " + indexName +
                          " covers a column too long for a unique key; created as a plain index");
      unique = false;
    }
    indexStatements_.Add(std::string("create ") + (unique ? "unique " : "") + "index " + helper_->QuoteName(name) +
                         " on " + GetQualifiedTableName() + " (" + list + ")");
  }
}

void TTableCreator::BuildStatements() {
  // The dialect's support check comes before the description is looked at.
  CheckSupported();
  if (!tableInfo_) throw Error(ClassName() + ".BuildStatements: no table description");
  if (tableInfo_->FieldNames.Empty())
    throw Error(ClassName() + ": table " + tableInfo_->TableName + " has no columns to create");
  // Order matters: FillFieldInfo reads the NotNullFlags that PrepareNotNull builds, and
  // BuildTableSql walks the columnNames_ that MakeColumnNames fills.
  PrepareNotNull();
  MakeColumnNames();
  BuildTableSql();
  BuildIndexSql();
}

bool TTableCreator::Run(const std::string& sql) {
  const std::string table = tableInfo_ ? tableInfo_->TableName : "";
  // Raises before running anything when no executor is set.
  if (!executor_) throw Error(ClassName() + ": no SQL executor to create table " + table);
  bool ok = false;
  try {
    ok = executor_->ExecuteSql(sql);
  } catch (const DatabaseError& e) {
    // The connection's message repeats the statement before the server's own line: keep
    // the server's part and add the statement once, shortened.
    std::string server = e.what();
    if (const auto* script = dynamic_cast<const TSqlScriptError*>(&e)) server = script->ServerMessage();
    const std::string firstLine = sql.substr(0, sql.find("\r\n"));
    // The message is cut to the text after its last CR LF only when it repeats the statement's
    // first line; otherwise it is kept whole.
    if (server.find(firstLine) != std::string::npos) {
      const size_t crlf = server.rfind("\r\n");
      if (crlf != std::string::npos) server = server.substr(crlf + 2);
    }
    // The server code is carried over to the new error.
    throw DatabaseError("The server refused to create table " + table + ": " + Trim(server) + "\r\nStatement: " +
                            ShortStatement(sql),
                        e.ServerCode());
  }
  // ExecuteSql returning false raises as well, so Run returns true whenever it returns.
  if (!ok) throw Error("Creating table " + table + " did not succeed. Statement: " + ShortStatement(sql));
  return ok;
}

bool TTableCreator::CreateTable() {
  BuildStatements();
  BeforeExecute();
  // Only the table statement runs; the built index statements wait for CreateIndexes. When Run
  // raises, AfterExecute is not reached.
  bool ok = Run(sqlText_);
  AfterExecute();
  return ok;
}

void TTableCreator::CreateIndexes() {
  // Runs the statements of the last build in order; the first one refused raises, and the rest are
  // not run.
  for (const auto& sql : indexStatements_) Run(sql);
}

bool TTableCreator::CreateTableWithIndexes() {
  BuildStatements();
  BeforeExecute();
  bool ok = Run(sqlText_);
  // Indexes run only after the table statement succeeded.
  if (ok) CreateIndexes();
  AfterExecute();
  return ok;
}

std::string TTableCreator::GetSqlText() const {
  // Each statement ends with CR LF; the text is that of the last BuildStatements.
  std::string out = sqlText_ + kCrLf;
  for (const auto& s : indexStatements_) out += s + kCrLf;
  return out;
}

// --- drivers ----------------------------------------------------------------------------

std::unique_ptr<TTableCreator> CreateTableCreator(const std::string& kind) {
  // The object the factory makes for the kind is cast to TTableCreator.
  return TRttiUtil::CastTo<TTableCreator>(TDBObjectFactory::CreateTableCreator(kind), "TObject", "TTableCreator");
}

void FillInfoFromFieldList(TTableCreator& creator, TTableInfo& info, const std::string& schema,
                           const std::string& table, const StringList& columns) {
  // The description is reset, so nothing of an earlier load remains.
  info = TTableInfo{};
  info.SchemaName = schema;
  info.TableName = creator.CleanTableName(table);
  for (size_t i = 0; i < columns.Count(); ++i) {
    // An entry holding "=" is name=type; a bare entry is a name with an empty type, which later
    // takes the default type. The flags are "false", which TextToFlag reads as false, and
    // IndexKinds is "no" with no IndexColumns, so no index statement is built.
    const bool hasName = columns[i].find('=') != std::string::npos;
    // Cleaned names can clash; MakeColumnNames later makes them unique, and a name cleaned to
    // nothing raises there.
    const std::string name = creator.CleanFieldName(hasName ? columns.Name(i) : columns[i]);
    const std::string type = hasName ? columns.ValueFromIndex(i) : std::string();
    info.FieldNames.Add(name);
    info.FieldTypes.Add(name + "=" + type);
    info.NotNullFlags.Add(name + "=false");
    info.PrimaryKeyFlags.Add(name + "=false");
    info.AutoIncrementFlags.Add(name + "=false");
    info.IndexKinds.Add(name + "=no");
  }
}

TCreateDestTableCommand::TCreateDestTableCommand(TDBObjectFactory& targetFactory) : factory_(targetFactory) {
  // The creator is made for the target's kind and runs its statements on the target's executor.
  creator_ = CreateTableCreator(factory_.GetDBKind());
  creator_->SetSqlExecutor(&factory_.GetSqlExecutor());
}

TCreateDestTableCommand::~TCreateDestTableCommand() = default;

std::string TCreateDestTableCommand::CreateFromSource(TDBObjectFactory& sourceFactory, const std::string& sourceSchema,
                                                      const std::string& sourceTable, const std::string& targetSchema,
                                                      const std::string& targetTable) {
  TTableInfoMapper mapper;
  // info_ owns the description that the creator points to, so it must stay alive while the creator
  // works; each replacement is followed at once by SetTableInfo.
  info_ = mapper.Map(sourceFactory, sourceSchema, sourceTable, factory_.GetDBKind(), targetSchema, targetTable);
  creator_->SetTableInfo(info_.get());
  // Only the table is created here; its indexes follow through CreateIndexes.
  creator_->CreateTable();
  // Returns the table name from the description the table was created with.
  return info_->TableName;
}

std::string TCreateDestTableCommand::CreateFromFieldList(const std::string& schema, const std::string& table,
                                                         const StringList& columns) {
  info_ = std::make_unique<TTableInfo>();
  FillInfoFromFieldList(*creator_, *info_, schema, table, columns);
  creator_->SetTableInfo(info_.get());
  // With IndexColumns empty the index list is empty, so only the table statement runs.
  creator_->CreateTableWithIndexes();
  return info_->TableName;
}

void TCreateDestTableCommand::CreateIndexes() { creator_->CreateIndexes(); }

}  // namespace veltrastor
