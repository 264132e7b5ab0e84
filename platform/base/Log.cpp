#include "platform/base/Log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace plat {
namespace {

struct LogState {
  std::mutex mutex;
  LogSink sink;
  LogLevel level = LogLevel::Info;
  LogState() {
    const char* env = std::getenv("CORVADYNE_LOG");
    if (env && std::strcmp(env, "debug") == 0) level = LogLevel::Debug;
  }
};

LogState& state() {
  static LogState s;
  return s;
}

const char* levelName(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return "debug";
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "";
}

}  // namespace

void log(LogLevel level, const char* format, ...) {
  LogState& s = state();
  if (level < s.level) return;
  char buffer[1024];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  std::string line;
  if (n >= static_cast<int>(sizeof buffer)) {
    line.resize(static_cast<size_t>(n) + 1);
    va_start(args, format);
    std::vsnprintf(line.data(), line.size(), format, args);
    va_end(args);
    line.resize(static_cast<size_t>(n));
  } else if (n > 0) {
    line.assign(buffer, static_cast<size_t>(n));
  }
  std::lock_guard lock(s.mutex);
  if (s.sink) {
    s.sink(level, line);
  } else {
    std::fprintf(stderr, "corvadyne %s: %s\n", levelName(level), line.c_str());
  }
}

void setLogSink(LogSink sink) {
  std::lock_guard lock(state().mutex);
  state().sink = std::move(sink);
}

void setLogLevel(LogLevel level) {
  std::lock_guard lock(state().mutex);
  state().level = level;
}

}  // namespace plat
