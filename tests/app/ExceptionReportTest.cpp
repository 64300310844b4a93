// The exception report's fields and its multipart POST, received by a small HTTP listener on
// 127.0.0.1 inside the test.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/ExceptionReport.h"
#include "platform/Errors.h"
#include "support/TestSupport.h"

namespace veltrastor {
namespace {

// Accepts one request, keeps it whole, answers with `response`.
class OneShotHttpServer {
 public:
  // Binding to port 0 on loopback lets the system choose a free port, which getsockname then reads
  // back.
  OneShotHttpServer(std::string response, int status = 200) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd_, 1);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    // The thread accepts one connection and reads until the headers and Content-Length bytes of
    // body have arrived.
    thread_ = std::thread([this, response, status] {
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      char buf[65536];
      size_t headerEnd = std::string::npos, need = 0;
      while (true) {
        ssize_t n = recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        request_.append(buf, static_cast<size_t>(n));
        if (headerEnd == std::string::npos && (headerEnd = request_.find("\r\n\r\n")) != std::string::npos) {
          size_t cl = request_.find("Content-Length: ");
          // 16 is the length of "Content-Length: ", so the number starts right after it; without
          // that header the body length is 0.
          need = cl == std::string::npos ? 0 : std::stoul(request_.substr(cl + 16));
          // A client that sends "Expect: 100-continue" holds back the body until this interim
          // answer arrives.
          if (request_.find("Expect: 100-continue") != std::string::npos)
            send(c, "HTTP/1.1 100 Continue\r\n\r\n", 25, 0);
        }
        // The body starts 4 bytes after headerEnd, so the request is complete once that many bytes
        // plus Content-Length are in.
        if (headerEnd != std::string::npos && request_.size() >= headerEnd + 4 + need) break;
      }
      std::string reply = "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " +
                          std::to_string(response.size()) + "\r\nConnection: close\r\n\r\n" + response;
      send(c, reply.data(), reply.size(), 0);
      close(c);
    });
  }
  // Shutting down the listening socket wakes an accept that never got a client, so the join cannot
  // hang.
  ~OneShotHttpServer() {
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    if (thread_.joinable()) thread_.join();
  }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/reports"; }
  // Joining first makes request_ complete and ensures the thread no longer writes it while it is
  // read.
  std::string Request() {
    if (thread_.joinable()) thread_.join();
    return request_;
  }

 private:
  int fd_;
  int port_ = 0;
  std::thread thread_;
  std::string request_;
};

// The value of a form field in a multipart body.
std::string FormField(const std::string& body, const std::string& name) {
  // The part is found by its name attribute; its value starts after the part's blank line and ends
  // at the next boundary line.
  size_t at = body.find("name=\"" + name + "\"");
  if (at == std::string::npos) return "<absent>";
  size_t start = body.find("\r\n\r\n", at) + 4;
  size_t end = body.find("\r\n--", start);
  return body.substr(start, end - start);
}

TEST(ExceptionReport, HeadlinesFollowTheMessage) {
  // Some known message starts map to fixed headlines; any other message is its own headline.
  EXPECT_EQ(TExceptionReport::Headline("Assertion failure (x.cpp)"), "Assertion failure");
  EXPECT_EQ(TExceptionReport::Headline("Access violation at 0"), "Memory Error");
  EXPECT_EQ(TExceptionReport::Headline("UniDAC: lost"), "Database Error");
  EXPECT_EQ(TExceptionReport::Headline("Disk full"), "Disk full");
}

TEST(ExceptionReport, PostsEveryFieldAsMultipartForm) {
  test::TempDir dir;
  std::string shot = dir.File("screenshot.png");
  // A screenshot file with binary bytes, which must later appear unchanged in the request body.
  test::WriteWholeFile(shot, std::string("\x89PNG\r\n", 6));
  TExceptionReport report("Cannot open \"CUSTOMER.DBF\"", "Linux 6\r\nSystem Language: en");
  report.IncludeScreenshot(shot);
  report.IncludeLog("line one\r\nline=two\r\n");
  OneShotHttpServer server("https://example.invalid/solution?id=7");
  std::string response = report.Send(server.Base());
  EXPECT_EQ(response, "https://example.invalid/solution?id=7");
  EXPECT_TRUE(TExceptionReport::IsOpenableResponse(response));
  std::string req = server.Request();
  // rfind at position 0 checks that the request starts with this line: the report is posted to
  // report_exception.php under the base path.
  EXPECT_EQ(req.rfind("POST /reports/report_exception.php HTTP/1.1", 0), 0u) << req.substr(0, 80);
  EXPECT_EQ(FormField(req, "app_name"), "Veltrastor");
  EXPECT_EQ(FormField(req, "msg"), "Cannot open \"CUSTOMER.DBF\"");
  EXPECT_EQ(FormField(req, "info"),
            "Exception: Cannot open \"CUSTOMER.DBF\"\r\n\r\nSystem Info: Linux 6\r\nSystem Language: en");
  EXPECT_EQ(FormField(req, "log"), "line one\r\nline=two\r\n");
  // The version fields only need to be present, since their values depend on the machine.
  EXPECT_NE(FormField(req, "os_version"), "<absent>");
  EXPECT_NE(FormField(req, "app_version"), "<absent>");
  EXPECT_NE(req.find("Content-Transfer-Encoding: 8bit"), std::string::npos);
  EXPECT_NE(req.find("Content-Type: mime/png"), std::string::npos);
  EXPECT_NE(req.find("\x89PNG"), std::string::npos);
}

TEST(ExceptionReport, LeftOutPartsAreNotSent) {
  TExceptionReport report("m", "i");
  OneShotHttpServer server("thanks");
  EXPECT_EQ(report.Send(server.Base()), "thanks");
  std::string req = server.Request();
  EXPECT_EQ(FormField(req, "screenshot"), "<absent>");
  EXPECT_EQ(FormField(req, "log"), "<absent>");
  EXPECT_FALSE(TExceptionReport::IsOpenableResponse("thanks"));
  // Plain text and a file: address are both answers that do not count as openable.
  EXPECT_FALSE(TExceptionReport::IsOpenableResponse("file:///etc/passwd"));
}

TEST(ExceptionReport, FailuresNameTheAddress) {
  TExceptionReport report("m", "i");
  OneShotHttpServer server("no", 500);
  try {
    report.Send(server.Base());
    FAIL();
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("report_exception.php: the server answered HTTP 500"), std::string::npos)
        << e.what();
  }
  // An empty base address also fails with Error.
  EXPECT_THROW(report.Send(""), Error);
}

TEST(ExceptionReport, ACancelledSendEndsWithinASecond) {
  // A listener that takes the connection but never answers.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The socket listens but never accepts, so the send connects and then waits for an answer that
  // never comes.
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(fd, 1), 0);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  std::string base = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
  std::atomic<bool> cancel{false};
  // Sets the cancel flag after 200 ms, well inside the 30-second limit passed to Send.
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cancel = true;
  });
  auto start = std::chrono::steady_clock::now();
  try {
    // The cancel flag, not the 30-second limit, has to be what ends this call.
    TExceptionReport("m", "i").Send(base, 30, &cancel);
    ADD_FAILURE() << "the send was not cancelled";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "Sending the report to " + base + "/report_exception.php was cancelled.");
  }
  // 1.5 s leaves room for the 200 ms before the flag is set plus the time Send needs to notice it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
  stopper.join();
  close(fd);
}

}  // namespace
}  // namespace veltrastor
