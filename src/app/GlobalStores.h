// The process-wide stores through which every part reaches the application's factories:
// set once during start-up, cleared at shutdown, read everywhere else (main thread).
//  - convert store: the session object factory and the DateTimeAsText flag;
//  - database store: the source and target database object factories;
//  - database convert store: the source (readers) and target (writers) convert factories.
// The stores borrow; the application object owns.
// A thread that converts over connections of its own (a worker of a session that runs its
// items in parallel) publishes its own database and database convert factories for itself
// with a TThreadFactoryStores: while that object lives, the four factory stores read and
// write that thread's factories; every other thread keeps the process-wide ones.
#pragma once

namespace veltrastor {

class TObject;

namespace ConvertGlobalStore {
TObject*& SessionObjectFactory();
bool& DateTimeAsText();
}  // namespace ConvertGlobalStore

namespace DBGlobalStore {
TObject*& SourceDBObjectFactory();
TObject*& DestDBObjectFactory();
}  // namespace DBGlobalStore

namespace DBConvertGlobalStore {
TObject*& SourceConvertObjectFactory();
TObject*& DestConvertObjectFactory();
}  // namespace DBConvertGlobalStore

class TThreadFactoryStores {
 public:
  TThreadFactoryStores(TObject* sourceDB, TObject* destDB, TObject* sourceConvert, TObject* destConvert);
  ~TThreadFactoryStores();
  TThreadFactoryStores(const TThreadFactoryStores&) = delete;
  TThreadFactoryStores& operator=(const TThreadFactoryStores&) = delete;
};

}  // namespace veltrastor
