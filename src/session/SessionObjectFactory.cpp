/*
 * Maps a source or target type plus a role to a class name, then builds that class through the
 * class registry under the qualified name "U<name>.T<name>". The derived constructor calls
 * Initialize, which fills four tables in turn: the extension list, the per-kind file settings,
 * form classes and the type/role rows. The New*SetOptions and NewItemMapOptions methods choose
 * their parts from the convert type's cardinality: one-to-one, N-to-one or N-to-N. Loading a file
 * first finds the session kind, from the file's content or else from its extension. It then builds
 * an empty session of that kind and fills it from the file.
 */
#include "session/SessionObjectFactory.h"

#include <filesystem>

#include "app/RttiUtil.h"
#include "platform/Errors.h"
#include "platform/Text.h"
#include "session/ConvertTypeOptions.h"
#include "session/DestOptions.h"
#include "session/ItemMapOptions.h"
#include "session/SetOptions.h"
#include "session/SourceOptions.h"

namespace veltrastor {

// Each class is registered under the same qualified form that Qualified produces, so that Make can
// find it. For example, "TableSourceOptions" is registered as
// "UTableSourceOptions.TTableSourceOptions".
void RegisterSessionClasses() {
  TRttiUtil::RegisterClass<TTableSourceOptions>("UTableSourceOptions.TTableSourceOptions");
  TRttiUtil::RegisterClass<TQuerySourceOptions>("UQuerySourceOptions.TQuerySourceOptions");
  TRttiUtil::RegisterClass<TSchemaChoiceOptions>("USchemaChoiceOptions.TSchemaChoiceOptions");
  TRttiUtil::RegisterClass<TTableDestOptions>("UTableDestOptions.TTableDestOptions");
  TRttiUtil::RegisterClass<TSchemaContainOptions>("USchemaContainOptions.TSchemaContainOptions");
}

namespace {
std::string Qualified(const std::string& shortName) { return "U" + shortName + ".T" + shortName; }
// Csv and Tsv have no rows of their own; they are looked up under the "Txt" rows. For example,
// ("Csv", "SourceOptions") reads the "Txt" entry.
std::string LookupType(const std::string& type) { return (type == "Csv" || type == "Tsv") ? "Txt" : type; }
}  // namespace

TConvertSessionObjectFactory::~TConvertSessionObjectFactory() = default;

// The fills run in this order: extensions, file settings, form classes, class rows. These are pure
// virtuals, so Initialize must run from the derived constructor, where the overrides are already
// in place.
void TConvertSessionObjectFactory::Initialize() {
  FillExtensions(extensions_);
  FillSessionFileSettings(settings_);
  FillFormClasses();
  RegisterClasses();
}

void TConvertSessionObjectFactory::AddSourceClass(const std::string& type, const std::string& role,
                                                  const std::string& name) {
  // operator[] creates the type's role list on its first use, so rows for a new type need no
  // setup.
  sourceClasses_[type].SetValue(role, name);
}

void TConvertSessionObjectFactory::AddDestClass(const std::string& type, const std::string& role,
                                                const std::string& name) {
  destClasses_[type].SetValue(role, name);
}

// There are two separate failures: the type has no rows at all, or the type exists but the role
// has an empty class name.
std::string TConvertSessionObjectFactory::GetSourceTypeClass(const std::string& type, const std::string& role) const {
  auto it = sourceClasses_.find(LookupType(type));
  if (it == sourceClasses_.end())
    throw Error("TConvertSessionObjectFactory.GetSourceTypeClass TryGetValue False Error SourceType/ClassType: " + type +
                "/" + role);
  std::string name = it->second.Value(role);
  if (name.empty())
    throw Error("TConvertSessionObjectFactory.GetSourceTypeClass Result Empty Error SourceType/ClassType: " + type + "/" +
                role);
  return name;
}

std::string TConvertSessionObjectFactory::GetDestTypeClass(const std::string& type, const std::string& role) const {
  auto it = destClasses_.find(LookupType(type));
  if (it == destClasses_.end())
    throw Error("TConvertSessionObjectFactory.GetDestTypeClass TryGetValue False Error DestType/ClassType: " + type + "/" +
                role);
  std::string name = it->second.Value(role);
  if (name.empty())
    throw Error("TConvertSessionObjectFactory.GetDestTypeClass Result Empty Error DestType/ClassType: " + type + "/" + role);
  return name;
}

template <class T>
std::unique_ptr<T> TConvertSessionObjectFactory::Make(const std::string& shortName, const char* expected) const {
  // The short name is qualified here, and the expected base-class name is passed on to the
  // registry's CreateAs.
  return TRttiUtil::CreateAs<T>(Qualified(shortName), expected);
}

std::unique_ptr<TSourceOptions> TConvertSessionObjectFactory::NewSourceOptions(const std::string& type) const {
  // Traced for type "Table": the role gives "TableSourceOptions", which becomes
  // "UTableSourceOptions.TTableSourceOptions".
  return Make<TSourceOptions>(GetSourceTypeClass(type, "SourceOptions"), "TSourceOptions");
}

std::unique_ptr<TSchemaChoiceOptions> TConvertSessionObjectFactory::NewSourceSetChoiceOptions(const std::string& type) const {
  return Make<TSchemaChoiceOptions>(GetSourceTypeClass(type, "SourceSetChoiceOptions"), "TSchemaChoiceOptions");
}

std::unique_ptr<TDestOptions> TConvertSessionObjectFactory::NewDestOptions(const std::string& type) const {
  return Make<TDestOptions>(GetDestTypeClass(type, "DestOptions"), "TDestOptions");
}

std::unique_ptr<TSchemaContainOptions> TConvertSessionObjectFactory::NewDestSetContainOptions(const std::string& type) const {
  return Make<TSchemaContainOptions>(GetDestTypeClass(type, "DestSetContainOptions"), "TSchemaContainOptions");
}

std::string TConvertSessionObjectFactory::ItemTypeOf(const std::string& setType) {
  // This cuts at the first "Set": "TableSet" gives "Table". A type with no "Set", such as "Query",
  // is returned unchanged.
  size_t p = setType.find("Set");
  return p == std::string::npos ? setType : setType.substr(0, p);
}

std::string TConvertSessionObjectFactory::ItemsWord(const std::string& setType) {
  return TConvertTypeOptions::ItemsWord(setType);
}

namespace {
[[noreturn]] void KindError(const char* operation, const TConvertTypeOptions& ct) {
  throw Error(std::string("TConvertSessionObjectFactory.") + operation + " Error ConvertTypeOptions: " + ct.Describe());
}
}  // namespace

std::unique_ptr<TSourceSetOptions> TConvertSessionObjectFactory::NewSourceSetOptions(const TConvertTypeOptions& ct) const {
  // One-to-one wraps a single options object built for the full source type. N-to-one and N-to-N
  // build both the options and the schema choice for the item type. For example, "TableSet" gives
  // TableSourceOptions plus SchemaChoiceOptions.
  if (ct.IsOneToOne()) return std::make_unique<T1ItemSourceSetOptions>(NewSourceOptions(ct.SourceType));
  if (ct.IsNToOne() || ct.IsNToN()) {
    const std::string item = ItemTypeOf(ct.SourceType);
    return std::make_unique<TNItemSourceSetOptions>(ct.IsNToOne() ? "SetTypeNTo1" : "SetTypeNToN", NewSourceOptions(item),
                                                    NewSourceSetChoiceOptions(item));
  }
  // KindError always throws, so no return is needed after it. It is reached when the type is none
  // of the three kinds.
  KindError("NewSourceSetOptions", ct);
}

std::unique_ptr<TDestSetOptions> TConvertSessionObjectFactory::NewDestSetOptions(const TConvertTypeOptions& ct) const {
  // An N-to-one target is still a single table, so it shares the one-item target set with
  // one-to-one.
  if (ct.IsOneToOne() || ct.IsNToOne()) return std::make_unique<T1ItemDestSetOptions>(NewDestOptions(ct.DestType));
  if (ct.IsNToN()) {
    const std::string item = ItemTypeOf(ct.DestType);
    return std::make_unique<TNItemDestSetOptions>(NewDestOptions(item), NewDestSetContainOptions(item));
  }
  KindError("NewDestSetOptions", ct);
}

std::unique_ptr<TItemMapOptions> TConvertSessionObjectFactory::NewItemMapOptions(const TConvertTypeOptions& ct) const {
  if (ct.IsOneToOne()) return std::make_unique<T1To1ItemMapOptions>();
  if (ct.IsNToOne()) return std::make_unique<TNTo1ItemMapOptions>();
  // The column options are asked of the derived factory with the full set types, not the item
  // types.
  if (ct.IsNToN())
    return std::make_unique<TNToNItemMapOptions>(NewItemMapSourceColumnOptions(ct.SourceType),
                                                 NewItemMapDestColumnOptions(ct.DestType));
  KindError("NewItemMapOptions", ct);
}

std::string TConvertSessionObjectFactory::ConvertTypeOfExtension(const std::string& fileName) const {
  // extension() keeps the dot, and the comparison is exact. "a.uld" matches, but "a.ULD" and "a"
  // give "".
  const std::string ext = std::filesystem::path(fileName).extension().string();
  for (size_t i = 0; i < extensions_.Count(); ++i)
    if (extensions_.Name(i) == ext) return extensions_.ValueFromIndex(i);
  return "";
}

bool TConvertSessionObjectFactory::IsSessionFile(const std::string& fileName) const {
  return !ConvertTypeOfExtension(fileName).empty();
}

const TSessionFileSetting& TConvertSessionObjectFactory::FileSetting(const std::string& convertType) const {
  // Kinds with no setting raise an Error here. NewSession, by contrast, simply skips the setting
  // for them.
  auto it = settings_.find(convertType);
  if (it == settings_.end()) throw Error("No session file setting for convert type \"" + convertType + "\"");
  return it->second;
}

std::unique_ptr<TConvertSession> TConvertSessionObjectFactory::NewSession(const TConvertTypeOptions& convertType) {
  auto session = std::make_unique<TConvertSession>(convertType.Copy(), *this);
  auto it = settings_.find(convertType.ConvertType);
  // The setting is applied only when the kind has one. store_ is passed on as it stands, and may
  // be null.
  if (it != settings_.end()) session->ApplyFileSetting(it->second, store_);
  return session;
}

std::unique_ptr<TConvertSession> TConvertSessionObjectFactory::NewSession(const std::string& convertType) {
  return NewSession(TConvertTypeOptions(convertType));
}

namespace {
TConvertTypeOptions SessionKindOf(const TConvertSessionObjectFactory& f, const std::string& fileName) {
  std::error_code ec;
  // A missing path and a directory both fail here, before the content is read.
  if (!std::filesystem::is_regular_file(fileName, ec)) throw IoError("Session file " + fileName + " does not exist");
  if (auto ct = ReadConvertType(fileName)) {
    // When the section names only the two types, the convert type is built from them. For example,
    // Table and Table give "TableToTable".
    if (ct->ConvertType.empty()) ct->ConvertType = ct->SourceType + "To" + ct->DestType;
    return *ct;
  }
  // The extension is used only when the content names no kind.
  const std::string byExt = f.ConvertTypeOfExtension(fileName);
  if (byExt.empty())
    throw Error("invalid session file: " + fileName +
                " (no session section with \"SourceType\" and \"DestType\", and the extension is none of .uld, .ulq, "
                ".uls, .ula)");
  return TConvertTypeOptions(byExt);
}
}  // namespace

std::unique_ptr<TConvertSession> TConvertSessionObjectFactory::LoadSession(const std::string& fileName) {
  auto session = NewSession(SessionKindOf(*this, fileName));
  // LoadFromFile, unlike the LoadModels call in ReadSession, belongs to the loading path that
  // refreshes the models from the databases.
  session->LoadFromFile(fileName);
  return session;
}

std::unique_ptr<TConvertSession> TConvertSessionObjectFactory::ReadSession(const std::string& fileName) {
  auto session = NewSession(SessionKindOf(*this, fileName));
  session->LoadModels(fileName);
  return session;
}

// ---------------------------------------------------------------------------------------------

TOstrevinSessionObjectFactory::TOstrevinSessionObjectFactory() { Initialize(); }

void TOstrevinSessionObjectFactory::FillExtensions(StringList& e) {
  // Each extension maps to a kind that also has a file setting below. That means a session loaded
  // by extension always gets a setting applied.
  e.SetValue(".uld", "TableToTable");
  e.SetValue(".ulq", "QueryToTable");
  e.SetValue(".uls", "TableSetToTable");
  e.SetValue(".ula", "TableSetToTableSet");
}

void TOstrevinSessionObjectFactory::FillSessionFileSettings(std::map<std::string, TSessionFileSetting>& s) {
  s["TableToTable"] = {"TableSessions", "Import From Table Session(*.uld)|*.uld", "uld", "Load"};
  s["QueryToTable"] = {"QuerySessions", "Import From Query Session(*.ulq)|*.ulq", "ulq", "Load"};
  s["TableSetToTable"] = {"SimilarTablesSessions", "Similar Tables To 1 Table Import Session(*.uls)|*.uls", "uls", "Load"};
  s["TableSetToTableSet"] = {"AllSessions", "Batch Table Import Session(*.ula)|*.ula", "ula", "Load"};
}

void TOstrevinSessionObjectFactory::RegisterClasses() {
  struct Row {
    const char *type, *package, *options, *controller;
  };
  // The "_Origin" types have their own packages and controllers. Plain "Table" and "Query" share
  // the ShowData package and controller, but keep their own options classes.
  for (const Row& r : {Row{"Table_Origin", "TableSourceUIPackage", "TableSourceOptions", "TableSourceController"},
                       Row{"Query_Origin", "QuerySourceUIPackage", "QuerySourceOptions", "QuerySourceController"},
                       Row{"Table", "ShowDataSourceUIPackage", "TableSourceOptions", "ShowDataSourceController"},
                       Row{"Query", "ShowDataSourceUIPackage", "QuerySourceOptions", "ShowDataSourceController"}}) {
    AddSourceClass(r.type, "SourceUIPackage", r.package);
    AddSourceClass(r.type, "SourceOptions", r.options);
    AddSourceClass(r.type, "SourceController", r.controller);
  }
  // Only "Table" has set-choice roles on the source side and rows on the target side.
  // GetDestTypeClass raises an error for any other target type.
  AddSourceClass("Table", "SourceSetChoiceUIPackage", "SchemaChoiceUIPackage");
  AddSourceClass("Table", "SourceSetChoiceOptions", "SchemaChoiceOptions");
  AddSourceClass("Table", "SourceSetChoiceController", "SchemaChoiceController");
  AddDestClass("Table", "DestUIPackage", "TableDestUIPackage");
  AddDestClass("Table", "DestOptions", "TableDestOptions");
  AddDestClass("Table", "DestController", "TableDestController");
  AddDestClass("Table", "DestSetContainUIPackage", "SchemaContainUIPackage");
  AddDestClass("Table", "DestSetContainOptions", "SchemaContainOptions");
  AddDestClass("Table", "DestSetContainController", "SchemaContainController");
  // The option classes live here; the page packages and controllers register with the
  // desktop program.
  RegisterSessionClasses();
}

std::unique_ptr<TDataConvertModel> TOstrevinSessionObjectFactory::NewItemMapSourceColumnOptions(const std::string& type) const {
  // Only "TableSet" has column options. Any other type, for example "QuerySet", raises an Error.
  if (type != "TableSet") throw Error("TOstrevinSessionObjectFactory.NewItemMapSourceColumnOptions Error SourceType: " + type);
  return std::make_unique<TTableItemMapSourceColumnOptions>();
}

std::unique_ptr<TDataConvertModel> TOstrevinSessionObjectFactory::NewItemMapDestColumnOptions(const std::string& type) const {
  if (type != "TableSet") throw Error("TOstrevinSessionObjectFactory.NewItemMapDestColumnOptions Error DestType: " + type);
  return std::make_unique<TTableItemMapDestColumnOptions>();
}

}  // namespace veltrastor
