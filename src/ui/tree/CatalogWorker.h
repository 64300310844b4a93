// Runs catalogue reads away from the GUI thread: each read gets a thread of its own and a
// connection of its own, a copy of the side's open connection (ConnectionLike) made when the
// read starts, opened and closed on that thread, with the kind's dictionary over it. What the
// read found comes back through `done` on the GUI thread, with the failure's text ("" when it
// went well); `done` does not run when the worker is gone by then. The worker waits for its
// running reads when destroyed (each is bounded by the connection's timeouts). GUI thread.
#pragma once

#include <QObject>
#include <functional>
#include <string>
#include <vector>

class QThread;

namespace veltrastor {
class TDacConnection;
class TDBDictionary;
}  // namespace veltrastor

namespace veltrastor::ui {

class TCatalogWorker : public QObject {
  Q_OBJECT
 public:
  explicit TCatalogWorker(QObject* parent = nullptr);
  ~TCatalogWorker() override;

  // Runs on the read's thread with the dictionary over the copied connection.
  using Work = std::function<void(TDBDictionary& dictionary)>;
  // Runs on the GUI thread afterwards; `error` is empty when the work ran through.
  using Done = std::function<void(const std::string& error)>;
  // Raises when the connection cannot be copied (unknown provider).
  void Start(const TDacConnection& live, Work work, Done done);
  bool Busy() const { return !running_.empty(); }

 signals:
  void busyChanged(bool busy);

 private:
  std::vector<QThread*> running_;
};

}  // namespace veltrastor::ui
