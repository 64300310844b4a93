// The source and target sets of a session. A set keeps one current source or target options
// object and aims it at the item being run: one-item sets ("TableToTable", "QueryToTable" and
// the target of "TableSetToTable") hold a single item; N-item sets hold the chosen source
// tables (TSchemaChoiceOptions) or the target schema (TSchemaContainOptions) and re-aim the
// options item by item, creating missing target tables on the way. Each set owns its options
// objects; the database objects come from the application's published factories. One thread.
#pragma once

#include <memory>
#include <string>

#include "platform/StringList.h"
#include "session/DataConvertModel.h"

namespace veltrastor {

class TCreateDestTableCommand;
class TDestOptions;
class TSourceOptions;
class TTableSourceOptions;
class TTableDestOptions;

class TSourceSetOptions : public TDataConvertModel {
 public:
  explicit TSourceSetOptions(std::unique_ptr<TSourceOptions> options);
  ~TSourceSetOptions() override;

  TSourceOptions& SourceOptions() const { return *options_; }
  virtual int ItemCount() const = 0;
  virtual void SelectItem(int index) = 0;
  // Position of the item among the set's items (any case), or -1.
  virtual int IndexOfItem(const std::string& name) const = 0;

 protected:
  std::unique_ptr<TSourceOptions> options_;
};

// One source item: its keys are the source options' keys.
class T1ItemSourceSetOptions : public TSourceSetOptions {
 public:
  using TSourceSetOptions::TSourceSetOptions;

  void SaveToIni(TMyIniFile& ini, const std::string& section) const override;
  void LoadFromIni(const TMyIniFile& ini, const std::string& section) override;
  bool SameAs(const TDataConvertModel& other) const override;
  void Refresh() override;
  std::string Describe() const override;
  int ItemCount() const override { return 1; }
  void SelectItem(int) override {}
  int IndexOfItem(const std::string& name) const override;
};

// The chosen source tables. Key "SelectedItems": the names as one comma-delimited line; read
// also from "Tables", "Collections" or the included source names of "TableMaps".
class TSourceItemsOptions : public TDataConvertModel {
 public:
  StringList Items;

  void SaveToIni(TMyIniFile& ini, const std::string& section) const override;
  void LoadFromIni(const TMyIniFile& ini, const std::string& section) override;
  bool SameAs(const TDataConvertModel& other) const override;
};

// The source choice of table sets: "SourceSchema" (read also as "Schema"), "ShowViews" and
// the chosen tables.
class TSchemaChoiceOptions : public TDataConvertModel {
 public:
  std::string SchemaName;
  bool ShowViews = false;
  TSourceItemsOptions SourceItems;

  void SaveToIni(TMyIniFile& ini, const std::string& section) const override;
  void LoadFromIni(const TMyIniFile& ini, const std::string& section) override;
  bool SameAs(const TDataConvertModel& other) const override;
  std::string Describe() const override;
  // Aims the table source at the schema and table `name`.
  void Aim(TTableSourceOptions& options, const std::string& name) const;
};

// Several source tables ("SetTypeNTo1" or "SetTypeNToN").
class TNItemSourceSetOptions : public TSourceSetOptions {
 public:
  TNItemSourceSetOptions(std::string setType, std::unique_ptr<TSourceOptions> options,
                         std::unique_ptr<TSchemaChoiceOptions> choice);
  ~TNItemSourceSetOptions() override;

  const std::string& SetType() const { return setType_; }
  TSchemaChoiceOptions& Choice() const { return *choice_; }

  // The choice's keys, then the source options' keys.
  void SaveToIni(TMyIniFile& ini, const std::string& section) const override;
  // The choice; the source options always for "SetTypeNTo1", for "SetTypeNToN" only when the
  // section has "MapColumns"; then the source options are aimed at the first table.
  void LoadFromIni(const TMyIniFile& ini, const std::string& section) override;
  bool SameAs(const TDataConvertModel& other) const override;
  // The sample of the current (after a load: the first) table.
  void Refresh() override;
  std::string Describe() const override;
  int ItemCount() const override { return static_cast<int>(choice_->SourceItems.Items.Count()); }
  // Aims the source options at table `index` and reads its sample. For "SetTypeNToN" without
  // mapped columns the column selection is cleared first (all columns of each table).
  void SelectItem(int index) override;
  int IndexOfItem(const std::string& name) const override;

 private:
  TTableSourceOptions& TableOptions() const;

  std::string setType_;
  std::unique_ptr<TSchemaChoiceOptions> choice_;
};

class TDestSetOptions : public TDataConvertModel {
 public:
  explicit TDestSetOptions(std::unique_ptr<TDestOptions> options);
  ~TDestSetOptions() override;

  TDestOptions& DestOptions() const { return *options_; }

 protected:
  std::unique_ptr<TDestOptions> options_;
};

class T1ItemDestSetOptions : public TDestSetOptions {
 public:
  using TDestSetOptions::TDestSetOptions;

  void SaveToIni(TMyIniFile& ini, const std::string& section) const override;
  void LoadFromIni(const TMyIniFile& ini, const std::string& section) override;
  bool SameAs(const TDataConvertModel& other) const override;
  void Refresh() override;
  std::string Describe() const override;
};

// The write mode of every table of a several-into-several target. Key "LoadType" (text):
// "Replace", "Append" or "Struct Only"; older files' "0" reads as "Replace", "1" as "Append".
class TDestBatchDBOptions : public TDataConvertModel {
 public:
  std::string LoadType = "Replace";

  void SaveToIni(TMyIniFile& ini, const std::string& section) const override;
  void LoadFromIni(const TMyIniFile& ini, const std::string& section) override;
  bool SameAs(const TDataConvertModel& other) const override;
};

// The target container of a several-into-several session: the target schema ("DestSchema",
// read also as "Schema"), the batch write mode, and the table names of that schema.
class TSchemaContainOptions : public TDataConvertModel {
 public:
  std::string SchemaName;
  TDestBatchDBOptions Batch;

  void SaveToIni(TMyIniFile& ini, const std::string& section) const override;
  void LoadFromIni(const TMyIniFile& ini, const std::string& section) override;
  bool SameAs(const TDataConvertModel& other) const override;
  std::string Describe() const override;

  // Reads the table names of the target schema again.
  void RefreshTableNames();
  const StringList& TableNames() const { return tableNames_; }
  // True when `name` is not among the schema's tables (any case).
  bool TableMissing(const std::string& name) const;
  // The target schema, or the connection's database when no schema is set.
  std::string TargetCaption() const;
  // SchemaName, else the target dictionary's current schema.
  std::string EffectiveSchema() const;

 private:
  StringList tableNames_;
};

// Several target tables in one schema.
class TNItemDestSetOptions : public TDestSetOptions {
 public:
  TNItemDestSetOptions(std::unique_ptr<TDestOptions> options, std::unique_ptr<TSchemaContainOptions> container);
  ~TNItemDestSetOptions() override;

  TSchemaContainOptions& Container() const { return *container_; }

  void SaveToIni(TMyIniFile& ini, const std::string& section) const override;
  void LoadFromIni(const TMyIniFile& ini, const std::string& section) override;
  bool SameAs(const TDataConvertModel& other) const override;
  std::string Describe() const override;

  // Prepares the target table `targetName` for the current source item: creates it from the
  // source table when the schema lacks it, then aims the target options at it with the set's
  // write mode and reads its structure. Returns true when the table was created here. A table
  // that cannot be created raises "Can not create target table ..." with the reason (the
  // server's message and the statement), so that its item fails with it.
  bool SelectItem(const std::string& targetName, TSourceOptions& source);
  // Aims the target options at the existing table `name` ("\" and "/" as "_") of the schema
  // with the set's write mode and reads its structure; creates nothing.
  void AimTarget(const std::string& name);
  // Statements of a table created by SelectItem that wait until its rows are in (indexes).
  void RunDeferredStatements();
  // The message of the last failed creation ("" when none).
  const std::string& LastCreateError() const { return lastCreateError_; }

 private:
  TTableDestOptions& TableOptions() const;

  std::unique_ptr<TSchemaContainOptions> container_;
  std::unique_ptr<TCreateDestTableCommand> pendingCreate_;
  std::string lastCreateError_;
};

// "\" and "/" in a target table name become "_".
std::string CleanTargetTableName(const std::string& name);

}  // namespace veltrastor
