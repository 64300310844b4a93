/*
 * Each factory store is a function that returns a reference to a function-local pointer, so
 * callers both read and assign through it. The four database stores check a thread_local record
 * first. While a TThreadFactoryStores lives on a thread, they return references into that record
 * instead of the shared statics. Its destructor resets the record to inactive with null factories.
 */
#include "app/GlobalStores.h"

namespace veltrastor {

namespace {

// The factories a thread published for itself (TThreadFactoryStores).
struct ThreadFactories {
  bool active = false;
  TObject* sourceDB = nullptr;
  TObject* destDB = nullptr;
  TObject* sourceConvert = nullptr;
  TObject* destConvert = nullptr;
};
// Each thread starts with an inactive record and null factories.
thread_local ThreadFactories tThread;

}  // namespace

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
  return tThread.active ? tThread.sourceDB : factory;
}
TObject*& DestDBObjectFactory() {
  static TObject* factory = nullptr;
  return tThread.active ? tThread.destDB : factory;
}
}  // namespace DBGlobalStore

namespace DBConvertGlobalStore {
TObject*& SourceConvertObjectFactory() {
  static TObject* factory = nullptr;
  return tThread.active ? tThread.sourceConvert : factory;
}
TObject*& DestConvertObjectFactory() {
  static TObject* factory = nullptr;
  return tThread.active ? tThread.destConvert : factory;
}
}  // namespace DBConvertGlobalStore

TThreadFactoryStores::TThreadFactoryStores(TObject* sourceDB, TObject* destDB, TObject* sourceConvert,
                                           TObject* destConvert) {
  // A second object on the same thread replaces the first one's factories, and either destructor
  // clears all four.
  tThread = {true, sourceDB, destDB, sourceConvert, destConvert};
}

TThreadFactoryStores::~TThreadFactoryStores() { tThread = {}; }

}  // namespace veltrastor
