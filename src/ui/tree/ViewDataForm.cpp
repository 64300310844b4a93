/*
 * Runs one statement in a modal viewer on a connection of its own. ShowData copies the side's
 * connection, opens the copy on a short-lived thread and, in Opened, hands it to the query runner,
 * which streams rows into the grid. The runner's rowsFetched and finished signals update the count
 * label and column widths and emit loaded. Any failure goes through Fail, which decides whether
 * the viewer stays open. done saves the geometry and cancels a running statement; the destructor
 * removes the runner before the connection and waits for an opening still in progress.
 */
#include "ui/tree/ViewDataForm.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

#include "app/Log.h"
#include "dac/DacConnection.h"
#include "db/DBDictionary.h"
#include "db/DBObjectCatalog.h"
#include "db/DBObjectFactory.h"
#include "platform/SettingsStore.h"
#include "ui/grid/DataGrid.h"
#include "ui/grid/QueryRunner.h"
#include "ui/grid/ResultModel.h"
#include "ui/main/WindowGeometry.h"

namespace veltrastor::ui {

namespace {
// Width cap in pixels applied by NarrowColumns.
constexpr int kMaxColumnWidth = 200;
// Targets for Move; each navigator button's lambda captures one of them.
enum { kFirst, kPrior, kNext, kLast };
}  // namespace

TViewDataForm::TViewDataForm(QWidget* parent) : QDialog(parent), runner_(new TQueryRunner(this)) {
  setObjectName("ViewDataForm");
  setWindowTitle("View Data");
  setModal(true);
  setSizeGripEnabled(true);

  auto* navigator = new QWidget(this);
  navigator->setObjectName("navData");
  auto* nav = new QHBoxLayout(navigator);
  nav->setContentsMargins(0, 0, 0, 0);
  const struct {
    const char* name;
    const char* text;
    const char* tip;
    int where;
  } buttons[] = {{"btnFirst", "|<", "First record", kFirst},
                 {"btnPrior", "<", "Prior record", kPrior},
                 {"btnNext", ">", "Next record", kNext},
                 {"btnLast", ">|", "Last record", kLast}};
  for (const auto& b : buttons) {
    auto* button = new QToolButton(navigator);
    button->setObjectName(b.name);
    button->setText(b.text);
    button->setToolTip(b.tip);
    button->setAccessibleName(b.tip);
    const int where = b.where;
    // The table is local to the constructor, so the lambda copies the int rather than referring to
    // the loop element.
    connect(button, &QToolButton::clicked, this, [this, where] { Move(where); });
    nav->addWidget(button);
  }
  count_ = new QLabel(this);
  count_->setObjectName("txtCount");
  count_->setAccessibleName("Record count");
  close_ = new QPushButton("&Close", this);
  close_->setObjectName("btnClose");
  // Keeps Close from becoming the dialog's default button, so Return does not close the viewer.
  close_->setAutoDefault(false);
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);

  grid_ = new TDataGrid(this);
  grid_->SetRunner(runner_);
  connect(grid_, &TDataGrid::message, this, [this](const QString& text, bool isError) {
    auto* box = new QMessageBox(isError ? QMessageBox::Warning : QMessageBox::Information, "View Data", text,
                                QMessageBox::Ok, this);
    box->setObjectName("msgViewData");
    // open() does not block, so the box frees itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
  });

  auto* top = new QHBoxLayout;
  top->addWidget(navigator);
  top->addSpacing(12);
  top->addWidget(count_, 1);
  top->addWidget(close_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addLayout(top);
  layout->addWidget(grid_, 1);

  connect(runner_, &TQueryRunner::rowsFetched, this, [this](qint64 total) {
    // When the statement cannot be counted, the label stays as ShowData cleared it.
    if (countRecords_) count_->setText(QString("%1 Records").arg(total));
    NarrowColumns();
  });
  connect(runner_, &TQueryRunner::finished, this, [this](bool ok, qint64, qint64, const QString& message) {
    if (!ok) {
      // done() cancels a running statement, so this failure is not reported.
      if (!runner_->CancelRequested()) Fail(message);  // a cancel comes from closing the window
      return;
    }
    if (countRecords_ && runner_->Store())
      count_->setText(QString("%1 Records").arg(static_cast<qint64>(grid_->Model()->StoredRows())));
    NarrowColumns();
    emit loaded(true);
  });

  resize(760, 480);
  // A geometry read failure is only logged; the 760x480 size set above stays.
  try {
    RestoreWindowGeometry(*this, TSettingsStore::Default());
  } catch (const std::exception& e) {
    TLog::Global().Error(std::string("View Data: its saved position could not be read: ") + e.what());
  }
}

TViewDataForm::~TViewDataForm() {
  // The runner (a child) cancels and waits for its statement before the connection goes.
  delete runner_;
  runner_ = nullptr;
  if (opening_) {
    // Without the disconnect, the finished handler could run on a form being destroyed; the wait
    // lets the thread end while connection_ still holds the connection.
    disconnect(opening_, nullptr, this, nullptr);
    opening_->wait();
    delete opening_;
  }
}

QString TViewDataForm::CountText() const { return count_->text(); }

bool TViewDataForm::ShowData(const std::string& sql) {
  // False only when there is no connected side; every later failure returns true after Fail has
  // reported it.
  if (!factory_ || !factory_->GetConnection().Connected()) return false;
  sql_ = sql;
  // Decided before the run; it controls every count label update.
  countRecords_ = factory_->GetDictionary().CanCountRecords(sql);
  count_->clear();
  try {
    connection_ = ConnectionLike(factory_->GetConnection());
  } catch (const std::exception& e) {
    Fail(QString::fromStdString(e.what()));
    return true;
  }
  // Shared between the opening thread and the finished handler.
  auto error = std::make_shared<std::string>();
  // The lambda holds its own shared_ptr, so the connection lives as long as the thread does.
  opening_ = QThread::create([connection = connection_, error] {
    try {
      connection->Open();
    } catch (const std::exception& e) {
      *error = e.what();
    }
  });
  // finished arrives through the event loop; wait makes sure the thread has fully returned before
  // it is deleted.
  connect(opening_, &QThread::finished, this, [this, error] {
    opening_->wait();
    delete opening_;
    opening_ = nullptr;
    Opened(*error);
  });
  opening_->start();
  // Shows the viewer modally without blocking, so ShowData returns while the connection is still
  // opening.
  open();
  return true;
}

void TViewDataForm::Opened(const std::string& error) {
  if (!error.empty()) {
    Fail(QString::fromStdString(error));
    return;
  }
  // The runner borrows the raw pointer; connection_ keeps it alive, and the destructor removes the
  // runner first.
  runner_->SetConnection(connection_.get());
  if (!runner_->Run(QString::fromStdString(sql_))) Fail("The statement could not be started.");
}

void TViewDataForm::Fail(const QString& text) {
  // Before any row came, the viewer closes and the message goes over the window that asked;
  // rows already shown stay, with the message over them and the count marked incomplete.
  const bool rowsShown = runner_ && runner_->HasResult();
  if (rowsShown && countRecords_)
    count_->setText(QString("%1 Records (incomplete)").arg(static_cast<qint64>(grid_->Model()->StoredRows())));
  // Example: a failure before any row, with a parent, puts the box over the parent and rejects the
  // viewer; after rows have been shown, the box goes over the viewer and it stays open.
  QWidget* owner = rowsShown || !parentWidget() ? this : parentWidget();
  auto* box = new QMessageBox(QMessageBox::Warning, "View Data",
                              (rowsShown ? "Not every row could be read: " : "Cannot show the data: ") + text,
                              QMessageBox::Ok, owner);
  box->setObjectName("msgViewData");
  box->setAttribute(Qt::WA_DeleteOnClose);
  // Emitted before reject, so listeners learn of the failure before the dialog closes.
  emit loaded(false);
  if (owner != this) reject();
  box->open();
}

void TViewDataForm::NarrowColumns() {
  // narrowed_ turns true only once rows exist, so an empty first batch leaves narrowing to a later
  // fetch.
  if (narrowed_ || !grid_->Model() || grid_->Model()->columnCount() == 0) return;
  QTableView* view = grid_->View();
  if (grid_->Model()->rowCount() > 0) view->resizeColumnsToContents();
  for (int c = 0; c < grid_->Model()->columnCount(); ++c)
    if (view->columnWidth(c) > kMaxColumnWidth) view->setColumnWidth(c, kMaxColumnWidth);
  narrowed_ = grid_->Model()->rowCount() > 0;
}

void TViewDataForm::Move(int where) {
  QTableView* view = grid_->View();
  TResultModel* model = grid_->Model();
  // No current cell: Move starts from row 0, column 0.
  if (!model || model->rowCount() == 0) return;
  const QModelIndex current = view->currentIndex();
  const int column = current.isValid() ? current.column() : 0;
  int row = current.isValid() ? current.row() : 0;
  switch (where) {
    case kFirst:
      row = 0;
      break;
    case kPrior:
      row = std::max(0, row - 1);
      break;
    case kNext:
      // Example: on row 49 with 50 rows loaded and more available, the next batch is fetched
      // first, so the move reaches row 50.
      if (row + 1 >= model->rowCount() && model->canFetchMore()) model->fetchMore();
      row = std::min(model->rowCount() - 1, row + 1);
      break;
    case kLast:
      while (model->canFetchMore()) model->fetchMore();
      row = model->rowCount() - 1;
      break;
  }
  view->setCurrentIndex(model->index(row, column));
  view->scrollTo(model->index(row, column));
}

// Reached by Close, Escape and Fail's reject alike.
void TViewDataForm::done(int result) {
  try {
    SaveWindowGeometry(*this, TSettingsStore::Default());
  } catch (const std::exception& e) {
    TLog::Global().Error(std::string("View Data: its position could not be saved: ") + e.what());
  }
  // The cancel sets CancelRequested, so the finished handler does not report it as a failure.
  if (runner_ && runner_->Running()) runner_->Cancel();
  QDialog::done(result);
}

}  // namespace veltrastor::ui
