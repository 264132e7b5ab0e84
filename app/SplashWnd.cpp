#include "app/SplashWnd.h"

#include "app/MainFrame.h"
#include "controls/Dib.h"
#include "platform/base/Log.h"
#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/gdi/Gdi.h"

namespace {

CSplashWnd* g_splash = nullptr;
bool g_splashEnabled = true;
// Ready bits reported before a window exists (the frame may report before
// the picture loads, or with splash display off) are of no use later.

bool registerSplashClass() {
  plat::WNDCLASS wc;
  if (plat::GetClassInfo(CSplashWnd::kClassName, &wc)) return true;
  wc.lpszClassName = CSplashWnd::kClassName;
  wc.lpfnWndProc = plat::DefWindowProc;
  wc.hCursor = plat::LoadCursor(nullptr, plat::IDC_ARROW);
  return plat::RegisterClass(wc);
}

}  // namespace

void EnableSplash(int on) { g_splashEnabled = on != 0; }
bool SplashEnabled() { return g_splashEnabled; }

CSplashWnd* CSplashWnd::Current() { return g_splash; }

CSplashWnd::~CSplashWnd() {
  if (hwnd()) plat::DestroyWindow(hwnd());
  if (g_splash == this) g_splash = nullptr;
}

void CSplashWnd::ShowSplashScreen(plat::HWND parent) {
  if (!g_splashEnabled || g_splash) return;
  auto splash = std::make_unique<CSplashWnd>();
  // Through the main frame's skin picture loader.
  if (!LoadDibFile(GetMainFrame(), "SplashScreen.bmp", &splash->picture_, nullptr, true)) {
    plat::log(plat::LogLevel::Info, "no splash picture; starting without the splash window");
    return;
  }
  if (!registerSplashClass()) return;
  const int w = splash->picture_->GetWidth(), h = splash->picture_->GetHeight();
  CSplashWnd* s = splash.release();
  g_splash = s;
  if (!plat::createWindowWith(s, 0, kClassName, "", plat::WS_POPUP | plat::WS_VISIBLE, {0, 0, w, h},
                              parent, 0)) {
    g_splash = nullptr;
    delete s;
    return;
  }
  CenterWindowOnDesktop(s->hwnd());
  plat::SetTimer(s->hwnd(), kTimerId, kTimerMs);
  plat::UpdateWindow(s->hwnd());
}

void CSplashWnd::Hide(int bit) {
  CSplashWnd* s = g_splash;
  if (!s) return;
  if (bit != 0) {
    s->ready_ |= bit;
    if ((s->ready_ & (kStartupReady | kFrameReady)) != (kStartupReady | kFrameReady)) return;
  }
  g_splash = nullptr;
  plat::DestroyWindow(s->hwnd());
  if (plat::HWND main = GetMainFrameHwnd()) plat::UpdateWindow(main);
}

plat::LRESULT CSplashWnd::windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
  using namespace plat;
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd(), &ps);
      if (dc && picture_) {
        const int w = picture_->GetWidth(), h = picture_->GetHeight();
        HDC mem = CreateCompatibleDC(dc);
        auto bmp = Bitmap::createCompatible(w, h);
        HGDIOBJ old = SelectObject(mem, bmp.get());
        picture_->Draw(mem, 0, 0);
        BitBlt(dc, 0, 0, w, h, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
        DeleteDC(mem);
      }
      EndPaint(hwnd(), &ps);
      return 0;
    }
    case WM_TIMER:
      if (wParam == kTimerId) {
        Hide(kTimerTick);
        return 0;
      }
      break;
    default:
      break;
  }
  return defaultProc(msg, wParam, lParam);
}

void CSplashWnd::onDetached() {
  // The window is gone: so is the object that drew it.
  if (g_splash == this) g_splash = nullptr;
  delete this;
}
