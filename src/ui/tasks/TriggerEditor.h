// The schedule of a task as widgets: start time and date, and the panel of the trigger's kind
// (daily interval, weekly interval and week days, monthly day or week day and months). Used by
// the new task wizard's "Trigger Details" page and the properties dialog's "Schedule" tab.
// The kinds offered are those cron can run. GUI thread only.
#pragma once

#include <QWidget>

#include "session/ScheduledTasks.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTimeEdit;

namespace veltrastor::ui {

class TTriggerEditor : public QWidget {
  Q_OBJECT
 public:
  explicit TTriggerEditor(QWidget* parent = nullptr);

  // Shows the trigger (its kind's panel in front).
  void SetTrigger(const TTaskTrigger& trigger);
  // The trigger of the shown kind with the panel's values.
  TTaskTrigger Trigger() const;
  void SetKind(TTriggerKind kind);
  TTriggerKind Kind() const { return kind_; }
  // Weekly: a week day ticked; monthly: a month ticked; otherwise true.
  bool IsComplete() const;

 signals:
  void Changed();

 private:
  TTriggerKind kind_ = TTriggerKind::OneTime;
  QLabel* startDateLabel_;
  QTimeEdit* time_;
  QDateEdit* date_;
  QStackedWidget* panels_;
  QRadioButton* everyDay_;
  QRadioButton* everyN_;
  QSpinBox* days_;
  QSpinBox* weeks_;
  QCheckBox* weekDays_[7];
  QRadioButton* byDay_;
  QRadioButton* byWeekDay_;
  QSpinBox* dayOfMonth_;
  QComboBox* week_;
  QComboBox* weekDay_;
  QCheckBox* months_[12];
};

}  // namespace veltrastor::ui
