/*
 * Holds the class registry and the kind-name helpers. A function-local static holds two maps from
 * qualified name to creator, one for plain classes and one for owner-taking components.
 * Registration keeps the first creator given for a name, and a lookup that misses logs and throws
 * through NotFound. The kind helpers turn free text and abbreviations into the kind names that
 * QualifiedClassName builds registry names from.
 */
#include "app/RttiUtil.h"

#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <typeinfo>

#include "app/Log.h"
#include "platform/Errors.h"
#include "platform/Text.h"

namespace veltrastor {

// Demangles the dynamic type's name, falls back to the mangled text when that fails, then drops
// everything up to the last "::", so "veltrastor::TDBFDBHelper" gives "TDBFDBHelper".
std::string TObject::ClassName() const {
  const char* mangled = typeid(*this).name();
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = (status == 0 && demangled) ? demangled : mangled;
  std::free(demangled);
  if (size_t colon = name.rfind("::"); colon != std::string::npos) name.erase(0, colon + 2);
  return name;
}

namespace {
struct Registry {
  std::map<std::string, TRttiUtil::Creator> classes;
  std::map<std::string, TRttiUtil::ComponentCreator> components;
};
// A function-local static is built on first use, so registrations made from other files' start-up
// code find the maps already constructed.
Registry& TheRegistry() {
  static Registry r;
  return r;
}

// Being noreturn lets the callers use the iterator right after the miss check.
[[noreturn]] void NotFound(const std::string& name) {
  std::string text = "Can not find class type: " + name;
  TLog::Global().Error(text);
  throw Error(text);
}
}  // namespace

// emplace leaves an existing entry untouched, so the first creator registered under a name is the
// one kept.
void TRttiUtil::RegisterClassType(const std::string& qualifiedName, Creator creator) {
  TheRegistry().classes.emplace(qualifiedName, std::move(creator));
}

void TRttiUtil::RegisterComponentType(const std::string& qualifiedName, ComponentCreator creator) {
  TheRegistry().components.emplace(qualifiedName, std::move(creator));
}

// Looks in both maps, so a true result does not mean CreateObject will succeed; a component name
// is found only by CreateComponent.
bool TRttiUtil::IsRegistered(const std::string& qualifiedName) {
  const Registry& r = TheRegistry();
  return r.classes.count(qualifiedName) || r.components.count(qualifiedName);
}

std::unique_ptr<TObject> TRttiUtil::CreateObject(const std::string& qualifiedName) {
  auto& classes = TheRegistry().classes;
  auto it = classes.find(qualifiedName);
  if (it == classes.end()) NotFound(qualifiedName);
  return it->second();
}

std::unique_ptr<TObject> TRttiUtil::CreateComponent(const std::string& qualifiedName, TObject* owner) {
  auto& components = TheRegistry().components;
  auto it = components.find(qualifiedName);
  if (it == components.end()) NotFound(qualifiedName);
  return it->second(owner);
}

void TRttiUtil::ThrowCastError(std::string_view fromName, std::string_view expectedName,
                               const std::string& realName) {
  throw CastError("Cast Error: " + std::string(fromName) + " to " + std::string(expectedName) +
                  ", Real type: " + realName);
}

// The tests run in order on the lowered text, but an unmatched text comes back in its original
// case: "MySQL" gives "Mysql", "Dbf" gives "DBF", "Oracle" stays "Oracle".
std::string NormalizeDBKind(std::string_view text) {
  std::string lower = LowerCase(text);
  if (lower.find("postgres") != std::string::npos) return "Postgres";
  if (lower.find("sql server") != std::string::npos) return "MsSql";
  if (lower.find("mysql") != std::string::npos) return "Mysql";
  if (lower.find("sqlite") != std::string::npos) return "Sqlite";
  if (lower.find("dbf") != std::string::npos) return "DBF";
  return std::string(text);
}

// Example: kind "Dbf" and role "DBHelper" give K "DBF" and so "UDBFDBHelper.TDBFDBHelper".
std::string QualifiedClassName(std::string_view kind, std::string_view role) {
  std::string k = NormalizeDBKind(kind);
  std::string r(role);
  return "U" + k + r + ".T" + k + r;
}

std::string ProviderNameOf(std::string_view kind) {
  if (kind == "MsSql") return "SQL Server";
  if (kind == "Mysql") return "MySQL";
  if (kind == "Postgres") return "PostgreSQL";
  if (kind == "Sqlite") return "SQLite";
  return std::string(kind);
}

std::string ExpandKindAbbreviation(std::string_view text) {
  if (text == "My") return "Mysql";
  if (text == "Ora") return "Oracle";
  if (text == "PG") return "Postgres";
  if (text == "Sql") return "MsSql";
  if (text == "Mdb") return "Access";
  return std::string(text);
}

}  // namespace veltrastor
