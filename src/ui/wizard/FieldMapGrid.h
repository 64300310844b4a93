// The "Columns Map" grid (objectName "grdFields"): one row per source column with the columns
// "Include" (check box), "File Column" (read only), "Table Field" (a list of the target
// fields, empty allowed), "Date/Number Format" (an editable list of the formats; hidden when
// there are none) and "NULLIF" (hidden unless shown), then the first sample values of the
// column and what the row would write for them under the chosen field and format; a value the
// run would refuse is marked with the warning icon and its reason is in the cell's tool tip.
//
// Keyboard: Space ticks "Include", F2 or typing edits a cell, Tab moves to the next cell; the
// context menu (the Menu key) has "Field Format..." (also a double click on a format cell),
// which opens the field-format dialog for the row. The grid reads the options it is given and
// never writes them: the page takes Rows() when it stores. GUI thread.
#pragma once

#include <QTableWidget>
#include <string>
#include <vector>

#include "formats/DateFormatParser.h"
#include "platform/StringList.h"
#include "session/ItemMapOptions.h"

namespace veltrastor {
class TDestOptions;
class TSourceOptions;
}  // namespace veltrastor

namespace veltrastor::ui {

class TFieldMapGrid : public QTableWidget {
  Q_OBJECT
 public:
  // Column positions.
  enum Column { ColInclude = 0, ColSource, ColTarget, ColFormat, ColNullIf, ColSample, ColPreview, ColCount };
  // The one-table page's captions, or those of the Map Fields dialog ("Source Field",
  // "Destination Field", "Date Format").
  enum class TCaptions { ColumnsMap, MapFields };

  explicit TFieldMapGrid(QWidget* parent = nullptr);
  ~TFieldMapGrid() override;

  void SetCaptions(TCaptions captions);
  void SetShowsNullIf(bool shown);                 // NULLIF column hidden when false
  void SetTargetFields(const StringList& fields);  // the "Table Field" choices
  void SetFormats(const StringList& formats);      // "Date/Number Format" choices; empty hides the column
  void SetRows(const std::vector<TFieldMapRow>& rows);
  std::vector<TFieldMapRow> Rows() const;
  void SetRowFormat(int row, const std::string& format);
  void SetSample(const TSampleRows& sample);  // sample values shown beside each source column
  // For converted-value previews (both borrowed; null clears the previews). The target's table
  // structure must have been read (its Refresh).
  void SetPreviewContext(TSourceOptions* source, TDestOptions* dest);
  void SelectAll(bool include);
  void SelectGridRow(int row);  // selects and shows a row (for check messages)

  // The format of row `row` detected from the sample for its target field (with a preview
  // context); the row's format cell is set to the answer (empty clears it). Raises nothing.
  void DetectRowFormat(int row);
  // Opens the field-format dialog for `row` modally; true when OK stored a format.
  bool EditRowFormat(int row);
  // How many sample values the preview column shows.
  void SetPreviewCount(int count);
  // The preview of row `row` as shown (empty without a preview context or target field).
  std::string PreviewText(int row) const;

 signals:
  void RowsEdited();                // the user ticked, chose a field or a format
  void TargetFieldChosen(int row);  // the user chose a target field (the page then detects the format)

 protected:
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  friend class TFieldMapDelegate;
  TFieldMapRow RowAt(int row) const;
  void OnItemChanged(QTableWidgetItem* item);
  void RefreshSampleColumn(int row);
  void RefreshPreview(int row);
  void RefreshAll();
  void UpdateFormatColumn();

  StringList targetFields_;
  StringList formats_;
  TSampleRows sample_;
  TSourceOptions* source_ = nullptr;
  TDestOptions* dest_ = nullptr;
  bool showsNullIf_ = false;
  int previewCount_ = 3;
  int updating_ = 0;  // > 0 while the grid itself changes cells
  std::vector<std::string> previewTexts_;
};

}  // namespace veltrastor::ui
