/*
 * Turns a running row count into what a progress display shows, and passes it to an IProgressView
 * that may be null, in which case only the status text is kept. SetTotal fixes the bar's range,
 * which stays open when the total is -1. Progress then updates the bar, the percent and a status
 * line with elapsed time, remaining time and, optionally, the rate. Finish sets the closing
 * position and Reset clears the texts. Time comes from the clock set with SetClock, or from
 * TConvertStatus::NowMs when none is set.
 */
#include "session/ProgressMonitor.h"

#include <algorithm>
#include <cstdio>

#include "formats/MathUtil.h"
#include "platform/Text.h"
#include "session/ConvertStatus.h"

namespace veltrastor {

int64_t ProgressInterval(int64_t total) {
  if (total < 100) return 1;
  // Rounds up, so 250 rows gives an interval of 3.
  if (total <= 10000) return (total + 99) / 100;
  return 100;
}

std::string RateText(int64_t done, double elapsedMs) {
  if (elapsedMs <= 0 || done <= 0) return "0";
  // Rounded to the nearest whole number: 1500 rows in 1000 ms gives "1500", and 1 row in 3000 ms
  // gives "0".
  return IntToStr(static_cast<int64_t>(static_cast<double>(done) * 1000.0 / elapsedMs + 0.5));
}

double TGUIProgressMonitor::NowMs() const { return now_ ? now_() : TConvertStatus::NowMs(); }

void TGUIProgressMonitor::SetTotal(int64_t n) {
  total_ = n;
  openTotal_ = n == -1;
  barMax_ = openTotal_ ? 0 : n;
  if (view_) view_->SetBar(barMax_, 0);
}

void TGUIProgressMonitor::ShowPercent(int64_t done) {
  if (total_ > 0 && view_) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f %%", static_cast<double>(done) * 100.0 / static_cast<double>(total_));
    view_->SetPercentText(buf);
  }
}

void TGUIProgressMonitor::Progress(int64_t done) {
  // With an open total the maximum stays one past the count, so the bar never looks full before
  // Finish.
  if (openTotal_) barMax_ = done + 1;
  int64_t pos = std::clamp<int64_t>(done, 0, barMax_);
  if (view_) view_->SetBar(barMax_, pos);
  ShowPercent(done);
  const double elapsed = NowMs() - startTime_;
  const double remaining = total_ > 0 ? RemainingTime(static_cast<double>(done), static_cast<double>(total_), elapsed) : 0;
  const std::string totalText = total_ > 0 ? IntToStr(total_) : "> " + IntToStr(done);
  std::string text = IntToStr(done) + " " + unitWord_ + " / " + totalText + " " + unitWord_ +
                     "    Elapsed: " + FormatDuration(static_cast<int64_t>(elapsed)) +
                     "    Remaining: " + FormatDuration(static_cast<int64_t>(remaining));
  if (showsRate_) text += "    Rows/s: " + RateText(done, elapsed);
  SetStatusText(text);
}

void TGUIProgressMonitor::Finish(int64_t value) {
  if (openTotal_) barMax_ = value;
  // The upper bound is raised to at least 0 so that clamp's bounds stay ordered when barMax_ is
  // negative.
  if (view_) view_->SetBar(barMax_, std::clamp<int64_t>(value, 0, std::max<int64_t>(barMax_, 0)));
  ShowPercent(value);
}

void TGUIProgressMonitor::Reset() {
  status_.clear();
  if (!view_) return;
  // The maximum is kept and only the position goes back to 0.
  view_->SetBar(barMax_, 0);
  view_->SetPercentText("");
  view_->SetStatusText("");
  view_->SetErrorText("");
}

void TGUIProgressMonitor::SetErrorText(const std::string& text) {
  if (view_) view_->SetErrorText(text);
}

void TGUIProgressMonitor::SetStatusText(const std::string& text) {
  status_ = text;
  if (view_) view_->SetStatusText(text);
}

// Builds on the last stored status, which may be the line Progress wrote.
void TGUIProgressMonitor::AppendStatus(const std::string& text) { SetStatusText(status_ + "    " + text); }

}  // namespace veltrastor
