#include "core/SmpteText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/Settings.h"

namespace {

int framesPerSecond(int type) {
  switch (type) {
    case 2:
    case 3:
    case 6:
      return 30;
    case 4:
      return 25;
    case 5:
      return 24;
    default:
      return 1000;
  }
}

// Hours, minutes and seconds of a drop-frame time: each ten-minute block
// counts its frames from the real time of its start.
void dropFrame(double ms, long* h, long* m, long* s, long* f) {
  const long hours = static_cast<long>(ms / 3600000.0);
  double rest = ms - hours * 3600000.0;
  const long minutes = static_cast<long>(rest / 60000.0);
  const long m10 = minutes - minutes % 10;
  long r = static_cast<long>((ms - (hours * 3600000.0 + m10 * 60000.0)) * 0.999 * 0.03 + 0.001);
  static constexpr long kThresholds[] = {16184, 14386, 12588, 10790, 8992, 7194, 5396, 3598, 1800};
  long d = 0;
  for (int i = 0; i < 9; ++i)
    if (r >= kThresholds[i]) {
      d = 18 - 2 * i;
      break;
    }
  r += d;
  *f = r % 30;
  *s = (r / 30) % 60;
  *m = m10 + (r / 30) / 60;
  *h = hours;
  if (*m > 59) *m -= 60, *h += 1;
  if (*h > 23) *h -= 24;
}

}  // namespace

int FormatSmpteSync(int rate, int64_t samples, char* out, unsigned flags) {
  if (!out) return 0;
  if (rate == 0) return std::snprintf(out, 32, "00:00:00:00");
  int n = 0;
  if (samples < 0) {
    out[n++] = '-';
    samples = -samples;
  }
  const int type = MainSettings.SyncSMPTEType;
  const int fps = framesPerSecond(type);
  double ms = (static_cast<double>(samples) + 0.5) * 1000.0 / rate;
  if (!(flags & 0x100001)) ms += MainSettings.SyncSMPTEOffset;
  if (type == 6) ms = ms * 0.999 + 0.1;
  const long S = static_cast<long>(ms / 1000.0);
  long frames = static_cast<long>((ms / 1000.0 - S) * fps);
  long hours = S / 3600, minutes = (S / 60) % 60, seconds = S % 60;
  if (type == 3) dropFrame(ms, &hours, &minutes, &seconds, &frames);
  char* p = out + n;
  const size_t room = 32 - static_cast<size_t>(n);
  if (flags & 0x2) {
    n += std::snprintf(p, room, "%02ld:%02ld:%02ld", hours, minutes, seconds);
  } else if (flags & 0x20) {
    n += std::snprintf(p, room, fps == 1000 ? "%02ld:%02ld:%03ld" : "%02ld:%02ld:%02ld",
                       hours * 60 + minutes, seconds, frames);
  } else {
    n += std::snprintf(p, room, fps == 1000 ? "%02ld:%02ld:%02ld:%03ld" : "%02ld:%02ld:%02ld:%02ld",
                       hours, minutes, seconds, frames);
  }
  return n;
}
