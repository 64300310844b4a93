// The bad-record file of one item run: rows that could not be written, as comma-separated
// UTF-8 text with a byte-order mark, next to where the reader says (its BadFileName), or in
// the documents folder's "Veltrastor" folder when that place can not be written. The file is
// created on the first bad row (an earlier file becomes ".bak") and removed at Finish when the
// run had no bad row. Rows refused one by one are written from the reader's current row; rows
// a batch writer rejected are written from the values the writer kept. Both kinds go through
// the same open file, so one run's bad rows are all in one file.
// Runs of the same table at once (two processes, or two items in one) never share a file: the
// run writing a file holds an advisory lock (flock) on it until Finish, and a run that finds
// the name held takes the next free numbered name ("orders_bad.2.csv", "orders_bad.3.csv",
// ...); FileName() is the name in use. A file nobody holds is an earlier run's: it becomes the
// ".bak" file as before, and a run without bad rows removes it only when nobody holds it.
// The name is chosen under a lock on the folder, so two runs can not pick the same name.
// Problems with the file never stop a conversion: they are logged.
// The reader is borrowed; one thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "io/writers/FileWriter.h"

namespace veltrastor {

class TDataReader;

class TBadFileCreator {
 public:
  TBadFileCreator();
  ~TBadFileCreator();

  void Init(TDataReader* reader);
  void StartCreate();
  // The reader's current row (a row the writer refused).
  void WriteSourceRow();
  // One line of text (the original's form for a batch writer's GetErrorRows).
  void WriteText(const std::string& text);
  // Rows a batch writer rejected: an empty line, then each row's value list as it stood in
  // the statement (its values as comma-separated text when no list is known).
  void WriteRejectedRows(const std::vector<TRejectedRow>& rows);
  void Finish();

  bool HasRows() const { return hasRows_; }
  bool IsOpen() const { return isOpen_; }
  // The file this run writes (after the first bad row: the name actually chosen).
  const std::string& FileName() const { return fileName_; }
  TTxtWriter& Writer() { return *writer_; }

 private:
  bool EnsureOpen();
  void ReleaseLock();

  std::unique_ptr<TTxtWriter> writer_;
  TDataReader* reader_ = nullptr;
  int columnCount_ = 0;
  std::string fileName_;
  bool isOpen_ = false;
  bool hasRows_ = false;
  int lockFd_ = -1;  // holds the flock on fileName_ while this run writes it
};

}  // namespace veltrastor
