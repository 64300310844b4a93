// The reader fetch size from the optional config.ini of the "Veltrastor" application data
// folder: [DBRead] ReadBuffer, default 50; when that gives 50, [Unload] ReadBuffer (default
// 50). Read once per process; a value outside 1..65,535 becomes 50 where a reader is made.
#pragma once

namespace veltrastor {

int ReadBufferSetting();
// Reads the setting from a given config.ini (tests); does not cache.
int ReadBufferSettingFrom(const char* configFileName);
// `value` when it lies in 1..65,535, else 50.
int ValidFetchRows(int value);

}  // namespace veltrastor
