/*
 * Builds the Map Fields dialog and runs one editing round per call. Fill loads the pair's map into
 * the field grid in one of two ways: stored text is parsed into the options and read back as rows,
 * and with no stored text fresh rows are matched automatically. Edit shows the dialog modally and,
 * only on acceptance, writes the grid back into the options and renders the text. "OK" goes
 * through TryAccept, whose format check uses the pair remembered by the last Fill.
 */
#include "ui/wizard/MapFieldsDlg.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "schema/TableStruct.h"
#include "session/DestOptions.h"
#include "session/FieldMapRules.h"
#include "session/ItemMapOptions.h"
#include "session/SourceOptions.h"
#include "ui/wizard/FieldMapGrid.h"

namespace veltrastor::ui {

TMapFieldsDlg::TMapFieldsDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("MapFieldsDlg");
  setWindowTitle("Map Fields");
  auto* layout = new QVBoxLayout(this);
  grid_ = new TFieldMapGrid(this);
  grid_->SetCaptions(TFieldMapGrid::TCaptions::MapFields);
  layout->addWidget(grid_, 1);
  auto* row = new QHBoxLayout;
  selectAll_ = new QPushButton("Select &All", this);
  selectAll_->setObjectName("btnSelectAll");
  selectNone_ = new QPushButton("Select &None", this);
  selectNone_->setObjectName("btnSelectNone");
  ok_ = new QPushButton("OK", this);
  ok_->setObjectName("OKBtn");
  ok_->setDefault(true);
  cancel_ = new QPushButton("Cancel", this);
  cancel_->setObjectName("CancelBtn");
  row->addWidget(selectAll_);
  row->addWidget(selectNone_);
  row->addStretch(1);
  row->addWidget(ok_);
  row->addWidget(cancel_);
  layout->addLayout(row);
  resize(960, 420);
  connect(selectAll_, &QPushButton::clicked, this, [this] { grid_->SelectAll(true); });
  connect(selectNone_, &QPushButton::clicked, this, [this] { grid_->SelectAll(false); });
  connect(ok_, &QPushButton::clicked, this, &TMapFieldsDlg::TryAccept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  // Each time a row's destination field is chosen, the grid detects that row's format again.
  connect(grid_, &TFieldMapGrid::TargetFieldChosen, this, [this](int r) { grid_->DetectRowFormat(r); });
}

void TMapFieldsDlg::Fill(TSourceOptions& source, TTableDestOptions& dest, const std::string& stored) {
  source_ = &source;
  dest_ = &dest;
  std::vector<TFieldMapRow> rows;
  // LoadFieldMapRows reads the options, not the text, so the stored text is parsed into them
  // first.
  if (!stored.empty()) {
    TFieldsMapStringTranslator(source, dest).FromText(stored);
    rows = LoadFieldMapRows(source, dest);
  } else {
    rows = NewFieldMapRows(source);
    AutoMapFieldMapRows(rows, source, dest);
  }
  const StringList fields = dest.TableStruct().FieldNames;
  grid_->SetTargetFields(fields);
  // A target with no fields gets no format list.
  grid_->SetFormats(fields.Empty() ? StringList() : FieldMapFormats(dest));
  grid_->SetRows(rows);
  grid_->SetSample(source.SampleRows());
  grid_->SetPreviewContext(&source, rows.empty() ? nullptr : &dest);
}

std::optional<std::string> TMapFieldsDlg::Edit(TSourceOptions& source, TTableDestOptions& dest,
                                               const std::string& stored) {
  Fill(source, dest, stored);
  // Cancel returns nothing, but any stored text that Fill parsed has already changed the options.
  if (exec() != QDialog::Accepted) return std::nullopt;
  // The translator renders from the options, so the rows go back into them first.
  StoreFieldMapRows(grid_->Rows(), source, dest);
  return TFieldsMapStringTranslator(source, dest).ToText();
}

void TMapFieldsDlg::TryAccept() {
  // Stays -1 unless a check names an offending row to select.
  int row = -1;
  const std::vector<TFieldMapRow> rows = grid_->Rows();
  std::string message = CheckFieldMapRows(rows, row);
  // Format checks run only after the row checks pass, and only once Fill has set the pair.
  if (message.empty() && source_ && dest_) message = CheckFieldMapFormats(*source_, *dest_, rows, row);
  if (!message.empty()) {
    if (row >= 0) grid_->SelectGridRow(row);
    QMessageBox box(QMessageBox::Warning, windowTitle(), QString::fromStdString(message), QMessageBox::Ok, this);
    box.setObjectName("msgMapFields");
    box.exec();
    // On a failed check the dialog stays open for correction.
    return;
  }
  accept();
}

}  // namespace veltrastor::ui
