// Options for large objects read from the source: whether text and binary large objects are
// exported, and (for binary unloads) whether each value goes to a file of its own. Saved to and
// loaded from a section of an ini file. No session of this program creates them, so readers
// normally work with the defaults. Plain values.
#pragma once

#include <string>

namespace veltrastor {

class TLobConvertOptions {
 public:
  virtual ~TLobConvertOptions() = default;
  bool ExportClob = false;
  bool ExportBlob = false;

  virtual void LoadFromFile(const std::string& fileName, const std::string& section);
  virtual void SaveToFile(const std::string& fileName, const std::string& section) const;
  virtual bool SameAs(const TLobConvertOptions& other) const;
  virtual void Assign(const TLobConvertOptions& other);
};

class TBlobUnloadOptions : public TLobConvertOptions {
 public:
  bool ToSeparateFile = false;
  std::string FolderRoot;
  int FolderFileCount = 1000;

  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  void SaveToFile(const std::string& fileName, const std::string& section) const override;
  bool SameAs(const TLobConvertOptions& other) const override;
  void Assign(const TLobConvertOptions& other) override;
};

}  // namespace veltrastor
