// The "Map" page of the "Tables To Tables" wizard: the item grid "grdTables", one row per
// chosen source table, with "Source Item" (its "..." button shows the table's rows in the
// data viewer), "Destination Item" (the target schema's tables, then "To Be Created"),
// "Fields" (the Map Fields dialog of the row) and the hidden "Include", "Result" and "Rows"
// columns. A new source set rebuilds the rows and matches each to the table named like it; a
// new target schema lists its tables and matches again; every row into an existing table gets
// its field map generated (also when the user chooses its table). "Create Table" designs a
// table for the current row from its source table (the create-table dialog) and chooses it.
// "Next" checks that each ticked row has a table and a complete field map. After a run, rows
// that read "To Be Created" show the table made for them. Edits the session's item map
// entries and field maps. GUI thread.
#pragma once

#include <memory>
#include <vector>

#include "session/ItemMapRules.h"
#include "ui/wizard/SessionPageDlg.h"

class QComboBox;
class QPushButton;
class QToolButton;

namespace veltrastor {
class TNItemDestSetOptions;
class TNItemSourceSetOptions;
class TNToNItemMapOptions;
}  // namespace veltrastor

namespace veltrastor::ui {

class TMapFieldsDlg;

class TItemMapDlg : public TSessionPageDlg {
  Q_OBJECT
 public:
  enum Column { ColInclude = 0, ColSource, ColDest, ColFields, ColResult, ColRows, ColCount };

  explicit TItemMapDlg(QWidget* parent = nullptr);
  ~TItemMapDlg() override;

  void Bind(TConvertSession& session) override;
  void LoadSessionOptions() override;
  void SaveSessionOptions() override;
  bool Validate() override;
  // The chosen source tables changed: new rows, matched, their field maps generated.
  void SourceChanged() override;
  // The target schema changed: its tables listed, the rows matched again, field maps generated.
  void DestChanged();
  // After a run: rows that read "To Be Created" show the table created for them.
  void AfterRun();

  // "Fields" of a row: the Map Fields dialog (or the message for a row without a table); true
  // when "OK" stored a field map.
  bool EditFields(int row);
  // "..." of a row's source item: the data viewer on the source table (the destination table
  // with `destination`).
  void ViewData(int row, bool destination = false);
  // "Create Table" for a row: true when a table was created and chosen.
  bool CreateTable(int row);
  // Chooses `name` in the row's "Destination Item" as the user would.
  void ChooseDestination(int row, const std::string& name);

  QTableWidget* ItemGrid() const { return grid_; }
  QComboBox* DestinationBox(int row) const;
  QToolButton* SourceButton(int row) const;
  QToolButton* FieldsButton(int row) const;
  QPushButton* CreateTableButton() const { return createTable_; }
  TMapFieldsDlg* MapFieldsDialog() const { return mapFields_.get(); }
  const std::vector<TItemMapRow>& Rows() const { return rows_; }
  const StringList& Destinations() const { return destinations_; }

 private:
  void ReadDestinations();
  void FillGrid();
  void MatchAndGenerate();
  // The row's field map generated and stored; false (the reason in `error`) when a table
  // cannot be read.
  bool GenerateFieldMap(size_t row, std::string& error);
  // Every row into an existing table (`onlyMissing`: those without a stored map) gets the
  // automatic field map; the rows that fail are named in one message.
  void RegenerateFieldMaps(bool onlyMissing = false);
  void DestinationChosen(int row);
  StringList& FieldsMaps() const;

  QTableWidget* grid_;
  QPushButton* selectAll_;
  QPushButton* selectNone_;
  QPushButton* createTable_;
  std::unique_ptr<TMapFieldsDlg> mapFields_;
  TNItemSourceSetOptions* sourceSet_ = nullptr;
  TNItemDestSetOptions* destSet_ = nullptr;
  TNToNItemMapOptions* itemMap_ = nullptr;
  std::vector<TItemMapRow> rows_;
  StringList destinations_;
};

}  // namespace veltrastor::ui
