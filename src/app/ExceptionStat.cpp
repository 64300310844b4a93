/*
 * Keeps an optional error-level memory appender on the global logger between Open and Close, and a
 * replaceable presenter used to show exception reports. The appender lives in a function-local
 * unique_ptr, so repeated Open or Close calls do nothing, and every query treats the closed state
 * as having no errors.
 */
#include "app/ExceptionStat.h"

#include <cstdio>

#include "app/Log.h"
#include "app/MemoryLogAppender.h"

namespace veltrastor {

namespace {
std::unique_ptr<TMemoryLogAppender>& StatAppender() {
  static std::unique_ptr<TMemoryLogAppender> appender;
  return appender;
}
ExceptionReportPresenter& Presenter() {
  static ExceptionReportPresenter presenter;
  return presenter;
}
}  // namespace

void TExceptionStat::Open() {
  if (StatAppender()) return;
  StatAppender() = std::make_unique<TMemoryLogAppender>(1024);
  StatAppender()->SetErrorLevel();
  TLog::Global().AddAppender(StatAppender().get());
}

void TExceptionStat::Close() {
  if (!StatAppender()) return;
  // Detached from the logger before it is freed, so the logger never holds a pointer to a
  // destroyed appender.
  TLog::Global().RemoveAppender(StatAppender().get());
  StatAppender().reset();
}

bool TExceptionStat::HasErrors() { return StatAppender() && !StatAppender()->GetText().empty(); }

void TExceptionStat::ClearErrors() {
  if (StatAppender()) StatAppender()->Clear();
}

std::string TExceptionStat::ErrorText() { return StatAppender() ? StatAppender()->GetText() : ""; }

void TExceptionStat::ReportIfErrors(const std::string& text) {
  if (!HasErrors()) return;
  ShowExceptionReport(text);
  ClearErrors();
}

void SetExceptionReportPresenter(ExceptionReportPresenter presenter) {
  Presenter() = std::move(presenter);
}

void ShowExceptionReport(const std::string& message) {
  if (Presenter()) {
    Presenter()(message);
    return;
  }
  // Without a presenter, the message goes to standard error with a fixed prefix.
  std::fprintf(stderr, "veltrastor: %s\n", message.c_str());
}

}  // namespace veltrastor
