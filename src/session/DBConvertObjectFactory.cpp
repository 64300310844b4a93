/*
 * Implements the per-database convert object factory and the accessors of the factories the
 * application publishes. Every call reaches the connection through the borrowed database object
 * factory, so the kind name, reader and writer all follow the connection's current provider. The
 * free accessors cast what the global stores hold and raise Error when it is absent or of another
 * class.
 */
#include "session/DBConvertObjectFactory.h"

#include "app/GlobalStores.h"
#include "dac/DacConnection.h"
#include "db/DBObjectFactory.h"
#include "formats/DBFDateFormatParser.h"
#include "formats/MysqlDateFormatParser.h"
#include "io/readers/ReadSettings.h"
#include "io/readers/UniDBReader.h"
#include "io/writers/DataWriter.h"
#include "io/writers/MysqlWriter.h"
#include "platform/Errors.h"

namespace veltrastor {

TDBConvertObjectFactory::TDBConvertObjectFactory(TDBObjectFactory* dbFactory) : dbFactory_(dbFactory) {}

TDBObjectFactory& TDBConvertObjectFactory::DBObjectFactory() const {
  // A null factory is reported at use, not at construction.
  if (!dbFactory_) throw Error("TDBConvertObjectFactory: no database object factory");
  return *dbFactory_;
}

TDacConnection& TDBConvertObjectFactory::Connection() const { return DBObjectFactory().GetConnection(); }

std::string TDBConvertObjectFactory::KindName() const { return NormalizeDBKind(Connection().ProviderName()); }

std::unique_ptr<TDataReader> TDBConvertObjectFactory::NewReader() const {
  const std::string kind = KindName();
  // The DB2 reader comes from the registry and is not given a connection or fetch size here.
  if (kind == "DB2") return TRttiUtil::CreateAs<TDataReader>(QualifiedClassName(kind, "Reader"), "TDataReader");
  auto reader = std::make_unique<TUniDBReader>();
  reader->SetConnection(&Connection());
  reader->SetFetchRows(ValidFetchRows(ReadBufferSetting()));
  return reader;
}

std::unique_ptr<TDBWriter> TDBConvertObjectFactory::NewWriter() const {
  auto writer = TRttiUtil::CreateAs<TDBWriter>(QualifiedClassName(KindName(), "Writer"), "TDBWriter");
  // Only a writer of the generic database class gets the connection; another registered writer
  // class is returned as the registry made it.
  if (auto* uni = dynamic_cast<TUniDBWriter*>(writer.get())) uni->SetConnection(&Connection());
  return writer;
}

std::unique_ptr<TDateFormatParser> TDBConvertObjectFactory::NewDateFormatParser(const std::string& kind) {
  return TRttiUtil::CreateAs<TDateFormatParser>(QualifiedClassName(kind, "DateFormatParser"), "TDateFormatParser");
}

void RegisterConvertObjectClasses() {
  RegisterMysqlWriterClasses();
  RegisterMysqlDateFormatParser();
  RegisterDBFDateFormatParser();
}

namespace {
template <class T>
T& Published(TObject* object, const char* what) {
  auto* typed = dynamic_cast<T*>(object);
  // A null store entry fails the cast as well, so an unset factory and a wrongly typed one give
  // the same message.
  if (!typed) throw Error(std::string("The ") + what + " is not set (the application publishes it at start-up)");
  return *typed;
}
}  // namespace

TDBObjectFactory& SourceDBObjectFactory() {
  return Published<TDBObjectFactory>(DBGlobalStore::SourceDBObjectFactory(), "source database object factory");
}
TDBObjectFactory& DestDBObjectFactory() {
  return Published<TDBObjectFactory>(DBGlobalStore::DestDBObjectFactory(), "target database object factory");
}
TDBConvertObjectFactory& SourceConvertObjectFactory() {
  return Published<TDBConvertObjectFactory>(DBConvertGlobalStore::SourceConvertObjectFactory(),
                                            "source convert object factory");
}
TDBConvertObjectFactory& DestConvertObjectFactory() {
  return Published<TDBConvertObjectFactory>(DBConvertGlobalStore::DestConvertObjectFactory(),
                                            "target convert object factory");
}

}  // namespace veltrastor
