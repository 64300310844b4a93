#include "io/writers/BadFileCreator.h"

#include <cstdio>
#include <filesystem>

#include "app/Log.h"
#include "io/readers/DataReader.h"
#include "platform/Folders.h"

namespace veltrastor {

namespace {

// Whether a file can be written at `path`, tried for real (permissions alone do not tell,
// for instance for root or on a read-only mount) without changing a file that exists there.
bool CanWriteAt(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path p(path);
  try {
    if (p.has_parent_path()) ForceFolders(p.parent_path().string());
  } catch (const std::exception&) {
    return false;
  }
  if (fs::exists(p, ec)) {
    std::FILE* f = std::fopen(path.c_str(), "ab");
    if (!f) return false;
    std::fclose(f);
    return true;
  }
  std::FILE* f = std::fopen(path.c_str(), "wbx");
  if (!f) return false;
  std::fclose(f);
  fs::remove(p, ec);
  return true;
}

}  // namespace

TBadFileCreator::TBadFileCreator() : writer_(std::make_unique<TTxtWriter>()) { writer_->SetEncoding("UTF-8 + BOM"); }
TBadFileCreator::~TBadFileCreator() {
  try {
    if (isOpen_) writer_->AfterWork();
  } catch (...) {
  }
}

void TBadFileCreator::Init(TDataReader* reader) {
  reader_ = reader;
  fileName_ = reader->BadFileName();
  writer_->SetDelimiter(",");
  writer_->SetQuote('"');
  writer_->SetWriteHeader(reader->HeaderLine());
  StringList names;
  columnCount_ = reader->FieldCount();
  for (int i = 0; i < columnCount_; ++i) names.Add(reader->FieldName(i));
  writer_->SetFieldNames(names);
}

void TBadFileCreator::StartCreate() { hasRows_ = false; }

bool TBadFileCreator::EnsureOpen() {
  if (isOpen_) return true;
  hasRows_ = false;
  try {
    if (!CanWriteAt(fileName_)) {
      std::string folder = DocumentsFolder() + "Veltrastor/";
      ForceFolders(folder);
      fileName_ = folder + std::filesystem::path(fileName_).filename().string();
    }
    writer_->SetFileName(fileName_);
    writer_->BeforeWork();
    isOpen_ = true;
  } catch (const std::exception& e) {
    TLog::Global().Error(std::string("Create bad file error: ") + e.what());
  }
  return isOpen_;
}

void TBadFileCreator::WriteSourceRow() {
  try {
    if (!EnsureOpen()) return;
    writer_->BeginRow();
    for (int i = 0; i < columnCount_; ++i) writer_->SetValue(i, reader_->Value(i));
    writer_->Write();
    hasRows_ = true;
  } catch (const std::exception& e) {
    TLog::Global().Error(std::string("Write bad file error: ") + e.what());
  }
}

void TBadFileCreator::WriteText(const std::string& text) {
  try {
    if (!EnsureOpen()) return;
    writer_->WriteText(text + "\r\n");
    hasRows_ = true;
  } catch (const std::exception& e) {
    TLog::Global().Error(std::string("Write bad file error: ") + e.what());
  }
}

void TBadFileCreator::WriteRejectedRows(const std::vector<TRejectedRow>& rows) {
  if (rows.empty()) return;
  // One CSV line per row, quoted like the rows WriteSourceRow writes, so the file reads the
  // same whichever way a row was refused; the SQL value list only when the values are unknown.
  std::string text;
  for (const auto& r : rows) {
    if (!text.empty()) text += "\r\n";
    if (r.Values.empty()) {
      text += r.ValueList;
      continue;
    }
    for (size_t i = 0; i < r.Values.size(); ++i) {
      if (i) text += ',';
      text += '"';
      for (char c : r.Values[i]) {
        if (c == '\r') c = ' ';
        if (c == '\n') continue;
        if (c == '"') text += '"';
        text += c;
      }
      text += '"';
    }
  }
  WriteText(text);
}

void TBadFileCreator::Finish() {
  if (isOpen_) {
    try {
      writer_->AfterWork();
    } catch (const std::exception& e) {
      TLog::Global().Debug(std::string("Close bad file error: ") + e.what());
    }
  }
  isOpen_ = false;
  if (!hasRows_ && !fileName_.empty()) {
    std::error_code ec;
    std::filesystem::remove(fileName_, ec);
  }
}

}  // namespace veltrastor
