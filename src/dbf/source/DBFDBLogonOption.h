// The logon settings of a folder of DBF tables: the folder, the table format name
// ("dfAuto", "dfdBaseIII", ...) and a user name and password that are passed on but play no
// part. Where no format is stored the format is "dfAuto", so that every table's own header
// decides. A command line without a password takes it from VELTRASTOR_DBF_PASSWORD.
// One thread.
#pragma once

#include "db/DBLogonOption.h"

namespace veltrastor {

class TDBFDBLogonOption : public TDBLogonOption {
 public:
  std::string Username;
  std::string Database;  // the folder of the DBF files
  std::string DBFFormat = "dfAuto";
  // A code page name of the engine ("dpCyrillicANSI", ...) or a Windows code page ("1251",
  // "cp866") that every table is read in, for tables whose header names the wrong one (or
  // none); empty: each table's own header decides, then a .cpg file, then the ANSI page of
  // config.ini ([DBF] AnsiCodePage). Stored as CodePage in [SourceDB]; dbf_codepage= on the
  // command line.
  std::string CodePage;

  // "Please choose DBF path." (empty) or "Path " + folder + " not exists.".
  bool Validate() override;
  void LoadFromRegistry(const std::string& name) override;
  void SaveToRegistry(const std::string& name) override;
  void LoadFromParams(const StringList& params) override;
  // " dbf_username=\"..\" dbf_password=\"..\" dbf_database=\"..\" dbf_format=\"..\" dbf_unicode=\"..\""
  // and " dbf_codepage=\"..\"" when a code page is set
  std::string GetCmdLineParams() const override;
  std::string GetDescription() const override;
  void ReadFromConnection(const TDacConnection& connection) override;
  void ApplyToConnection(TDacConnection& connection) override;
  std::string GetDBType() const override { return "DBF"; }

 protected:
  void ReadIniValues(const TMyIniFile& ini, const std::string& section) override;
  void WriteIniValues(TMyIniFile& ini, const std::string& section) override;
};

inline constexpr const char* kDbfPasswordEnv = "VELTRASTOR_DBF_PASSWORD";

// The format names a DBF logon accepts, "dfAuto" first.
const std::vector<std::string>& DBFFormatNames();

}  // namespace veltrastor
