// Writers into files: TFileWriter names the file (date macros #yyyy# #mm# #dd# #hh# #mi# #ss#)
// and knows the source's field types; TFlatFileWriter opens it (folders made, an existing
// file kept as ".bak") and writes text in its encoding; TTxtWriter writes delimited lines.
// Encodings (names without regard to case): none (empty) or any name containing "UTF-8" is
// UTF-8 ("UTF-8 + BOM" writes EF BB BF); "ANSI" (the ANSI code page of the regional settings,
// 1252 by default), "Unicode" (UTF-16 LE with FF FE), "Unicode Big Endian" (UTF-16 BE with
// FE FF), "UTF-16LE" (without a mark). Any other name is refused when the file is opened.
// A writer owns its open file; one thread.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "io/writers/DataWriter.h"
#include "schema/FieldDataTypes.h"

namespace veltrastor {

// `name` with the date macros replaced by the current local date and time (any case).
std::string ExpandDateMacros(std::string_view name);

class TFileWriter : public TDataWriter {
 public:
  void SetEncoding(std::string name) { Encoding = std::move(name); }
  void SetFileName(const std::string& name);
  void SetFieldNames(const StringList& names) { FieldNames = names; }
  void SetFieldTypeKeys(const StringList& keys) { FieldTypeKeys = keys; }
  StringList GetFieldNames() const override { return FieldNames; }
  std::string Caption() const override { return "To File: " + FileName; }
  void InitBySourceTableStruct(TTableStruct& source) override;

  std::string SourceTableName;
  std::vector<std::pair<std::string, TFieldType>> FieldTypes;
  std::string Encoding;
  std::string RawFileName;
  std::string FileName;
  StringList FieldNames;
  StringList FieldTypeKeys;
  std::string CurrentLine;

 protected:
  // The field data type of written field i (through FieldTypeKeys), ftUnknown when unknown.
  TFieldType TypeOfField(size_t i) const;
};

class TFlatFileWriter : public TFileWriter {
 public:
  ~TFlatFileWriter() override;
  // Makes the folders, keeps an existing file as FileName + ".bak", creates the file and
  // writes the encoding's byte-order mark. Raises IoError naming the file, or Error naming
  // an unknown encoding (before any file is touched).
  void Open();
  // Appends UTF-8 text converted to the encoding. Raises IoError naming the file.
  void WriteText(std::string_view text);
  void AfterWork() override;
  bool IsOpen() const { return file_ != nullptr; }

 private:
  void Close();
  std::FILE* file_ = nullptr;
  int encodingKind_ = 0;  // the encoding as Open found it
  std::string encoded_;
};

class TTxtWriter : public TFlatFileWriter {
 public:
  void BeforeWork() override;
  void BeginRow() override { CurrentLine.clear(); }
  void SetValue(int i, std::string_view value) override;
  void Write() override;

  void SetDelimiter(std::string d) { Delimiter = std::move(d); }
  void SetQuote(char q) { Quote = q; }
  void SetWriteHeader(bool on) { WriteHeader = on; }

  std::string Delimiter = ",";
  char Quote = '"';
  bool WriteHeader = false;
  bool DelimiterAfterLast = false;
  bool QuoteAll = true;
  bool ReplaceLineBreaks = true;

 private:
  void AppendQuoted(std::string_view value);
};

}  // namespace veltrastor
