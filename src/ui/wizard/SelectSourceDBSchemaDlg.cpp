/*
 * Builds the source page (a schema choice, a views switch and a ticked table list) and moves the
 * session's schema choice options between them. Bind comes first; every other method reads set_.
 * tables_ and the grid rows stay in step because FillTables rebuilds both and ticks every row. A
 * schema pick or the views switch stores its value and lists again at once. Apply runs after
 * Validate: it saves, reads the list again to catch vanished tables, then selects the first chosen
 * table and emits OptionsChanged.
 */
#include "ui/wizard/SelectSourceDBSchemaDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <exception>

#include "db/DBDictionary.h"
#include "db/DBObjectFactory.h"
#include "platform/Text.h"
#include "session/ConvertSession.h"
#include "session/ItemMapRules.h"
#include "session/SetOptions.h"
#include "session/SourceOptions.h"
#include "session/WizardRules.h"
#include "ui/QtText.h"

namespace veltrastor::ui {

TSelectSourceDBSchemaDlg::TSelectSourceDBSchemaDlg(QWidget* parent) : TSessionPageDlg(parent) {
  setObjectName("SelectSourceDBSchemaDlg");
  schemaLabel_ = new QLabel("&Schema", PageArea());
  schemaLabel_->setObjectName("lblSourceSchema");
  schema_ = new QComboBox(PageArea());
  schema_->setObjectName("cbbSourceSchema");
  schema_->setMinimumContentsLength(24);
  schemaLabel_->setBuddy(schema_);
  views_ = new QCheckBox("Show &Views", PageArea());
  views_->setObjectName("chkShowViews");
  auto* form = new QFormLayout;
  form->addRow(schemaLabel_, schema_);
  form->addRow(QString(), views_);
  PageLayout()->addLayout(form);

  grid_ = new QTableWidget(0, 2, PageArea());
  grid_->setObjectName("grdTableList");
  grid_->setAccessibleName("Source tables");
  grid_->setHorizontalHeaderLabels({"Include", "Table"});
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->verticalHeader()->setVisible(false);
  grid_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  grid_->horizontalHeader()->setStretchLastSection(true);
  PageLayout()->addWidget(grid_, 1);

  auto* row = new QHBoxLayout;
  selectAll_ = new QPushButton("Select &All", PageArea());
  selectAll_->setObjectName("btnSelectAll");
  selectNone_ = new QPushButton("Select &None", PageArea());
  selectNone_->setObjectName("btnSelectNone");
  row->addWidget(selectAll_);
  row->addWidget(selectNone_);
  row->addStretch(1);
  PageLayout()->addLayout(row);
  BackButton()->hide();

  connect(schema_, &QComboBox::activated, this, [this] {
    if (Loading() || !set_) return;
    set_->Choice().SchemaName = S(schema_->currentText());
    FillTables();
  });
  // setChecked in LoadSessionOptions also fires toggled; Loading() keeps that from storing or
  // listing again.
  connect(views_, &QCheckBox::toggled, this, [this] {
    if (Loading() || !set_) return;
    set_->Choice().ShowViews = views_->isChecked();
    FillTables();
  });
  // Sized by tables_.Count(), which equals the row count after FillTables, so every row is set.
  connect(selectAll_, &QPushButton::clicked, this, [this] { SetTicks(std::vector<bool>(tables_.Count(), true)); });
  connect(selectNone_, &QPushButton::clicked, this, [this] { SetTicks(std::vector<bool>(tables_.Count(), false)); });
  // Space or a double click on a row ticks it like a click on its box.
  connect(grid_, &QTableWidget::cellDoubleClicked, this, [this](int r, int) {
    if (QTableWidgetItem* item = grid_->item(r, 0))
      item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  });
}

void TSelectSourceDBSchemaDlg::Bind(TConvertSession& session) {
  // A reference dynamic_cast throws std::bad_cast when the session's source set is of another
  // type.
  set_ = &dynamic_cast<TNItemSourceSetOptions&>(session.SourceSet());
}

std::vector<bool> TSelectSourceDBSchemaDlg::Ticks() const {
  std::vector<bool> ticks;
  // Every row has a tick item in column 0, because FillTables creates one for each row.
  for (int r = 0; r < grid_->rowCount(); ++r) ticks.push_back(grid_->item(r, 0)->checkState() == Qt::Checked);
  return ticks;
}

void TSelectSourceDBSchemaDlg::SetTicks(const std::vector<bool>& ticks) {
  // Stops at the shorter of rows and ticks; rows beyond the vector keep their tick.
  for (int r = 0; r < grid_->rowCount() && r < static_cast<int>(ticks.size()); ++r)
    grid_->item(r, 0)->setCheckState(ticks[static_cast<size_t>(r)] ? Qt::Checked : Qt::Unchecked);
}

void TSelectSourceDBSchemaDlg::FillSchemas() {
  TDBDictionary& dictionary = SourceFactory().GetDictionary();
  if (!ListSchemas(*schemaLabel_, *schema_, dictionary)) return;
  std::string current = set_->Choice().SchemaName;
  if (current.empty()) current = dictionary.GetDefaultSchema();
  // When neither the stored nor the default schema is listed, findText gives -1, which leaves the
  // box with no current item and an empty currentText.
  schema_->setCurrentIndex(schema_->findText(Q(current), Qt::MatchFixedString));
}

void TSelectSourceDBSchemaDlg::FillTables() {
  // loading_ is a counter, so this guard nests under a caller's and leaving here does not end an
  // outer load.
  TLoadGuard guard(*this);
  try {
    tables_ = SourceObjectList(SourceFactory().GetDictionary(), S(schema_->currentText()), views_->isChecked());
  } catch (const std::exception& e) {
    // A failed read empties tables_ and with it the grid, so Ticks and tables_ keep the same
    // length.
    tables_.Clear();
    ShowMessage(e.what());
  }
  grid_->setRowCount(static_cast<int>(tables_.Count()));
  for (size_t i = 0; i < tables_.Count(); ++i) {
    auto* tick = new QTableWidgetItem;
    tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    // Every new row starts ticked; loading or Apply may untick rows afterwards.
    tick->setCheckState(Qt::Checked);
    grid_->setItem(static_cast<int>(i), 0, tick);
    auto* name = new QTableWidgetItem(Q(tables_[i]));
    name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    grid_->setItem(static_cast<int>(i), 1, name);
  }
}

void TSelectSourceDBSchemaDlg::LoadSessionOptions() {
  TLoadGuard guard(*this);
  // Show Views is set before listing because FillTables reads the box, and the schema is chosen
  // before FillTables reads its current text.
  views_->setChecked(set_->Choice().ShowViews);
  FillSchemas();
  FillTables();
  // A session that chose no tables yet starts with every table ticked.
  if (!set_->Choice().SourceItems.Items.Empty()) SetTicks(TickSelectedItems(tables_, set_->Choice().SourceItems.Items));
}

void TSelectSourceDBSchemaDlg::SaveSessionOptions() {
  TSchemaChoiceOptions& choice = set_->Choice();
  // A hidden, empty box leaves SchemaName untouched, so a source without schemas keeps whatever
  // was stored.
  if (schema_->isVisible() || schema_->count() > 0) choice.SchemaName = S(schema_->currentText());
  choice.ShowViews = views_->isChecked();
  choice.SourceItems.Items = TickedItems(tables_, Ticks());
}

bool TSelectSourceDBSchemaDlg::Validate() {
  const TPageCheck check = CheckSourceSet(schema_->count() > 0, S(schema_->currentText()), Ticks());
  if (check.Passed()) return true;
  // Only the message text tells which control failed: the no-items message focuses the grid, and
  // any other message focuses the schema box.
  ShowMessage(check.Message, check.Message == "Please select items." ? "grdTableList" : "cbbSourceSchema");
  return false;
}

bool TSelectSourceDBSchemaDlg::Apply() {
  SaveSessionOptions();
  // A table ticked a while ago may have gone since the list was read.
  StringList now;
  try {
    now = SourceObjectList(SourceFactory().GetDictionary(), S(schema_->currentText()), views_->isChecked());
  } catch (const std::exception& e) {
    ShowMessage(e.what(), "grdTableList");
    return false;
  }
  for (const std::string& name : set_->Choice().SourceItems.Items)
    if (now.IndexOf(name) < 0) {
      ShowMessage("The source table " + name + " no longer exists; the list is read again.", "grdTableList");
      const std::vector<bool> ticks = Ticks();
      // The old list and ticks are copied first, because FillTables replaces tables_ and ticks
      // every row again.
      const StringList before = tables_;
      FillTables();
      // Ticks of the tables that are still there stay as the user left them.
      SetTicks(TickSelectedItems(tables_, TickedItems(before, ticks)));
      // Saving again drops the vanished names from the session before the page stays open for
      // another try.
      SaveSessionOptions();
      return false;
    }
  try {
    // The pages after this one start from the first chosen table.
    set_->SelectItem(0);
  } catch (const std::exception& e) {
    ShowMessage("Can not read the source table " + set_->Choice().SourceItems.Items[0] + ":\n" + e.what(),
                "grdTableList");
    return false;
  }
  // OptionsChanged goes out only after the set has selected the first table, so pages that react
  // to it see that selection.
  emit OptionsChanged();
  return true;
}

}  // namespace veltrastor::ui
