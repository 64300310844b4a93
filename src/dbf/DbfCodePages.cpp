// Code-page tables and decoders; see docs/formats/code-pages.md for the mappings.
#include "dbf/DbfCodePages.h"

#include <iconv.h>

#include <array>
#include <bit>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "platform/MyIniFile.h"

namespace veltrastor {
namespace {

// One table entry: the UTF-8 length, then up to three UTF-8 bytes. It is exactly four bytes so
// that Append can load it as one 32-bit word.
struct Utf8Entry {
  uint8_t len;
  uint8_t bytes[3];
};
static_assert(sizeof(Utf8Entry) == 4);
// Ties a code page number to its table, which Append indexes by byte value 0..255.
struct SingleBytePage {
  int codePage;
  const Utf8Entry* table;
};
#include "dbf/CodePageTables.inc"

// One row per TDBFCodePage value, in enumeration order. It holds the value's name, its driver
// byte, its code page number and the suffix DriverNameForCodePage appends.
struct CodePageInfo {
  std::string_view name;
  uint8_t driverByte;
  int codePage;
  std::string_view suffix;
};

// In the enumeration's order.
constexpr std::array<CodePageInfo, kDBFCodePageCount> kInfo = {{
    {"dpDefault", 0x00, 0, ""},
    {"dpUnitedStatesOEM", 0x01, 437, "US0"},
    {"dpGreekDOS437G", 0x6A, 737, "GR0"},
    {"dpWesternEuropeanDOS", 0x02, 850, "UK0"},
    {"dpCentralEuropeanDOS", 0x64, 852, "CZ0"},
    {"dpTurkishDOS", 0x6B, 857, "TR0"},
    {"dpPortugueseDOS", 0x24, 860, "PT0"},
    {"dpIcelandicDOS", 0x67, 861, "IC0"},
    {"dpFrenchCanadianDOS", 0x6C, 863, ""},
    {"dpNordicDOS", 0x66, 865, "NO"},
    {"dpCyrillicDOS", 0x65, 866, "RU0"},
    {"dpThai", 0x7C, 874, "TH0"},
    {"dpJapanese", 0x7B, 932, "JP0"},
    {"dpChineseSimplified", 0x7A, 936, "CS0"},
    {"dpChineseTraditional", 0x78, 950, "CH0"},
    {"dpKorean", 0x79, 949, "KO0"},
    {"dpCentralEuropeanANSI", 0xC8, 1250, "CZ0"},
    {"dpCyrillicANSI", 0xC9, 1251, "RU0"},
    {"dpWindowsANSILatin1", 0x03, 1252, "UK0"},
    {"dpGreekANSI", 0xCB, 1253, "GR0"},
    {"dpTurkishANSI", 0xCA, 1254, "TR0"},
    {"dpHebrewANSI", 0x7D, 1255, "REW"},
    {"dpArabicANSI", 0x7E, 1256, "AR0"},
    {"dpBalticANSI", 0xCC, 1257, ""},
    {"dpStandartMacintosh", 0x04, 10000, "UK0"},
    {"dpDanishDOS", 0x08, 865, "DA0"},
    {"dpDutchDOS", 0x09, 437, "NL0"},
    {"dpDutchDOSInternational", 0x0A, 850, "NL0"},
    {"dpFinnishDOS", 0x0B, 437, "FI0"},
    {"dpFrenchDOS", 0x0D, 437, "FR0"},
    {"dpFrenchDOSInternational", 0x0E, 850, "FR0"},
    {"dpGermanDOS", 0x0F, 437, "DE0"},
    {"dpGermanDOSInternational", 0x10, 850, "DE0"},
    {"dpItalianDOS", 0x11, 437, "IT0"},
    {"dpItalianDOSInternational", 0x12, 850, "IT1"},
    {"dpJapaneseShiftJIS", 0x13, 932, "JP0"},
    {"dpSpanishDOSInternational", 0x14, 850, "ES0"},
    {"dpSwedishDOS", 0x15, 437, "SV0"},
    {"dpSwedishDOSInternational", 0x16, 850, "SV1"},
    {"dpNorwegianDOS", 0x17, 865, "NO0"},
    {"dpSpanishDOS", 0x18, 437, "ES1"},
    {"dpEnglishDOSGreatBritain", 0x19, 437, "UK0"},
    {"dpEnglishDOSGreatBritainInt", 0x1A, 850, "UK0"},
    {"dpEnglishDOSUnitedStates", 0x1B, 437, "US0"},
    {"dpFrenchDOSCanada", 0x1C, 863, "CF1"},
    {"dpFrenchDOSCanadaInt", 0x1D, 850, "CF1"},
    {"dpCzechDOS", 0x1F, 852, "CZ0"},
    {"dpHungarianDOS", 0x22, 852, "HDC"},
    {"dpPolishDOS", 0x23, 852, "PO0"},
    {"dpPortugueseDOSInternational", 0x25, 850, "PT0"},
    {"dpRussianDOS", 0x26, 866, "RU0"},
    {"dpEnglishDOSUnitedStatesInt", 0x37, 850, "US0"},
    {"dpRomanianDOS", 0x40, 852, ""},
    {"dpChineseGBK", 0x4D, 936, "CN0"},
    {"dpKoreanANSI", 0x4E, 949, "KO0"},
    {"dpChineseBig5", 0x4F, 950, "TW0"},
    {"dpThaiANSI", 0x50, 874, "TH0"},
    {"dpWesternEuropeanANSI", 0x58, 1252, "WE0"},
    {"dpSpanishANSI", 0x59, 1252, "ES0"},
    {"dpKamenickyCzechDOS", 0x68, 895, "CZ0"},
    {"dpMazoviaPolishDOS", 0x69, 620, "PO1"},
    {"dpGreekDOS", 0x86, 737, "GR0"},
    {"dpSlovenianDOS", 0x87, 852, "SL0"},
    {"dpTurkishOEM", 0x88, 857, "TR0"},
    {"dpRussianMacintosh", 0x96, 10007, "RU0"},
    {"dpEasternEuropianMacintosh", 0x97, 10029, "CZ0"},
    {"dpGreekMacintosh", 0x98, 10006, "GR0"},
}};

// Bytes as read: every byte the Byte column names, except where two values share a byte.
std::array<TDBFCodePage, 256> BuildReadMap() {
  // Bytes named by no row stay 0, which is dpDefault. Every other row's byte maps back to its own
  // value, except 0x03 and 0x6A. Those read as dpWesternEuropeanANSI and dpGreekDOS, which keep
  // the same code pages, 1252 and 737.
  std::array<TDBFCodePage, 256> map{};
  for (size_t i = 1; i < kInfo.size(); ++i) {
    auto value = static_cast<TDBFCodePage>(i);
    if (value == TDBFCodePage::dpWindowsANSILatin1 || value == TDBFCodePage::dpGreekDOS437G)
      continue;  // 0x03 and 0x6A read as other values, below
    map[kInfo[i].driverByte] = value;
  }
  map[0x03] = TDBFCodePage::dpWesternEuropeanANSI;
  map[0x6A] = TDBFCodePage::dpGreekDOS;
  return map;
}
// Built once, during static initialisation.
const std::array<TDBFCodePage, 256> kReadMap = BuildReadMap();

// Linear search over kSingleBytePages. nullptr means the number has no single-byte table.
const Utf8Entry* FindSingleBytePage(int codePage) {
  for (const auto& page : kSingleBytePages)
    if (page.codePage == codePage) return page.table;
  return nullptr;
}

// The multibyte pages decoded through iconv. nullptr tells IsCodePageSupported the page is not one
// of them.
const char* IconvName(int codePage) {
  switch (codePage) {
    case 932: return "CP932";
    case 936: return "CP936";
    case 949: return "CP949";
    case 950: return "CP950";
    default: return nullptr;
  }
}

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool StartsNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (AsciiUpper(s[i]) != AsciiUpper(prefix[i])) return false;
  return true;
}

// The whole text must be the digits of a non-negative int. Empty text, a minus sign, trailing
// characters or overflow give 0, which callers treat as no code page.
int ParseWholeNumber(std::string_view s) {
  int value = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || p != s.data() + s.size() || value < 0) return 0;
  return value;
}

// U+FFFD in UTF-8, appended for each byte that cannot be decoded.
void AppendReplacement(ByteBuffer& out) { out.Append("\xEF\xBF\xBD", 3); }

}  // namespace

std::string_view CodePageName(TDBFCodePage value) {
  auto i = static_cast<size_t>(value);
  // An out-of-range value gives dpDefault's name.
  return i < kInfo.size() ? kInfo[i].name : kInfo[0].name;
}

// Whole-name match ignoring ASCII case: equal sizes plus a prefix test. So "DPCYRILLICDOS"
// matches, but "dpCyrillic" does not.
std::optional<TDBFCodePage> CodePageFromName(std::string_view name) {
  for (size_t i = 0; i < kInfo.size(); ++i)
    if (kInfo[i].name.size() == name.size() && StartsNoCase(kInfo[i].name, name))
      return static_cast<TDBFCodePage>(i);
  return std::nullopt;
}

uint8_t CodePageDriverByte(TDBFCodePage value) {
  // The modulo keeps an out-of-range value inside the table; for example, kDBFCodePageCount reads
  // row 0.
  return kInfo[static_cast<size_t>(value) % kInfo.size()].driverByte;
}
int CodePageNumber(TDBFCodePage value) {
  return kInfo[static_cast<size_t>(value) % kInfo.size()].codePage;
}
std::string_view CodePageSuffix(TDBFCodePage value) {
  return kInfo[static_cast<size_t>(value) % kInfo.size()].suffix;
}

TDBFCodePage CodePageFromDriverByte(uint8_t driverByte) { return kReadMap[driverByte]; }

// Cut at the first zero byte. "DBWIN" followed by a number gives that number, so DBWIN1251 gives
// 1251. Otherwise the digits right after "DB" are read, so DB866RU0 gives 866. DBWINRU0 gives 0,
// and so do names under three characters or not starting with DB.
int CodePageFromDriverName(std::string_view name) {
  auto zero = name.find('\0');
  if (zero != std::string_view::npos) name = name.substr(0, zero);
  if (name.size() < 3 || !StartsNoCase(name, "DB")) return 0;
  std::string_view rest = name.substr(2);
  if (StartsNoCase(rest, "WIN")) return ParseWholeNumber(rest.substr(3));
  size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  return ParseWholeNumber(rest.substr(0, digits));
}

// Windows pages 1250–1257 put "WIN" where the number would go. Examples: dpCyrillicANSI gives
// DBWINRU0, dpCyrillicDOS gives DB866RU0, and dpBalticANSI gives DBWIN because its suffix is
// empty.
std::string DriverNameForCodePage(TDBFCodePage value) {
  if (value == TDBFCodePage::dpDefault) return "DBWINUS0";
  int cp = CodePageNumber(value);
  std::string name = "DB";
  name += (cp >= 1250 && cp <= 1257) ? std::string("WIN") : std::to_string(cp);
  name += CodePageSuffix(value);
  return name;
}

// Trims control characters and blanks, drops '-', '_' and ' ', and upper-cases the rest. Next it
// checks the UTF-8 and Latin-1 spellings. Otherwise it removes the first matching prefix and reads
// the number. Examples: " windows-1251 " becomes WINDOWS1251 and gives 1251; "utf_8" gives 65001.
int CodePageFromCpgText(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  if (text.empty()) return 0;
  std::string upper;
  for (char c : text)
    if (c != '-' && c != '_' && c != ' ') upper += AsciiUpper(c);
  if (upper == "UTF8") return 65001;
  if (upper == "88591" || upper == "ISO88591" || upper == "LATIN1") return 28591;
  for (std::string_view prefix : {"ANSI", "WINDOWS", "CP", "OEM", "LDID"}) {
    if (StartsNoCase(upper, prefix)) {
      upper.erase(0, prefix.size());
      break;
    }
  }
  // A number with no decoder gives 0. The Latin-1 spellings above return 28591 without this check.
  int cp = ParseWholeNumber(upper);
  return IsCodePageSupported(cp) ? cp : 0;
}

// Supported means a decoder exists: UTF-8, a single-byte table or an iconv name.
bool IsCodePageSupported(int codePage) {
  return codePage == 65001 || FindSingleBytePage(codePage) != nullptr ||
         IconvName(codePage) != nullptr;
}

// Returns the first value with that page, skipping dpDefault. So 437 gives dpUnitedStatesOEM, not
// the later rows that share 437. An unknown number gives dpDefault.
TDBFCodePage CodePageFromNumber(int codePage) {
  for (int i = 1; i < kDBFCodePageCount; ++i)
    if (CodePageNumber(static_cast<TDBFCodePage>(i)) == codePage) return static_cast<TDBFCodePage>(i);
  return TDBFCodePage::dpDefault;
}

// Accepts an enumeration name (dpCyrillicDOS gives 866) or code page text. The name dpDefault, or
// any name that is not an enumeration value, goes to CodePageFromCpgText.
int CodePageFromText(std::string_view text) {
  if (auto value = CodePageFromName(text); value && *value != TDBFCodePage::dpDefault) {
    const int cp = CodePageNumber(*value);
    return IsCodePageSupported(cp) ? cp : 0;
  }
  return CodePageFromCpgText(text);
}

// Any supported page except UTF-8 counts, including the multibyte iconv pages.
bool IsAnsiCodePage(int codePage) {
  return codePage != 65001 && IsCodePageSupported(codePage);
}

namespace {
// A process-wide default, atomic so one thread may set it while others read it. Relaxed order
// suffices for a lone value.
std::atomic<int>& AnsiPage() {
  static std::atomic<int> page{1252};
  return page;
}
}  // namespace

int DefaultAnsiCodePage() { return AnsiPage().load(std::memory_order_relaxed); }
void SetDefaultAnsiCodePage(int codePage) {
  // A page that IsAnsiCodePage rejects falls back to 1252.
  AnsiPage().store(IsAnsiCodePage(codePage) ? codePage : 1252, std::memory_order_relaxed);
}

// problem is cleared first so callers can test it. A missing or blank value gives 1252 with no
// problem. An unusable value gives 1252 and a message.
int AnsiCodePageFromConfig(const std::string& configIniPath, std::string& problem) {
  problem.clear();
  TMyIniFile ini(configIniPath);
  const std::string text = ini.ReadString("DBF", "AnsiCodePage", "");
  if (text.find_first_not_of(" \t") == std::string::npos) return 1252;
  const int cp = CodePageFromText(text);
  if (!IsAnsiCodePage(cp)) {
    problem = "[DBF] AnsiCodePage=" + text + " in " + configIniPath +
              " is no code page this program reads DBF text in; code page 1252 is used";
    return 1252;
  }
  return cp;
}

// codePage_ keeps the requested number even when another page is used. The decoder is chosen in
// this order: UTF-8, a single-byte table, an iconv converter. If iconv cannot open, it uses the
// 1252 table and sets supported_ to false.
TDBFTextDecoder::TDBFTextDecoder(int codePage, int fallbackCodePage) : codePage_(codePage) {
  if (!IsCodePageSupported(codePage)) {
    supported_ = false;
    codePage = IsCodePageSupported(fallbackCodePage) ? fallbackCodePage : 1252;
  }
  if (codePage == 65001) {
    utf8_ = true;
  } else if (const Utf8Entry* table = FindSingleBytePage(codePage)) {
    table_ = table;
  } else {
    iconv_t cd = iconv_open("UTF-8", IconvName(codePage));
    if (cd == reinterpret_cast<iconv_t>(-1)) {
      supported_ = false;
      table_ = FindSingleBytePage(1252);
    } else {
      iconv_ = cd;
    }
  }
}

// Only the iconv case holds a resource to release.
TDBFTextDecoder::~TDBFTextDecoder() {
  if (iconv_) iconv_close(static_cast<iconv_t>(iconv_));
}

void TDBFTextDecoder::Append(std::string_view bytes, ByteBuffer& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  if (table_) {
    // Single-byte pages: ASCII eight bytes at a time, copied as they are (every page here is
    // ASCII-compatible in 0x00..0x7F); other bytes through the table, all three bytes of an
    // entry written (the next entry overwrites the unused ones) without a branch on its length.
    const auto* table = static_cast<const Utf8Entry*>(table_);
    char* dst = out.Reserve(n * 3 + 1);  // + 1: an entry is stored as four bytes
    char* const start = dst;
    auto one = [&](unsigned char c) {
      const Utf8Entry& e = table[c];
      if constexpr (std::endian::native == std::endian::little) {
        // The entry as one word (the length in its low byte): one store of its bytes.
        uint32_t word;
        std::memcpy(&word, &e, 4);
        // Shifting out the low length byte leaves the UTF-8 bytes in order, followed by a zero
        // byte. For a 2-byte entry dst moves by 2, and the next store overwrites the extra bytes.
        const uint32_t bytes = word >> 8;
        std::memcpy(dst, &bytes, 4);
        dst += word & 0xFF;
      } else {
        dst[0] = static_cast<char>(e.bytes[0]);
        dst[1] = static_cast<char>(e.bytes[1]);
        dst[2] = static_cast<char>(e.bytes[2]);
        dst += e.len;
      }
    };
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      uint64_t word;
      std::memcpy(&word, p + i, 8);
      // No high bit in any of the eight bytes means pure ASCII, copied with one store.
      if ((word & 0x8080808080808080ULL) == 0) {
        std::memcpy(dst, &word, 8);
        dst += 8;
      } else {
        for (size_t k = 0; k < 8; ++k) one(p[i + k]);
      }
    }
    for (; i < n; ++i) one(p[i]);
    // Commits only the bytes written (dst - start), not the reserved size.
    out.Grow(static_cast<size_t>(dst - start));
    return;
  }
  // ASCII fast path: copy the leading run of 7-bit bytes as it is.
  size_t i = 0;
  while (i + 8 <= n) {
    uint64_t word;
    std::memcpy(&word, p + i, 8);
    if (word & 0x8080808080808080ULL) break;
    i += 8;
  }
  while (i < n && p[i] < 0x80) ++i;
  out.Append(bytes.data(), i);
  if (i == n) return;

  if (utf8_) {
    // Valid sequences are copied; each invalid byte becomes U+FFFD.
    while (i < n) {
      unsigned char c = p[i];
      // The sequence length comes from the lead byte: 110xxxxx gives 2, 1110xxxx gives 3, 11110xxx
      // gives 4. A stray continuation byte, or 0xF8 and above, gives 0, which is invalid.
      size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
      bool ok = len > 0 && i + len <= n;
      for (size_t k = 1; ok && k < len; ++k) ok = (p[i + k] & 0xC0) == 0x80;
      if (ok && len >= 2) {
        // Rejects overlong forms, values above 0x10FFFF and surrogates. For example, C0 80 decodes
        // to 0, which is below 0x80, so it is replaced. The 80 byte is then replaced too, giving
        // two U+FFFD.
        uint32_t cp = c & (0xFF >> (len + 1));
        for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (p[i + k] & 0x3F);
        static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        ok = cp >= kMin[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
      }
      if (ok) {
        out.Append(p + i, len);
        i += len;
      } else {
        AppendReplacement(out);
        ++i;
      }
    }
    return;
  }
  // Multibyte pages through iconv; an invalid or cut sequence becomes U+FFFD, one byte at a time.
  auto cd = static_cast<iconv_t>(iconv_);
  // Resets the converter's shift state so nothing from an earlier call carries over.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(bytes.data()) + i;
  size_t inLeft = n - i;
  while (inLeft > 0) {
    // Reserves room for four output bytes per input byte plus slack. E2BIG only means this room
    // filled up, so the loop reserves again and resumes where iconv stopped.
    size_t room = inLeft * 4 + 8;
    char* dst = out.Reserve(room);
    char* dstStart = dst;
    size_t outLeft = room;
    size_t rc = iconv(cd, &in, &inLeft, &dst, &outLeft);
    // Commits what iconv wrote before looking at rc, so bytes converted before an error are kept.
    out.Grow(static_cast<size_t>(dst - dstStart));
    if (rc == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      AppendReplacement(out);  // EILSEQ or EINVAL: skip one byte
      ++in;
      --inLeft;
      // Resets the state after skipping the bad byte, before converting the next one.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
}

}  // namespace veltrastor
