/*
 * Binds the data-access connection to one TDBFDatabase engine held by a unique pointer. Open
 * closes any previous engine, parses the options from Database and the named options, then builds
 * the engine from them. Queries, metadata and warnings all go through that engine. The warning
 * accessors return empty values when there is no engine, while Engine and OpenMetadata raise Error
 * through RequireOpen. Close drops the engine and clears the transaction flag, so Connected
 * depends only on whether the pointer is set.
 */
#include "dbf/engine/DBFConnection.h"

#include <sqlite3.h>

#include "dbf/engine/DBFDatabase.h"
#include "dbf/engine/DBFDirectCommand.h"
#include "dbf/engine/DBFMetaData.h"
#include "platform/Errors.h"

namespace veltrastor {

TDBFConnection::TDBFConnection() : TDacConnection("DBF") {}
TDBFConnection::~TDBFConnection() = default;

void TDBFConnection::Open() {
  // Closing first makes a second Open discard the old engine and its transaction mark before the
  // new options are read; if parsing then throws, the connection stays closed.
  Close();
  options_ = TDBFConnectionStringBuilder::Parse(Database, [this](std::string_view name) { return Option(name); });
  database_ = std::make_unique<TDBFDatabase>(options_);
}

bool TDBFConnection::CancelRunning(std::string* error) {
  TDBFDatabase* db = database_.get();
  // A missing engine and an engine without a SQLite handle both count as not open; the message is
  // written only when the caller passed a string for it.
  if (!db || !db->Handle()) {
    if (error) *error = "The " + Describe() + " is not open: there is no statement to stop";
    return false;
  }
  sqlite3_interrupt(db->Handle());
  return true;
}

void TDBFConnection::Close() {
  database_.reset();
  inTransaction_ = false;
}

void TDBFConnection::RequireOpen() const {
  if (!database_) throw Error("The DBF connection to \"" + Database + "\" is not open");
}

TDBFDatabase& TDBFConnection::Engine() {
  RequireOpen();
  return *database_;
}

std::unique_ptr<TDacQuery> TDBFConnection::NewQuery() {
  return std::make_unique<TDBFDirectRecordSet>(*this);
}

std::string TDBFConnection::EscapeString(std::string_view text) const {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Each quote is written twice and no enclosing quotes are added: O'Brien becomes O''Brien.
    if (c == '\'') out += '\'';
    out += c;
  }
  return out;
}

std::string TDBFConnection::ServerVersion() const { return std::string("DBF engine over SQLite ") + sqlite3_libversion(); }

std::unique_ptr<TDacQuery> TDBFConnection::OpenMetadata(TDacMetaKind kind, const TDacRestrictions& restrictions) {
  return TDBFMetaData::OpenDac(Engine(), kind, restrictions);
}

std::unique_ptr<TDacQuery> TDBFConnection::OpenMetadata(std::string_view kind, const TDacRestrictions& restrictions) {
  return TDBFMetaData::Open(Engine(), kind, restrictions);
}

uint64_t TDBFConnection::DataWarningCount() const { return database_ ? database_->WarningCount() : 0; }

TDBFReadSummary TDBFConnection::ReadIssues() const { return database_ ? database_->ReadIssues() : TDBFReadSummary(); }

void TDBFConnection::ResetReadIssues() {
  if (database_) database_->ResetReadIssues();
}

std::vector<std::string> TDBFConnection::DataWarningMessages() const {
  return database_ ? database_->WarningMessages() : std::vector<std::string>();
}

}  // namespace veltrastor
