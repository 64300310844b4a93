// Item mapping and field mapping. The item map of a session decides which source item goes
// to which target item: one to one, several tables into one table (the target is prepared
// before the first and finished after the last), or several into several (a list of
// include;source;target entries and a field map text per source item). The field map text is
// one item's whole mapping in one line: per source column include;source;target;format;flag,
// joined by "|". The field-map rows below are the model of the mapping grid: automatic
// matching, the update-key check and storing the rows into the options. One thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "formats/DateFormatParser.h"
#include "platform/StringList.h"
#include "session/DataConvertModel.h"

namespace veltrastor {

class TDateFormatMatcher;
class TDestOptions;
class TDestSetOptions;
class TNItemDestSetOptions;
class TSourceOptions;
class TSourceSetOptions;

struct TItemMapItem {
  bool Include = true;
  std::string SourceName;
  std::string TargetName;
  friend bool operator==(const TItemMapItem&, const TItemMapItem&) = default;
};

// "TableMaps" text: include;source;target per entry, joined by "|"; without any ";" in the
// whole text every "#" counts as ";". Every entry is returned (included or not).
std::vector<TItemMapItem> ParseTableMapsText(const std::string& text);
// Names holding ";", "|" (or a "%" code) are escaped (EscapeMapPart) and read back as they were.
std::string TableMapsText(const std::vector<TItemMapItem>& items);

// Empty when every entry of a field map text has at least 3 parts and valid flags, else what
// is wrong (naming the entry).
std::string CheckFieldMapText(const std::string& text);

// One item's field mapping as text, over one source options and one target options object.
class TFieldsMapStringTranslator {
 public:
  TFieldsMapStringTranslator(TSourceOptions& source, TDestOptions& dest) : source_(source), dest_(dest) {}
  // One entry per origin source column: selected or not, and where it goes.
  std::string ToText() const;
  // Replaces the selections of both sides with the text's included entries. An entry with
  // fewer than 3 parts raises, naming the entry.
  void FromText(const std::string& text);

 private:
  TSourceOptions& source_;
  TDestOptions& dest_;
};

// One row of the mapping grid (one per origin source column).
struct TFieldMapRow {
  bool Include = true;
  std::string SourceName;
  std::string TargetName;
  std::string Format;
  std::string NullIf = "NULL";
  bool Flag = false;
};

// New rows for every origin column of the source: included, no target, NULLIF "NULL".
std::vector<TFieldMapRow> NewFieldMapRows(const TSourceOptions& source);
// Proposes a target field for every row: same name (any case), then the name with ".", ":",
// "\" and "/" as "_", then — when there are as many target fields as rows — the field at the
// same position. Runs only with at least one target field and row and at least as many
// origin columns as rows. The matcher (may be null) proposes the format of a matched field.
void AutoMatchFields(std::vector<TFieldMapRow>& rows, const StringList& targetFields, size_t originColumnCount,
                     TDateFormatMatcher* matcher, const TSampleRows& sample);
// Empty when the key is empty or some included row's target equals it exactly; otherwise
// "Please check Update Key: " + the key.
std::string CheckUpdateKey(const std::vector<TFieldMapRow>& rows, const std::string& updateKey);
// The included rows become the selections of both sides, in grid order.
void StoreFieldMapRows(const std::vector<TFieldMapRow>& rows, TSourceOptions& source, TDestOptions& dest);

class TItemMapOptions : public TDataConvertModel {
 public:
  // Borrowed; both outlive the item map.
  void SetSets(TSourceSetOptions* source, TDestSetOptions* dest) {
    sourceSet_ = source;
    destSet_ = dest;
  }
  virtual int ItemCount() const;
  virtual void SelectItem(int index) = 0;
  // After item `index` has run (statements a created table left for later).
  virtual void AfterItem(int index) { (void)index; }
  // Selected source items that are not among the ItemCount() items (none by default: every
  // selected item is an item of the run and fails or succeeds as one).
  virtual std::vector<TUnconvertedItem> UnconvertedItems() const { return {}; }

 protected:
  TSourceSetOptions& SourceSet() const;
  TDestSetOptions& DestSet() const;
  TSourceSetOptions* sourceSet_ = nullptr;
  TDestSetOptions* destSet_ = nullptr;
};

class T1To1ItemMapOptions : public TItemMapOptions {
 public:
  void SaveToIni(TMyIniFile&, const std::string&) const override {}
  void LoadFromIni(const TMyIniFile&, const std::string&) override {}
  bool SameAs(const TDataConvertModel& other) const override;
  void SelectItem(int) override {}
};

class TNTo1ItemMapOptions : public TItemMapOptions {
 public:
  void SaveToIni(TMyIniFile&, const std::string&) const override {}
  void LoadFromIni(const TMyIniFile&, const std::string&) override {}
  bool SameAs(const TDataConvertModel& other) const override;
  // Source item k; the target is marked several-into-one, first and last item.
  void SelectItem(int index) override;
};

// The source-column options of table items (nothing of its own to save).
class TTableItemMapSourceColumnOptions : public TDataConvertModel {
 public:
  explicit TTableItemMapSourceColumnOptions(std::vector<TItemMapItem>* items = nullptr) : items_(items) {}
  void SetItems(std::vector<TItemMapItem>* items) { items_ = items; }
  void SaveToIni(TMyIniFile&, const std::string&) const override {}
  void LoadFromIni(const TMyIniFile&, const std::string&) override {}
  bool SameAs(const TDataConvertModel& other) const override;

 private:
  std::vector<TItemMapItem>* items_;
};

// The target-column options of table items: keys "TableMaps" (the item list) and "FieldsMaps"
// (source item name=field map text, as one comma-delimited line).
class TTableItemMapDestColumnOptions : public TDataConvertModel {
 public:
  explicit TTableItemMapDestColumnOptions(std::vector<TItemMapItem>* items = nullptr) : items_(items) {}
  void SetItems(std::vector<TItemMapItem>* items) { items_ = items; }

  StringList FieldsMaps;
  // The entries a file excluded (include flag false): not items of the run, but the user's
  // choice, so they are written back and their tables are not reported as unconverted.
  std::vector<TItemMapItem> ExcludedItems;

  // The item list, then the excluded entries of tables the list does not hold.
  void SaveToIni(TMyIniFile& ini, const std::string& section) const override;
  // Only included entries of "TableMaps" become items; excluded ones go to ExcludedItems.
  void LoadFromIni(const TMyIniFile& ini, const std::string& section) override;
  bool SameAs(const TDataConvertModel& other) const override;

 private:
  std::vector<TItemMapItem>* items_;
};

class TNToNItemMapOptions : public TItemMapOptions {
 public:
  TNToNItemMapOptions(std::unique_ptr<TDataConvertModel> sourceColumns, std::unique_ptr<TDataConvertModel> destColumns);
  ~TNToNItemMapOptions() override;

  std::vector<TItemMapItem> Items;
  TTableItemMapDestColumnOptions& DestColumns() const;

  void SaveToIni(TMyIniFile& ini, const std::string& section) const override;
  void LoadFromIni(const TMyIniFile& ini, const std::string& section) override;
  bool SameAs(const TDataConvertModel& other) const override;
  std::string Describe() const override;
  // The number of included items.
  int ItemCount() const override;
  // Position in Items of the `index`-th included item; raises
  // "TNToNItemMapOptions.GetOriginIndex(" + index + ")" when there is none.
  int GetOriginIndex(int index) const;
  void SelectItem(int index) override;
  void AfterItem(int index) override;
  // Chosen source tables without an entry in the item map (and without an excluded one).
  std::vector<TUnconvertedItem> UnconvertedItems() const override;

 private:
  TNItemDestSetOptions& NDestSet() const;

  std::unique_ptr<TDataConvertModel> sourceColumns_;
  std::unique_ptr<TDataConvertModel> destColumns_;
};

}  // namespace veltrastor
