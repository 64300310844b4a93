/*
 * Creates a new TDBFConnection for each request and registers the provider as "DBF".
 */
#include "dbf/engine/DBFUniProvider.h"

#include "dbf/engine/DBFConnection.h"

namespace veltrastor {

std::unique_ptr<TDacConnection> TDBFUniProvider::CreateConnection() const {
  return std::make_unique<TDBFConnection>();
}

void RegisterDbfEngineClasses() { RegisterDacProvider<TDBFUniProvider>("DBF"); }

}  // namespace veltrastor
