// The MySQL target's writer (role "Writer" of kind "Mysql"). [DBImport] WriteExecutor in
// config.ini names the executor for every mode ("values_array", "batch_operate", "loader",
// ...); "auto", the default, takes the fastest path that writes the same rows. Append and
// Replace:
//   - "loader" (LOAD DATA LOCAL from memory) without blob fields when the connection allows
//     local infile (option "LocalInfile" and the server's @@local_infile);
//   - otherwise "batch_operate" (array binding) when the server has bulk execution (MariaDB);
//   - otherwise "values_array" without blob fields, "one_by_one" with them.
// Update and Upsert go "one_by_one", so that an error limit stops them at the exact row.
// An Upsert whose key lies within no unique index goes "simple_upsert" whatever was chosen.
// WritePath() names the path taken and why. One thread.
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
