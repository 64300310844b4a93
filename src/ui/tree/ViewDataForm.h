// The data viewer ("View Data"): a window that runs one SELECT statement and shows its rows in
// the data grid (TDataGrid "grdData"), with a navigator (first, prior, next, last row), the
// record count (txtCount: "N Records", counting the rows as they arrive) and "Close". Rows
// stream: the grid shows the first ones at once and fetches more as it scrolls. Columns wider
// than 200 pixels are narrowed to 200. The grid can edit what the runner allows (a MySQL table
// with a key) and says why otherwise.
//
// The statement runs on a connection of the viewer's own (a copy of the side's connection,
// opened on a thread of its own), so that the side's connection stays free; the connection
// and the run end when the window closes. The window is modal over its parent (open(), so the
// event loop keeps running). A statement that fails before its result comes (a table dropped
// meanwhile, a server gone) is reported in a message box over the parent and the viewer
// closes; a result cut off later (a lost connection) keeps the rows that came, says so in a
// message box over the viewer and marks the count incomplete. GUI thread.
#pragma once

#include <QDialog>
#include <QString>
#include <memory>
#include <string>

class QLabel;
class QPushButton;
class QThread;
class QToolButton;

namespace veltrastor {
class TDacConnection;
class TDBObjectFactory;
}  // namespace veltrastor

namespace veltrastor::ui {

class TDataGrid;
class TQueryRunner;

class TViewDataForm : public QDialog {
  Q_OBJECT
 public:
  explicit TViewDataForm(QWidget* parent = nullptr);
  ~TViewDataForm() override;

  // The side whose connection is copied (borrowed; must be logged on when ShowData runs).
  void SetFactory(TDBObjectFactory* factory) { factory_ = factory; }
  // Shows the window (modal) and runs `sql` in it. False when there is no logged-on side.
  bool ShowData(const std::string& sql);

  TDataGrid* Grid() const { return grid_; }
  TQueryRunner* Runner() const { return runner_; }
  QString CountText() const;
  const std::string& Sql() const { return sql_; }

 signals:
  // The statement has run to its end (ok) or failed (the message has been shown).
  void loaded(bool ok);

 protected:
  void done(int result) override;

 private:
  void Opened(const std::string& error);
  void Fail(const QString& text);
  void NarrowColumns();
  void Move(int where);

  TDBObjectFactory* factory_ = nullptr;
  std::string sql_;
  std::shared_ptr<TDacConnection> connection_;
  QThread* opening_ = nullptr;
  TQueryRunner* runner_;
  TDataGrid* grid_;
  QLabel* count_;
  QPushButton* close_;
  bool countRecords_ = false;
  bool narrowed_ = false;
};

}  // namespace veltrastor::ui
