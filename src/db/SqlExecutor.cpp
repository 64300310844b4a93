#include "db/SqlExecutor.h"

#include "app/Log.h"
#include "dac/DacConnection.h"
#include "dac/SqlScript.h"
#include "platform/Errors.h"

namespace veltrastor {

bool TUniSqlExecutor::ExecuteSql(const std::string& script) {
  TLog::Global().Debug(script);
  if (!connection_) throw Error("TUniSqlExecutor.ExecuteSql: no connection");
  success_ = true;
  TDacScript runner(*connection_);
  try {
    runner.Execute(script);
  } catch (...) {
    success_ = false;
    throw;
  }
  if (connection_->ProviderName() == "DBF") {
    connection_->Close();
    connection_->Open();
  }
  return success_;
}

}  // namespace veltrastor
