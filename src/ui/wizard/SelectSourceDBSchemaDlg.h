// The "Open Source" page of the several-tables wizards: the source database's "Schema" (hidden
// where it has none), "Show Views", and the table grid "grdTableList" ("Include", "Table") with
// "Select All" and "Select None". A new schema or "Show Views" lists the tables again, every
// row ticked; loading a session ticks exactly the rows named in its chosen tables (letter case
// counts). "Next" stores the ticked tables, checks them, and reads the first one's sample
// (Apply), so that the pages after it see the chosen set. Edits the session's
// TSchemaChoiceOptions. GUI thread.
#pragma once

#include <vector>

#include "ui/wizard/SessionPageDlg.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace veltrastor {
class TNItemSourceSetOptions;
}

namespace veltrastor::ui {

class TSelectSourceDBSchemaDlg : public TSessionPageDlg {
  Q_OBJECT
 public:
  explicit TSelectSourceDBSchemaDlg(QWidget* parent = nullptr);

  void Bind(TConvertSession& session) override;
  void LoadSessionOptions() override;
  void SaveSessionOptions() override;
  bool Validate() override;
  // After Validate: the first chosen table's sample is read and the page says OptionsChanged.
  // False (with the message) when a chosen table is gone or cannot be read.
  bool Apply();

  QComboBox* SchemaBox() const { return schema_; }
  QCheckBox* ShowViewsBox() const { return views_; }
  QTableWidget* TableGrid() const { return grid_; }
  QPushButton* SelectAllButton() const { return selectAll_; }
  QPushButton* SelectNoneButton() const { return selectNone_; }
  // The listed tables and their ticks, in grid order.
  const StringList& Tables() const { return tables_; }
  std::vector<bool> Ticks() const;
  void SetTicks(const std::vector<bool>& ticks);

 private:
  void FillSchemas();
  void FillTables();

  QLabel* schemaLabel_;
  QComboBox* schema_;
  QCheckBox* views_;
  QTableWidget* grid_;
  QPushButton* selectAll_;
  QPushButton* selectNone_;
  TNItemSourceSetOptions* set_ = nullptr;
  StringList tables_;
};

}  // namespace veltrastor::ui
