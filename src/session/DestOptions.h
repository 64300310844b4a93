// The options of one target item of a session: the target fields in column order with a date
// or number format and a NULLIF text per field, and the writer in use. TTableDestOptions
// writes into one table of the target database (or, with "SaveToSqlFile", into an SQL file);
// it owns the table structure, the database writer and the SQL-file writer. One thread.
#pragma once

#include <memory>
#include <string>

#include "platform/StringList.h"
#include "session/DataConvertModel.h"

namespace veltrastor {

class TDataWriter;
class TDBTableStruct;
class TDBWriter;
class TDateFormatMatcher;
class TSqlWriter;

class TDestOptions : public TDataConvertModel {
 public:
  TDestOptions();
  ~TDestOptions() override;

  StringList DestFieldNames;  // target fields in column order
  StringList DateFormats;     // field=date or number format
  StringList NullIfTexts;     // field=source text written as NULL
  StringList FlagFields;      // always empty in this program

  // Set by the several-into-one item map: the target is prepared before the first item and
  // finished after the last.
  bool SeveralIntoOne = false;
  bool FirstItem = true;
  bool LastItem = true;

  std::string Describe() const override;

  virtual void CreateWriters() {}
  virtual void FreeWriters() {}
  // Makes the writer for the run. Requires: Refresh() before.
  virtual void ConfigWriter() = 0;
  virtual bool WritesData() const { return true; }
  virtual std::string ItemCaption() const = 0;
  virtual std::string ItemName() const = 0;
  virtual void FillDefaultFields() {}

  // The writer in use (null before ConfigWriter).
  TDataWriter* Writer() const { return writer_; }
  // Appends a target field. From the wizard the format is kept only for fields the date
  // format matcher accepts; from a file it is taken as read. A NULLIF text is kept when set.
  void AddField(const std::string& name, const std::string& format, const std::string& nullIf, bool fromFile);
  void ClearFields();
  // The same fields with the same formats and NULLIF texts.
  bool SameFields(const TDestOptions& other) const;
  // Whether a date or number format is kept for the field (the matcher's judgement).
  virtual bool AcceptsFormat(const std::string& fieldName) const;

 protected:
  TDataWriter* writer_ = nullptr;
};

// One table of the target database. Keys: "DestSchema" (read also as "Schema"), "DestTable"
// (read also as "Table"), "LoadType" (0 Append, 1 Replace, 2 Update, 3 Upsert), "UpdateKey"
// (written for Update and Upsert), "SaveToSqlFile", "SqlToSqlEncoding", "DestFields" (read
// also as "Fields"): name;type;format;NULLIF per field, joined by "|".
class TTableDestOptions : public TDestOptions {
 public:
  TTableDestOptions();
  ~TTableDestOptions() override;

  std::string SchemaName;  // empty: the target dictionary's current schema
  std::string TableName;
  std::string LoadType;    // "Append", "Replace", "Update", "Upsert" (or "Struct Only"); empty when not set
  std::string UpdateKey;
  std::string SaveToSqlFile;
  std::string SqlToSqlEncoding;

  void SaveToIni(TMyIniFile& ini, const std::string& section) const override;
  void LoadFromIni(const TMyIniFile& ini, const std::string& section) override;
  bool SameAs(const TDataConvertModel& other) const override;
  // FillTableStruct.
  void Refresh() override { FillTableStruct(); }
  std::string Describe() const override;

  void CreateWriters() override;
  void FreeWriters() override;
  void ConfigWriter() override;
  bool WritesData() const override { return LoadType != "Struct Only"; }
  std::string ItemCaption() const override;
  std::string ItemName() const override;
  // Every field of the table structure with the format "auto detect".
  void FillDefaultFields() override;
  bool AcceptsFormat(const std::string& fieldName) const override;

  // Reads the table's structure from the target database (when a table is named), reduced to
  // the listed fields, with their formats and NULLIF texts. A listed field the table lacks is
  // an error naming the table and the field.
  void FillTableStruct();
  TDBTableStruct& TableStruct();
  std::string EffectiveSchema() const;
  // The "DestFields" text of the current fields.
  std::string DestFieldsText() const;
  // Parses a "DestFields" text into the field lists; `where` names the key and file in errors.
  void ParseDestFields(const std::string& text, const std::string& where);

  // The write modes by their "LoadType" numbers.
  static int LoadTypeNumber(const std::string& mode);  // -1 when not one of the four
  static std::string LoadTypeName(int number);         // "" when not 0..3

 private:
  std::unique_ptr<TDBTableStruct> tableStruct_;
  std::unique_ptr<TDBWriter> dbWriter_;
  std::unique_ptr<TSqlWriter> sqlWriter_;
};

}  // namespace veltrastor
