// A conversion session: the convert type and the five further option objects ("models") in
// their fixed order — source set, target set, item map, rows selection, misc — which save into
// and load from one section of a session file, compare model by model, and prepare one item
// after another for the run. The session owns its models and the item being run; it borrows
// the settings store that keeps its recent-files list. One thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "session/DataConvertModel.h"

namespace veltrastor {

class TConvertItem;
class TConvertMiscOptions;
class TConvertRowsSelectOptions;
class TConvertSessionObjectFactory;
class TConvertTypeOptions;
class TDestSetOptions;
class TItemMapOptions;
class TMruList;
class TSettingsStore;
class TSourceSetOptions;

// The file setting of a session kind: recent-list subkey, open-dialog filter, default
// extension (without the point) and section name.
struct TSessionFileSetting {
  std::string RecentKey;
  std::string Filter;
  std::string DefaultExt;
  std::string Section;
};

class TTaskSession : public TObject {
 public:
  ~TTaskSession() override;

  // Saves to the file (a ".bak" copy of an existing file first) and remembers it.
  virtual void SaveToFile(const std::string& fileName) = 0;
  virtual void LoadFromFile(const std::string& fileName) = 0;
  virtual bool SameAs(const TTaskSession& other) const = 0;
  virtual void SaveModels(const std::string& fileName) = 0;
  virtual bool IsBlank() const = 0;
  virtual std::unique_ptr<TTaskSession> NewOfSameKind() const = 0;
  virtual std::string Describe() const = 0;

  // Applies a kind's file setting; the recent list lives under the program's key path +
  // "\" + the setting's subkey of `store` (null: the default settings store).
  void ApplyFileSetting(const TSessionFileSetting& setting, TSettingsStore* store = nullptr);
  const TSessionFileSetting& FileSetting() const { return setting_; }
  TSettingsStore* SettingsStore() const { return store_; }
  // Null before a file setting is applied.
  TMruList* RecentFiles() const { return recent_.get(); }

  std::string Filter;
  std::string DefaultExt;
  std::string SectionName;
  std::string FileName;

 protected:
  void AddToRecent(const std::string& fileName);

 private:
  TSessionFileSetting setting_;
  TSettingsStore* store_ = nullptr;
  std::unique_ptr<TMruList> recent_;
};

class TConvertSession : public TTaskSession {
 public:
  using TUnconvertedItem = veltrastor::TUnconvertedItem;

  // Builds the sets and the item map through `factory` (borrowed for the session's life) from
  // the convert type, which the session keeps.
  TConvertSession(std::unique_ptr<TConvertTypeOptions> convertType, TConvertSessionObjectFactory& factory);
  ~TConvertSession() override;

  // An existing file is copied to fileName + ".bak" first (same permissions); then every model
  // writes into one ini object, which reaches the disk once (temp file + rename). Other
  // sections and keys the models do not write stay as they were.
  void SaveToFile(const std::string& fileName) override;
  void SaveModels(const std::string& fileName) override;
  // Each model loads from the section, in order, then refreshes (the databases are read).
  void LoadFromFile(const std::string& fileName) override;
  // The same without the refreshes (no database needed): what the file says.
  void LoadModels(const std::string& fileName);
  // Loads and refreshes like LoadFromFile, but the file stays unnamed and off the recent
  // list: a working copy of another session saved there (SaveModels).
  void LoadWorkingCopy(const std::string& fileName);
  bool SameAs(const TTaskSession& other) const override;
  bool IsBlank() const override;
  std::unique_ptr<TTaskSession> NewOfSameKind() const override;
  // "From : " + the source set's description + CR LF + "To : " + the target set's.
  std::string Describe() const override;

  int ItemCount() const;
  // Makes item `index` current and fills the item of the run.
  void SelectItem(int index);
  // After item `index` has run: statements a created table left for later.
  void AfterItem(int index);
  // Selected source tables that this session does not convert, with why ("no entry in the
  // table map", "no such table in FOLDER", ...). They are not among the ItemCount() items, so
  // a caller that counts them as failed counts nothing twice. Ask after the run (the table
  // map may gain entries while items are prepared).
  virtual std::vector<TUnconvertedItem> UnconvertedItems() const;

  const std::vector<TDataConvertModel*>& Models() const { return models_; }
  TConvertTypeOptions& ConvertType() const { return *convertType_; }
  TSourceSetOptions& SourceSet() const { return *sourceSet_; }
  TDestSetOptions& DestSet() const { return *destSet_; }
  TItemMapOptions& ItemMap() const { return *itemMap_; }
  TConvertRowsSelectOptions& RowsSelect() const { return *rowsSelect_; }
  TConvertMiscOptions& Misc() const { return *misc_; }
  TConvertItem& Item() const { return *item_; }
  TConvertSessionObjectFactory& Factory() const { return factory_; }

 private:
  void LoadModelsFrom(const std::string& fileName, bool refresh);

  TConvertSessionObjectFactory& factory_;
  std::vector<TDataConvertModel*> models_;
  std::unique_ptr<TConvertTypeOptions> convertType_;
  std::unique_ptr<TSourceSetOptions> sourceSet_;
  std::unique_ptr<TDestSetOptions> destSet_;
  std::unique_ptr<TItemMapOptions> itemMap_;
  std::unique_ptr<TConvertRowsSelectOptions> rowsSelect_;
  std::unique_ptr<TConvertMiscOptions> misc_;
  std::unique_ptr<TConvertItem> item_;
};

}  // namespace veltrastor
