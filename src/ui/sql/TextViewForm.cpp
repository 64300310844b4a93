/*
 * Builds the "Text" dialog around one read-only plain-text box that wraps at the widget's width;
 * ShowText replaces the whole content and Text reads it back. HexPairs is a static helper that
 * turns raw bytes into text for that box.
 */
#include "ui/sql/TextViewForm.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace veltrastor::ui {

TTextViewForm::TTextViewForm(QWidget* parent) : QDialog(parent) {
  setObjectName("TextViewForm");
  setWindowTitle("Text");
  text_ = new QPlainTextEdit(this);
  text_->setObjectName("memText");
  text_->setAccessibleName("Text");
  text_->setReadOnly(true);
  text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  auto* close = new QPushButton("Close", this);
  close->setObjectName("btnClose");
  close->setDefault(true);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text_, 1);
  layout->addLayout(buttons);
  resize(520, 360);
}

void TTextViewForm::ShowText(const QString& text) { text_->setPlainText(text); }

QString TTextViewForm::Text() const { return text_->toPlainText(); }

QString TTextViewForm::HexPairs(std::string_view bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  QString out;
  out.reserve(static_cast<qsizetype>(bytes.size() * 2));
  // Each byte is read as unsigned char, so both indexes stay within 0..15: 0x4A gives 4 and 10,
  // that is "4A". The result is always twice the input length, as reserved above.
  for (unsigned char b : bytes) {
    out += QLatin1Char(kDigits[b >> 4]);
    out += QLatin1Char(kDigits[b & 15]);
  }
  return out;
}

}  // namespace veltrastor::ui
