/*
 * Builds the schedule editor, a start time and date over a stacked widget with one panel per
 * trigger kind, and converts between those widgets and a TTaskTrigger. SetTrigger loads every
 * widget and then lets SetKind bring the kind's panel forward. Trigger reads back only the fields
 * that belong to the current kind, and IsComplete checks that result. Changed is emitted for
 * edits, so the page or tab holding the editor can recheck completeness.
 */
#include "ui/tasks/TriggerEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace veltrastor::ui {

namespace {
// Index i is bit i of WeekDays and the week-day combo's index, so Sunday is bit 0. kMonths gives
// the object and accessible names and kMonthNames the captions, with January as bit 0 of Months.
const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};
const char* const kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
}  // namespace

TTriggerEditor::TTriggerEditor(QWidget* parent) : QWidget(parent) {
  setObjectName("TriggerEditor");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* form = new QFormLayout;
  time_ = new QTimeEdit(QTime::currentTime(), this);
  time_->setObjectName("dtpStartTime");
  time_->setDisplayFormat("HH:mm");
  date_ = new QDateEdit(QDate::currentDate(), this);
  date_->setObjectName("dtpStartDate");
  date_->setDisplayFormat("yyyy-MM-dd");
  date_->setCalendarPopup(true);
  auto* timeLabel = new QLabel("Start &time:", this);
  timeLabel->setBuddy(time_);
  startDateLabel_ = new QLabel("Start &date:", this);
  startDateLabel_->setBuddy(date_);
  form->addRow(timeLabel, time_);
  form->addRow(startDateLabel_, date_);
  layout->addLayout(form);

  panels_ = new QStackedWidget(this);
  panels_->setObjectName("pgcTriggerPanels");
  layout->addWidget(panels_, 1);

  // One time: time and date only.
  auto* once = new QWidget(panels_);
  once->setObjectName("pnlOneTime");
  panels_->addWidget(once);

  // Daily.
  auto* daily = new QWidget(panels_);
  daily->setObjectName("pnlDaily");
  auto* dl = new QGridLayout(daily);
  everyDay_ = new QRadioButton("Every d&ay", daily);
  everyDay_->setObjectName("rbEveryDay");
  everyDay_->setChecked(true);
  everyN_ = new QRadioButton("&Every", daily);
  everyN_->setObjectName("rbEveryNDays");
  days_ = new QSpinBox(daily);
  days_->setObjectName("spnDays");
  days_->setRange(1, 9999);
  days_->setAccessibleName("Days between runs");
  dl->addWidget(everyDay_, 0, 0, 1, 3);
  dl->addWidget(everyN_, 1, 0);
  dl->addWidget(days_, 1, 1);
  dl->addWidget(new QLabel("days", daily), 1, 2);
  dl->setColumnStretch(3, 1);
  dl->setRowStretch(2, 1);
  panels_->addWidget(daily);

  // Weekly.
  auto* weekly = new QWidget(panels_);
  weekly->setObjectName("pnlWeekly");
  auto* wl = new QGridLayout(weekly);
  auto* everyLabel = new QLabel("E&very", weekly);
  weeks_ = new QSpinBox(weekly);
  weeks_->setObjectName("spnWeeks");
  weeks_->setRange(1, 99);
  weeks_->setAccessibleName("Weeks between runs");
  everyLabel->setBuddy(weeks_);
  wl->addWidget(everyLabel, 0, 0);
  wl->addWidget(weeks_, 0, 1);
  wl->addWidget(new QLabel("week(s) on:", weekly), 0, 2, 1, 2);
  // Sunday to Wednesday fill row 1 and Thursday to Saturday fill row 2 (row 1 + i/4, column i%4).
  for (int i = 0; i < 7; ++i) {
    weekDays_[i] = new QCheckBox(kDays[i], weekly);
    weekDays_[i]->setObjectName(QString("chk") + kDays[i]);
    wl->addWidget(weekDays_[i], 1 + i / 4, i % 4);
    connect(weekDays_[i], &QCheckBox::toggled, this, &TTriggerEditor::Changed);
  }
  wl->setRowStretch(3, 1);
  panels_->addWidget(weekly);

  // Monthly: a day of the month or the n-th week day, and the months.
  auto* monthly = new QWidget(panels_);
  monthly->setObjectName("pnlMonthly");
  auto* ml = new QGridLayout(monthly);
  byDay_ = new QRadioButton("&Day", monthly);
  byDay_->setObjectName("rbDay");
  byDay_->setChecked(true);
  dayOfMonth_ = new QSpinBox(monthly);
  dayOfMonth_->setObjectName("spnDayOfMonth");
  dayOfMonth_->setRange(1, 31);
  dayOfMonth_->setAccessibleName("Day of the month");
  byWeekDay_ = new QRadioButton("T&he", monthly);
  byWeekDay_->setObjectName("rbThe");
  week_ = new QComboBox(monthly);
  week_->setObjectName("cbbWeek");
  week_->addItems({"First", "Second", "Third", "Forth", "Last"});
  week_->setAccessibleName("Week of the month");
  weekDay_ = new QComboBox(monthly);
  weekDay_->setObjectName("cbbWeekDay");
  for (const char* d : kDays) weekDay_->addItem(d);
  weekDay_->setAccessibleName("Week day");
  ml->addWidget(byDay_, 0, 0);
  ml->addWidget(dayOfMonth_, 0, 1);
  ml->addWidget(byWeekDay_, 1, 0);
  ml->addWidget(week_, 1, 1);
  ml->addWidget(weekDay_, 1, 2);
  ml->addWidget(new QLabel("of the months:", monthly), 2, 0, 1, 3);
  // January to June fill row 3 and July to December fill row 4 (row 3 + i/6, column i%6).
  for (int i = 0; i < 12; ++i) {
    months_[i] = new QCheckBox(kMonthNames[i], monthly);
    months_[i]->setObjectName(QString("chk") + kMonths[i]);
    months_[i]->setAccessibleName(kMonths[i]);
    ml->addWidget(months_[i], 3 + i / 6, i % 6);
    connect(months_[i], &QCheckBox::toggled, this, &TTriggerEditor::Changed);
  }
  ml->setRowStretch(5, 1);
  panels_->addWidget(monthly);

  // At start-up: nothing to choose.
  auto* startup = new QLabel("The task runs when the computer starts.", panels_);
  startup->setObjectName("pnlStartup");
  panels_->addWidget(startup);

  // Editing a value selects its radio button, so the control the user touches decides the choice.
  // The combos use activated, which only user picks emit, while the spin boxes also react to
  // setValue.
  for (QRadioButton* r : {everyDay_, everyN_, byDay_, byWeekDay_}) connect(r, &QRadioButton::toggled, this, &TTriggerEditor::Changed);
  connect(days_, &QSpinBox::valueChanged, this, [this] { everyN_->setChecked(true); });
  connect(dayOfMonth_, &QSpinBox::valueChanged, this, [this] { byDay_->setChecked(true); });
  connect(week_, &QComboBox::activated, this, [this] { byWeekDay_->setChecked(true); });
  connect(weekDay_, &QComboBox::activated, this, [this] { byWeekDay_->setChecked(true); });
  connect(time_, &QTimeEdit::timeChanged, this, &TTriggerEditor::Changed);
  connect(date_, &QDateEdit::dateChanged, this, &TTriggerEditor::Changed);
  connect(weeks_, &QSpinBox::valueChanged, this, &TTriggerEditor::Changed);
  SetKind(TTriggerKind::OneTime);
}

void TTriggerEditor::SetKind(TTriggerKind kind) {
  kind_ = kind;
  // Maps each kind value to a panel, in the order the panels were added; the fourth and fifth
  // values share panel 3, the monthly one.
  const int index[] = {0, 1, 2, 3, 3, 4};
  panels_->setCurrentIndex(index[static_cast<int>(kind)]);
  // Selects the monthly radio button that matches the kind, because one panel serves both monthly
  // kinds.
  if (kind == TTriggerKind::MonthlyDow) byWeekDay_->setChecked(true);
  if (kind == TTriggerKind::MonthlyDate) byDay_->setChecked(true);
  // Monthly triggers start today; the others from the date chosen.
  const bool dated = kind == TTriggerKind::OneTime || kind == TTriggerKind::Daily || kind == TTriggerKind::Weekly;
  date_->setVisible(dated);
  startDateLabel_->setVisible(dated);
  time_->setEnabled(kind != TTriggerKind::AtStartup);
  emit Changed();
}

void TTriggerEditor::SetTrigger(const TTaskTrigger& t) {
  time_->setTime(QTime(t.Hour, t.Minute));
  date_->setDate(QDate(t.Year, t.Month, t.Day));
  everyDay_->setChecked(t.Interval <= 1);
  everyN_->setChecked(t.Interval > 1);
  // Intervals below 1 show as 1, the spin boxes' minimum. Changing days_ here fires valueChanged,
  // which checks everyN_ and can undo the radio choice just made; the Daily block below sets it
  // again.
  days_->setValue(std::max(1, t.Interval));
  weeks_->setValue(std::max(1, t.Interval));
  // Bit i of the mask ticks box i; for example, WeekDays 34 (bits 1 and 5) ticks Monday and
  // Friday.
  for (int i = 0; i < 7; ++i) weekDays_[i]->setChecked(t.WeekDays & (1u << i));
  for (int i = 0; i < 12; ++i) months_[i]->setChecked(t.Months & (1u << i));
  // This can likewise check byDay_ through valueChanged; SetKind then picks the monthly radio
  // button from the kind.
  dayOfMonth_->setValue(t.DayOfMonth);
  // WeekOfMonth 1 to 5 maps to index 0 to 4, with out-of-range values clamped; for example, 5
  // shows "Last".
  week_->setCurrentIndex(std::clamp(t.WeekOfMonth, 1, 5) - 1);
  weekDay_->setCurrentIndex(std::clamp(t.WeekDay, 0, 6));
  // SetKind runs after the values are in, so the panel and the monthly radio choice follow t.Kind.
  SetKind(t.Kind);
  if (t.Kind == TTriggerKind::Daily) {
    everyDay_->setChecked(t.Interval <= 1);
    everyN_->setChecked(t.Interval > 1);
  }
}

TTaskTrigger TTriggerEditor::Trigger() const {
  TTaskTrigger t;
  // While editing, the two monthly kinds are interchangeable: the radio button, not kind_, decides
  // which one is returned.
  t.Kind = kind_;
  if (kind_ == TTriggerKind::MonthlyDate || kind_ == TTriggerKind::MonthlyDow)
    t.Kind = byWeekDay_->isChecked() ? TTriggerKind::MonthlyDow : TTriggerKind::MonthlyDate;
  t.Hour = time_->time().hour();
  t.Minute = time_->time().minute();
  const bool dated = kind_ == TTriggerKind::OneTime || kind_ == TTriggerKind::Daily || kind_ == TTriggerKind::Weekly;
  // Monthly and start-up triggers carry today's date, because their date editor is hidden.
  const QDate d = dated ? date_->date() : QDate::currentDate();
  t.Year = d.year();
  t.Month = d.month();
  t.Day = d.day();
  // "Every day" gives interval 1, and "Every" with 3 gives 3. Other kinds leave Interval as
  // TTaskTrigger constructs it.
  if (kind_ == TTriggerKind::Daily) t.Interval = everyN_->isChecked() ? days_->value() : 1;
  if (kind_ == TTriggerKind::Weekly) t.Interval = weeks_->value();
  // Week days and months go into the masks only for their own kinds, so ticks on a hidden panel
  // never leak into another kind; for example, March and April give Months 12.
  for (int i = 0; i < 7; ++i)
    if (kind_ == TTriggerKind::Weekly && weekDays_[i]->isChecked()) t.WeekDays |= 1u << i;
  for (int i = 0; i < 12; ++i)
    if ((kind_ == TTriggerKind::MonthlyDate || kind_ == TTriggerKind::MonthlyDow) && months_[i]->isChecked())
      t.Months |= 1u << i;
  t.DayOfMonth = dayOfMonth_->value();
  t.WeekOfMonth = week_->currentIndex() + 1;
  t.WeekDay = weekDay_->currentIndex();
  return t;
}

bool TTriggerEditor::IsComplete() const {
  const TTaskTrigger t = Trigger();
  // A weekly trigger needs at least one week day and a monthly trigger at least one month; Trigger
  // has already emptied the masks of other kinds.
  if (kind_ == TTriggerKind::Weekly) return t.WeekDays != 0;
  if (kind_ == TTriggerKind::MonthlyDate || kind_ == TTriggerKind::MonthlyDow) return t.Months != 0;
  return true;
}

}  // namespace veltrastor::ui
