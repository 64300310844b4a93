/*
 * Builds the target page's controls and moves the session's destination container options between
 * them. Bind must come first: it takes the session's destination set, which every other method
 * reads through set_. LoadSessionOptions lists the schemas, picks the stored one, lists its tables
 * and checks the stored import type. SaveSessionOptions writes the schema and type back, while a
 * schema the user picks is stored at once and announced with OptionsChanged.
 */
#include "ui/wizard/SelectDestDBSchemaDlg.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QTableWidget>
#include <exception>

#include "db/DBDictionary.h"
#include "db/DBObjectFactory.h"
#include "platform/Text.h"
#include "session/ConvertSession.h"
#include "session/SetOptions.h"
#include "ui/QtText.h"

namespace veltrastor::ui {

namespace {
const char* const kImportTypes[] = {"Replace", "Append", "Struct Only"};
}  // namespace

TSelectDestDBSchemaDlg::TSelectDestDBSchemaDlg(QWidget* parent) : TSessionPageDlg(parent) {
  setObjectName("SelectDestDBSchemaDlg");
  schemaLabel_ = new QLabel("&Schema", PageArea());
  schemaLabel_->setObjectName("lblDestSchema");
  schema_ = new QComboBox(PageArea());
  schema_->setObjectName("cbbDestSchema");
  schema_->setMinimumContentsLength(24);
  schemaLabel_->setBuddy(schema_);
  auto* form = new QFormLayout;
  form->addRow(schemaLabel_, schema_);
  PageLayout()->addLayout(form);

  grid_ = new QTableWidget(0, 1, PageArea());
  grid_->setObjectName("grdTableList");
  grid_->setAccessibleName("Target tables");
  grid_->setHorizontalHeaderLabels({"Table"});
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->verticalHeader()->setVisible(false);
  grid_->horizontalHeader()->setStretchLastSection(true);
  PageLayout()->addWidget(grid_, 1);

  importType_ = new QGroupBox("Import Type", PageArea());
  importType_->setObjectName("rgConvertType");
  types_ = new QButtonGroup(importType_);
  auto* row = new QHBoxLayout(importType_);
  // Button ids follow kImportTypes, so id 0 is "Replace" with object name rbConvertType0; checking
  // it below gives a fresh page a chosen type.
  for (int i = 0; i < 3; ++i) {
    auto* button = new QRadioButton(kImportTypes[i], importType_);
    button->setObjectName(QString("rbConvertType%1").arg(i));
    types_->addButton(button, i);
    row->addWidget(button);
  }
  types_->button(0)->setChecked(true);
  PageLayout()->addWidget(importType_);

  // The guard drops the signal while the page loads or before Bind; the schema is stored before
  // FillTables so session and grid agree when OptionsChanged goes out.
  connect(schema_, &QComboBox::activated, this, [this] {
    if (Loading() || !set_) return;
    set_->Container().SchemaName = S(schema_->currentText());
    FillTables();
    emit OptionsChanged();
  });
}

void TSelectDestDBSchemaDlg::Bind(TConvertSession& session) {
  // A reference dynamic_cast throws std::bad_cast when the session's destination set is of another
  // type, so a mismatched session fails here.
  set_ = &dynamic_cast<TNItemDestSetOptions&>(session.DestSet());
}

QRadioButton* TSelectDestDBSchemaDlg::ImportTypeButton(const std::string& text) const {
  for (QAbstractButton* b : types_->buttons())
    if (SameText(S(b->text()), text)) return static_cast<QRadioButton*>(b);
  return nullptr;
}

std::string TSelectDestDBSchemaDlg::ImportType() const {
  QAbstractButton* b = types_->checkedButton();
  return b ? S(b->text()) : std::string();
}

void TSelectDestDBSchemaDlg::FillSchemas() {
  if (!ListSchemas(*schemaLabel_, *schema_, TargetFactory().GetDictionary())) return;
  // MatchFixedString ignores letter case. A stored name that is not listed falls to index 0; only
  // an empty stored name tries the effective schema first.
  int at = schema_->findText(Q(set_->Container().SchemaName), Qt::MatchFixedString);
  if (at < 0 && set_->Container().SchemaName.empty())
    at = schema_->findText(Q(set_->Container().EffectiveSchema()), Qt::MatchFixedString);
  schema_->setCurrentIndex(at < 0 ? 0 : at);
}

void TSelectDestDBSchemaDlg::FillTables() {
  // The cursor is restored before any message shows, and a failed listing leaves tables empty, so
  // the grid drops to zero rows instead of keeping the old schema's tables.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  StringList tables;
  std::string error;
  try {
    tables = TargetFactory().GetDictionary().GetTableNames(S(schema_->currentText()));
  } catch (const std::exception& e) {
    error = e.what();
  }
  QApplication::restoreOverrideCursor();
  grid_->setRowCount(static_cast<int>(tables.Count()));
  for (size_t i = 0; i < tables.Count(); ++i)
    grid_->setItem(static_cast<int>(i), 0, new QTableWidgetItem(Q(tables[i])));
  if (!error.empty()) ShowMessage("Can not list the tables of the target schema:\n" + error, "cbbDestSchema");
}

void TSelectDestDBSchemaDlg::LoadSessionOptions() {
  TLoadGuard guard(*this);
  FillSchemas();
  // Writes back the schema actually selected, which may be the fallback FillSchemas chose rather
  // than the stored name.
  if (schema_->count() > 0) set_->Container().SchemaName = S(schema_->currentText());
  FillTables();
  QRadioButton* chosen = ImportTypeButton(set_->Container().Batch.LoadType);
  if (chosen) {
    chosen->setChecked(true);
  } else {
    // An exclusive QButtonGroup will not let its checked button be unchecked, so exclusivity is
    // lifted while all are cleared; with none checked, Validate then asks for a type.
    types_->setExclusive(false);
    for (QAbstractButton* b : types_->buttons()) b->setChecked(false);
    types_->setExclusive(true);
  }
}

void TSelectDestDBSchemaDlg::SaveSessionOptions() {
  if (schema_->count() > 0) set_->Container().SchemaName = S(schema_->currentText());
  const std::string type = ImportType();
  // With no type chosen, the stored LoadType stays as it was.
  if (!type.empty()) set_->Container().Batch.LoadType = type;
}

bool TSelectDestDBSchemaDlg::Validate() {
  if (ImportType().empty()) {
    ShowMessage("select import type", "rgConvertType");
    return false;
  }
  return true;
}

}  // namespace veltrastor::ui
