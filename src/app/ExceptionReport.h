// The exception report: the fields sent to the maker's report endpoint when something went
// wrong in the desktop program, and the multipart POST that sends them (libcurl). The dialog
// that shows the report lives in the Qt layer and uses this. The endpoint comes from
// config.ini ([ExceptionReport] URL=, the base address; "report_exception.php" is appended);
// without it nothing can be sent and Send says so. One thread at a time.
#pragma once

#include <atomic>
#include <string>

#include "platform/StringList.h"

namespace veltrastor {

class TExceptionReport {
 public:
  // Fills the fields for `message`: app_name, os_version, app_version, access_version,
  // excel_version, info ("Exception: " + message + CR LF CR LF + "System Info: " + info), msg.
  TExceptionReport(const std::string& message, const std::string& systemInfo);

  // The name=value fields as they are sent (screenshot and log only when included).
  const StringList& Fields() const { return fields_; }
  // The headline shown for the message ("Assertion failure", "Memory Error",
  // "Database Error" or the message itself).
  static std::string Headline(const std::string& message);

  void IncludeScreenshot(const std::string& fileName);  // empty: not included
  void IncludeLog(const std::string& logText);          // empty: not included

  // The endpoint's base address from config.ini, or empty.
  static std::string EndpointFromConfig(const std::string& configFileName);

  // POSTs the fields as multipart form data to base + "report_exception.php". Returns the
  // response text; raises Error naming the address when the request fails, the server
  // answers with an HTTP error, or `cancel` (may be null; read from the sending thread) is
  // set, which ends the request within a second.
  std::string Send(const std::string& endpointBase, long timeoutSeconds = 30,
                   const std::atomic<bool>* cancel = nullptr) const;
  // The address Send posts to for a base address.
  static std::string ReportAddress(const std::string& endpointBase);

  // The response is opened as an address only when it is an http(s) address.
  static bool IsOpenableResponse(const std::string& response);

 private:
  StringList fields_;
};

}  // namespace veltrastor
