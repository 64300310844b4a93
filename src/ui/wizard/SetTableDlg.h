// The "Target" page of the one-table wizards: the target database's "Schema" (hidden where it
// has none) and "Table" lists, "Create New Table" (the create-table dialog with the columns
// mapped from the source) and "Refresh Tables", the write mode ("Load Type ") with its
// "Update Key" (shown for "Update" and "Upsert"), and the "Columns Map" grid with "Select All"
// and "Select None". A new source fills the grid again and selects the table named like it;
// a new table reads its fields, its key candidates and maps the columns automatically.
// "Next" checks the table and the write mode, then the map (each included column has a field
// of its own, the update key is mapped, a chosen date format reads the sample). Edits the
// session's TTableDestOptions and the selection of its source options. GUI thread.
#pragma once

#include "session/WizardRules.h"
#include "ui/wizard/SessionPageDlg.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace veltrastor {
class TSourceOptions;
class TTableDestOptions;
}  // namespace veltrastor

namespace veltrastor::ui {

class TFieldMapGrid;

class TSetTableDlg : public TSessionPageDlg {
  Q_OBJECT
 public:
  explicit TSetTableDlg(QWidget* parent = nullptr);

  void Bind(TConvertSession& session) override;
  void LoadSessionOptions() override;
  void SaveSessionOptions() override;
  bool Validate() override;
  // The source's sample was read again: the grid is refilled and the same-named table chosen.
  void SourceChanged() override;

  // "Create New Table": true when a table was created (it is then chosen).
  bool CreateNewTable();
  void RefreshTables();

  QComboBox* SchemaBox() const { return schema_; }
  QComboBox* TableBox() const { return table_; }
  QComboBox* LoadTypeBox() const { return loadType_; }
  QComboBox* UpdateKeyBox() const { return updateKey_; }
  TFieldMapGrid* FieldGrid() const { return grid_; }
  QPushButton* NewTableButton() const { return newTable_; }

 private:
  TDestTablePage Page() const;
  void FillSchemas();
  void FillTables(const std::string& select);
  // The chosen table: its structure, key candidates, the grid's fields; with `autoMap` the rows
  // are mapped again.
  void TableChanged(bool autoMap);
  // Reads the whole target table's structure (the listed fields kept); false with a message.
  bool ReadTargetStructure();
  void ShowUpdateKey();
  void FillGrid(std::vector<TFieldMapRow> rows);

  QLabel* schemaLabel_;
  QComboBox* schema_;
  QComboBox* table_;
  QPushButton* newTable_;
  QPushButton* refresh_;
  QComboBox* loadType_;
  QLabel* updateKeyLabel_;
  QComboBox* updateKey_;
  TFieldMapGrid* grid_;
  QPushButton* selectAll_;
  QPushButton* selectNone_;
  TSourceOptions* source_ = nullptr;
  TTableDestOptions* dest_ = nullptr;
  StringList tables_;
};

}  // namespace veltrastor::ui
