#include "session/SessionExecutor.h"

#include <fmt/format.h>

#include "app/App.h"
#include "app/ExceptionStat.h"
#include "app/GlobalStores.h"
#include "dac/DacConnection.h"
#include "db/DBObjectFactory.h"
#include "app/Log.h"
#include "platform/Errors.h"
#include "platform/Text.h"
#include "session/ConvertItem.h"
#include "session/ConvertSession.h"
#include "session/ConvertStatus.h"
#include "session/ConvertTypeOptions.h"
#include "session/DestOptions.h"
#include "session/GridDataConverter.h"
#include "session/Outputer.h"
#include "session/SourceOptions.h"

namespace veltrastor {

TSessionExecutor::~TSessionExecutor() = default;

TConvertSessionExecutor::TConvertSessionExecutor() : converter_(std::make_unique<TGridDataConverter>()) {}
TConvertSessionExecutor::~TConvertSessionExecutor() = default;

void TConvertSessionExecutor::SetSession(TConvertSession* session) {
  TSessionExecutor::SetSession(session);
  converter_->SetConvertItem(session ? &session->Item() : nullptr);
}

void TConvertSessionExecutor::WriteLine(const std::string& text) {
  if (outputer_) outputer_->WriteLine(text);
  TLog::Global().Debug(text);
}

int64_t TConvertSessionExecutor::CountOf(const std::string& outcome) const {
  int64_t n = 0;
  for (const auto& o : outcomes_)
    if (o.Outcome == outcome) ++n;
  return n;
}

bool TConvertSessionExecutor::WantsRecentSession() const {
  if (saveRecent_ >= 0) return saveRecent_ != 0;
  return TApp::Exists() && TApp::Instance().InteractiveMode();
}

void TConvertSessionExecutor::SaveRecentSession() {
  const std::string fileName = AppDataSubfolder("Veltrastor") + "recent." + session_->DefaultExt;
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
    if (auto* observer = dynamic_cast<TConvertOutputer*>(outputer_)) observer->Attach(converter_->Status());
    Convert();
  } catch (const std::exception& e) {
    const std::string message = e.what();
    try {
      if (outputer_) outputer_->WriteLine(message);
    } catch (const std::exception& we) {
      TLog::Global().Error(std::string("TConvertSessionExecutor.Execute, the outputer failed: ") + we.what());
    }
    TLog::Global().Error("In TConvertSessionExecutor.Execute, " + message);
    ok = false;
  }
  runFailed_ = !ok;
  TExceptionStat::ReportIfErrors("Convert Has Exception.");
  return ok;
}

void TConvertSessionExecutor::Stop() {
  stopRequested_ = true;
  converter_->Stop();
  WriteLine("Stopped");
}

void TConvertSessionExecutor::ReportFailure(const std::string& place, const std::string& message) {
  WriteLine("Convert Failed");
  WriteLine("ConvertSessionExecutor.Convert " + place + " Exception");
  WriteLine(message);
  if (Trim(message) == "I/O error 32") WriteLine("Please close data file if it is opened in other application.");
  ReportOutcome("Failed", 0);
  TLog::Global().Debug("In " + place + ", " + message);
}

void TConvertSessionExecutor::ReportOutcome(const std::string& outcome, int64_t rows) {
  outcomes_.push_back({currentCaption_, outcome, outcome == "Failed" ? 0 : rows});
  if (!batch_) return;
  TConvertItem& item = session_->Item();
  batch_->SetItem(item.SourceOptions ? item.SourceOptions->ItemName() : std::string());
  batch_->SetOutcome(outcome);
  if (outcome != "Failed") batch_->SetItemRows(rows);
  batch_->SetTarget(item.DestOptions ? item.DestOptions->ItemName() : std::string());
}

// A connection that an earlier item lost (the server went away) is opened again before the
// next item, so that each item tries for itself; when it cannot be opened, the item fails
// with the reason.
void TConvertSessionExecutor::ReopenLostConnections() {
  for (TObject* store : {DBGlobalStore::SourceDBObjectFactory(), DBGlobalStore::DestDBObjectFactory()}) {
    auto* factory = dynamic_cast<TDBObjectFactory*>(store);
    if (!factory) continue;
    TDacConnection& connection = factory->GetConnection();
    if (!connection.Lost()) continue;
    WriteLine("The connection to " + connection.Describe() + " was lost; connecting again.");
    connection.Open();
  }
}

void TConvertSessionExecutor::Convert() {
  const std::string itemsWord = TConvertTypeOptions::ItemsWord(session_->ConvertType().SourceType);
  int64_t total = 0, skipped = 0, rejected = 0;
  std::vector<std::string> failed, succeeded;
  WriteLine("Start Convert");
  TConvertItem& item = session_->Item();
  converter_->SetConvertItem(&item);

  int64_t i = 0;
  for (; i < itemCount_ && !stopRequested_; ++i) {
    currentCaption_.clear();
    try {
      ReopenLostConnections();
      session_->SelectItem(static_cast<int>(i));
      item.SetItemPosition(i, itemCount_);
      currentCaption_ = item.SourceOptions ? item.SourceOptions->ItemCaption() : std::string();
    } catch (const std::exception& e) {
      if (currentCaption_.empty()) currentCaption_ = "Item on index: " + IntToStr(i);
      ReportFailure("ConvertSession.ConfigOne(" + IntToStr(i) + ")", e.what());
      failed.push_back(currentCaption_);
      continue;
    }

    bool ran = false;
    if (item.WritesData()) {
      try {
        converter_->Run();
        ran = true;
      } catch (const std::exception& e) {
        const std::string reason = converter_->CurrentStep().empty() ? std::string(e.what()) : converter_->CurrentStep();
        TLog::Global().Debug(fmt::format("MaybeExceptReason: {} , DataIndex: {}. ", reason, converter_->ProcessedRows()));
        ReportFailure("GridDataConverter.Execute", e.what());
        // Rows that reached the target before the failure stay there: they are counted.
        const TConvertStatus& status = converter_->Status();
        if (!status.SourceCaption.empty() && !status.TargetCaption.empty()) {
          WriteLine(status.SourceCaption);
          WriteLine(status.TargetCaption);
        }
        if (status.ConvertedRows > 0 || status.SkippedRows > 0 || status.ErrorCount > 0)
          WriteLine("Before the failure: " + IntToStr(status.ConvertedRows) + " records written, " +
                    IntToStr(status.SkippedRows) + " skipped, " + IntToStr(status.ErrorCount) + " rejected.");
        total += status.ConvertedRows;
        skipped += status.SkippedRows;
        rejected += status.ErrorCount;
        failed.push_back(currentCaption_);
        continue;
      }
    }

    try {
      session_->AfterItem(static_cast<int>(i));
    } catch (const std::exception& e) {
      // Statements left for after the rows (the indexes of a created table): the rows are in
      // the table, so the outcome stands, but the failure is told in the run's lines.
      WriteLine("ConvertSession.AfterConvertOne(" + IntToStr(i) + "): " + e.what());
    }

    const int64_t rows = ran ? converter_->ConvertedRows() : 0;
    total += rows;
    if (ran) {
      skipped += converter_->Status().SkippedRows;
      rejected += converter_->ErrorCount();
    }
    if (ran && (stopRequested_ || converter_->ErrorCount() > 0 || converter_->Status().SourceIncomplete)) {
      failed.push_back(currentCaption_);
      ReportOutcome("Partly", rows);
    } else {
      succeeded.push_back(currentCaption_);
      ReportOutcome("Success", rows);
    }
  }

  // Selected tables the session does not convert at all fail too, with why, so that a session
  // that converts none of its tables cannot end as a success. (Not after a stop: the rest of
  // the run was not wanted.)
  std::vector<TUnconvertedItem> unconverted;
  if (!stopRequested_) unconverted = session_->UnconvertedItems();
  for (const auto& u : unconverted) {
    const std::string caption = u.Name + " (not converted: " + u.Reason + ")";
    WriteLine("Not converted: " + u.Name + ": " + u.Reason);
    failed.push_back(caption);
    outcomes_.push_back({caption, "Failed", 0});
  }

  stopRequested_ = false;
  totalRows_ = total;
  totalSkipped_ = skipped;
  totalRejected_ = rejected;
  WriteLine("Total Convert Records: " + IntToStr(total));
  if (skipped > 0) WriteLine("Total Skipped Records: " + IntToStr(skipped) + " (their key already exists in the target)");
  if (rejected > 0) WriteLine("Total Rejected Records: " + IntToStr(rejected) + " (in the bad-record files)");
  WriteLine("End Convert");
  const int64_t u = static_cast<int64_t>(unconverted.size());
  if (itemCount_ + u > 1 || u > 0) {
    const int64_t n = i;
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
