// The destructive-write flag: 1 while a command rewrites the samples of a
// wave project in place, 0 otherwise. The command sets it before its first
// write and resets it when done; readers (the page cache, the playback)
// only look at it. Any thread.
#pragma once

#include <atomic>

std::atomic<int>& DestructiveWriteFlag();
