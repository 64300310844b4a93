// The options of one source item of a session: the selected columns in target order, the
// column names the source returned, a sample of its first rows, and the reader and working
// table structure of the item. TTableSourceOptions reads one table of the source database,
// TQuerySourceOptions one SQL query on it. The options own their reader, table structure and
// column adapter; the database objects come from the application's published factories.
// One thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/DateFormatParser.h"
#include "io/readers/FilterDataReader.h"
#include "platform/StringList.h"
#include "session/DataConvertModel.h"

namespace veltrastor {

class TDataReader;
class TDBReader;
class TDBTableStruct;
class TDBHelper;
class TTableStruct;

// A column selection: origin column indexes and the parallel names.
struct TColumnSelection {
  std::vector<int> Columns;
  StringList Names;
  friend bool operator==(const TColumnSelection&, const TColumnSelection&) = default;
};

class TSourceOptions : public TDataConvertModel {
 public:
  TSourceOptions();
  ~TSourceOptions() override;

  std::string SetType = "SetType1To1";
  std::string ItemNameText;     // the table name, or "Data" for a query
  std::string ItemDisplayName;
  bool MapColumns = false;
  std::vector<int> Columns;          // selected origin column indexes, 0-based, in target order
  StringList SelectedColumnNames;    // parallel to Columns
  StringList OriginColumnNames;      // every column the source returned

  // Keys "Columns" (indexes + 1 joined by "|"), "SelectedColumnNames", "MapColumns". The
  // selection saved and compared is the stored one (StoredSelection).
  void SaveToIni(TMyIniFile& ini, const std::string& section) const override;
  void LoadFromIni(const TMyIniFile& ini, const std::string& section) override;
  bool SameAs(const TDataConvertModel& other) const override;
  // The sample of the source (ReadSourceSample).
  void Refresh() override { ReadSourceSample(); }
  // The base text + CR LF + "Source:" + the item caption.
  std::string Describe() const override;

  // Reads up to 10 rows of the source for the sample and records the origin column names.
  virtual void ReadSourceSample();
  // A database table structure on the source database.
  virtual std::unique_ptr<TTableStruct> CreateTableStruct();
  // The reader of the run: the item's reader, or a column adapter over it when the selection
  // is not the whole source in source order.
  virtual TDataReader& GetDataReader();
  virtual std::unique_ptr<TDataReader> CreateDataReader() = 0;
  virtual void ConfigDataReader() = 0;
  virtual void PrepareDataReader() { ConfigDataReader(); }
  virtual void FillTableStruct() = 0;
  virtual StringList SelectedColumnNameList() const { return SelectedColumnNames; }
  // A selected index beyond the origin columns empties the whole selection.
  virtual void DropInvalidColumns();
  virtual bool UsesColumnNames() const { return true; }
  virtual void BeforePrepare() {}
  // Position among the origin column names (any case), or -1.
  virtual int IndexOfColumn(const std::string& name) const;
  virtual void RefreshTableStruct() { FillTableStruct(); }
  virtual std::string ItemCaption() const = 0;
  virtual std::string ItemName() const { return ItemNameText; }
  virtual void SetItemName(const std::string& name);

  // Before a run: sample, selection checked and completed, structure, reader configured.
  void PrepareConvert();
  // Requires: a prior ReadSourceSample or PrepareConvert.
  TTableStruct& TableStruct();
  const TSampleRows& SampleRows() const { return sampleRows_; }
  // The item's own reader (made on first use).
  TDataReader& Reader();
  // Selects every origin column in origin order.
  void SelectAllColumns();
  // True when the selection is the whole source in source order.
  bool SelectsWholeSource() const;
  // Raises, naming the table and the column, when a selected name is not a source column.
  void CheckSelectedColumns() const;

  // The selection a run works with is derived from the stored one: preparing an item fills
  // an empty selection, names columns chosen by number, drops a selection that does not fit
  // the table; a set of tables applies each table's field map. Those changes are recorded, so
  // that the next item of a set starts again from what the session holds.
  TColumnSelection Selection() const { return {Columns, SelectedColumnNames}; }
  void SetSelection(const TColumnSelection& selection);
  // Records that the run changed the selection from `before` to the current one.
  void NoteRunChange(const TColumnSelection& before);
  // The selection the run's changes started from; the current one when there were none or
  // the selection was changed by someone else since.
  TColumnSelection StoredSelection() const;
  // Puts the stored selection back and forgets the run's changes.
  void RestoreStoredSelection();

 protected:
  std::unique_ptr<TDataReader> reader_;
  std::unique_ptr<TTableStruct> tableStruct_;
  TPartColumnDataReaderAdapter adapter_;
  TSampleRows sampleRows_;

 private:
  void PrepareSelection();

  std::optional<TColumnSelection> runBase_, runLast_;
};

// One table of the source database. Keys, besides the base keys: "SourceSchema" (read also as
// "Schema"), "ShowViews", "SourceTable" (read also as "Table").
class TTableSourceOptions : public TSourceOptions {
 public:
  TTableSourceOptions();
  ~TTableSourceOptions() override;

  std::string SchemaName;  // empty: the source dictionary's current schema
  bool ShowViews = false;
  std::string TableName;

  void SaveToIni(TMyIniFile& ini, const std::string& section) const override;
  void LoadFromIni(const TMyIniFile& ini, const std::string& section) override;
  bool SameAs(const TDataConvertModel& other) const override;
  std::string Describe() const override;

  std::unique_ptr<TDataReader> CreateDataReader() override;
  // The reader itself: its statement selects the chosen columns (SelectSql).
  TDataReader& GetDataReader() override;
  void PrepareDataReader() override;
  void ConfigDataReader() override;
  void FillTableStruct() override;
  std::string ItemCaption() const override;
  std::string ItemName() const override;
  void SetItemName(const std::string& name) override;

  // "select " + the quoted selected names + " from " + the qualified table name.
  std::string SelectSql() const;
  // The schema used for names: SchemaName, else the dictionary's current schema; empty where
  // the database has no schemas.
  std::string EffectiveSchema() const;
  std::string QualifiedTableName() const;

 private:
  TDBReader& DBReader();
  TDBHelper& Helper() const;
  mutable std::unique_ptr<TDBHelper> helper_;
};

// An SQL query on the source database. Key "Sql": the text with its line breaks encoded.
class TQuerySourceOptions : public TSourceOptions {
 public:
  TQuerySourceOptions();

  std::string Sql;

  void SaveToIni(TMyIniFile& ini, const std::string& section) const override;
  void LoadFromIni(const TMyIniFile& ini, const std::string& section) override;
  bool SameAs(const TDataConvertModel& other) const override;

  // A script may prepare its rows with statements before the query that gives them
  // ("create table tt as ...; select * from tt"). Those run once per item: before the item's
  // sample, or already for the sample of the load when no item has claimed it since (and the
  // text is unchanged); the reader of the run gets the last statement only.
  void ReadSourceSample() override;
  void BeforePrepare() override;
  std::unique_ptr<TDataReader> CreateDataReader() override;
  void ConfigDataReader() override;
  void FillTableStruct() override;
  // The SQL when shorter than 85 characters, else its first 80 and " ...".
  std::string ItemCaption() const override;
  std::string ItemName() const override { return "Data"; }
  void SetItemName(const std::string&) override {}
  // The trimmed query without one trailing ";".
  std::string RunSql() const;
  // The statements of the script before the last one, and the last one (which gives the
  // rows), split as the source database reads scripts.
  std::vector<std::string> PreparatoryStatements() const;
  std::string RowsSql() const;

 private:
  void RunPreparatoryStatements();

  bool prepared_ = false;       // the preparatory statements of preparedSql_ ran, for no item yet
  std::string preparedSql_;
  bool claimedForItem_ = false;  // BeforePrepare ran them for the item being prepared
};

// Text helpers shared by the option classes: "|"-joined lists; the whole text is trimmed,
// the pieces are not.
std::vector<std::string> SplitBar(const std::string& text);
std::string JoinBar(const std::vector<std::string>& items);

// A name or format inside a composite session value ("|" between entries, ";" inside one):
// ";" is written "%3B", "|" "%7C", and a "%" that would read as one of the three codes
// "%25", so that any name round-trips while texts without those characters stay as they are
// (and older files read as before).
std::string EscapeMapPart(std::string_view part);
std::string UnescapeMapPart(std::string_view part);

}  // namespace veltrastor
