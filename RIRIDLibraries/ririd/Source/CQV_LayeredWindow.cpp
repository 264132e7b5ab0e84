#include "RIRIDLibraries/ririd/Source/CQV_LayeredWindow.h"

namespace {

plat::HWND g_mainWindow = nullptr;

constexpr const char* kLayeredClass = "QVLayeredWindowClass";

void registerLayeredClass() {
  plat::WNDCLASS existing;
  if (plat::GetClassInfo(kLayeredClass, &existing)) return;
  plat::WNDCLASS wc;
  wc.style = plat::CS_HREDRAW | plat::CS_VREDRAW;
  wc.lpfnWndProc = plat::DefWindowProc;
  wc.lpszClassName = kLayeredClass;
  plat::RegisterClass(wc);
}

}  // namespace

void SetQVMainWindow(plat::HWND window) { g_mainWindow = window; }
plat::HWND GetQVMainWindow() { return plat::IsWindow(g_mainWindow) ? g_mainWindow : nullptr; }

CQV_LayeredWindow::CQV_LayeredWindow(plat::HWND insertAfter)
    : LayeringSupported(&owner_, &CQV_LayeredWindow::supportedValue),
      Position(&owner_, &CQV_LayeredWindow::GetPosition, &CQV_LayeredWindow::setPositionValue),
      Size(&owner_, &CQV_LayeredWindow::GetSize, &CQV_LayeredWindow::setSizeValue),
      Opacity(&owner_, &CQV_LayeredWindow::GetAlpha, &CQV_LayeredWindow::SetAlpha),
      ColorKey(&owner_, &CQV_LayeredWindow::GetColorKey, &CQV_LayeredWindow::SetColorKey),
      insertAfter_(insertAfter) {
  owner_ = this;
  registerLayeredClass();
  const plat::HWND w = plat::createWindowWith(
      this, plat::WS_EX_LAYERED | plat::WS_EX_TOOLWINDOW, kLayeredClass, "QVLayeredWindow",
      plat::WS_POPUP | plat::WS_VISIBLE, {0, 0, 1, 1}, insertAfter, 0);
  // The layer's layering stands in for the system's entry points.
  supported_ = w != nullptr && plat::isLayeringSupported();
}

CQV_LayeredWindow::~CQV_LayeredWindow() {
  owner_ = nullptr;
  if (plat::IsWindow(hwnd())) plat::DestroyWindow(hwnd());
}

void CQV_LayeredWindow::SetPosition(int x, int y) {
  plat::SetWindowPos(hwnd(), insertAfter_, x, y, 0, 0, plat::SWP_NOACTIVATE | plat::SWP_NOSIZE);
  x_ = x;
  y_ = y;
}

CQVPoint CQV_LayeredWindow::GetPosition() const { return {x_, y_}; }

void CQV_LayeredWindow::SetSize(int cx, int cy) {
  plat::SetWindowPos(hwnd(), insertAfter_, 0, 0, cx, cy, plat::SWP_NOACTIVATE | plat::SWP_NOMOVE);
  cx_ = cx;
  cy_ = cy;
}

CQVSize<int> CQV_LayeredWindow::GetSize() const { return {cx_, cy_}; }
void CQV_LayeredWindow::SetAlpha(short) {}
short CQV_LayeredWindow::GetAlpha() const { return 255; }
void CQV_LayeredWindow::SetColorKey(unsigned long) {}
unsigned long CQV_LayeredWindow::GetColorKey() const { return 0; }

void CQV_LayeredWindow::CopyRegionFrom(plat::HWND source) {
  if (source == nullptr || !plat::IsWindow(source)) return;
  plat::Region region = plat::Region::fromRect({0, 0, 10, 10});
  if (plat::GetWindowRgn(source, &region) != plat::ERROR && plat::IsWindow(hwnd()))
    plat::SetWindowRgn(hwnd(), &region, true);
}

plat::LRESULT CQV_LayeredWindow::windowProc(plat::UINT msg, plat::WPARAM wParam,
                                            plat::LPARAM lParam) {
  switch (msg) {
    case plat::WM_PAINT: {
      plat::PAINTSTRUCT ps;
      plat::HDC dc = plat::BeginPaint(hwnd(), &ps);
      plat::Rect client;
      plat::GetClientRect(hwnd(), &client);
      {
        WalkScope scope(*this);
        for (size_t i = 0; i < scope.size(); ++i)
          if (IQV_LayeredWindowListener* l = WalkAt(i)) l->OnPaint(dc, &client);
      }
      plat::EndPaint(hwnd(), &ps);
      return 0;
    }
    case plat::WM_ERASEBKGND:
      return 1;
    default:
      return defaultProc(msg, wParam, lParam);
  }
}

bool CQV_ConstantAlphaWindow::ApplyAlphaAndKey(int alpha, plat::ColorRef key) {
  if (!IsLayeringSupported()) return false;
  const auto a = static_cast<std::uint8_t>(alpha & 0xFF);
  plat::SetLayeredWindowAttributes(hwnd(), key, a, plat::LWA_COLORKEY | plat::LWA_ALPHA);
  alpha_ = a;
  key_ = key;
  return true;
}
