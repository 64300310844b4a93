/*
 * Implements the target options: the base keeps the field lists with per-field formats and NULLIF
 * texts, and the table options store them, check them against the real table and pick the writer.
 * The expected order is LoadFromIni (or the wizard), then Refresh, which reads the table structure
 * from the target database, then ConfigWriter. ConfigWriter hands that one structure object, owned
 * by the table options together with both writers, to either the SQL-file writer or the database
 * writer.
 */
#include "session/DestOptions.h"

#include "app/Log.h"
#include "db/DBDictionary.h"
#include "db/DBObjectFactory.h"
#include "formats/DateFormatMatcher.h"
#include "io/writers/DataWriter.h"
#include "io/writers/SqlWriter.h"
#include "platform/Errors.h"
#include "platform/MyIniFile.h"
#include "platform/Text.h"
#include "schema/TableStruct.h"
#include "session/DBConvertObjectFactory.h"
#include "session/SourceOptions.h"

namespace veltrastor {

namespace {
// The index of each name is its "LoadType" number, so the order must stay Append, Replace, Update,
// Upsert.
const char* const kModes[] = {"Append", "Replace", "Update", "Upsert"};
}  // namespace

// ---------------------------------------------------------------------------------------------
// TDestOptions

TDestOptions::TDestOptions() = default;
TDestOptions::~TDestOptions() = default;

std::string TDestOptions::Describe() const { return TDataConvertModel::Describe() + "\r\nDest:" + ItemCaption(); }

bool TDestOptions::AcceptsFormat(const std::string&) const { return true; }

void TDestOptions::AddField(const std::string& name, const std::string& format, const std::string& nullIf,
                            bool fromFile) {
  DestFieldNames.Add(name);
  // A format from a file is always kept; from the wizard only when AcceptsFormat agrees, which in
  // the base is always.
  if (!format.empty() && (fromFile || AcceptsFormat(name))) DateFormats.SetValue(name, format);
  if (!nullIf.empty()) NullIfTexts.SetValue(name, nullIf);
}

void TDestOptions::ClearFields() {
  DestFieldNames.Clear();
  DateFormats.Clear();
  NullIfTexts.Clear();
  FlagFields.Clear();
}

// ---------------------------------------------------------------------------------------------
// TTableDestOptions

TTableDestOptions::TTableDestOptions() = default;
TTableDestOptions::~TTableDestOptions() = default;

int TTableDestOptions::LoadTypeNumber(const std::string& mode) {
  // Exact, case-sensitive match; "Struct Only" and an empty name give -1.
  for (int i = 0; i < 4; ++i)
    if (mode == kModes[i]) return i;
  return -1;
}

std::string TTableDestOptions::LoadTypeName(int number) { return number >= 0 && number < 4 ? kModes[number] : ""; }

std::string TTableDestOptions::DestFieldsText() const {
  std::vector<std::string> entries;
  for (const std::string& name : DestFieldNames) {
    const std::string format = DateFormats.Value(name);
    const std::string nullIf = NullIfTexts.Value(name);
    std::string type;
    // Without a table structure the type part is written empty; ParseDestFields never reads it
    // back.
    if (tableStruct_) type = tableStruct_->FieldDBTypes.Value(name);
    // ";" and "|" inside a part are escaped, so that any name, format or NULLIF text returns.
    entries.push_back(EscapeMapPart(name) + ";" + EscapeMapPart(type) + ";" + EscapeMapPart(format) + ";" +
                      EscapeMapPart(nullIf));
  }
  return JoinBar(entries);
}

void TTableDestOptions::ParseDestFields(const std::string& text, const std::string& where) {
  ClearFields();
  char sep = ';';
  // Text without ";" uses whichever of ",", "#" or "*" appears first in the whole text; with none
  // of them ";" stays.
  if (text.find(';') == std::string::npos) {
    size_t best = std::string::npos;
    for (char c : {',', '#', '*'}) {
      size_t p = text.find(c);
      if (p != std::string::npos && (best == std::string::npos || p < best)) {
        best = p;
        sep = c;
      }
    }
  }
  for (const std::string& entry : SplitBar(text)) {
    std::vector<std::string> parts = SplitString(entry, sep);
    // Fewer than three parts cannot hold a name, a type and a NULLIF text.
    if (parts.size() < 3)
      throw FormatError("TTableDestOptions.LoadFromFile, Parse Fields Error. Entry \"" + entry + "\" of " + where);
    // Three parts are name, type and NULLIF; four or more are name, type, format and NULLIF, with
    // extra parts ignored and the type always skipped. Example: "D,DATE,dd.mm.yyyy,-" with "," as
    // separator gives field D, format "dd.mm.yyyy", NULLIF "-".
    if (parts.size() == 3)
      AddField(UnescapeMapPart(parts[0]), "", UnescapeMapPart(parts[2]), true);
    else
      AddField(UnescapeMapPart(parts[0]), UnescapeMapPart(parts[2]), UnescapeMapPart(parts[3]), true);
  }
}

void TTableDestOptions::SaveToIni(TMyIniFile& ini, const std::string& section) const {
  // An empty write mode is saved as Replace (1); "Struct Only" and any other name have no number
  // and raise Error.
  std::string mode = LoadType.empty() ? "Replace" : LoadType;
  int number = LoadTypeNumber(mode);
  if (number < 0)
    throw Error("TTableDestOptions.SaveToFile: write mode \"" + mode + "\" of table " + TableName +
                " has no \"LoadType\" number (Append, Replace, Update, Upsert)");
  ini.WriteString(section, "DestSchema", SchemaName);
  ini.WriteString(section, "DestTable", TableName);
  ini.WriteInteger(section, "LoadType", number);
  if (mode == "Update" || mode == "Upsert") ini.WriteString(section, "UpdateKey", UpdateKey);
  ini.WriteString(section, "SaveToSqlFile", SaveToSqlFile);
  ini.WriteString(section, "SqlToSqlEncoding", SqlToSqlEncoding);
  ini.WriteString(section, "DestFields", DestFieldsText());
}

void TTableDestOptions::LoadFromIni(const TMyIniFile& ini, const std::string& section) {
  const std::string where = "section [" + section + "] of " + ini.FileName();
  // The newer key wins; the older "Schema" and "Table" keys are read only when it is missing.
  SchemaName = ini.ReadString(section, "DestSchema", ini.ReadString(section, "Schema", ""));
  TableName = ini.ReadString(section, "DestTable", ini.ReadString(section, "Table", ""));
  // An unknown write mode never turns silently into another one: Replace would empty the table.
  std::string mode = Trim(ini.ReadString(section, "LoadType", ""));
  // A missing or blank "LoadType" reads as 0, Append.
  if (mode.empty()) mode = "0";
  std::string name;
  // A number outside 0..3 gives an empty name and so the error below; a name matches in any case
  // and is stored in its canonical spelling.
  if (auto n = TryStrToInt(mode)) name = LoadTypeName(static_cast<int>(*n));
  else
    for (const char* m : kModes)
      if (SameText(mode, m)) name = m;
  if (name.empty())
    throw FormatError("TTableDestOptions.LoadFromFile: unknown \"LoadType\" value \"" + mode + "\" in " + where +
                      " (0 Append, 1 Replace, 2 Update, 3 Upsert)");
  LoadType = name;
  UpdateKey = ini.ReadString(section, "UpdateKey", "");
  SaveToSqlFile = ini.ReadString(section, "SaveToSqlFile", "");
  SqlToSqlEncoding = ini.ReadString(section, "SqlToSqlEncoding", "");
  // "Fields" is read only when "DestFields" is absent, even if "DestFields" is empty.
  const char* key = ini.ValueExists(section, "DestFields") ? "DestFields" : "Fields";
  ParseDestFields(ini.ReadString(section, key, ""), "key \"" + std::string(key) + "\" in " + where);
}

bool TTableDestOptions::SameAs(const TDataConvertModel& other) const {
  const auto* o = dynamic_cast<const TTableDestOptions*>(&other);
  // An empty write mode is saved, and so stands, as "Replace".
  auto mode = [](const std::string& m) { return m.empty() ? std::string("Replace") : m; };
  return o && SchemaName == o->SchemaName && TableName == o->TableName && mode(LoadType) == mode(o->LoadType) &&
         UpdateKey == o->UpdateKey && SaveToSqlFile == o->SaveToSqlFile && SqlToSqlEncoding == o->SqlToSqlEncoding &&
         SameFields(*o);
}

bool TDestOptions::SameFields(const TDestOptions& o) const {
  if (!(DestFieldNames == o.DestFieldNames)) return false;
  // Formats and NULLIF texts by field, whatever order they were set in.
  for (const std::string& f : DestFieldNames)
    if (DateFormats.Value(f) != o.DateFormats.Value(f) || NullIfTexts.Value(f) != o.NullIfTexts.Value(f)) return false;
  // Equal counts rule out extra formats or NULLIF texts for fields that are not listed.
  return DateFormats.Count() == o.DateFormats.Count() && NullIfTexts.Count() == o.NullIfTexts.Count();
}

std::string TTableDestOptions::Describe() const {
  std::string s = TDestOptions::Describe() + ", LoadType: " + LoadType;
  if (!UpdateKey.empty()) s += ", UpdateKey: " + UpdateKey;
  if (!SaveToSqlFile.empty()) s += ", SaveToSqlFile: " + SaveToSqlFile;
  return s;
}

TDBTableStruct& TTableDestOptions::TableStruct() {
  // Made on first use and bound to the published target factory, so this raises Error when none is
  // published.
  if (!tableStruct_) {
    tableStruct_ = std::make_unique<TDBTableStruct>();
    tableStruct_->SetObjectFactory(&DestDBObjectFactory());
  }
  return *tableStruct_;
}

std::string TTableDestOptions::EffectiveSchema() const {
  // A blank schema means the dictionary's default schema; a non-blank one is returned untrimmed.
  if (!Trim(SchemaName).empty()) return SchemaName;
  return DestDBObjectFactory().GetDictionary().GetDefaultSchema();
}

void TTableDestOptions::FillTableStruct() {
  // Without a table name the structure is left as it was, unread.
  if (Trim(TableName).empty()) return;
  TDBTableStruct& s = TableStruct();
  s.Clear();
  s.SchemaName = EffectiveSchema();
  s.TableName = Trim(TableName);
  if (!LoadType.empty()) s.LoadType = LoadType;
  s.UpdateKey = UpdateKey;
  s.FillStruct();
  // With no listed fields the structure keeps every field of the table, and the session's formats
  // and NULLIF texts are not copied in.
  if (!DestFieldNames.Empty()) {
    // Every listed field is checked before SetSelectedFieldNames, so a missing one raises before
    // any selection is made.
    for (const std::string& f : DestFieldNames)
      if (s.FieldNames.IndexOf(f) < 0)
        throw Error("Target table " + s.TableName + " has no field \"" + f + "\" (listed in the session's target fields)");
    s.SetSelectedFieldNames(DestFieldNames);
    s.DateFormats = DateFormats;
    s.NullIfTexts = NullIfTexts;
  }
}

void TTableDestOptions::CreateWriters() {
  if (!dbWriter_) dbWriter_ = DestConvertObjectFactory().NewWriter();
  if (!sqlWriter_) sqlWriter_ = std::make_unique<TSqlWriter>();
}

void TTableDestOptions::FreeWriters() {
  // The pointer is cleared first, so it never points into a writer freed by the next two lines.
  writer_ = nullptr;
  dbWriter_.reset();
  sqlWriter_.reset();
}

void TTableDestOptions::ConfigWriter() {
  TDBTableStruct& s = TableStruct();
  // A blank SQL file name means the database writer; the SQL writer gets its file name as given,
  // untrimmed.
  if (!Trim(SaveToSqlFile).empty()) {
    if (!sqlWriter_) sqlWriter_ = std::make_unique<TSqlWriter>();
    sqlWriter_->SetFileName(SaveToSqlFile);
    sqlWriter_->SetEncoding(SqlToSqlEncoding);
    // Both writers receive a pointer to the structure owned here, which lives as long as these
    // options.
    sqlWriter_->SetTableStruct(&s);
    writer_ = sqlWriter_.get();
  } else {
    if (!dbWriter_) dbWriter_ = DestConvertObjectFactory().NewWriter();
    dbWriter_->SetTableStruct(&s);
    writer_ = dbWriter_.get();
    // The warning is asked for only when rows will be written to a named table.
    if (WritesData() && !Trim(s.TableName).empty()) {
      // Said once per item, before its rows are written (a table without a primary key on a
      // Galera cluster, say).
      const std::string warning = DestDBObjectFactory().GetDictionary().GetWriteTargetWarning(s.SchemaName, s.TableName);
      if (!warning.empty()) TLog::Global().Info(warning);
    }
  }
}

std::string TTableDestOptions::ItemCaption() const {
  std::string db;
  try {
    db = DestDBObjectFactory().GetDictionary().GetDatabaseName();
  } catch (const Error&) {
    // No target database published: the caption names the table only.
  }
  // Example: schema "S", table "T" and database "D" give "DB: D, Table: S.T"; a blank schema gives
  // "DB: D, Table: T".
  return "DB: " + db + ", Table: " + (Trim(SchemaName).empty() ? "" : SchemaName + ".") + TableName;
}

std::string TTableDestOptions::ItemName() const { return Trim(TableName); }

void TTableDestOptions::FillDefaultFields() {
  ClearFields();
  // Before the structure is first made, the field list stays empty.
  if (!tableStruct_) return;
  // Passed as from a file, so the "auto detect" format is kept for every field, date or not.
  for (const std::string& f : tableStruct_->FieldNames) AddField(f, "auto detect", "", true);
}

bool TTableDestOptions::AcceptsFormat(const std::string& fieldName) const {
  // A field the structure does not know, or no structure yet, keeps no format.
  if (!tableStruct_ || !tableStruct_->FieldType(fieldName)) return false;
  TTableDateFormatMatcher matcher(*tableStruct_);
  return matcher.IsEnabled() && matcher.IsDateField(fieldName);
}

}  // namespace veltrastor
