/*
 * Builds a table creator for a factory's database kind, wires it with a helper and the dictionary
 * into a TCreateTableCommand, and shows the create-table dialog either for a source's mapped
 * structure or for a new, empty table. The creator, helper and command are locals of each entry
 * function, so the command's borrowed pointers stay valid until it is destroyed at that function's
 * end. SetTableCreator must come before either Show call, which throw Error otherwise.
 * CreateTableUnavailableReason probes a kind by building statements for a trial table and returns
 * the exception text.
 */
#include "ui/create/CreateTableCommand.h"

#include <exception>

#include "app/Log.h"
#include "db/DBDictionary.h"
#include "db/DBObjectFactory.h"
#include "platform/Errors.h"
#include "platform/Text.h"
#include "schema/CreateTableForm.h"
#include "schema/TableCreator.h"
#include "schema/TableStruct.h"
#include "schema/TypeMapper.h"
#include "session/DBConvertObjectFactory.h"
#include "session/SourceOptions.h"
#include "ui/create/CreateTableDlg.h"

namespace veltrastor::ui {

TCreateTableCommand::TCreateTableCommand(QWidget* parent) : dialog_(std::make_unique<TCreateTableDlg>(parent)) {}

// Defaulted here, where TCreateTableDlg is a complete type, so the unique_ptr can delete the
// dialog.
TCreateTableCommand::~TCreateTableCommand() = default;

// Kept here and passed on; the dialog fills and shows its schema box from it.
void TCreateTableCommand::SetDictionary(TDBDictionary* dictionary) {
  dictionary_ = dictionary;
  dialog_->SetDictionary(dictionary);
}

// The dialog builds its form from the creator and hides the grid columns the creator does not
// support, so this must come before any Load call on the dialog.
void TCreateTableCommand::SetTableCreator(TTableCreator* creator) {
  creator_ = creator;
  dialog_->SetTableCreator(creator);
}

void TCreateTableCommand::SetHelper(TTableCreateHelper* helper) { helper_ = helper; }

// exec blocks until the dialog closes; Created reports whether OK created the table during that
// run.
bool TCreateTableCommand::ShowForDescription(TTableInfo& description) {
  if (!creator_) throw Error("TCreateTableCommand.ShowForDescription: no table creator set");
  dialog_->LoadDescription(description);
  dialog_->exec();
  return dialog_->Created();
}

// Without a helper, the dialog opens with an empty name and no columns. Mapped types take
// precedence; names alone produce a made-up list of the creator's default type.
bool TCreateTableCommand::ShowForColumnList() {
  if (!creator_) throw Error("TCreateTableCommand.ShowForColumnList: no table creator set");
  StringList columns;
  std::string proposed;
  if (helper_) {
    proposed = helper_->DestTableName;
    columns = helper_->ColumnTypes();
    if (columns.Empty() && !helper_->ProposedColumnNames().Empty())
      columns = MadeUpColumnList(helper_->ProposedColumnNames(), creator_->DefaultType());
  }
  // The dialog cleans the proposed name through the creator unless it is view-only.
  dialog_->SetTableName(proposed);
  dialog_->LoadColumnList(columns);
  dialog_->exec();
  return dialog_->Created();
}

std::string TCreateTableCommand::GetTableName() const { return Trim(dialog_->GetTableName()); }

std::string TCreateTableCommand::GetSchemaName() const { return dialog_->GetSchemaName(); }

namespace {

// The factory's SQL executor is the one that later runs the CREATE statements, so the factory must
// outlive the creator.
std::unique_ptr<TTableCreator> CreatorFor(TDBObjectFactory& factory) {
  std::unique_ptr<TTableCreator> creator = CreateTableCreator(factory.GetDBKind());
  creator->SetSqlExecutor(&factory.GetSqlExecutor());
  return creator;
}

}  // namespace

bool CreateDestTableWithDialog(QWidget* parent, TSourceOptions& source, TDBObjectFactory& target,
                               const std::string& schema, std::string& createdTable) {
  // Cleared first, so a cancelled or failed dialog leaves it empty.
  createdTable.clear();
  const std::string kind = target.GetDBKind();
  std::unique_ptr<TTableCreator> creator = CreatorFor(target);
  TTableCreateHelper helper;
  TCreateTableCommand command(parent);
  command.SetTableCreator(creator.get());
  command.SetHelper(&helper);
  command.SetDictionary(&target.GetDictionary());
  // This runs after SetDictionary has filled the schema box. A schema that is not in the list
  // leaves none chosen, because findText gives -1.
  command.Dialog().ChooseSchema(schema);
  bool created = false;
  if (auto* table = dynamic_cast<TTableSourceOptions*>(&source)) {
    // A table: its description from the source catalogue, mapped to the target kind.
    TTableInfoMapper mapper;
    // The source side is read from its effective schema and trimmed name. The target gets the
    // dialog's schema and the same trimmed name.
    std::unique_ptr<TTableInfo> info = mapper.Map(SourceDBObjectFactory(), table->EffectiveSchema(),
                                                  Trim(table->TableName), kind, schema, Trim(table->TableName));
    created = command.ShowForDescription(*info);
  } else {
    // A query: its result columns' field types mapped; names only when it has no types.
    TTableStruct& structure = source.TableStruct();
    // The structure is read only when no field names are selected yet, so a structure that was
    // already read is not read again.
    if (structure.SelectedFieldNames.Empty()) source.FillTableStruct();
    helper.MapFieldTypes(structure.GetFieldTypeNames(), structure.FieldSizes, kind);
    helper.ProposedColumnNames() = source.SelectedColumnNameList();
    helper.SourceTableName = source.ItemName();
    helper.DestTableName = source.ItemName();
    created = command.ShowForColumnList();
  }
  if (created) createdTable = command.GetTableName();
  return created;
}

bool CreateNewTableWithDialog(QWidget* parent, TDBObjectFactory& factory, std::string& createdTable,
                              const StringList* schemas, const std::string& schema) {
  createdTable.clear();
  std::unique_ptr<TTableCreator> creator = CreatorFor(factory);
  TTableCreateHelper helper;
  TCreateTableCommand command(parent);
  command.SetTableCreator(creator.get());
  command.SetHelper(&helper);
  // Schemas the tree already read are used as given. Otherwise the dictionary is asked for them.
  if (schemas) {
    command.Dialog().SetSchemas(*schemas, schema);
  } else {
    command.SetDictionary(&factory.GetDictionary());
  }
  const bool created = command.ShowForColumnList();
  if (created) createdTable = command.GetTableName();
  return created;
}

std::string CreateTableUnavailableReason(TDBObjectFactory& factory) {
  try {
    std::unique_ptr<TTableCreator> creator = CreateTableCreator(factory.GetDBKind());
    // A trial build of a one-column table: a kind that cannot create tables says so.
    TTableInfo trial;
    trial.FieldNames.Add("c");
    creator->SetTableInfo(&trial);
    creator->BuildStatements();
    creator->SetTableInfo(nullptr);
    // An empty string means the kind built its statements for the trial table.
    return "";
  } catch (const std::exception& e) {
    // The trial table has no name: its place in the message goes.
    return ReplaceAll(e.what(), "  ", " ");
  }
}

}  // namespace veltrastor::ui
