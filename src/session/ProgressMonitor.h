// Progress display logic: a bar, a status text, a percent text and an error text, fed with
// the row count as a run goes on. TProgressMonitor does nothing (runs without a display);
// TGUIProgressMonitor computes what to show and hands it to a view that the desktop program
// implements with widgets. Main thread only.
#pragma once

#include <cstdint>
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
  // Shown only when `done` is a multiple of the update interval.
  void Progress(int64_t done) override;
  void Finish(int64_t value) override;
  void Reset() override;
  void SetErrorText(const std::string& text) override;
  void SetStatusText(const std::string& text) override;
  void AppendStatus(const std::string& text) override;
  const std::string& StatusText() const { return status_; }

 private:
  void ShowPercent(int64_t done);
  IProgressView* view_;
  bool openTotal_ = false;
  int64_t barMax_ = 0;
  std::string status_;
};

// The update interval for a total: every row below 100 rows, every hundredth of the total up to
// 10,000 rows, every 100 rows above.
int64_t ProgressInterval(int64_t total);

}  // namespace veltrastor
