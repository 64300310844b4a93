/*
 * Starts each catalogue read on a new QThread over a copied connection and hands the outcome to
 * `done` on the GUI thread. running_ lists the threads still alive, and busyChanged follows its
 * changes between empty and non-empty.
 */
#include "ui/tree/CatalogWorker.h"

#include <QThread>
#include <algorithm>
#include <exception>
#include <memory>

#include "dac/DacConnection.h"
#include "db/DBDictionary.h"
#include "db/DBObjectCatalog.h"
#include "db/DBObjectFactory.h"

namespace veltrastor::ui {

TCatalogWorker::TCatalogWorker(QObject* parent) : QObject(parent) {}

TCatalogWorker::~TCatalogWorker() {
  // Disconnecting first means no queued finished handler, and so no `done`, runs after the worker
  // is gone.
  for (QThread* t : running_) {
    disconnect(t, nullptr, this, nullptr);
    t->wait();
    delete t;
  }
}

void TCatalogWorker::Start(const TDacConnection& live, Work work, Done done) {
  std::shared_ptr<TDacConnection> connection = ConnectionLike(live);
  auto error = std::make_shared<std::string>();
  QThread* thread = QThread::create([connection, work = std::move(work), error] {
    try {
      connection->Open();
      std::unique_ptr<TDBDictionary> dictionary = TDBObjectFactory::CreateDictionary(connection.get());
      work(*dictionary);
    } catch (const std::exception& e) {
      *error = e.what();
      // An empty message would read as success, so it is given a text.
      if (error->empty()) *error = "unknown error";
    } catch (...) {
      *error = "unknown error";
    }
    connection->Close();
  });
  thread->setObjectName("CatalogRead");
  // This is checked before the push, so busyChanged(true) fires only on the change from idle to
  // busy.
  const bool wasBusy = Busy();
  running_.push_back(thread);
  // The handler runs on the GUI thread because `this` is its context, and the wait makes sure the
  // thread has ended before it is deleted.
  connect(thread, &QThread::finished, this, [this, thread, done = std::move(done), error] {
    running_.erase(std::remove(running_.begin(), running_.end(), thread), running_.end());
    thread->wait();
    delete thread;
    done(*error);
    if (running_.empty()) emit busyChanged(false);
  });
  thread->start();
  if (!wasBusy) emit busyChanged(true);
}

}  // namespace veltrastor::ui
