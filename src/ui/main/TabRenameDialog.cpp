/*
 * Builds a dialog for renaming a tab: the current caption is shown as selectable text above a line
 * edit preset to it, and OK or Cancel accept or reject the dialog. The caller reads the typed name
 * afterwards through NewName.
 */
#include "ui/main/TabRenameDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace veltrastor::ui {

TTabRenameDlg::TTabRenameDlg(const QString& currentName, QWidget* parent) : QDialog(parent) {
  setObjectName("TabRenameDlg");
  setWindowTitle("Rename Tab Name");

  auto* currentLabel = new QLabel("Current Tab name: ", this);
  currentLabel->setObjectName("lblCurrentTabNameCaption");
  auto* current = new QLabel(currentName, this);
  current->setObjectName("lblCurrentTabName");
  current->setTextInteractionFlags(Qt::TextSelectableByMouse);
  current->setAccessibleName("Current Tab name");

  auto* newLabel = new QLabel("&New Tab name: ", this);
  newLabel->setObjectName("lblNewTabName");
  edit_ = new QLineEdit(currentName, this);
  edit_->setObjectName("edtNewTabName");
  edit_->setAccessibleName("New Tab name");
  // Selecting the preset text lets the first keystroke replace the whole old name.
  edit_->selectAll();
  // The buddy makes the "&N" mnemonic (Alt+N) move focus to the edit.
  newLabel->setBuddy(edit_);

  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("btnOK");
  // As the default button, OK is pressed when Enter is hit in the edit.
  ok->setDefault(true);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("btnCancel");
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* grid = new QGridLayout;
  grid->addWidget(currentLabel, 0, 0);
  grid->addWidget(current, 0, 1);
  grid->addWidget(newLabel, 1, 0);
  grid->addWidget(edit_, 1, 1);
  // Only the second column stretches, so the edit widens with the dialog while the captions keep
  // their width.
  grid->setColumnStretch(1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addStretch(1);
  layout->addLayout(buttons);
  setMinimumWidth(fontMetrics().averageCharWidth() * 48);
  edit_->setFocus();
}

// The text is returned untrimmed. It equals the old name when the user accepted without editing,
// so the caller must compare.
QString TTabRenameDlg::NewName() const { return edit_->text(); }

}  // namespace veltrastor::ui
