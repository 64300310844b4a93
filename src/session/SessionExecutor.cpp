/*
 * Runs a conversion session and reports it. Execute resets the last run's results, may save the
 * recent-session file, attaches a conversion outputer to the converter's status and calls Convert,
 * turning any escaping exception into a false result. Convert either runs the items one after the
 * other on this thread, or, when ParallelGroups yields more than one group, has ConvertInParallel
 * start threads in WorkerMain. Each worker takes groups from queue_ under mutex_, runs them with
 * RunItem on its own session copy and converter, and hands back Finished entries, whose kept lines
 * and status events only the executor's thread replays. Stop reaches worker converters through
 * workers_, and the final summary adds unconverted items as failures.
 */
#include "session/SessionExecutor.h"

#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <map>
#include <system_error>
#include <thread>

#include "app/App.h"
#include "app/ExceptionStat.h"
#include "app/GlobalStores.h"
#include "dac/DacConnection.h"
#include "db/DBObjectFactory.h"
#include "app/Log.h"
#include "platform/Errors.h"
#include "platform/Text.h"
#include "session/ConvertItem.h"
#include "session/ConvertOptions.h"
#include "session/DBConvertObjectFactory.h"
#include "session/ItemMapOptions.h"
#include "session/ConvertSession.h"
#include "session/ConvertStatus.h"
#include "session/ConvertTypeOptions.h"
#include "session/DestOptions.h"
#include "session/GridDataConverter.h"
#include "session/Outputer.h"
#include "session/SourceOptions.h"

namespace veltrastor {

TSessionExecutor::~TSessionExecutor() = default;

// The converter exists from construction, so Converter() and Stop work before any session is set.
TConvertSessionExecutor::TConvertSessionExecutor() : converter_(std::make_unique<TGridDataConverter>()) {}
TConvertSessionExecutor::~TConvertSessionExecutor() = default;

void TConvertSessionExecutor::SetSession(TConvertSession* session) {
  TSessionExecutor::SetSession(session);
  // A null session also clears the converter's item, so the converter never keeps the item of a
  // session that was replaced.
  converter_->SetConvertItem(session ? &session->Item() : nullptr);
}

void TConvertSessionExecutor::WriteLine(const std::string& text) {
  if (outputer_) outputer_->WriteLine(text);
  TLog::Global().Debug(text);
}

// A linear scan of outcomes_, which also holds the "Failed" entries Convert adds for tables the
// session does not convert.
int64_t TConvertSessionExecutor::CountOf(const std::string& outcome) const {
  int64_t n = 0;
  for (const auto& o : outcomes_)
    if (o.Outcome == outcome) ++n;
  return n;
}

bool TConvertSessionExecutor::WantsRecentSession() const {
  // saveRecent_ is -1 until SetSaveRecentSession stores 0 or 1; without an application instance
  // the default is not to save.
  if (saveRecent_ >= 0) return saveRecent_ != 0;
  return TApp::Exists() && TApp::Instance().InteractiveMode();
}

void TConvertSessionExecutor::SaveRecentSession() {
  const std::string fileName = AppDataSubfolder("Veltrastor") + "recent." + session_->DefaultExt;
  // A non-empty result is taken as the reason the file cannot be written; the copy is then skipped
  // and the run goes on, as it also does when saving fails below.
  const std::string why = TryWriteTextFile(fileName);
  if (!why.empty()) {
    TLog::Global().Debug("Cannot create template session file \"" + fileName + "\": " + why);
    return;
  }
  try {
    session_->SaveModels(fileName);
    TLog::Global().Debug(ReadTextFile(fileName));
  } catch (const std::exception& e) {
    TLog::Global().Debug(std::string("Cannot dump session file: ") + e.what());
  }
}

bool TConvertSessionExecutor::Execute() {
  // The results are reset before anything can throw, so after a failed Execute the counters and
  // outcomes describe this run, not the one before.
  outcomes_.clear();
  totalRows_ = 0;
  totalSkipped_ = 0;
  totalRejected_ = 0;
  runFailed_ = false;
  bool ok = true;
  try {
    if (!session_) throw Error("TConvertSessionExecutor.Execute: no session");
    if (WantsRecentSession()) SaveRecentSession();
    itemCount_ = session_->ItemCount();
    if (batch_) {
      batch_->Start();
      batch_->SetItemCount(itemCount_);
    }
    // Attached before Convert, so the outputer sees the converter's status events; Convert
    // attaches it to replay_ for the length of a parallel run.
    if (auto* observer = dynamic_cast<TConvertOutputer*>(outputer_)) observer->Attach(converter_->Status());
    Convert();
  } catch (const std::exception& e) {
    const std::string message = e.what();
    // The outputer call has its own try, so that a failing outputer cannot replace the run's
    // message; its own error only goes to the log.
    try {
      if (outputer_) outputer_->WriteLine(message);
    } catch (const std::exception& we) {
      TLog::Global().Error(std::string("TConvertSessionExecutor.Execute, the outputer failed: ") + we.what());
    }
    TLog::Global().Error("In TConvertSessionExecutor.Execute, " + message);
    ok = false;
  }
  runFailed_ = !ok;
  // Called whether the run failed or not.
  TExceptionStat::ReportIfErrors("Convert Has Exception.");
  return ok;
}

// A worker of a parallel run: its thread, and its converter while an item runs.
struct TConvertSessionExecutor::Worker {
  std::thread thread;
  // Set by the worker just before it runs an item and cleared right after, both under mutex_, so
  // Stop and the Joiner only stop a converter that is in use.
  TGridDataConverter* converter = nullptr;  // under the executor's mutex_
};

void TConvertSessionExecutor::Stop() {
  // Set first: RunItem reads it to classify the current item as "Partly", and the loops in Convert
  // and WorkerMain start no further item.
  stopRequested_ = true;
  converter_->Stop();
  if (parallelRunning_) {
    // The workers stop before their next row; the executor's thread writes the line, as it
    // writes every line of a parallel run.
    std::lock_guard<std::mutex> lock(mutex_);
    for (Worker* w : workers_)
      if (w->converter) w->converter->Stop();
    stopLinePending_ = true;
    changed_.notify_all();
    return;
  }
  // Outside a parallel run the line is written at once, on whichever thread called Stop.
  WriteLine("Stopped");
}

void TConvertSessionExecutor::ReportFailure(const LineSink& line, const std::string& place,
                                            const std::string& message) {
  line("Convert Failed");
  line("ConvertSessionExecutor.Convert " + place + " Exception");
  line(message);
  // The hint is added only when the trimmed message is exactly "I/O error 32".
  if (Trim(message) == "I/O error 32") line("Please close data file if it is opened in other application.");
  TLog::Global().Debug("In " + place + ", " + message);
}

void TConvertSessionExecutor::ReportOutcome(const ItemRun& run) {
  // A failed item is recorded with 0 rows here, although its ItemRun keeps the rows written before
  // the failure, which still count in the run's totals.
  outcomes_.push_back({run.Caption, run.Outcome, run.Outcome == "Failed" ? 0 : run.Rows});
  if (!batch_) return;
  batch_->SetItem(run.SourceName);
  batch_->SetOutcome(run.Outcome);
  if (run.Outcome != "Failed") batch_->SetItemRows(run.Rows);
  batch_->SetTarget(run.TargetName);
}

// A connection that an earlier item lost (the server went away) is opened again before the
// next item, so that each item tries for itself; when it cannot be opened, the item fails
// with the reason. (On a worker thread the stores hold the worker's own connections.)
void TConvertSessionExecutor::ReopenLostConnections(const LineSink& line) {
  for (TObject* store : {DBGlobalStore::SourceDBObjectFactory(), DBGlobalStore::DestDBObjectFactory()}) {
    auto* factory = dynamic_cast<TDBObjectFactory*>(store);
    // Stores that are not TDBObjectFactory are skipped; an Open that throws reaches RunItem's
    // first catch, so the item fails at its configuration step with the reason.
    if (!factory) continue;
    TDacConnection& connection = factory->GetConnection();
    if (!connection.Lost()) continue;
    line("The connection to " + connection.Describe() + " was lost; connecting again.");
    connection.Open();
  }
}

TConvertSessionExecutor::ItemRun TConvertSessionExecutor::RunItem(TConvertSession& session,
                                                                  TGridDataConverter& converter, int64_t i,
                                                                  const LineSink& line) {
  // Three steps: select and position the item (a failure there ends it as "Failed" with no rows),
  // run the row loop when the item writes data, then AfterItem; the outcome is classified last.
  ItemRun r;
  r.Index = i;
  TConvertItem& item = session.Item();
  converter.SetConvertItem(&item);
  // Called on every return path, so the batch outputer gets the source and target names even for a
  // failed item.
  auto names = [&] {
    r.SourceName = item.SourceOptions ? item.SourceOptions->ItemName() : std::string();
    r.TargetName = item.DestOptions ? item.DestOptions->ItemName() : std::string();
  };
  try {
    ReopenLostConnections(line);
    session.SelectItem(static_cast<int>(i));
    item.SetItemPosition(i, itemCount_);
    r.Caption = item.SourceOptions ? item.SourceOptions->ItemCaption() : std::string();
  } catch (const std::exception& e) {
    // Caption is set by the try's last statement, so after a failure it is usually still empty and
    // the index stands in for it.
    if (r.Caption.empty()) r.Caption = "Item on index: " + IntToStr(i);
    ReportFailure(line, "ConvertSession.ConfigOne(" + IntToStr(i) + ")", e.what());
    r.Outcome = "Failed";
    names();
    return r;
  }

  bool ran = false;
  // An item that writes no data never runs the converter; ran stays false and it ends as "Success"
  // with zero rows.
  if (item.WritesData()) {
    try {
      converter.Run();
      ran = true;
    } catch (const std::exception& e) {
      // The converter's current step, when it has one, is logged as the likely reason, together
      // with how many rows it had processed.
      const std::string reason = converter.CurrentStep().empty() ? std::string(e.what()) : converter.CurrentStep();
      TLog::Global().Debug(fmt::format("MaybeExceptReason: {} , DataIndex: {}. ", reason, converter.ProcessedRows()));
      ReportFailure(line, "GridDataConverter.Execute", e.what());
      // Rows that reached the target before the failure stay there: they are counted.
      const TConvertStatus& status = converter.Status();
      if (!status.SourceCaption.empty() && !status.TargetCaption.empty()) {
        line(status.SourceCaption);
        line(status.TargetCaption);
      }
      if (status.ConvertedRows > 0 || status.SkippedRows > 0 || status.ErrorCount > 0)
        line("Before the failure: " + IntToStr(status.ConvertedRows) + " records written, " +
             IntToStr(status.SkippedRows) + " skipped, " + IntToStr(status.ErrorCount) + " rejected.");
      r.Rows = status.ConvertedRows;
      r.Skipped = status.SkippedRows;
      r.Rejected = status.ErrorCount;
      r.Outcome = "Failed";
      names();
      return r;
    }
  }

  try {
    session.AfterItem(static_cast<int>(i));
  } catch (const std::exception& e) {
    // Statements left for after the rows (the indexes of a created table): the rows are in
    // the table, so the outcome stands, but the failure is told in the run's lines.
    line("ConvertSession.AfterConvertOne(" + IntToStr(i) + "): " + e.what());
  }

  if (ran) {
    // Only read after a completed Run; for a data-less item the counts stay 0.
    r.Rows = converter.ConvertedRows();
    r.Skipped = converter.Status().SkippedRows;
    r.Rejected = converter.ErrorCount();
  }
  const bool stopped = stopRequested_ || converter.IsStopped();
  // For example, a run that wrote 1000 rows with 3 rejected gives "Partly"; with no rejects, no
  // stop and a complete source it gives "Success".
  const bool partly = stopped || converter.ErrorCount() > 0 || converter.Status().SourceIncomplete;
  r.Outcome = ran && partly ? "Partly" : "Success";
  names();
  return r;
}

std::vector<std::vector<int64_t>> TConvertSessionExecutor::ParallelGroups() const {
  std::vector<std::vector<int64_t>> groups;
  const auto* map = dynamic_cast<const TNToNItemMapOptions*>(&session_->ItemMap());
  // Only a several-into-several item map with at least two items can run in parallel; an empty
  // result makes Convert run one item after the other.
  if (!map || itemCount_ < 2) return groups;
  // Items that write one target table run one after the other on one worker (a Replace
  // empties the table once per item, and one bad-record file per table).
  std::map<std::string, size_t> byTarget;
  for (int64_t i = 0; i < itemCount_; ++i) {
    const TItemMapItem& entry = map->Items[static_cast<size_t>(map->GetOriginIndex(static_cast<int>(i)))];
    // A "To Be Created" entry is keyed by its source name. The key is normalised, so "dbo\Orders "
    // and "DBO/orders" both become "dbo_orders" and share a group.
    std::string target = SameText(Trim(entry.TargetName), "To Be Created") ? entry.SourceName : entry.TargetName;
    target = LowerCase(Trim(ReplaceAll(ReplaceAll(target, "\\", "_"), "/", "_")));
    // A new key opens a group at the end, so groups are in order of first appearance and the items
    // within each are ascending.
    auto [at, added] = byTarget.emplace(target, groups.size());
    if (added) groups.emplace_back();
    groups[at->second].push_back(i);
  }
  return groups;
}

void TConvertSessionExecutor::Replay(const std::vector<KeptOutput>& kept) {
  for (const KeptOutput& k : kept) {
    if (k.kind == KeptOutput::Line) {
      WriteLine(k.text);
      continue;
    }
    // The saved status is loaded into replay_ before each event fires, so an outputer attached to
    // replay_ sees the values as they were when the worker raised the event.
    replay_.AssignData(k.status);
    switch (k.kind) {
      case KeptOutput::Start: replay_.FireStart(); break;
      case KeptOutput::Error: replay_.FireError(); break;
      case KeptOutput::Stop: replay_.FireStop(); break;
      case KeptOutput::End:
        // The item's last progress, then its end.
        replay_.FireProgress();
        replay_.FireEnd();
        break;
      case KeptOutput::Line: break;
    }
  }
}

void TConvertSessionExecutor::WorkerMain(Worker& worker, const std::string& sessionCopy) {
  // Connections of its own, published for this thread only, and a working copy of the session.
  std::unique_ptr<TDBObjectFactory> source, dest;
  std::unique_ptr<TDBConvertObjectFactory> sourceConvert, destConvert;
  std::unique_ptr<TTaskSession> base;
  TConvertSession* session = nullptr;
  std::string setupError;
  try {
    // The worker opens second connections with the settings of the application's; a failure here
    // is kept and handled with the session-copy failure below.
    source = TDBObjectFactory::OpenSecond(SourceDBObjectFactory());
    dest = TDBObjectFactory::OpenSecond(DestDBObjectFactory());
    sourceConvert = std::make_unique<TDBConvertObjectFactory>(source.get());
    destConvert = std::make_unique<TDBConvertObjectFactory>(dest.get());
  } catch (const std::exception& e) {
    setupError = e.what();
  }
  // Made before the session copy is loaded, so everything on this thread, including
  // ReopenLostConnections and the copy, sees this worker's factories.
  TThreadFactoryStores stores(source.get(), dest.get(), sourceConvert.get(), destConvert.get());
  if (setupError.empty()) {
    try {
      base = session_->NewOfSameKind();
      session = dynamic_cast<TConvertSession*>(base.get());
      if (!session) throw Error("TConvertSessionExecutor: the session's copy is not a conversion session");
      // The section name is copied before LoadWorkingCopy reads the file that ConvertInParallel
      // saved.
      session->SectionName = session_->SectionName;
      session->LoadWorkingCopy(sessionCopy);
    } catch (const std::exception& e) {
      setupError = e.what();
    }
  }
  if (!setupError.empty()) {
    // Its items are left to the other workers (or to the run after them).
    TLog::Global().Info("A worker of the parallel run could not start, its items go to the others: " + setupError);
    std::lock_guard<std::mutex> lock(mutex_);
    // The worker leaves without taking a group, so its share stays in queue_ for the other workers
    // or ends up in `left` for Convert.
    --running_;
    changed_.notify_all();
    return;
  }

  TGridDataConverter converter;
  converter.SetProgressIntervalMs(converter_->ProgressIntervalMs());
  std::vector<KeptOutput> kept;
  auto keep = [&kept](KeptOutput::Kind kind, TConvertStatus& s) {
    kept.push_back({kind, {}, {}});
    kept.back().status.AssignData(s);
  };
  TConvertStatus& status = converter.Status();
  status.OnStart = [&](TConvertStatus& s) { keep(KeptOutput::Start, s); };
  status.OnError = [&](TConvertStatus& s) { keep(KeptOutput::Error, s); };
  status.OnStop = [&](TConvertStatus& s) { keep(KeptOutput::Stop, s); };
  status.OnEnd = [&](TConvertStatus& s) { keep(KeptOutput::End, s); };
  // A Stop that came before the item's loop started (which clears the converter's flag).
  converter.OnProcessMessages = [this, &converter] {
    // Checked between rows, so a Stop that came before worker.converter was set, or before the
    // item's loop reset the converter's flag, still stops the item.
    if (stopRequested_ && !converter.IsStopped()) converter.Stop();
  };
  const LineSink line = [&kept](const std::string& text) { kept.push_back({KeptOutput::Line, text, {}}); };

  // The lock guards taking groups and publishing results; it is released while an item runs.
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopRequested_ && nextGroup_ < queue_.size()) {
    // Copied, so the loop never reads queue_ while the lock is released.
    const std::vector<int64_t> group = queue_[nextGroup_++];
    for (int64_t i : group) {
      // A stop ends the group here; the group's remaining items are not put back in queue_.
      if (stopRequested_) break;
      worker.converter = &converter;
      lock.unlock();
      kept.clear();
      ItemRun run;
      try {
        run = RunItem(*session, converter, i, line);
      } catch (const std::exception& e) {
        // The item's own failures are caught in RunItem; this is a failure around it.
        run.Index = i;
        run.Caption = "Item on index: " + IntToStr(i);
        run.Outcome = "Failed";
        line(e.what());
      }
      // Read from the worker's copy after the item, so the executor's thread can carry the
      // generated field map and target name over into session_.
      if (auto* map = dynamic_cast<TNToNItemMapOptions*>(&session->ItemMap())) {
        try {
          const size_t origin = static_cast<size_t>(map->GetOriginIndex(static_cast<int>(i)));
          run.MapOrigin = static_cast<int64_t>(origin);
          run.MapTargetName = map->Items[origin].TargetName;
          const std::string& source = map->Items[origin].SourceName;
          const int at = map->DestColumns().FieldsMaps.IndexOfName(source);
          if (at >= 0) {
            run.HasFieldMap = true;
            run.FieldMapSource = source;
            run.FieldMapText = map->DestColumns().FieldsMaps.ValueFromIndex(static_cast<size_t>(at));
          }
        } catch (const std::exception& e) {
          TLog::Global().Debug(std::string("The field map of a parallel item is not taken over: ") + e.what());
        }
      }
      // Relocked before worker.converter and finished_ change, because Stop and the executor's
      // loop read them under mutex_.
      lock.lock();
      worker.converter = nullptr;
      finished_.push_back({std::move(run), std::move(kept)});
      // Gives the moved-from vector a known empty state for the next item.
      kept = {};
      changed_.notify_all();
    }
  }
  // When running_ reaches 0, the executor's loop knows no worker can add more results.
  --running_;
  changed_.notify_all();
  lock.unlock();
  // The working copy and the connections go on this thread (they were made here).
  base.reset();
}

std::vector<TConvertSessionExecutor::ItemRun> TConvertSessionExecutor::ConvertInParallel(
    std::vector<std::vector<int64_t>> groups, int workers, std::vector<int64_t>& left) {
  namespace fs = std::filesystem;
  // The process id and a counter shared by all executors make each copy's name unique, e.g.
  // "veltrastor-session-4242-0.ini", then "-1" for the next parallel run.
  static std::atomic<unsigned> copies{0};
  const std::string sessionCopy =
      (fs::temp_directory_path() / ("veltrastor-session-" + std::to_string(::getpid()) + "-" +
                                    std::to_string(copies++) + ".ini"))
          .string();
  // Saved once, before any worker starts, so every worker loads the same state.
  session_->SaveModels(sessionCopy);

  std::vector<std::unique_ptr<Worker>> pool;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_ = std::move(groups);
    nextGroup_ = 0;
    finished_.clear();
    // running_ starts at the full count, so a worker that finishes early cannot bring it to 0
    // while others are still starting.
    running_ = workers;
    workers_.clear();
  }
  parallelRunning_ = true;
  // Every worker is stopped and joined however this ends.
  struct Joiner {
    TConvertSessionExecutor* self;
    std::vector<std::unique_ptr<Worker>>& pool;
    std::string file;
    ~Joiner() {
      if (std::uncaught_exceptions() > 0) {
        self->stopRequested_ = true;
        std::lock_guard<std::mutex> lock(self->mutex_);
        for (Worker* w : self->workers_)
          if (w->converter) w->converter->Stop();
      }
      for (auto& w : pool)
        if (w->thread.joinable()) w->thread.join();
      std::lock_guard<std::mutex> lock(self->mutex_);
      self->workers_.clear();
      self->parallelRunning_ = false;
      std::error_code ec;
      fs::remove(file, ec);
    }
  } joiner{this, pool, sessionCopy};

  for (int k = 0; k < workers; ++k) {
    pool.push_back(std::make_unique<Worker>());
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Registered before its thread starts, so a Stop can reach its converter from the first item
      // on.
      workers_.push_back(pool.back().get());
    }
    Worker& w = *pool.back();
    try {
      w.thread = std::thread([this, &w, sessionCopy] { WorkerMain(w, sessionCopy); });
    } catch (const std::system_error& e) {
      TLog::Global().Info(std::string("A worker of the parallel run could not start: ") + e.what());
      std::lock_guard<std::mutex> lock(mutex_);
      // A thread that could not be created counts as finished; its Worker stays in workers_ with
      // no converter.
      --running_;
    }
  }

  std::vector<ItemRun> runs;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // Wakes for finished items, the end of all workers or a pending stop, and at least every 100
    // ms so the display's events are processed.
    changed_.wait_for(lock, std::chrono::milliseconds(100),
                      [this] { return !finished_.empty() || running_ == 0 || stopLinePending_; });
    // Taken under the lock and written out unlocked, so the workers can go on while lines are
    // replayed.
    std::vector<Finished> done = std::move(finished_);
    finished_.clear();
    // Read before unlocking; the loop ends only if, after relocking, no item finished in between.
    const bool over = running_ == 0;
    lock.unlock();
    // exchange makes sure "Stopped" is written only once, however many Stops came.
    if (stopLinePending_.exchange(false)) WriteLine("Stopped");
    // Each finished item's lines, whole, on this thread.
    for (Finished& f : done) {
      // The session keeps the field maps the items made, as it would one item after the other.
      if (auto* map = dynamic_cast<TNToNItemMapOptions*>(&session_->ItemMap())) {
        if (f.run.HasFieldMap) map->DestColumns().FieldsMaps.SetValue(f.run.FieldMapSource, f.run.FieldMapText);
        // ... and the names of the tables they made.
        if (f.run.MapOrigin >= 0 && static_cast<size_t>(f.run.MapOrigin) < map->Items.size())
          map->Items[static_cast<size_t>(f.run.MapOrigin)].TargetName = f.run.MapTargetName;
      }
      Replay(f.kept);
      ReportOutcome(f.run);
      runs.push_back(std::move(f.run));
    }
    // The display's events (a Stop arrives here, as between rows of a run on this thread).
    if (converter_->OnProcessMessages) converter_->OnProcessMessages();
    lock.lock();
    if (over && finished_.empty()) break;
  }
  // Groups no worker took go to `left`; when every worker failed to set up, nextGroup_ is still 0
  // and all items end up there.
  for (size_t g = nextGroup_; g < queue_.size(); ++g)
    for (int64_t i : queue_[g]) left.push_back(i);
  queue_.clear();
  parallelRunning_ = false;
  lock.unlock();
  // A Stop that came after the loop's last check is written here.
  if (stopLinePending_.exchange(false)) WriteLine("Stopped");
  return runs;
}

void TConvertSessionExecutor::Convert() {
  const std::string itemsWord = TConvertTypeOptions::ItemsWord(session_->ConvertType().SourceType);
  std::vector<ItemRun> runs;
  WriteLine("Start Convert");
  converter_->SetConvertItem(&session_->Item());
  const LineSink line = [this](const std::string& text) { WriteLine(text); };
  parallelUsed_ = 1;

  std::vector<int64_t> order;
  const std::vector<std::vector<int64_t>> groups = ParallelGroups();
  // The smaller of the group count and the setting: three target tables with ParallelItems 8 give
  // 3 workers; a single group gives 1 and the run is sequential.
  const int workers = static_cast<int>(std::min<size_t>(groups.size(), session_->Misc().EffectiveParallelItems()));
  if (workers > 1) {
    parallelUsed_ = workers;
    auto* observer = dynamic_cast<TConvertOutputer*>(outputer_);
    if (observer) observer->Attach(replay_);
    std::vector<int64_t> left;
    runs = ConvertInParallel(groups, workers, left);
    if (observer) observer->Attach(converter_->Status());
    // What no worker took (none could connect) runs here, in order.
    std::sort(left.begin(), left.end());
    order = std::move(left);
  } else {
    for (int64_t i = 0; i < itemCount_; ++i) order.push_back(i);
  }
  for (int64_t i : order) {
    // A stop is checked before each item, so the item that was running finishes and classifies
    // itself as "Partly".
    if (stopRequested_) break;
    ItemRun r = RunItem(*session_, *converter_, i, line);
    ReportOutcome(r);
    runs.push_back(std::move(r));
  }
  if (stopLinePending_.exchange(false)) WriteLine("Stopped");
  if (parallelUsed_ > 1) {
    // The outcomes in item order, as one item after the other would give them.
    std::sort(runs.begin(), runs.end(), [](const ItemRun& a, const ItemRun& b) { return a.Index < b.Index; });
    outcomes_.clear();
    for (const ItemRun& r : runs) outcomes_.push_back({r.Caption, r.Outcome, r.Outcome == "Failed" ? 0 : r.Rows});
  }

  int64_t total = 0, skipped = 0, rejected = 0;
  std::vector<std::string> failed, succeeded;
  for (const ItemRun& r : runs) {
    total += r.Rows;
    skipped += r.Skipped;
    rejected += r.Rejected;
    (r.Outcome == "Success" ? succeeded : failed).push_back(r.Caption);
  }
  const int64_t n = static_cast<int64_t>(runs.size());

  // Selected tables the session does not convert at all fail too, with why, so that a session
  // that converts none of its tables cannot end as a success. (Not after a stop: the rest of
  // the run was not wanted.)
  std::vector<TUnconvertedItem> unconverted;
  // Tables the session does not convert are only looked up after an unstopped run.
  if (!stopRequested_) unconverted = session_->UnconvertedItems();
  for (const auto& u : unconverted) {
    const std::string caption = u.Name + " (not converted: " + u.Reason + ")";
    WriteLine("Not converted: " + u.Name + ": " + u.Reason);
    failed.push_back(caption);
    outcomes_.push_back({caption, "Failed", 0});
  }

  // Cleared so the next Execute starts without a pending stop.
  stopRequested_ = false;
  totalRows_ = total;
  totalSkipped_ = skipped;
  totalRejected_ = rejected;
  WriteLine("Total Convert Records: " + IntToStr(total));
  if (skipped > 0) WriteLine("Total Skipped Records: " + IntToStr(skipped) + " (their key already exists in the target)");
  if (rejected > 0) WriteLine("Total Rejected Records: " + IntToStr(rejected) + " (in the bad-record files)");
  WriteLine("End Convert");
  const int64_t u = static_cast<int64_t>(unconverted.size());
  // For example, 5 items, one of them failed and one partly, plus 1 unconverted table: f = 3 and u
  // = 1, so the lines are Total 6, Converted 5, Succeeded 5 - (3 - 1) = 3, Failed (partly) 3.
  if (itemCount_ + u > 1 || u > 0) {
    const int64_t f = static_cast<int64_t>(failed.size());
    WriteLine("Total " + IntToStr(itemCount_ + u) + " " + itemsWord);
    WriteLine("Converted " + IntToStr(n) + " " + itemsWord);
    WriteLine("Succeeded " + IntToStr(n - (f - u)) + " " + itemsWord);
    WriteLine("Failed (partly) " + IntToStr(f) + " " + itemsWord);
    if (f > 0) {
      WriteLine("Failed (partly) " + itemsWord + ":");
      for (const auto& caption : failed) WriteLine(caption);
    }
  }
  if (batch_) batch_->Finish(total);
}

}  // namespace veltrastor
