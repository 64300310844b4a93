// The "DBF" provider of the data-access layer: makes TDBFConnection objects. Registered in
// the class registry by RegisterDbfEngineClasses(), after which CreateDacConnection("DBF")
// gives a DBF connection.
#pragma once

#include "dac/DacConnection.h"

namespace veltrastor {

class TDBFUniProvider : public TDacProvider {
 public:
  std::string ProviderName() const override { return "DBF"; }
  std::unique_ptr<TDacConnection> CreateConnection() const override;
};

// The DBF engine's class-init function. Harmless when called again.
void RegisterDbfEngineClasses();

}  // namespace veltrastor
