// The platform log: one line per event, to standard error by default.
//
// The system's own log writer installs itself as the sink at start-up; until
// then (and in tests) lines go to stderr. Callable from any thread; the sink
// is called under a lock, so it must not log itself.
#pragma once

#include <functional>
#include <string_view>

namespace plat {

enum class LogLevel { Debug, Info, Warning, Error };

using LogSink = std::function<void(LogLevel, std::string_view)>;

// printf-style; the line gets no trailing newline from the caller.
void log(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Replaces the sink; an empty function restores the stderr default.
void setLogSink(LogSink sink);

// Lines below this level are dropped (default Info; CORVADYNE_LOG=debug lowers it).
void setLogLevel(LogLevel level);

}  // namespace plat
