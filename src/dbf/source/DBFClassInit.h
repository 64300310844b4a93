// Makes the DBF kind's database classes known to the class registry under their qualified
// names ("UDBFDBHelper.TDBFDBHelper", ...), together with the "DBF" data-access provider.
// Harmless when called again.
#pragma once

namespace veltrastor {

void RegisterDbfDBClasses();

}  // namespace veltrastor
