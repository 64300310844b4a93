/*
 * Builds the name=value form fields of an exception report and posts them with libcurl as
 * multipart form data. The constructor fills the fixed fields from the message, the host's uname
 * data and the build version. IncludeScreenshot and IncludeLog add or replace optional fields
 * before Send. Send turns each field into one MIME part, posts to the base address with
 * "report_exception.php" appended, and returns the response body. Static helpers pick the
 * headline, read the base address from the config file and judge whether a response is an address.
 */
#include "app/ExceptionReport.h"

#include <curl/curl.h>
#include <sys/utsname.h>

#include <memory>

#include "Version.h"
#include "platform/Errors.h"
#include "platform/MyIniFile.h"
#include "platform/Text.h"

namespace veltrastor {

namespace {

// The machine field of uname, such as x86_64, or "unknown" when uname fails.
std::string Architecture() {
  struct utsname u {};
  if (uname(&u) == 0) return u.machine;
  return "unknown";
}

// Kernel name and release joined by a space; falls back to plain "Linux" when uname fails.
std::string OsVersion() {
  struct utsname u {};
  if (uname(&u) != 0) return "Linux";
  return std::string(u.sysname) + " " + u.release;
}

// libcurl write callback: appends each received chunk to the std::string passed as out and reports
// all size*count bytes as taken, so the transfer never stops here.
size_t CollectBody(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// Chooses the part type from the last four characters of the lower-cased name; anything other than
// .gif or .png, including names shorter than four characters, gets the jpeg type.
const char* ImageMime(const std::string& fileName) {
  std::string lower = LowerCase(fileName);
  if (lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".gif") == 0) return "mime/gif";
  if (lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".png") == 0) return "mime/png";
  return "mime/jpeg";
}

// Called by libcurl about once a second and on every transfer step; non-zero aborts.
int CheckCancel(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A set flag makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK, which Send turns
  // into its cancelled error.
  return static_cast<const std::atomic<bool>*>(cancel)->load() ? 1 : 0;
}

}  // namespace

TExceptionReport::TExceptionReport(const std::string& message, const std::string& systemInfo) {
  fields_.SetValue("app_name", "Veltrastor");
  fields_.SetValue("os_version", OsVersion());
  fields_.SetValue("app_version", std::string(VELTRASTOR_VERSION) + " (" + Architecture() + ")");
  // No office applications on this platform: the version part stays empty.
  fields_.Add("access_version= (" + Architecture() + ")");
  fields_.Add("excel_version= (" + Architecture() + ")");
  fields_.SetValue("info", "Exception: " + message + "\r\n\r\nSystem Info: " + systemInfo);
  fields_.SetValue("msg", message);
}

std::string TExceptionReport::Headline(const std::string& message) {
  // rfind at position 0 only matches at the start, so the first two checks are prefix tests;
  // "UniDAC" is matched anywhere in the message.
  if (message.rfind("Assertion failure", 0) == 0) return "Assertion failure";
  if (message.rfind("Access violation", 0) == 0) return "Memory Error";
  if (message.find("UniDAC") != std::string::npos) return "Database Error";
  return message;
}

void TExceptionReport::IncludeScreenshot(const std::string& fileName) {
  fields_.SetValue("screenshot", fileName);
}

void TExceptionReport::IncludeLog(const std::string& logText) {
  // An earlier log entry is removed first, so a second call replaces it rather than adding a
  // duplicate; an empty text therefore also drops a previous log.
  int i = fields_.IndexOfName("log");
  if (i >= 0) fields_.Delete(static_cast<size_t>(i));
  // The log may hold line breaks and "=": kept whole as one entry.
  if (!logText.empty()) fields_.Add("log=" + logText);
}

std::string TExceptionReport::EndpointFromConfig(const std::string& configFileName) {
  // An absent key gives the empty default, which Send rejects.
  return TMyIniFile(configFileName).ReadString("ExceptionReport", "URL", "");
}

bool TExceptionReport::IsOpenableResponse(const std::string& response) {
  // Surrounding whitespace, as trimmed by TrimView, is ignored before the scheme test.
  std::string_view t = TrimView(response);
  return StartsText("http://", t) || StartsText("https://", t);
}

std::string TExceptionReport::ReportAddress(const std::string& endpointBase) {
  std::string url = endpointBase;
  if (!url.empty() && url.back() != '/') url += '/';
  return url + "report_exception.php";
}

std::string TExceptionReport::Send(const std::string& endpointBase, long timeoutSeconds,
                                   const std::atomic<bool>* cancel) const {
  // Checked before any libcurl work, so a missing address fails without a network attempt.
  if (endpointBase.empty())
    throw Error("Cannot send the report: no report address is set ([ExceptionReport] URL in config.ini).");
  std::string url = ReportAddress(endpointBase);

  // Both handles are freed by their deleters on every exit, including the throws below; mime is
  // declared after curl, so it is destroyed first.
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) throw Error("Cannot send the report to " + url + ": the HTTP client did not start.");
  std::unique_ptr<curl_mime, void (*)(curl_mime*)> mime(curl_mime_init(curl.get()), curl_mime_free);
  for (size_t i = 0; i < fields_.Count(); ++i) {
    std::string name = fields_.Name(i);
    std::string value = fields_.ValueFromIndex(i);
    curl_mimepart* part = curl_mime_addpart(mime.get());
    curl_mime_name(part, name.c_str());
    // Any field whose name contains "screenshot" is sent as the file at the path held in its
    // value, with a type chosen from the file name.
    if (name.find("screenshot") != std::string::npos) {
      if (curl_mime_filedata(part, value.c_str()) != CURLE_OK)
        throw Error("Cannot attach the screenshot \"" + value + "\" to the report.");
      curl_mime_type(part, ImageMime(value));
    } else {
      // The explicit size keeps bytes after an embedded NUL; libcurl copies the data, so the local
      // string may end with the loop iteration.
      curl_mime_data(part, value.data(), value.size());
      curl_mime_type(part, "text/plain; charset=UTF-8");
      curl_mime_encoder(part, "8bit");
    }
  }
  std::string body;
  // errbuf must outlive curl_easy_perform, which fills it with a detailed message; when it stays
  // empty, the error falls back to curl_easy_strerror.
  char errbuf[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_MIMEPOST, mime.get());
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, CollectBody);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, errbuf);
  // The whole transfer is bounded by timeoutSeconds and the connect phase separately by 15
  // seconds; NOSIGNAL stops libcurl from using signals for timeouts; only http and https URLs are
  // accepted.
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, timeoutSeconds);
  curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, 15L);
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  // Progress callbacks are switched on only when a cancel flag is given; setting NOPROGRESS to 0
  // is what makes libcurl call CheckCancel.
  if (cancel) {
    curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, CheckCancel);
    curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, cancel);
    curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
  }
  CURLcode rc = curl_easy_perform(curl.get());
  // The cancel case is tested before the general failure so that it gets its own message.
  if (rc == CURLE_ABORTED_BY_CALLBACK) throw Error("Sending the report to " + url + " was cancelled.");
  if (rc != CURLE_OK)
    throw Error("Cannot send the report to " + url + ": " + (errbuf[0] ? errbuf : curl_easy_strerror(rc)));
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  // A completed transfer can still carry an HTTP error: 4xx and 5xx throw, while any lower status
  // returns the body, because redirects are not followed.
  if (status >= 400)
    throw Error("Cannot send the report to " + url + ": the server answered HTTP " + std::to_string(status));
  return body;
}

}  // namespace veltrastor
