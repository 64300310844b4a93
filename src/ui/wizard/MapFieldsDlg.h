// The "Map Fields" dialog of the item map page: one item's field map in the field grid
// "grdFields" ("Include", "Source Field", "Destination Field", "Date Format"; NULLIF hidden)
// with "Select All", "Select None", "OK" and "Cancel". Edit() fills the grid from a source and
// target options pair (the stored text of the item, or the automatic mapping when there is
// none) and returns the new text on "OK". Created once by the page and reused for every row.
// GUI thread.
#pragma once

#include <QDialog>
#include <optional>
#include <string>

class QPushButton;

namespace veltrastor {
class TSourceOptions;
class TTableDestOptions;
}  // namespace veltrastor

namespace veltrastor::ui {

class TFieldMapGrid;

class TMapFieldsDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TMapFieldsDlg(QWidget* parent = nullptr);

  // Shows the pair's map (`stored`, or the automatic one when empty) and waits. The new field
  // map text after "OK" (when its checks pass), nothing after "Cancel". The options are changed
  // to describe the map shown.
  std::optional<std::string> Edit(TSourceOptions& source, TTableDestOptions& dest, const std::string& stored);
  // Fills the grid without showing the dialog (Edit does this first).
  void Fill(TSourceOptions& source, TTableDestOptions& dest, const std::string& stored);

  TFieldMapGrid* FieldGrid() const { return grid_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }

 private:
  void TryAccept();

  TFieldMapGrid* grid_;
  QPushButton* selectAll_;
  QPushButton* selectNone_;
  QPushButton* ok_;
  QPushButton* cancel_;
  TSourceOptions* source_ = nullptr;
  TTableDestOptions* dest_ = nullptr;
};

}  // namespace veltrastor::ui
