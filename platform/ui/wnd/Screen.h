// The screen the windows show on. Main thread only.
#pragma once

#include "platform/ui/gdi/Geometry.h"

namespace plat {

// The primary screen's area less the desktop's own bars (screen
// coordinates); the fixed virtual screen of GetSystemMetrics without Qt's
// widgets.
Rect screenWorkArea();

}  // namespace plat
