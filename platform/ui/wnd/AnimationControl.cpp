// The "SysAnimate32" class procedure.
#include "platform/ui/wnd/AnimationControl.h"

#include <algorithm>
#include <map>
#include <optional>

#include "platform/base/Log.h"
#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/gdi/PictureDecoders.h"
#include "platform/ui/wnd/WndInternal.h"

namespace plat {

namespace {

struct AnimationState {
  std::optional<DecodedPicture> strip;
  int frames = 0, frame = 0;
  int from = 0, to = 0;
  int repeats = 0;  // plays left after this one; -1 for ever
  bool playing = false;
};

std::map<HWND, AnimationState>& states() {
  static std::map<HWND, AnimationState> s;
  return s;
}

void stop(HWND h, AnimationState& s) {
  s.playing = false;
  KillTimer(h, kAnimationTimer);
}

bool play(HWND h, AnimationState& s, int repeats, int from, int to) {
  if (!s.frames) return false;
  if (to == 0xFFFF || to >= s.frames) to = s.frames - 1;
  from = std::clamp(from, 0, s.frames - 1);
  if (to < from) return false;
  s.from = from;
  s.to = to;
  s.frame = from;
  s.repeats = repeats < 0 ? -1 : std::max(repeats - 1, 0);
  s.playing = true;
  InvalidateRect(h, nullptr, false);
  SetTimer(h, kAnimationTimer, kAnimationFrameMs);
  return true;
}

bool open(HWND h, AnimationState& s, const char* path) {
  stop(h, s);
  s.strip.reset();
  s.frames = s.frame = 0;
  InvalidateRect(h, nullptr, true);
  if (!path) return true;  // closed
  auto picture = decodePngFile(path);
  if (!picture || picture->height <= 0 || picture->width < picture->height ||
      picture->bitsPerPixel != 32) {
    log(LogLevel::Warning, "animation strip %s cannot be read", path);
    return false;
  }
  s.frames = picture->width / picture->height;
  s.strip = std::move(picture);
  if (windowStyle(h) & ACS_AUTOPLAY) play(h, s, -1, 0, 0xFFFF);
  return true;
}

void paint(HWND h, const AnimationState& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  Rect c;
  GetClientRect(h, &c);
  const ColorRef face = GetSysColor(COLOR_BTNFACE);
  dc->fillSolidRect(c, face);
  if (s.strip && s.frames) {
    const DecodedPicture& p = *s.strip;
    const int size = p.height;
    int x0 = 0, y0 = 0;
    if (windowStyle(h) & ACS_CENTER) {
      x0 = (c.width() - size) / 2;
      y0 = (c.height() - size) / 2;
    }
    const int fr = GetRValue(face), fg = GetGValue(face), fb = GetBValue(face);
    for (int y = 0; y < size; ++y) {
      // Rows are stored bottom-up.
      const std::uint8_t* row = p.bits.data() + p.stride * (size - 1 - y);
      for (int x = 0; x < size; ++x) {
        const std::uint8_t* px = row + 4 * (s.frame * size + x);
        const int a = px[3];
        if (!a) continue;
        const int r = (px[2] * a + fr * (255 - a)) / 255, g = (px[1] * a + fg * (255 - a)) / 255,
                  b = (px[0] * a + fb * (255 - a)) / 255;
        dc->setPixelV(x0 + x, y0 + y, RGB(r, g, b));
      }
    }
  }
  EndPaint(h, &ps);
}

}  // namespace

LRESULT animationProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCDESTROY) {
    states().erase(hwnd);
    return DefWindowProc(hwnd, msg, wParam, lParam);
  }
  if (!IsWindow(hwnd)) return 0;
  AnimationState& s = states()[hwnd];
  switch (msg) {
    case ACM_OPEN:
      return open(hwnd, s, reinterpret_cast<const char*>(lParam)) ? 1 : 0;
    case ACM_PLAY:
      return play(hwnd, s, static_cast<int>(static_cast<LPARAM>(wParam)),
                  LOWORD(static_cast<WPARAM>(lParam)), HIWORD(static_cast<WPARAM>(lParam)))
                 ? 1
                 : 0;
    case ACM_STOP:
      stop(hwnd, s);
      return 1;
    case ACM_ISPLAYING:
      return s.playing ? 1 : 0;
    case ACM_GETFRAMECOUNT:
      return s.frames;
    case ACM_GETFRAME:
      return s.frame;
    case WM_TIMER:
      if (wParam != kAnimationTimer) return DefWindowProc(hwnd, msg, wParam, lParam);
      if (!s.playing) {
        KillTimer(hwnd, kAnimationTimer);
        return 0;
      }
      if (s.frame < s.to) {
        ++s.frame;
      } else if (s.repeats != 0) {
        if (s.repeats > 0) --s.repeats;
        s.frame = s.from;
      } else {
        stop(hwnd, s);
        return 0;
      }
      InvalidateRect(hwnd, nullptr, false);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      paint(hwnd, s);
      return 0;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

}  // namespace plat
