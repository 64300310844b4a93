// The "Sql Message" window: a line of text (red for an error, the palette's text colour
// otherwise) above a read-only SQL editor, and "Close". The create-table dialog shows the
// statement it ran and what the server said with it. GUI thread only.
#pragma once

#include <QDialog>

class QLabel;

namespace veltrastor::ui {

class TSqlEditor;

class TSqlMessageForm : public QDialog {
  Q_OBJECT
 public:
  explicit TSqlMessageForm(QWidget* parent = nullptr);
  void ShowSql(const QString& sql);
  void ShowMessageText(const QString& text, bool isError);

  TSqlEditor& Editor() const { return *editor_; }
  QLabel& MessageLabel() const { return *message_; }

 private:
  QLabel* message_;
  TSqlEditor* editor_;
};

}  // namespace veltrastor::ui
