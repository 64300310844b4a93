/*
 * Holds the provider-independent parts of the data-access layer. These include value display and
 * the parameter and option lists, which are searched linearly without regard to case and keep
 * insertion order. They also include the query helpers built on each provider's virtual accessors,
 * copying of settings, and a one-shot ExecSQL through a temporary query. Last comes the step from
 * a provider name to its registry class and a new connection.
 */
#include "dac/DacConnection.h"

#include <charconv>

#include "platform/Errors.h"
#include "platform/NumberFormat.h"
#include "platform/Text.h"
#include "dac/SqlParams.h"

namespace veltrastor {

std::string TDacValue::ToDisplayText() const {
  switch (kind_) {
    case Kind::Null: return "NULL";
    case Kind::Int: return IntToStr(i_);
    // to_chars writes the shortest text that reads back as the same double, which fits well inside
    // 64 characters.
    case Kind::Float: {
      char buf[64];
      auto r = std::to_chars(buf, buf + sizeof buf, d_);
      return std::string(buf, r.ptr);
    }
    case Kind::Text: return s_;
    // Binary values show only their length, e.g. "(3 bytes)".
    case Kind::Bytes: return "(" + IntToStr(static_cast<int64_t>(s_.size())) + " bytes)";
  }
  return "";
}

// An existing name is returned for assignment, so a name never appears twice. A missing one is
// appended as NULL.
TDacValue& TDacParams::operator[](std::string_view name) {
  for (auto& [n, v] : items_)
    if (SameText(n, name)) return v;
  items_.emplace_back(std::string(name), TDacValue());
  return items_.back().second;
}

const TDacValue* TDacParams::Find(std::string_view name) const {
  for (auto& [n, v] : items_)
    if (SameText(n, name)) return &v;
  return nullptr;
}

// An open result is closed first, so the new SQL never runs with the old result still current.
void TDacQuery::SetSQL(std::string sql) {
  if (Active()) Close();
  sql_ = std::move(sql);
}

int TDacQuery::FieldIndex(std::string_view name) const {
  for (int i = 0; i < FieldCount(); ++i)
    if (SameText(Field(i).Name, name)) return i;
  return -1;
}

std::string TDacQuery::AsString(std::string_view fieldName) const {
  int i = FieldIndex(fieldName);
  // The message names the field and the query's SQL.
  if (i < 0) throw Error("Field '" + std::string(fieldName) + "' not found in the result of: " + sql_);
  return AsString(i);
}

// NULL is tested first because it reads as an empty view. Text that is not a number also yields 0
// through StrToIntDef.
int64_t TDacQuery::AsInt64(int index) const {
  if (IsNull(index)) return 0;
  return StrToIntDef(AsStringView(index), 0);
}

TDacConnection::TDacConnection(std::string providerName) : providerName_(std::move(providerName)) {}
TDacConnection::~TDacConnection() = default;

// A name matching an existing option replaces only its value; the spelling first used stays.
void TDacConnection::SetOption(std::string_view name, std::string value) {
  for (auto& [n, v] : options_)
    if (SameText(n, name)) {
      v = std::move(value);
      return;
    }
  options_.emplace_back(std::string(name), std::move(value));
}

std::string TDacConnection::Option(std::string_view name) const {
  for (auto& [n, v] : options_)
    if (SameText(n, name)) return v;
  return "";
}

// The provider name and the statement-log hook are not copied; this connection keeps its own.
void TDacConnection::CopySettingsFrom(const TDacConnection& other) {
  Server = other.Server;
  Username = other.Username;
  Password = other.Password;
  Database = other.Database;
  Port = other.Port;
  ConnectTimeout = other.ConnectTimeout;
  ReadTimeout = other.ReadTimeout;
  WriteTimeout = other.WriteTimeout;
  options_ = other.options_;
}

// The temporary query is destroyed when this returns, before the connection, as queries must be.
int64_t TDacConnection::ExecSQL(const std::string& sql, const TDacParams& params) {
  auto q = NewQuery();
  q->SetSQL(sql);
  for (auto& [n, v] : params.Items()) q->Params()[n] = v;
  return q->ExecSQL();
}

std::string TDacConnection::QuoteLiteral(std::string_view text) const {
  return "'" + EscapeString(text) + "'";
}

// Example: Server empty and Port 3306 give "localhost:3306"; with Port 0 the port is left off.
std::string TDacConnection::Describe() const {
  std::string s = Server.empty() ? "localhost" : Server;
  if (Port > 0) s += ":" + IntToStr(Port);
  return s;
}

// Example: "SQL Server" normalises to "MsSql", written "SQLServer", which gives
// "SQLServerUniProvider.TSQLServerUniProvider". An unknown kind is used as it stands.
std::string DacProviderClassName(std::string_view providerOrKind) {
  std::string k = NormalizeDBKind(providerOrKind);
  std::string p = k;
  if (k == "Postgres") p = "PostgreSQL";
  else if (k == "MsSql") p = "SQLServer";
  else if (k == "Mysql") p = "MySQL";
  else if (k == "Sqlite") p = "SQLite";
  else if (k == "DBF") p = "DBF";
  return p + "UniProvider.T" + p + "UniProvider";
}

// The provider object is destroyed on return; only the connection it made is handed back.
std::unique_ptr<TDacConnection> CreateDacConnection(std::string_view providerName) {
  auto provider = TRttiUtil::CreateAs<TDacProvider>(DacProviderClassName(providerName), "TDacProvider");
  return provider->CreateConnection();
}

// The error code is passed through unchanged; 0 when the caller gave none.
void ThrowSqlError(std::string_view sql, std::string_view message, unsigned code) {
  std::string text(sql);
  text += "\r\n";
  text += message;
  throw DatabaseError(text, code);
}

}  // namespace veltrastor
