// The MySQL target's writer (role "Writer" of kind "Mysql"): Append and Replace go as
// multi-row INSERT IGNORE batches ("values_array"); Update, Upsert and any mode with a blob
// field go row by row ("one_by_one"). [DBImport] WriteExecutor in config.ini chooses another
// executor for every mode ("batch_operate", "loader", ...). One thread.
#pragma once

#include "io/writers/DataWriter.h"

namespace veltrastor {

class TMysqlWriter : public TUniDBWriter {
 public:
  void ChooseExecutor() override;
};

// Registers "UMysqlWriter.TMysqlWriter" with the class registry. Harmless when called again.
void RegisterMysqlWriterClasses();

}  // namespace veltrastor
