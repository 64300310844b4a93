// The "Columns Map" grid and the field-format dialog driven as a user drives them: clicks on
// the check boxes, the field and format editors opened with a double click, F2 or typing, Tab,
// the dialog's typed formats, "Detect", OK and Cancel. The rows come from a real DBF table
// (through the DBF source) and the targets are real MariaDB tables, so the previews are the
// row loop's own conversions.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QContextMenuEvent>

#include "dbf/DbfBuilder.h"
#include "executor/RunFixture.h"
#include "schema/TableStruct.h"
#include "session/DestOptions.h"
#include "session/FieldMapRules.h"
#include "session/SourceOptions.h"
#include "ui/wizard/FieldFormatDlg.h"
#include "ui/wizard/FieldMapGrid.h"

namespace veltrastor::ui {
namespace {

using Texts = std::vector<std::string>;

// Columns ISO, DOTTED, AMOUNT, NOTE: dates as text in two layouts, numbers with grouping
// commas, words.
class FieldMapGridTest : public test::RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    if (IsSkipped() || HasFailure()) return;
    const std::vector<test::FieldSpec> fields = {
        {"ISO", 'C', 10}, {"DOTTED", 'C', 10}, {"AMOUNT", 'C', 10}, {"NOTE", 'C', 10}};
    const std::vector<Texts> records = {{"2024-01-31", "31.01.2024", "1,234.50", "first"},
                                        {"2023-12-01", "01.12.2023", "12.5", "second"},
                                        {"", "", "", ""},
                                        {"1999-07-04", "04.07.1999", "abc", "fourth"}};
    std::vector<std::string> raw;
    for (const auto& r : records) {
      std::string rec = " ";
      for (size_t i = 0; i < fields.size(); ++i) {
        std::string v = r[i];
        v.resize(fields[i].length, ' ');
        rec += v;
      }
      raw.push_back(rec);
    }
    test::WriteWholeFile(folder_ + "/TEXTS.DBF", test::BuildDbf(0x03, fields, raw));
    CreateTable("fm_ui", "since date, stamp datetime, amount decimal(12,2), note varchar(20)");
    source = std::make_unique<TTableSourceOptions>();
    source->TableName = "TEXTS";
    source->ReadSourceSample();
    target = std::make_unique<TTableDestOptions>();
    target->TableName = "fm_ui";
    target->Refresh();
  }

  // The grid as the page fills it: rows of the source, the target's fields and formats, the
  // sample and the preview context.
  void Fill(TFieldMapGrid& grid) {
    grid.SetTargetFields(target->TableStruct().FieldNames);
    grid.SetFormats(FieldMapFormats(*target));
    grid.SetRows(NewFieldMapRows(*source));
    grid.SetSample(source->SampleRows());
    grid.SetPreviewContext(source.get(), target.get());
    grid.resize(1000, 300);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    // Keyboard focus needs an active window on a real X server.
    grid.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
  }

  static QPoint CellCentre(TFieldMapGrid& grid, int row, int column) {
    return grid.visualRect(grid.model()->index(row, column)).center();
  }
  static void DoubleClickCell(TFieldMapGrid& grid, int row, int column) {
    const QPoint at = CellCentre(grid, row, column);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, at);
  }
  template <class T>
  static T* Editor(TFieldMapGrid& grid, const char* name) {
    // Editors closed before are deleted first; the open one is the visible one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    for (T* editor : grid.viewport()->findChildren<T*>(name))
      if (editor->isVisible()) return editor;
    return nullptr;
  }
  static const QTableWidgetItem& Cell(const TFieldMapGrid& grid, int row, int column) {
    return *grid.item(row, column);
  }

  std::unique_ptr<TTableSourceOptions> source;
  std::unique_ptr<TTableDestOptions> target;
};

TEST_F(FieldMapGridTest, ColumnsCaptionsAndHiddenColumnsFollowWhatThePageSets) {
  TFieldMapGrid grid;
  EXPECT_EQ(grid.objectName(), "grdFields");
  EXPECT_EQ(grid.accessibleName(), "Columns Map");
  auto captions = [&grid] {
    QStringList out;
    for (int c = 0; c < grid.columnCount(); ++c)
      if (!grid.isColumnHidden(c)) out << grid.horizontalHeaderItem(c)->text();
    return out;
  };
  // No formats and no NULLIF: both columns hidden.
  grid.SetRows(NewFieldMapRows(*source));
  EXPECT_EQ(captions(), (QStringList{"Include", "File Column", "Table Field", "Sample Values", "Converted Values"}));
  grid.SetFormats(FieldMapFormats(*target));
  grid.SetShowsNullIf(true);
  EXPECT_EQ(captions(), (QStringList{"Include", "File Column", "Table Field", "Date/Number Format", "NULLIF",
                                     "Sample Values", "Converted Values"}));
  grid.SetShowsNullIf(false);
  grid.SetCaptions(TFieldMapGrid::TCaptions::MapFields);
  EXPECT_EQ(captions(), (QStringList{"Include", "Source Field", "Destination Field", "Date Format", "Sample Values",
                                     "Converted Values"}));
  grid.SetFormats({});
  EXPECT_TRUE(grid.isColumnHidden(TFieldMapGrid::ColFormat));

  // New rows: included, no field, NULLIF "NULL"; the source names are not editable.
  ASSERT_EQ(grid.rowCount(), 4);
  const std::vector<TFieldMapRow> rows = grid.Rows();
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_TRUE(rows[i].Include);
    EXPECT_EQ(rows[i].SourceName, source->OriginColumnNames[i]);
    EXPECT_EQ(rows[i].TargetName, "");
    EXPECT_EQ(rows[i].NullIf, "NULL");
  }
  EXPECT_FALSE(Cell(grid, 0, TFieldMapGrid::ColSource).flags() & Qt::ItemIsEditable);
}

TEST_F(FieldMapGridTest, ClicksAndSpaceTickRowsAndTellThePage) {
  TFieldMapGrid grid;
  Fill(grid);
  QSignalSpy edited(&grid, &TFieldMapGrid::RowsEdited);
  // A click on the check box of row 2.
  const QRect cell = grid.visualRect(grid.model()->index(1, TFieldMapGrid::ColInclude));
  QStyleOptionViewItem option;
  option.initFrom(grid.viewport());
  option.rect = cell;
  option.features |= QStyleOptionViewItem::HasCheckIndicator;
  const QRect box = grid.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &grid);
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, box.center());
  EXPECT_FALSE(grid.Rows()[1].Include);
  EXPECT_EQ(edited.count(), 1);
  // Space on the current row's check box ticks it again.
  grid.setFocus();
  grid.setCurrentCell(1, TFieldMapGrid::ColInclude);
  QTest::keyClick(&grid, Qt::Key_Space);
  EXPECT_TRUE(grid.Rows()[1].Include);
  EXPECT_EQ(edited.count(), 2);

  grid.SelectAll(false);
  for (const TFieldMapRow& r : grid.Rows()) EXPECT_FALSE(r.Include);
  EXPECT_EQ(edited.count(), 3);
  grid.SelectAll(true);
  for (const TFieldMapRow& r : grid.Rows()) EXPECT_TRUE(r.Include);

  grid.SelectGridRow(2);
  EXPECT_EQ(grid.currentRow(), 2);
  EXPECT_TRUE(grid.selectionModel()->isRowSelected(2, {}));
  EXPECT_TRUE(grid.hasFocus());
}

TEST_F(FieldMapGridTest, ChoosingAFieldShowsTheConvertedValuesAndTheReasonsOfRefusals) {
  TFieldMapGrid grid;
  Fill(grid);
  QSignalSpy chosen(&grid, &TFieldMapGrid::TargetFieldChosen);
  QSignalSpy edited(&grid, &TFieldMapGrid::RowsEdited);
  // Sample values beside the column, the first three by default.
  EXPECT_EQ(Cell(grid, 2, TFieldMapGrid::ColSample).text(), "1,234.50 | 12.5 | (empty)");
  EXPECT_EQ(Cell(grid, 2, TFieldMapGrid::ColSample).toolTip(), "1,234.50\n12.5\n(empty)\nabc");
  EXPECT_EQ(Cell(grid, 2, TFieldMapGrid::ColPreview).text(), "");

  // A double click opens the list of fields; a key picks "amount".
  DoubleClickCell(grid, 2, TFieldMapGrid::ColTarget);
  auto* fields = Editor<QComboBox>(grid, "cbbTableField");
  ASSERT_NE(fields, nullptr);
  EXPECT_EQ(fields->accessibleName(), "Table Field of AMOUNT");
  EXPECT_EQ(fields->itemText(0), "");  // no field is a choice
  QTest::keyClicks(fields, "am");
  QApplication::processEvents();
  EXPECT_EQ(grid.Rows()[2].TargetName, "amount");
  ASSERT_EQ(chosen.count(), 1);
  EXPECT_EQ(chosen.at(0).at(0).toInt(), 2);
  EXPECT_GE(edited.count(), 1);
  EXPECT_EQ(grid.PreviewText(2), "1234.50 | 12.5 | NULL");
  EXPECT_EQ(Cell(grid, 2, TFieldMapGrid::ColPreview).data(Qt::UserRole).toInt(), 0);
  EXPECT_TRUE(Cell(grid, 2, TFieldMapGrid::ColPreview).icon().isNull());

  // Four values: the fourth is refused, marked, and the reason is in the cell and its tip.
  grid.SetPreviewCount(4);
  EXPECT_EQ(grid.PreviewText(2), "1234.50 | 12.5 | NULL | refused  (Field amount: 'abc' is not a number)");
  const QTableWidgetItem& preview = Cell(grid, 2, TFieldMapGrid::ColPreview);
  EXPECT_EQ(preview.data(Qt::UserRole).toInt(), 1);
  EXPECT_FALSE(preview.icon().isNull());
  EXPECT_TRUE(preview.toolTip().contains("abc -> refused: Field amount: 'abc' is not a number"))
      << preview.toolTip().toStdString();

  // The page answers TargetFieldChosen by detecting the format; a date field gets one.
  DoubleClickCell(grid, 1, TFieldMapGrid::ColTarget);
  fields = Editor<QComboBox>(grid, "cbbTableField");
  ASSERT_NE(fields, nullptr);
  QTest::keyClicks(fields, "si");
  QApplication::processEvents();
  ASSERT_EQ(grid.Rows()[1].TargetName, "since");
  grid.DetectRowFormat(1);
  EXPECT_EQ(grid.Rows()[1].Format, "%d.%m.%Y");
  EXPECT_EQ(grid.PreviewText(1), "2024-01-31 | 2023-12-01 | NULL | 1999-07-04");
}

TEST_F(FieldMapGridTest, FormatsAreTypedWithF2AndTabMovesOn) {
  TFieldMapGrid grid;
  std::vector<TFieldMapRow> rows = NewFieldMapRows(*source);
  Fill(grid);
  rows[0].TargetName = "since";
  grid.SetRows(rows);
  grid.SetPreviewCount(4);
  EXPECT_EQ(grid.PreviewText(0), "2024-01-31 | 2023-12-01 | NULL | 1999-07-04");
  QSignalSpy edited(&grid, &TFieldMapGrid::RowsEdited);

  // F2 on the format cell opens the editable list; a format that fits no value refuses each.
  grid.setFocus();
  grid.setCurrentCell(0, TFieldMapGrid::ColFormat);
  QTest::keyClick(&grid, Qt::Key_F2);
  auto* format = Editor<QComboBox>(grid, "cbbFieldFormat");
  ASSERT_NE(format, nullptr);
  EXPECT_EQ(format->accessibleName(), "Date/Number Format of ISO");
  EXPECT_TRUE(format->isEditable());
  EXPECT_EQ(format->itemText(0), "Auto Detect");
  format->lineEdit()->selectAll();
  QTest::keyClicks(format->lineEdit(), "%d.%m.%Y");
  QTest::keyClick(format->lineEdit(), Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(grid.Rows()[0].Format, "%d.%m.%Y");
  EXPECT_GE(edited.count(), 1);
  EXPECT_EQ(Cell(grid, 0, TFieldMapGrid::ColPreview).data(Qt::UserRole).toInt(), 3);
  EXPECT_TRUE(grid.PreviewText(0).find("'2024-01-31' does not have the date format \"%d.%m.%Y\"") != std::string::npos)
      << grid.PreviewText(0);

  // Typing on a format cell starts the editor with what is typed.
  grid.setCurrentCell(0, TFieldMapGrid::ColFormat);
  QTest::keyClicks(&grid, "%");
  format = Editor<QComboBox>(grid, "cbbFieldFormat");
  ASSERT_NE(format, nullptr);
  QTest::keyClicks(format->lineEdit(), "Y-%m-%d");
  QTest::keyClick(format->lineEdit(), Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(grid.Rows()[0].Format, "%Y-%m-%d");
  EXPECT_EQ(Cell(grid, 0, TFieldMapGrid::ColPreview).data(Qt::UserRole).toInt(), 0);

  // Tab moves to the next cell of the row.
  grid.setFocus();
  grid.setCurrentCell(0, TFieldMapGrid::ColSource);
  QTest::keyClick(&grid, Qt::Key_Tab);
  EXPECT_EQ(grid.currentColumn(), int(TFieldMapGrid::ColTarget));
  QTest::keyClick(&grid, Qt::Key_Tab);
  EXPECT_EQ(grid.currentColumn(), int(TFieldMapGrid::ColFormat));
}

TEST_F(FieldMapGridTest, ADoubleClickOnTheFormatOpensTheDialogWhoseOkStoresTheFormat) {
  TFieldMapGrid grid;
  Fill(grid);
  std::vector<TFieldMapRow> rows = grid.Rows();
  rows[1].TargetName = "stamp";
  grid.SetRows(rows);
  QSignalSpy edited(&grid, &TFieldMapGrid::RowsEdited);

  // Cancel first: nothing changes.
  QString seen;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    seen = dialog->objectName();
    QTest::keyClicks(dialog->findChild<QComboBox*>("cbbFormat")->lineEdit(), "%d.%m.%Y");
    QTest::mouseClick(dialog->findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
  });
  DoubleClickCell(grid, 1, TFieldMapGrid::ColFormat);
  EXPECT_EQ(seen, "dlgFieldFormat");
  EXPECT_EQ(grid.Rows()[1].Format, "");
  EXPECT_EQ(edited.count(), 0);

  // Then "Detect" and OK.
  QStringList labels;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    labels << dialog->findChild<QLabel*>("lblSourceColumn")->text()
           << dialog->findChild<QLabel*>("lblTargetField")->text();
    QTest::mouseClick(dialog->findChild<QPushButton*>("btnDetect"), Qt::LeftButton);
    QTest::mouseClick(dialog->findChild<QPushButton*>("btnOK"), Qt::LeftButton);
  });
  DoubleClickCell(grid, 1, TFieldMapGrid::ColFormat);
  EXPECT_EQ(labels, (QStringList{"DOTTED", "stamp (datetime)"}));
  EXPECT_EQ(grid.Rows()[1].Format, "%d.%m.%Y");
  EXPECT_EQ(edited.count(), 1);
  EXPECT_EQ(grid.PreviewText(1), "2024-01-31 00:00:00 | 2023-12-01 00:00:00 | NULL");
}

TEST_F(FieldMapGridTest, TheMenuKeyReachesTheFormatDialogAndTheNullIfTextIsEditable) {
  TFieldMapGrid grid;
  grid.SetShowsNullIf(true);
  Fill(grid);
  std::vector<TFieldMapRow> rows = grid.Rows();
  rows[1].TargetName = "since";
  grid.SetRows(rows);

  // Menu key on row 2, "F" for "Field Format...", then the dialog: typed format and OK.
  bool menuSeen = false;
  QTimer::singleShot(0, [&] {
    QWidget* menu = QApplication::activePopupWidget();
    ASSERT_NE(menu, nullptr);
    menuSeen = true;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      QLineEdit* edit = dialog->findChild<QComboBox*>("cbbFormat")->lineEdit();
      edit->selectAll();
      QTest::keyClicks(edit, "dd.mm.yyyy");
      QTest::mouseClick(dialog->findChild<QPushButton*>("btnOK"), Qt::LeftButton);
    });
    QTest::keyClick(menu, Qt::Key_F);
  });
  grid.setFocus();
  grid.setCurrentCell(1, TFieldMapGrid::ColTarget);
  // The event the platform makes of the Menu key (or Shift+F10) for the focused grid; the
  // offscreen platform makes none of its own.
  QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, grid.visualRect(grid.currentIndex()).center());
  QApplication::sendEvent(grid.viewport(), &menuKey);
  ASSERT_TRUE(menuSeen);
  EXPECT_EQ(grid.Rows()[1].Format, "dd.mm.yyyy");
  EXPECT_EQ(grid.PreviewText(1), "2024-01-31 | 2023-12-01 | NULL");

  // NULLIF: F2 edits it; a value equal to it is written as NULL.
  grid.setCurrentCell(1, TFieldMapGrid::ColNullIf);
  QTest::keyClick(&grid, Qt::Key_F2);
  auto* nullIf = Editor<QLineEdit>(grid, "edtNullIf");
  ASSERT_NE(nullIf, nullptr);
  EXPECT_EQ(nullIf->accessibleName(), "NULLIF of DOTTED");
  nullIf->selectAll();
  QTest::keyClicks(nullIf, "31.01.2024");
  QTest::keyClick(nullIf, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(grid.Rows()[1].NullIf, "31.01.2024");
  EXPECT_EQ(grid.PreviewText(1), "NULL | 2023-12-01 | NULL");
}

TEST_F(FieldMapGridTest, TheDialogPreviewsEverySampleValueAsTheFormatIsTyped) {
  TFieldFormatDlg dialog;
  TFieldMapRow row = NewFieldMapRows(*source)[0];
  row.TargetName = "since";
  dialog.SetRow(source.get(), target.get(), 0, row, FieldMapFormats(*target));
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  QTableWidget* table = dialog.PreviewTable();
  EXPECT_EQ(table->objectName(), "grdFormatPreview");
  auto column = [table](int c) {
    QStringList out;
    for (int r = 0; r < table->rowCount(); ++r) out << table->item(r, c)->text();
    return out;
  };
  // No format: year-first text is read as it is; the blank value is NULL.
  EXPECT_EQ(column(0), (QStringList{"2024-01-31", "2023-12-01", "(empty)", "1999-07-04"}));
  EXPECT_EQ(column(1), (QStringList{"2024-01-31", "2023-12-01", "NULL", "1999-07-04"}));

  // Typed character by character: the preview follows each change.
  QLineEdit* edit = dialog.FormatBox()->lineEdit();
  edit->setFocus();
  QLabel* note = dialog.findChild<QLabel*>("lblFormatNote");
  QTest::keyClicks(edit, "%d.%m");
  EXPECT_TRUE(note->text().contains("the format \"%d.%m\" is not one of the listed formats"))
      << note->text().toStdString();
  QTest::keyClicks(edit, ".%Y");
  EXPECT_EQ(column(1), (QStringList{"refused", "refused", "NULL", "refused"}));
  EXPECT_EQ(column(2)[0], "'2024-01-31' does not have the date format \"%d.%m.%Y\"");
  EXPECT_FALSE(table->item(0, 1)->icon().isNull());
  EXPECT_TRUE(note->text().contains("3 of 4 sample values would be refused"));
  edit->clear();
  QTest::keyClicks(edit, "%Y-%m-%d");
  EXPECT_EQ(column(1), (QStringList{"2024-01-31", "2023-12-01", "NULL", "1999-07-04"}));
  EXPECT_EQ(dialog.Format(), "%Y-%m-%d");

  // Picking "Auto Detect" from the list resolves it over the sample.
  dialog.FormatBox()->setFocus();
  QTest::keyClick(dialog.FormatBox(), Qt::Key_F4);
  QAbstractItemView* list = dialog.FormatBox()->view();
  ASSERT_TRUE(list->isVisible());
  QTest::keyClick(list, Qt::Key_Home);
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_EQ(dialog.Format(), "Auto Detect");
  EXPECT_TRUE(note->text().contains("Auto Detect reads the sample as \"%Y-%m-%d\""));

  // Its size is kept for the next time.
  dialog.resize(655, 477);
  QTest::mouseClick(dialog.findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
  TFieldFormatDlg again;
  EXPECT_EQ(again.size(), QSize(655, 477));
}

}  // namespace
}  // namespace veltrastor::ui
