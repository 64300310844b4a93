// Registers the MySQL kind's database classes: the "MySQL" provider of the data-access
// layer and the helper, dictionary and logon option under their qualified names. Call once
// at start-up, before the first factory is built; calling again is harmless.
#pragma once

namespace veltrastor {

void RegisterMysqlDBClasses();

}  // namespace veltrastor
