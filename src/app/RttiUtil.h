// The class registry: classes are created by qualified name ("UDBFDBHelper.TDBFDBHelper"),
// so that the conversion framework never names a database kind. Each kind registers its
// classes at start-up (its class-init functions); framework code composes a name from a kind
// and a role and asks the registry for an object, checking its class on the way.
// Written only during start-up, read afterwards; not locked.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace veltrastor {

// Root of every class the registry creates. ClassName is the class's own name ("TDBFDBHelper").
class TObject {
 public:
  virtual ~TObject() = default;
  std::string ClassName() const;
};

class TRttiUtil {
 public:
  using Creator = std::function<std::unique_ptr<TObject>()>;
  // For component classes (forms): the creator receives the owner.
  using ComponentCreator = std::function<std::unique_ptr<TObject>(TObject* owner)>;

  // Makes a class findable by its qualified name. Registering a name again replaces nothing.
  static void RegisterClassType(const std::string& qualifiedName, Creator creator);
  static void RegisterComponentType(const std::string& qualifiedName, ComponentCreator creator);
  template <class T>
  static void RegisterClass(const std::string& qualifiedName) {
    RegisterClassType(qualifiedName, [] { return std::unique_ptr<TObject>(new T()); });
  }

  static bool IsRegistered(const std::string& qualifiedName);

  // A new object of the named class. Unknown name: logs "Can not find class type: " + name at
  // error level on the global logger and raises Error with the same text.
  static std::unique_ptr<TObject> CreateObject(const std::string& qualifiedName);
  static std::unique_ptr<TObject> CreateComponent(const std::string& qualifiedName, TObject* owner);

  // CreateObject, checked to be a `T`; otherwise raises CastError
  // "Cast Error: TObject to " + expectedName + ", Real type: " + the object's class name.
  template <class T>
  static std::unique_ptr<T> CreateAs(const std::string& qualifiedName, std::string_view expectedName) {
    return CastTo<T>(CreateObject(qualifiedName), "TObject", expectedName);
  }
  template <class T>
  static std::unique_ptr<T> CreateComponentAs(const std::string& qualifiedName, TObject* owner,
                                              std::string_view expectedName) {
    return CastTo<T>(CreateComponent(qualifiedName, owner), "TComponent", expectedName);
  }

  template <class T>
  static std::unique_ptr<T> CastTo(std::unique_ptr<TObject> obj, std::string_view fromName,
                                   std::string_view expectedName) {
    if (T* typed = dynamic_cast<T*>(obj.get())) {
      obj.release();
      return std::unique_ptr<T>(typed);
    }
    ThrowCastError(fromName, expectedName, obj ? obj->ClassName() : std::string("nil"));
  }

  [[noreturn]] static void ThrowCastError(std::string_view fromName, std::string_view expectedName,
                                          const std::string& realName);
};

// "U" + K + role + "." + "T" + K + role, K = NormalizeDBKind(kind).
std::string QualifiedClassName(std::string_view kind, std::string_view role);
// Lower-cases and tests, in order, for "postgres", "sql server", "mysql", "sqlite", "dbf";
// the first match gives "Postgres", "MsSql", "Mysql", "Sqlite", "DBF"; else the text unchanged.
std::string NormalizeDBKind(std::string_view text);
// "MsSql" -> "SQL Server", "Mysql" -> "MySQL", "Postgres" -> "PostgreSQL", "Sqlite" -> "SQLite";
// other texts unchanged (exact comparison).
std::string ProviderNameOf(std::string_view kind);
// "My" -> "Mysql", "Ora" -> "Oracle", "PG" -> "Postgres", "Sql" -> "MsSql", "Mdb" -> "Access";
// other texts unchanged (exact comparison).
std::string ExpandKindAbbreviation(std::string_view text);

}  // namespace veltrastor
