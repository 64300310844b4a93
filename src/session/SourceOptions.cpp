/*
 * Saves, loads and prepares the source side of a conversion for database tables and SQL queries.
 * Each PrepareConvert call runs BeforePrepare, reads a sample of up to ten rows, fits the column
 * selection to the columns found, then fills the table structure and sets the reader's final
 * statement. The subclasses supply the reader's statements and the structure. A selection changed
 * during a run is tracked as a base and a last value, so saving writes the selection as it was
 * before the run changed it. A query's preparatory statements run once for a sample and are then
 * claimed by the next item instead of running twice.
 */
#include "session/SourceOptions.h"

#include <algorithm>

#include "app/Log.h"
#include "dac/DacConnection.h"
#include "dac/SqlScript.h"
#include "db/DBDictionary.h"
#include "db/DBHelper.h"
#include "db/DBObjectFactory.h"
#include "io/readers/DBReader.h"
#include "platform/Errors.h"
#include "platform/MyIniFile.h"
#include "platform/Text.h"
#include "platform/Utf8.h"
#include "schema/TableStruct.h"
#include "session/DBConvertObjectFactory.h"

namespace veltrastor {

namespace {
// Row count of a sample, also passed to OpenFirst as the fetch limit.
constexpr int kSampleRows = 10;
}

// Splits a '|' line; a blank or all-space value gives no entries rather than one empty entry.
std::vector<std::string> SplitBar(const std::string& text) {
  const std::string_view t = TrimView(text);
  if (t.empty()) return {};
  return SplitString(t, '|');
}

std::string JoinBar(const std::vector<std::string>& items) { return JoinStrings(items, '|'); }

namespace {

// The character a code at `at` stands for, or 0.
char MapCode(std::string_view s, size_t at) {
  // A code needs '%' plus two characters, so "%7" at the end of a string is not one; only the
  // three codes below are known.
  if (at + 3 > s.size() || s[at] != '%') return 0;
  const std::string_view code = s.substr(at + 1, 2);
  if (code == "3B") return ';';
  if (code == "7C") return '|';
  if (code == "25") return '%';
  return 0;
}

}  // namespace

// Escapes ';' and '|' so that names can sit in a '|' list. A '%' is escaped only when it already
// starts a known code: "50%" stays as it is, while a literal "%7C" becomes "%257C" so that
// unescaping gives back "%7C", not '|'.
std::string EscapeMapPart(std::string_view part) {
  std::string out;
  out.reserve(part.size());
  for (size_t i = 0; i < part.size(); ++i) {
    const char c = part[i];
    if (c == ';') out += "%3B";
    else if (c == '|') out += "%7C";
    else if (c == '%' && MapCode(part, i)) out += "%25";
    else out += c;
  }
  return out;
}

std::string UnescapeMapPart(std::string_view part) {
  std::string out;
  out.reserve(part.size());
  for (size_t i = 0; i < part.size(); ++i) {
    // Decodes a known code and skips its two code characters; any other '%' is copied unchanged.
    if (const char c = MapCode(part, i)) {
      out += c;
      i += 2;
    } else {
      out += part[i];
    }
  }
  return out;
}

namespace {

// Escapes each name so that JoinBar's separator cannot split a name that holds '|'.
std::vector<std::string> EscapedList(const StringList& names) {
  std::vector<std::string> out;
  for (const std::string& n : names) out.push_back(EscapeMapPart(n));
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TSourceOptions

TSourceOptions::TSourceOptions() = default;
TSourceOptions::~TSourceOptions() = default;

// Writes the selection from before the run changed it, not the selection the run left behind.
// Column numbers are written 1-based, so internal [0,2] is saved as "1|3".
void TSourceOptions::SaveToIni(TMyIniFile& ini, const std::string& section) const {
  const TColumnSelection stored = StoredSelection();
  std::vector<std::string> cols;
  for (int c : stored.Columns) cols.push_back(IntToStr(c + 1));
  ini.WriteString(section, "Columns", JoinBar(cols));
  ini.WriteString(section, "SelectedColumnNames", JoinBar(EscapedList(stored.Names)));
  ini.WriteBool(section, "MapColumns", MapColumns);
}

void TSourceOptions::LoadFromIni(const TMyIniFile& ini, const std::string& section) {
  std::vector<int> cols;
  for (const std::string& entry : SplitBar(ini.ReadString(section, "Columns", ""))) {
    // Accepts only 1 to 1000000; a blank entry, 0 or text fails the whole load with the file,
    // section and bad entry named.
    auto n = TryStrToInt(Trim(entry));
    if (!n || *n < 1 || *n > 1000000)
      throw FormatError(ClassName() + ".LoadFromFile: key \"Columns\" of section [" + section + "] in " +
                        ini.FileName() + " holds \"" + entry + "\", which is not a column number");
    cols.push_back(static_cast<int>(*n - 1));
  }
  Columns = std::move(cols);
  SelectedColumnNames.Clear();
  for (const std::string& name : SplitBar(ini.ReadString(section, "SelectedColumnNames", "")))
    SelectedColumnNames.Add(UnescapeMapPart(name));
  MapColumns = ReadSessionBool(ini, section, "MapColumns", false);
  // A loaded selection starts fresh, so run changes recorded before the load no longer count.
  runBase_.reset();
  runLast_.reset();
}

// Equal only for the same concrete class, compared by stored selection, so run-time changes to the
// selection do not count as differences.
bool TSourceOptions::SameAs(const TDataConvertModel& other) const {
  const auto* o = dynamic_cast<const TSourceOptions*>(&other);
  return o && o->ClassName() == ClassName() && MapColumns == o->MapColumns &&
         StoredSelection() == o->StoredSelection();
}

void TSourceOptions::SetSelection(const TColumnSelection& selection) {
  Columns = selection.Columns;
  SelectedColumnNames = selection.Names;
}

// Runs after the run changed the selection away from `before`. Repeated changes keep the first
// base: after A→B then B→C, the base stays A and the last value is C.
void TSourceOptions::NoteRunChange(const TColumnSelection& before) {
  // A selection changed by someone else since the last recorded change is the new start.
  if (!runBase_ || !runLast_ || before != *runLast_) runBase_ = before;
  runLast_ = Selection();
}

TColumnSelection TSourceOptions::StoredSelection() const {
  // If the current selection still equals the last run change, the user has not edited it since,
  // so the pre-run base is what should be kept.
  if (runBase_ && runLast_ && Selection() == *runLast_) return *runBase_;
  return Selection();
}

void TSourceOptions::RestoreStoredSelection() {
  SetSelection(StoredSelection());
  runBase_.reset();
  runLast_.reset();
}

std::string TSourceOptions::Describe() const {
  return TDataConvertModel::Describe() + "\r\nSource:" + ItemCaption();
}

void TSourceOptions::SetItemName(const std::string& name) {
  ItemNameText = name;
  ItemDisplayName = name;
}

TDataReader& TSourceOptions::Reader() {
  if (!reader_) reader_ = CreateDataReader();
  return *reader_;
}

std::unique_ptr<TTableStruct> TSourceOptions::CreateTableStruct() {
  auto s = std::make_unique<TDBTableStruct>();
  s->SetObjectFactory(&SourceDBObjectFactory());
  return s;
}

TTableStruct& TSourceOptions::TableStruct() {
  if (!tableStruct_) tableStruct_ = CreateTableStruct();
  return *tableStruct_;
}

// Needs PrepareDataReader to set up the reader before it opens. The sample supplies
// OriginColumnNames, which PrepareSelection and CheckSelectedColumns match against.
void TSourceOptions::ReadSourceSample() {
  OriginColumnNames.Clear();
  sampleRows_.clear();
  TableStruct().Clear();
  PrepareDataReader();
  TDataReader& r = Reader();
  r.OpenFirst(kSampleRows);
  try {
    for (int i = 0; i < r.FieldCount(); ++i) OriginColumnNames.Add(r.FieldName(i));
    // Up to 10 rows while the source has them: a source that cannot count its rows (-1)
    // still gives its sample.
    for (int n = 0; n < kSampleRows && r.HasRow(); ++n) {
      std::vector<std::string> row;
      row.reserve(static_cast<size_t>(r.FieldCount()));
      for (int i = 0; i < r.FieldCount(); ++i) row.emplace_back(r.Value(i));
      sampleRows_.push_back(std::move(row));
      r.Next();
    }
  } catch (...) {
    // Closes the reader before passing on the failure, so a failed sample does not leave the
    // reader open.
    r.Close();
    throw;
  }
  r.Close();
}

// A single out-of-range number drops the whole number selection: [0,5] on a 3-column table becomes
// empty, and PrepareSelection then picks all columns.
void TSourceOptions::DropInvalidColumns() {
  const int n = static_cast<int>(OriginColumnNames.Count());
  for (int c : Columns)
    if (c < 0 || c >= n) {
      Columns.clear();
      return;
    }
}

int TSourceOptions::IndexOfColumn(const std::string& name) const { return OriginColumnNames.IndexOf(name); }

void TSourceOptions::SelectAllColumns() {
  Columns.clear();
  for (size_t i = 0; i < OriginColumnNames.Count(); ++i) Columns.push_back(static_cast<int>(i));
  SelectedColumnNames = OriginColumnNames;
}

void TSourceOptions::CheckSelectedColumns() const {
  // Skipped when no sample columns are known, since every name would then look missing.
  if (!UsesColumnNames() || OriginColumnNames.Empty()) return;
  // A selected column this source lacks (several tables into one, a later table without a
  // column of the first) fails the item before any row is read or written.
  for (const std::string& name : SelectedColumnNames)
    if (IndexOfColumn(name) < 0)
      throw Error("Table " + ItemName() + " has no column \"" + name + "\" (selected columns: " +
                  JoinBar(SelectedColumnNames.Items()) + ")");
}

// Must follow ReadSourceSample, because it resolves names and numbers against that sample's
// columns.
void TSourceOptions::PrepareSelection() {
  if (SetType == "SetTypeNTo1") {
    // Several tables into one: the selection is the target's column order and holds for
    // every table. A table that does not have it fails alone; it never falls back to all
    // of its own columns, which would put them into the wrong fields.
    if (SelectedColumnNames.Empty()) {
      const auto n = static_cast<int>(OriginColumnNames.Count());
      for (int c : Columns)
        if (c < 0 || c >= n)
          throw Error("Table " + ItemName() + " has " + IntToStr(n) + " columns; the session selects column " +
                      IntToStr(c + 1));
    } else {
      CheckSelectedColumns();
      Columns.clear();
      for (const std::string& name : SelectedColumnNames) Columns.push_back(IndexOfColumn(name));
    }
  } else {
    // Other set types forgive stale numbers by dropping them, then fall back to all columns below.
    DropInvalidColumns();
  }
  if (Columns.empty()) SelectAllColumns();
  // Columns chosen by number only ("Columns" without names) are named from the source.
  if (SelectedColumnNames.Empty())
    for (int c : Columns) SelectedColumnNames.Add(OriginColumnNames[static_cast<size_t>(c)]);
  CheckSelectedColumns();
}

// The order matters: the sample gives the columns, the selection is fitted to them, then the
// structure and final statement use the fitted names.
void TSourceOptions::PrepareConvert() {
  BeforePrepare();
  ReadSourceSample();
  const TColumnSelection before = Selection();
  try {
    PrepareSelection();
  } catch (...) {
    // The change is recorded even when the item fails, so a later save still writes the pre-run
    // selection.
    if (Selection() != before) NoteRunChange(before);
    throw;
  }
  if (Selection() != before) NoteRunChange(before);
  FillTableStruct();
  ConfigDataReader();
}

bool TSourceOptions::SelectsWholeSource() const {
  // Without names only the count is compared, so any selection as wide as the source counts as
  // whole.
  if (SelectedColumnNames.Empty()) return Columns.size() == OriginColumnNames.Count();
  return Trim(JoinBar(SelectedColumnNames.Items())) == Trim(JoinBar(OriginColumnNames.Items()));
}

// A whole-source selection uses the raw reader. Otherwise Columns is rebuilt from the names in
// their order, and an adapter maps each output field to a source column index given as text.
TDataReader& TSourceOptions::GetDataReader() {
  TDataReader& r = Reader();
  if (SelectsWholeSource()) return r;
  if (!SelectedColumnNames.Empty()) {
    CheckSelectedColumns();
    const TColumnSelection before = Selection();
    std::vector<int> cols;
    for (const std::string& name : SelectedColumnNames) cols.push_back(IndexOfColumn(name));
    Columns = cols;
    if (Selection() != before) NoteRunChange(before);
  }
  StringList map;
  for (int c : Columns) map.Add(IntToStr(c));
  return adapter_.Make(r, map);
}

// ---------------------------------------------------------------------------------------------
// TTableSourceOptions

TTableSourceOptions::TTableSourceOptions() = default;
TTableSourceOptions::~TTableSourceOptions() = default;

// The base keys first, then the table's own keys.
void TTableSourceOptions::SaveToIni(TMyIniFile& ini, const std::string& section) const {
  TSourceOptions::SaveToIni(ini, section);
  ini.WriteString(section, "SourceSchema", SchemaName);
  ini.WriteBool(section, "ShowViews", ShowViews);
  ini.WriteString(section, "SourceTable", TableName);
}

void TTableSourceOptions::LoadFromIni(const TMyIniFile& ini, const std::string& section) {
  TSourceOptions::LoadFromIni(ini, section);
  // "Schema" and "Table" are older key names, read only when the new key is absent.
  SchemaName = ini.ReadString(section, "SourceSchema", ini.ReadString(section, "Schema", ""));
  ShowViews = ReadSessionBool(ini, section, "ShowViews", false);
  SetItemName(ini.ReadString(section, "SourceTable", ini.ReadString(section, "Table", "")));
}

bool TTableSourceOptions::SameAs(const TDataConvertModel& other) const {
  const auto* o = dynamic_cast<const TTableSourceOptions*>(&other);
  return o && TSourceOptions::SameAs(other) && SchemaName == o->SchemaName && ShowViews == o->ShowViews &&
         TableName == o->TableName;
}

std::string TTableSourceOptions::Describe() const {
  std::string s = TSourceOptions::Describe();
  if (tableStruct_) s += "\r\n" + tableStruct_->GetFieldTypeNames().Text();
  return s;
}

std::unique_ptr<TDataReader> TTableSourceOptions::CreateDataReader() { return SourceConvertObjectFactory().NewReader(); }

// Fails with the reader's class name when the factory's reader is not a database reader.
TDBReader& TTableSourceOptions::DBReader() {
  auto* r = dynamic_cast<TDBReader*>(&Reader());
  if (!r) throw Error("TTableSourceOptions: the source reader " + Reader().ClassName() + " is not a database reader");
  return *r;
}

// Built on first use from the source factory's kind and connection, then reused.
TDBHelper& TTableSourceOptions::Helper() const {
  if (!helper_) {
    TDBObjectFactory& f = SourceDBObjectFactory();
    helper_ = TDBObjectFactory::CreateDBHelper(f.GetDBKind(), &f.GetConnection());
  }
  return *helper_;
}

// Gives "" for databases without schemas. A blank SchemaName uses the dictionary default;
// otherwise SchemaName is used as stored, untrimmed.
std::string TTableSourceOptions::EffectiveSchema() const {
  TDBDictionary& dict = SourceDBObjectFactory().GetDictionary();
  if (!dict.SupportsSchemas()) return "";
  return Trim(SchemaName).empty() ? dict.GetDefaultSchema() : SchemaName;
}

std::string TTableSourceOptions::QualifiedTableName() const { return Helper().QualifiedName(EffectiveSchema(), TableName); }

// The sample always reads every column with "select *"; the chosen columns are applied later in
// ConfigDataReader.
void TTableSourceOptions::PrepareDataReader() {
  TDBReader& r = DBReader();
  r.ItemKind = "Table";
  r.SchemaName = EffectiveSchema();
  r.TableName = Trim(TableName);
  r.SQL = "select * from " + QualifiedTableName();
}

std::string TTableSourceOptions::SelectSql() const {
  return "select " + Helper().JoinQuotedNames(SelectedColumnNames) + " from " + QualifiedTableName();
}

// When names are set, ConfigDataReader's SelectSql already lists them in order, so no adapter is
// needed; the check still fails the item early for a missing name.
TDataReader& TTableSourceOptions::GetDataReader() {
  // The run's statement already selects the chosen columns in their order.
  if (SelectedColumnNames.Empty()) return TSourceOptions::GetDataReader();
  CheckSelectedColumns();
  return Reader();
}

void TTableSourceOptions::ConfigDataReader() {
  TDBReader& r = DBReader();
  r.ItemKind = "Table";
  r.SchemaName = EffectiveSchema();
  r.TableName = Trim(TableName);
  r.SQL = SelectedColumnNames.Empty() ? "select * from " + QualifiedTableName() : SelectSql();
}

// Requires the reader to have made a TDBTableStruct; the cast throws otherwise.
void TTableSourceOptions::FillTableStruct() {
  auto& s = dynamic_cast<TDBTableStruct&>(TableStruct());
  s.Clear();
  s.SchemaName = EffectiveSchema();
  s.TableName = Trim(TableName);
  s.FillStruct();
  if (!OriginColumnNames.Empty()) s.SetSelectedFieldNames(SelectedColumnNames);
}

std::string TTableSourceOptions::ItemCaption() const {
  std::string db;
  try {
    // Any Error from reading the database name leaves it blank, which gives "DB: , Table: ...".
    db = SourceDBObjectFactory().GetDictionary().GetDatabaseName();
  } catch (const Error&) {
    // No source database published (a session examined without one): the caption names the
    // table only.
  }
  return "DB: " + db + ", Table: " + (Trim(SchemaName).empty() ? "" : SchemaName + ".") + TableName;
}

std::string TTableSourceOptions::ItemName() const { return Trim(TableName); }

void TTableSourceOptions::SetItemName(const std::string& name) {
  TableName = name;
  TSourceOptions::SetItemName(name);
}

// ---------------------------------------------------------------------------------------------
// TQuerySourceOptions

TQuerySourceOptions::TQuerySourceOptions() {
  ItemNameText = "Data";
  ItemDisplayName = "Data";
}

void TQuerySourceOptions::SaveToIni(TMyIniFile& ini, const std::string& section) const {
  TSourceOptions::SaveToIni(ini, section);
  // The SQL is stored with its line breaks encoded, so it fits on one ini line.
  ini.WriteString(section, "Sql", EncodeLineBreaks(Sql));
}

void TQuerySourceOptions::LoadFromIni(const TMyIniFile& ini, const std::string& section) {
  TSourceOptions::LoadFromIni(ini, section);
  Sql = DecodeLineBreaks(ini.ReadString(section, "Sql", ""));
}

bool TQuerySourceOptions::SameAs(const TDataConvertModel& other) const {
  const auto* o = dynamic_cast<const TQuerySourceOptions*>(&other);
  return o && TSourceOptions::SameAs(other) && Sql == o->Sql;
}

std::unique_ptr<TDataReader> TQuerySourceOptions::CreateDataReader() { return SourceConvertObjectFactory().NewReader(); }

// Drops one trailing ';' after trimming, so "select 1;;" becomes "select 1;".
std::string TQuerySourceOptions::RunSql() const {
  std::string s = Trim(Sql);
  if (!s.empty() && s.back() == ';') s.pop_back();
  return s;
}

namespace {

// Without a source connection the default dialect splits the text.
std::vector<TSqlStatement> SplitSourceScript(const std::string& sql) {
  TSqlDialect dialect;
  try {
    dialect = SourceConvertObjectFactory().Connection().ScriptDialect();
  } catch (const Error&) {
    // No source database published: the common dialect splits the text.
  }
  return SplitSqlScript(sql, dialect);
}

}  // namespace

// Every statement but the last. Example: "create temp table t as ...; select * from t" gives the
// create statement here and the select from RowsSql.
std::vector<std::string> TQuerySourceOptions::PreparatoryStatements() const {
  std::vector<TSqlStatement> statements = SplitSourceScript(RunSql());
  std::vector<std::string> out;
  for (size_t i = 0; i + 1 < statements.size(); ++i) out.push_back(statements[i].Text);
  return out;
}

std::string TQuerySourceOptions::RowsSql() const {
  std::vector<TSqlStatement> statements = SplitSourceScript(RunSql());
  // If the split finds no statements, the whole trimmed text is used as the row query.
  return statements.empty() ? RunSql() : statements.back().Text;
}

void TQuerySourceOptions::RunPreparatoryStatements() {
  const std::vector<std::string> statements = PreparatoryStatements();
  if (statements.empty()) return;
  TDacConnection& connection = SourceConvertObjectFactory().Connection();
  for (size_t i = 0; i < statements.size(); ++i) {
    try {
      connection.ExecSQL(statements[i]);
    } catch (const std::exception& e) {
      // Statements are numbered from 1 in the message, and the server's text is kept.
      throw Error("Statement " + IntToStr(static_cast<int64_t>(i) + 1) + " of the query failed: " + e.what());
    }
  }
}

// If a sample already ran the statements for this SQL, they are not run again. Clearing prepared_
// makes the next item run them afresh. claimedForItem_ stops the ReadSourceSample that
// PrepareConvert calls next from running them a second time.
void TQuerySourceOptions::BeforePrepare() {
  // The item claims the statements that ran for the load's sample; otherwise they run now.
  if (!(prepared_ && preparedSql_ == Sql)) RunPreparatoryStatements();
  prepared_ = false;
  claimedForItem_ = true;
}

void TQuerySourceOptions::ReadSourceSample() {
  // A sample read outside an item runs the statements once per SQL text; further samples of the
  // same text reuse that run.
  if (claimedForItem_) {
    claimedForItem_ = false;
  } else if (!(prepared_ && preparedSql_ == Sql)) {
    RunPreparatoryStatements();
    prepared_ = true;
    preparedSql_ = Sql;
  }
  TSourceOptions::ReadSourceSample();
}

// Only the last statement returns the rows, so the earlier ones must already have run through
// BeforePrepare or ReadSourceSample.
void TQuerySourceOptions::ConfigDataReader() {
  auto* r = dynamic_cast<TDBReader*>(&Reader());
  if (!r) throw Error("TQuerySourceOptions: the source reader " + Reader().ClassName() + " is not a database reader");
  r->ItemKind = "Query";
  r->SchemaName.clear();
  r->TableName = "Data";
  r->SQL = RowsSql();
}

void TQuerySourceOptions::FillTableStruct() {
  auto& s = dynamic_cast<TDBTableStruct&>(TableStruct());
  s.Clear();
  s.TableName = "Data";
  s.FetchFieldNamesAndTypes(RowsSql());
  // The selection is applied only when both the sample and the names exist; otherwise the
  // structure keeps every field from the query.
  if (!OriginColumnNames.Empty() && !SelectedColumnNames.Empty()) s.SetSelectedFieldNames(SelectedColumnNames);
}

std::string TQuerySourceOptions::ItemCaption() const {
  // Counts code points, not bytes. A 100-character query shows its first 80 characters plus "
  // ...", while 84 or fewer are shown whole.
  if (CodePointCount(Sql) < 85) return Sql;
  return std::string(Utf8Left(Sql, 80)) + " ...";
}

}  // namespace veltrastor
