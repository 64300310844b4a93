// The application makes its batch-file creator over the two databases' logon options, and a
// session manager that refers to it (the desktop program's "Save && Make Batch File" reaches
// the creator through it).
#include <gtest/gtest.h>

#include "app/Veltrastor.h"
#include "db/DBLogon.h"
#include "db/DBObjectFactory.h"
#include "db/DBLogonOption.h"
#include "session/BatchFile.h"
#include "session/SessionManager.h"

namespace veltrastor {
namespace {

class TWiredApp : public TOstrevin {
 public:
  int RunInteractive() override { return 0; }

 protected:
  std::string SourceKindText() const override { return "Dbf"; }
  std::string DestKindText() const override { return "My"; }
};

TEST(BatchCreatorWiring, TheApplicationMakesTheCreatorAndTheSessionManagerOverItsLogons) {
  RegisterAllKinds();
  TApp::SetArguments({});
  auto* app = new TWiredApp();  // freed by FreeInstance
  app->Initialize();
  auto* creator = dynamic_cast<TLogonBatchFileCreator*>(app->BatchFileCreator());
  ASSERT_NE(creator, nullptr);
  auto* manager = dynamic_cast<TSessionManager*>(app->SessionManager());
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->BatchFileCreator(), creator);
  TLogonOption* source = &app->SourceDBObjectFactory()->GetLogon().GetLogonOption();
  TLogonOption* target = &app->DestDBObjectFactory()->GetLogon().GetLogonOption();
  EXPECT_EQ(creator->SourceLogonOption(), source);
  EXPECT_EQ(creator->TargetLogonOption(), target);
  EXPECT_EQ(creator->SourceLogonOption()->GetDBTypeName(), "DBF");
  EXPECT_EQ(creator->TargetLogonOption()->GetDBTypeName(), "Mysql");
  TConvertApp::FreeInstance();
}

}  // namespace
}  // namespace veltrastor
