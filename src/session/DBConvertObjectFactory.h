// The convert object factory of one database (one for the source, one for the target): it
// makes the objects whose class depends on the database kind — the reader, the writer and the
// date format parser — by composing the class name from the kind and the role ("Reader",
// "Writer", "DateFormatParser") and asking the class registry, which checks the class
// ("Cast Error: "). The database object factory (and through it the connection) is borrowed
// from the application. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "app/RttiUtil.h"

namespace veltrastor {

class TDacConnection;
class TDataReader;
class TDBObjectFactory;
class TDBWriter;
class TDateFormatParser;

class TDBConvertObjectFactory : public TObject {
 public:
  // Requires: `dbFactory` outlives this factory.
  explicit TDBConvertObjectFactory(TDBObjectFactory* dbFactory);

  TDBObjectFactory& DBObjectFactory() const;
  TDacConnection& Connection() const;
  // NormalizeDBKind of the connection's provider name.
  std::string KindName() const;

  // The generic database reader on the connection with the "ReadBuffer" fetch size; the kind
  // "DB2" has its own class.
  std::unique_ptr<TDataReader> NewReader() const;
  // QualifiedClassName(kind, "Writer") given the connection; must be a TDBWriter.
  std::unique_ptr<TDBWriter> NewWriter() const;
  // QualifiedClassName(kind, "DateFormatParser").
  static std::unique_ptr<TDateFormatParser> NewDateFormatParser(const std::string& kind);

 private:
  TDBObjectFactory* dbFactory_;
};

// Registers the writer and date format parser classes of the kinds this program knows
// ("UMysqlWriter.TMysqlWriter", "UMysqlDateFormatParser.TMysqlDateFormatParser",
// "UDBFDateFormatParser.TDBFDateFormatParser"). Harmless when called again.
void RegisterConvertObjectClasses();

// The application's published factories (the process-wide stores). Each raises Error naming
// the missing factory when the application has not set it.
TDBObjectFactory& SourceDBObjectFactory();
TDBObjectFactory& DestDBObjectFactory();
TDBConvertObjectFactory& SourceConvertObjectFactory();
TDBConvertObjectFactory& DestConvertObjectFactory();

}  // namespace veltrastor
