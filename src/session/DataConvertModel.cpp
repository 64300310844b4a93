#include "session/DataConvertModel.h"

#include "platform/MyIniFile.h"
#include "platform/Text.h"

namespace veltrastor {

std::string TDataConvertModel::Describe() const { return "DataConvertModel class " + ClassName(); }

void TDataConvertModel::SaveToFile(const std::string& fileName, const std::string& section) const {
  TMyIniFile ini(fileName);
  ini.SetAutoFlush(false);
  SaveToIni(ini, section);
  ini.UpdateFile();
}

void TDataConvertModel::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(fileName);
  LoadFromIni(ini, section);
}

std::string EncodeLineBreaks(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += "{<br>}";
      ++i;
    } else if (c == '\n') {
      out += "{<lf>}";
    } else if (c == '\r') {
      out += "{<cr>}";
    } else {
      out += c;
    }
  }
  return out;
}

std::string DecodeLineBreaks(const std::string& text) {
  return ReplaceAll(ReplaceAll(ReplaceAll(text, "{<br>}", "\r\n"), "{<lf>}", "\n"), "{<cr>}", "\r");
}

}  // namespace veltrastor
