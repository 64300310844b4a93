/*
 * Drives the table source page: the schema and table lists come from the source database's
 * dictionary. A chosen name is checked against that list, stored in TTableSourceOptions and
 * followed by a sample read. Three events lead to TableChosen: picking from the list, Return in
 * the typed box and leaving the box with a new name. checked_ stops the last two from checking one
 * name twice. Refills run inside TLoadGuard, and the handlers return early while Loading() holds,
 * so filling the boxes is not taken as a choice.
 */
#include "ui/wizard/OpenTableDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <exception>

#include "db/DBDictionary.h"
#include "db/DBObjectFactory.h"
#include "platform/Text.h"
#include "session/ConvertSession.h"
#include "session/SetOptions.h"
#include "session/SourceOptions.h"
#include "ui/QtText.h"

namespace veltrastor::ui {

TOpenTableDlg::TOpenTableDlg(QWidget* parent) : TSessionPageDlg(parent) {
  setObjectName("OpenTableDlg");
  schemaLabel_ = new QLabel("&Schema", PageArea());
  schemaLabel_->setObjectName("lblSourceSchema");
  schema_ = new QComboBox(PageArea());
  schema_->setObjectName("cbbSourceSchema");
  schemaLabel_->setBuddy(schema_);
  views_ = new QCheckBox("Show &Views", PageArea());
  views_->setObjectName("chkShowViews");
  table_ = new QComboBox(PageArea());
  table_->setObjectName("cbbSourceTable");
  table_->setEditable(true);
  // Typed names are never added to the list, so findText against it tells whether the database
  // listed the table.
  table_->setInsertPolicy(QComboBox::NoInsert);
  table_->setMinimumContentsLength(30);
  auto* tableLabel = new QLabel("&Table", PageArea());
  tableLabel->setBuddy(table_);
  auto* form = new QFormLayout;
  form->setHorizontalSpacing(fontMetrics().averageCharWidth() * 2);
  form->addRow(schemaLabel_, schema_);
  // An empty label places the checkbox under the schema box.
  form->addRow(QString(), views_);
  form->addRow(tableLabel, table_);
  PageLayout()->addLayout(form);
  auto* note = new QLabel("Max show 10 records in this grid", PageArea());
  note->setObjectName("lblMaxRecords");
  PageLayout()->addWidget(note);
  grid_ = NewSampleGrid(PageArea(), "grdData");
  grid_->setAccessibleName("Source data");
  PageLayout()->addWidget(grid_, 1);
  BackButton()->hide();

  connect(schema_, &QComboBox::activated, this, [this] { SchemaChosen(); });
  connect(views_, &QCheckBox::toggled, this, [this] {
    if (Loading()) return;
    options_->ShowViews = views_->isChecked();
    FillTables();
  });
  connect(table_, &QComboBox::activated, this, [this] { TableChosen(); });
  table_->lineEdit()->installEventFilter(this);
  // Comparing with checked_ keeps a name that Return already rejected from showing its message a
  // second time when focus leaves.
  connect(table_->lineEdit(), &QLineEdit::editingFinished, this, [this] {
    // A typed name is taken when the user leaves the box; an unchanged one is no edit.
    const std::string typed = S(table_->currentText());
    if (!Loading() && options_ && typed != options_->TableName && typed != checked_) TableChosen();
  });
}

bool TOpenTableDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == table_->lineEdit() && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      if (options_ && S(table_->currentText()) != options_->TableName) TableChosen();
      // Return is consumed whether or not a choice was made.
      return true;
    }
  }
  return TSessionPageDlg::eventFilter(watched, event);
}

void TOpenTableDlg::Bind(TConvertSession& session) {
  options_ = &dynamic_cast<TTableSourceOptions&>(session.SourceSet().SourceOptions());
}

TSourceTablePage TOpenTableDlg::Page() const {
  // Only the table name is trimmed; the schema comes from the list as shown.
  return {S(schema_->currentText()), views_->isChecked(), Trim(S(table_->currentText()))};
}

void TOpenTableDlg::FillSchemas() {
  TDBDictionary& dictionary = SourceFactory().GetDictionary();
  if (!ListSchemas(*schemaLabel_, *schema_, dictionary)) return;
  // Preference order is the stored schema name, then the effective schema, then the dictionary's
  // default; for example, with the first two empty the default is chosen.
  std::string current = options_->SchemaName.empty() ? options_->EffectiveSchema() : options_->SchemaName;
  if (current.empty()) current = dictionary.GetDefaultSchema();
  // The match ignores case; with no match findText gives -1 and the box is left without a current
  // item.
  schema_->setCurrentIndex(schema_->findText(Q(current), Qt::MatchFixedString));
}

void TOpenTableDlg::FillTables() {
  TLoadGuard guard(*this);
  // The text is kept across the refill, so a typed or chosen name survives a schema or view change
  // even when the new list lacks it.
  const QString keep = table_->currentText();
  table_->clear();
  try {
    tables_ = SourceObjectList(SourceFactory().GetDictionary(), S(schema_->currentText()), views_->isChecked());
  } catch (const std::exception& e) {
    // A failed listing leaves the list empty and reports the error.
    tables_.Clear();
    ShowMessage(e.what());
  }
  for (const std::string& t : tables_) table_->addItem(Q(t));
  table_->setCurrentIndex(table_->findText(keep, Qt::MatchFixedString));
  if (table_->currentIndex() < 0) table_->setEditText(keep);
}

void TOpenTableDlg::SchemaChosen() {
  if (Loading()) return;
  const std::string schema = S(schema_->currentText());
  if (schema_->findText(Q(schema), Qt::MatchFixedString) < 0) {
    ShowMessage(MissingSourceSchemaMessage(schema), "cbbSourceSchema");
    return;
  }
  options_->SchemaName = schema;
  FillTables();
}

bool TOpenTableDlg::TableChosen() {
  if (Loading()) return false;
  // The raw text is recorded before trimming, because the editingFinished handler compares against
  // the raw text.
  checked_ = S(table_->currentText());
  const std::string table = Trim(checked_);
  if (table.empty()) return false;
  const int at = table_->findText(Q(table), Qt::MatchFixedString);
  // An unlisted name is reported and the options stay unchanged.
  if (at < 0) {
    ShowMessage(MissingSourceTableMessage(table), "cbbSourceTable");
    return false;
  }
  {
    // Setting the index shows the listed spelling; for example, a typed "orders" becomes "ORDERS"
    // when that is what the list holds. The guard keeps this from counting as a new choice.
    TLoadGuard guard(*this);
    table_->setCurrentIndex(at);
  }
  // When storing reports no change and a sample is already present, there is nothing to re-read.
  if (!StoreSourceTablePage(Page(), *options_) && !options_->OriginColumnNames.Empty()) return true;
  // A table of its own: the selection and mapping of another table do not apply.
  options_->Columns.clear();
  options_->SelectedColumnNames.Clear();
  if (!ReadSample()) return false;
  emit OptionsChanged();
  return true;
}

bool TOpenTableDlg::ReadSample() {
  try {
    options_->ReadSourceSample();
  } catch (const std::exception& e) {
    grid_->clear();
    grid_->setRowCount(0);
    // The message names the stored table, which is the one the read was for.
    ShowMessage("Can not read the source table " + options_->TableName + ":\n" + e.what(), "cbbSourceTable");
    return false;
  }
  ShowSample();
  return true;
}

void TOpenTableDlg::ShowSample() {
  FillSampleGrid(*grid_, options_->OriginColumnNames.Items(), options_->SampleRows());
}

void TOpenTableDlg::LoadSessionOptions() {
  TLoadGuard guard(*this);
  const TSourceTablePage page = LoadSourceTablePage(*options_);
  views_->setChecked(page.ShowViews);
  FillSchemas();
  FillTables();
  table_->setCurrentIndex(table_->findText(Q(page.Table), Qt::MatchFixedString));
  // A stored table missing from the list stays visible as typed text, and Validate then reports
  // it.
  if (table_->currentIndex() < 0) table_->setEditText(Q(page.Table));
  // A sample already in the options is shown without asking the database again.
  if (!options_->OriginColumnNames.Empty()) ShowSample();
}

void TOpenTableDlg::SaveSessionOptions() { StoreSourceTablePage(Page(), *options_); }

bool TOpenTableDlg::Validate() {
  // The check is told whether the database has schemas, so the schema is only required where one
  // exists.
  const bool hasSchemas = schema_->count() > 0;
  if (!ShowCheck(CheckSourceTablePage(Page(), hasSchemas))) return false;
  const std::string table = Page().Table;
  if (table_->findText(Q(table), Qt::MatchFixedString) < 0) {
    ShowMessage(MissingSourceTableMessage(table), "cbbSourceTable");
    return false;
  }
  // A different table, or one never read, goes through the full choose path, which also clears the
  // selection.
  if (options_->TableName != table || options_->OriginColumnNames.Empty()) return TableChosen();
  // The table may have gone since it was chosen: read it again before going on.
  const TColumnSelection selection = options_->Selection();
  if (!ReadSample()) return false;
  options_->SetSelection(selection);
  return true;
}

}  // namespace veltrastor::ui
