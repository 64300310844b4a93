#include "ui/wizard/ConvertRunner.h"

#include <QApplication>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

#include "app/ExceptionStat.h"
#include "app/GlobalStores.h"
#include "app/Log.h"
#include "db/DBLogon.h"
#include "db/DBObjectFactory.h"
#include "platform/Prompt.h"
#include "session/ConvertOptions.h"
#include "session/ConvertSession.h"
#include "session/GridDataConverter.h"
#include "session/Outputer.h"
#include "session/ProgressMonitor.h"
#include "ui/logon/GuiPrompt.h"
#include "ui/main/ErrorMessageDialog.h"

namespace veltrastor::ui {

namespace {

double SteadyMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// The exception report of a run that logged errors is asked for on the run's thread; the
// report dialog is shown on the GUI thread, without making the run wait.
void InstallThreadSafeReportPresenter() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  SetExceptionReportPresenter([](const std::string& message) {
    auto show = [message] { ShowErrorMessageDialog(QApplication::activeWindow(), message); };
    if (QThread::currentThread() == qApp->thread())
      show();
    else
      QMetaObject::invokeMethod(qApp, show, Qt::QueuedConnection);
  });
}

}  // namespace

// The state one job shares between the GUI thread and the run's thread. Screen updates wait
// here under `mutex` until the GUI thread takes them in one go (TConvertRunner::Flush); at
// most one flush is queued at any time.
struct TRunJob {
  using Op = std::function<void(IMessageBox*, IItemGrid*)>;

  // Set on the GUI thread before the thread starts.
  TConvertSession* session = nullptr;
  std::vector<TDBLogon*> logons;
  StringList items;  // the grid's rows; empty: no grid
  std::unique_ptr<TGuiPrompt> questions;
  std::atomic<bool> abandoned{false};
  std::atomic<bool> stopWanted{false};
  double stopAskedMs = -1;  // GUI thread only

  // Written by the run's thread; read by the GUI thread after the thread has ended.
  TRunResult result;

  std::mutex mutex;
  std::vector<Op> ops;  // lines and grid cells, in order
  std::optional<std::pair<int64_t, int64_t>> bar;
  std::optional<std::string> percent, status, error;
  bool flushPosted = false;
  QPointer<TConvertRunner> owner;

  // Run's thread. Notes an update and makes sure a flush is on its way.
  template <class F>
  void Note(F&& f) {
    std::lock_guard<std::mutex> lock(mutex);
    f();
    if (flushPosted) return;
    flushPosted = true;
    QPointer<TConvertRunner> to = owner;
    if (!to) return;
    QMetaObject::invokeMethod(
        to.data(),
        [to] {
          if (to) to->Flush();
        },
        Qt::QueuedConnection);
  }
  void Add(Op op) {
    Note([&] { ops.push_back(std::move(op)); });
  }
};

namespace {

// The run's side of the displays: each call is noted in the job and shown on the GUI thread.
// Progress texts keep only their latest value; lines and grid cells keep their order.
class QueuedView : public IProgressView {
 public:
  explicit QueuedView(TRunJob& job) : job_(job) {}
  void SetBar(int64_t maximum, int64_t position) override {
    job_.Note([&] { job_.bar = std::make_pair(maximum, position); });
  }
  void SetPercentText(const std::string& text) override {
    job_.Note([&] { job_.percent = text; });
  }
  void SetStatusText(const std::string& text) override {
    job_.Note([&] { job_.status = text; });
  }
  void SetErrorText(const std::string& text) override {
    job_.Note([&] { job_.error = text; });
  }

 private:
  TRunJob& job_;
};

class QueuedMessages : public IMessageBox {
 public:
  explicit QueuedMessages(TRunJob& job) : job_(job) {}
  void Clear() override {
    job_.Add([](IMessageBox* m, IItemGrid*) {
      if (m) m->Clear();
    });
  }
  void AppendLine(const std::string& text) override {
    job_.Add([text](IMessageBox* m, IItemGrid*) {
      if (m) m->AppendLine(text);
    });
  }

 private:
  TRunJob& job_;
};

class QueuedGrid : public IItemGrid {
 public:
  explicit QueuedGrid(TRunJob& job) : job_(job) {}
  void AddRow(const std::string& item) override {
    job_.Add([item](IMessageBox*, IItemGrid* g) {
      if (g) g->AddRow(item);
    });
  }
  void ClearResults() override {
    job_.Add([](IMessageBox*, IItemGrid* g) {
      if (g) g->ClearResults();
    });
  }
  void SetOutcome(int row, const std::string& outcome, TOutcomeRole role) override {
    job_.Add([=](IMessageBox*, IItemGrid* g) {
      if (g) g->SetOutcome(row, outcome, role);
    });
  }
  void SetRows(int row, int64_t rows) override {
    job_.Add([=](IMessageBox*, IItemGrid* g) {
      if (g) g->SetRows(row, rows);
    });
  }
  void SetTarget(int row, const std::string& target) override {
    job_.Add([=](IMessageBox*, IItemGrid* g) {
      if (g) g->SetTarget(row, target);
    });
  }

 private:
  TRunJob& job_;
};

// The progress outputer of the run's thread. Each status event is also a moment between rows
// at which a Stop asked on the GUI thread is handed to the executor (as is every row, through
// the converter's OnProcessMessages).
class RunOutputer : public TProgressConvertOutputer {
 public:
  RunOutputer(IProgressView* view, IMessageBox* messages, std::string logFile, std::function<void()> between)
      : TProgressConvertOutputer(view, messages, std::move(logFile)), between_(std::move(between)) {}
  // The page shows "Stopped" itself the moment Stop is pressed; the executor's own line then
  // goes to the log file only.
  // Lines come between the steps of a run too (also of items that move no rows): a moment
  // to hand over a Stop.
  void WriteLine(const std::string& text) override {
    if (stopShown && text == "Stopped") {
      TOutputer::WriteLine(text);
      return;
    }
    TProgressConvertOutputer::WriteLine(text);
    between_();
  }
  bool stopShown = false;
  void StatusError(TConvertStatus& s) override {
    TProgressConvertOutputer::StatusError(s);
    between_();
  }
  void StatusStart(TConvertStatus& s) override {
    TProgressConvertOutputer::StatusStart(s);
    between_();
  }
  void StatusProgress(TConvertStatus& s) override {
    TProgressConvertOutputer::StatusProgress(s);
    between_();
  }

 private:
  std::function<void()> between_;
};

// The item grid's results; the end of each item is a moment to hand over a Stop, so that no
// further item starts.
class RunBatchOutputer : public TGridBatchOutputer {
 public:
  RunBatchOutputer(IItemGrid* grid, StringList items, std::function<void()> between)
      : TGridBatchOutputer(grid, std::move(items)), between_(std::move(between)) {}
  void SetTarget(const std::string& target) override {
    TGridBatchOutputer::SetTarget(target);
    between_();
  }

 private:
  std::function<void()> between_;
};

// A logon's notices while it is tested: the failure is kept for the page to show; questions
// (an SSH host key of a tunnel that is opened again) go to the user.
class LogonTestPrompt : public IPrompt {
 public:
  explicit LogonTestPrompt(IPrompt* questions) : questions_(questions) {}
  void Inform(PromptKind, const std::string&, const std::string& text) override {
    if (!text.empty()) notice = text;
  }
  PromptAnswer Ask(const std::string& caption, const std::string& text, PromptButtons buttons,
                   PromptAnswer safeAnswer) override {
    return questions_ ? questions_->Ask(caption, text, buttons, safeAnswer) : safeAnswer;
  }
  std::string notice;

 private:
  IPrompt* questions_;
};

// "" when the logon is connected (opened again when it was not), else why not.
std::string TestLogon(TDBLogon& logon, IPrompt* questions, const char* role) {
  LogonTestPrompt prompt(questions);
  logon.SetPrompt(&prompt);
  std::string error;
  try {
    if (!logon.EnsureConnected())
      error = prompt.notice.empty() ? std::string("the connection is not open") : prompt.notice;
  } catch (const std::exception& e) {
    error = e.what();
  }
  logon.SetPrompt(nullptr);
  if (error.empty()) return "";
  std::string where;
  try {
    where = logon.GetConnectionText();
  } catch (const std::exception&) {
  }
  return std::string("Can not connect to the ") + role + " database" + (where.empty() ? "" : " " + where) + ": " +
         error;
}

// The whole job on the run's thread.
void RunJob(TRunJob& job) {
  QueuedView view(job);
  QueuedMessages messages(job);
  QueuedGrid grid(job);

  static const char* kRoles[] = {"source", "target"};
  for (size_t i = 0; i < job.logons.size(); ++i) {
    if (!job.logons[i]) continue;
    const std::string error = TestLogon(*job.logons[i], job.questions.get(), i < 2 ? kRoles[i] : "other");
    if (!error.empty()) {
      job.result.LogonError = error;
      TLog::Global().Debug("TConvertRunner, nothing runs: " + error);
      return;
    }
  }
  if (job.stopWanted.load()) {
    job.result.Stopped = true;
    return;
  }

  TConvertSessionExecutor executor;
  bool stopDelivered = false;
  RunOutputer* out = nullptr;
  auto between = [&] {
    if (stopDelivered || !job.stopWanted.load(std::memory_order_relaxed)) return;
    stopDelivered = true;
    if (out) out->stopShown = true;
    executor.Stop();
  };
  RunOutputer outputer(&view, &messages, job.session->Misc().LogFile, between);
  out = &outputer;
  std::unique_ptr<TGridBatchOutputer> batch;
  if (!job.items.Empty()) batch = std::make_unique<RunBatchOutputer>(&grid, job.items, between);
  executor.SetSession(job.session);
  executor.SetOutputer(&outputer);
  executor.SetBatchOutputer(batch.get());
  executor.Converter().OnProcessMessages = between;

  outputer.Reset();
  outputer.WriteLine("Converting...");
  job.result.Started = true;
  job.result.Ok = executor.Execute();
  executor.Converter().OnProcessMessages = nullptr;
  job.result.Stopped = job.stopWanted.load();
  job.result.TotalRows = executor.TotalConvertedRows();
  job.result.Outcomes = executor.Outcomes();
}

}  // namespace

TConvertRunner::TConvertRunner(QObject* parent) : QObject(parent) {}

TConvertRunner::~TConvertRunner() {
  if (!thread_) return;
  // The owner goes: stop the run and wait for it (it borrows the session and the displays).
  job_->abandoned = true;
  job_->stopWanted = true;
  {
    std::lock_guard<std::mutex> lock(job_->mutex);
    job_->owner = nullptr;
  }
  thread_->wait();
  delete thread_;
  thread_ = nullptr;
}

void TConvertRunner::SetDisplays(IProgressView* view, IMessageBox* messages, IItemGrid* grid) {
  view_ = view;
  messages_ = messages;
  grid_ = grid;
}

void TConvertRunner::SetLogons(std::vector<TDBLogon*> logons) {
  logons_ = std::move(logons);
  logonsSet_ = true;
}

bool TConvertRunner::Start(TConvertSession& session) {
  if (thread_) return false;
  InstallThreadSafeReportPresenter();
  auto job = std::make_shared<TRunJob>();
  job->session = &session;
  job->owner = this;
  if (logonsSet_) {
    job->logons = logons_;
  } else {
    for (TObject* store : {DBGlobalStore::SourceDBObjectFactory(), DBGlobalStore::DestDBObjectFactory()}) {
      auto* factory = dynamic_cast<TDBObjectFactory*>(store);
      job->logons.push_back(factory ? &factory->GetLogon() : nullptr);
    }
  }
  if (grid_) job->items = SessionItemNames(session);
  job->questions = std::make_unique<TGuiPrompt>(qobject_cast<QWidget*>(parent()), &job->abandoned);
  job_ = job;
  result_ = TRunResult();

  thread_ = QThread::create([job] {
    try {
      RunJob(*job);
    } catch (const std::exception& e) {
      // RunJob's own steps do not raise; this is a last guard so that the page always ends.
      job->result.Ok = false;
      TLog::Global().Error(std::string("TConvertRunner, the run ended in an exception: ") + e.what());
      job->Add([what = std::string(e.what())](IMessageBox* m, IItemGrid*) {
        if (m) m->AppendLine(what);
      });
    }
  });
  thread_->setObjectName("convert");
  connect(thread_, &QThread::finished, this, &TConvertRunner::JobEnded);
  thread_->start();
  return true;
}

void TConvertRunner::Stop() {
  if (!job_ || !thread_) return;
  Flush();  // what the run wrote before the Stop shows before what the page adds
  if (job_->stopAskedMs < 0) job_->stopAskedMs = SteadyMs();
  job_->stopWanted = true;
}

void TConvertRunner::Flush() {
  std::shared_ptr<TRunJob> job = job_;
  if (!job) return;
  std::vector<TRunJob::Op> ops;
  std::optional<std::pair<int64_t, int64_t>> bar;
  std::optional<std::string> percent, status, error;
  {
    std::lock_guard<std::mutex> lock(job->mutex);
    ops.swap(job->ops);
    bar.swap(job->bar);
    percent.swap(job->percent);
    status.swap(job->status);
    error.swap(job->error);
    job->flushPosted = false;
  }
  for (auto& op : ops) op(messages_, grid_);
  if (!view_) return;
  if (bar) view_->SetBar(bar->first, bar->second);
  if (percent) view_->SetPercentText(*percent);
  if (status) view_->SetStatusText(*status);
  if (error) view_->SetErrorText(*error);
}

void TConvertRunner::JobEnded() {
  if (!thread_) return;
  thread_->wait();
  thread_->deleteLater();
  thread_ = nullptr;
  Flush();
  result_ = job_->result;
  if (job_->stopAskedMs >= 0) result_.StopLatencyMs = SteadyMs() - job_->stopAskedMs;
  emit Finished(result_.Started && result_.Ok);
}

}  // namespace veltrastor::ui
