/*
 * Makes the DBF engine's classes known first, then the logon option, helper, dictionary and
 * read-issue source classes, each under its qualified name, so the class registry can create any
 * of them by that name.
 */
#include "dbf/source/DBFClassInit.h"

#include "app/RttiUtil.h"
#include "dbf/engine/DBFUniProvider.h"
#include "dbf/source/DBFDBDictionary.h"
#include "dbf/source/DBFDBHelper.h"
#include "dbf/source/DBFDBLogonOption.h"
#include "dbf/source/DBFReadIssueSource.h"

namespace veltrastor {

void RegisterDbfDBClasses() {
  RegisterDbfEngineClasses();
  TRttiUtil::RegisterClass<TDBFDBLogonOption>("UDBFDBLogonOption.TDBFDBLogonOption");
  TRttiUtil::RegisterClass<TDBFDBHelper>("UDBFDBHelper.TDBFDBHelper");
  TRttiUtil::RegisterClass<TDBFDBDictionary>("UDBFDBDictionary.TDBFDBDictionary");
  TRttiUtil::RegisterClass<TDBFReadIssueSource>("UDBFReadIssueSource.TDBFReadIssueSource");
}

}  // namespace veltrastor
