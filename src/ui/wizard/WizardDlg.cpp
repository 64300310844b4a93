/*
 * Builds the wizard page's dialog: a step list on the left that cannot be selected, a bold caption
 * above an empty page panel on the right, and a separator above the Back/Next/Cancel row. Sizes
 * come from the dialog's font metrics, so the layout scales with the font. Back and Next only
 * forward their clicks as BackRequested and NextRequested. Cancel goes through reject, and done
 * emits Closed after the base dialog has finished closing. SetSteps rebuilds the list on every
 * call and stores the index that CurrentStep returns; the caption and window title follow that
 * index, or become empty when it is out of range.
 */
#include "ui/wizard/WizardDlg.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace veltrastor::ui {

TWizardDlg::TWizardDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("WizardDlg");
  setSizeGripEnabled(true);

  steps_ = new QListWidget(this);
  steps_->setObjectName("lstSteps");
  steps_->setAccessibleName("Steps");
  // With no focus and no selection the list only shows progress, so moving between steps stays
  // with Back and Next.
  steps_->setFocusPolicy(Qt::NoFocus);
  steps_->setSelectionMode(QAbstractItemView::NoSelection);
  steps_->setWordWrap(true);
  steps_->setFrameShape(QFrame::StyledPanel);
  steps_->setBackgroundRole(QPalette::AlternateBase);
  // The width is kept between 20 and 28 average characters; with a 7-pixel average character that
  // is 140 to 196 pixels.
  steps_->setMinimumWidth(fontMetrics().averageCharWidth() * 20);
  steps_->setMaximumWidth(fontMetrics().averageCharWidth() * 28);

  caption_ = new QLabel(this);
  caption_->setObjectName("lblStepCaption");
  QFont big = caption_->font();
  // The caption is 1.25 times the inherited size, so a 9-point font becomes 11.25 points.
  big.setPointSizeF(big.pointSizeF() * 1.25);
  big.setBold(true);
  caption_->setFont(big);

  pageArea_ = new QWidget(this);
  pageArea_->setObjectName("pnlPage");
  pageLayout_ = new QVBoxLayout(pageArea_);
  // Zero margins keep the controls a page adds aligned with the caption above them.
  pageLayout_->setContentsMargins(0, 0, 0, 0);

  back_ = new QPushButton("< &Back", this);
  back_->setObjectName("btnBack");
  back_->setAccessibleName("Back");
  next_ = new QPushButton("&Next >", this);
  next_->setObjectName("btnNext");
  next_->setAccessibleName("Next");
  // As the default button, Next is what Enter triggers.
  next_->setDefault(true);
  cancel_ = new QPushButton("Cancel", this);
  cancel_->setObjectName("btnCancel");
  connect(back_, &QPushButton::clicked, this, &TWizardDlg::BackRequested);
  connect(next_, &QPushButton::clicked, this, &TWizardDlg::NextRequested);
  connect(cancel_, &QPushButton::clicked, this, &TWizardDlg::reject);

  auto* right = new QVBoxLayout;
  right->addWidget(caption_);
  right->addWidget(pageArea_, 1);
  auto* body = new QHBoxLayout;
  body->addWidget(steps_);
  body->addLayout(right, 1);

  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  buttons_ = new QHBoxLayout;
  buttons_->addStretch(1);
  buttons_->addWidget(back_);
  buttons_->addWidget(next_);
  // A two-character gap sets Cancel apart from the Back/Next pair.
  buttons_->addSpacing(fontMetrics().averageCharWidth() * 2);
  buttons_->addWidget(cancel_);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(body, 1);
  layout->addWidget(line);
  layout->addLayout(buttons_);
  resize(fontMetrics().averageCharWidth() * 110, fontMetrics().height() * 34);
}

void TWizardDlg::SetSteps(const StringList& steps, int index) {
  steps_->clear();
  // The index is stored even when it is out of range; the bold mark and the title then match no
  // step.
  current_ = index;
  for (size_t i = 0; i < steps.Count(); ++i) {
    const QString name = QString::fromStdString(steps.Name(i));
    QString comment = QString::fromStdString(steps.ValueFromIndex(i));
    comment.replace("\r\n", "\n");
    // The text is the 1-based number and the name, with the comment on the next line; i = 0, name
    // "Source" and comment "Pick" give "1. Source\nPick".
    auto* item = new QListWidgetItem(QString("%1. %2\n%3").arg(i + 1).arg(name, comment), steps_);
    QFont font = steps_->font();
    const bool current = static_cast<int>(i) == index;
    font.setBold(current);
    item->setFont(font);
    item->setData(Qt::AccessibleTextRole, current ? QString("%1 (current step)").arg(name) : name);
    // Steps other than the current one use the palette's disabled text colour, so only the current
    // step is both bold and normally coloured.
    if (!current) item->setForeground(steps_->palette().brush(QPalette::Disabled, QPalette::Text));
  }
  const QString title = index >= 0 && static_cast<size_t>(index) < steps.Count()
                            ? QString::fromStdString(steps.Name(static_cast<size_t>(index)))
                            : QString();
  setWindowTitle(title);
  caption_->setText(title);
}

void TWizardDlg::done(int result) {
  // The base closes first, so a handler of Closed sees the dialog already hidden with its result
  // set.
  QDialog::done(result);
  emit Closed();
}

}  // namespace veltrastor::ui
