// The "Text" window: a long value of a result cell (a memo's or a long text, or a binary value
// written as hexadecimal digit pairs) in a read-only, word-wrapped text box with "Close". GUI thread.
#pragma once

#include <QDialog>
#include <string_view>

class QPlainTextEdit;

namespace veltrastor::ui {

class TTextViewForm : public QDialog {
  Q_OBJECT
 public:
  explicit TTextViewForm(QWidget* parent = nullptr);
  void ShowText(const QString& text);
  QString Text() const;

  // "4A6F" for the bytes 0x4A 0x6F: two upper-case hexadecimal digits per byte.
  static QString HexPairs(std::string_view bytes);

 private:
  QPlainTextEdit* text_;
};

}  // namespace veltrastor::ui
