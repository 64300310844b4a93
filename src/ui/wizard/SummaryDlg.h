// The "Summary" page of the wizards: the session's description ("Summary"), which rows to
// convert ("Convert Rows " "All" or "Part" with the row count and "Skip Rows"), "Errors to
// allow", the run's "Log File" (chosen with the browse button only; today's log in the
// application data folder until then) and "Save Session", which the wizard answers with the
// save dialog ("OK" or "Save && Make Batch File"). TPreviewSummaryDlg adds the "Preview" grid:
// the source's sample under the target field names of the map. "Next" runs the session.
// Edits the session's rows-selection and misc options. GUI thread.
#pragma once

#include "session/WizardRules.h"
#include "ui/wizard/SessionPageDlg.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;

namespace veltrastor {
class TConvertMiscOptions;
class TConvertRowsSelectOptions;
class TSourceOptions;
class TDestOptions;
}  // namespace veltrastor

namespace veltrastor::ui {

class TSummaryDlg : public TSessionPageDlg {
  Q_OBJECT
 public:
  explicit TSummaryDlg(QWidget* parent = nullptr);

  // The summary memo shows the session's description.
  virtual void ShowSummary(TConvertSession& session);

  void Bind(TConvertSession& session) override;
  void LoadSessionOptions() override;
  void SaveSessionOptions() override;
  bool Validate() override;
  // Sets the log file as the browse dialog does: a file that cannot be created is reported
  // and the field emptied. True when it was taken.
  bool SetLogFile(const std::string& file);

  QPlainTextEdit* SummaryMemo() const { return summary_; }
  QComboBox* RowsBox() const { return rowsType_; }
  QSpinBox* RowsEdit() const { return rows_; }
  QSpinBox* SkipRowsEdit() const { return skip_; }
  QSpinBox* ErrorsEdit() const { return errors_; }
  QLineEdit* LogFileEdit() const { return logFile_; }
  QSpinBox* ParallelItemsEdit() const { return parallel_; }
  QPushButton* SaveSessionButton() const { return save_; }

 signals:
  void SaveSessionRequested();

 protected:
  // Where a derived page puts its own controls (below the options).
  QVBoxLayout* ExtraLayout() const { return extra_; }

 private:
  TSummaryPage Page() const;
  void ShowRowCounts();
  void BrowseLogFile();

  QPlainTextEdit* summary_;
  QComboBox* rowsType_;
  QLabel* rowsLabel_;
  QSpinBox* rows_;
  QLabel* skipLabel_;
  QSpinBox* skip_;
  QSpinBox* errors_;
  QLineEdit* logFile_;
  QPushButton* browse_;
  QSpinBox* parallel_;
  QLabel* parallelLabel_;
  bool parallelShown_ = false;
  QPushButton* save_;
  QVBoxLayout* extra_;
  TConvertRowsSelectOptions* rowsOptions_ = nullptr;
  TConvertMiscOptions* misc_ = nullptr;
};

// The summary page of sessions into one table, with the "Preview" grid.
class TPreviewSummaryDlg : public TSummaryDlg {
  Q_OBJECT
 public:
  explicit TPreviewSummaryDlg(QWidget* parent = nullptr);

  void Bind(TConvertSession& session) override;
  void ShowSummary(TConvertSession& session) override;
  // Rows from the source's sample, headers from the field map.
  void RefreshPreview();
  QTableWidget* PreviewGrid() const { return preview_; }

 private:
  QTableWidget* preview_;
  TSourceOptions* source_ = nullptr;
  TDestOptions* dest_ = nullptr;
};

// The summary page of sessions into a set of tables (no preview).
class TSimpleSummaryDlg : public TSummaryDlg {
  Q_OBJECT
 public:
  explicit TSimpleSummaryDlg(QWidget* parent = nullptr);
};

}  // namespace veltrastor::ui
