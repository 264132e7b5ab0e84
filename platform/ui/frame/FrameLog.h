// The frame kit's log lines (a text put together by the caller).
#pragma once

#include <string>

#include "platform/base/Log.h"

namespace plat {
inline void frameLog(LogLevel level, const std::string& text) { log(level, "%s", text.c_str()); }
}  // namespace plat
