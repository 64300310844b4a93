/*
 * Creates a new, empty DBF table and, when a column needs one, its memo file. CreateDBFTable
 * checks the table name and columns, then builds one descriptor per column through
 * DBFFieldDescriptor, which validates the type, name, length and decimals. It then adds a Visual
 * FoxPro null-flags field when needed, fills the header (version byte, date, data offset, record
 * length, code page) and writes the files. The memo file is written before the table and is
 * removed if the table cannot be written. WriteNewFile never overwrites an existing file and
 * deletes what it wrote when it fails.
 */
#include "dbf/DbfCreate.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/DateTime.h"
#include "platform/Errors.h"
#include "platform/Text.h"

namespace veltrastor {

namespace {

namespace fs = std::filesystem;

// Little-endian, low byte first: PutLe16(p, 512) stores 0x00, 0x02.
void PutLe16(unsigned char* p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void PutLe32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
// Big-endian, high byte first: PutBe32(p, 8) stores 0x00, 0x00, 0x00, 0x08.
void PutBe32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}

bool HasExtension(const std::string& name) { return fs::path(name).has_extension(); }

// A file of the folder whose name equals `name` without regard to case, or "".
std::string FindFile(const std::string& folder, const std::string& name) {
  // An error opening or stepping through the folder ends the search and gives "", the same result
  // as no match.
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (SameText(it->path().filename().string(), name)) return it->path().string();
  return "";
}

void WriteNewFile(const std::string& path, const std::string& bytes) {
  // O_EXCL makes the call fail when the path already exists, so a table or memo file of that name
  // is never replaced.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) throw IoError("Cannot create " + path + ": " + std::strerror(errno));
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // A write that returns 0 counts as a failure too; the partial file is unlinked so no
    // half-written file stays behind.
    if (n <= 0) {
      const int err = errno;
      ::close(fd);
      ::unlink(path.c_str());
      throw IoError("Written " + std::to_string(done) + " bytes instead of " + std::to_string(bytes.size()) +
                    " (" + path + "): " + std::strerror(err));
    }
    done += static_cast<size_t>(n);
  }
  // Durable before a table that refers to it (a memo file made by ALTER) is renamed into place.
  const bool synced = ::fsync(fd) == 0;
  // errno is saved straight after fsync because close may change it; the message reports the fsync
  // error when fsync failed, otherwise the close error.
  const int syncError = errno;
  if (::close(fd) != 0 || !synced) {
    const int err = synced ? errno : syncError;
    ::unlink(path.c_str());
    throw IoError("Cannot write " + path + ": " + std::strerror(err));
  }
}

// M, G and P are memo fields in every format; W only in Visual FoxPro; B only in dBase IV, V and
// VII, while elsewhere B is an 8-byte field.
bool IsMemoLetter(TDBFFormat format, char letter) {
  switch (letter) {
    case 'M': case 'G': case 'P': return true;
    case 'W': return format == TDBFFormat::dfVisualFoxPro;
    case 'B':
      return format == TDBFFormat::dfdBaseIV || format == TDBFFormat::dfdBaseV || format == TDBFFormat::dfdBaseVII;
    default: return false;
  }
}

// For dBase and FoxPro 2 the memo variant differs from the plain one; Visual FoxPro uses 0x30
// either way, and formats not listed get the dBase III pair.
uint8_t VersionByte(TDBFFormat format, bool memo) {
  switch (format) {
    case TDBFFormat::dfdBaseIV: case TDBFFormat::dfdBaseV: case TDBFFormat::dfClipper:
      return memo ? 0x8B : 0x0B;
    case TDBFFormat::dfdBaseVII: return memo ? 0x8C : 0x04;
    case TDBFFormat::dfFoxPro2: return memo ? 0xF5 : 0x75;
    case TDBFFormat::dfVisualFoxPro: return 0x30;
    case TDBFFormat::dfHiPerSix: return memo ? 0xE5 : 0x65;
    default: return memo ? 0x83 : 0x03;
  }
}

}  // namespace

uint8_t DBFVersionByte(TDBFFormat format, bool memo) { return VersionByte(format, memo); }

// Case-insensitive linear search; several SQL names share one letter (NUMBER and NUMERIC give
// 'N'), and an unknown name gives '\0'.
char DBFTypeLetter(std::string_view typeName) {
  static const struct { const char* name; char letter; } kTypes[] = {
      {"CHAR", 'C'}, {"CURRENCY", 'Y'}, {"NUMBER", 'N'}, {"NUMERIC", 'N'}, {"FLOAT", 'F'},
      {"DATE", 'D'}, {"TIME", 'T'}, {"DATETIME", 'T'}, {"TIMESTAMP", '@'}, {"BINARY", 'B'},
      {"INT", 'I'}, {"INTEGER", 'I'}, {"LOGICAL", 'L'}, {"MEMO", 'M'}, {"GENERAL", 'G'},
      {"PICTURE", 'P'}, {"AUTOINC", '+'}, {"DOUBLE", 'O'}, {"BLOB", 'W'}, {"VARBINARY", 'Q'},
      {"VARCHAR", 'V'}, {"NULLFLAGS", '0'},
  };
  for (const auto& t : kTypes)
    if (SameText(typeName, t.name)) return t.letter;
  return '\0';
}

// Formats not listed (dBase III, Clipper, HiPerSix) allow only CDLMN. The explicit letter != 0
// test matters because strchr would otherwise match the string's terminator.
bool DBFTypeAllowed(TDBFFormat format, char letter) {
  const char* letters = "CDLMN";
  switch (format) {
    case TDBFFormat::dfdBaseIV: case TDBFFormat::dfdBaseV: letters = "CDLMNBFGO"; break;
    case TDBFFormat::dfdBaseVII: letters = "CDLMN+@BFGIO"; break;
    case TDBFFormat::dfFoxPro2: case TDBFFormat::dfCodebase: letters = "CDLMNFG"; break;
    case TDBFFormat::dfVisualFoxPro: case TDBFFormat::dfAuto: letters = "CDLMN0BFGIQTVWY+O"; break;
    default: break;
  }
  return letter != 0 && std::strchr(letters, letter) != nullptr;
}

int DBFMaxFieldNameLength(TDBFFormat format) { return format == TDBFFormat::dfdBaseVII ? 31 : 10; }

const char* DBFMemoExtension(TDBFFormat format) {
  switch (format) {
    case TDBFFormat::dfFoxPro2: case TDBFFormat::dfVisualFoxPro: case TDBFFormat::dfCodebase:
    case TDBFFormat::dfAuto:
      return ".fpt";
    case TDBFFormat::dfHiPerSix: return ".smt";
    default: return ".dbt";
  }
}

// The memo header is one zero-filled 512-byte block; each format writes only its own fields into
// it.
void CreateDBFMemoFile(const std::string& path, TDBFFormat format, const std::string& tableName) {
  std::string bytes(512, '\0');
  auto* p = reinterpret_cast<unsigned char*>(bytes.data());
  switch (format) {
    case TDBFFormat::dfdBaseIV: case TDBFFormat::dfdBaseV: case TDBFFormat::dfdBaseVII: {
      // One block of 512 bytes: next free block 1, the table name, the block size.
      PutLe32(p, 1);
      // At most the first 8 characters of the table file's stem, without its extension, go into
      // the header.
      std::string stem = fs::path(tableName).stem().string().substr(0, 8);
      std::memcpy(p + 8, stem.data(), stem.size());
      PutLe32(p + 16, 0x01020000u);
      PutLe16(p + 20, 512);
      break;
    }
    case TDBFFormat::dfFoxPro2: case TDBFFormat::dfVisualFoxPro: case TDBFFormat::dfCodebase:
    case TDBFFormat::dfAuto:
      // FoxPro keeps the next free block and the block size big-endian; the block size 64 sits in
      // bytes 6 and 7.
      PutBe32(p, 8);  // 512 bytes of header = 8 blocks of 64
      p[6] = 0;
      p[7] = 64;
      break;
    case TDBFFormat::dfHiPerSix:
      PutLe32(p, 8);
      PutLe32(p + 4, 64);
      std::memcpy(p + 8, "SIxMemo", 7);
      break;
    default:  // dBase III, Clipper: block 0 is the header
      PutLe32(p, 1);
      break;
  }
  WriteNewFile(path, bytes);
}

// dfAuto is treated as Visual FoxPro. In that format AUTOINC is stored as 'I' and DOUBLE as 'B'.
// Types '0' and 'P' are rejected even where DBFTypeAllowed lists them. Names must be 1 to 10
// characters (31 for dBase VII), start with a letter and use only letters, digits and '_'. The
// name is stored upper-cased.
TDBFNewField DBFFieldDescriptor(TDBFFormat format, const TColumnInfo& col, const std::string& tableName,
                                uint32_t offset) {
  if (format == TDBFFormat::dfAuto) format = TDBFFormat::dfVisualFoxPro;
  const bool vfp = format == TDBFFormat::dfVisualFoxPro;
  const bool db7 = format == TDBFFormat::dfdBaseVII;
  const size_t descSize = db7 ? 48 : 32;
  const int maxName = DBFMaxFieldNameLength(format);
  TDBFNewField out;
  const std::string field = "Field \"" + col.name + "\" of table \"" + tableName + "\"";
  char letter = DBFTypeLetter(col.typeName);
  if (letter == '\0')
    throw Error("Unknown field type \"" + col.typeName + "\". " + field);
  if (vfp && letter == '+') letter = 'I';
  if (vfp && letter == 'O') letter = 'B';
  // AUTOINC is detected from the type name, since in Visual FoxPro its letter has already become
  // 'I'.
  const bool autoInc = SameText(col.typeName, "AUTOINC");
  if (!DBFTypeAllowed(format, letter) || letter == '0' || letter == 'P')
    throw Error("Type \"" + col.typeName + "\" of the field \"" + col.name + "\" is not allowed for a table of type " +
                std::string(DBFFormatName(format)) + ". Table \"" + tableName + "\"");
  if (col.name.empty() || int(col.name.size()) > maxName)
    throw Error(field + ": a field name has 1 to " + std::to_string(maxName) + " characters in this format");
  bool plain = std::isalpha(static_cast<unsigned char>(col.name[0])) != 0;
  for (char ch : col.name) plain = plain && (std::isalnum(static_cast<unsigned char>(ch)) || ch == '_');
  if (!plain) throw Error(field + ": a field name is ASCII letters, digits and \"_\", starting with a letter");
  const std::string upper = UpperCase(col.name);

  // A negative scale counts as no decimals.
  int length = col.length, decimals = col.scale < 0 ? 0 : col.scale;
  const bool memoType = IsMemoLetter(format, letter);
  switch (letter) {
    case 'C': case 'V': case 'Q':
      if (length < 0)
        throw Error("Unknown field length for field " + col.name + " of type " + col.typeName + ". " + field);
      if (length < 1 || length > 254)
        throw Error(field + ": the length of a " + col.typeName + " field is 1 to 254, not " + std::to_string(length));
      decimals = 0;
      break;
    case 'N': case 'F':
      // An unknown length defaults to 20. Decimals need two more characters of length: N(5,4)
      // fails because 4 > 3 and asks for a length of 6.
      if (length < 0) length = 20;
      if (length < 1 || length > 20)
        throw Error(field + ": the length of a number field is 1 to 20, not " + std::to_string(length));
      if (decimals > 0 && decimals > length - 2)
        throw Error(field + ": " + std::to_string(decimals) + " decimals need a length of at least " +
                    std::to_string(decimals + 2));
      break;
    case 'D': length = 8; decimals = 0; break;
    case 'L': length = 1; decimals = 0; break;
    case 'I': case '+': length = 4; decimals = 0; break;
    case 'T': case '@': case 'Y': case 'O': case 'B': length = 8; decimals = 0; break;
    default: break;
  }
  // Memo types override the lengths set above: for example, dBase IV 'B' first gets 8 and then 10.
  // Visual FoxPro stores a 4-byte block number, the other formats 10 characters.
  if (memoType) {
    length = vfp ? 4 : 10;
    decimals = 0;
  }

  std::string& d = out.descriptor;
  // The zero-filled descriptor leaves the name NUL-padded. The length limit keeps the name clear
  // of the type byte, which is at 11 (32 for dBase VII).
  d.assign(descSize, '\0');
  auto* p = reinterpret_cast<unsigned char*>(d.data());
  std::memcpy(p, upper.data(), upper.size());
  // dBase VII descriptors hold no field offset; an autoincrement field gets a next value of 1 at
  // byte 42.
  if (db7) {
    p[32] = static_cast<unsigned char>(letter);
    p[33] = static_cast<unsigned char>(length);
    p[34] = static_cast<unsigned char>(decimals);
    if (letter == '+') PutLe32(p + 42, 1);
  } else {
    p[11] = static_cast<unsigned char>(letter);
    PutLe32(p + 12, offset);
    p[16] = static_cast<unsigned char>(length);
    p[17] = static_cast<unsigned char>(decimals);
    if (vfp) {
      uint8_t flags = 0;
      // V and Q each take one null bit whether or not they are nullable, so a nullable V field
      // uses two bits.
      if (letter == 'V' || letter == 'Q') ++out.nullBits;
      if (autoInc) {
        // Autoincrement fields get a next value of 1 at byte 19 and a step of 1 at byte 23, and
        // take no null bit.
        flags |= 0x08;
        PutLe32(p + 19, 1);
        p[23] = 1;
      } else if (!col.notNull) {
        flags |= 0x02;
        ++out.nullBits;
      }
      // Flag 0x04 is set for B, I, T and Y fields.
      if (letter == 'B' || letter == 'I' || letter == 'T' || letter == 'Y') flags |= 0x04;
      p[18] = flags;
    }
  }
  out.length = uint32_t(length);
  out.memo = memoType;
  out.letter = letter;
  return out;
}

std::string CreateDBFTable(const std::string& folder, const std::string& tableName, const TTableMembers& members,
                           const TDBFCreateOptions& options) {
  const TDBFFormat format = options.format == TDBFFormat::dfAuto ? TDBFFormat::dfVisualFoxPro : options.format;
  const bool vfp = format == TDBFFormat::dfVisualFoxPro;
  const bool db7 = format == TDBFFormat::dfdBaseVII;
  std::string name = tableName;
  // The case option is applied before validation, while error messages quote the name as given.
  if (options.identifierCase == TDBFIdentifierCase::icLower) name = LowerCase(name);
  if (options.identifierCase == TDBFIdentifierCase::icUpper) name = UpperCase(name);
  if (name.empty()) throw Error("Table name cannot be empty");
  if (name.find_first_of("/\\") != std::string::npos)
    throw Error("Invalid table name \"" + tableName + "\": a table name cannot contain a path separator");
  if (HasExtension(name) && LowerCase(fs::path(name).extension().string()) != ".dbf")
    throw Error("Invalid table name \"" + tableName + "\": a table file's extension is .dbf");
  if (name == "." || name == "..") throw Error("Invalid table name \"" + tableName + "\"");
  // ".DBF" is appended when the name has no extension. The existence check ignores case, so
  // "orders.dbf" blocks "ORDERS.DBF".
  const std::string fileName = HasExtension(name) ? name : name + ".DBF";
  const std::string what = "Table \"" + tableName + "\"";
  if (!FindFile(folder, fileName).empty()) throw Error(what + " already exists");
  if (members.columns.empty()) throw Error(what + ": a table needs at least one column");

  // Any constraint stops the creation: kind 0 as an index, any other kind as UNIQUE. Column
  // numbers out of range are left out of the message.
  for (const TConstraintInfo& c : members.constraints) {
    std::string cols;
    for (const TIndexColumnInfo& ic : c.columns)
      if (ic.column >= 0 && size_t(ic.column) < members.columns.size())
        cols += (cols.empty() ? "" : ", ") + members.columns[size_t(ic.column)].name;
    if (c.kind == 0)
      throw Error(what + ": an index on " + cols + " (PRIMARY KEY or CREATE INDEX) cannot be made: "
                  "writing tables with indexes is not supported yet");
    throw Error(what + ": a UNIQUE constraint on " + cols + " cannot be kept by a DBF table");
  }

  // dBase VII uses a 68-byte header, carrying a 32-byte driver name from byte 32, and 48-byte
  // field descriptors.
  const size_t headerSize = db7 ? 68 : 32;
  const size_t descSize = db7 ? 48 : 32;
  std::string area;
  // The record starts with the one-byte deletion flag, so the first field's offset is 1.
  uint32_t recLen = 1;
  bool memo = false;
  int nullBits = 0;
  std::vector<std::string> names;
  for (const TColumnInfo& col : members.columns) {
    const std::string upper = UpperCase(col.name);
    // Duplicates are found by comparing upper-cased names, so "Id" and "ID" clash.
    for (const std::string& n : names)
      if (n == upper)
        throw Error("Field \"" + col.name + "\" of table \"" + tableName +
                    "\": the table has a field of that name already");
    names.push_back(upper);
    TDBFNewField f = DBFFieldDescriptor(format, col, tableName, recLen);
    // The limit is checked before adding, so recLen always fits the 16-bit header field written
    // below.
    if (recLen + f.length > 65535) throw Error(what + ": records would be longer than 65,535 bytes");
    memo = memo || f.memo;
    nullBits += f.nullBits;
    area += f.descriptor;
    recLen += f.length;
  }
  if (vfp && nullBits > 0) {
    // One byte per eight null bits, rounded up: 9 bits give 2 bytes. The _NullFlags field is
    // always the last one.
    const uint32_t length = uint32_t(nullBits + 7) / 8;
    std::string d(descSize, '\0');
    auto* p = reinterpret_cast<unsigned char*>(d.data());
    std::memcpy(p, "_NullFlags", 10);
    p[11] = '0';
    PutLe32(p + 12, recLen);
    p[16] = static_cast<unsigned char>(length);
    p[18] = 0x05;
    area += d;
    recLen += length;
  }
  area += '\x0D';
  if (format == TDBFFormat::dfFoxPro2 || vfp) {
    // Room for the database container's back link after the terminator.
    size_t l = area.size() + 256;
    if (l % 8 != 0) l = l / 8 * 8 + 9;
    area.resize(l, '\0');
  }
  const size_t dataOffset = headerSize + area.size();
  // The data offset is stored in 16 bits at header bytes 8 and 9.
  if (dataOffset > 65535) throw Error(what + ": too many fields for one header");

  std::string header(headerSize, '\0');
  auto* h = reinterpret_cast<unsigned char*>(header.data());
  h[0] = VersionByte(format, memo);
  int y = 0, m = 0, dd = 0;
  DecodeDate(NowLocal(), y, m, dd);
  // The year is stored as an offset from 2000 for Visual FoxPro and from 1900 otherwise, truncated
  // to one byte.
  h[1] = static_cast<unsigned char>((y - (vfp ? 2000 : 1900)) & 0xFF);
  h[2] = static_cast<unsigned char>(m);
  h[3] = static_cast<unsigned char>(dd);
  PutLe16(h + 8, static_cast<uint32_t>(dataOffset));
  PutLe16(h + 10, recLen);
  // Flag 0x02 at byte 28 marks the table as having a memo file in the FoxPro formats and Codebase.
  if (memo && (format == TDBFFormat::dfFoxPro2 || vfp || format == TDBFFormat::dfCodebase)) h[28] |= 0x02;
  // An explicit code page wins; otherwise the ANSI page number is mapped, giving dpDefault when no
  // value has that number.
  const TDBFCodePage page = options.codePage != TDBFCodePage::dpDefault
                                ? options.codePage
                                : CodePageFromNumber(options.ansiCodePage);
  // dBase VII names its code page by a driver name of up to 32 bytes at byte 32; other formats use
  // the single driver byte at 29.
  if (db7) {
    std::string driver = DriverNameForCodePage(page);
    std::memcpy(h + 32, driver.data(), std::min<size_t>(driver.size(), 32));
  } else {
    h[29] = CodePageDriverByte(page);
  }

  const std::string path = (fs::path(folder) / fileName).string();
  std::string memoPath;
  if (memo) {
    const std::string tableExt = fs::path(fileName).extension().string();
    // The memo extension follows the case of the table's extension: "ORDERS.DBF" gets
    // "ORDERS.DBT", while "orders.dbf" gets "orders.dbt".
    const bool upperExt = !tableExt.empty() && tableExt == UpperCase(tableExt);
    std::string memoExt = DBFMemoExtension(format);
    if (upperExt) memoExt = UpperCase(memoExt);
    const std::string memoName = fs::path(fileName).stem().string() + memoExt;
    // An existing memo file of that name is an error and is not touched.
    if (!FindFile(folder, memoName).empty())
      throw Error(what + ": a memo file " + memoName + " is in the folder already; it is left as it is");
    memoPath = (fs::path(folder) / memoName).string();
    CreateDBFMemoFile(memoPath, format, fileName);
  }
  try {
    // A new table has no records: the header and field area are followed directly by the 0x1A
    // end-of-file byte.
    WriteNewFile(path, header + area + '\x1A');
  } catch (...) {
    // A failed table write also removes the memo file created just before, so no stray memo file
    // is left.
    if (!memoPath.empty()) ::unlink(memoPath.c_str());
    throw;
  }
  // The returned path carries the file name as created, including any appended ".DBF".
  return path;
}

}  // namespace veltrastor
