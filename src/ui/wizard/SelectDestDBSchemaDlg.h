// The "Target" page of the "Tables To Tables" wizard: the target database's "Schema" (hidden
// where it has none), the grid "grdTableList" of that schema's tables (read only, listed again
// on every schema change) and the "Import Type" choice ("Replace", "Append", "Struct Only").
// A schema change is stored at once and said (OptionsChanged), so that the item map lists the
// new schema's tables. Edits the session's TSchemaContainOptions. GUI thread.
#pragma once

#include "ui/wizard/SessionPageDlg.h"

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;

namespace veltrastor {
class TNItemDestSetOptions;
}

namespace veltrastor::ui {

class TSelectDestDBSchemaDlg : public TSessionPageDlg {
  Q_OBJECT
 public:
  explicit TSelectDestDBSchemaDlg(QWidget* parent = nullptr);

  void Bind(TConvertSession& session) override;
  void LoadSessionOptions() override;
  void SaveSessionOptions() override;
  bool Validate() override;

  QComboBox* SchemaBox() const { return schema_; }
  QTableWidget* TableGrid() const { return grid_; }
  QGroupBox* ImportTypeBox() const { return importType_; }
  // The radio button of "Replace", "Append" or "Struct Only" (null for another text).
  QRadioButton* ImportTypeButton(const std::string& text) const;
  // The chosen import type's text ("" when none is chosen).
  std::string ImportType() const;

 private:
  void FillSchemas();
  void FillTables();

  QLabel* schemaLabel_;
  QComboBox* schema_;
  QTableWidget* grid_;
  QGroupBox* importType_;
  QButtonGroup* types_;
  TNItemDestSetOptions* set_ = nullptr;
};

}  // namespace veltrastor::ui
