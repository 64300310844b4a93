/*
 * Keeps the query page's editor and the session's query source options in step. ShowData is the
 * one path for both "Show Data" (forced) and "Next" (not forced). It checks the text, stores it,
 * drops the column selection when the text changed, and reads a fresh sample unless the stored one
 * still applies. Loading turns the stored CR LF into the editor's LF, and Text turns it back.
 */
#include "ui/wizard/OpenQueryDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <exception>

#include "platform/Text.h"
#include "session/ConvertSession.h"
#include "session/SetOptions.h"
#include "session/SourceOptions.h"
#include "session/WizardRules.h"
#include "ui/sql/SqlEditor.h"

namespace veltrastor::ui {

TOpenQueryDlg::TOpenQueryDlg(QWidget* parent) : TSessionPageDlg(parent) {
  setObjectName("OpenQueryDlg");
  auto* label = new QLabel("&Query", PageArea());
  sql_ = new TSqlEditor(PageArea());
  sql_->setObjectName("edtSql");
  sql_->setAccessibleName("Query");
  label->setBuddy(sql_);
  show_ = new QPushButton("Show &Data", PageArea());
  show_->setObjectName("btnGetFields");
  auto* row = new QHBoxLayout;
  row->addWidget(label);
  row->addStretch(1);
  row->addWidget(show_);
  PageLayout()->addLayout(row);
  PageLayout()->addWidget(sql_, 2);
  auto* note = new QLabel("Max show 10 records in this grid", PageArea());
  note->setObjectName("lblMaxRecords");
  PageLayout()->addWidget(note);
  grid_ = NewSampleGrid(PageArea(), "grdData");
  grid_->setAccessibleName("Query data");
  PageLayout()->addWidget(grid_, 3);
  BackButton()->hide();
  // The button forces a re-read even when the text is unchanged.
  connect(show_, &QPushButton::clicked, this, [this] { ShowData(true); });
}

void TOpenQueryDlg::Bind(TConvertSession& session) {
  options_ = &dynamic_cast<TQuerySourceOptions&>(session.SourceSet().SourceOptions());
}

std::string TOpenQueryDlg::Text() const {
  // The editor's line ends are LF; the session keeps CR LF.
  return ToCrLf(sql_->text().toStdString());
}

bool TOpenQueryDlg::ShowData(bool force) {
  if (!ShowCheck(CheckQueryText(Text()))) return false;
  const bool changed = StoreQueryText(Text(), *options_);
  // On "Next", unchanged text with a sample already read needs no new run.
  if (!changed && !force && !options_->OriginColumnNames.Empty()) return true;
  if (changed) {
    // A new query may return other columns, so the old column list and selection no longer apply.
    options_->Columns.clear();
    options_->SelectedColumnNames.Clear();
  }
  try {
    options_->ReadSourceSample();
  } catch (const std::exception& e) {
    // A query that fails leaves the grid empty rather than showing the previous query's rows.
    grid_->clear();
    grid_->setRowCount(0);
    ShowMessage(std::string("The query can not run:\n") + e.what(), "edtSql");
    return false;
  }
  FillSampleGrid(*grid_, options_->OriginColumnNames.Items(), options_->SampleRows());
  // Only a changed query signals OptionsChanged; a forced re-read of the same text does not.
  if (changed) emit OptionsChanged();
  return true;
}

void TOpenQueryDlg::LoadSessionOptions() {
  TLoadGuard guard(*this);
  QString text = QString::fromStdString(options_->Sql);
  // Stored text has CR LF line ends; the editor gets LF.
  text.replace("\r\n", "\n");
  sql_->setText(text);
  if (!options_->OriginColumnNames.Empty())
    FillSampleGrid(*grid_, options_->OriginColumnNames.Items(), options_->SampleRows());
}

void TOpenQueryDlg::SaveSessionOptions() { StoreQueryText(Text(), *options_); }

bool TOpenQueryDlg::Validate() { return ShowData(false); }

}  // namespace veltrastor::ui
