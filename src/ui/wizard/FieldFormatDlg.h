// The field-format dialog (objectName "dlgFieldFormat") of one field-map row: the row's source
// column and target field, the format ("cbbFormat": the format list, free typing allowed),
// "Detect" ("btnDetect": the format the sample suggests for the field), and a table
// ("grdFormatPreview") of every sample value with the value the row would write or the
// reason it would be refused, updated as the format is typed. OK takes the format (Format());
// the caller stores it into the row. Its size and position are kept between runs. GUI thread.
#pragma once

#include <QDialog>
#include <string>

#include "formats/DateFormatParser.h"
#include "platform/StringList.h"
#include "session/ItemMapOptions.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace veltrastor {
class TDestOptions;
class TSourceOptions;
}  // namespace veltrastor

namespace veltrastor::ui {

class TFieldFormatDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TFieldFormatDlg(QWidget* parent = nullptr);
  ~TFieldFormatDlg() override;

  // The row to edit: source column `column` of `source`'s sample into `dest`'s table (both
  // borrowed, `dest` with its structure read), `formats` to choose from.
  void SetRow(TSourceOptions* source, TDestOptions* dest, int column, const TFieldMapRow& row,
              const StringList& formats);
  std::string Format() const;
  void SetFormat(const std::string& format);
  // "Detect": the format the sample suggests for the target field (empty clears it).
  void Detect();

  QComboBox* FormatBox() const { return format_; }
  QTableWidget* PreviewTable() const { return preview_; }

 protected:
  void done(int result) override;

 private:
  void RefreshPreview();

  TSourceOptions* source_ = nullptr;
  TDestOptions* dest_ = nullptr;
  int column_ = -1;
  TFieldMapRow row_;
  QLabel* sourceLabel_;
  QLabel* targetLabel_;
  QLabel* noteLabel_;
  QComboBox* format_;
  QPushButton* detect_;
  QTableWidget* preview_;
};

}  // namespace veltrastor::ui
