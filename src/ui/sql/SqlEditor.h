// The SQL editor of the SQL window and of the "Sql Message" window: QScintilla with the SQL
// lexer, line numbers, brace matching, "-- " comment toggling of the selected lines (Ctrl+/),
// completion of the words of the text and of the table and column names it is given, and the
// edit popup menu ("Cut", "Copy", "Paste", "Undo", "Select All"). Searching and replacing is
// done through FindText/ReplaceAllText (the find bar calls them). GUI thread only.
#pragma once

#include <Qsci/qsciscintilla.h>

#include <QStringList>

class QsciLexerSQL;

namespace veltrastor::ui {

class TCompletionNames;

class TSqlEditor : public QsciScintilla {
  Q_OBJECT
 public:
  explicit TSqlEditor(QWidget* parent = nullptr);
  ~TSqlEditor() override;

  // The selection when there is one, else the whole text.
  QString TextToRun() const;

  // Adds "-- " in front of every selected line (the cursor's line without a selection), or
  // removes it when every one of them already starts with "--".
  void ToggleComment();

  // The names offered for completion besides the words of the text (tables, columns).
  void SetCompletionNames(const QStringList& names);
  QStringList CompletionNames() const { return names_; }
  // True once the names given last are offered (at once: they are looked up as the user types).
  bool CompletionReady() const { return true; }

  // Selects the next match of `text` after the cursor (before it when `forward` is false),
  // wrapping around; false when there is none.
  bool FindText(const QString& text, bool caseSensitive, bool wholeWord, bool forward = true);
  // Replaces the selected match by `replacement` and finds the next one; false when none is left.
  bool ReplaceText(const QString& text, const QString& replacement, bool caseSensitive, bool wholeWord);
  // Replaces every match in one undo step; answers their number.
  int ReplaceAllText(const QString& text, const QString& replacement, bool caseSensitive, bool wholeWord);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void UpdateNumberMargin();
  // Whether the caret is on a screen: QScintilla's completion list needs one to open on.
  bool CaretOnScreen();
  void Complete();

  QsciLexerSQL* lexer_;
  TCompletionNames* apis_;
  QStringList names_;
};

}  // namespace veltrastor::ui
