#include "app/GlobalStores.h"

namespace veltrastor {

namespace ConvertGlobalStore {
TObject*& SessionObjectFactory() {
  static TObject* factory = nullptr;
  return factory;
}
bool& DateTimeAsText() {
  static bool flag = false;
  return flag;
}
}  // namespace ConvertGlobalStore

namespace DBGlobalStore {
TObject*& SourceDBObjectFactory() {
  static TObject* factory = nullptr;
  return factory;
}
TObject*& DestDBObjectFactory() {
  static TObject* factory = nullptr;
  return factory;
}
}  // namespace DBGlobalStore

namespace DBConvertGlobalStore {
TObject*& SourceConvertObjectFactory() {
  static TObject* factory = nullptr;
  return factory;
}
TObject*& DestConvertObjectFactory() {
  static TObject* factory = nullptr;
  return factory;
}
}  // namespace DBConvertGlobalStore

}  // namespace veltrastor
