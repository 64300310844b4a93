// The find and replace bar under the SQL editor: "Find" and "Replace with" fields, "Match
// case" and "Whole word", and the buttons "Find Next", "Find Previous", "Replace", "Replace
// All" and "Close". Ctrl+F opens it for finding, Ctrl+H with the replace row; Escape
// closes it; Enter in the find field finds the next match. It reports what it did (no match,
// how many replaced) in its own line. GUI thread only.
#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace veltrastor::ui {

class TSqlEditor;

class TSqlFindBar : public QWidget {
  Q_OBJECT
 public:
  TSqlFindBar(TSqlEditor& editor, QWidget* parent = nullptr);
  // Shows the bar (with its replace row when `replace`), the find field focused and holding
  // the editor's selection when it is one line.
  void Open(bool replace);
  QString Message() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Find(bool forward);
  void Replace();
  void ReplaceAll();
  void Say(const QString& text);

  TSqlEditor& editor_;
  QLineEdit* find_;
  QLineEdit* replace_;
  QLabel* replaceLabel_;
  QCheckBox* matchCase_;
  QCheckBox* wholeWord_;
  QPushButton* replaceButton_;
  QPushButton* replaceAllButton_;
  QLabel* message_;
};

}  // namespace veltrastor::ui
