// The program's data-access layer: one connection class per provider ("MySQL" over MariaDB
// Connector/C, "DBF" over SQLite with our DBF virtual tables), each reached by provider name.
// A connection owns its client handle; queries made by NewQuery borrow the connection and
// must be freed before it. A connection and its queries are used from one thread.
//
// What a provider supplies:
//   - a TDacConnection subclass: Open/Close/Connected, NewQuery, transactions, EscapeString,
//     OpenMetadata (the catalogue, with the column sets listed at TDacMetaKind), ScriptDialect;
//   - a TDacQuery subclass: forward-only result sets (rows are fetched as Next asks for
//     them, never all at once) and ":name" parameters bound by position;
//   - a TDacProvider subclass whose CreateConnection makes the connection.
// Adding a provider: derive the three classes, then call
//   RegisterDacProvider<TMyProvider>("Name");
// from the kind's class-init function. CreateDacConnection("Name") then makes connections;
// the provider object lives in the class registry under P + "UniProvider.T" + P +
// "UniProvider" (P = the provider name as DacProviderClassName writes it), so the logon
// object finds it by kind like every other per-kind class.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/RttiUtil.h"

namespace veltrastor {

// The kind of value a result column holds, as far as the program needs to know it.
enum class TDacDataType {
  Unknown, Boolean, Integer, LargeInt, Float, Decimal, String, Memo, Bytes, Blob,
  Date, Time, DateTime, Year, Bit
};

struct TDacFieldDesc {
  std::string Name;
  TDacDataType DataType = TDacDataType::Unknown;
  std::string NativeType;  // the provider's own type name ("VARCHAR", "DATETIME", ...)
  int64_t Length = 0;      // characters for text, bytes for binary, display width else
  int Precision = 0;
  int Scale = 0;
  bool Nullable = true;
  bool Unsigned = false;
  bool Binary = false;
  // Where the column comes from, when the provider knows it (empty for expressions): the
  // table's schema, the table's own name (not an alias) and the column's own name.
  std::string BaseSchema, BaseTable, BaseColumn;
};

// A parameter value. Dates and times travel as text the server converts.
class TDacValue {
 public:
  enum class Kind { Null, Int, Float, Text, Bytes };
  TDacValue() = default;
  static TDacValue Null() { return {}; }
  static TDacValue Int(int64_t v) { TDacValue r; r.kind_ = Kind::Int; r.i_ = v; return r; }
  static TDacValue Float(double v) { TDacValue r; r.kind_ = Kind::Float; r.d_ = v; return r; }
  static TDacValue Text(std::string v) { TDacValue r; r.kind_ = Kind::Text; r.s_ = std::move(v); return r; }
  static TDacValue Bytes(std::string v) { TDacValue r; r.kind_ = Kind::Bytes; r.s_ = std::move(v); return r; }
  Kind GetKind() const { return kind_; }
  bool IsNull() const { return kind_ == Kind::Null; }
  int64_t AsInt() const { return i_; }
  double AsFloat() const { return d_; }
  const std::string& AsText() const { return s_; }
  // The value written out for messages and logs.
  std::string ToDisplayText() const;

 private:
  Kind kind_ = Kind::Null;
  int64_t i_ = 0;
  double d_ = 0;
  std::string s_;
};

// Named parameters of a query. Names are compared without regard to ASCII case.
class TDacParams {
 public:
  // The parameter of that name, added (as NULL) when missing.
  TDacValue& operator[](std::string_view name);
  const TDacValue* Find(std::string_view name) const;
  void Clear() { items_.clear(); }
  size_t Count() const { return items_.size(); }
  const std::vector<std::pair<std::string, TDacValue>>& Items() const { return items_; }

 private:
  std::vector<std::pair<std::string, TDacValue>> items_;
};

enum class TDacMetaKind { Tables, Columns, Indexes, IndexColumns };

// Restrictions of a catalogue request: TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, TABLE_TYPE.
// An absent or empty restriction does not restrict.
using TDacRestrictions = std::map<std::string, std::string>;

// A statement with its parameters and, after Open, its forward-only result.
class TDacQuery {
 public:
  virtual ~TDacQuery() = default;
  void SetSQL(std::string sql);
  const std::string& SQL() const { return sql_; }
  TDacParams& Params() { return params_; }
  // When off, the SQL is sent as it stands (":name" is not a parameter). On by default.
  void SetParamCheck(bool on) { paramCheck_ = on; }
  bool ParamCheck() const { return paramCheck_; }

  // Runs the statement and makes its result current (a statement without a result gives
  // an empty one). Raises DatabaseError (SQL text, CR LF, the server's message).
  virtual void Open() = 0;
  // The next row; false at the end of the result. Rows are fetched from the server as
  // they are asked for.
  virtual bool Next() = 0;
  // Runs a statement and returns the affected rows; a result it yields is discarded.
  virtual int64_t ExecSQL() = 0;
  // Ends the current result (reading what the server still sends).
  virtual void Close() = 0;
  virtual bool Active() const = 0;

  virtual int FieldCount() const = 0;
  virtual const TDacFieldDesc& Field(int index) const = 0;
  // Index of the column of that name (ASCII case-insensitive), or -1.
  int FieldIndex(std::string_view name) const;

  // Values of the current row. The view is valid until the next call of Next or Close; a NULL
  // reads as an empty view.
  virtual bool IsNull(int index) const = 0;
  virtual std::string_view AsStringView(int index) const = 0;
  std::string AsString(int index) const { return std::string(AsStringView(index)); }
  std::string AsString(std::string_view fieldName) const;
  int64_t AsInt64(int index) const;  // 0 for NULL or text that is no number

  // Warnings the last statement raised on the server (0 when the provider has none).
  virtual unsigned WarningCount() const { return 0; }

 protected:
  std::string sql_;
  TDacParams params_;
  bool paramCheck_ = true;
};

// How a provider's scripts are split into statements (see SqlScript.h).
struct TSqlDialect {
  bool BackslashEscapes = false;  // "\'" inside a string literal does not end it
  bool HashComments = false;      // "# ..." is a comment
  bool DelimiterCommand = false;  // "DELIMITER xx" lines change the statement delimiter
};

class TDacConnection {
 public:
  // Receives every SQL text the connection runs, before it runs.
  using StatementLogHook = std::function<void(std::string_view sql)>;

  explicit TDacConnection(std::string providerName);
  virtual ~TDacConnection();
  TDacConnection(const TDacConnection&) = delete;
  TDacConnection& operator=(const TDacConnection&) = delete;

  const std::string& ProviderName() const { return providerName_; }

  // Settings, taken at the next Open.
  std::string Server, Username, Password, Database;
  int Port = 0;
  // Seconds; 0 leaves the client library's default. Defaults keep nothing hanging.
  int ConnectTimeout = 15;
  int ReadTimeout = 600;
  int WriteTimeout = 600;
  // Provider options by name ("UseUnicode", ...), compared without regard to case.
  void SetOption(std::string_view name, std::string value);
  std::string Option(std::string_view name) const;

  // Opens with the settings; raises DatabaseError naming the server when it cannot.
  virtual void Open() = 0;
  virtual void Close() = 0;
  virtual bool Connected() const = 0;
  // True when the connection was open and then lost (the server went away); Open may bring
  // it back.
  virtual bool Lost() const { return false; }
  // Whether the server still answers (false after a lost connection).
  virtual bool Ping() { return Connected(); }
  // Database switch on an open connection where the provider has one; else taken at Open.
  virtual void ChangeDatabase(const std::string& name) { Database = name; }

  virtual std::unique_ptr<TDacQuery> NewQuery() = 0;
  // Runs one statement with the parameters given by name; returns the affected rows.
  int64_t ExecSQL(const std::string& sql, const TDacParams& params = {});

  virtual void StartTransaction() = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  virtual bool InTransaction() const = 0;

  // The text put between single quotes to make a string literal of `text`, escaped the way
  // this connection's server reads it. Requires: Connected() where the provider says so.
  virtual std::string EscapeString(std::string_view text) const = 0;
  // "'" + EscapeString(text) + "'"
  std::string QuoteLiteral(std::string_view text) const;

  // Asks the statement this connection is running (on another thread) to stop; it then ends
  // with an error. Safe to call from any thread while the connection is open; returns at once
  // or after a short round trip (MySQL: KILL QUERY on a second connection made from these
  // settings). True when the request was made; false where the provider can not stop a
  // statement, with `error` saying why.
  virtual bool CancelRunning(std::string* error = nullptr) {
    if (error) *error = "The " + providerName_ + " connection can not stop a running statement";
    return false;
  }
  // Copies the settings (server, user, password, database, port, time-outs, options) of
  // `other`, so that a second connection reaches the same place.
  void CopySettingsFrom(const TDacConnection& other);

  virtual std::string ServerVersion() const { return ""; }
  virtual TSqlDialect ScriptDialect() const { return {}; }

  // The catalogue. Columns of the result, by kind:
  //   Tables:       TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, TABLE_TYPE
  //   Columns:      TABLE_SCHEMA, TABLE_NAME, COLUMN_NAME, POSITION, DATA_TYPE, DATA_LENGTH,
  //                 DATA_PRECISION, DATA_SCALE, NULLABLE (1/0), DEFAULT_VALUE
  //   Indexes:      TABLE_SCHEMA, TABLE_NAME, INDEX_NAME, UNIQUE (1/0)
  //   IndexColumns: TABLE_SCHEMA, TABLE_NAME, INDEX_NAME, COLUMN_NAME, COLUMN_POSITION
  // Names are taken as data (bound or escaped), never spliced into SQL.
  virtual std::unique_ptr<TDacQuery> OpenMetadata(TDacMetaKind kind,
                                                  const TDacRestrictions& restrictions) = 0;

  void SetStatementLog(StatementLogHook hook) { statementLog_ = std::move(hook); }
  // Providers call this with every SQL text before they run it.
  void LogStatement(std::string_view sql) const {
    if (statementLog_) statementLog_(sql);
  }
  // "server:port" (or the provider's own description) for messages.
  virtual std::string Describe() const;

 private:
  std::string providerName_;
  std::vector<std::pair<std::string, std::string>> options_;
  StatementLogHook statementLog_;
};

// The provider object of a provider name: makes its connections.
class TDacProvider : public TObject {
 public:
  virtual std::string ProviderName() const = 0;
  virtual std::unique_ptr<TDacConnection> CreateConnection() const = 0;
};

// "MySQL" -> "MySQLUniProvider.TMySQLUniProvider"; the provider part is NormalizeDBKind of
// the name written "PostgreSQL", "SQLServer", "MySQL", "SQLite" or "DBF".
std::string DacProviderClassName(std::string_view providerOrKind);

template <class T>
void RegisterDacProvider(std::string_view providerName) {
  TRttiUtil::RegisterClass<T>(DacProviderClassName(providerName));
}

// A new, closed connection of that provider. Unknown provider: the registry's
// "Can not find class type: " error; a wrong class: "Cast Error: ".
std::unique_ptr<TDacConnection> CreateDacConnection(std::string_view providerName);

// A DatabaseError with the text SQL + CR LF + message.
[[noreturn]] void ThrowSqlError(std::string_view sql, std::string_view message, unsigned code = 0);

}  // namespace veltrastor
