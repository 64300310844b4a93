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
#include "platform/RegionalSettings.h"

namespace veltrastor {

namespace {

template <class P>
class TParserHolder : public TDateFormatParserHolder {
 public:
  std::unique_ptr<TDateFormatParser> NewParser() override {
    return std::make_unique<P>(DefaultRegionalSettings());
  }
};

class TMysqlDateFormatParserHolder : public TParserHolder<TMysqlDateFormatParser> {};
class TDBFDateFormatParserHolder : public TParserHolder<TDBFDateFormatParser> {};

}  // namespace

TDBConvertObjectFactory::TDBConvertObjectFactory(TDBObjectFactory* dbFactory) : dbFactory_(dbFactory) {}

TDBObjectFactory& TDBConvertObjectFactory::DBObjectFactory() const {
  if (!dbFactory_) throw Error("TDBConvertObjectFactory: no database object factory");
  return *dbFactory_;
}

TDacConnection& TDBConvertObjectFactory::Connection() const { return DBObjectFactory().GetConnection(); }

std::string TDBConvertObjectFactory::KindName() const { return NormalizeDBKind(Connection().ProviderName()); }

std::unique_ptr<TDataReader> TDBConvertObjectFactory::NewReader() const {
  const std::string kind = KindName();
  if (kind == "DB2") return TRttiUtil::CreateAs<TDataReader>(QualifiedClassName(kind, "Reader"), "TDataReader");
  auto reader = std::make_unique<TUniDBReader>();
  reader->SetConnection(&Connection());
  reader->SetFetchRows(ValidFetchRows(ReadBufferSetting()));
  return reader;
}

std::unique_ptr<TDBWriter> TDBConvertObjectFactory::NewWriter() const {
  auto writer = TRttiUtil::CreateAs<TDBWriter>(QualifiedClassName(KindName(), "Writer"), "TDBWriter");
  if (auto* uni = dynamic_cast<TUniDBWriter*>(writer.get())) uni->SetConnection(&Connection());
  return writer;
}

std::unique_ptr<TDateFormatParser> TDBConvertObjectFactory::NewDateFormatParser(const std::string& kind) {
  auto holder = TRttiUtil::CreateAs<TDateFormatParserHolder>(QualifiedClassName(kind, "DateFormatParser"),
                                                             "TDateFormatParser");
  return holder->NewParser();
}

void RegisterConvertObjectClasses() {
  RegisterMysqlWriterClasses();
  TRttiUtil::RegisterClass<TMysqlDateFormatParserHolder>(QualifiedClassName("Mysql", "DateFormatParser"));
  TRttiUtil::RegisterClass<TDBFDateFormatParserHolder>(QualifiedClassName("DBF", "DateFormatParser"));
}

namespace {
template <class T>
T& Published(TObject* object, const char* what) {
  auto* typed = dynamic_cast<T*>(object);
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
