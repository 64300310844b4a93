/*
 * Builds the "Sql Message" dialog: a word-wrapped, selectable message label above a read-only SQL
 * editor that takes the spare height, and a default Close button that accepts. ShowSql and
 * ShowMessageText fill the two parts independently, in either order.
 */
#include "ui/sql/SqlMessageForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/sql/SqlEditor.h"

namespace veltrastor::ui {

TSqlMessageForm::TSqlMessageForm(QWidget* parent) : QDialog(parent) {
  setObjectName("SqlMessageForm");
  setWindowTitle("Sql Message");
  message_ = new QLabel(this);
  message_->setObjectName("lblMessage");
  message_->setWordWrap(true);
  message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  editor_ = new TSqlEditor(this);
  editor_->setObjectName("SynEditor");
  editor_->setReadOnly(true);
  auto* close = new QPushButton("Close", this);
  close->setObjectName("btnClose");
  close->setDefault(true);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(message_);
  layout->addWidget(editor_, 1);
  layout->addLayout(buttons);
  resize(560, 360);
}

void TSqlMessageForm::ShowSql(const QString& sql) {
  // The editor is writable only for the setText call, so the user is left with a read-only view
  // afterwards.
  editor_->setReadOnly(false);
  editor_->setText(sql);
  editor_->setReadOnly(true);
}

void TSqlMessageForm::ShowMessageText(const QString& text, bool isError) {
  message_->setText(text);
  QPalette pal = message_->palette();
  // A non-error call takes the dialog's own text colour, so red left by an earlier error call is
  // reset.
  pal.setColor(QPalette::WindowText, isError ? QColor(Qt::red) : palette().color(QPalette::WindowText));
  message_->setPalette(pal);
}

}  // namespace veltrastor::ui
