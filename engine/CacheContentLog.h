// The disk cache's content log: the cache's counters and its segments
// written to "CacheContent.log" in the program's log folder (the folder of
// the crash log, path id 57), replacing the previous log. Main thread.
#pragma once

#include <string>

// 1 when the log was written.
int DumpCacheContentLog();
// Where it goes.
std::string CacheContentLogPath();
