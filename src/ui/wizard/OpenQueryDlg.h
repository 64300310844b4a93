// The "Source" page of the "Query To Table" wizard: the "Query" editor (SQL highlighting, the
// edit popup menu), "Show Data", which stores the query and shows its first rows in the
// sample grid ("Max show 10 records in this grid"). "Next" wants a query that runs: a blank one
// gives "Please input query.", one the source database refuses gives the database's message on
// this page. Edits the session's TQuerySourceOptions. GUI thread.
#pragma once

#include "ui/wizard/SessionPageDlg.h"

class QPushButton;

namespace veltrastor {
class TQuerySourceOptions;
}

namespace veltrastor::ui {

class TSqlEditor;

class TOpenQueryDlg : public TSessionPageDlg {
  Q_OBJECT
 public:
  explicit TOpenQueryDlg(QWidget* parent = nullptr);

  void Bind(TConvertSession& session) override;
  void LoadSessionOptions() override;
  void SaveSessionOptions() override;
  bool Validate() override;

  TSqlEditor* SqlEditor() const { return sql_; }
  QPushButton* ShowDataButton() const { return show_; }
  QTableWidget* DataGrid() const { return grid_; }

 private:
  // Stores the query and reads its sample when it changed or none was read; false (with the
  // message) when it cannot run.
  bool ShowData(bool force);
  std::string Text() const;

  TSqlEditor* sql_;
  QPushButton* show_;
  QTableWidget* grid_;
  TQuerySourceOptions* options_ = nullptr;
};

}  // namespace veltrastor::ui
