/*
 * Loads, saves, compares and copies the large-object options under one ini section. Each
 * unload-options method calls the base method first and then handles its own three keys, so both
 * sets share one section.
 */
#include "io/readers/LobConvertOptions.h"

#include "platform/MyIniFile.h"

namespace veltrastor {

void TLobConvertOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(fileName);
  ExportBlob = ini.ReadBool(section, "ExportBlob", false);
  ExportClob = ini.ReadBool(section, "ExportClob", false);
}

void TLobConvertOptions::SaveToFile(const std::string& fileName, const std::string& section) const {
  TMyIniFile ini(fileName);
  // Autoflush is off for these writes and UpdateFile follows them. The derived SaveToFile repeats
  // this on its own ini object after the base has updated the file.
  ini.SetAutoFlush(false);
  ini.WriteBool(section, "ExportBlob", ExportBlob);
  ini.WriteBool(section, "ExportClob", ExportClob);
  ini.UpdateFile();
}

bool TLobConvertOptions::SameAs(const TLobConvertOptions& other) const {
  return ExportBlob == other.ExportBlob && ExportClob == other.ExportClob;
}

void TLobConvertOptions::Assign(const TLobConvertOptions& other) {
  ExportBlob = other.ExportBlob;
  ExportClob = other.ExportClob;
}

void TBlobUnloadOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TLobConvertOptions::LoadFromFile(fileName, section);
  TMyIniFile ini(fileName);
  ToSeparateFile = ini.ReadBool(section, "ToSeparateFile", false);
  FolderRoot = ini.ReadString(section, "FolderRoot", "");
  // A missing key reads as 1000, the same as the field's default.
  FolderFileCount = static_cast<int>(ini.ReadInteger(section, "FolderFileCount", 1000));
}

void TBlobUnloadOptions::SaveToFile(const std::string& fileName, const std::string& section) const {
  TLobConvertOptions::SaveToFile(fileName, section);
  TMyIniFile ini(fileName);
  ini.SetAutoFlush(false);
  ini.WriteBool(section, "ToSeparateFile", ToSeparateFile);
  ini.WriteString(section, "FolderRoot", FolderRoot);
  ini.WriteInteger(section, "FolderFileCount", FolderFileCount);
  ini.UpdateFile();
}

bool TBlobUnloadOptions::SameAs(const TLobConvertOptions& other) const {
  // A plain TLobConvertOptions never compares equal here, even when both flags match.
  const auto* o = dynamic_cast<const TBlobUnloadOptions*>(&other);
  return o && TLobConvertOptions::SameAs(other) && ToSeparateFile == o->ToSeparateFile &&
         FolderRoot == o->FolderRoot && FolderFileCount == o->FolderFileCount;
}

void TBlobUnloadOptions::Assign(const TLobConvertOptions& other) {
  TLobConvertOptions::Assign(other);
  // From a base object only the two flags are copied, and the unload fields keep their values.
  if (const auto* o = dynamic_cast<const TBlobUnloadOptions*>(&other)) {
    ToSeparateFile = o->ToSeparateFile;
    FolderRoot = o->FolderRoot;
    FolderFileCount = o->FolderFileCount;
  }
}

}  // namespace veltrastor
