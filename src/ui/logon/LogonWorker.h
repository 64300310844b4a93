// Runs the slow part of a logon (the SSH tunnel, opening the connection, listing databases)
// on a thread of its own, so that the logon windows stay responsive. While a job runs it alone
// uses its logon object (connection, tunnel, option); the window that started it reads the
// outcome from the TLogonAttempt when the job has ended. A window may stop waiting at any
// time (Abandon): the job then answers every question the safe way and, when it ends, closes
// what it opened. TLogonWorkers tracks running jobs per logon object, so that a new attempt
// waits until an abandoned one has ended, and waits for all of them when the program quits.
// Everything here except TLogonAttempt's fields is used from the GUI thread.
#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QThread;

namespace veltrastor {
class TDBLogon;
}

namespace veltrastor::ui {

// One job's shared state: written by the job while it runs, read by the window afterwards.
struct TLogonAttempt {
  std::atomic<bool> abandoned{false};
  bool ok = false;
  std::string error;                 // the failure's message ("" on success)
  std::vector<std::string> names;    // a database list, for jobs that list databases
  std::string database;              // the database the connection uses afterwards
};

class TLogonWorkers : public QObject {
  Q_OBJECT
 public:
  static TLogonWorkers& Instance();

  using Job = std::function<void(TLogonAttempt&)>;
  // Starts `job` for `logon` (borrowed; outlives the job); `done` runs on the GUI thread after
  // the job has ended, unless `receiver` is gone by then. An exception of the job becomes
  // attempt.error; an abandoned job disconnects the logon when it ends.
  void Start(TDBLogon& logon, std::shared_ptr<TLogonAttempt> attempt, QObject* receiver, Job job,
             std::function<void(std::shared_ptr<TLogonAttempt>)> done);
  // Whether a job runs for `logon`.
  bool Busy(const TDBLogon& logon) const;
  // Waits (bounded) for every running job; true when none is left. Abandons them first when asked.
  bool WaitAll(int milliseconds, bool abandon);

 signals:
  // A job of `logon` has ended (after its `done`).
  void idle(const void* logon);

 private:
  TLogonWorkers();
  struct Running {
    QThread* thread;
    const TDBLogon* logon;
    std::shared_ptr<TLogonAttempt> attempt;
  };
  std::vector<Running> running_;
};

}  // namespace veltrastor::ui
