/*
 * Runs a conversion on the output page and reflects it in the page's widgets. Displays adapts the
 * bar, labels and output box into the run's progress view and message box. StartRun disables the
 * other buttons, lets PrepareRun set up, hands the displays and GridDisplay() to the runner and
 * starts it. The runner's Finished signal leads to RunEnded, which re-enables the buttons, shows
 * any logon error, emits RunFinished and carries out a Close asked for during the run. Stop marks
 * the run with "Stopped" and changes the application display name until the next run or
 * destruction. TOutputAllDlg adds an item grid, filled with the session's item names before each
 * run. The destructors end the run before anything it borrows goes.
 */
#include "ui/wizard/OutputDlg.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <climits>

#include "session/ConvertSession.h"
#include "session/Outputer.h"
#include "session/ProgressMonitor.h"
#include "ui/wizard/ConvertRunner.h"

namespace veltrastor::ui {

namespace {

// The application display name shown from Stop until the next run or destruction.
constexpr const char* kStopTitle = "VeltrastorConvert Stop";

}  // namespace

// The page's labels, bar and output box as the run's displays (GUI thread).
class TConvertDlg::Displays : public IProgressView, public IMessageBox {
 public:
  Displays(QProgressBar* bar, QLabel* status, QLabel* percent, QLabel* error, QPlainTextEdit* output)
      : bar_(bar), status_(status), percent_(percent), error_(error), output_(output) {}

  void SetBar(int64_t maximum, int64_t position) override {
    // The bar counts in int: very large totals are shown scaled.
    int64_t scale = 1;
    while (maximum / scale > INT_MAX) scale *= 2;
    bar_->setRange(0, static_cast<int>(maximum / scale));
    bar_->setValue(static_cast<int>(position / scale));
  }
  void SetPercentText(const std::string& text) override { percent_->setText(QString::fromStdString(text)); }
  void SetStatusText(const std::string& text) override {
    status_->setText(QString::fromStdString(text));
    // The tooltip carries the full text when the label is clipped.
    status_->setToolTip(status_->text());
  }
  void SetErrorText(const std::string& text) override {
    error_->setText(QString::fromStdString(text));
    error_->setToolTip(error_->text());
  }
  void Clear() override { output_->clear(); }
  void AppendLine(const std::string& text) override { output_->appendPlainText(QString::fromStdString(text)); }

 private:
  QProgressBar* bar_;
  QLabel* status_;
  QLabel* percent_;
  QLabel* error_;
  QPlainTextEdit* output_;
};

TConvertDlg::TConvertDlg(QWidget* parent) : TWizardDlg(parent) {
  setObjectName("ConvertDlg");

  bar_ = new QProgressBar(PageArea());
  bar_->setObjectName("pbConvert");
  bar_->setAccessibleName("Progress");
  // A neutral range until the run's first SetBar.
  bar_->setRange(0, 100);
  bar_->setValue(0);
  bar_->setTextVisible(false);
  notify_ = new QLabel(PageArea());
  notify_->setObjectName("lblNotify");
  notify_->setAccessibleName("Status");
  notify_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  percent_ = new QLabel(PageArea());
  percent_->setObjectName("lblPercent");
  percent_->setAccessibleName("Percent");
  percent_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // The label is sized for the widest text, so the row does not shift as the percentage grows.
  percent_->setMinimumWidth(fontMetrics().horizontalAdvance("100 %") + fontMetrics().averageCharWidth());
  message_ = new QLabel(PageArea());
  message_->setObjectName("lblMessage");
  message_->setAccessibleName("Message");
  message_->setWordWrap(true);
  message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  {
    // The run's error text is blue.
    QPalette palette = message_->palette();
    // Lightness below 128 marks a dark palette, where plain blue would be hard to read.
    const bool dark = palette.color(QPalette::Window).lightness() < 128;
    palette.setColor(QPalette::WindowText, dark ? QColor(0x80, 0xb0, 0xff) : QColor(Qt::blue));
    message_->setPalette(palette);
  }
  auto* outputLabel = new QLabel("&Output", PageArea());
  output_ = new QPlainTextEdit(PageArea());
  output_->setObjectName("memOutput");
  output_->setAccessibleName("Output");
  output_->setReadOnly(true);
  output_->setLineWrapMode(QPlainTextEdit::NoWrap);
  outputLabel->setBuddy(output_);

  auto* statusRow = new QHBoxLayout;
  statusRow->addWidget(notify_, 1);
  statusRow->addWidget(percent_);
  PageLayout()->addWidget(bar_);
  PageLayout()->addLayout(statusRow);
  PageLayout()->addWidget(message_);
  PageLayout()->addWidget(outputLabel);
  PageLayout()->addWidget(output_, 1);

  view_ = new QPushButton("&View", this);
  view_->setObjectName("btnView");
  save_ = new QPushButton("&Save Session", this);
  save_->setObjectName("btnSaveSession");
  stop_ = new QPushButton("S&top", this);
  stop_->setObjectName("btnStop");
  stop_->setAccessibleName("Stop");
  stop_->setEnabled(false);
  close_ = new QPushButton("&Close", this);
  close_->setObjectName("btnClose");
  // No button takes Enter by itself; Close alone is the default, set below.
  for (QPushButton* b : {view_, save_, stop_, close_}) b->setAutoDefault(false);
  // [View] [Save Session] ... [Back] [Stop]  [Close]; the page has no "Next" or "Cancel".
  ButtonRow()->insertWidget(0, view_);
  ButtonRow()->insertWidget(1, save_);
  // Stop sits right after Back.
  ButtonRow()->insertWidget(ButtonRow()->indexOf(BackButton()) + 1, stop_);
  ButtonRow()->addWidget(close_);
  NextButton()->hide();
  CancelButton()->hide();
  close_->setDefault(true);

  connect(view_, &QPushButton::clicked, this, &TConvertDlg::ViewRequested);
  connect(save_, &QPushButton::clicked, this, &TConvertDlg::SaveSessionRequested);
  connect(stop_, &QPushButton::clicked, this, &TConvertDlg::Stop);
  connect(close_, &QPushButton::clicked, this, &TConvertDlg::CloseClicked);

  displays_ = std::make_unique<Displays>(bar_, notify_, percent_, message_, output_);
  runner_ = new TConvertRunner(this);
  // Every run's end arrives through RunEnded.
  connect(runner_, &TConvertRunner::Finished, this, &TConvertDlg::RunEnded);
}

TConvertDlg::~TConvertDlg() {
  // The runner must go first: deleting it waits for the run, which still uses the displays.
  FinishRunner();
  if (titleChanged_) QGuiApplication::setApplicationDisplayName(titleBeforeStop_);
}

void TConvertDlg::FinishRunner() {
  // The runner waits for a run that is still going; the run borrows the displays.
  delete runner_;
  runner_ = nullptr;
}

// Needs runner_, which is null only after FinishRunner.
const TRunResult& TConvertDlg::Result() const { return runner_->Result(); }

void TConvertDlg::SetLogons(std::vector<TDBLogon*> logons) { runner_->SetLogons(std::move(logons)); }

// The null test makes this false once FinishRunner has run, so done() and Close are no longer held
// back.
bool TConvertDlg::IsRunning() const { return runner_ && runner_->IsRunning(); }

void TConvertDlg::BeginRun() {
  BackButton()->setEnabled(false);
  close_->setEnabled(false);
  save_->setEnabled(false);
  view_->setEnabled(false);
  stop_->setEnabled(true);
}

void TConvertDlg::EndRun() {
  BackButton()->setEnabled(true);
  close_->setEnabled(true);
  save_->setEnabled(true);
  view_->setEnabled(true);
  stop_->setEnabled(false);
}

void TConvertDlg::StartRun(TConvertSession& session) {
  // A second start while a run is going is ignored.
  if (IsRunning()) return;
  // A previous Stop's display name is undone before the new run.
  if (titleChanged_) {
    QGuiApplication::setApplicationDisplayName(titleBeforeStop_);
    titleChanged_ = false;
  }
  stopWritten_ = false;
  // Both flags belong to one run and start clear.
  closeWanted_ = false;
  BeginRun();
  // PrepareRun goes before the displays are handed over, so a derived page can fill its grid
  // before the run reports into it.
  PrepareRun(session);
  // One Displays object serves as both the progress view and the message box.
  runner_->SetDisplays(displays_.get(), displays_.get(), GridDisplay());
  runner_->Start(session);
}

void TConvertDlg::Stop() {
  // Stop acts once per run.
  if (!IsRunning() || stopWritten_) return;
  runner_->Stop();
  stopWritten_ = true;
  output_->appendPlainText("Stopped");
  // The name before the first Stop is remembered only once, so a later Stop never records
  // kStopTitle as the name to restore.
  if (!titleChanged_) {
    titleBeforeStop_ = QGuiApplication::applicationDisplayName();
    titleChanged_ = true;
  }
  QGuiApplication::setApplicationDisplayName(kStopTitle);
  stop_->setEnabled(false);
  // Close is enabled again while the run winds down; clicking it only records closeWanted_.
  close_->setEnabled(true);
  emit StopRequested();
}

void TConvertDlg::RunEnded(bool ok) {
  const TRunResult& result = runner_->Result();
  EndRun();
  if (!result.LogonError.empty()) {
    output_->appendPlainText(QString::fromStdString(result.LogonError));
    message_->setText(QString::fromStdString(result.LogonError));
    // The box is modeless and deletes itself, so RunEnded goes straight on to emit RunFinished and
    // to handle any pending close.
    auto* box = new QMessageBox(QMessageBox::Critical, windowTitle(), QString::fromStdString(result.LogonError),
                                QMessageBox::Ok, this);
    box->setObjectName("msgRunError");
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
  }
  emit RunFinished(ok);
  // A Close asked for during the run is carried out now; CloseClicked checks IsRunning again.
  if (closeWanted_) {
    closeWanted_ = false;
    CloseClicked();
  }
}

void TConvertDlg::CloseClicked() {
  if (IsRunning()) {
    // "Close" after "Stop": the page closes once the run has ended.
    closeWanted_ = true;
    return;
  }
  // OnCloseQuery, when set, can veto the close.
  if (OnCloseQuery && !OnCloseQuery()) return;
  close();
}

void TConvertDlg::done(int result) {
  // The run borrows the session: no page may close (and free it) before the run has ended.
  if (IsRunning()) return;
  TWizardDlg::done(result);
}

TOutputDlg::TOutputDlg(QWidget* parent) : TConvertDlg(parent) { setObjectName("OutputDlg"); }

// The item grid as the run's display (GUI thread). Rows take the outcome's colour as their
// text colour, lighter on a dark palette.
class TOutputAllDlg::Grid : public IItemGrid {
 public:
  explicit Grid(QTableWidget* table) : table_(table) {}

  // Rows are rebuilt from scratch, and no row is left current.
  void Fill(const StringList& items) {
    table_->setRowCount(0);
    for (const auto& item : items) AddRow(item);
    table_->setCurrentItem(nullptr);
  }
  void AddRow(const std::string& item) override {
    const int row = table_->rowCount();
    table_->insertRow(row);
    // All four cells exist from the start, so the setters below can use item() directly; the Rows
    // column is right-aligned.
    for (int c = 0; c < 4; ++c) {
      auto* cell = new QTableWidgetItem;
      cell->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
      if (c == 2) cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      table_->setItem(row, c, cell);
    }
    table_->item(row, 0)->setText(QString::fromStdString(item));
  }
  void ClearResults() override {
    // Only the outcome and row count are reset; the item name and target stay.
    for (int r = 0; r < table_->rowCount(); ++r) {
      table_->item(r, 1)->setText("");
      table_->item(r, 2)->setText("");
      Colour(r, TOutcomeRole::None);
    }
  }
  void SetOutcome(int row, const std::string& outcome, TOutcomeRole role) override {
    // Row numbers outside the grid are ignored.
    if (row < 0 || row >= table_->rowCount()) return;
    table_->item(row, 1)->setText(QString::fromStdString(outcome));
    Colour(row, role);
  }
  void SetRows(int row, int64_t rows) override {
    if (row < 0 || row >= table_->rowCount()) return;
    table_->item(row, 2)->setText(QString::number(rows));
  }
  void SetTarget(int row, const std::string& target) override {
    if (row < 0 || row >= table_->rowCount()) return;
    table_->item(row, 3)->setText(QString::fromStdString(target));
  }

  static QColor ColourOf(TOutcomeRole role, bool dark) {
    QColor c;
    switch (role) {
      // None gives an invalid colour, which Colour turns into removing the row's own colour.
      case TOutcomeRole::None: return QColor();
      case TOutcomeRole::Failed: c = QColor("red"); break;
      case TOutcomeRole::Partly: c = QColor("purple"); break;
      case TOutcomeRole::Success: c = QColor("green"); break;
      case TOutcomeRole::Other: c = QColor("olive"); break;
    }
    return dark ? c.lighter(170) : c;
  }

 private:
  void Colour(int row, TOutcomeRole role) {
    // The darkness test uses the Base colour that cells are drawn on.
    const bool dark = table_->palette().color(QPalette::Base).lightness() < 128;
    const QColor colour = ColourOf(role, dark);
    for (int c = 0; c < table_->columnCount(); ++c) {
      if (colour.isValid())
        table_->item(row, c)->setForeground(colour);
      else
        table_->item(row, c)->setData(Qt::ForegroundRole, QVariant());
    }
  }
  QTableWidget* table_;
};

TOutputAllDlg::TOutputAllDlg(QWidget* parent) : TConvertDlg(parent) {
  setObjectName("OutputAllDlg");
  grid_ = new QTableWidget(0, 4, PageArea());
  grid_->setObjectName("grdItems");
  grid_->setAccessibleName("Items");
  grid_->setHorizontalHeaderLabels({"Item", "Outcome", "Rows", "Target"});
  grid_->verticalHeader()->setVisible(false);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  grid_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  grid_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
  grid_->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
  // The grid goes between the labels and the output.
  const int at = PageLayout()->indexOf(Output()) - 1;
  PageLayout()->insertWidget(at, grid_, 1);
  gridSink_ = std::make_unique<Grid>(grid_);
}

TOutputAllDlg::~TOutputAllDlg() {
  // The run borrows the grid's display: it ends before the display goes.
  FinishRunner();
}

IItemGrid* TOutputAllDlg::GridDisplay() { return gridSink_.get(); }

// The grid is filled with the session's item names before the run starts reporting into it.
void TOutputAllDlg::PrepareRun(TConvertSession& session) { gridSink_->Fill(SessionItemNames(session)); }

}  // namespace veltrastor::ui
