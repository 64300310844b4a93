// Progress display logic: a bar, a status text, a percent text and an error text, fed with
// the row count as a run goes on. TProgressMonitor does nothing (runs without a display);
// TGUIProgressMonitor computes what to show and hands it to a view that the desktop program
// implements with widgets. A monitor is used by one thread at a time (the run's thread); its
// view decides how the texts reach the screen.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace veltrastor {

// What a progress display can show. Implemented by the desktop program's run page.
class IProgressView {
 public:
  virtual ~IProgressView() = default;
  virtual void SetBar(int64_t maximum, int64_t position) = 0;
  virtual void SetPercentText(const std::string& text) = 0;
  virtual void SetStatusText(const std::string& text) = 0;
  virtual void SetErrorText(const std::string& text) = 0;
};

class TProgressMonitor {
 public:
  virtual ~TProgressMonitor() = default;
  virtual void SetTotal(int64_t) {}
  virtual void Progress(int64_t) {}
  virtual void Finish(int64_t) {}
  virtual void Reset() {}
  virtual void SetErrorText(const std::string&) {}
  virtual void SetStatusText(const std::string&) {}
  virtual void AppendStatus(const std::string&) {}

  void SetStartTime(double ms) { startTime_ = ms; }
  double StartTime() const { return startTime_; }
  void SetUpdateInterval(int64_t n) { interval_ = n < 1 ? 1 : n; }
  int64_t UpdateInterval() const { return interval_; }
  void SetUnitWord(std::string w) { unitWord_ = std::move(w); }
  int64_t Total() const { return total_; }

 protected:
  double startTime_ = 0;
  int64_t total_ = -1;
  int64_t interval_ = 1;
  std::string unitWord_ = "records";
};

class TGUIProgressMonitor : public TProgressMonitor {
 public:
  explicit TGUIProgressMonitor(IProgressView* view) : view_(view) {}

  // -1: the total is unknown (the bar grows with the count).
  void SetTotal(int64_t n) override;
  // Every report is shown: the row loop reports by time (a few times a second), so the update
  // interval no longer hides any. The status text is
  //   done + " " + word + " / " + total (or "> " + done) + " " + word + "    Elapsed: " + t
  //   + "    Remaining: " + t  [+ "    Rows/s: " + rate, when the rate is shown]
  // with a remaining time of 00:00:00 while the total is unknown.
  void Progress(int64_t done) override;
  void Finish(int64_t value) override;
  void Reset() override;
  void SetErrorText(const std::string& text) override;
  void SetStatusText(const std::string& text) override;
  void AppendStatus(const std::string& text) override;
  const std::string& StatusText() const { return status_; }

  // Whether the status text ends with the rate (items per second make little sense for a
  // monitor of items). On by default.
  void SetShowsRate(bool on) { showsRate_ = on; }
  // The clock in milliseconds (a steady clock by default); tests set their own.
  void SetClock(std::function<double()> nowMs) { now_ = std::move(nowMs); }
  double NowMs() const;

 private:
  void ShowPercent(int64_t done);
  IProgressView* view_;
  bool showsRate_ = true;
  std::function<double()> now_;
  bool openTotal_ = false;
  int64_t barMax_ = 0;
  std::string status_;
};

// The update interval for a total: every row below 100 rows, every hundredth of the total up to
// 10,000 rows, every 100 rows above. Kept as a value of the monitor; it hides no report.
int64_t ProgressInterval(int64_t total);

// Rows per second as shown: whole numbers, "0" before any time has passed.
std::string RateText(int64_t done, double elapsedMs);

}  // namespace veltrastor
