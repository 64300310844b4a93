/*
 * Reports a run through outputers. Attach points a status's five events at the Status methods. The
 * log outputer writes error and stop lines and an end summary. The progress outputer also copies
 * every line into a message box and drives a progress monitor. Batch outputers receive SetItem,
 * then SetTarget, SetItemRows and SetOutcome for each item of a multi-item run. The progress
 * variant counts items whose outcome is not "Failed", and the grid variant finds or adds the
 * item's row before writing its cells. Attached handlers capture the outputer, so it must outlive
 * the status's use of them.
 */
#include "session/Outputer.h"

#include "app/Log.h"
#include "app/LogUtil.h"
#include "formats/MathUtil.h"
#include "platform/Text.h"
#include "session/ConvertSession.h"
#include "session/ConvertStatus.h"
#include "session/SetOptions.h"
#include "session/SourceOptions.h"

namespace veltrastor {

void TOutputer::WriteLine(const std::string& text) {
  if (logFileName_.empty()) return;
  // A log that cannot be written never stops a conversion; the reason is told once.
  const std::string why = WriteLogLineReportingOnce(logFileName_, text);
  // The flag is kept per outputer, so only its first failure reaches the global log.
  if (!why.empty() && !logFailed_) {
    logFailed_ = true;
    TLog::Global().Debug(why);
  }
}

void TConvertOutputer::Attach(TConvertStatus& status) {
  // Handlers already set on the status are replaced, so only the last attached outputer hears its
  // events.
  status.OnError = [this](TConvertStatus& s) { StatusError(s); };
  status.OnStop = [this](TConvertStatus& s) { StatusStop(s); };
  status.OnStart = [this](TConvertStatus& s) { StatusStart(s); };
  status.OnEnd = [this](TConvertStatus& s) { StatusEnd(s); };
  status.OnProgress = [this](TConvertStatus& s) { StatusProgress(s); };
}

void TLogConvertOutputer::StatusError(TConvertStatus& status) { WriteLine(status.LastErrorMessage); }

void TLogConvertOutputer::StatusStop(TConvertStatus& status) { WriteLine(status.StopMessage); }

void TLogConvertOutputer::StatusProgress(TConvertStatus& status) {
  if (OnProgressLine) OnProgressLine(status);
}

std::string SkippedRowsText(const TConvertStatus& status) {
  // Zero or negative counts give an empty text; a single row reads "1 row".
  if (status.SkippedRows <= 0) return "";
  return IntToStr(status.SkippedRows) + (status.SkippedRows == 1 ? " row" : " rows") +
         " skipped: the key already exists in the target.";
}

void TLogConvertOutputer::StatusEnd(TConvertStatus& status) {
  for (const auto& note : status.Notes) WriteLine(note);
  // The captions are written only when both are known.
  if (!status.SourceCaption.empty() && !status.TargetCaption.empty()) {
    WriteLine(status.SourceCaption);
    WriteLine(status.TargetCaption);
  }
  std::string line = IntToStr(status.ConvertedRows) + " records" + "    Elapsed: " +
                     FormatDuration(static_cast<int64_t>(status.EndTime - status.StartTime));
  // The skipped and error parts are added only when their counts are above zero.
  if (status.SkippedRows > 0) line += ".  " + SkippedRowsText(status);
  if (status.ErrorCount > 0) line += ".  " + IntToStr(status.ErrorCount) + " rows can not convert.";
  WriteLine(line);
}

TProgressConvertOutputer::TProgressConvertOutputer(IProgressView* view, IMessageBox* messages,
                                                   std::string logFileName)
    : TConvertOutputer(std::move(logFileName)), monitor_(view), messages_(messages) {}

void TProgressConvertOutputer::Reset() {
  if (messages_) messages_->Clear();
  monitor_.Reset();
}

void TProgressConvertOutputer::WriteLine(const std::string& text) {
  if (messages_) messages_->AppendLine(text);
  // The base call keeps writing the log file alongside the message box.
  TOutputer::WriteLine(text);
}

void TProgressConvertOutputer::StatusError(TConvertStatus& status) { WriteLine(status.LastErrorMessage); }

void TProgressConvertOutputer::StatusStart(TConvertStatus& status) {
  monitor_.SetStartTime(monitor_.NowMs());
  monitor_.SetTotal(status.TotalRows);
  // The monitor's update interval is derived from the total, which may be -1 when the total is
  // unknown.
  monitor_.SetUpdateInterval(ProgressInterval(status.TotalRows));
  monitor_.Progress(0);
}

void TProgressConvertOutputer::StatusProgress(TConvertStatus& status) { monitor_.Progress(status.ConvertedRows); }

void TProgressConvertOutputer::StatusEnd(TConvertStatus& status) {
  for (const auto& note : status.Notes) WriteLine(note);
  monitor_.SetTotal(status.TotalRows);
  // The total is set again because EndConvert may have replaced an estimate with the converted
  // plus skipped rows.
  monitor_.Finish(status.ConvertedRows);
  std::string end = IntToStr(status.ConvertedRows) + " records" + ",    Elapsed: " +
                    FormatDuration(static_cast<int64_t>(status.EndTime - status.StartTime));
  if (!status.SourceCaption.empty() && !status.TargetCaption.empty())
    end += ".    " + status.SourceCaption + ",    " + status.TargetCaption;
  end += ".    ";
  if (status.SkippedRows > 0) end += SkippedRowsText(status) + "    ";
  if (status.ErrorCount > 0) end += IntToStr(status.ErrorCount) + " rows can not convert.";
  monitor_.SetStatusText(end);
  WriteLine(end);
  std::string error;
  // Any error recorded during the run, even one already shown, points the user to the log; a stop
  // message is appended to it.
  if (!status.LastErrorMessage.empty()) error = "Error, please see log.    ";
  if (!status.StopMessage.empty()) error += status.StopMessage;
  if (!error.empty()) monitor_.SetErrorText(error);
}

TProgressBatchOutputer::TProgressBatchOutputer(IProgressView* view, std::string itemsWord) : monitor_(view) {
  monitor_.SetUnitWord(std::move(itemsWord));
  // The monitor counts items rather than rows, so it shows no rate and updates after each item.
  monitor_.SetShowsRate(false);
  monitor_.SetUpdateInterval(1);
}

void TProgressBatchOutputer::Start() {
  monitor_.Reset();
  monitor_.SetStartTime(monitor_.NowMs());
  item_.clear();
  target_.clear();
  itemRows_ = 0;
  done_ = 0;
}

void TProgressBatchOutputer::SetItemCount(int64_t n) { monitor_.SetTotal(n); }

void TProgressBatchOutputer::SetItem(const std::string& source) {
  item_ = source;
  target_.clear();
  itemRows_ = 0;
}

void TProgressBatchOutputer::ShowDone() {
  // Progress is shown only once both an item and its target are known, so an outcome set before
  // its target shows when SetTarget comes.
  if (!item_.empty() && !target_.empty()) monitor_.Progress(done_);
}

void TProgressBatchOutputer::SetItemRows(int64_t n) {
  itemRows_ = n;
  ShowDone();
}

void TProgressBatchOutputer::SetOutcome(const std::string& outcome) {
  // Every outcome other than exactly "Failed" counts as done, "Partly" and an empty one included.
  if (outcome != "Failed") ++done_;
  ShowDone();
}

void TProgressBatchOutputer::SetTarget(const std::string& target) {
  target_ = target;
  ShowDone();
}

void TProgressBatchOutputer::Finish(int64_t totalRows) { monitor_.AppendStatus("Total Records: " + IntToStr(totalRows)); }

void TProgressBatchOutputer::Message(const std::string& text) { monitor_.SetErrorText(text); }

TOutcomeRole OutcomeRoleOf(const std::string& outcome) {
  // An empty outcome is checked first, so a cleared cell gets no colour.
  if (outcome.empty()) return TOutcomeRole::None;
  if (outcome == "Failed") return TOutcomeRole::Failed;
  if (outcome == "Partly") return TOutcomeRole::Partly;
  if (outcome == "Success") return TOutcomeRole::Success;
  return TOutcomeRole::Other;
}

TGridBatchOutputer::TGridBatchOutputer(IItemGrid* grid, StringList items) : grid_(grid), items_(std::move(items)) {}

int TGridBatchOutputer::FindRow(const std::string& item) const {
  // The exact pass comes first, so with both "Orders" and "ORDERS" listed, each name finds its own
  // row.
  for (size_t i = 0; i < items_.Count(); ++i)
    if (items_[i] == item) return static_cast<int>(i);
  for (size_t i = 0; i < items_.Count(); ++i)
    if (SameText(items_[i], item)) return static_cast<int>(i);
  return -1;
}

void TGridBatchOutputer::Start() {
  row_ = -1;
  if (grid_) grid_->ClearResults();
}

void TGridBatchOutputer::SetItem(const std::string& source) {
  row_ = FindRow(source);
  if (row_ >= 0) return;
  // New items are appended to both the list and the grid, which keeps the list's indexes equal to
  // the grid's rows.
  items_.Add(source);
  row_ = static_cast<int>(items_.Count()) - 1;
  if (grid_) grid_->AddRow(source);
}

void TGridBatchOutputer::SetOutcome(const std::string& outcome) {
  // Before any SetItem, row_ is -1 and the call is ignored; the same holds for the other two cell
  // writers.
  if (grid_ && row_ >= 0) grid_->SetOutcome(row_, outcome, OutcomeRoleOf(outcome));
}

void TGridBatchOutputer::SetItemRows(int64_t n) {
  if (grid_ && row_ >= 0) grid_->SetRows(row_, n);
}

void TGridBatchOutputer::SetTarget(const std::string& target) {
  if (grid_ && row_ >= 0) grid_->SetTarget(row_, target);
}

StringList SessionItemNames(const TConvertSession& session) {
  StringList names;
  // A multi-table source set gives its chosen tables; any other source set gives the single item
  // name.
  if (auto* set = dynamic_cast<const TNItemSourceSetOptions*>(&session.SourceSet())) return set->Choice().SourceItems.Items;
  names.Add(session.SourceSet().SourceOptions().ItemName());
  return names;
}

}  // namespace veltrastor
