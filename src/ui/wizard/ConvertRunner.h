// Runs a conversion session on a thread of its own, so that the convert page stays responsive:
// both logons are tested first (a failure ends the job before anything runs), then the
// session executor runs with a progress outputer whose screen updates are gathered and handed
// to the GUI thread in one queued call at a time (never more than one waits, so a busy screen
// is never flooded); a page with an item grid has it filled too. Stop asks the run to end before its next row. While a job runs it alone uses
// the session and the connections; its result is read on the GUI thread once Finished was
// emitted. Everything here is used from the GUI thread.
#pragma once

#include <QObject>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "session/SessionExecutor.h"

class QThread;

namespace veltrastor {
class IItemGrid;
class IMessageBox;
class IProgressView;
class TConvertSession;
class TDBLogon;
}  // namespace veltrastor

namespace veltrastor::ui {

struct TRunJob;

// What a run came to. Valid after Finished.
struct TRunResult {
  bool Started = false;         // the logons passed and the executor ran
  bool Ok = false;              // the executor's answer (false when nothing ran)
  bool Stopped = false;         // Stop was asked during the run
  std::string LogonError;       // why nothing ran ("" when it ran)
  int64_t TotalRows = 0;        // rows converted over all items
  std::vector<TItemOutcome> Outcomes;
  double StopLatencyMs = -1;    // from Stop to the end of the job (-1: no Stop)
};

class TConvertRunner : public QObject {
  Q_OBJECT
 public:
  explicit TConvertRunner(QObject* parent = nullptr);
  // A running job is asked to stop and waited for.
  ~TConvertRunner() override;

  // Where the run shows itself, all on the GUI thread (borrowed; they must outlive every job
  // of this runner). `grid` is optional: several-item sessions fill it.
  void SetDisplays(IProgressView* view, IMessageBox* messages, IItemGrid* grid);
  // The logons tested before a run (borrowed). Unset: the source and target logons of the
  // process-wide database factories.
  void SetLogons(std::vector<TDBLogon*> logons);

  // Starts a job for the session (borrowed until Finished) and returns at once; false when a
  // job runs already. Requires: the displays are set.
  bool Start(TConvertSession& session);
  bool IsRunning() const { return thread_ != nullptr; }
  // Asks the running job to stop: the current item ends before its next row (the rows so far
  // are written and counted) and no further item starts.
  void Stop();
  const TRunResult& Result() const { return result_; }

 signals:
  // On the GUI thread once the job has ended (also after a failed logon, a Stop or an error),
  // after every screen update of the job has been shown.
  void Finished(bool ok);

 private:
  friend struct TRunJob;
  // Shows the job's waiting screen updates.
  void Flush();
  void JobEnded();

  IProgressView* view_ = nullptr;
  IMessageBox* messages_ = nullptr;
  IItemGrid* grid_ = nullptr;
  std::vector<TDBLogon*> logons_;
  bool logonsSet_ = false;
  QThread* thread_ = nullptr;
  std::shared_ptr<TRunJob> job_;
  TRunResult result_;
};

}  // namespace veltrastor::ui
