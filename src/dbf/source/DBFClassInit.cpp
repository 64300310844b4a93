#include "dbf/source/DBFClassInit.h"

#include "app/RttiUtil.h"
#include "dbf/engine/DBFUniProvider.h"
#include "dbf/source/DBFDBDictionary.h"
#include "dbf/source/DBFDBHelper.h"
#include "dbf/source/DBFDBLogonOption.h"

namespace veltrastor {

void RegisterDbfDBClasses() {
  RegisterDbfEngineClasses();
  TRttiUtil::RegisterClass<TDBFDBLogonOption>("UDBFDBLogonOption.TDBFDBLogonOption");
  TRttiUtil::RegisterClass<TDBFDBHelper>("UDBFDBHelper.TDBFDBHelper");
  TRttiUtil::RegisterClass<TDBFDBDictionary>("UDBFDBDictionary.TDBFDBDictionary");
}

}  // namespace veltrastor
