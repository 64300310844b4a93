/*
 * Shows a query runner's result in a table view and lets the user copy, export and edit it.
 * SetRunner connects the runner's started, columnsReady, rowsFetched and finished signals to
 * handlers that feed the TResultModel and the status line. UpdateEditBar then shows or hides the
 * Apply and Cancel Edits buttons and the read-only reason from the model's state. ApplyEdits turns
 * the edits cached in the model into UPDATE statements for the runner, and the applying_ flag
 * makes the next started/finished pair report that apply instead of resetting the grid. mode_, set
 * by header, corner and cell clicks, decides what CopySelection copies, and SaveCsv writes on a
 * worker thread while a progress dialog polls it.
 */
#include "ui/grid/DataGrid.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>
#include <set>
#include <thread>

#include "dac/ResultText.h"
#include "ui/grid/QueryRunner.h"
#include "ui/grid/ResultModel.h"

namespace veltrastor::ui {

namespace {

// Wraps an identifier in backticks, doubling each backtick inside it; for example a`b becomes
// `a``b`. UpdateStatements uses it for schema, table and column names.
std::string QuoteName(const std::string& name) {
  std::string s = "`";
  for (char c : name) {
    if (c == '`') s += '`';
    s += c;
  }
  return s + "`";
}

}  // namespace

TDataGrid::TDataGrid(QWidget* parent) : QWidget(parent) {
  setObjectName("grdData");
  model_ = new TResultModel(this);
  view_ = new QTableView(this);
  view_->setObjectName("tvData");
  view_->setAccessibleName(tr("Data"));
  view_->setModel(model_);
  view_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                         QAbstractItemView::AnyKeyPressed);
  view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Rows get a fixed height of the font height plus 6 pixels, and the Fixed mode keeps rows from
  // being sized to their contents.
  view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 6);
  view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view_->horizontalHeader()->setMaximumSectionSize(800);

  status_ = new QLabel(this);
  status_->setObjectName("lblGridStatus");
  status_->setAccessibleName(tr("Grid status"));
  readOnly_ = new QLabel(this);
  readOnly_->setObjectName("lblReadOnly");
  readOnly_->setAccessibleName(tr("Read-only reason"));
  readOnly_->setWordWrap(true);
  // The read-only label and both edit buttons start hidden; UpdateEditBar shows them once a
  // complete result is present.
  readOnly_->hide();
  apply_ = new QPushButton(tr("&Apply"), this);
  apply_->setObjectName("btnApplyEdits");
  apply_->setEnabled(false);
  apply_->hide();
  cancelEdits_ = new QPushButton(tr("Cancel &Edits"), this);
  cancelEdits_->setObjectName("btnCancelEdits");
  cancelEdits_->setEnabled(false);
  cancelEdits_->hide();

  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(0, 0, 0, 0);
  bar->addWidget(status_, 1);
  bar->addWidget(readOnly_, 1);
  bar->addWidget(apply_);
  bar->addWidget(cancelEdits_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_, 1);
  layout->addLayout(bar);

  // The grid's own commands, on its context menu and keys; a window may add its own actions.
  auto addAction = [this](const char* name, const QString& text, const QKeySequence& keys, auto fn) {
    auto* a = new QAction(text, view_);
    a->setObjectName(name);
    a->setShortcut(keys);
    // These keys fire only while the focus is inside the view, so the same keys elsewhere in the
    // window are not taken.
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(a, &QAction::triggered, this, fn);
    view_->addAction(a);
    return a;
  };
  addAction("actGridCopy", tr("&Copy"), QKeySequence::Copy, [this] { CopySelection(); });
  addAction("actGridCopyWithHeaders", tr("Copy with &Headers"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
            [this] { CopySelectionText(true); });
  addAction("actGridSaveCsv", tr("&Save as CSV..."), QKeySequence(), [this] { SaveCsvAs(); });
  // The right-click menu lists the view's actions: the three above and any a window adds.
  view_->setContextMenuPolicy(Qt::ActionsContextMenu);

  connect(apply_, &QPushButton::clicked, this, [this] { ApplyEdits(); });
  connect(cancelEdits_, &QPushButton::clicked, this, [this] { CancelEdits(); });
  // Every change in the model re-runs UpdateEditBar, so a first edit enables Apply and Cancel
  // Edits.
  connect(model_, &QAbstractItemModel::dataChanged, this, [this] { UpdateEditBar(); });
  // Selection modes follow what the user clicked.
  connect(view_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int) { mode_ = TSelectMode::Column; });
  connect(view_->verticalHeader(), &QHeaderView::sectionClicked, this, [this](int) { mode_ = TSelectMode::Row; });
  connect(view_, &QTableView::clicked, this, [this](const QModelIndex&) { mode_ = TSelectMode::Cell; });
  // The first button child of the view is taken as the corner button; when none is found, All mode
  // can not be reached by a click.
  if (auto* corner = view_->findChild<QAbstractButton*>())
    connect(corner, &QAbstractButton::clicked, this, [this] { mode_ = TSelectMode::All; });
}

TDataGrid::~TDataGrid() = default;

void TDataGrid::SetRunner(TQueryRunner* runner) {
  // The previous runner's connections are dropped first, so its signals no longer reach this grid.
  for (auto& c : runnerLinks_) disconnect(c);
  runnerLinks_.clear();
  runner_ = runner;
  model_->Clear();
  mode_ = TSelectMode::None;
  if (!runner) return;
  runnerLinks_ << connect(runner, &TQueryRunner::started, this, [this] {
    // During an apply, started belongs to the UPDATE run, so the shown result and its pending
    // edits are kept.
    if (applying_) return;
    model_->Clear();
    mode_ = TSelectMode::None;
    status_->setText(tr("Executing..."));
    UpdateEditBar();
  });
  runnerLinks_ << connect(runner, &TQueryRunner::columnsReady, this, [this] { OnColumnsReady(); });
  runnerLinks_ << connect(runner, &TQueryRunner::rowsFetched, this, [this](qint64 n) { OnRowsFetched(n); });
  runnerLinks_ << connect(runner, &TQueryRunner::finished, this,
                          [this](bool ok, qint64 a, qint64 ms, const QString& m) { OnFinished(ok, a, ms, m); });
  // A destroyed runner is forgotten; Qt has already removed the connections, so the list is only
  // cleared.
  runnerLinks_ << connect(runner, &QObject::destroyed, this, [this] {
    runner_ = nullptr;
    runnerLinks_.clear();
  });
  // A runner that already holds a result is shown at once; it is editable only when its run is
  // over.
  if (runner->HasResult()) {
    model_->SetResult(runner->Store(), runner->Columns());
    model_->SetComplete(!runner->Running());
    model_->SetEditable(!runner->Running() && runner->Editable());
  }
  UpdateEditBar();
}

void TDataGrid::OnColumnsReady() {
  model_->SetResult(runner_->Store(), runner_->Columns());
  model_->SetComplete(false);
  // Wide columns are narrowed so that a few fit the window.
  view_->resizeColumnsToContents();
  // Columns are first sized to their titles, then any wider than 200 px is narrowed to 200.
  for (int c = 0; c < model_->columnCount(); ++c)
    if (view_->columnWidth(c) > 200) view_->setColumnWidth(c, 200);
}

void TDataGrid::OnRowsFetched(qint64 total) {
  // This is taken before RowsArrived adds rows, so only the first batch resizes the columns to its
  // values; later batches keep the user's widths.
  const bool first = model_->rowCount() == 0;
  model_->RowsArrived(total);
  if (first && total > 0) {
    view_->resizeColumnsToContents();
    for (int c = 0; c < model_->columnCount(); ++c)
      if (view_->columnWidth(c) > 200) view_->setColumnWidth(c, 200);
  }
  status_->setText(tr("%1 rows fetched...").arg(total));
}

void TDataGrid::OnFinished(bool ok, qint64 rowsAffected, qint64 elapsedMs, const QString& message) {
  // This finish belongs to ApplyEdits. CommitEdits is called only on success; on failure the model
  // is left as it was, with the edits still pending.
  if (applying_) {
    applying_ = false;
    if (ok) {
      model_->CommitEdits();
      emit this->message(tr("%1 rows updated in %2 ms").arg(rowsAffected).arg(elapsedMs), false);
    } else {
      emit this->message(message, true);
    }
    UpdateEditBar();
    return;
  }
  // For a query with a result, the count comes from the stored rows and a failed run is shown as
  // stopped; editing is allowed only after a successful run. Without a result, the rows affected
  // are shown instead.
  model_->SetComplete(true);
  if (runner_ && runner_->HasResult()) {
    const qint64 n = model_->StoredRows();
    QString text = tr("%1 rows fetched in %2 ms").arg(n).arg(elapsedMs);
    if (!ok) text += tr(" (stopped)");
    status_->setText(text);
    model_->SetEditable(ok && runner_->Editable());
  } else {
    status_->setText(ok ? tr("%1 rows affected in %2 ms").arg(rowsAffected).arg(elapsedMs)
                        : tr("Failed after %1 ms").arg(elapsedMs));
  }
  if (!message.isEmpty()) emit this->message(message, !ok);
  UpdateEditBar();
}

void TDataGrid::UpdateEditBar() {
  // Nothing is offered while rows are still arriving: during a fetch Complete is false, so both
  // buttons and the reason stay hidden.
  const bool hasResult = model_->Store() != nullptr && model_->Complete();
  const QString reason = ReadOnlyReason();
  readOnly_->setText(reason);
  readOnly_->setToolTip(reason);
  readOnly_->setVisible(hasResult && !reason.isEmpty());
  const bool editable = hasResult && model_->Editable();
  apply_->setVisible(editable);
  cancelEdits_->setVisible(editable);
  // The buttons are disabled while an apply runs, so the same edits can not be sent twice.
  apply_->setEnabled(editable && model_->HasPendingEdits() && !applying_);
  cancelEdits_->setEnabled(editable && model_->HasPendingEdits() && !applying_);
}

QString TDataGrid::ReadOnlyReason() const {
  // No reason is given when there is no runner or result, or while a statement runs.
  if (!runner_ || !model_->Store() || runner_->Running()) return {};
  return runner_->ReadOnlyReason();
}

QString TDataGrid::StatusText() const { return status_->text(); }

bool TDataGrid::HasPendingEdits() const { return model_->HasPendingEdits(); }

void TDataGrid::CancelEdits() {
  model_->DropEdits();
  UpdateEditBar();
}

// Builds one UPDATE per edited row. SET lists each edited column with its new value, and WHERE
// matches the runner's key columns. For example, edits at row 3 columns 1 and 2 and at row 5
// column 1 give two statements. Values are quoted by the connection, and a missing value becomes
// NULL.
QStringList TDataGrid::UpdateStatements() const {
  QStringList out;
  if (!runner_ || !runner_->Editable() || !runner_->Connection()) return out;
  TDacConnection& conn = *runner_->Connection();
  const auto& cols = model_->Columns();
  const std::string table = QuoteName(runner_->EditSchema()) + "." + QuoteName(runner_->EditTable());
  // The std::map keeps rows in ascending order, so the statements come in row order.
  std::map<int, std::vector<int>> rows;
  for (auto& [key, value] : model_->PendingEdits()) rows[key.first].push_back(key.second);
  auto literal = [&](const std::optional<std::string>& v) { return v ? conn.QuoteLiteral(*v) : std::string("NULL"); };
  for (auto& [row, columns] : rows) {
    std::string sql = "UPDATE " + table + " SET ";
    bool first = true;
    for (int c : columns) {
      if (!first) sql += ", ";
      first = false;
      sql += QuoteName(cols[static_cast<size_t>(c)].BaseColumn) + " = " + literal(model_->Value(row, c));
    }
    sql += " WHERE ";
    first = true;
    for (int k : runner_->KeyColumns()) {
      if (!first) sql += " AND ";
      first = false;
      // The base (unedited) key values are used, so a row is still found when one of its key
      // columns was edited.
      sql += QuoteName(cols[static_cast<size_t>(k)].BaseColumn) + " = " + literal(model_->BaseValue(row, k));
    }
    out << QString::fromStdString(sql);
  }
  return out;
}

bool TDataGrid::ApplyEdits() {
  if (!model_->HasPendingEdits()) return false;
  if (runner_ && runner_->Running()) {
    emit message(tr("The edits can not be applied while a statement runs on the connection."), true);
    return false;
  }
  if (!runner_ || !runner_->Editable()) {
    emit message(ReadOnlyReason().isEmpty() ? tr("The result is read-only.") : ReadOnlyReason(), true);
    return false;
  }
  const QStringList statements = UpdateStatements();
  // The flag is set before the call so that this run's started and finished signals are taken as
  // the apply. It is reset if the runner refuses.
  applying_ = true;
  if (!runner_->ApplyUpdates(statements)) {
    applying_ = false;
    emit message(tr("The edits can not be applied now: the connection is busy or closed."), true);
    return false;
  }
  UpdateEditBar();
  return true;
}

// --- copying ---------------------------------------------------------------------------------

QString TDataGrid::SelectionModeText() {
  // Only rows already stored are copied; rows not yet fetched are left out.
  const qint64 rows = model_->StoredRows();
  const int cols = model_->columnCount();
  if (rows == 0 || cols == 0) return {};
  std::string out, value;
  const QModelIndex cur = view_->currentIndex();
  // Without a current cell, row 0 and column 0 are used.
  const int row = cur.isValid() ? cur.row() : 0;
  const int col = cur.isValid() ? cur.column() : 0;
  auto cell = [&](qint64 r, int c) {
    auto v = model_->Value(static_cast<int>(r), c);
    return v ? *v : std::string();
  };
  switch (mode_) {
    case TSelectMode::None:
      return {};
    case TSelectMode::Column:
      // For example, a column "id" holding 1 and 2 gives "id\r\n1\r\n2\r\n"; NULL values become
      // empty text.
      out = model_->Columns()[static_cast<size_t>(col)].Name + "\r\n";
      for (qint64 r = 0; r < rows; ++r) out += cell(r, col) + "\r\n";
      break;
    case TSelectMode::Row:
      for (int c = 0; c < cols; ++c) {
        if (c) out += '\t';
        out += cell(row, c);
      }
      break;
    case TSelectMode::Cell:
      out = cell(row, col);
      break;
    case TSelectMode::All:
      for (int c = 0; c < cols; ++c) {
        if (c) out += '\t';
        out += model_->Columns()[static_cast<size_t>(c)].Name;
      }
      out += "\r\n";
      for (qint64 r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
          if (c) out += '\t';
          out += cell(r, c);
        }
        out += "\r\n";
      }
      break;
  }
  return QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size()));
}

void TDataGrid::CopySelection() {
  // Cells selected by dragging or with Shift are copied as a block; the modes cover the rest.
  if (mode_ == TSelectMode::Cell && view_->selectionModel()->selectedIndexes().size() > 1) {
    CopySelectionText(false);
    return;
  }
  const QString text = SelectionModeText();
  // In None mode, or when no rows are stored, the clipboard is left untouched.
  if (mode_ == TSelectMode::None || model_->StoredRows() == 0) return;
  QApplication::clipboard()->setText(text);
}

QString TDataGrid::SelectionText(bool withHeaders) {
  QModelIndexList sel = view_->selectionModel()->selectedIndexes();
  // With no selection, the current cell alone is copied.
  if (sel.isEmpty() && view_->currentIndex().isValid()) sel << view_->currentIndex();
  if (sel.isEmpty()) return {};
  // The block spans every row and every column touched by the selection. Selecting (1,0) and (3,2)
  // gives rows 1 and 3 by columns 0 and 2, four cells, including two that were not selected.
  std::set<int> rows, cols;
  for (const QModelIndex& i : sel) {
    rows.insert(i.row());
    cols.insert(i.column());
  }
  std::string out;
  if (withHeaders) {
    bool first = true;
    for (int c : cols) {
      if (!first) out += '\t';
      first = false;
      AppendTsvField(out, model_->Columns()[static_cast<size_t>(c)].Name, false);
    }
    out += "\r\n";
  }
  for (int r : rows) {
    bool first = true;
    for (int c : cols) {
      if (!first) out += '\t';
      first = false;
      auto v = model_->Value(r, c);
      // The last argument tells AppendTsvField that the value is NULL.
      AppendTsvField(out, v ? *v : std::string(), !v);
    }
    out += "\r\n";
  }
  return QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size()));
}

void TDataGrid::CopySelectionText(bool withHeaders) {
  const QString text = SelectionText(withHeaders);
  if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

bool TDataGrid::PasteToCurrentCell() {
  const QModelIndex cur = view_->currentIndex();
  // False without a current cell or when the model does not flag it editable; otherwise the
  // model's setData result is returned.
  if (!cur.isValid() || !(model_->flags(cur) & Qt::ItemIsEditable)) return false;
  return model_->setData(cur, QApplication::clipboard()->text(), Qt::EditRole);
}

// --- CSV -------------------------------------------------------------------------------------

bool TDataGrid::SaveCsv(const QString& fileName, QString* error, bool showProgress) {
  auto fail = [&](const QString& text) {
    if (error) *error = text;
    return false;
  };
  auto store = model_->Store();
  if (!store) return fail(tr("There is no result to save."));
  // Saving is refused while the runner is still fetching, since the store is still growing.
  if (runner_ && runner_->Running())
    return fail(tr("The result is still being fetched; save it when the fetch is over."));
  std::vector<std::string> titles;
  for (auto& c : model_->Columns()) titles.push_back(c.Name);
  const int64_t rows = store->RowCount();
  // The values shown: stored ones with the edits over them, read on the writing thread.
  TCellReader cell = [store, shown = model_->ShownEdits()](int64_t r, int c, std::string& out) {
    // An edited cell wins over the stored one; an edit to NULL gives empty text and returns false,
    // as a NULL would.
    if (auto it = shown.find({static_cast<int>(r), c}); it != shown.end()) {
      out = it->second.value_or(std::string());
      return it->second.has_value();
    }
    return store->Cell(r, c, out);
  };
  const std::string target = fileName.toStdString();
  // Without progress, the file is written on the calling thread and an exception becomes the error
  // text.
  if (!showProgress) {
    try {
      WriteCsvFile(target, titles, rows, cell);
      return true;
    } catch (const std::exception& e) {
      return fail(QString::fromStdString(e.what()));
    }
  }
  // done, cancel and finished are shared between the threads; ok and failure are written by the
  // writer and read only after join.
  std::atomic<int64_t> done{0};
  std::atomic<bool> cancel{false}, finished{false};
  bool ok = false;
  QString failure;
  // QProgressDialog takes int, so the maximum and the value are capped at INT32_MAX.
  QProgressDialog dialog(tr("Saving %1 rows to %2...").arg(rows).arg(fileName), tr("Cancel"), 0,
                         static_cast<int>(std::min<int64_t>(rows, INT32_MAX)), this);
  dialog.setObjectName("dlgCsvProgress");
  dialog.setWindowTitle(tr("Save as CSV"));
  dialog.setWindowModality(Qt::WindowModal);
  dialog.setMinimumDuration(0);
  // Auto close and auto reset are off, so the dialog stays open until the timer accepts it.
  dialog.setAutoClose(false);
  dialog.setAutoReset(false);
  std::thread writer([&] {
    try {
      // The callback records progress and returns false once a cancel is asked for, which stops
      // the writer. A false result without an exception is reported as a cancel.
      ok = WriteCsvFile(target, titles, rows, cell, [&](int64_t n) {
        done = n;
        return !cancel.load();
      });
      if (!ok) failure = tr("Saving \"%1\" was cancelled; no file was written.").arg(fileName);
    } catch (const std::exception& e) {
      failure = QString::fromStdString(e.what());
    }
    finished = true;
  });
  QTimer timer;
  // Every 50 ms the GUI thread moves the bar and closes the dialog once the writer is done.
  connect(&timer, &QTimer::timeout, &dialog, [&] {
    dialog.setValue(static_cast<int>(std::min<int64_t>(done.load(), INT32_MAX)));
    if (finished) dialog.accept();
  });
  connect(&dialog, &QProgressDialog::canceled, &dialog, [&] { cancel = true; });
  timer.start(50);
  // If the writer already finished, the dialog is never entered.
  if (!finished) dialog.exec();
  cancel = cancel || dialog.wasCanceled();
  // join waits for the writer; after a cancel, it stops at its next progress call.
  writer.join();
  if (!ok) return fail(failure);
  return true;
}

void TDataGrid::SaveCsvAs() {
  const QString file = QFileDialog::getSaveFileName(this, tr("Save as CSV"), QString(), tr("CSV file (*.csv)"));
  // An empty name means the user closed the file dialog without choosing.
  if (file.isEmpty()) return;
  QString error;
  // A failure is shown in a message box and also sent through message().
  if (!SaveCsv(file, &error)) {
    QMessageBox::warning(this, tr("Save as CSV"), error);
    emit message(error, true);
  } else {
    emit message(tr("Saved %1 rows to \"%2\"").arg(model_->StoredRows()).arg(file), false);
  }
}

// Asks the model for more rows until it reports that none are left.
void TDataGrid::FetchAll() {
  while (model_->canFetchMore()) model_->fetchMore();
}

}  // namespace veltrastor::ui
