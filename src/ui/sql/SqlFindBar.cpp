/*
 * TSqlFindBar is a panel, hidden until Open is called, that passes its fields and check boxes to
 * the editor's FindText, ReplaceText and ReplaceAllText and shows each outcome in message_. Open
 * decides whether the replace row is visible and seeds the find field from a one-line selection.
 * The Close button and Escape hide the bar and give the focus back to the editor. The bar holds
 * the editor by reference, so the editor must outlive it.
 */
#include "ui/sql/SqlFindBar.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ui/sql/SqlEditor.h"

namespace veltrastor::ui {

TSqlFindBar::TSqlFindBar(TSqlEditor& editor, QWidget* parent) : QWidget(parent), editor_(editor) {
  setObjectName("pnlFind");
  auto* findLabel = new QLabel("&Find:", this);
  find_ = new QLineEdit(this);
  find_->setObjectName("edtFind");
  find_->setAccessibleName("Find");
  // Buddies let the "&Find" and "Re&place" mnemonics focus their fields.
  findLabel->setBuddy(find_);
  replaceLabel_ = new QLabel("Re&place with:", this);
  replace_ = new QLineEdit(this);
  replace_->setObjectName("edtReplace");
  replace_->setAccessibleName("Replace with");
  replaceLabel_->setBuddy(replace_);
  matchCase_ = new QCheckBox("Match &case", this);
  matchCase_->setObjectName("chkMatchCase");
  wholeWord_ = new QCheckBox("&Whole word", this);
  wholeWord_->setObjectName("chkWholeWord");
  auto* next = new QPushButton("Find &Next", this);
  next->setObjectName("btnFindNext");
  auto* previous = new QPushButton("Find Pre&vious", this);
  previous->setObjectName("btnFindPrevious");
  replaceButton_ = new QPushButton("&Replace", this);
  replaceButton_->setObjectName("btnReplace");
  replaceAllButton_ = new QPushButton("Replace &All", this);
  replaceAllButton_->setObjectName("btnReplaceAll");
  auto* close = new QPushButton("Close", this);
  close->setObjectName("btnCloseFind");
  message_ = new QLabel(this);
  message_->setObjectName("lblFindMessage");
  // These buttons never act as a default button, so Enter in the find field reaches returnPressed,
  // which runs Find.
  for (QPushButton* b : {next, previous, replaceButton_, replaceAllButton_, close}) b->setAutoDefault(false);

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(2, 2, 2, 2);
  grid->addWidget(findLabel, 0, 0);
  grid->addWidget(find_, 0, 1);
  grid->addWidget(next, 0, 2);
  grid->addWidget(previous, 0, 3);
  grid->addWidget(matchCase_, 0, 4);
  grid->addWidget(wholeWord_, 0, 5);
  grid->addWidget(close, 0, 6);
  grid->addWidget(replaceLabel_, 1, 0);
  grid->addWidget(replace_, 1, 1);
  grid->addWidget(replaceButton_, 1, 2);
  grid->addWidget(replaceAllButton_, 1, 3);
  // The message spans the last three columns of the replace row and stays visible when the replace
  // widgets are hidden.
  grid->addWidget(message_, 1, 4, 1, 3);
  // Only the field column stretches, so both text fields get the spare width.
  grid->setColumnStretch(1, 1);

  connect(next, &QPushButton::clicked, this, [this] { Find(true); });
  connect(previous, &QPushButton::clicked, this, [this] { Find(false); });
  connect(find_, &QLineEdit::returnPressed, this, [this] { Find(true); });
  connect(replaceButton_, &QPushButton::clicked, this, &TSqlFindBar::Replace);
  connect(replaceAllButton_, &QPushButton::clicked, this, &TSqlFindBar::ReplaceAll);
  connect(close, &QPushButton::clicked, this, [this] {
    hide();
    editor_.setFocus();
  });
  // The bar starts hidden and appears only through Open.
  hide();
}

void TSqlFindBar::Open(bool replace) {
  // Only a one-line selection is taken. A multi-line selection keeps the previous search text.
  if (editor_.hasSelectedText() && !editor_.selectedText().contains('\n')) find_->setText(editor_.selectedText());
  // The explicit initializer_list gives the label, field and buttons a common type. All four are
  // shown or hidden together.
  for (QWidget* w : std::initializer_list<QWidget*>{replaceLabel_, replace_, replaceButton_, replaceAllButton_})
    w->setVisible(replace);
  // A message from the last use is cleared.
  message_->clear();
  show();
  find_->setFocus();
  // The old text is selected so that typing replaces it.
  find_->selectAll();
}

QString TSqlFindBar::Message() const { return message_->text(); }

void TSqlFindBar::Say(const QString& text) { message_->setText(text); }

void TSqlFindBar::Find(bool forward) {
  // An empty find field also fails in FindText, and the bar then reports "\"\" not found".
  if (editor_.FindText(find_->text(), matchCase_->isChecked(), wholeWord_->isChecked(), forward))
    Say({});
  else
    Say("\"" + find_->text() + "\" not found");
}

void TSqlFindBar::Replace() {
  // False also follows a successful replacement when no match is left after it.
  if (!editor_.ReplaceText(find_->text(), replace_->text(), matchCase_->isChecked(), wholeWord_->isChecked()))
    Say("\"" + find_->text() + "\" not found");
  else
    Say({});
}

void TSqlFindBar::ReplaceAll() {
  // An empty search text or no match shows "0 replaced".
  const int n = editor_.ReplaceAllText(find_->text(), replace_->text(), matchCase_->isChecked(),
                                       wholeWord_->isChecked());
  Say(QString("%1 replaced").arg(n));
}

void TSqlFindBar::keyPressEvent(QKeyEvent* event) {
  // Escape closes the bar. Every other key goes on to QWidget's default handling.
  if (event->key() == Qt::Key_Escape) {
    hide();
    editor_.setFocus();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace veltrastor::ui
