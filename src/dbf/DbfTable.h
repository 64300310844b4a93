// Reading DBF tables: one object per open table file, for every format of the dBase family
// (III, IV, V, VII), FoxPro 2, Visual FoxPro, Clipper, HiPer-Six and Codebase, with its memo
// file and code page. Layouts: docs/formats/dbf-table.md.
//
// Use: TDBFDBase::OpenTable(path, options) picks the class of the file's format, reads and
// checks the header and field descriptors, opens the memo file when a memo-type field
// exists, then First()/Next()/Eof() walk the records; GetRecordValues() decodes every field
// of the current record into the caller's array of TDBFValue (DbfValue.h) in one call (a
// reader's row loop), GetFieldValue() one field. The values' views stay valid until the cursor
// moves or the same field is read again.
//
// Files are opened read-only and never written. Records are read in large chunks with pread;
// per-column decoders are chosen once when the table is opened (a record's loop calls each
// column's decoder, leaf code on the usual forms, with no switch on the type per value).
// Every offset, length and count from the file is checked against the file size. A table
// object is used by one thread at a time; it owns its file handles, buffers, memo file and
// decoder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/DbfCodePages.h"
#include "dbf/DbfFile.h"
#include "dbf/DbfMemo.h"
#include "dbf/DbfValue.h"
#include "schema/FieldDataTypes.h"

namespace veltrastor {

enum class TDBFFormat : uint8_t {
  dfAuto, dfdBaseIII, dfdBaseIV, dfdBaseV, dfdBaseVII, dfFoxPro2, dfVisualFoxPro, dfHiPerSix,
  dfCodebase, dfClipper,
};
std::string_view DBFFormatName(TDBFFormat format);

enum class TDBFIdentifierCase : uint8_t { icOriginal, icLower, icUpper };

struct TDBFWarnings;

struct TDBFReadOptions {
  TDBFFormat format = TDBFFormat::dfAuto;        // dfAuto: detect from the file
  TDBFCodePage codePage = TDBFCodePage::dpDefault;  // forced code page; dpDefault: from the file
  int ansiCodePage = DefaultAnsiCodePage();  // the "ANSI" page: tables whose header names none
  bool useCpgFile = true;         // a ".cpg" side file names the page when the header does not
  TDBFIdentifierCase identifierCase = TDBFIdentifierCase::icOriginal;
  bool ignoreMetadataErrors = false;  // accept unknown letters' neighbours and long fields
  bool throwOnDataErrors = false;     // invalid values throw FormatError instead of warning
  // Where invalid values are counted; null: the table object's own. Must outlive the table.
  TDBFWarnings* warnings = nullptr;
  size_t readBufferBytes = 256 << 10;  // size of one chunked read of records (fits L2)
};

// One field as described in the file, with what the reader derived from it.
struct TDBFFieldDef {
  std::string name;          // as stored (or cased by TDBFIdentifierCase), UTF-8
  char type = 'C';           // the type letter
  uint32_t length = 0;       // bytes in the record (long character fields included)
  uint8_t decimals = 0;
  uint32_t offset = 0;       // in the record
  uint8_t flags = 0;         // Visual FoxPro field flags (0x01 system, 0x02 nullable, 0x04 binary, 0x08 autoinc)
  bool nullable = false;     // Visual FoxPro: has a null bit
  bool hidden = false;       // the Visual FoxPro _NullFlags field
  bool indexed = false;      // has a tag in the production index
  bool isMemo = false;       // the record holds a reference into the memo file
  bool isBinary = false;     // bytes, never code-page converted
  int nullBit = -1;          // Visual FoxPro, 0-based bit in _NullFlags
  int lengthBit = -1;        // Visual FoxPro V/Q has-length bit
  TFieldType dataType = TFieldType::ftUnknown;
  const char* engineType = "";  // "Char", "Numeric", ... (the engine's type names)
  // dBase VII field properties: a value is required, and the default value as text ("abc",
  // "12.50", "2024-01-31", "1" for true); hasDefault tells an empty default from none.
  bool required = false;
  bool hasDefault = false;
  std::string defaultValue;
};

// What reading met that it could not read faithfully: values read as NULL because they could
// not be decoded, each (record, field) counted once however often it is read, with the first
// messages; whether the file ends before the records its header announces; and notes on the
// table as a whole. One object may be shared by the table objects of one file (see
// TDBFReadOptions::warnings), so that a value read through two of them still counts once.
struct TDBFWarnings {
  static constexpr size_t kMaxMessages = 100;
  uint64_t count = 0;                 // invalid values, each counted once
  std::vector<std::string> messages;  // the first kMaxMessages, one line each
  bool shortFile = false;             // as found by the last Open of the file
  std::string shortFileText;
  std::vector<std::string> notes;     // remarks on the table (a code page read as another)

  // Counts the invalid value of field `fieldNo` in record `recNo` (0-based) unless it was
  // counted before; true when it is new. One bit per record of each field that has an invalid
  // value, allocated when the field's first one is met.
  bool MarkNew(int64_t recNo, int fieldNo);
  // Forgets the counted values and messages (a new reading starts); the file's state
  // (shortFile, notes) stays.
  void ClearCounts();

 private:
  std::vector<std::vector<uint64_t>> seen_;
};

class TDBFDBase {
 public:
  // Opens the table at `path` (".dbf" appended when the name has no extension), first
  // finishing a replacement of its files that a stopped process left (FinishTableSwap). Throws
  // IoError when a file cannot be opened or read, FormatError when the table is malformed.
  static std::unique_ptr<TDBFDBase> OpenTable(const std::string& path,
                                             const TDBFReadOptions& options = {});
  // The format a file's header names (field letters decide only for the ambiguous
  // version bytes of the dBase III group). Throws like OpenTable.
  static TDBFFormat DetectFormat(const std::string& path);
  // ".dbf" appended when `path` has no extension.
  static std::string TableFileName(const std::string& path);

  // The dBase III class; other formats are its subclasses. Use OpenTable to open a file.
  TDBFDBase() : TDBFDBase(TDBFFormat::dfdBaseIII) {}
  virtual ~TDBFDBase();
  TDBFDBase(const TDBFDBase&) = delete;
  TDBFDBase& operator=(const TDBFDBase&) = delete;

  TDBFFormat DBFFormat() const { return format_; }
  const std::string& FileName() const { return file_->FileName(); }
  uint8_t VersionByte() const { return header_[0]; }
  uint8_t LanguageDriver() const { return header_[29]; }
  // Header byte 28: bit 0 = a production index exists, bit 1 = a memo file (FoxPro family).
  uint8_t TableFlags() const { return header_[28]; }
  // The last update date the header states, as yyyymmdd (the year byte counts from 1900).
  int LastUpdate() const { return (1900 + header_[1]) * 10000 + header_[2] * 100 + header_[3]; }
  std::string LanguageDriverName() const;  // dBase VII only, else empty
  // The code page value the header (or the forced option) selects, and the Windows code page
  // text is decoded with (after the .cpg file and the ANSI default were considered).
  TDBFCodePage CodePage() const { return codePageValue_; }
  int TextCodePage() const { return decoder_->CodePage(); }
  bool HasMemoFile() const { return memo_ != nullptr; }
  const TDBFMemoFile* MemoFile() const { return memo_.get(); }
  uint32_t RecordLength() const { return recLen_; }
  uint32_t DataOffset() const { return dataOffset_; }

  int FieldCount() const { return static_cast<int>(fields_.size()); }
  const TDBFFieldDef& Field(int fieldNo) const { return fields_[static_cast<size_t>(fieldNo)]; }
  // Field number by name without regard to ASCII case; -1 when absent.
  int GetFieldNo(std::string_view name) const;
  int NullMaskFieldIndex() const { return nullFlagsField_; }

  // Records the header announces, and records present in the file (the smaller one is used).
  int64_t HeaderRecordCount() const { return headerRecords_; }
  int64_t RecordCount() const { return recordCount_; }

  // Cursor. First() goes to record 0 (or past the end of an empty table).
  void First() { SetRecNo(0); }
  // Inline while the next record is in the read buffer.
  void Next() {
    const int64_t next = recNo_ + 1;
    if (next >= bufferFirst_ && next < bufferFirst_ + bufferCount_) {
      recNo_ = next;
      record_ = buffer_.Data() + size_t(next - bufferFirst_) * recLen_;
    } else {
      SetRecNo(next);
    }
  }
  bool Eof() const { return recNo_ >= recordCount_; }
  int64_t RecNo() const { return recNo_; }
  // Requires: 0 <= recNo; a number past the last record gives Eof().
  void SetRecNo(int64_t recNo);
  // The same for a reader that jumps between chosen records (an index's): when the record is
  // not buffered, only the records from `recNo` to `lastWanted` (at most a buffer full) are
  // read, instead of a whole buffer. Requires: recNo <= lastWanted.
  void SetRecNo(int64_t recNo, int64_t lastWanted);
  // Requires: !Eof().
  bool RecordDeleted() const { return hasDeletedFlag_ && record_[0] == '*'; }
  std::string_view RecordBytes() const { return {record_, recLen_}; }
  // Makes `bytes` the current record, numbered `recNo` in messages: a writer decodes a record
  // it is about to write. `bytes` holds RecordLength() + 16 bytes (decoding loads 16 bytes at
  // a time), kept by the caller.
  void UseRecord(const char* bytes, int64_t recNo) {
    record_ = bytes;
    recNo_ = recNo;
  }

  // Decodes field `fieldNo` of the current record. Requires: !Eof(). Inline: a call goes
  // straight to the decoder the column was given when the table was opened.
  TDBFValue GetFieldValue(int fieldNo) {
    Column& col = columns_[static_cast<size_t>(fieldNo)];
    return col.read(*this, col, reinterpret_cast<const unsigned char*>(record_) + col.offset, fieldNo);
  }
  // Decodes every field of the current record into values[0..FieldCount()): the values
  // GetFieldValue gives field by field, in one call a record (a reader's row loop). The
  // caller owns the array and reuses it; the views stay valid until the cursor moves or a
  // field is read again. Requires: !Eof().
  void GetRecordValues(TDBFValue* values);
  // The same for the fields fieldNos[0..count) into values[0..count). A field is named at
  // most once (a second reading would overwrite the text of the first).
  void GetFieldValues(const int* fieldNos, size_t count, TDBFValue* values);

  // Invalid values met so far (each counted once), the short-file state and notes.
  const TDBFWarnings& Warnings() const { return *warnings_; }

 protected:
  explicit TDBFDBase(TDBFFormat format);

  // Per-format rules (the class tree mirrors the formats).
  virtual bool IsTypeAllowed(char letter) const;
  virtual const char* GetMemoExt() const { return ".dbt"; }
  virtual TDBFMemoKind GetMemoKind() const { return TDBFMemoKind::kDBaseIII; }
  virtual bool GetFieldTypeIsMemo(char letter) const { return letter == 'M' || letter == 'G'; }
  virtual size_t HeaderSize() const { return 32; }
  virtual size_t DescriptorSize() const { return 32; }
  virtual bool HasDeletedFlag() const { return true; }

 private:
  enum class Decoder : uint8_t;
  struct alignas(64) Column;
  // Decodes one field: the table, its column, the field's bytes in the current record, and
  // the field's number (for messages).
  using ReadFn = TDBFValue (*)(TDBFDBase&, Column&, const unsigned char*, int);
  // The same, writing the whole value into the last argument; the field's number (for
  // messages) is the column's place (FieldNoOf).
  using IntoFn = void (*)(TDBFDBase&, Column&, const unsigned char*, TDBFValue&);
  // The common decoder a column uses (kCall: none; it reads through ReadOther or ReadNullable).
  // kChar16..kChar63: C fields of up to 16, 32, 48 and 63 bytes; kTailDecimal16: kDecimal16
  // fields that end at least eight bytes into the record. A record's loop decodes the usual
  // kinds in line and calls the IntoFn of the others.
  enum class Common : uint8_t {
    kCall, kChar, kChar16, kChar32, kChar48, kChar63, kInteger16, kInteger32, kDecimal16, kTailDecimal16,
    kDecimal32, kNumber, kDate, kLogical,
  };
  // What decoding one field needs, copied out of its TDBFFieldDef when the table is opened so
  // that the per-value path touches one small struct (whole cache lines: indexed by a shift).
  struct alignas(64) Column {
    ReadFn read = nullptr;
    IntoFn into = nullptr;
    Common common = Common::kCall;
    Decoder decoder;
    uint8_t decimals = 0;
    int32_t nullBit = -1;
    int32_t lengthBit = -1;
    uint32_t offset = 0;
    uint32_t length = 0;
    uint32_t mask = 0;  // a bit for each byte of a field of up to 32 bytes
    // N and F with decimals, of up to 16 bytes: `mask` but for the point; and the bytes of the
    // fraction and of the integer part (moved over the point) in the eight bytes that end
    // with the field.
    uint32_t digitBits = 0;
    uint64_t fracBytes = 0;
    uint64_t intBytes = 0;
    uint64_t textBits = 0;  // a bit for each byte of a field of up to 63 bytes
    ByteBuffer scratch;
  };

  void Open(const std::string& fileName, const TDBFReadOptions& options);
  void ReadDescriptors();
  void CheckField(const TDBFFieldDef& field) const;
  void ChooseDecoders();
  void AssignNullBits();
  void ChooseCodePage(const TDBFReadOptions& options);
  void LoadFieldProperties();
  std::string PropertyText(const TDBFFieldDef& field, const unsigned char* p, uint32_t n);
  void Note(std::string note);
  void OpenMemo();
  void Fill(int64_t recNo, int64_t count);
  bool NullBit(int bit) const {
    auto byte = static_cast<unsigned char>(record_[nullFlagsOffset_ + unsigned(bit) / 8]);
    return (byte >> (bit % 8)) & 1;
  }
  // The column decoders. The common types each have their own, leaf functions in their usual
  // paths that write a whole value (a record's loop has them in line or calls them as IntoFn,
  // GetFieldValue through Read); the rare paths are the *Full and *Slow functions. ReadOther takes the other
  // types, ReadNullable the fields with a null bit.
  static void CharInto(TDBFDBase& t, Column& col, const unsigned char* p, TDBFValue& v);
  template <uint32_t kBlocks>
  static void CharBlocksInto(TDBFDBase& t, Column& col, const unsigned char* p, TDBFValue& v);
  template <uint32_t kWidth>
  static void MaskIntegerInto(TDBFDBase& t, Column& col, const unsigned char* p, TDBFValue& v);
  template <uint32_t kWidth>
  static void MaskDecimalInto(TDBFDBase& t, Column& col, const unsigned char* p, TDBFValue& v);
  static void TailDecimalInto(TDBFDBase& t, Column& col, const unsigned char* p, TDBFValue& v);
  template <uint32_t kWidth>
  static void MaskIntegerFull(TDBFDBase& t, Column& col, const unsigned char* p, TDBFValue& v);
  template <uint32_t kWidth>
  static void MaskDecimalFull(TDBFDBase& t, Column& col, const unsigned char* p, TDBFValue& v);
  static void NumberInto(TDBFDBase& t, Column& col, const unsigned char* p, TDBFValue& v);
  static void DateInto(TDBFDBase& t, Column& col, const unsigned char* p, TDBFValue& v);
  static void LogicalInto(TDBFDBase& t, Column& col, const unsigned char* p, TDBFValue& v);
  static void CharSlow(TDBFDBase& t, Column& col, const unsigned char* p, uint32_t n, TDBFValue& v);
  static void NumberSlow(TDBFDBase& t, Column& col, const unsigned char* p, uint32_t len, TDBFValue& v);
  static void DateSlow(TDBFDBase& t, Column& col, const unsigned char* p, TDBFValue& v);
  static void LogicalSlow(TDBFDBase& t, Column& col, const unsigned char* p, TDBFValue& v);
  // The ReadFn of a column whose decoder is one of the above.
  template <IntoFn Into>
  static TDBFValue Read(TDBFDBase& t, Column& col, const unsigned char* p, int fieldNo);
  static TDBFValue ReadOther(TDBFDBase& t, Column& col, const unsigned char* p, int fieldNo);
  static TDBFValue ReadNullable(TDBFDBase& t, Column& col, const unsigned char* p, int fieldNo);
  static ReadFn ReadFor(const Column& col);
  static Common CommonFor(const Column& col);
  static IntoFn IntoFor(const Column& col);
  template <ReadFn Read>
  static void IntoByRead(TDBFDBase& t, Column& col, const unsigned char* p, TDBFValue& v);
  int FieldNoOf(const Column& col) const { return static_cast<int>(&col - columns_.data()); }
  template <bool kEveryField>
  void DecodeFields(const int* fieldNos, size_t count, TDBFValue* values);
  TDBFValue DecodeChar(Column& col, const unsigned char* p, uint32_t n);
  TDBFValue DecodeDate(int fieldNo, const unsigned char* p);
  TDBFValue DecodeOther(Column& col, int fieldNo, const unsigned char* p);
  // `raw`: the field's bytes, quoted in the message when given.
  TDBFValue Invalid(int fieldNo, std::string_view why, const unsigned char* raw = nullptr, uint32_t rawLen = 0);
  TDBFValue DecodeNumber(int fieldNo, const unsigned char* p, uint32_t len);
  TDBFValue DecodeMemo(int fieldNo, uint64_t block, uint32_t length);
  [[noreturn]] void MetadataError(const std::string& message) const;

  TDBFFormat format_;
  TDBFReadOptions options_;
  std::unique_ptr<TDBFFile> file_;
  std::unique_ptr<TDBFMemoFile> memo_;
  std::unique_ptr<TDBFTextDecoder> decoder_;
  TDBFCodePage codePageValue_ = TDBFCodePage::dpDefault;
  unsigned char header_[68] = {};
  uint32_t dataOffset_ = 0;
  uint32_t recLen_ = 0;
  int64_t headerRecords_ = 0;
  int64_t recordCount_ = 0;
  std::vector<TDBFFieldDef> fields_;
  std::vector<Column> columns_;
  int nullFlagsField_ = -1;
  uint32_t nullFlagsOffset_ = 0;  // of the _NullFlags field in the record
  uint32_t descriptorsEnd_ = 0;   // file offset just after the terminator (0: none read)
  bool hasDeletedFlag_ = true;    // HasDeletedFlag(), asked once

  ByteBuffer buffer_;           // a run of whole records read in one go, then kReadSlack bytes
  int64_t bufferCapacity_ = 0;  // records buffer_ holds
  int64_t bufferFirst_ = 0;     // record number of the first record in buffer_
  int64_t bufferCount_ = 0;
  int64_t recNo_ = 0;
  const char* record_ = nullptr;
  ByteBuffer raw_;              // memo bytes before conversion
  TDBFWarnings ownWarnings_;
  TDBFWarnings* warnings_ = &ownWarnings_;
};

// The class tree: the base is dBase III.
class TDBFClipper : public TDBFDBase {
 public:
  TDBFClipper() : TDBFDBase(TDBFFormat::dfClipper) {}
 protected:
  TDBFMemoKind GetMemoKind() const override { return TDBFMemoKind::kClipper; }
};

class TDBFDBaseIV : public TDBFDBase {
 public:
  TDBFDBaseIV() : TDBFDBase(TDBFFormat::dfdBaseIV) {}
 protected:
  explicit TDBFDBaseIV(TDBFFormat format) : TDBFDBase(format) {}
  bool IsTypeAllowed(char letter) const override;
  TDBFMemoKind GetMemoKind() const override { return TDBFMemoKind::kDBaseIV; }
  bool GetFieldTypeIsMemo(char letter) const override {
    return letter == 'M' || letter == 'G' || letter == 'B';
  }
};

class TDBFDBaseV : public TDBFDBaseIV {
 public:
  TDBFDBaseV() : TDBFDBaseIV(TDBFFormat::dfdBaseV) {}
};

class TDBFDBaseVII : public TDBFDBaseIV {
 public:
  TDBFDBaseVII() : TDBFDBaseIV(TDBFFormat::dfdBaseVII) {}
 protected:
  bool IsTypeAllowed(char letter) const override;
  size_t HeaderSize() const override { return 68; }
  size_t DescriptorSize() const override { return 48; }
};

class TDBFFoxPro : public TDBFDBase {
 public:
  TDBFFoxPro() : TDBFDBase(TDBFFormat::dfFoxPro2) {}
 protected:
  explicit TDBFFoxPro(TDBFFormat format) : TDBFDBase(format) {}
  bool IsTypeAllowed(char letter) const override;
  const char* GetMemoExt() const override { return ".fpt"; }
  TDBFMemoKind GetMemoKind() const override { return TDBFMemoKind::kFoxPro; }
  bool GetFieldTypeIsMemo(char letter) const override {
    return letter == 'M' || letter == 'G' || letter == 'P';
  }
};

class TDBFVisualFoxPro : public TDBFFoxPro {
 public:
  TDBFVisualFoxPro() : TDBFFoxPro(TDBFFormat::dfVisualFoxPro) {}
 protected:
  bool IsTypeAllowed(char letter) const override;
  bool GetFieldTypeIsMemo(char letter) const override {
    return letter == 'M' || letter == 'G' || letter == 'P' || letter == 'W';
  }
};

class TDBFCodebase : public TDBFFoxPro {
 public:
  TDBFCodebase() : TDBFFoxPro(TDBFFormat::dfCodebase) {}
 protected:
  bool HasDeletedFlag() const override { return false; }
};

class TDBFHiPerSix : public TDBFDBase {
 public:
  TDBFHiPerSix() : TDBFDBase(TDBFFormat::dfHiPerSix) {}
 protected:
  const char* GetMemoExt() const override { return ".smt"; }
  TDBFMemoKind GetMemoKind() const override { return TDBFMemoKind::kHiPerSix; }
};

}  // namespace veltrastor
