/*
 * Gives the session base its file setting and recent list, and builds the conversion session that
 * owns six models and the run item. The constructor makes the sets and item map through the
 * factory and fixes the model order that saving, loading and SameAs walk. Saving backs up an
 * existing file, then writes all models into one ini object. Loading checks the file's convert
 * type before later models read. SelectItem points the item at the current options.
 */
#include "session/ConvertSession.h"

#include <sys/stat.h>

#include <filesystem>

#include "app/Log.h"
#include "platform/Errors.h"
#include "platform/MyIniFile.h"
#include "platform/SettingsStore.h"
#include "platform/Text.h"
#include "session/ConvertItem.h"
#include "session/ConvertOptions.h"
#include "session/ConvertTypeOptions.h"
#include "session/DestOptions.h"
#include "session/ItemMapOptions.h"
#include "session/SessionObjectFactory.h"
#include "session/SetOptions.h"
#include "session/SourceOptions.h"

namespace veltrastor {

// ---------------------------------------------------------------------------------------------
// TTaskSession

TTaskSession::~TTaskSession() = default;

void TTaskSession::ApplyFileSetting(const TSessionFileSetting& setting, TSettingsStore* store) {
  setting_ = setting;
  // With a null store the default store is used, so store_ is never null after this call.
  store_ = store ? store : &TSettingsStore::Default();
  Filter = setting.Filter;
  DefaultExt = setting.DefaultExt;
  SectionName = setting.Section;
  recent_ = std::make_unique<TMruList>(*store_, std::string(kRegistryKey) + "\\" + setting.RecentKey);
}

void TTaskSession::AddToRecent(const std::string& fileName) {
  if (!recent_) return;
  std::error_code ec;
  // Recent entries are absolute, normalized paths, so a file opened by a relative and an absolute
  // name is one entry. If making the path absolute fails, the name is kept as given.
  std::string full = std::filesystem::absolute(fileName, ec).lexically_normal().string();
  recent_->Add(ec ? fileName : full);
}

// ---------------------------------------------------------------------------------------------
// TConvertSession

TConvertSession::TConvertSession(std::unique_ptr<TConvertTypeOptions> convertType, TConvertSessionObjectFactory& factory)
    : factory_(factory), convertType_(std::move(convertType)) {
  if (!convertType_) throw Error("TConvertSession: no convert type");
  sourceSet_ = factory_.NewSourceSetOptions(*convertType_);
  destSet_ = factory_.NewDestSetOptions(*convertType_);
  itemMap_ = factory_.NewItemMapOptions(*convertType_);
  rowsSelect_ = std::make_unique<TConvertRowsSelectOptions>();
  misc_ = std::make_unique<TConvertMiscOptions>();
  itemMap_->SetSets(sourceSet_.get(), destSet_.get());
  // Saving, loading and SameAs all follow this order. The convert type comes first, so its kind is
  // checked before any other model reads the file.
  models_ = {convertType_.get(), sourceSet_.get(), destSet_.get(), itemMap_.get(), rowsSelect_.get(), misc_.get()};
  item_ = std::make_unique<TConvertItem>();
}

TConvertSession::~TConvertSession() = default;

void TConvertSession::SaveToFile(const std::string& fileName) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::exists(fileName, ec)) {
    // The previous version stays beside the file. Without a backup the save goes on (the file
    // itself is replaced atomically), but the failure is reported.
    const std::string bak = fileName + ".bak";
    fs::copy_file(fileName, bak, fs::copy_options::overwrite_existing, ec);
    struct stat st {};
    // The backup is given the original's permission bits, masked to 07777.
    if (!ec && ::stat(fileName.c_str(), &st) == 0) ::chmod(bak.c_str(), st.st_mode & 07777);
    if (ec) TLog::Global().Error("Can not copy session file " + fileName + " to " + bak + ": " + ec.message());
  }
  SaveModels(fileName);
  FileName = fileName;
  AddToRecent(fileName);
}

void TConvertSession::SaveModels(const std::string& fileName) {
  if (SectionName.empty()) SectionName = "Convert";
  TMyIniFile ini(fileName);
  // With auto flush off, all models write into memory and UpdateFile writes the file once.
  ini.SetAutoFlush(false);
  for (TDataConvertModel* m : models_) m->SaveToIni(ini, SectionName);
  ini.UpdateFile();
}

void TConvertSession::LoadModelsFrom(const std::string& fileName, bool refresh) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(fileName, ec)) throw IoError("Session file " + fileName + " does not exist");
  if (SectionName.empty()) SectionName = "Convert";
  // A file of an older version may name its section "Import", "Convert", ...
  std::string section = FindSessionSection(fileName);
  if (section.empty()) section = SectionName;
  // A copy of the expected type. It fills empty keys, describes a mismatch and restores the object
  // after one.
  const TConvertTypeOptions kind = *convertType_;
  TMyIniFile ini(fileName);
  for (TDataConvertModel* m : models_) {
    m->LoadFromIni(ini, section);
    if (m == convertType_.get()) {
      // The models were made for this session's kind; a file of another kind is refused.
      if (convertType_->SourceType.empty()) convertType_->SourceType = kind.SourceType;
      if (convertType_->DestType.empty()) convertType_->DestType = kind.DestType;
      if (convertType_->SourceType != kind.SourceType || convertType_->DestType != kind.DestType) {
        const std::string found = convertType_->Describe();
        *convertType_ = kind;
        throw Error("Session file " + fileName + " holds another kind of session (" + found + ") than expected (" +
                    kind.Describe() + ")");
      }
    }
    // A stated ConvertType is compared with SourceType + "To" + DestType, ignoring case and outer
    // blanks, and is then stored in that spelling. Example: Text and Table expect "TextToTable",
    // so " texttotable " becomes "TextToTable".
    if (m == convertType_.get() && !convertType_->ConvertType.empty()) {
      const std::string expected = convertType_->SourceType + "To" + convertType_->DestType;
      if (!SameText(Trim(convertType_->ConvertType), expected))
        InvalidSessionValue(ini, section, "ConvertType", convertType_->ConvertType,
                            expected + " (from \"SourceType\" and \"DestType\")");
      convertType_->ConvertType = expected;
    }
    if (refresh) m->Refresh();
  }
  // Without a ConvertType key, the file's extension decides; failing that, the type the session
  // had before.
  if (convertType_->ConvertType.empty()) {
    convertType_->ConvertType = factory_.ConvertTypeOfExtension(fileName);
    if (convertType_->ConvertType.empty()) convertType_->ConvertType = kind.ConvertType;
  }
}

void TConvertSession::LoadFromFile(const std::string& fileName) {
  // The name and recent entry are set before loading, so a file that fails to load still stays
  // named and on the list.
  FileName = fileName;
  AddToRecent(fileName);
  LoadModelsFrom(fileName, true);
}

void TConvertSession::LoadModels(const std::string& fileName) { LoadModelsFrom(fileName, false); }

void TConvertSession::LoadWorkingCopy(const std::string& fileName) { LoadModelsFrom(fileName, true); }

bool TConvertSession::SameAs(const TTaskSession& other) const {
  const auto* o = dynamic_cast<const TConvertSession*>(&other);
  // A session of another class or model count differs; otherwise the models are compared pairwise
  // in their fixed order.
  if (!o || o->models_.size() != models_.size()) return false;
  for (size_t i = 0; i < models_.size(); ++i)
    if (!models_[i]->SameAs(*o->models_[i])) return false;
  return true;
}

bool TConvertSession::IsBlank() const {
  if (!FileName.empty()) return false;
  // An unnamed session is blank when its target set describes as nothing or when it has no items.
  if (Trim(destSet_->Describe()).empty()) return true;
  return ItemCount() == 0;
}

std::unique_ptr<TTaskSession> TConvertSession::NewOfSameKind() const { return factory_.NewSession(*convertType_); }

std::string TConvertSession::Describe() const {
  return "From : " + sourceSet_->Describe() + "\r\nTo : " + destSet_->Describe();
}

int TConvertSession::ItemCount() const { return itemMap_->ItemCount(); }

void TConvertSession::SelectItem(int index) {
  itemMap_->SelectItem(index);
  for (TDataConvertModel* m : models_) TLog::Global().Debug(m->Describe());
  const int count = ItemCount();
  item_->SeveralItems = count > 1;
  item_->ConvertType = convertType_.get();
  item_->SourceOptions = &sourceSet_->SourceOptions();
  item_->DestOptions = &destSet_->DestOptions();
  item_->RowsSelectOptions = rowsSelect_.get();
  item_->MiscOptions = misc_.get();
  // Example: with 3 items, index 2 makes IsLastItem true.
  item_->SetItemPosition(index, count);
}

void TConvertSession::AfterItem(int index) { itemMap_->AfterItem(index); }

std::vector<TUnconvertedItem> TConvertSession::UnconvertedItems() const { return itemMap_->UnconvertedItems(); }

}  // namespace veltrastor
