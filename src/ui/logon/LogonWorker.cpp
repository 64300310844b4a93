#include "ui/logon/LogonWorker.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QThread>

#include "db/DBLogon.h"

namespace veltrastor::ui {

TLogonWorkers& TLogonWorkers::Instance() {
  static TLogonWorkers* workers = [] {
    auto* w = new TLogonWorkers();
    // Jobs use the application's logon objects, which end after the message loop: let them
    // finish first (each is bounded by the connection and tunnel time-outs).
    if (auto* app = QCoreApplication::instance()) {
      w->setParent(app);
      QObject::connect(app, &QCoreApplication::aboutToQuit, w, [w] { w->WaitAll(60000, true); });
    }
    return w;
  }();
  return *workers;
}

TLogonWorkers::TLogonWorkers() = default;

void TLogonWorkers::Start(TDBLogon& logon, std::shared_ptr<TLogonAttempt> attempt, QObject* receiver, Job job,
                          std::function<void(std::shared_ptr<TLogonAttempt>)> done) {
  TDBLogon* target = &logon;
  QThread* thread = QThread::create([attempt, target, job = std::move(job)] {
    try {
      job(*attempt);
    } catch (const std::exception& e) {
      attempt->ok = false;
      attempt->error = e.what();
    } catch (...) {
      attempt->ok = false;
      attempt->error = "Unknown error while logging on to " + target->Kind();
    }
    if (attempt->abandoned.load()) {
      // Nobody waits for this connection any more: do not leave it open behind the window.
      try {
        target->Disconnect();
      } catch (...) {
      }
    }
  });
  thread->setObjectName("logon");
  running_.push_back({thread, &logon, attempt});
  QPointer<QObject> guard(receiver);
  connect(thread, &QThread::finished, this, [this, thread, attempt, guard, done = std::move(done)] {
    const TDBLogon* logon = nullptr;
    for (auto it = running_.begin(); it != running_.end(); ++it) {
      if (it->thread == thread) {
        logon = it->logon;
        running_.erase(it);
        break;
      }
    }
    thread->deleteLater();
    if (guard && done) done(attempt);
    emit idle(logon);
  });
  thread->start();
}

bool TLogonWorkers::Busy(const TDBLogon& logon) const {
  for (const auto& r : running_)
    if (r.logon == &logon) return true;
  return false;
}

bool TLogonWorkers::WaitAll(int milliseconds, bool abandon) {
  QDeadlineTimer deadline(milliseconds);
  if (abandon)
    for (auto& r : running_) r.attempt->abandoned = true;
  for (auto& r : running_)
    if (!r.thread->wait(deadline)) return false;
  // Deliver the finished signals, so that the list empties and the threads are freed.
  while (!running_.empty() && !deadline.hasExpired())
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
  return running_.empty();
}

}  // namespace veltrastor::ui
