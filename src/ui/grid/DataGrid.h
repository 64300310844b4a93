// The data grid (objectName "grdData"): a table view of a TResultModel with row numbers in the
// vertical header, a status line ("N rows fetched in T ms", objectName "lblGridStatus") and
// an edit bar ("Apply" btnApplyEdits, "Cancel Edits" btnCancelEdits, and the read-only
// reason lblReadOnly). Give it a runner with SetRunner: it follows the runner's results.
//
// Selection modes follow the user's clicks: a column title selects the column (Column), the
// row number a row (Row), a cell (Cell), the corner button everything (All). CopySelection
// copies by mode: Column: title then each value, each followed by CR LF; Row: the row's values
// joined by TAB without a line end; Cell: the value; All: titles joined by TAB + CR LF, then
// each row's values joined by TAB + CR LF. SelectionText gives any selected block as
// tab-separated lines (CR LF), with or without a title line. Copies read every row of the
// result (fetching all of it first).
//
// SaveCsv writes the whole result as CSV (RFC 4180: fields with a comma, quote, CR or LF are
// quoted, quotes doubled, CR LF line ends, a title line; UTF-8 without BOM; NULL as an empty
// field) into "<file>.part" beside the target and renames it when complete, with a progress
// dialog that can cancel; on failure or cancel the part file is removed and nothing is left
// as if complete.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QTableView;

namespace veltrastor::ui {

class TQueryRunner;
class TResultModel;

class TDataGrid : public QWidget {
  Q_OBJECT
 public:
  enum class TSelectMode { None, Column, Row, Cell, All };

  explicit TDataGrid(QWidget* parent = nullptr);
  ~TDataGrid() override;

  // Follows `runner`: a new result resets the grid, rows show as they arrive, the status line
  // shows the count and time when the run is over. The runner must outlive the grid or be
  // set again (nullptr to detach).
  void SetRunner(TQueryRunner* runner);
  TQueryRunner* Runner() const { return runner_; }
  TResultModel* Model() const { return model_; }
  QTableView* View() const { return view_; }

  TSelectMode SelectMode() const { return mode_; }
  // Copies to the clipboard by selection mode (above); nothing for None or no rows. In cell
  // mode with more than one cell selected, the block as SelectionText(false). Ctrl+C and the
  // context menu's "Copy" (actGridCopy); "Copy with Headers" (actGridCopyWithHeaders,
  // Ctrl+Shift+C) copies SelectionText(true); "Save as CSV..." (actGridSaveCsv) calls SaveCsvAs.
  void CopySelection();
  // The text CopySelection puts on the clipboard.
  QString SelectionModeText();
  // The selected cells' block (rows and columns spanned by the selection) as tab-separated
  // lines, each ended by CR LF; with a title line when `withHeaders`.
  QString SelectionText(bool withHeaders);
  void CopySelectionText(bool withHeaders);

  // Sets the current cell to the clipboard's text (an edit waiting for Apply); false when the
  // cell can not be edited (read-only result, binary column, no current cell).
  bool PasteToCurrentCell();

  // Writes the result as CSV (above). Returns false with `error` set on failure or cancel.
  // `showProgress` shows a modal progress dialog with "Cancel".
  bool SaveCsv(const QString& fileName, QString* error = nullptr, bool showProgress = true);
  // Asks for a file name and saves, reporting a failure in a message box.
  void SaveCsvAs();

  // Edits: writes the cached edits through the runner (one transaction) and reports; false
  // when nothing could start. The outcome comes with message().
  bool ApplyEdits();
  void CancelEdits();
  bool HasPendingEdits() const;
  // Why the current result is read-only ("" when it can be edited or there is none).
  QString ReadOnlyReason() const;
  // The status line's text.
  QString StatusText() const;

  // The UPDATE statements for the pending edits (exposed for the SQL window's log).
  QStringList UpdateStatements() const;

 signals:
  // A message for the user: a failed apply or export, a finished apply.
  void message(const QString& text, bool isError);

 private:
  void OnColumnsReady();
  void OnRowsFetched(qint64 total);
  void OnFinished(bool ok, qint64 rowsAffected, qint64 elapsedMs, const QString& message);
  void UpdateEditBar();
  void FetchAll();

  TQueryRunner* runner_ = nullptr;
  TResultModel* model_ = nullptr;
  QTableView* view_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* readOnly_ = nullptr;
  QPushButton* apply_ = nullptr;
  QPushButton* cancelEdits_ = nullptr;
  TSelectMode mode_ = TSelectMode::None;
  bool applying_ = false;
  QList<QMetaObject::Connection> runnerLinks_;
};

}  // namespace veltrastor::ui
