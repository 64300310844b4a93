/*
 * Registers the MySQL data-access provider, then the helper, dictionary and logon option under
 * qualified names, so they can be created by those names.
 */
#include "db/MysqlClassInit.h"

#include "app/RttiUtil.h"
#include "dac/MysqlConnection.h"
#include "db/MysqlDBDictionary.h"
#include "db/MysqlDBHelper.h"
#include "db/MysqlDBLogonOption.h"

namespace veltrastor {

void RegisterMysqlDBClasses() {
  RegisterMysqlProvider();
  TRttiUtil::RegisterClass<TMysqlDBHelper>("UMysqlDBHelper.TMysqlDBHelper");
  TRttiUtil::RegisterClass<TMysqlDBDictionary>("UMysqlDBDictionary.TMysqlDBDictionary");
  TRttiUtil::RegisterClass<TMysqlDBLogonOption>("UMysqlDBLogonOption.TMysqlDBLogonOption");
}

}  // namespace veltrastor
