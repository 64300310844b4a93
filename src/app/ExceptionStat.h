// The exception statistics of an interactive run: an error-level memory log (1,024
// characters) on "Global" that tells whether a run produced errors, and the hook through which
// the desktop program shows its report dialog. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace veltrastor {

class TMemoryLogAppender;

class TExceptionStat {
 public:
  static void Open();
  static void Close();
  static bool HasErrors();
  static void ClearErrors();
  static std::string ErrorText();
  // When HasErrors: shows the report with `text`, then clears the errors.
  static void ReportIfErrors(const std::string& text);
};

// Shows the exception report for a message. The desktop program installs the dialog; without
// it (unattended runs, tests) the message goes to standard error.
using ExceptionReportPresenter = std::function<void(const std::string& message)>;
void SetExceptionReportPresenter(ExceptionReportPresenter presenter);
void ShowExceptionReport(const std::string& message);

}  // namespace veltrastor
