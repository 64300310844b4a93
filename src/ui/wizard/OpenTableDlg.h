// The "Source" page of the "Table To Table" wizard: the source database's schemas ("Schema",
// hidden where the database has none), "Show Views", the "Table" list (tables of the schema,
// then its views when shown; a name may be typed) and the sample grid of the chosen table's
// first rows ("Max show 10 records in this grid"). Choosing a table makes it the source item
// and reads its sample at once; "Next" reads it again, so that a table that went away since is
// reported on this page. Edits the session's TTableSourceOptions. GUI thread.
#pragma once

#include "session/WizardRules.h"
#include "ui/wizard/SessionPageDlg.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace veltrastor {
class TTableSourceOptions;
}

namespace veltrastor::ui {

class TOpenTableDlg : public TSessionPageDlg {
  Q_OBJECT
 public:
  explicit TOpenTableDlg(QWidget* parent = nullptr);

  void Bind(TConvertSession& session) override;
  void LoadSessionOptions() override;
  void SaveSessionOptions() override;
  bool Validate() override;

  QComboBox* SchemaBox() const { return schema_; }
  QCheckBox* ShowViewsBox() const { return views_; }
  QComboBox* TableBox() const { return table_; }
  QTableWidget* DataGrid() const { return grid_; }

 protected:
  // Return in the table box chooses the typed table; it does not leave the page.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TSourceTablePage Page() const;
  void FillSchemas();
  void FillTables();
  void SchemaChosen();
  // The table in the box: stored and its sample read; false (with the message) when it is not
  // listed or cannot be read.
  bool TableChosen();
  bool ReadSample();
  void ShowSample();

  QLabel* schemaLabel_;
  QComboBox* schema_;
  QCheckBox* views_;
  QComboBox* table_;
  QTableWidget* grid_;
  TTableSourceOptions* options_ = nullptr;
  StringList tables_;
  std::string checked_;  // the name the box was last taken with (checked once, not again on focus loss)
};

}  // namespace veltrastor::ui
