/*
 * Sets up a QScintilla editor whose SQL lexer uses the system fixed font and the widget's palette,
 * with a line number margin and completion that draws on the text's own words plus a name list
 * held by TCompletionNames. Ctrl+/ and Ctrl+Space are caught in keyPressEvent before QScintilla
 * sees them. For every other key, keyPressEvent turns typed completion off while the caret is on
 * no screen. Find and replace pass straight to findFirst, findNext and replace. Edits that touch
 * several lines or matches are grouped into one undo action. SetCompletionNames stores the names
 * twice: in names_ for CompletionNames, and in apis_, where they are looked up as the user types.
 */
#include "ui/sql/SqlEditor.h"

#include <Qsci/qsciabstractapis.h>
#include <Qsci/qscilexersql.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QKeySequence>
#include <QMenu>
#include <QPalette>
#include <memory>

namespace veltrastor::ui {

// The names offered for completion, looked up as the user types. (QScintilla's own word lists
// are prepared on a thread of theirs that an editor closed meanwhile cannot always wait for.)
class TCompletionNames : public QsciAbstractAPIs {
 public:
  // Passing the lexer to QsciAbstractAPIs attaches this object to that lexer as its completion
  // source. The lexer is also its parent, so the lexer owns it.
  explicit TCompletionNames(QsciLexer* lexer) : QsciAbstractAPIs(lexer) {}
  // Duplicates are dropped and the rest sorted without regard to case, so the list comes out
  // alphabetical. For example {"orders", "Accounts", "orders"} becomes {"Accounts", "orders"}.
  void SetNames(const QStringList& names) {
    names_ = names;
    names_.removeDuplicates();
    names_.sort(Qt::CaseInsensitive);
  }
  // The names that begin with the word being typed (any case).
  void updateAutoCompletionList(const QStringList& context, QStringList& list) override {
    // The last context entry is the partial word at the caret. If it is empty, the caret is not
    // inside a word and nothing is offered.
    if (context.isEmpty() || context.last().isEmpty()) return;
    const QString& word = context.last();
    // Each call scans every name and appends to whatever the list already holds. For example "ord"
    // picks both "Orders" and "order_id".
    for (const QString& n : names_)
      if (n.startsWith(word, Qt::CaseInsensitive)) list << n;
  }
  // No call tips are offered, so the list is always empty.
  QStringList callTips(const QStringList&, int, QsciScintilla::CallTipsStyle, QList<int>&) override { return {}; }

 private:
  QStringList names_;
};

namespace {
// The list opens at the second character typed. keyPressEvent swaps this for -1 (off) while the
// caret is off screen.
constexpr int kCompletionThreshold = 2;  // characters typed before the list opens
}  // namespace

TSqlEditor::TSqlEditor(QWidget* parent) : QsciScintilla(parent) {
  setObjectName("SynEditor");
  setAccessibleName("SQL");
  // UTF-8 text, with "\n" as the line end for new lines.
  setUtf8(true);
  setEolMode(EolUnix);

  lexer_ = new QsciLexerSQL(this);
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  lexer_->setDefaultFont(fixed);
  lexer_->setFont(fixed);
  // The text on the palette's own background; the lexer keeps its colours for keywords,
  // strings and comments.
  const QPalette pal = palette();
  lexer_->setDefaultPaper(pal.color(QPalette::Base));
  // Without a style argument the paper covers every style, so keywords and comments also sit on
  // the palette's Base colour.
  lexer_->setPaper(pal.color(QPalette::Base));
  lexer_->setDefaultColor(pal.color(QPalette::Text));
  lexer_->setColor(pal.color(QPalette::Text), QsciLexerSQL::Default);
  lexer_->setColor(pal.color(QPalette::Text), QsciLexerSQL::Identifier);
  lexer_->setFoldComments(true);
  setLexer(lexer_);
  setCaretForegroundColor(pal.color(QPalette::Text));
  setSelectionBackgroundColor(pal.color(QPalette::Highlight));
  setSelectionForegroundColor(pal.color(QPalette::HighlightedText));
  setMarginsBackgroundColor(pal.color(QPalette::Window));
  setMarginsForegroundColor(pal.color(QPalette::WindowText));

  setMarginType(0, NumberMargin);
  setMarginLineNumbers(0, true);
  setMarginsFont(fixed);
  // The number margin is resized whenever the line count changes.
  connect(this, &QsciScintilla::linesChanged, this, &TSqlEditor::UpdateNumberMargin);
  UpdateNumberMargin();

  setBraceMatching(SloppyBraceMatch);
  setAutoIndent(true);
  setIndentationsUseTabs(false);
  setTabWidth(2);

  // apis_ is parented to lexer_, which owns it. AcsAll merges the document's words with these
  // names.
  apis_ = new TCompletionNames(lexer_);
  setAutoCompletionSource(AcsAll);
  setAutoCompletionThreshold(kCompletionThreshold);
  setAutoCompletionCaseSensitivity(false);
  // Choosing an entry replaces the whole word under the caret, not only the part before it.
  setAutoCompletionReplaceWord(true);
  // A single match still opens the list instead of being inserted silently.
  setAutoCompletionUseSingle(AcusNever);

  auto* comment = new QAction("Toggle Comment", this);
  comment->setObjectName("actToggleComment");
  // The editor takes every key itself (QScintilla accepts the shortcut override of the keys
  // it knows), so its own keys are handled in keyPressEvent; the actions name them.
  comment->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Slash));
  comment->setShortcutContext(Qt::WidgetShortcut);
  connect(comment, &QAction::triggered, this, &TSqlEditor::ToggleComment);
  addAction(comment);
  auto* complete = new QAction("Complete", this);
  complete->setObjectName("actComplete");
  complete->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Space));
  complete->setShortcutContext(Qt::WidgetShortcut);
  connect(complete, &QAction::triggered, this, &TSqlEditor::Complete);
  addAction(complete);
}

TSqlEditor::~TSqlEditor() = default;

void TSqlEditor::UpdateNumberMargin() {
  // The width is measured on sample text: "0" followed by the line count, but never fewer than 99.
  // For example 42 lines gives "099" (three digits) and 1500 lines gives "01500", which leaves one
  // spare digit.
  setMarginWidth(0, QString("0%1").arg(qMax(lines(), 99)));
}

QString TSqlEditor::TextToRun() const { return hasSelectedText() ? selectedText() : text(); }

void TSqlEditor::ToggleComment() {
  int lineFrom, indexFrom, lineTo, indexTo;
  if (hasSelectedText()) {
    getSelection(&lineFrom, &indexFrom, &lineTo, &indexTo);
    if (indexTo == 0 && lineTo > lineFrom) --lineTo;  // a selection ending at a line's start
  } else {
    getCursorPosition(&lineFrom, &indexFrom);
    lineTo = lineFrom;
  }
  // Blank lines do not affect the decision. An indented "  -- x" counts as commented. A selection
  // of blank lines only takes the remove pass, which skips them.
  bool allCommented = true;
  for (int l = lineFrom; l <= lineTo; ++l) {
    const QString t = text(l).trimmed();
    if (!t.isEmpty() && !t.startsWith("--")) allCommented = false;
  }
  // One undo action, so a single undo restores every line.
  beginUndoAction();
  for (int l = lineFrom; l <= lineTo; ++l) {
    const QString t = text(l);
    if (allCommented) {
      const int at = t.indexOf("--");
      if (at < 0) continue;
      // Removes "-- " with its space when there is one, otherwise just "--". For example "-- x"
      // and "--x" both become "x".
      const int n = t.mid(at, 3) == "-- " ? 3 : 2;
      setSelection(l, at, l, at + n);
      removeSelectedText();
    } else {
      // The marker goes at column 0, even in front of indentation, and blank lines get it too.
      insertAt("-- ", l, 0);
    }
  }
  endUndoAction();
  const int lastLen = text(lineTo).size();
  // The touched lines are selected whole, except the last line's trailing newline, so the
  // selection stays on these lines.
  setSelection(lineFrom, 0, lineTo, lastLen - (text(lineTo).endsWith('\n') ? 1 : 0));
}

void TSqlEditor::SetCompletionNames(const QStringList& names) {
  // A copy is kept for CompletionNames; apis_ gets its own sorted copy.
  names_ = names;
  apis_->SetNames(names);
}

bool TSqlEditor::FindText(const QString& text, bool caseSensitive, bool wholeWord, bool forward) {
  // An empty search never moves the cursor.
  if (text.isEmpty()) return false;
  if (!forward && hasSelectedText()) {
    // Start before the current match.
    int lf, if_, lt, it;
    getSelection(&lf, &if_, &lt, &it);
    // Without this, a backward search from the end of the selection would find the current match
    // again.
    setCursorPosition(lf, if_);
  }
  // Plain text (no regex), wrapping around, in the given direction.
  return findFirst(text, false, caseSensitive, wholeWord, true, forward);
}

bool TSqlEditor::ReplaceText(const QString& text, const QString& replacement, bool caseSensitive, bool wholeWord) {
  if (text.isEmpty()) return false;
  const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
  // The selection is replaced only when it is the search text under the chosen case rule. For
  // example "Foo" matches "foo" when case is ignored. Otherwise this only finds the next match.
  if (hasSelectedText() && selectedText().compare(text, cs) == 0) {
    replaceSelectedText(replacement);
  }
  // The result reports the match after the replacement, so it can be false even though one
  // replacement was made.
  return FindText(text, caseSensitive, wholeWord);
}

int TSqlEditor::ReplaceAllText(const QString& text, const QString& replacement, bool caseSensitive, bool wholeWord) {
  if (text.isEmpty()) return 0;
  int count = 0;
  beginUndoAction();
  // From the start, without wrapping, so that every match is visited once.
  bool found = findFirst(text, false, caseSensitive, wholeWord, false, true, 0, 0, false);
  while (found) {
    replace(replacement);
    ++count;
    found = findNext();
  }
  endUndoAction();
  return count;
}

bool TSqlEditor::CaretOnScreen() {
  // The caret's pixel position in the viewport is mapped to global coordinates and checked against
  // the connected screens.
  const long pos = SendScintilla(SCI_GETCURRENTPOS);
  const int x = static_cast<int>(SendScintilla(SCI_POINTXFROMPOSITION, 0UL, pos));
  const int y = static_cast<int>(SendScintilla(SCI_POINTYFROMPOSITION, 0UL, pos));
  return QGuiApplication::screenAt(viewport()->mapToGlobal(QPoint(x, y))) != nullptr;
}

void TSqlEditor::keyPressEvent(QKeyEvent* event) {
  // The keypad flag is masked out so that the keypad's "/" also toggles comments.
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  if (mods == Qt::ControlModifier && event->key() == Qt::Key_Slash) {
    ToggleComment();
    return;
  }
  if (mods == Qt::ControlModifier && event->key() == Qt::Key_Space) {
    Complete();
    return;
  }
  // The list opens while typing only where it can be placed (a caret off every screen would
  // crash QScintilla's list placement).
  setAutoCompletionThreshold(CaretOnScreen() ? kCompletionThreshold : -1);
  // Every other key, including typed text, goes to QScintilla with the threshold chosen above.
  QsciScintilla::keyPressEvent(event);
}

void TSqlEditor::Complete() {
  // When the caret is on no screen, Ctrl+Space does nothing at all.
  if (CaretOnScreen()) autoCompleteFromAll();
}

void TSqlEditor::contextMenuEvent(QContextMenuEvent* event) {
  // The menu is destroyed when this method returns, after exec has closed it.
  auto menu = std::make_unique<QMenu>(this);
  menu->setObjectName("pmEdit");
  QAction* cutAct = menu->addAction("Cut", this, &QsciScintilla::cut);
  // Cut, Paste and Undo need an editable editor. Cut and Copy also need a selection.
  cutAct->setEnabled(!isReadOnly() && hasSelectedText());
  QAction* copyAct = menu->addAction("Copy", this, &QsciScintilla::copy);
  copyAct->setEnabled(hasSelectedText());
  QAction* pasteAct = menu->addAction("Paste", this, &QsciScintilla::paste);
  pasteAct->setEnabled(!isReadOnly());
  QAction* undoAct = menu->addAction("Undo", this, &QsciScintilla::undo);
  undoAct->setEnabled(!isReadOnly() && isUndoAvailable());
  menu->addSeparator();
  // A lambda is used because selectAll takes a bool, which has to be passed here as true.
  menu->addAction("Select All", this, [this] { selectAll(true); });
  menu->exec(event->globalPos());
}

}  // namespace veltrastor::ui
