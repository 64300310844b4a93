/*
 * Builds the summary page: the session description, which rows to convert, the error allowance,
 * the log file and an optional box for how many items convert at once. Bind stores pointers to the
 * session's rows-selection and misc options and decides whether that box is shown. Loading, saving
 * and checking all pass through one TSummaryPage value that Page() reads from the controls. The
 * log file edit is read-only and changes only through the browse dialog or SetLogFile.
 * TPreviewSummaryDlg adds a sample grid under ExtraLayout and rebuilds it each time the summary is
 * shown.
 */
#include "ui/wizard/SummaryDlg.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <climits>
#include <exception>

#include "session/ConvertOptions.h"
#include "session/ConvertSession.h"
#include "session/DestOptions.h"
#include "session/SetOptions.h"
#include "session/SourceOptions.h"
#include "ui/QtText.h"

namespace veltrastor::ui {

namespace {

// Counts range from 0 to INT_MAX, and group separators are off so large counts show as plain
// digits.
QSpinBox* Spin(QWidget* parent, const char* name) {
  auto* box = new QSpinBox(parent);
  box->setObjectName(name);
  box->setRange(0, INT_MAX);
  box->setGroupSeparatorShown(false);
  box->setMinimumWidth(box->fontMetrics().averageCharWidth() * 12);
  return box;
}

// Spin boxes hold int; for example 5,000,000,000 becomes INT_MAX and -3 becomes 0.
int Clamped(int64_t v) { return v > INT_MAX ? INT_MAX : static_cast<int>(v < 0 ? 0 : v); }
}  // namespace

TSummaryDlg::TSummaryDlg(QWidget* parent) : TSessionPageDlg(parent) {
  setObjectName("SummaryDlg");
  auto* summaryLabel = new QLabel("Summary", PageArea());
  summary_ = new QPlainTextEdit(PageArea());
  summary_->setObjectName("memSummary");
  summary_->setReadOnly(true);
  summary_->setAccessibleName("Summary");
  summaryLabel->setBuddy(summary_);

  rowsType_ = new QComboBox(PageArea());
  rowsType_->setObjectName("cbbConvertRows");
  for (const std::string& c : ConvertRowsChoices()) rowsType_->addItem(Q(c));
  auto* rowsTypeLabel = new QLabel("Convert &Rows ", PageArea());
  rowsTypeLabel->setBuddy(rowsType_);
  rows_ = Spin(PageArea(), "edtConvertRows");
  rows_->setAccessibleName("Rows to convert");
  rowsLabel_ = new QLabel("rows", PageArea());
  skip_ = Spin(PageArea(), "edtSkipRows");
  skipLabel_ = new QLabel("S&kip Rows", PageArea());
  skipLabel_->setBuddy(skip_);
  errors_ = Spin(PageArea(), "edtErrorsToAllow");
  auto* errorsLabel = new QLabel("&Errors to allow", PageArea());
  errorsLabel->setBuddy(errors_);
  logFile_ = new QLineEdit(PageArea());
  logFile_->setObjectName("edtLogFile");
  logFile_->setReadOnly(true);
  auto* logLabel = new QLabel("Log &File", PageArea());
  logLabel->setBuddy(logFile_);
  browse_ = new QPushButton("...", PageArea());
  browse_->setObjectName("btnLogFile");
  browse_->setAccessibleName("Choose log file");
  browse_->setMaximumWidth(browse_->fontMetrics().averageCharWidth() * 6);
  parallel_ = Spin(PageArea(), "edtParallelItems");
  // This range replaces the one Spin set; value 0 shows as the special text "Default (n)".
  parallel_->setRange(0, MaxParallelItems());
  parallel_->setSpecialValueText(QString("Default (%1)").arg(DefaultParallelItems()));
  parallel_->setAccessibleName("Items converted at once");
  parallel_->setToolTip("How many tables convert at once, each over connections of its own; 1: one after the other");
  parallelLabel_ = new QLabel("Items at &once", PageArea());
  parallelLabel_->setBuddy(parallel_);
  // The box stays hidden until Bind decides whether the session uses it.
  parallel_->setVisible(false);
  parallelLabel_->setVisible(false);

  auto* options = new QGridLayout;
  options->addWidget(rowsTypeLabel, 0, 0);
  auto* rowsLine = new QHBoxLayout;
  rowsLine->addWidget(rowsType_);
  rowsLine->addWidget(rows_);
  rowsLine->addWidget(rowsLabel_);
  rowsLine->addSpacing(fontMetrics().averageCharWidth() * 2);
  rowsLine->addWidget(skipLabel_);
  rowsLine->addWidget(skip_);
  rowsLine->addStretch(1);
  options->addLayout(rowsLine, 0, 1);
  options->addWidget(errorsLabel, 1, 0);
  auto* errorsLine = new QHBoxLayout;
  errorsLine->addWidget(errors_);
  errorsLine->addSpacing(fontMetrics().averageCharWidth() * 2);
  errorsLine->addWidget(parallelLabel_);
  errorsLine->addWidget(parallel_);
  errorsLine->addStretch(1);
  options->addLayout(errorsLine, 1, 1);
  options->addWidget(logLabel, 2, 0);
  auto* logLine = new QHBoxLayout;
  logLine->addWidget(logFile_, 1);
  logLine->addWidget(browse_);
  options->addLayout(logLine, 2, 1);
  options->setColumnStretch(1, 1);

  PageLayout()->addWidget(summaryLabel);
  PageLayout()->addWidget(summary_, 2);
  PageLayout()->addLayout(options);
  // The extra layout takes stretch 3 against the summary's 2, so a derived page's controls get the
  // larger share of height.
  extra_ = new QVBoxLayout;
  PageLayout()->addLayout(extra_, 3);

  save_ = new QPushButton("&Save Session", this);
  save_->setObjectName("btnSaveSession");
  // Index 0 puts Save Session before the page's own buttons.
  ButtonRow()->insertWidget(0, save_);
  NextButton()->setText("&Convert >");

  connect(rowsType_, &QComboBox::currentTextChanged, this, [this] { ShowRowCounts(); });
  connect(browse_, &QPushButton::clicked, this, &TSummaryDlg::BrowseLogFile);
  connect(save_, &QPushButton::clicked, this, &TSummaryDlg::SaveSessionRequested);
  // Sets the first visibility from the choice that is current after the items were added.
  ShowRowCounts();
}

void TSummaryDlg::ShowSummary(TConvertSession& session) {
  QString text = Q(session.Describe());
  // Windows line ends are turned into single newlines before the text is shown.
  text.replace("\r\n", "\n");
  summary_->setPlainText(text);
}

void TSummaryDlg::Bind(TConvertSession& session) {
  rowsOptions_ = &session.RowsSelect();
  misc_ = &session.Misc();
  parallelShown_ = ShowsParallelItems(session);
  parallel_->setVisible(parallelShown_);
  parallelLabel_->setVisible(parallelShown_);
}

TSummaryPage TSummaryDlg::Page() const {
  // The parallel count comes from the box only when it is shown; otherwise the misc option's value
  // is passed through, or 0 before Bind.
  return {S(rowsType_->currentText()), static_cast<double>(rows_->value()), static_cast<double>(skip_->value()),
          static_cast<double>(errors_->value()), S(logFile_->text()),
          parallelShown_ ? static_cast<double>(parallel_->value()) : static_cast<double>(misc_ ? misc_->ParallelItems : 0)};
}

void TSummaryDlg::ShowRowCounts() {
  const bool shown = ShowsRowCounts(S(rowsType_->currentText()));
  for (QWidget* w : {static_cast<QWidget*>(rows_), static_cast<QWidget*>(rowsLabel_), static_cast<QWidget*>(skip_),
                     static_cast<QWidget*>(skipLabel_)})
    w->setVisible(shown);
}

bool TSummaryDlg::SetLogFile(const std::string& file) {
  // An empty name is accepted without a check; a rejected name also empties the field so no bad
  // path is kept.
  const std::string error = file.empty() ? std::string() : CheckLogFile(file);
  if (!error.empty()) {
    logFile_->clear();
    ShowMessage(error, "edtLogFile");
    return false;
  }
  logFile_->setText(Q(file));
  return true;
}

void TSummaryDlg::BrowseLogFile() {
  QFileDialog dialog(this, "Log File");
  dialog.setObjectName("dlgLogFile");
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  dialog.setDefaultSuffix("log");
  dialog.setNameFilters({"Log File (*.log)", "All Files (*)"});
  if (!logFile_->text().isEmpty()) dialog.selectFile(logFile_->text());
  // Cancelling, or accepting with no file, leaves the current log file unchanged.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  SetLogFile(S(dialog.selectedFiles().front()));
}

void TSummaryDlg::LoadSessionOptions() {
  TLoadGuard guard(*this);
  std::string proposed;
  try {
    // If DefaultLogFile throws, `proposed` stays empty.
    proposed = DefaultLogFile();
  } catch (const std::exception&) {
    // No application data folder: no log file is proposed.
  }
  const TSummaryPage page = LoadSummaryPage(*rowsOptions_, *misc_, proposed);
  // A rows choice that is not listed gives index -1, leaving no choice selected.
  rowsType_->setCurrentIndex(rowsType_->findText(Q(page.RowsType)));
  rows_->setValue(Clamped(static_cast<int64_t>(page.Rows)));
  skip_->setValue(Clamped(static_cast<int64_t>(page.SkipRows)));
  errors_->setValue(Clamped(static_cast<int64_t>(page.ErrorsToAllow)));
  logFile_->setText(Q(page.LogFile));
  // QSpinBox::setValue clamps the value into the box's range.
  parallel_->setValue(static_cast<int>(page.ParallelItems));
  // Called directly because currentTextChanged is not emitted when the loaded choice equals the
  // current one.
  ShowRowCounts();
}

void TSummaryDlg::SaveSessionOptions() { StoreSummaryPage(Page(), *rowsOptions_, *misc_); }

bool TSummaryDlg::Validate() { return ShowCheck(CheckSummaryPage(Page())); }

TPreviewSummaryDlg::TPreviewSummaryDlg(QWidget* parent) : TSummaryDlg(parent) {
  setObjectName("PreviewSummaryDlg");
  auto* label = new QLabel("Preview", PageArea());
  preview_ = NewSampleGrid(PageArea(), "grdPreview");
  preview_->setAccessibleName("Preview");
  label->setBuddy(preview_);
  ExtraLayout()->addWidget(label);
  ExtraLayout()->addWidget(preview_, 1);
  resize(fontMetrics().averageCharWidth() * 130, fontMetrics().height() * 40);
}

// The base Bind runs first so that the row, misc and parallel settings are bound as for any
// summary page.
void TPreviewSummaryDlg::Bind(TConvertSession& session) {
  TSummaryDlg::Bind(session);
  source_ = &session.SourceSet().SourceOptions();
  dest_ = &session.DestSet().DestOptions();
}

void TPreviewSummaryDlg::ShowSummary(TConvertSession& session) {
  TSummaryDlg::ShowSummary(session);
  RefreshPreview();
}

void TPreviewSummaryDlg::RefreshPreview() {
  // Until Bind has stored both options, the grid is left as it is.
  if (!source_ || !dest_) return;
  std::vector<std::string> headers;
  std::vector<bool> shown;
  // Each preview column gives its header and a flag saying whether it is shown, taken from the
  // source columns and the destination's field names.
  for (const TPreviewColumn& c : PreviewColumns(source_->OriginColumnNames, source_->Columns, dest_->DestFieldNames)) {
    headers.push_back(c.Header);
    shown.push_back(c.Shown);
  }
  FillSampleGrid(*preview_, headers, source_->SampleRows(), shown);
}

TSimpleSummaryDlg::TSimpleSummaryDlg(QWidget* parent) : TSummaryDlg(parent) { setObjectName("SimpleSummaryDlg"); }

}  // namespace veltrastor::ui
