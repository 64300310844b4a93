// A small program for the end-to-end test of batch files: writes the batch file of a saved
// session exactly as the batch-file dialog does, with the logon settings given as name=value
// parameters (the command line's names: dbf_database=, mysql_server=, ...).
//   vt_make_batch_file PROGRAM SESSION LOG BATCH [name=value ...]
// Prints the failure and exits 1 when the options are refused or the file cannot be written.
#include <cstdio>
#include <exception>

#include "db/MysqlDBLogonOption.h"
#include "dbf/source/DBFDBLogonOption.h"
#include "platform/StringList.h"
#include "session/BatchFile.h"

int main(int argc, char** argv) {
  using namespace veltrastor;
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s PROGRAM SESSION LOG BATCH [name=value ...]\n", argv[0]);
    return 2;
  }
  try {
    StringList params;
    for (int i = 5; i < argc; ++i) params.Add(argv[i]);
    TDBFDBLogonOption source;
    TMysqlDBLogonOption target;
    source.LoadFromParams(params);
    target.LoadFromParams(params);
    TLogonBatchFileCreator creator(&source, &target);
    TLogonBatchOptions options = creator.NewOptions();
    options.SessionFile = argv[2];
    options.LogFile = argv[3];
    options.BatchFile = argv[4];
    if (!options.Validate()) {
      std::fprintf(stderr, "%s\n", options.Message.c_str());
      return 1;
    }
    WriteBatchFile(options, argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
