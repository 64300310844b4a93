/*
 * Implements what the session pages share: a warning box that does not block and gives the focus
 * back to a named control, lookup of the logged-on source and target factories, schema listing,
 * and sample grids. ShowMessage returns as soon as the box is open, so callers go on to return
 * false while the user reads it.
 */
#include "ui/wizard/SessionPageDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTableWidget>
#include <algorithm>

#include "app/GlobalStores.h"
#include "db/DBDictionary.h"
#include "db/DBObjectFactory.h"
#include "platform/Errors.h"
#include "session/WizardRules.h"

namespace veltrastor::ui {

TSessionPageDlg::TSessionPageDlg(QWidget* parent) : TWizardDlg(parent) {}

void TSessionPageDlg::ShowMessage(const std::string& text, const std::string& control) {
  lastMessage_ = QString::fromStdString(text);
  // The control is found by object name among the page's children, and an unknown name means no
  // focus. QPointer becomes null if the control is deleted before the box closes, so the later
  // setFocus is skipped.
  QPointer<QWidget> focus = control.empty() ? nullptr : findChild<QWidget*>(QString::fromStdString(control));
  if (focus) focus->setFocus();
  auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), lastMessage_, QMessageBox::Ok, this);
  box->setObjectName("msgWizardPage");
  box->setAttribute(Qt::WA_DeleteOnClose);
  // Focus is set again after the box closes, because the box held it while open.
  connect(box, &QMessageBox::finished, this, [this, focus] {
    activateWindow();
    if (focus) focus->setFocus();
  });
  box->open();
}

bool TSessionPageDlg::ShowCheck(const TWizardCheck& check) {
  if (check.Passed()) return true;
  ShowMessage(check.Message, check.Control);
  return false;
}

namespace {

TDBObjectFactory& Stored(TObject* object, const char* side) {
  // Null, or anything that is not a factory, makes the accessor throw with the side named, e.g.
  // "The target database is not logged on."
  auto* factory = dynamic_cast<TDBObjectFactory*>(object);
  if (!factory) throw Error(std::string("The ") + side + " database is not logged on.");
  return *factory;
}

}  // namespace

TDBObjectFactory& SourceFactory() { return Stored(DBGlobalStore::SourceDBObjectFactory(), "source"); }
TDBObjectFactory& TargetFactory() { return Stored(DBGlobalStore::DestDBObjectFactory(), "target"); }

bool ListSchemas(QLabel& label, QComboBox& box, TDBDictionary& dictionary) {
  // Cleared first, so a dictionary without schemas leaves an empty, hidden box instead of an old
  // list.
  box.clear();
  if (dictionary.SupportsSchemas())
    for (const std::string& s : dictionary.GetSchemaNames()) box.addItem(QString::fromStdString(s));
  const bool shown = box.count() > 0;
  label.setVisible(shown);
  box.setVisible(shown);
  return shown;
}

QTableWidget* NewSampleGrid(QWidget* parent, const char* name) {
  auto* grid = new QTableWidget(parent);
  grid->setObjectName(name);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->verticalHeader()->setVisible(false);
  grid->horizontalHeader()->setStretchLastSection(false);
  return grid;
}

void FillSampleGrid(QTableWidget& grid, const std::vector<std::string>& headers, const TSampleRows& rows,
                    const std::vector<bool>& shown) {
  // clear() drops old items and header labels, so a grid refilled with fewer columns keeps no
  // stale cells.
  grid.clear();
  grid.setColumnCount(static_cast<int>(headers.size()) + 1);
  grid.setRowCount(static_cast<int>(rows.size()));
  QStringList captions{"#"};
  for (const auto& h : headers) captions << QString::fromStdString(h);
  grid.setHorizontalHeaderLabels(captions);
  // Widths start at the header lengths (1 for the number column). A row shorter than the headers
  // leaves its last cells empty, and its extra values are dropped.
  std::vector<size_t> longest(headers.size() + 1, 1);
  for (size_t c = 0; c < headers.size(); ++c) longest[c + 1] = headers[c].size();
  for (size_t r = 0; r < rows.size(); ++r) {
    const std::string number = std::to_string(r + 1);
    grid.setItem(static_cast<int>(r), 0, new QTableWidgetItem(QString::fromStdString(number)));
    // One more than the number's digits: rows 1 to 9 give 2, and row 10 gives 3.
    longest[0] = std::max(longest[0], number.size() + 1);
    for (size_t c = 0; c < headers.size() && c < rows[r].size(); ++c) {
      QString text = QString::fromStdString(rows[r][c]);
      // Line breaks become spaces, so each value stays on one line and counts fully toward its
      // column's width.
      text.replace("\r\n", " ").replace('\n', ' ');
      grid.setItem(static_cast<int>(r), static_cast<int>(c) + 1, new QTableWidgetItem(text));
      longest[c + 1] = std::max(longest[c + 1], static_cast<size_t>(text.size()));
    }
  }
  // The font's size in pixels stands for one character.
  const int fontSize = std::max(QFontInfo(grid.font()).pixelSize() * 3 / 4, 6);
  for (size_t c = 0; c < longest.size(); ++c) {
    // Column 0 always shows, and an empty `shown` shows every column; otherwise column c follows
    // shown[c-1], and columns past the end of `shown` are hidden.
    const bool visible = c == 0 || shown.empty() || (c - 1 < shown.size() && shown[c - 1]);
    const int width = visible ? std::max(SampleColumnWidth(fontSize, longest[c]) + 8, 24) : 0;
    grid.setColumnHidden(static_cast<int>(c), !visible);
    grid.setColumnWidth(static_cast<int>(c), width);
  }
}

}  // namespace veltrastor::ui
