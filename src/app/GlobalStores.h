// The process-wide stores through which every part reaches the application's factories:
// set once during start-up, cleared at shutdown, read everywhere else (main thread).
//  - convert store: the session object factory and the DateTimeAsText flag;
//  - database store: the source and target database object factories;
//  - database convert store: the source (readers) and target (writers) convert factories.
// The stores borrow; the application object owns.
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

}  // namespace veltrastor
