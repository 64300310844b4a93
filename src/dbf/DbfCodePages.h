// DBF code pages: the TDBFCodePage enumeration, the language-driver byte and dBase VII
// driver-name rules that choose a table's code page, and TDBFTextDecoder, which turns text
// in one code page into UTF-8. Layouts and tables: docs/formats/code-pages.md.
// The functions are pure; a TDBFTextDecoder belongs to one table object (one thread).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dbf/DbfValue.h"

namespace veltrastor {

enum class TDBFCodePage : uint8_t {
  dpDefault, dpUnitedStatesOEM, dpGreekDOS437G, dpWesternEuropeanDOS, dpCentralEuropeanDOS,
  dpTurkishDOS, dpPortugueseDOS, dpIcelandicDOS, dpFrenchCanadianDOS, dpNordicDOS,
  dpCyrillicDOS, dpThai, dpJapanese, dpChineseSimplified, dpChineseTraditional, dpKorean,
  dpCentralEuropeanANSI, dpCyrillicANSI, dpWindowsANSILatin1, dpGreekANSI, dpTurkishANSI,
  dpHebrewANSI, dpArabicANSI, dpBalticANSI, dpStandartMacintosh, dpDanishDOS, dpDutchDOS,
  dpDutchDOSInternational, dpFinnishDOS, dpFrenchDOS, dpFrenchDOSInternational, dpGermanDOS,
  dpGermanDOSInternational, dpItalianDOS, dpItalianDOSInternational, dpJapaneseShiftJIS,
  dpSpanishDOSInternational, dpSwedishDOS, dpSwedishDOSInternational, dpNorwegianDOS,
  dpSpanishDOS, dpEnglishDOSGreatBritain, dpEnglishDOSGreatBritainInt, dpEnglishDOSUnitedStates,
  dpFrenchDOSCanada, dpFrenchDOSCanadaInt, dpCzechDOS, dpHungarianDOS, dpPolishDOS,
  dpPortugueseDOSInternational, dpRussianDOS, dpEnglishDOSUnitedStatesInt, dpRomanianDOS,
  dpChineseGBK, dpKoreanANSI, dpChineseBig5, dpThaiANSI, dpWesternEuropeanANSI, dpSpanishANSI,
  dpKamenickyCzechDOS, dpMazoviaPolishDOS, dpGreekDOS, dpSlovenianDOS, dpTurkishOEM,
  dpRussianMacintosh, dpEasternEuropianMacintosh, dpGreekMacintosh,
};
constexpr int kDBFCodePageCount = 67;

// "dpCyrillicANSI" and so on; also the texts the engine's CodePage option accepts.
std::string_view CodePageName(TDBFCodePage value);
// Exact name, or without regard to ASCII case; nullopt when unknown.
std::optional<TDBFCodePage> CodePageFromName(std::string_view name);
// The language-driver byte a new table of this value carries.
uint8_t CodePageDriverByte(TDBFCodePage value);
// The Windows code page of the value (0 for dpDefault).
int CodePageNumber(TDBFCodePage value);
// The language suffix of dBase VII driver names ("RU0"), empty for none.
std::string_view CodePageSuffix(TDBFCodePage value);

// The value a header's language-driver byte selects (not the inverse of CodePageDriverByte:
// 0x03 reads as dpWesternEuropeanANSI). Unknown bytes and 0 select dpDefault.
TDBFCodePage CodePageFromDriverByte(uint8_t driverByte);
// Windows code page named by a dBase VII language-driver name ("DB866RU0" -> 866,
// "DBWINUS0" -> 0); 0 when the name names none.
int CodePageFromDriverName(std::string_view name);
// The dBase VII driver name a new table of this value carries ("DBWINRU0", "DB437US0").
std::string DriverNameForCodePage(TDBFCodePage value);
// Code page named by the text of a ".cpg" side file ("UTF-8", "CP1251", "1252",
// "ANSI 1251", "8859-1"...); 0 when the text names none we know.
int CodePageFromCpgText(std::string_view text);

// Turns text in one Windows code page into UTF-8. Single-byte pages go through a 256-entry
// table with an ASCII fast path; 932, 936, 949 and 950 through iconv; 65001 is checked and
// copied. Bytes that are not valid in the page become U+FFFD.
class TDBFTextDecoder {
 public:
  // Requires: codePage != 0 (resolve "ANSI" before). An unknown page makes Supported() false;
  // such a decoder reads text through `fallbackCodePage` instead.
  explicit TDBFTextDecoder(int codePage, int fallbackCodePage = 1252);
  ~TDBFTextDecoder();
  TDBFTextDecoder(const TDBFTextDecoder&) = delete;
  TDBFTextDecoder& operator=(const TDBFTextDecoder&) = delete;

  int CodePage() const { return codePage_; }
  bool Supported() const { return supported_; }
  // Appends the UTF-8 form of `bytes` to `out`.
  void Append(std::string_view bytes, ByteBuffer& out);

 private:
  int codePage_;
  bool supported_ = true;
  const void* table_ = nullptr;  // single-byte table, or null
  void* iconv_ = nullptr;        // iconv_t for multibyte pages, or null
  bool utf8_ = false;
};

// True when the single-byte or multibyte page can be decoded here.
bool IsCodePageSupported(int codePage);

// The first enumeration value whose Windows code page is `codePage` (1251 ->
// dpCyrillicANSI); dpDefault when none has it.
TDBFCodePage CodePageFromNumber(int codePage);
// A code page as a user writes it: "1251", "cp1251", "windows-1251", "ANSI 1251" or a value
// name ("dpCyrillicANSI"); 0 when the text names none this program can decode.
int CodePageFromText(std::string_view text);
// True for a page that can stand for "ANSI" text: the single-byte Windows, DOS and Mac pages
// and the multibyte CJK pages (932, 936, 949, 950) decoded here; not UTF-8.
bool IsAnsiCodePage(int codePage);

// The "ANSI" page of tables whose header names none (no language-driver byte, no dBase VII
// driver name) and that have no ".cpg" file: 1252 unless config.ini says otherwise. Process-wide,
// set once at start-up; TDBFReadOptions start from it.
int DefaultAnsiCodePage();
void SetDefaultAnsiCodePage(int codePage);
// Reads [DBF] AnsiCodePage from the ini file at `configIniPath`: the page, or 1252 when the file,
// section or key is absent. A value that is no ANSI page (IsAnsiCodePage) gives 1252 and says
// why in `problem`; otherwise `problem` is emptied.
int AnsiCodePageFromConfig(const std::string& configIniPath, std::string& problem);

}  // namespace veltrastor
