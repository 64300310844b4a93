// The session object factory: makes every object of a session that depends on the kind of
// conversion — source and target options, the sets and their choice/container options, item
// maps — by looking up a class name for a source or target type and a role and asking the
// class registry for it. It also knows the session kinds' file settings and extensions and
// loads session files. The application builds one (TOstrevinSessionObjectFactory) at start-up
// and publishes it; it borrows the settings store that keeps the recent lists (the default
// store unless one is injected). Main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/StringList.h"
#include "session/ConvertSession.h"

namespace veltrastor {

class TDataConvertModel;
class TDestOptions;
class TSchemaChoiceOptions;
class TSchemaContainOptions;
class TSourceOptions;

class TConvertSessionObjectFactory : public TObject {
 public:
  ~TConvertSessionObjectFactory() override;

  // True when the extension is one of the session kinds' (exact, with the point and case).
  virtual bool IsSessionFile(const std::string& fileName) const;
  // Reads the convert type from the file's content, else from its extension, makes a session
  // of that kind and loads it (the databases are read while the models refresh).
  virtual std::unique_ptr<TConvertSession> LoadSession(const std::string& fileName);
  // The same without the refreshes: the session as the file describes it.
  std::unique_ptr<TConvertSession> ReadSession(const std::string& fileName);
  virtual bool ShowsNullIfColumn() const { return true; }

  // A session of the convert type, with the kind's file setting applied.
  std::unique_ptr<TConvertSession> NewSession(const TConvertTypeOptions& convertType);
  std::unique_ptr<TConvertSession> NewSession(const std::string& convertType);

  std::unique_ptr<TSourceOptions> NewSourceOptions(const std::string& type) const;
  std::unique_ptr<TSchemaChoiceOptions> NewSourceSetChoiceOptions(const std::string& type) const;
  std::unique_ptr<TDestOptions> NewDestOptions(const std::string& type) const;
  std::unique_ptr<TSchemaContainOptions> NewDestSetContainOptions(const std::string& type) const;
  std::unique_ptr<TSourceSetOptions> NewSourceSetOptions(const TConvertTypeOptions& convertType) const;
  std::unique_ptr<TDestSetOptions> NewDestSetOptions(const TConvertTypeOptions& convertType) const;
  std::unique_ptr<TItemMapOptions> NewItemMapOptions(const TConvertTypeOptions& convertType) const;
  virtual std::unique_ptr<TDataConvertModel> NewItemMapSourceColumnOptions(const std::string& type) const = 0;
  virtual std::unique_ptr<TDataConvertModel> NewItemMapDestColumnOptions(const std::string& type) const = 0;

  // The class names by type and role ("Table" / "SourceOptions" -> "TableSourceOptions").
  std::string GetSourceTypeClass(const std::string& type, const std::string& role) const;
  std::string GetDestTypeClass(const std::string& type, const std::string& role) const;

  // ".uld" -> "TableToTable", ...; empty for other extensions.
  std::string ConvertTypeOfExtension(const std::string& fileName) const;
  const StringList& Extensions() const { return extensions_; }
  // Raises Error naming the convert type when it has none.
  const TSessionFileSetting& FileSetting(const std::string& convertType) const;
  static std::string ItemsWord(const std::string& setType);
  // The text before "Set": "TableSet" -> "Table".
  static std::string ItemTypeOf(const std::string& setType);

  // The store of the recent lists (borrowed; null: TSettingsStore::Default()).
  void SetSettingsStore(TSettingsStore* store) { store_ = store; }

 protected:
  // Derived constructors call it once their overrides are in force.
  void Initialize();
  virtual void FillExtensions(StringList& extensions) = 0;
  virtual void FillSessionFileSettings(std::map<std::string, TSessionFileSetting>& settings) = 0;
  virtual void FillFormClasses() = 0;
  virtual void RegisterClasses() = 0;
  // Records a class name for a type and role and registers the class when it is given.
  void AddSourceClass(const std::string& type, const std::string& role, const std::string& name);
  void AddDestClass(const std::string& type, const std::string& role, const std::string& name);

 private:
  template <class T>
  std::unique_ptr<T> Make(const std::string& shortName, const char* expected) const;

  StringList extensions_;
  std::map<std::string, TSessionFileSetting> settings_;
  std::map<std::string, StringList> sourceClasses_;  // type -> role=class name
  std::map<std::string, StringList> destClasses_;
  TSettingsStore* store_ = nullptr;
};

class TOstrevinSessionObjectFactory : public TConvertSessionObjectFactory {
 public:
  TOstrevinSessionObjectFactory();

  bool ShowsNullIfColumn() const override { return false; }
  // The table variants for "TableSet"; other types raise
  // "TOstrevinSessionObjectFactory.<operation> Error SourceType: " (or "DestType: ") + type.
  std::unique_ptr<TDataConvertModel> NewItemMapSourceColumnOptions(const std::string& type) const override;
  std::unique_ptr<TDataConvertModel> NewItemMapDestColumnOptions(const std::string& type) const override;

 protected:
  void FillExtensions(StringList& extensions) override;
  void FillSessionFileSettings(std::map<std::string, TSessionFileSetting>& settings) override;
  void FillFormClasses() override {}
  void RegisterClasses() override;
};

// Registers the session option classes with the class registry ("UTableSourceOptions.
// TTableSourceOptions", ...). Harmless when called again.
void RegisterSessionClasses();

}  // namespace veltrastor
