// Start-up and shutdown of the application object: the singleton, the factory slots, the two
// kinds of run and their error logs.
#include <gtest/gtest.h>

#include "app/App.h"
#include "app/CmdLineProcessor.h"
#include "app/ExceptionStat.h"
#include "app/GlobalStores.h"
#include "app/Log.h"
#include "app/Veltrastor.h"
#include "db/DBObjectFactory.h"
#include "platform/Errors.h"
#include "support/TestSupport.h"

namespace veltrastor {
namespace {

using test::ReadWholeFile;
using test::ScopedEnv;
using test::TempDir;

// Counts the TCountedFactory objects that are alive, so a test can see that freeing the
// application destroys each factory once.
int g_factoriesAlive = 0;

class TCountedFactory : public TDBObjectFactory {
 public:
  explicit TCountedFactory(const std::string& kind) : TDBObjectFactory(kind) { ++g_factoriesAlive; }
  ~TCountedFactory() override { --g_factoriesAlive; }
};

// Settings for one TTestApp: the kind texts it reports, whether both sides share one database,
// whether building a factory throws, and the interactive run's body (when it is empty,
// RunInteractive returns 0).
struct TestAppConfig {
  std::string source = "Dbf", dest = "My";
  bool sameDB = false;
  bool failFactory = false;
  std::function<int()> interactive = {};
};

class TTestApp : public TOstrevin {
 public:
  explicit TTestApp(TestAppConfig config) : config_(std::move(config)) {}
  int RunInteractive() override { return config_.interactive ? config_.interactive() : 0; }
  bool IsSameDB() const override { return config_.sameDB; }
  std::vector<std::string> madeKinds;

 protected:
  std::string SourceKindText() const override { return config_.source; }
  std::string DestKindText() const override { return config_.dest; }
  // Throws before recording anything when failFactory is set; otherwise records each kind that is
  // built, in order.
  std::unique_ptr<TDBObjectFactory> NewDBObjectFactory(const std::string& kind) override {
    if (config_.failFactory) throw Error("cannot build the " + kind + " factory");
    madeKinds.push_back(kind);
    return std::make_unique<TCountedFactory>(kind);
  }

 private:
  TestAppConfig config_;
};

// Makes the application as the entry point does: construct, then initialise.
TTestApp* MakeApp(TestAppConfig config) {
  auto* app = new TTestApp(std::move(config));
  // If Initialize throws, the half-built object is deleted before the exception goes on, so a
  // failing test does not leak it.
  try {
    app->Initialize();
  } catch (...) {
    delete app;
    throw;
  }
  return app;
}

class AppTest : public testing::Test {
 protected:
  void SetUp() override {
    RegisterAllKinds();
    TApp::SetArguments({});
  }
  // Arguments, the report presenter and the application instance are process-wide, so each test
  // resets them for the next one.
  void TearDown() override {
    TConvertApp::FreeInstance();
    TApp::SetArguments({});
    SetExceptionReportPresenter(nullptr);
  }
};

TEST_F(AppTest, AccessorsRaiseWithoutAnApplication) {
  try {
    TApp::Instance();
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "TApp not create.");
  }
  EXPECT_THROW(TConvertApp::Instance(), Error);
  try {
    TDBConvertApp::Instance();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "TDBConvertApp not create.");
  }
}

TEST_F(AppTest, ApplicationNameDropsTheFirstLowerCaseExe) {
  EXPECT_EQ(TApp::ApplicationNameOf("Tool.exe"), "Tool");
  EXPECT_EQ(TApp::ApplicationNameOf("Tool.EXE"), "Tool.EXE");
  // Only one lower-case ".exe" is removed, so "a.exe.exe" keeps its inner ".exe"; the upper-case
  // ".EXE" above stays as it is.
  EXPECT_EQ(TApp::ApplicationNameOf("a.exe.exe"), "a.exe");
  EXPECT_EQ(TApp::ApplicationNameOf("veltrastor"), "veltrastor");
}

TEST_F(AppTest, BuildsBothKindsAndPublishesThemInTheStores) {
  TTestApp* app = MakeApp({});
  EXPECT_EQ(app->SourceDBKind(), "Dbf");
  // The short destination text "My" is expected to come back as the kind "Mysql", and "Mysql" is
  // also the kind the factory is built with.
  EXPECT_EQ(app->DestDBKind(), "Mysql");
  EXPECT_EQ(app->madeKinds, (std::vector<std::string>{"Dbf", "Mysql"}));
  EXPECT_EQ(DBGlobalStore::SourceDBObjectFactory(), app->SourceDBObjectFactory());
  EXPECT_EQ(DBGlobalStore::DestDBObjectFactory(), app->DestDBObjectFactory());
  EXPECT_NE(app->SourceDBObjectFactory(), app->DestDBObjectFactory());
  EXPECT_TRUE(ConvertGlobalStore::DateTimeAsText());
  EXPECT_EQ(&TDBConvertApp::Instance(), app);
  // Two factories are alive, one per side, and FreeInstance must destroy both.
  EXPECT_EQ(g_factoriesAlive, 2);
  TConvertApp::FreeInstance();
  EXPECT_EQ(g_factoriesAlive, 0);
  EXPECT_EQ(DBGlobalStore::SourceDBObjectFactory(), nullptr);
  EXPECT_FALSE(TApp::Exists());
}

TEST_F(AppTest, EmptyKindTextsGiveNoFactoriesAndStillStart) {
  // Empty kind texts must neither build a factory nor stop Initialize from succeeding.
  TTestApp* app = MakeApp({.source = "", .dest = ""});
  EXPECT_EQ(app->SourceDBKind(), "");
  EXPECT_EQ(app->SourceDBObjectFactory(), nullptr);
  EXPECT_EQ(app->DestDBObjectFactory(), nullptr);
  EXPECT_TRUE(app->madeKinds.empty());
}

TEST_F(AppTest, ASharedDatabaseFactoryIsFreedOnce) {
  TTestApp* app = MakeApp({.sameDB = true});
  EXPECT_EQ(app->SourceDBObjectFactory(), app->DestDBObjectFactory());
  // With sameDB one factory serves both sides, so only one is counted and freeing must destroy it
  // exactly once.
  EXPECT_EQ(g_factoriesAlive, 1);
  TConvertApp::FreeInstance();
  EXPECT_EQ(g_factoriesAlive, 0);
}

TEST_F(AppTest, ASecondApplicationIsASilentAbortAndTheFirstStays) {
  TTestApp* first = MakeApp({});
  // The second Initialize ends in SilentAbort, MakeApp deletes that second object, and the first
  // one stays as the instance.
  EXPECT_THROW(MakeApp({}), SilentAbort);
  EXPECT_EQ(&TApp::Instance(), first);
}

TEST_F(AppTest, AFailedConstructionShowsTheReportAndAbortsSilently) {
  std::string shown;
  SetExceptionReportPresenter([&](const std::string& m) { shown = m; });
  // The factory's error text reaches the presenter unchanged, the failure then becomes a
  // SilentAbort, and no application remains.
  EXPECT_THROW(MakeApp({.failFactory = true}), SilentAbort);
  EXPECT_EQ(shown, "cannot build the Dbf factory");
  EXPECT_FALSE(TApp::Exists());
}

TEST_F(AppTest, AnyParameterMeansAnUnattendedRunThatNeverOpensTheDesktop) {
  TempDir dir;
  bool desktop = false;
  // The first argument is not a name=value pair, yet it still makes this a command-line run.
  TApp::SetArguments({"nobody-reads-this", "logfile=" + dir.File("run.log")});
  TTestApp* app = MakeApp({.interactive = [&] { desktop = true; return 0; }});
  EXPECT_TRUE(app->IsCommandLineRun());
  EXPECT_EQ(app->Run(), kExitCannotRun);  // no logon: the run could not start
  EXPECT_FALSE(desktop);
  EXPECT_FALSE(TApp::Exists());  // Run frees the application
  EXPECT_NE(ReadWholeFile(dir.File("run.log")).find("[error]\tCan not logon Source DB, no cmd params, no ini values."), std::string::npos);
}

TEST_F(AppTest, TheDesktopRunWritesErrorsOfGlobalToTheErrorLog) {
  TempDir dir;
  // Points the configuration folder into the temporary directory, where the desktop run keeps
  // ApplicationName/exception.log.
  ScopedEnv env("XDG_CONFIG_HOME", dir.Path().string());
  bool statOpen = false;
  TTestApp* app = MakeApp({.interactive = [&] {
    TLog::Global().Info("not an error");
    TLog::Global().Error("something broke");
    // Records during the run that the error statistics have seen the error.
    statOpen = TExceptionStat::HasErrors();
    return 0;
  }});
  std::string name = app->ApplicationName();
  EXPECT_EQ(app->Run(), 0);
  EXPECT_TRUE(statOpen);
  std::string log = ReadWholeFile(dir.File(name + "/exception.log"));
  EXPECT_NE(log.find("[error]\tsomething broke\r\n"), std::string::npos);
  // Only error lines reach exception.log; the info line does not.
  EXPECT_EQ(log.find("not an error"), std::string::npos);
  TLog::Global().Error("after the run");  // the error log is closed
  EXPECT_EQ(ReadWholeFile(dir.File(name + "/exception.log")).find("after the run"), std::string::npos);
  EXPECT_FALSE(TExceptionStat::HasErrors());
}

TEST(CmdLineProcessor, ParametersAreNameValuePairsMatchedWithoutCase) {
  // Names and values are trimmed, the first "session" wins over the later one, a token without '='
  // is no parameter, an empty value still counts, and only the first '=' splits.
  TCmdLineProcessor p({"Session = /a b.uld ", "SESSION=/second.uld", "novalue", "LOGFILE=", "x=a=b"});
  EXPECT_EQ(p.ParamValue("session"), "/a b.uld");
  EXPECT_EQ(p.ParamValue("logfile"), "");
  EXPECT_TRUE(p.HasParam("LogFile"));
  EXPECT_FALSE(p.HasParam("novalue"));
  EXPECT_EQ(p.ParamValue("x"), "a=b");
}

TEST(CmdLineProcessor, WithoutParametersNothingRuns) {
  TCmdLineProcessor p({});
  // Process reports false when there are no parameters at all.
  EXPECT_FALSE(p.Process());
}

}  // namespace
}  // namespace veltrastor
