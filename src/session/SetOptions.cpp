/*
 * Holds the source and target "sets": wrappers that give one options object either a single item
 * or a schema-wide list of tables, for N-to-one and N-to-N conversions. The one-item variants pass
 * saving, loading, comparison and refresh straight to the options they own. The N-item variants
 * pair those options with a schema choice (source) or a schema container (target). Before each
 * table runs, they re-aim the shared options at that table with SelectItem. On the target side,
 * SelectItem can create a missing table. It then keeps the create command until
 * RunDeferredStatements builds the indexes.
 */
#include "session/SetOptions.h"

#include "app/Log.h"
#include "db/DBDictionary.h"
#include "db/DBObjectFactory.h"
#include "platform/Errors.h"
#include "platform/MyIniFile.h"
#include "platform/Text.h"
#include "schema/TableCreator.h"
#include "session/DBConvertObjectFactory.h"
#include "session/DestOptions.h"
#include "session/ItemMapOptions.h"
#include "session/SourceOptions.h"

namespace veltrastor {

// Both slash kinds become "_": "a/b\\c" becomes "a_b_c".
std::string CleanTargetTableName(const std::string& name) { return ReplaceAll(ReplaceAll(name, "\\", "_"), "/", "_"); }

// ---------------------------------------------------------------------------------------------
// Source sets

TSourceSetOptions::TSourceSetOptions(std::unique_ptr<TSourceOptions> options) : options_(std::move(options)) {
  // Every set method dereferences options_, so a null value is refused at construction.
  if (!options_) throw Error(ClassName() + ": no source options");
}
TSourceSetOptions::~TSourceSetOptions() = default;

void T1ItemSourceSetOptions::SaveToIni(TMyIniFile& ini, const std::string& section) const {
  options_->SaveToIni(ini, section);
}
void T1ItemSourceSetOptions::LoadFromIni(const TMyIniFile& ini, const std::string& section) {
  options_->LoadFromIni(ini, section);
}
bool T1ItemSourceSetOptions::SameAs(const TDataConvertModel& other) const {
  // Equality requires the same set class, not just options that compare equal.
  const auto* o = dynamic_cast<const T1ItemSourceSetOptions*>(&other);
  return o && options_->SameAs(*o->options_);
}
void T1ItemSourceSetOptions::Refresh() { options_->Refresh(); }
std::string T1ItemSourceSetOptions::Describe() const { return options_->ItemCaption(); }
int T1ItemSourceSetOptions::IndexOfItem(const std::string& name) const {
  // The one item matches, case-insensitively, at index 0. Any other name gives -1.
  return SameText(options_->ItemName(), name) ? 0 : -1;
}

void TSourceItemsOptions::SaveToIni(TMyIniFile& ini, const std::string& section) const {
  // Only "SelectedItems" is written. The other keys are read only when loading files that lack it.
  ini.WriteString(section, "SelectedItems", Items.CommaText());
}

void TSourceItemsOptions::LoadFromIni(const TMyIniFile& ini, const std::string& section) {
  Items.Clear();
  // The first key that yields a non-empty list wins. "TableMaps" is consulted only when all three
  // are empty.
  for (const char* key : {"SelectedItems", "Tables", "Collections"}) {
    Items.SetCommaText(ini.ReadString(section, key, ""));
    if (!Items.Empty()) return;
  }
  std::vector<TItemMapItem> items;
  try {
    items = ParseTableMapsText(ini.ReadString(section, "TableMaps", ""));
  } catch (const FormatError& e) {
    // The parse error is raised again with the section and file name added, so the user can find
    // the faulty line.
    throw FormatError(std::string(e.what()) + " (section [" + section + "] of " + ini.FileName() + ")");
  }
  for (const TItemMapItem& item : items)
    if (item.Include) Items.Add(item.SourceName);
}

bool TSourceItemsOptions::SameAs(const TDataConvertModel& other) const {
  const auto* o = dynamic_cast<const TSourceItemsOptions*>(&other);
  return o && Items == o->Items;
}

void TSchemaChoiceOptions::SaveToIni(TMyIniFile& ini, const std::string& section) const {
  ini.WriteString(section, "SourceSchema", SchemaName);
  ini.WriteBool(section, "ShowViews", ShowViews);
  SourceItems.SaveToIni(ini, section);
}

void TSchemaChoiceOptions::LoadFromIni(const TMyIniFile& ini, const std::string& section) {
  // "SourceSchema" wins. "Schema" is the fallback, and "" is the default when both are absent.
  SchemaName = ini.ReadString(section, "SourceSchema", ini.ReadString(section, "Schema", ""));
  ShowViews = ReadSessionBool(ini, section, "ShowViews", false);
  SourceItems.LoadFromIni(ini, section);
}

bool TSchemaChoiceOptions::SameAs(const TDataConvertModel& other) const {
  const auto* o = dynamic_cast<const TSchemaChoiceOptions*>(&other);
  return o && SchemaName == o->SchemaName && ShowViews == o->ShowViews && SourceItems.SameAs(o->SourceItems);
}

std::string TSchemaChoiceOptions::Describe() const {
  // A source without schemas (a DBF folder) is named by its database, as the target is.
  std::string schema = SchemaName;
  // A failed lookup leaves the schema blank instead of failing the description.
  if (Trim(schema).empty()) {
    try {
      schema = SourceDBObjectFactory().GetDictionary().GetDatabaseName();
    } catch (const Error&) {
      // No source database published: the schema stays blank.
    }
  }
  return "Schema: " + schema + ", Tables: " + SourceItems.Items.CommaText();
}

void TSchemaChoiceOptions::Aim(TTableSourceOptions& options, const std::string& name) const {
  options.SchemaName = SchemaName;
  options.ShowViews = ShowViews;
  options.SetItemName(name);
}

TNItemSourceSetOptions::TNItemSourceSetOptions(std::string setType, std::unique_ptr<TSourceOptions> options,
                                               std::unique_ptr<TSchemaChoiceOptions> choice)
    : TSourceSetOptions(std::move(options)), setType_(std::move(setType)), choice_(std::move(choice)) {
  // options_ was already checked by the base constructor; this checks the choice. The set type is
  // then stamped onto the options.
  if (!choice_) throw Error("TNItemSourceSetOptions: no source choice options");
  options_->SetType = setType_;
}
TNItemSourceSetOptions::~TNItemSourceSetOptions() = default;

TTableSourceOptions& TNItemSourceSetOptions::TableOptions() const {
  auto* t = dynamic_cast<TTableSourceOptions*>(options_.get());
  if (!t) throw Error("TNItemSourceSetOptions: the source options " + options_->ClassName() + " are not table options");
  return *t;
}

void TNItemSourceSetOptions::SaveToIni(TMyIniFile& ini, const std::string& section) const {
  choice_->SaveToIni(ini, section);
  // The choice and the options share one section, so their keys must not clash.
  options_->SaveToIni(ini, section);
}

void TNItemSourceSetOptions::LoadFromIni(const TMyIniFile& ini, const std::string& section) {
  choice_->LoadFromIni(ini, section);
  // Column options are read for N-to-one, and for N-to-N only when the file has "MapColumns". The
  // options are then aimed at the first chosen table.
  if (setType_ == "SetTypeNTo1" || ini.ValueExists(section, "MapColumns")) options_->LoadFromIni(ini, section);
  if (!choice_->SourceItems.Items.Empty()) choice_->Aim(TableOptions(), choice_->SourceItems.Items[0]);
}

bool TNItemSourceSetOptions::SameAs(const TDataConvertModel& other) const {
  const auto* o = dynamic_cast<const TNItemSourceSetOptions*>(&other);
  // The table the options point at follows the choice; the column selection is the set's own.
  return o && setType_ == o->setType_ && choice_->SameAs(*o->choice_) &&
         options_->TSourceOptions::SameAs(*o->options_);
}

void TNItemSourceSetOptions::Refresh() {
  // Nothing is refreshed while no table is chosen, since the options point at no table yet.
  if (!choice_->SourceItems.Items.Empty()) options_->Refresh();
}

std::string TNItemSourceSetOptions::Describe() const { return choice_->Describe(); }

void TNItemSourceSetOptions::SelectItem(int index) {
  // The valid range is 0 to ItemCount() - 1. For example, index 3 in a set of 3 tables throws.
  if (index < 0 || index >= ItemCount())
    throw Error("TNItemSourceSetOptions.SelectItem(" + IntToStr(index) + "): the set has " + IntToStr(ItemCount()) +
                " tables");
  // Every table starts from the session's selection, whatever the previous table made of it.
  options_->RestoreStoredSelection();
  choice_->Aim(TableOptions(), choice_->SourceItems.Items[static_cast<size_t>(index)]);
  // For N-to-N without column mapping, the column selection is cleared. A non-empty previous
  // selection is recorded through NoteRunChange.
  if (setType_ == "SetTypeNToN" && !options_->MapColumns) {
    const TColumnSelection before = options_->Selection();
    options_->SetSelection({});
    if (!(before == TColumnSelection{})) options_->NoteRunChange(before);
  }
  // The refresh comes last, after the table and selection are set.
  options_->Refresh();
}

int TNItemSourceSetOptions::IndexOfItem(const std::string& name) const { return choice_->SourceItems.Items.IndexOf(name); }

// ---------------------------------------------------------------------------------------------
// Target sets

TDestSetOptions::TDestSetOptions(std::unique_ptr<TDestOptions> options) : options_(std::move(options)) {
  if (!options_) throw Error(ClassName() + ": no target options");
}
TDestSetOptions::~TDestSetOptions() = default;

void T1ItemDestSetOptions::SaveToIni(TMyIniFile& ini, const std::string& section) const {
  options_->SaveToIni(ini, section);
}
void T1ItemDestSetOptions::LoadFromIni(const TMyIniFile& ini, const std::string& section) {
  options_->LoadFromIni(ini, section);
}
bool T1ItemDestSetOptions::SameAs(const TDataConvertModel& other) const {
  const auto* o = dynamic_cast<const T1ItemDestSetOptions*>(&other);
  return o && options_->SameAs(*o->options_);
}
void T1ItemDestSetOptions::Refresh() { options_->Refresh(); }
// A table target with a blank name describes as "", not as a caption.
std::string T1ItemDestSetOptions::Describe() const {
  auto* t = dynamic_cast<TTableDestOptions*>(options_.get());
  if (t && Trim(t->TableName).empty()) return "";
  return options_->ItemCaption();
}

void TDestBatchDBOptions::SaveToIni(TMyIniFile& ini, const std::string& section) const {
  ini.WriteString(section, "LoadType", LoadType);
}

void TDestBatchDBOptions::LoadFromIni(const TMyIniFile& ini, const std::string& section) {
  // A blank value means "Append". "0" and "1" map to Replace and Append, and names match in any
  // case, so "replace" is stored as "Replace". Any other value throws.
  std::string v = Trim(ini.ReadString(section, "LoadType", ""));
  if (v.empty()) v = "Append";
  if (v == "0") LoadType = "Replace";
  else if (v == "1") LoadType = "Append";
  else if (SameText(v, "Replace")) LoadType = "Replace";
  else if (SameText(v, "Append")) LoadType = "Append";
  else if (SameText(v, "Struct Only")) LoadType = "Struct Only";
  else
    throw FormatError("TDestBatchDBOptions.LoadFromFile: unknown \"LoadType\" value \"" + v + "\" in section [" + section +
                      "] of " + ini.FileName() + " (Replace, Append or Struct Only)");
}

bool TDestBatchDBOptions::SameAs(const TDataConvertModel& other) const {
  const auto* o = dynamic_cast<const TDestBatchDBOptions*>(&other);
  return o && LoadType == o->LoadType;
}

void TSchemaContainOptions::SaveToIni(TMyIniFile& ini, const std::string& section) const {
  ini.WriteString(section, "DestSchema", SchemaName);
  Batch.SaveToIni(ini, section);
}

void TSchemaContainOptions::LoadFromIni(const TMyIniFile& ini, const std::string& section) {
  // "DestSchema" wins, and "Schema" is the fallback, as on the source side.
  SchemaName = ini.ReadString(section, "DestSchema", ini.ReadString(section, "Schema", ""));
  Batch.LoadFromIni(ini, section);
}

bool TSchemaContainOptions::SameAs(const TDataConvertModel& other) const {
  const auto* o = dynamic_cast<const TSchemaContainOptions*>(&other);
  return o && SchemaName == o->SchemaName && Batch.SameAs(o->Batch);
}

std::string TSchemaContainOptions::Describe() const { return "Schema: " + TargetCaption() + ", LoadType: " + Batch.LoadType; }

std::string TSchemaContainOptions::EffectiveSchema() const {
  // A blank schema falls back to the target database's default schema.
  if (!Trim(SchemaName).empty()) return SchemaName;
  return DestDBObjectFactory().GetDictionary().GetDefaultSchema();
}

void TSchemaContainOptions::RefreshTableNames() {
  // This cache is what TableMissing reads, so it must be refreshed before the check.
  tableNames_ = DestDBObjectFactory().GetDictionary().GetTableNames(EffectiveSchema());
}

bool TSchemaContainOptions::TableMissing(const std::string& name) const { return tableNames_.IndexOf(name) < 0; }

std::string TSchemaContainOptions::TargetCaption() const {
  // Unlike EffectiveSchema, this never fails for lack of a target database: it returns "" instead.
  if (!Trim(SchemaName).empty()) return SchemaName;
  try {
    return DestDBObjectFactory().GetDictionary().GetDatabaseName();
  } catch (const Error&) {
    return "";
  }
}

TNItemDestSetOptions::TNItemDestSetOptions(std::unique_ptr<TDestOptions> options,
                                           std::unique_ptr<TSchemaContainOptions> container)
    : TDestSetOptions(std::move(options)), container_(std::move(container)) {
  if (!container_) throw Error("TNItemDestSetOptions: no target container options");
}
TNItemDestSetOptions::~TNItemDestSetOptions() = default;

TTableDestOptions& TNItemDestSetOptions::TableOptions() const {
  auto* t = dynamic_cast<TTableDestOptions*>(options_.get());
  if (!t) throw Error("TNItemDestSetOptions: the target options " + options_->ClassName() + " are not table options");
  return *t;
}

void TNItemDestSetOptions::SaveToIni(TMyIniFile& ini, const std::string& section) const {
  // Only the container is saved. The per-table options are rebuilt by AimTarget for each item.
  container_->SaveToIni(ini, section);
}
void TNItemDestSetOptions::LoadFromIni(const TMyIniFile& ini, const std::string& section) {
  container_->LoadFromIni(ini, section);
}
bool TNItemDestSetOptions::SameAs(const TDataConvertModel& other) const {
  const auto* o = dynamic_cast<const TNItemDestSetOptions*>(&other);
  return o && container_->SameAs(*o->container_);
}
std::string TNItemDestSetOptions::Describe() const { return container_->Describe(); }

bool TNItemDestSetOptions::SelectItem(const std::string& targetName, TSourceOptions& source) {
  std::string name = CleanTargetTableName(targetName);
  bool created = false;
  // Both the error and any pending create from the previous item are discarded first.
  lastCreateError_.clear();
  pendingCreate_.reset();
  // The names are read again for each item, so tables created for earlier items count as present.
  container_->RefreshTableNames();
  if (container_->TableMissing(name)) {
    // A table that cannot be created fails the item here, with the reason: going on would
    // only fail later with "doesn't exist".
    try {
      auto* table = dynamic_cast<TTableSourceOptions*>(&source);
      if (!table)
        throw Error("Target table " + name + " does not exist and can only be created from a source table");
      auto command = std::make_unique<TCreateDestTableCommand>(DestDBObjectFactory());
      // The name returned by CreateFromSource replaces the cleaned one, and the target is aimed at
      // that returned name.
      name = command->CreateFromSource(SourceDBObjectFactory(), table->EffectiveSchema(), table->TableName,
                                       container_->EffectiveSchema(), name);
      // The command is kept so that RunDeferredStatements can add the indexes later.
      pendingCreate_ = std::move(command);
      created = true;
      TLog::Global().Info("Created target table " + name + " for source table " + table->TableName);
    } catch (const std::exception& e) {
      lastCreateError_ = "Can not create target table " + name + " for source table " + source.ItemName() + ": " + e.what();
      TLog::Global().Debug(lastCreateError_);  // the item fails with it
      // Any failure, including a source that is not a table, is logged and raised again as Error
      // with the saved reason.
      throw Error(lastCreateError_);
    }
  }
  AimTarget(name);
  return created;
}

void TNItemDestSetOptions::AimTarget(const std::string& name) {
  TTableDestOptions& t = TableOptions();
  t.SchemaName = container_->SchemaName;
  t.TableName = CleanTargetTableName(name);
  t.LoadType = container_->Batch.LoadType;
  // The update key and the field list are cleared, so nothing carries over from the previous
  // table.
  t.UpdateKey.clear();
  t.ClearFields();
  t.Refresh();
}

void TNItemDestSetOptions::RunDeferredStatements() {
  if (!pendingCreate_) return;
  // The command is moved out first, so a second call finds nothing and returns.
  auto command = std::move(pendingCreate_);
  command->CreateIndexes();
}

}  // namespace veltrastor
