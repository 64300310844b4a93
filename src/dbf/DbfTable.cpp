// DBF table reading; byte layouts in docs/formats/dbf-table.md, memo layouts in
// docs/formats/dbf-memo.md, code pages in docs/formats/code-pages.md.
#include "dbf/DbfTable.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dbf/DbfTableWriter.h"
#include "platform/DateTime.h"
#include "platform/Errors.h"

namespace veltrastor {

enum class TDBFDBase::Decoder : uint8_t {
  kChar, kVarChar, kVarBinary, kNumber, kDate, kLogical,
  kMemoDecimal,   // reference as ten ASCII digits
  kMemoBinary4,   // reference as a 32-bit block number (Visual FoxPro, length 4)
  kMemoHiPerSix,  // 10-byte reference: marker 1, length, block
  kVfpDouble, kVfpInteger, kCurrency, kVfpDateTime,
  kDb7Integer, kDb7AutoInc, kDb7Double, kDb7Timestamp,
  kNullFlags,
  kBadDouble,     // an O field that is not 8 bytes long (dBase IV/V): no value can be read
};

namespace {

constexpr int32_t kMinDays = -693'593;   // 0001-01-01
constexpr int32_t kMaxDays = 2'958'465;  // 9999-12-31

uint16_t Le16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Le32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint32_t Be32(const unsigned char* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
uint64_t Le64(const unsigned char* p) { return uint64_t(Le32(p)) | uint64_t(Le32(p + 4)) << 32; }
uint64_t Be64(const unsigned char* p) { return uint64_t(Be32(p)) << 32 | uint64_t(Be32(p + 4)); }

bool IsBlank(unsigned char c) { return c <= ' '; }

// Whole values written at once (every member: a reused value keeps nothing of an earlier one).
[[gnu::always_inline]] inline void PutView(TDBFValue& v, TDBFValueKind kind, const unsigned char* p, size_t n) {
  v = TDBFValue{};
  v.kind = kind;
  v.text = std::string_view(reinterpret_cast<const char*>(p), n);
}
[[gnu::always_inline]] inline void PutInteger(TDBFValue& v, TDBFValueKind kind, int64_t integer) {
  v = TDBFValue{};
  v.kind = kind;
  v.integer = integer;
}
// Decimal text that is already canonical, with the same number times 10^scale.
[[gnu::always_inline]] inline void PutScaled(TDBFValue& v, const unsigned char* p, size_t n, uint32_t scale,
                                             int64_t integer) {
  PutView(v, TDBFValueKind::kDecimal, p, n);
  v.scaled = true;
  v.scale = static_cast<uint8_t>(scale);
  v.integer = integer;
}

// Zeroed bytes after the last record of the read buffer: the decoders load 16 bytes at a time.
constexpr size_t kReadSlack = 16;
constexpr uint64_t kBlanks8 = 0x2020202020202020ull;
constexpr uint64_t kHighBits8 = 0x8080808080808080ull;

[[gnu::always_inline]] inline uint64_t Load8(const unsigned char* p) {
  uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

constexpr uint64_t kPow10u[] = {1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull,
                                10000000ull, 100000000ull, 1000000000ull, 10000000000ull,
                                100000000000ull, 1000000000000ull, 10000000000000ull,
                                100000000000000ull, 1000000000000000ull, 10000000000000000ull,
                                100000000000000000ull, 1000000000000000000ull};

// What the byte of an L field means: true (T t Y y), false (F f N n), not set (blank, "?",
// zero byte), or not a logical value.
enum : uint8_t { kNotLogical, kLogicalTrue, kLogicalFalse, kLogicalUnset };
constexpr auto kLogicalMeaning = [] {
  std::array<uint8_t, 256> t{};
  for (unsigned char c : {'T', 't', 'Y', 'y'}) t[c] = kLogicalTrue;
  for (unsigned char c : {'F', 'f', 'N', 'n'}) t[c] = kLogicalFalse;
  for (unsigned char c : {' ', '?', '\0'}) t[c] = kLogicalUnset;
  return t;
}();

// The helpers below load 8 or 16 bytes at a time and may read up to 15 bytes past the end
// of a field: still inside the record buffer, which has that much room after its last record.

bool IsAscii(const unsigned char* p, uint32_t n) {
  if (n < 8) return n == 0 || (Load8(p) & kHighBits8 & (~0ull >> (64 - 8 * n))) == 0;
  uint64_t any = Load8(p + n - 8);
  for (uint32_t i = 0; i + 8 <= n; i += 8) any |= Load8(p + i);
  return (any & kHighBits8) == 0;
}

// The low `n` (0..64) bits set.
[[gnu::always_inline]] inline uint64_t LowBits(uint32_t n) { return n >= 64 ? ~0ull : (1ull << n) - 1; }

// Masks of the `len` (1..64) bytes at `p`, bit i for byte i: bytes above ' ' (what trailing-blank
// trimming keeps: 0x00..0x20 go) and bytes with the high bit set (not ASCII). Loads 16 bytes at
// a time, so may read up to 15 bytes past the field.
[[gnu::always_inline]] inline void TextMasks(const unsigned char* p, uint32_t len, uint64_t& kept,
                                             uint64_t& high) {
  uint64_t k = 0, h = 0;
#if defined(__SSE2__)
  const __m128i blank = _mm_set1_epi8(' ');
  for (uint32_t i = 0; i < len; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const auto hi = static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(v)));
    // Signed compare: 0x21..0x7F; the bytes from 0x80 up are the high ones.
    const auto above = static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpgt_epi8(v, blank))));
    k |= (above | hi) << i;
    h |= hi << i;
  }
#else
  for (uint32_t i = 0; i < len; ++i) {
    k |= uint64_t(p[i] > ' ') << i;
    h |= uint64_t(p[i] >= 0x80) << i;
  }
#endif
  const uint64_t in = LowBits(len);
  kept = k & in;
  high = h & in;
}

// Masks (bit i for byte i) of the 16 bytes at `p`: spaces and ASCII digits.
[[gnu::always_inline]] inline void SpaceDigitMasks16(const unsigned char* p, uint32_t& spaces, uint32_t& digits) {
#if defined(__SSE2__)
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i digit =
      _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
  spaces = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(' '))));
  digits = static_cast<uint32_t>(_mm_movemask_epi8(digit));
#else
  spaces = digits = 0;
  for (uint32_t i = 0; i < 16; ++i) {
    spaces |= uint32_t(p[i] == ' ') << i;
    digits |= uint32_t(p[i] >= '0' && p[i] <= '9') << i;
  }
#endif
}

// The same for the kWidth (16 or 32) bytes at `p`.
template <uint32_t kWidth>
[[gnu::always_inline]] inline void SpaceDigitMasks(const unsigned char* p, uint32_t& spaces, uint32_t& digits) {
  SpaceDigitMasks16(p, spaces, digits);
  if constexpr (kWidth == 32) {
    uint32_t spaces2, digits2;
    SpaceDigitMasks16(p + 16, spaces2, digits2);
    spaces |= spaces2 << 16;
    digits |= digits2 << 16;
  }
}

// The start of a right-aligned number in a field of up to kWidth (16 or 32) bytes whose bytes
// are the bits of `in`: masks of its spaces and digits, the first byte that is not a space
// (`b`, the field's length when all are), whether that is a minus, and the first digit's place.
struct TNumberStart {
  uint32_t spaces, digits, b, ds;
  bool neg;
};
template <uint32_t kWidth>
[[gnu::always_inline]] inline TNumberStart ScanNumber(const unsigned char* p, uint32_t in) {
  TNumberStart s;
  SpaceDigitMasks<kWidth>(p, s.spaces, s.digits);
  s.digits &= in;
  const uint32_t clear = (~s.spaces & in) | ~in;
  s.b = static_cast<uint32_t>(__builtin_ctzll(uint64_t(clear) | uint64_t(1) << 32));  // 32: all spaces
  s.neg = p[s.b] == '-';  // at most the byte after the field
  s.ds = s.b + s.neg;
  return s;
}

// Index (0..8) of the first byte of `w` (in memory order) that is not '0'..'9'.
[[gnu::always_inline]] inline uint32_t FirstNonDigit(uint64_t w) {
  const uint64_t bad = (w | (w - 0x3030303030303030ull) | (w + 0x4646464646464646ull)) & kHighBits8;
  return bad ? static_cast<uint32_t>(std::countr_zero(bad)) / 8 : 8;
}

// The number whose eight decimal digits (values 0..9, most significant first in memory) are
// the bytes of `d`.
[[gnu::always_inline]] inline uint64_t Parse8(uint64_t d) {
  d = (d * 10 + (d >> 8)) & 0x00FF00FF00FF00FFull;
  d = (d * 100 + (d >> 16)) & 0x0000FFFF0000FFFFull;
  return (d * 10000 + (d >> 32)) & 0xFFFFFFFFull;
}

// The first `k` (1..8) digits of the ASCII word `w`.
[[gnu::always_inline]] inline uint64_t ParseDigits(uint64_t w, uint32_t k) {
  return Parse8((w - 0x3030303030303030ull) << (64 - 8 * k));
}

// kLowBits32[n]: the low n (0..32) bits set.
constexpr auto kLowBits32 = [] {
  std::array<uint32_t, 33> t{};
  for (unsigned n = 1; n <= 32; ++n) t[n] = n == 32 ? ~0u : (1u << n) - 1;
  return t;
}();
// kLastBytes[n]: the last n (0..8) bytes of a word loaded from memory set.
constexpr auto kLastBytes = [] {
  std::array<uint64_t, 9> t{};
  for (unsigned n = 1; n <= 8; ++n) t[n] = ~0ull << (8 * (8 - n));
  return t;
}();
constexpr uint64_t kZeros8 = 0x3030303030303030ull;

// The number whose digits are the last n (1..8) bytes of the ASCII word `w` (digits there).
[[gnu::always_inline]] inline uint64_t ParseLastDigits(uint64_t w, uint32_t n) {
  const uint64_t keep = kLastBytes[n];
  return Parse8(((w & keep) | (kZeros8 & ~keep)) - kZeros8);
}

// The number of the n (1..16) ASCII digits at `q`.
[[gnu::always_inline]] inline uint64_t ParseUpTo16(const unsigned char* q, uint32_t n) {
  if (n <= 8) return ParseDigits(Load8(q), n);
  return Parse8(Load8(q) - kZeros8) * kPow10u[n - 8] + ParseDigits(Load8(q + 8), n - 8);
}

// The run of ASCII digits at `q`, not past `e` (q < e): its value and its length, or a length
// of 17 when the run is longer than 16 digits.
[[gnu::always_inline]] inline uint64_t DigitRun(const unsigned char* q, const unsigned char* e,
                                                uint32_t& count) {
  const auto room = static_cast<size_t>(e - q);
  uint64_t w = Load8(q);
  uint32_t k = std::min<size_t>(FirstNonDigit(w), room);
  if (k < 8) {
    count = k;
    return k ? ParseDigits(w, k) : 0;
  }
  const uint64_t high = ParseDigits(w, 8);
  if (room == 8) {
    count = 8;
    return high;
  }
  w = Load8(q + 8);
  k = std::min<size_t>(FirstNonDigit(w), room - 8);
  if (k == 8 && room > 16 && static_cast<unsigned>(q[16] - '0') < 10) {
    count = 17;
    return 0;
  }
  count = 8 + k;
  return k ? high * kPow10u[k] + ParseDigits(w, k) : high;
}


// Day number (DateTime's epoch) of a valid date of years 1..9999.
constexpr int32_t DayNumberByFormula(unsigned y, unsigned m, unsigned d) {
  y -= m <= 2;
  const unsigned era = y / 400;
  const unsigned yoe = y - era * 400;
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<int32_t>(era * 146097 + doe) - 719468 + kUnixEpochDays;
}

// The day number of January 1 of every year 0..9999 (year 0 unused), times 2, plus 1 for a
// leap year: a date then costs a look-up and two additions.
constexpr auto kYearStarts = [] {
  std::array<int32_t, 10000> starts{};
  for (unsigned y = 1; y < 10000; ++y) {
    const bool leap = y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
    starts[y] = DayNumberByFormula(y, 1, 1) * 2 + leap;
  }
  return starts;
}();
// Days of the year before the first of month 1..12, less one, in a common year [0] and a leap
// year [1]: the day of the year of d.m. is the entry plus d.
constexpr int16_t kDaysBeforeMonth[2][13] = {
    {0, -1, 30, 58, 89, 119, 150, 180, 211, 242, 272, 303, 333},
    {0, -1, 30, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
};

[[gnu::always_inline]] inline int32_t DayNumber(unsigned y, unsigned m, unsigned d) {
  const int32_t start = kYearStarts[y];
  return (start >> 1) + kDaysBeforeMonth[start & 1][m] + static_cast<int32_t>(d);
}
static_assert(DayNumberByFormula(1, 1, 1) == -693'593 && DayNumberByFormula(9999, 12, 31) == 2'958'465);

bool AllBlank(const unsigned char* p, uint32_t len) {
  for (uint32_t i = 0; i < len; ++i)
    if (!IsBlank(p[i])) return false;
  return true;
}

std::string CaseName(std::string name, TDBFIdentifierCase c) {
  for (char& ch : name) {
    if (c == TDBFIdentifierCase::icLower && ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
    if (c == TDBFIdentifierCase::icUpper && ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
  }
  return name;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// A type byte as messages show it: a printable letter as it is ("C" when `quoted`), any other
// byte as its code (0x00).
std::string LetterText(char letter, bool quoted = true) {
  const auto c = static_cast<unsigned char>(letter);
  if (c > ' ' && c < 0x7F) return quoted ? "\"" + std::string(1, letter) + "\"" : std::string(1, letter);
  static const char* kDigits = "0123456789ABCDEF";
  return std::string("0x") + kDigits[c >> 4] + kDigits[c & 15];
}

// Bytes of a field as a message shows them: printable ASCII as it is, other bytes as \xNN.
std::string BytesText(const unsigned char* p, uint32_t n) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string out = "\"";
  for (uint32_t i = 0; i < n; ++i) {
    if (p[i] >= ' ' && p[i] < 0x7F && p[i] != '"' && p[i] != '\\') {
      out += static_cast<char>(p[i]);
    } else {
      out += "\\x";
      out += kDigits[p[i] >> 4];
      out += kDigits[p[i] & 15];
    }
  }
  return out + "\"";
}

// The format the version byte names by itself; dfAuto for the dBase III group (0x03, 0x83,
// ...) and unknown bytes, where the field letters decide.
TDBFFormat FormatFromVersion(uint8_t v) {
  if (v == 0xE5) return TDBFFormat::dfHiPerSix;
  if ((v & 0x7F) == 0x75) return TDBFFormat::dfFoxPro2;
  if ((v & 0xF0) == 0x30) return TDBFFormat::dfVisualFoxPro;
  if ((v & 0x07) == 4) return TDBFFormat::dfdBaseVII;
  if ((v & 0x08) != 0) return TDBFFormat::dfdBaseV;
  return TDBFFormat::dfAuto;
}

// Candidate format of one field letter in a table whose version byte is ambiguous. A byte that
// is no field type of any format names none (dfAuto): the descriptor check then refuses it
// in the format the version byte names.
TDBFFormat FormatFromLetter(char letter) {
  switch (letter) {
    case 'C': case 'D': case 'L': case 'M': case 'N': return TDBFFormat::dfdBaseIII;
    case 'F': case 'G': case 'B': case 'O': return TDBFFormat::dfdBaseV;
    case '+': case 'I': case '@': case 'T': case 'Y': case 'V': case 'Q': case 'W': case '0': case 'P':
      return TDBFFormat::dfVisualFoxPro;
    default: return TDBFFormat::dfAuto;
  }
}

}  // namespace

std::string_view DBFFormatName(TDBFFormat format) {
  static constexpr std::string_view kNames[] = {
      "dfAuto",      "dfdBaseIII",     "dfdBaseIV",  "dfdBaseV",   "dfdBaseVII",
      "dfFoxPro2",   "dfVisualFoxPro", "dfHiPerSix", "dfCodebase", "dfClipper"};
  auto i = static_cast<size_t>(format);
  return i < std::size(kNames) ? kNames[i] : "dfAuto";
}

// ---------------------------------------------------------------------------------------
// Per-format rules

bool TDBFDBase::IsTypeAllowed(char letter) const {
  return std::strchr("CDLMN", letter) != nullptr && letter != 0;
}
bool TDBFDBaseIV::IsTypeAllowed(char letter) const {
  return letter != 0 && std::strchr("CDLMNBFGO", letter) != nullptr;
}
bool TDBFDBaseVII::IsTypeAllowed(char letter) const {
  return letter != 0 && std::strchr("CDLMN+@BFGIO", letter) != nullptr;
}
// FoxPro 2 knows F, G and P besides the base letters.
bool TDBFFoxPro::IsTypeAllowed(char letter) const {
  return letter != 0 && std::strchr("CDLMNFGP", letter) != nullptr;
}
bool TDBFVisualFoxPro::IsTypeAllowed(char letter) const {
  return letter != 0 && std::strchr("CDLMN0BFGIPQTVWY", letter) != nullptr;
}

TDBFDBase::TDBFDBase(TDBFFormat format) : format_(format) {}
TDBFDBase::~TDBFDBase() = default;

std::string TDBFDBase::TableFileName(const std::string& path) {
  return std::filesystem::path(path).has_extension() ? path : path + ".dbf";
}

TDBFFormat TDBFDBase::DetectFormat(const std::string& path) {
  TDBFFile file(TableFileName(path));
  unsigned char head[32];
  size_t got = file.ReadAt(0, head, sizeof head);
  if (got < sizeof head)
    throw FormatError("Invalid header size (" + std::to_string(got) + "): " + file.FileName());
  TDBFFormat format = FormatFromVersion(head[0]);
  if (format != TDBFFormat::dfAuto) return format;
  // Ambiguous version byte: the field letters decide, the most demanding one winning. The
  // dBase III group (0x03, 0x83, ...) is dBase III unless a letter asks for more.
  if ((head[0] & 0x03) == 3) format = TDBFFormat::dfdBaseIII;
  uint32_t dataOffset = Le16(head + 8);
  uint64_t end = std::min<uint64_t>(dataOffset, file.Size());
  unsigned char desc[32];
  for (uint64_t pos = 32; pos + 32 <= end; pos += 32) {
    if (file.ReadAt(pos, desc, 32) < 32 || desc[0] == 0x0D) break;
    TDBFFormat candidate = FormatFromLetter(static_cast<char>(desc[11]));
    if (candidate > format) format = candidate;
  }
  if (format == TDBFFormat::dfAuto)
    throw FormatError("Unknown DBFFormat dfAuto: the version byte and the fields of \"" +
                      file.FileName() + "\" name no known format");
  return format;
}

std::unique_ptr<TDBFDBase> TDBFDBase::OpenTable(const std::string& path,
                                               const TDBFReadOptions& options) {
  std::string fileName = TableFileName(path);
  FinishTableSwap(fileName);  // a rewrite a process stopped in the middle of
  TDBFFormat format = options.format == TDBFFormat::dfAuto ? DetectFormat(fileName) : options.format;
  std::unique_ptr<TDBFDBase> table;
  switch (format) {
    case TDBFFormat::dfdBaseIII: table = std::make_unique<TDBFDBase>(); break;
    case TDBFFormat::dfdBaseIV: table = std::make_unique<TDBFDBaseIV>(); break;
    case TDBFFormat::dfdBaseV: table = std::make_unique<TDBFDBaseV>(); break;
    case TDBFFormat::dfdBaseVII: table = std::make_unique<TDBFDBaseVII>(); break;
    case TDBFFormat::dfFoxPro2: table = std::make_unique<TDBFFoxPro>(); break;
    case TDBFFormat::dfVisualFoxPro: table = std::make_unique<TDBFVisualFoxPro>(); break;
    case TDBFFormat::dfHiPerSix: table = std::make_unique<TDBFHiPerSix>(); break;
    case TDBFFormat::dfCodebase: table = std::make_unique<TDBFCodebase>(); break;
    case TDBFFormat::dfClipper: table = std::make_unique<TDBFClipper>(); break;
    default:
      throw FormatError("Unknown DBFFormat " + std::string(DBFFormatName(format)));
  }
  table->Open(fileName, options);
  return table;
}

// ---------------------------------------------------------------------------------------
// Opening

void TDBFDBase::MetadataError(const std::string& message) const { throw FormatError(message); }

void TDBFDBase::Open(const std::string& fileName, const TDBFReadOptions& options) {
  options_ = options;
  hasDeletedFlag_ = HasDeletedFlag();
  warnings_ = options.warnings ? options.warnings : &ownWarnings_;
  file_ = std::make_unique<TDBFFile>(fileName);
  const size_t headerSize = HeaderSize();
  size_t got = file_->ReadAt(0, header_, headerSize);
  if (got < headerSize)
    MetadataError("Error reading file header: " + fileName + "\r\nFile size: " +
                  std::to_string(file_->Size()) + ", readed: " + std::to_string(got));
  int32_t numRecs = static_cast<int32_t>(Le32(header_ + 4));
  dataOffset_ = Le16(header_ + 8);
  recLen_ = Le16(header_ + 10);
  if (recLen_ == 0) MetadataError("Invalid record size (0): " + fileName);
  if (numRecs < 0)
    MetadataError("Invalid record count (" + std::to_string(numRecs) + ") in the header of " + fileName);
  headerRecords_ = numRecs;
  // May move dataOffset_ (a header length the descriptors contradict).
  ReadDescriptors();
  // Never more records than the file holds; a shorter file is reported, not repaired.
  int64_t present = static_cast<int64_t>((file_->Size() - dataOffset_) / recLen_);
  recordCount_ = std::min<int64_t>(headerRecords_, present);
  warnings_->shortFile = recordCount_ < headerRecords_;
  warnings_->shortFileText.clear();
  if (warnings_->shortFile)
    warnings_->shortFileText = "The header of " + fileName + " announces " + std::to_string(headerRecords_) +
                               " records, the file holds " + std::to_string(recordCount_);
  AssignNullBits();
  ChooseDecoders();
  ChooseCodePage(options);
  if (format_ == TDBFFormat::dfdBaseVII) LoadFieldProperties();
  OpenMemo();
  size_t perChunk = std::max<size_t>(1, options_.readBufferBytes / recLen_);
  // Zeroed slack after the records: the decoders read up to 16 bytes at a time.
  buffer_.Resize(perChunk * recLen_ + kReadSlack);
  std::memset(buffer_.Data() + perChunk * recLen_, 0, kReadSlack);
  bufferCapacity_ = static_cast<int64_t>(perChunk);
  bufferCount_ = 0;
  recNo_ = 0;
  if (recordCount_ > 0) Fill(0, bufferCapacity_);
}

namespace {

// The descriptors of one stretch of the file, as far as they go.
struct DescriptorScan {
  std::vector<TDBFFieldDef> fields;
  bool terminated = false;  // a 0x0D byte (or zero padding) ended them
  size_t end = 0;           // bytes of the stretch used, the terminator included
  uint64_t totalLength = 0; // of the fields
};

}  // namespace

// The field descriptors. The header's length (dataOffset_) must agree with them: the area it
// leaves holds the descriptors up to a 0x0D terminator, or is filled by whole descriptors
// whose fields make up the record length. When it does not, the descriptors are read on up
// to their terminator; if the fields found there make up the record length exactly, that
// reading is used (the records start after the terminator) with a note, else the table is
// refused naming the file.
void TDBFDBase::ReadDescriptors() {
  const size_t headerSize = HeaderSize();
  const size_t descSize = DescriptorSize();
  const bool db7 = descSize == 48;
  const uint64_t fileSize = file_->Size();
  const uint32_t deletionBytes = HasDeletedFlag() ? 1 : 0;
  auto scan = [&](uint64_t areaEnd) {
    DescriptorScan out;
    if (areaEnd <= headerSize) return out;
    std::vector<unsigned char> area(static_cast<size_t>(areaEnd - headerSize));
    size_t got = file_->ReadAt(headerSize, area.data(), area.size());
    if (got < area.size()) MetadataError("error: readed " + std::to_string(got) + " (" + FileName() + ")");
    size_t pos = 0;
    for (; pos + descSize <= area.size(); pos += descSize) {
      const unsigned char* d = area.data() + pos;
      if (d[0] == 0x0D || (d[0] == 0 && d[db7 ? 32 : 11] == 0)) {  // terminator or zero padding
        out.terminated = true;
        out.end = pos + 1;
        return out;
      }
      TDBFFieldDef f;
      size_t nameMax = db7 ? 32 : 11;
      size_t nameLen = 0;
      while (nameLen < nameMax && d[nameLen] != 0) ++nameLen;
      std::string rawName(reinterpret_cast<const char*>(d), nameLen);
      // Names are ASCII by rule; anything else is read as the ANSI page.
      TDBFTextDecoder ansi(options_.ansiCodePage);
      ByteBuffer nameUtf8;
      ansi.Append(rawName, nameUtf8);
      f.name = CaseName(std::string(nameUtf8.View()), options_.identifierCase);
      if (db7) {
        f.type = static_cast<char>(d[32]);
        f.length = d[33];
        f.decimals = d[34];
        f.indexed = d[37] != 0;
      } else {
        f.type = static_cast<char>(d[11]);
        f.length = d[16];
        f.decimals = d[17];
        f.indexed = d[31] != 0;
        if (format_ == TDBFFormat::dfVisualFoxPro) f.flags = d[18];
        // Long character fields (Clipper, FoxPro): the decimal byte holds the high byte.
        if (f.type == 'C' && f.decimals != 0) {
          f.length += 256u * f.decimals;
          f.decimals = 0;
        }
      }
      out.totalLength += f.length;
      out.fields.push_back(std::move(f));
    }
    // A terminator right at the end of the area (no room for another descriptor).
    if (pos < area.size() && area[pos] == 0x0D) {
      out.terminated = true;
      out.end = pos + 1;
    } else {
      out.end = pos;
    }
    return out;
  };

  const uint64_t headerEnd = std::min<uint64_t>(dataOffset_, fileSize);
  DescriptorScan found = scan(headerEnd);
  const bool agrees =
      dataOffset_ <= fileSize && dataOffset_ >= headerSize + descSize &&
      (found.terminated ||
       (found.end == headerEnd - headerSize && found.totalLength + deletionBytes == recLen_));
  if (!agrees) {
    // Read on to the terminator: at most 2,048 descriptors, never past the end of the file.
    const uint64_t limit = std::min<uint64_t>(fileSize, headerSize + 2048 * uint64_t(descSize) + 1);
    DescriptorScan wide = scan(limit);
    const std::string what = "Invalid header size (" + std::to_string(dataOffset_) + "): ";
    if (wide.terminated && !wide.fields.empty() && wide.totalLength + deletionBytes == recLen_) {
      const auto newOffset = static_cast<uint32_t>(headerSize + wide.end);
      Note("The header of " + FileName() + " gives a header length of " + std::to_string(dataOffset_) +
           ", but its " + std::to_string(wide.fields.size()) +
           " field descriptors end at byte " + std::to_string(newOffset) +
           " and make up the record length: the records are read from there");
      dataOffset_ = newOffset;
      found = std::move(wide);
    } else if (dataOffset_ > fileSize) {
      MetadataError(what + FileName() + " is only " + std::to_string(fileSize) + " bytes long");
    } else if (dataOffset_ < headerSize + descSize) {
      MetadataError(what + FileName() + " has no room for a field descriptor before its first record");
    } else {
      MetadataError(what + FileName() + " does not agree with its field descriptors: " +
                    std::to_string(found.fields.size()) + " descriptor(s) " +
                    (found.terminated ? "end" : "fill the header without a terminator") +
                    " and their fields make " + std::to_string(found.totalLength + deletionBytes) +
                    " bytes of the record length " + std::to_string(recLen_));
    }
  }
  descriptorsEnd_ = found.terminated ? static_cast<uint32_t>(headerSize + found.end) : 0;
  uint32_t offset = deletionBytes;
  for (TDBFFieldDef& f : found.fields) {
    f.offset = offset;
    CheckField(f);
    if (uint64_t(offset) + f.length > recLen_)
      MetadataError("Field \"" + f.name + "\" (offset " + std::to_string(offset) + ", length " +
                    std::to_string(f.length) + ") lies past the record length " +
                    std::to_string(recLen_) + " (" + FileName() + ")");
    offset += f.length;
    if (f.type == '0') {
      f.hidden = true;
      f.isBinary = true;
      nullFlagsField_ = static_cast<int>(fields_.size());
    }
    fields_.push_back(std::move(f));
  }
  if (fields_.empty()) MetadataError("The table " + FileName() + " has no fields");
}

void TDBFDBase::Note(std::string note) {
  auto& notes = warnings_->notes;
  if (std::find(notes.begin(), notes.end(), note) == notes.end()) notes.push_back(std::move(note));
}

void TDBFDBase::CheckField(const TDBFFieldDef& f) const {
  const std::string fmt(DBFFormatName(format_));
  const char t = f.type;
  if (t == 0 || (!IsTypeAllowed(t) && !options_.ignoreMetadataErrors))
    MetadataError("Type " + LetterText(t) + " of the field \"" + f.name +
                  "\" is not allowed for a table of type " + fmt + " (" + FileName() + ").");
  if (!std::strchr("CDLMNFBGO+I@TYVQW0P", t))
    MetadataError("Unknown type " + LetterText(t, false) + "\r\n" + FileName());
  const bool vfp = format_ == TDBFFormat::dfVisualFoxPro;
  const bool db7 = format_ == TDBFFormat::dfdBaseVII;
  uint32_t lo = 1, hi = 0xFFFF;
  bool hardHi = false;  // upper bound that no option relaxes
  switch (t) {
    case 'C': hi = recLen_; break;  // long character fields reach past 254
    case 'N': case 'F': hi = 32; break;
    case 'V': case 'Q': hi = 254; break;
    case 'D': lo = hi = 8; break;
    case 'L': lo = hi = 1; break;
    case '+': case 'I': lo = hi = 4; hardHi = true; break;
    case '@': case 'T': case 'Y': lo = hi = 8; hardHi = true; break;
    case 'B': if (vfp) { lo = hi = 8; hardHi = true; } break;
    case 'O': if (db7) { lo = hi = 8; hardHi = true; } break;
    case 'M': if (format_ == TDBFFormat::dfHiPerSix) { lo = hi = 10; hardHi = true; } break;
    default: break;
  }
  // Length 0 of a text or number field: accepted when metadata errors are ignored (the field
  // holds no value: an empty text or no number).
  const bool emptyAllowed = f.length == 0 && options_.ignoreMetadataErrors && std::strchr("CNFVQ", t);
  if ((f.length < lo && !emptyAllowed) || (f.length > hi && (hardHi || !options_.ignoreMetadataErrors)))
    MetadataError("Field \"" + f.name + "\" of type " + LetterText(t) + " has a wrong size " +
                  std::to_string(f.length) + " (" + FileName() + ").");
}

void TDBFDBase::AssignNullBits() {
  if (format_ != TDBFFormat::dfVisualFoxPro) return;
  int next = 0;
  for (auto& f : fields_) {
    if (f.hidden) continue;
    if (f.type == 'V' || f.type == 'Q') f.lengthBit = next++;
    if (f.flags & 0x02) {
      f.nullable = true;
      f.nullBit = next++;
    }
  }
  if (next == 0) return;
  if (nullFlagsField_ < 0)
    MetadataError("The table " + FileName() + " has nullable or variable-length fields but no "
                  "_NullFlags field");
  uint64_t bits = uint64_t(fields_[static_cast<size_t>(nullFlagsField_)].length) * 8;
  if (static_cast<uint64_t>(next) > bits)
    MetadataError("The _NullFlags field of " + FileName() + " holds " + std::to_string(bits) +
                  " bits; its fields need " + std::to_string(next));
}

void TDBFDBase::ChooseDecoders() {
  const bool vfp = format_ == TDBFFormat::dfVisualFoxPro;
  const bool db7 = format_ == TDBFFormat::dfdBaseVII;
  columns_.resize(fields_.size());
  for (size_t i = 0; i < fields_.size(); ++i) {
    TDBFFieldDef& f = fields_[i];
    Decoder dec = Decoder::kChar;
    using enum TFieldType;
    if (GetFieldTypeIsMemo(f.type)) {
      f.isMemo = true;
      f.isBinary = f.type != 'M' || (f.flags & 0x04) != 0;
      if (format_ == TDBFFormat::dfHiPerSix && f.length == 10) dec = Decoder::kMemoHiPerSix;
      else if (f.length == 4 && (vfp || format_ == TDBFFormat::dfFoxPro2)) dec = Decoder::kMemoBinary4;
      else dec = Decoder::kMemoDecimal;
      f.dataType = f.isBinary ? ftBlob : ftMemo;
      f.engineType = f.isBinary ? "Blob" : "Memo";
    } else {
      switch (f.type) {
        case 'C': dec = Decoder::kChar; f.dataType = ftString; f.engineType = "Char"; break;
        case 'V': dec = Decoder::kVarChar; f.dataType = ftString; f.engineType = "VarChar"; break;
        case 'Q':
          dec = Decoder::kVarBinary; f.isBinary = true; f.dataType = ftVarBytes; f.engineType = "Blob";
          break;
        case 'N': case 'F':
          dec = Decoder::kNumber;
          f.engineType = "Numeric";
          f.dataType = f.decimals > 0 ? ftFMTBcd : f.length < 10 ? ftInteger : f.length < 19 ? ftLargeint : ftFMTBcd;
          break;
        case 'D': dec = Decoder::kDate; f.dataType = ftDate; f.engineType = "Date"; break;
        case 'L': dec = Decoder::kLogical; f.dataType = ftBoolean; f.engineType = "Logical"; break;
        case 'B': dec = Decoder::kVfpDouble; f.dataType = ftFloat; f.engineType = "Double"; break;
        case 'O':
          dec = f.length == 8 ? Decoder::kDb7Double : Decoder::kBadDouble;
          f.dataType = ftFloat;
          f.engineType = "Double";
          break;
        case 'I':
          dec = db7 ? Decoder::kDb7Integer : Decoder::kVfpInteger;
          f.dataType = (f.flags & 0x08) ? ftAutoInc : ftInteger;
          f.engineType = (f.flags & 0x08) ? "Autoincrement" : "Integer";
          break;
        case '+': dec = Decoder::kDb7AutoInc; f.dataType = ftAutoInc; f.engineType = "Autoincrement"; break;
        case '@': dec = Decoder::kDb7Timestamp; f.dataType = ftDateTime; f.engineType = "Time"; break;
        case 'T': dec = Decoder::kVfpDateTime; f.dataType = ftDateTime; f.engineType = "Time"; break;
        case 'Y': dec = Decoder::kCurrency; f.dataType = ftCurrency; f.engineType = "Currency"; break;
        case '0': dec = Decoder::kNullFlags; f.dataType = ftVarBytes; f.engineType = "VarBinary"; break;
        default: dec = Decoder::kChar; break;
      }
    }
    Column& col = columns_[i];
    col.decoder = dec;
    col.decimals = f.decimals;
    col.nullBit = f.nullBit;
    col.lengthBit = f.lengthBit;
    col.offset = f.offset;
    col.length = f.length;
    col.mask = f.length <= 32 ? static_cast<uint32_t>(LowBits(f.length)) : 0;
    col.textBits = f.length < 64 ? LowBits(f.length) : 0;
    if (f.decimals > 0 && f.decimals + 2u <= f.length && f.length <= 16) {
      const uint32_t point = f.length - f.decimals - 1;
      col.digitBits = col.mask & ~(1u << point);
      // In the eight bytes that end with the field: the fraction's bytes stay, the integer
      // part's move one byte on, over the point.
      if (f.decimals < 7) {
        col.fracBytes = ~0ull << (8 * (8 - f.decimals));
        col.intBytes = ~col.fracBytes & ~0xFFull;
      }
    }
    col.read = f.nullBit >= 0 ? ReadNullable : ReadFor(col);
    col.common = f.nullBit >= 0 ? Common::kCall : CommonFor(col);
    if (col.common == Common::kDecimal16 && col.offset + col.length >= 8 && col.decimals + 2u <= col.length)
      col.common = Common::kTailDecimal16;
    if (col.common == Common::kChar && col.length < 64) {
      static constexpr Common kByBlocks[] = {Common::kChar16, Common::kChar32, Common::kChar48, Common::kChar63};
      col.common = kByBlocks[col.length == 0 ? 0 : (col.length - 1) / 16];
    }
    col.into = IntoFor(col);
  }
  if (nullFlagsField_ >= 0) nullFlagsOffset_ = fields_[static_cast<size_t>(nullFlagsField_)].offset;
}

// Forced page, else the header's driver byte or dBase VII driver name, else a ".cpg" side
// file, else the ANSI page.
void TDBFDBase::ChooseCodePage(const TDBFReadOptions& options) {
  int cp = 0;
  if (options.codePage != TDBFCodePage::dpDefault) {
    codePageValue_ = options.codePage;
    cp = CodePageNumber(options.codePage);
  } else if (format_ == TDBFFormat::dfdBaseVII) {
    cp = CodePageFromDriverName(LanguageDriverName());
  } else {
    codePageValue_ = CodePageFromDriverByte(header_[29]);
    cp = CodePageNumber(codePageValue_);
  }
  if (cp == 0 && options.useCpgFile && options.codePage == TDBFCodePage::dpDefault) {
    std::string cpg = FindSiblingFile(FileName(), ".cpg");
    if (!cpg.empty()) {
      TDBFFile cpgFile(cpg);
      char text[64] = {};
      size_t got = cpgFile.ReadAt(0, text, sizeof text - 1);
      cp = CodePageFromCpgText(std::string_view(text, got));
    }
  }
  if (cp == 0) cp = options.ansiCodePage;
  decoder_ = std::make_unique<TDBFTextDecoder>(cp, options.ansiCodePage);
  if (!decoder_->Supported()) {
    std::string note = "Code page " + std::to_string(cp) + " of " + FileName() +
                       " cannot be converted here; text is read as code page " +
                       std::to_string(options.ansiCodePage);
    auto& notes = warnings_->notes;
    if (std::find(notes.begin(), notes.end(), note) == notes.end()) notes.push_back(std::move(note));
  }
}

// dBase VII field properties, in the block between the terminator and the first record: a
// 16-byte header (count of standard properties, offset of their descriptors from the block's
// start), then 15-byte descriptors: field number (1-based) at 2, kind at 4 (1 required,
// 2 minimum, 3 maximum, 4 default value, 6 constraint), value offset (from the block's start)
// at 11 and length at 13. Minimum, maximum and constraints are not used here. What cannot be
// read is noted, never a reason to refuse the table.
void TDBFDBase::LoadFieldProperties() {
  if (descriptorsEnd_ == 0 || descriptorsEnd_ + 16 > dataOffset_) return;
  std::vector<unsigned char> block(dataOffset_ - descriptorsEnd_);
  size_t got = file_->ReadAt(descriptorsEnd_, block.data(), block.size());
  if (got < block.size()) MetadataError("error: readed " + std::to_string(got) + " (" + FileName() + ")");
  const unsigned count = Le16(block.data());
  const size_t first = Le16(block.data() + 2);
  for (unsigned i = 0; i < count; ++i) {
    const size_t at = first + size_t(i) * 15;
    if (at + 15 > block.size()) {
      Note("The field properties of " + FileName() + " announce " + std::to_string(count) +
           " entries; the block holds " + std::to_string(i));
      return;
    }
    const unsigned char* d = block.data() + at;
    const unsigned fieldNo = Le16(d + 2);
    const unsigned kind = d[4];
    if (kind != 1 && kind != 4) continue;  // minimum, maximum, constraints: not used
    if (fieldNo == 0 || fieldNo > fields_.size()) {
      Note("A field property of " + FileName() + " names field " + std::to_string(fieldNo) +
           ", which the table does not have");
      continue;
    }
    TDBFFieldDef& f = fields_[fieldNo - 1];
    if (kind == 1) {
      f.required = true;
      continue;
    }
    const size_t valueAt = Le16(d + 11);
    const size_t valueLen = Le16(d + 13);
    if (valueAt + valueLen > block.size() || valueLen == 0) {
      Note("The default value of the field \"" + f.name + "\" of " + FileName() +
           " lies outside its property block");
      continue;
    }
    if (f.isMemo || f.isBinary) {
      Note("The default value of the memo or binary field \"" + f.name + "\" of " + FileName() +
           " is not used");
      continue;
    }
    f.defaultValue = PropertyText(f, block.data() + valueAt, static_cast<uint32_t>(valueLen));
    f.hasDefault = f.type == 'C' || !f.defaultValue.empty();
  }
}

// A default value stored in the field's own form, as text.
std::string TDBFDBase::PropertyText(const TDBFFieldDef& f, const unsigned char* p, uint32_t n) {
  auto trimmed = [&] {
    uint32_t b = 0, e = n;
    while (b < e && IsBlank(p[b])) ++b;
    while (e > b && (IsBlank(p[e - 1]))) --e;
    return std::string_view(reinterpret_cast<const char*>(p) + b, e - b);
  };
  char buf[40];
  switch (f.type) {
    case 'C': {
      uint32_t e = n;
      while (e > 0 && IsBlank(p[e - 1])) --e;
      ByteBuffer out;
      decoder_->Append(std::string_view(reinterpret_cast<const char*>(p), e), out);
      return std::string(out.View());
    }
    case 'D': {
      std::string_view t = trimmed();
      if (t.size() == 8) return std::string(t.substr(0, 4)) + "-" + std::string(t.substr(4, 2)) + "-" +
                                std::string(t.substr(6, 2));
      return std::string(t);
    }
    case 'L': {
      std::string_view t = trimmed();
      if (t.empty()) return {};
      const uint8_t meaning = kLogicalMeaning[static_cast<unsigned char>(t[0])];
      return meaning == kLogicalTrue ? "1" : meaning == kLogicalFalse ? "0" : "";
    }
    case 'I':
      if (n >= 4) return std::to_string(static_cast<int32_t>(Be32(p) ^ 0x80000000u));
      break;
    case '+':
      if (n >= 4) return std::to_string(Be32(p) & 0x7FFFFFFFu);
      break;
    case 'O':
      if (n >= 8) {
        uint64_t bits = Be64(p);
        if (bits != 0) bits = (bits & (1ull << 63)) ? bits & ~(1ull << 63) : ~bits;
        std::snprintf(buf, sizeof buf, "%.17g", std::bit_cast<double>(bits));
        return buf;
      }
      break;
    case '@':
      if (n >= 8) {
        double ms = std::bit_cast<double>(Be64(p));
        if (ms >= kMsPerDay && ms <= 1e15) {
          auto m = static_cast<int64_t>(ms);
          DateTime dt{static_cast<int32_t>(kMinDays + (m / kMsPerDay - 1)), static_cast<int32_t>(m % kMsPerDay)};
          return IsoDateTime(dt);
        }
      }
      break;
    default:
      return std::string(trimmed());  // N, F: the number as stored
  }
  Note("The default value of the field \"" + f.name + "\" of " + FileName() + " cannot be read");
  return {};
}

std::string TDBFDBase::LanguageDriverName() const {
  if (format_ != TDBFFormat::dfdBaseVII) return {};
  const char* p = reinterpret_cast<const char*>(header_ + 32);
  size_t n = 0;
  while (n < 32 && p[n] != 0) ++n;
  return std::string(p, n);
}

// A memo file is opened whenever a memo-type field exists, whatever the header's memo bits say.
void TDBFDBase::OpenMemo() {
  bool needed = std::any_of(fields_.begin(), fields_.end(), [](const TDBFFieldDef& f) { return f.isMemo; });
  if (!needed) return;
  std::string memoName = FindSiblingFile(FileName(), GetMemoExt());
  if (memoName.empty()) {
    std::filesystem::path p(FileName());
    throw IoError("Memo file not found: the table " + FileName() + " has memo fields but there is no " +
                  p.stem().string() + GetMemoExt() + " beside it");
  }
  memo_ = TDBFMemoFile::Open(TDBFMemoFile::DetectLayout(GetMemoKind(), memoName), memoName);
}

// ---------------------------------------------------------------------------------------
// Records

int TDBFDBase::GetFieldNo(std::string_view name) const {
  for (size_t i = 0; i < fields_.size(); ++i)
    if (SameName(fields_[i].name, name)) return static_cast<int>(i);
  return -1;
}

void TDBFDBase::Fill(int64_t recNo, int64_t wanted) {
  const int64_t count = std::min({bufferCapacity_, recordCount_ - recNo, wanted});
  const uint64_t offset = dataOffset_ + uint64_t(recNo) * recLen_;
  const size_t want = static_cast<size_t>(count) * recLen_;
  size_t got = file_->ReadAt(offset, buffer_.Data(), want);
  if (got < want)  // the file shrank under us
    throw IoError("Read " + std::to_string(got) + " bytes instead of " + std::to_string(want) +
                  " (" + FileName() + ", record " + std::to_string(recNo + 1) + ")");
  bufferFirst_ = recNo;
  bufferCount_ = count;
}

void TDBFDBase::SetRecNo(int64_t recNo) {
  recNo_ = recNo < 0 ? 0 : recNo;
  if (recNo_ >= recordCount_) {
    record_ = nullptr;
    return;
  }
  if (recNo_ < bufferFirst_ || recNo_ >= bufferFirst_ + bufferCount_) Fill(recNo_, bufferCapacity_);
  record_ = buffer_.Data() + size_t(recNo_ - bufferFirst_) * recLen_;
}

void TDBFDBase::SetRecNo(int64_t recNo, int64_t lastWanted) {
  recNo_ = recNo < 0 ? 0 : recNo;
  if (recNo_ >= recordCount_) {
    record_ = nullptr;
    return;
  }
  if (recNo_ < bufferFirst_ || recNo_ >= bufferFirst_ + bufferCount_)
    Fill(recNo_, std::max<int64_t>(1, lastWanted - recNo_ + 1));
  record_ = buffer_.Data() + size_t(recNo_ - bufferFirst_) * recLen_;
}

bool TDBFWarnings::MarkNew(int64_t recNo, int fieldNo) {
  if (recNo < 0 || fieldNo < 0) return true;
  const auto field = static_cast<size_t>(fieldNo);
  const auto word = static_cast<size_t>(recNo / 64);
  const uint64_t bit = uint64_t(1) << (recNo % 64);
  if (seen_.size() <= field) seen_.resize(field + 1);
  std::vector<uint64_t>& bits = seen_[field];
  if (bits.size() <= word) bits.resize(std::max(word + 1, bits.size() * 2));
  if (bits[word] & bit) return false;
  bits[word] |= bit;
  ++count;
  return true;
}

void TDBFWarnings::ClearCounts() {
  count = 0;
  messages.clear();
  seen_.clear();
}

// An invalid value of the current record: read as NULL and counted once (or thrown, when data
// errors are not ignored). The message is built only when it is kept.
TDBFValue TDBFDBase::Invalid(int fieldNo, std::string_view why, const unsigned char* raw, uint32_t rawLen) {
  const TDBFFieldDef& f = fields_[static_cast<size_t>(fieldNo)];
  auto what = [&] {
    return FileName() + ", record " + std::to_string(recNo_ + 1) + ": " + std::string(why) +
           (raw ? " " + BytesText(raw, rawLen) : std::string());
  };
  if (options_.throwOnDataErrors)
    throw FormatError("Invalid data for the field \"" + f.name + "\".\r\n" + what());
  if (warnings_->MarkNew(recNo_, fieldNo) && warnings_->messages.size() < TDBFWarnings::kMaxMessages)
    warnings_->messages.push_back("Invalid data for the field \"" + f.name + "\" in " + what());
  TDBFValue v;
  v.invalid = true;
  return v;
}

// N and F: canonical decimal text, or int64 for whole numbers that fit. The first "." or ","
// is the decimal point. Exponents are expanded into plain digits.
TDBFValue TDBFDBase::DecodeNumber(int fieldNo, const unsigned char* p, uint32_t len) {
  uint32_t b = 0, e = len;
  while (b < e && IsBlank(p[b])) ++b;
  while (e > b && IsBlank(p[e - 1])) --e;
  TDBFValue v;
  if (b == e) return v;  // blank: no value
  const TDBFFieldDef& field = fields_[static_cast<size_t>(fieldNo)];
  // Fast path, the usual stored forms: "-123" and "-123.45" with the declared decimals and
  // no superfluous leading zero. Whole numbers come out as int64; decimal text that is
  // already canonical is handed out as a view of the record itself.
  {
    uint32_t i = b;
    const bool neg = p[i] == '-';
    i += neg;
    const uint32_t ds = i;
    uint64_t value = 0;
    while (i < e && static_cast<unsigned>(p[i] - '0') < 10) value = value * 10 + (p[i++] - '0');
    const uint32_t intLen = i - ds;
    if (intLen > 0 && intLen <= 18 && (p[ds] != '0' || intLen == 1)) {
      if (i == e && field.decimals == 0) {
        v.kind = TDBFValueKind::kInteger;
        v.integer = neg ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
        return v;
      }
      if (i < e && p[i] == '.' && e - i - 1 == field.decimals) {
        uint32_t k = i + 1;
        bool nonZero = value != 0;
        while (k < e && static_cast<unsigned>(p[k] - '0') < 10) {
          nonZero = nonZero || p[k] != '0';
          ++k;
        }
        if (k == e && (nonZero || !neg)) {
          v.kind = TDBFValueKind::kDecimal;
          v.text = std::string_view(reinterpret_cast<const char*>(p) + b, e - b);
          return v;
        }
      }
    }
  }
  bool negative = false;
  uint32_t i = b;
  if (p[i] == '-' || p[i] == '+') negative = p[i++] == '-';
  const uint32_t intStart = i;
  while (i < e && p[i] >= '0' && p[i] <= '9') ++i;
  const uint32_t intEnd = i;
  uint32_t fracStart = i, fracEnd = i;
  bool hasPoint = false;
  if (i < e && (p[i] == '.' || p[i] == ',')) {
    hasPoint = true;
    fracStart = ++i;
    while (i < e && p[i] >= '0' && p[i] <= '9') ++i;
    fracEnd = i;
  }
  int exponent = 0;
  bool hasExponent = false;
  if (i < e && (p[i] == 'e' || p[i] == 'E') && (intEnd > intStart || fracEnd > fracStart)) {
    hasExponent = true;
    ++i;
    bool expNeg = false;
    if (i < e && (p[i] == '-' || p[i] == '+')) expNeg = p[i++] == '-';
    uint32_t expStart = i;
    while (i < e && p[i] >= '0' && p[i] <= '9' && exponent < 10000) exponent = exponent * 10 + (p[i++] - '0');
    if (i == expStart) i = e + 1;  // no exponent digits: invalid below
    if (expNeg) exponent = -exponent;
  }
  if (i != e || (intEnd == intStart && fracEnd == fracStart) || exponent > 400 || exponent < -400) {
    bool allStars = true;
    for (uint32_t k = b; k < e; ++k) allStars = allStars && p[k] == '*';
    if (allStars) return Invalid(fieldNo, "numeric overflow (\"*\" filled)");
    return Invalid(fieldNo, "not a number", p + b, e - b);
  }

  // Significant digits of the integer part (no leading zeros).
  uint32_t is = intStart;
  while (is < intEnd && p[is] == '0') ++is;
  const TDBFFieldDef& f = field;
  if (!hasPoint && !hasExponent && f.decimals == 0) {
    uint32_t digits = intEnd - is;
    bool fits = digits < 19 || (digits == 19 && std::memcmp(p + is, "9223372036854775807", 19) <= 0);
    if (fits) {
      int64_t value = 0;
      for (uint32_t k = is; k < intEnd; ++k) value = value * 10 + (p[k] - '0');
      v.kind = TDBFValueKind::kInteger;
      v.integer = negative ? -value : value;
      return v;
    }
  }
  // Decimal text. All digits in one run, then where the point goes.
  ByteBuffer& out = columns_[static_cast<size_t>(fieldNo)].scratch;
  out.Clear();
  const int64_t intDigits = int64_t(intEnd - is);
  const int64_t fracDigits = int64_t(fracEnd - fracStart);
  const int64_t pointPos = intDigits + exponent;  // digits before the point
  const int64_t total = intDigits + fracDigits;
  auto digitAt = [&](int64_t k) -> char {  // k-th digit of int+frac, '0' outside
    if (k < 0 || k >= total) return '0';
    return static_cast<char>(k < intDigits ? p[is + k] : p[fracStart + (k - intDigits)]);
  };
  bool nonZero = false;
  for (int64_t k = 0; k < total; ++k) nonZero = nonZero || digitAt(k) != '0';
  if (negative && nonZero) out.PushBack('-');
  // integer part
  int64_t firstInt = 0;
  while (firstInt < pointPos - 1 && digitAt(firstInt) == '0') ++firstInt;
  if (pointPos <= 0) out.PushBack('0');
  for (int64_t k = firstInt; k < pointPos; ++k) out.PushBack(digitAt(k));
  // fraction: every stored digit, at least the declared decimals
  int64_t fracCount = std::max<int64_t>(total - pointPos, f.decimals);
  if (fracCount > 0) {
    out.PushBack('.');
    for (int64_t k = 0; k < fracCount; ++k) out.PushBack(digitAt(pointPos + k));
  }
  v.kind = TDBFValueKind::kDecimal;
  v.text = out.View();
  return v;
}

TDBFValue TDBFDBase::DecodeMemo(int fieldNo, uint64_t block, uint32_t length) {
  TDBFValue v;
  const TDBFFieldDef& f = fields_[static_cast<size_t>(fieldNo)];
  ByteBuffer& out = columns_[static_cast<size_t>(fieldNo)].scratch;
  out.Clear();
  try {
    if (f.isBinary) {
      memo_->Read(block, length, out);
    } else {
      raw_.Clear();
      memo_->Read(block, length, raw_);
      decoder_->Append(raw_.View(), out);  // the whole value at once
    }
  } catch (const FormatError& e) {
    return Invalid(fieldNo, e.what());
  }
  v.kind = f.isBinary ? TDBFValueKind::kBytes : TDBFValueKind::kText;
  v.text = out.View();
  return v;
}

// C and V text that is not ASCII-only, through the code page into the column's buffer. (ASCII
// is the same in every page read here: ASCII-only text is handed out as a view of the record.)
TDBFValue TDBFDBase::DecodeChar(Column& col, const unsigned char* p, uint32_t n) {
  TDBFValue v;
  v.kind = TDBFValueKind::kText;
  col.scratch.Clear();
  decoder_->Append(std::string_view(reinterpret_cast<const char*>(p), n), col.scratch);
  v.text = col.scratch.View();
  return v;
}

// The common decoders write the whole value into `v` (every member, so that an array a loop
// reuses holds nothing of an earlier record): in line in a record's loop or called as a
// column's IntoFn (DecodeFields), and behind its ReadFn through Read<>.

// The decoders' rare paths, out of line and reached by tail calls: the usual paths stay leaf
// code that saves no register.
// C text that is not ASCII: converted into the column's buffer.
[[gnu::noinline]] void TDBFDBase::CharSlow(TDBFDBase& t, Column& col, const unsigned char* p, uint32_t n,
                                           TDBFValue& v) {
  col.scratch.Clear();
  t.decoder_->Append(std::string_view(reinterpret_cast<const char*>(p), n), col.scratch);
  PutView(v, TDBFValueKind::kText, reinterpret_cast<const unsigned char*>(col.scratch.Data()), col.scratch.Size());
}
[[gnu::noinline]] void TDBFDBase::NumberSlow(TDBFDBase& t, Column& col, const unsigned char* p, uint32_t len,
                                             TDBFValue& v) {
  v = t.DecodeNumber(t.FieldNoOf(col), p, len);
}
[[gnu::noinline]] void TDBFDBase::DateSlow(TDBFDBase& t, Column& col, const unsigned char* p, TDBFValue& v) {
  v = t.DecodeDate(t.FieldNoOf(col), p);
}
[[gnu::noinline]] void TDBFDBase::LogicalSlow(TDBFDBase& t, Column& col, const unsigned char* p, TDBFValue& v) {
  v = t.Invalid(t.FieldNoOf(col), "not a logical value", p, 1);
}

// C fields: trailing blanks and control characters trimmed; ASCII text as a view of the record.
[[gnu::always_inline]] inline void TDBFDBase::CharInto(TDBFDBase& t, Column& col, const unsigned char* p,
                                                       TDBFValue& v) {
  uint32_t n = col.length;
  bool ascii;
  if (n <= 64) {
    // One mask of the kept bytes and one of the high ones: the text ends after the last
    // kept byte, and is ASCII when no high byte comes before that.
    uint64_t kept, high;
    TextMasks(p, n, kept, high);
    n = 64 - static_cast<uint32_t>(std::countl_zero(kept));
    ascii = high == 0;  // every high byte is a kept one, so none lies past the text
  } else {
    while (n >= 8) {  // blank padding, eight bytes at a time
      const uint64_t x = Load8(p + n - 8) ^ kBlanks8;
      if (x != 0) {
        n -= static_cast<uint32_t>(std::countl_zero(x)) / 8;
        break;
      }
      n -= 8;
    }
    while (n > 0 && IsBlank(p[n - 1])) --n;
    ascii = IsAscii(p, n);
  }
  if (ascii) {
    PutView(v, TDBFValueKind::kText, p, n);
    return;
  }
  return CharSlow(t, col, p, n, v);
}

// CharInto for fields of up to kBlocks * 16 bytes (and at most 63): the masks of a fixed number
// of 16-byte loads, and the end of the text found without a branch on an empty one.
template <uint32_t kBlocks>
[[gnu::always_inline]] inline void TDBFDBase::CharBlocksInto(TDBFDBase& t, Column& col, const unsigned char* p,
                                                             TDBFValue& v) {
  uint64_t kept = 0, high = 0;
#if defined(__SSE2__)
  const __m128i blank = _mm_set1_epi8(' ');
  for (uint32_t i = 0; i < kBlocks; ++i) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    const auto hi = static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(x)));
    const auto above = static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpgt_epi8(x, blank))));
    kept |= (above | hi) << (16 * i);
    high |= hi << (16 * i);
  }
#else
  for (uint32_t i = 0; i < 16 * kBlocks; ++i) {
    kept |= uint64_t(p[i] > ' ') << i;
    high |= uint64_t(p[i] >= 0x80) << i;
  }
#endif
  kept &= col.textBits;
  high &= col.textBits;
  // Bytes up to the last kept one (fewer than 64, so the shifted mask keeps its top bit clear).
  const auto n = static_cast<uint32_t>(63 - __builtin_clzll(kept << 1 | 1));
  if (high == 0) {  // a high byte is always kept: none lies past the text
    PutView(v, TDBFValueKind::kText, p, n);
    return;
  }
  return CharSlow(t, col, p, n, v);
}

// N and F fields with decimals, of up to kWidth (16 or 32) bytes: the same forms as
// NumberInto's, checked at once against one mask of the field's digits (after the leading
// blanks and the sign, digits up to the end but for the point the declared decimals need).
template <uint32_t kWidth>
[[gnu::noinline]] void TDBFDBase::MaskDecimalFull(TDBFDBase& t, Column& col, const unsigned char* p,
                                                  TDBFValue& v) {
  const uint32_t len = col.length;  // up to kWidth
  const uint32_t decimals = col.decimals;  // 1..len
  if (decimals + 2 > len) {  // no room for "0.d"
    return NumberSlow(t, col, p, len, v);
  }
  const TNumberStart n = ScanNumber<kWidth>(p, col.mask);
  if (n.b == len) {
    v = TDBFValue{};
    return;
  }
  const uint32_t point = len - decimals - 1;
  if (n.ds < point) {
    const uint32_t intLen = point - n.ds;
    const uint32_t want = col.mask & ~((1u << n.ds) - 1) & ~(1u << point);
    // Longer runs of digits than int64 holds: DecodeNumber, as NumberInto does.
    const bool fits = kWidth == 16 || (intLen <= 16 && decimals <= 16 && intLen + decimals <= 18);
    if (fits && n.digits == want && p[point] == '.' && (p[n.ds] != '0' || n.ds + 1 == point)) {
      const uint64_t scaled =
          ParseUpTo16(p + n.ds, intLen) * kPow10u[decimals] + ParseUpTo16(p + point + 1, decimals);
      if (scaled != 0 || !n.neg) {
        const auto value = static_cast<int64_t>(scaled);
        PutScaled(v, p + n.b, len - n.b, decimals, n.neg ? -value : value);
        return;
      }
    }
  }
  return NumberSlow(t, col, p, len, v);
}

// N and F fields without decimals, of 1 to kWidth (16 or 32) bytes: right-aligned "-123" (no
// superfluous leading zero, at most 16 digits) checked at once against one mask of the field's
// digits; anything else (blanks but spaces, a sign elsewhere, trailing blanks, a leading zero)
// through DecodeNumber, as NumberInto does.
template <uint32_t kWidth>
[[gnu::noinline]] void TDBFDBase::MaskIntegerFull(TDBFDBase& t, Column& col, const unsigned char* p,
                                                  TDBFValue& v) {
  const uint32_t len = col.length;  // 1..kWidth
  const TNumberStart n = ScanNumber<kWidth>(p, col.mask);
  if (n.b == len) {
    v = TDBFValue{};
    return;
  }
  if (n.ds < len && len - n.ds <= 16 && n.digits == (col.mask & ~((1u << n.ds) - 1)) &&
      (p[n.ds] != '0' || n.ds + 1 == len)) {
    const uint64_t value = ParseUpTo16(p + n.ds, len - n.ds);
    PutInteger(v, TDBFValueKind::kInteger, n.neg ? -static_cast<int64_t>(value) : static_cast<int64_t>(value));
    return;
  }
  return NumberSlow(t, col, p, len, v);
}

// The usual short forms of the two above (at most 7 digits with decimals, 8 without), in code
// that saves no register; the rest, and every irregular form, through the whole decoders.
template <uint32_t kWidth>
[[gnu::always_inline]] inline void TDBFDBase::MaskDecimalInto(TDBFDBase& t, Column& col, const unsigned char* p,
                                                              TDBFValue& v) {
  const uint32_t len = col.length;
  const uint32_t decimals = col.decimals;
  const TNumberStart n = ScanNumber<kWidth>(p, col.mask);
  const uint32_t point = len - decimals - 1;
  if (decimals + 2 <= len && n.ds < point && point - n.ds + decimals <= 7 &&
      n.digits == (col.mask & ~((1u << n.ds) - 1) & ~(1u << point)) && p[point] == '.' &&
      (p[n.ds] != '0' || n.ds + 1 == point)) {
    // The eight bytes from the first digit with the point taken out hold every digit.
    const uint64_t w = Load8(p + n.ds);
    const uint64_t before = LowBits(8 * (point - n.ds));  // the integer digits' bytes
    const uint64_t scaled = ParseDigits((w & before) | ((w >> 8) & ~before), point - n.ds + decimals);
    if (scaled != 0 || !n.neg) {
      PutScaled(v, p + n.b, len - n.b, decimals, n.neg ? -static_cast<int64_t>(scaled) : static_cast<int64_t>(scaled));
      return;
    }
  }
  return MaskDecimalFull<kWidth>(t, col, p, v);
}

template <uint32_t kWidth>
[[gnu::always_inline]] inline void TDBFDBase::MaskIntegerInto(TDBFDBase& t, Column& col, const unsigned char* p,
                                                              TDBFValue& v) {
  const uint32_t len = col.length;
  const TNumberStart n = ScanNumber<kWidth>(p, col.mask);
  if (n.ds < len && len - n.ds <= 8 && n.digits == (col.mask & ~((1u << n.ds) - 1)) &&
      (p[n.ds] != '0' || n.ds + 1 == len)) {
    const uint64_t value = ParseDigits(Load8(p + n.ds), len - n.ds);
    PutInteger(v, TDBFValueKind::kInteger, n.neg ? -static_cast<int64_t>(value) : static_cast<int64_t>(value));
    return;
  }
  return MaskIntegerFull<kWidth>(t, col, p, v);
}

// MaskDecimalInto<16> for fields that end at least eight bytes into the record: the digits are
// read from the eight bytes that end with the field, where they stand right-aligned once the
// column's masks took the point out, so that no shift depends on the value. (A record's loop
// uses it; GetFieldValue keeps MaskDecimalInto, and tests compare the two.)
[[gnu::always_inline]] inline void TDBFDBase::TailDecimalInto(TDBFDBase& t, Column& col, const unsigned char* p,
                                                              TDBFValue& v) {
  const uint32_t len = col.length;  // decimals + 2 .. 16
  const uint32_t decimals = col.decimals;
  const TNumberStart n = ScanNumber<16>(p, col.mask);
  const uint32_t point = len - decimals - 1;
  const uint32_t count = point - n.ds + decimals;  // digits, when ds < point
  if (n.ds < point && count <= 7 && n.digits == (col.digitBits & ~kLowBits32[n.ds]) && p[point] == '.' &&
      (p[n.ds] != '0' || n.ds + 1 == point)) {
    const uint64_t w = Load8(p + len - 8);
    const uint64_t scaled = ParseLastDigits(((w << 8) & col.intBytes) | (w & col.fracBytes), count);
    if (scaled != 0 || !n.neg) {
      PutScaled(v, p + n.b, len - n.b, decimals, n.neg ? -static_cast<int64_t>(scaled) : static_cast<int64_t>(scaled));
      return;
    }
  }
  return MaskDecimalFull<16>(t, col, p, v);
}

// N and F fields of any other length.
[[gnu::always_inline]] inline void TDBFDBase::NumberInto(TDBFDBase& t, Column& col, const unsigned char* p,
                                                         TDBFValue& v) {
  // The usual stored form, right-aligned "-123" or "-123.45" with the declared decimals,
  // no superfluous leading zero and at most 16 digits on either side of the point, read
  // eight digits at a time; anything else (and blanks) through DecodeNumber.
  const unsigned char* q = p;
  const unsigned char* const e = p + col.length;
  for (;;) {
    const uint64_t x = Load8(q) ^ kBlanks8;
    if (x != 0) {
      q += std::countr_zero(x) / 8;
      break;
    }
    q += 8;
    if (q >= e) break;
  }
  if (q >= e) {
    v = TDBFValue{};
    return;
  }
  const unsigned char* const b = q;
  const bool neg = *q == '-';
  q += neg;
  if (q < e) {
    uint32_t intLen;
    const uint64_t value = DigitRun(q, e, intLen);
    const uint32_t decimals = col.decimals;
    if (intLen - 1 < 16 && (*q != '0' || intLen == 1)) {
      q += intLen;
      if (q == e && decimals == 0) {
        PutInteger(v, TDBFValueKind::kInteger, neg ? -static_cast<int64_t>(value) : static_cast<int64_t>(value));
        return;
      }
      if (decimals > 0 && e - q == ptrdiff_t(decimals) + 1 && *q == '.' &&
          intLen + decimals <= 18 && decimals <= 16) {  // DigitRun reads at most 16
        uint32_t fracLen;
        const uint64_t frac = DigitRun(q + 1, e, fracLen);
        const uint64_t scaled = value * kPow10u[decimals] + frac;
        if (fracLen == decimals && (scaled != 0 || !neg)) {
          PutScaled(v, b, static_cast<size_t>(e - b), decimals,
                    neg ? -static_cast<int64_t>(scaled) : static_cast<int64_t>(scaled));
          return;
        }
      }
    }
  }
  return NumberSlow(t, col, p, col.length, v);
}

// D fields.
[[gnu::always_inline]] inline void TDBFDBase::DateInto(TDBFDBase& t, Column& col, const unsigned char* p,
                                                       TDBFValue& v) {
  // "yyyymmdd"; anything but eight digits (blanks included) through DecodeDate.
  const uint64_t w = Load8(p);
  if ((w | (w - kZeros8) | (w + 0x4646464646464646ull)) & kHighBits8) {  // a byte that is no digit
    return DateSlow(t, col, p, v);
  }
  // Pairs of digits at once: the 16-bit lanes hold the century, the year in it, month, day.
  const uint64_t digits = w - 0x3030303030303030ull;
  const uint64_t pairs = (digits * 10 + (digits >> 8)) & 0x00FF00FF00FF00FFull;
  const auto y = static_cast<unsigned>((pairs & 0xFF) * 100 + ((pairs >> 16) & 0xFF));
  const auto m = static_cast<unsigned>((pairs >> 32) & 0xFF);
  const auto d = static_cast<unsigned>(pairs >> 48);
  static constexpr uint8_t kDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y == 0 || m - 1 > 11 ||
      (d - 1 >= kDays[m] && !(m == 2 && d == 29 && (y % 4 == 0 && (y % 100 != 0 || y % 400 == 0))))) {
    return DateSlow(t, col, p, v);
  }
  v = TDBFValue{};
  v.kind = TDBFValueKind::kDate;
  v.dateTime.days = DayNumber(y, m, d);
}

// L fields.
[[gnu::always_inline]] inline void TDBFDBase::LogicalInto(TDBFDBase& t, Column& col, const unsigned char* p,
                                                          TDBFValue& v) {
  // One table look-up instead of a branch per letter: the bytes are as random as the data.
  const uint8_t meaning = kLogicalMeaning[p[0]];
  if (meaning == kNotLogical) {
    return LogicalSlow(t, col, p, v);
  }
  v = TDBFValue{};
  v.kind = meaning == kLogicalUnset ? TDBFValueKind::kNull : TDBFValueKind::kLogical;
  v.logical = meaning == kLogicalTrue;
}

template <TDBFDBase::IntoFn Into>
TDBFValue TDBFDBase::Read(TDBFDBase& t, Column& col, const unsigned char* p, int) {
  TDBFValue v;
  Into(t, col, p, v);
  return v;
}

TDBFValue TDBFDBase::ReadOther(TDBFDBase& t, Column& col, const unsigned char* p, int fieldNo) {
  return t.DecodeOther(col, fieldNo, p);
}

// Visual FoxPro fields with a null bit: NULL when it is set, else the type's decoder.
TDBFValue TDBFDBase::ReadNullable(TDBFDBase& t, Column& col, const unsigned char* p, int fieldNo) {
  if (t.NullBit(col.nullBit)) return {};
  return ReadFor(col)(t, col, p, fieldNo);
}

TDBFDBase::Common TDBFDBase::CommonFor(const Column& col) {
  switch (col.decoder) {
    case Decoder::kChar: return Common::kChar;
    case Decoder::kNumber:
      if (col.decimals > 0) {
        return col.length <= 16 ? Common::kDecimal16 : col.length <= 32 ? Common::kDecimal32 : Common::kNumber;
      }
      if (col.length == 0) return Common::kNumber;
      return col.length <= 16 ? Common::kInteger16 : col.length <= 32 ? Common::kInteger32 : Common::kNumber;
    case Decoder::kDate: return Common::kDate;
    case Decoder::kLogical: return Common::kLogical;
    default: return Common::kCall;
  }
}

template <TDBFDBase::ReadFn Read>
void TDBFDBase::IntoByRead(TDBFDBase& t, Column& col, const unsigned char* p, TDBFValue& v) {
  v = Read(t, col, p, t.FieldNoOf(col));
}

TDBFDBase::IntoFn TDBFDBase::IntoFor(const Column& col) {
  switch (col.common) {
    case Common::kChar: return CharInto;
    case Common::kChar16: return CharBlocksInto<1>;
    case Common::kChar32: return CharBlocksInto<2>;
    case Common::kChar48: return CharBlocksInto<3>;
    case Common::kChar63: return CharBlocksInto<4>;
    case Common::kInteger16: return MaskIntegerInto<16>;
    case Common::kInteger32: return MaskIntegerInto<32>;
    case Common::kDecimal16: return MaskDecimalInto<16>;
    case Common::kTailDecimal16: return TailDecimalInto;
    case Common::kDecimal32: return MaskDecimalInto<32>;
    case Common::kNumber: return NumberInto;
    case Common::kDate: return DateInto;
    case Common::kLogical: return LogicalInto;
    case Common::kCall: break;
  }
  return col.nullBit >= 0 ? IntoByRead<ReadNullable> : IntoByRead<ReadOther>;
}

TDBFDBase::ReadFn TDBFDBase::ReadFor(const Column& col) {
  switch (CommonFor(col)) {
    case Common::kChar: case Common::kChar16: case Common::kChar32: case Common::kChar48: case Common::kChar63:
      return Read<CharInto>;
    case Common::kInteger16: return Read<MaskIntegerInto<16>>;
    case Common::kInteger32: return Read<MaskIntegerInto<32>>;
    case Common::kDecimal16: case Common::kTailDecimal16: return Read<MaskDecimalInto<16>>;
    case Common::kDecimal32: return Read<MaskDecimalInto<32>>;
    case Common::kNumber: return Read<NumberInto>;
    case Common::kDate: return Read<DateInto>;
    case Common::kLogical: return Read<LogicalInto>;
    case Common::kCall: break;
  }
  return ReadOther;
}

// One loop over a record's fields into the caller's array. Every field: the usual kinds decoded
// in line through one switch on the column's Common (no call, no register saved), the others
// by a call of the column's IntoFn. Chosen fields: a call of each one's IntoFn.
template <bool kEveryField>
[[gnu::always_inline]] inline void TDBFDBase::DecodeFields(const int* fieldNos, size_t count, TDBFValue* values) {
  // Locals, not members: the values' byte stores could alias them and make them reloaded.
  const auto* record = reinterpret_cast<const unsigned char*>(record_);
  Column* const columns = columns_.data();
  if constexpr (kEveryField) {
    Column* col = columns;
    TDBFValue* v = values;
    for (TDBFValue* const end = values + count; v != end; ++col, ++v) {
      const unsigned char* const p = record + col->offset;
      switch (col->common) {
        case Common::kChar16: CharBlocksInto<1>(*this, *col, p, *v); break;
        case Common::kChar32: CharBlocksInto<2>(*this, *col, p, *v); break;
        case Common::kChar48: CharBlocksInto<3>(*this, *col, p, *v); break;
        case Common::kChar63: CharBlocksInto<4>(*this, *col, p, *v); break;
        case Common::kInteger16: MaskIntegerInto<16>(*this, *col, p, *v); break;
        case Common::kTailDecimal16: TailDecimalInto(*this, *col, p, *v); break;
        case Common::kDecimal32: MaskDecimalInto<32>(*this, *col, p, *v); break;
        case Common::kDate: DateInto(*this, *col, p, *v); break;
        case Common::kLogical: LogicalInto(*this, *col, p, *v); break;
        case Common::kCall: case Common::kChar: case Common::kInteger32: case Common::kDecimal16:
        case Common::kNumber:
          col->into(*this, *col, p, *v);
          break;
        default: __builtin_unreachable();  // every kind has its case: no range check
      }
    }
  } else {
    for (size_t i = 0; i < count; ++i) {
      Column& col = columns[fieldNos[i]];
      col.into(*this, col, record + col.offset, values[i]);
    }
  }
}

void TDBFDBase::GetRecordValues(TDBFValue* values) { DecodeFields<true>(nullptr, columns_.size(), values); }

void TDBFDBase::GetFieldValues(const int* fieldNos, size_t count, TDBFValue* values) {
  DecodeFields<false>(fieldNos, count, values);
}

// D values that are blank or invalid (DateInto decodes the valid ones).
TDBFValue TDBFDBase::DecodeDate(int fieldNo, const unsigned char* p) {
  if (AllBlank(p, 8)) return {};
  if (FirstNonDigit(Load8(p)) < 8) return Invalid(fieldNo, "not a date", p, 8);
  return Invalid(fieldNo, "not a calendar date", p, 8);
}

// The field types that are rare in bulk, kept out of the hot decoders.
TDBFValue TDBFDBase::DecodeOther(Column& col, int fieldNo, const unsigned char* p) {
  const uint32_t len = col.length;
  TDBFValue v;
  switch (col.decoder) {
    case Decoder::kChar:
    case Decoder::kNumber:
    case Decoder::kDate:
    case Decoder::kLogical:
      break;  // CharInto, NumberInto and the others: DecodeFields, ReadFor
    case Decoder::kVarChar:
    case Decoder::kVarBinary: {
      uint32_t n = len;
      if (n == 0) {  // a field of length 0 (accepted with IgnoreMetadataErrors)
        v.kind = col.decoder == Decoder::kVarBinary ? TDBFValueKind::kBytes : TDBFValueKind::kText;
        return v;
      }
      if (col.lengthBit >= 0 && NullBit(col.lengthBit)) {
        n = p[len - 1];
        if (n >= len) return Invalid(fieldNo, "variable length " + std::to_string(n) + " exceeds the field");
      }
      if (col.decoder == Decoder::kVarBinary) {
        v.kind = TDBFValueKind::kBytes;
        v.text = std::string_view(reinterpret_cast<const char*>(p), n);
        return v;
      }
      while (n > 0 && p[n - 1] == ' ') --n;
      if (IsAscii(p, n)) {
        v.kind = TDBFValueKind::kText;
        v.text = std::string_view(reinterpret_cast<const char*>(p), n);
        return v;
      }
      return DecodeChar(col, p, n);
    }
    case Decoder::kMemoDecimal: {
      uint32_t b = 0, e = len;
      while (b < e && IsBlank(p[b])) ++b;
      while (e > b && IsBlank(p[e - 1])) --e;
      if (b == e) return v;
      uint64_t block = 0;
      for (uint32_t k = b; k < e; ++k) {
        if (p[k] < '0' || p[k] > '9' || block > 0xFFFFFFFFull)
          return Invalid(fieldNo, "not a memo reference", p + b, e - b);
        block = block * 10 + (p[k] - '0');
      }
      if (block == 0) return v;
      if (block > 0xFFFFFFFFull) return Invalid(fieldNo, "not a memo reference", p + b, e - b);
      return DecodeMemo(fieldNo, block, 0);
    }
    case Decoder::kMemoBinary4: {
      int32_t block = static_cast<int32_t>(Le32(p));
      if (block <= 0) return v;
      return DecodeMemo(fieldNo, uint64_t(block), 0);
    }
    case Decoder::kMemoHiPerSix: {
      if (Le16(p) != 1) return v;
      uint32_t length = Le32(p + 2);
      uint32_t block = Le32(p + 6);
      if (block == 0) return v;
      return DecodeMemo(fieldNo, block, length);
    }
    case Decoder::kVfpDouble:
      if (AllBlank(p, 8) && p[0] == ' ') return v;
      v.kind = TDBFValueKind::kDouble;
      v.real = std::bit_cast<double>(Le64(p));
      return v;
    case Decoder::kVfpInteger:
      v.kind = TDBFValueKind::kInteger;
      v.integer = static_cast<int32_t>(Le32(p));
      return v;
    case Decoder::kCurrency:
      v.kind = TDBFValueKind::kCurrency;
      v.integer = static_cast<int64_t>(Le64(p));
      return v;
    case Decoder::kVfpDateTime: {
      int32_t julian = static_cast<int32_t>(Le32(p));
      int32_t ms = static_cast<int32_t>(Le32(p + 4));
      if ((julian == 0 && ms == 0) || AllBlank(p, 8)) return v;
      int64_t days = julian == 0 ? 0 : int64_t(julian) - kJulianDayOfEpoch;
      if (days < kMinDays || days > kMaxDays || ms < 0 || ms >= kMsPerDay)
        return Invalid(fieldNo, "not a date-time");
      v.kind = TDBFValueKind::kDateTime;
      v.dateTime = DateTime{static_cast<int32_t>(days), ms};
      return v;
    }
    case Decoder::kDb7Integer: {
      uint32_t stored = Be32(p);
      if (stored == 0) return v;  // never written
      v.kind = TDBFValueKind::kInteger;
      v.integer = static_cast<int32_t>(stored ^ 0x80000000u);
      return v;
    }
    case Decoder::kDb7AutoInc:
      v.kind = TDBFValueKind::kInteger;
      v.integer = Be32(p) & 0x7FFFFFFFu;
      return v;
    case Decoder::kDb7Double: {
      uint64_t bits = Be64(p);
      if (bits != 0) bits = (bits & (1ull << 63)) ? bits & ~(1ull << 63) : ~bits;
      v.kind = TDBFValueKind::kDouble;
      v.real = std::bit_cast<double>(bits);
      return v;
    }
    case Decoder::kDb7Timestamp: {
      uint64_t bits = Be64(p);
      if (bits == 0) return v;
      double ms = std::bit_cast<double>(bits);
      // Milliseconds since the start of day 1 = 0001-01-01 counted from day 0.
      if (!(ms >= 0) || ms > 1e15) return Invalid(fieldNo, "not a timestamp");
      auto m = static_cast<int64_t>(ms);
      int64_t day = m / kMsPerDay;
      int64_t days = kMinDays + (day - 1);
      if (days < kMinDays || days > kMaxDays) return Invalid(fieldNo, "not a timestamp");
      v.kind = TDBFValueKind::kDateTime;
      v.dateTime = DateTime{static_cast<int32_t>(days), static_cast<int32_t>(m % kMsPerDay)};
      return v;
    }
    case Decoder::kBadDouble:
      if (AllBlank(p, len)) return v;
      return Invalid(fieldNo, "a double needs 8 bytes, the field has " + std::to_string(len), p, len);
    case Decoder::kNullFlags:
      v.kind = TDBFValueKind::kBytes;
      v.text = std::string_view(reinterpret_cast<const char*>(p), len);
      return v;
  }
  return v;
}

}  // namespace veltrastor
