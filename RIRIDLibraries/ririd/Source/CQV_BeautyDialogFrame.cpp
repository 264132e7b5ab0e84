// The skinned dialog without its frame: frame removal, the non-client
// region, window rectangles through the non-client margins, the caption
// bar and resize borders of the hit test, and the skinned caption buttons.
#include <cstring>

#include "RIRIDLibraries/ririd/Source/CQV_BeautyDialog.h"

using namespace plat;

namespace {

constexpr DWORD kFrameStyles = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME;
constexpr DWORD kFrameExStyles = WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE | WS_EX_DLGMODALFRAME;

// A window rectangle (screen) in the coordinates SetWindowPos takes.
plat::Rect toPositionCoordinates(HWND hwnd, plat::Rect r) {
  if ((windowStyle(hwnd) & WS_CHILD) != 0) ScreenToParentClient(hwnd, &r);
  return r;
}

// A 10 x 10 caption button face: the symbol of the button (0 close,
// 1 maximise, 2 restore, 3 minimise) in ink on a face colour.
void drawButtonFace(CQV_DIB& dib, int kind, ColorRef face, ColorRef ink) {
  constexpr int n = 10;
  if (!dib.Create(n, n, 24, 0)) return;
  auto set = [&](int x, int y, ColorRef c) {
    uint8_t* p = dib.GetRow(y) + 3 * x;
    p[0] = static_cast<uint8_t>(GetBValue(c));
    p[1] = static_cast<uint8_t>(GetGValue(c));
    p[2] = static_cast<uint8_t>(GetRValue(c));
  };
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) set(x, y, face);
  auto box = [&](int l, int t, int r, int b) {
    for (int x = l; x <= r; ++x) set(x, t, ink), set(x, b, ink), set(x, t + 1, ink);
    for (int y = t; y <= b; ++y) set(l, y, ink), set(r, y, ink);
  };
  switch (kind) {
    case 0:
      for (int i = 2; i <= 7; ++i) set(i, i, ink), set(9 - i, i, ink);
      break;
    case 1:
      box(2, 2, 7, 7);
      break;
    case 2:
      box(4, 1, 8, 5);
      box(1, 4, 5, 8);
      break;
    default:
      for (int x = 2; x <= 7; ++x) set(x, 6, ink), set(x, 7, ink);
      break;
  }
}

}  // namespace

void CQV_BeautyDialog::RemoveFrame() {
  HWND h = hwnd();
  if (!IsWindow(h)) return;
  if (!frameSaved_) {
    savedStyle_ = windowStyle(h);
    savedExStyle_ = windowExStyle(h);
    frameSaved_ = true;
  }
  // The client area keeps its place and size on the screen.
  plat::Rect client;
  GetClientRect(h, &client);
  Point tl{0, 0};
  ClientToScreen(h, &tl);
  const plat::Rect screen{tl.x, tl.y, tl.x + client.width(), tl.y + client.height()};
  constexpr UINT kChange = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;
  ModifyStyle(h, kFrameStyles, 0, kChange | SWP_FRAMECHANGED);
  ModifyStyleEx(h, kFrameExStyles, 0, kChange | SWP_FRAMECHANGED);
  const plat::Rect place = toPositionCoordinates(h, screen);
  SetWindowPos(h, nullptr, place.left, place.top, place.width(), place.height(),
               SWP_NOZORDER | SWP_NOACTIVATE);
}

DWORD CQV_BeautyDialog::GetFrameStyle(bool extended) const {
  if (frameSaved_) return extended ? savedExStyle_ : savedStyle_;
  return extended ? windowExStyle(hwnd()) : windowStyle(hwnd());
}

void CQV_BeautyDialog::UpdateNonClientRegion() {
  HWND h = hwnd();
  if (!IsWindow(h)) return;
  plat::Rect window, client;
  GetWindowRect(h, &window);
  clientAreaInWindow(h, &client);
  margins_ = {client.left, client.top, window.width() - client.right,
              window.height() - client.bottom};
  if (nonClientRegionSet_ && client == nonClientRect_) return;
  SetWindowRgn(h, nullptr, false);
  // The window's shape is cut by the client area, not replaced; a shape
  // wholly inside the frame would hide the window: the client area stays.
  Region region = Region::fromRect(client);
  if (!shape_.empty()) {
    Region cut = Region::combine(region, shape_, RegionOp::And);
    if (!cut.empty()) region = std::move(cut);
  }
  SetWindowRgn(h, &region, true);
  nonClientRect_ = client;
  nonClientRegionSet_ = true;
}

bool CQV_BeautyDialog::MoveWindowClient(HWND insertAfter, int x, int y, int width, int height,
                                        unsigned flags) {
  if ((flags_ & QVBDLG_FLG_NO_NONCLIENT) != 0) {
    x -= margins_.left;
    y -= margins_.top;
    width += margins_.left + margins_.right;
    height += margins_.top + margins_.bottom;
  }
  return SetWindowPos(hwnd(), insertAfter, x, y, width, height, flags);
}

void CQV_BeautyDialog::GetWindowRectClient(plat::Rect* out) const {
  if (out == nullptr) return;
  GetWindowRect(hwnd(), out);
  if ((flags_ & QVBDLG_FLG_NO_NONCLIENT) != 0) {
    out->left += margins_.left;
    out->top += margins_.top;
    out->right -= margins_.right;
    out->bottom -= margins_.bottom;
  }
}

bool CQV_BeautyDialog::IsResizable() const {
  if (IsZoomed(hwnd())) return false;
  const DWORD style =
      (flags_ & QVBDLG_FLG_NO_DLGFRAME) != 0 ? GetFrameStyle(false) : windowStyle(hwnd());
  return (style & WS_THICKFRAME) != 0;
}

bool CQV_BeautyDialog::SetCaptionBarHeight(int height) {
  plat::Rect client;
  GetClientRect(hwnd(), &client);
  if (height < client.top || height > client.bottom) return false;
  captionBarHeight_ = height;
  return true;
}

void CQV_BeautyDialog::SetResizeBorders(int left, int top, int right, int bottom) {
  borders_ = {left, top, right, bottom};
}

LRESULT CQV_BeautyDialog::HitTest(Point screen) {
  const LRESULT standard = DialogBehavior::windowProc(
      WM_NCHITTEST, 0,
      MAKELPARAM(static_cast<unsigned>(screen.x), static_cast<unsigned>(screen.y)));
  if ((flags_ & QVBDLG_FLG_NO_DRAGNDROP) != 0) return standard;
  if ((flags_ & (QVBDLG_FLG_NO_NONCLIENT | QVBDLG_FLG_DRAGNDROP | QVBDLG_FLG_NO_DLGFRAME)) == 0)
    return standard;
  plat::Rect r;
  GetWindowRectClient(&r);
  const int l = borders_.left, t = borders_.top, rt = borders_.right, b = borders_.bottom;
  const Point p = screen;
  auto in = [&](int left, int top, int right, int bottom) {
    return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
  };
  if (IsResizable()) {
    if (in(r.left, r.top, r.left + l, r.top + t)) return HTTOPLEFT;
    if (in(r.right - rt, r.top, r.right, r.top + t)) return HTTOPRIGHT;
    if (in(r.left, r.bottom - b, r.left + l, r.bottom)) return HTBOTTOMLEFT;
    if (in(r.right - rt, r.bottom - b, r.right, r.bottom)) return HTBOTTOMRIGHT;
    if (in(r.left, r.top, r.left + l, r.bottom)) return HTLEFT;
    if (in(r.left, r.top, r.right, r.top + t)) return HTTOP;
    if (in(r.right - rt, r.top, r.right, r.bottom)) return HTRIGHT;
    if (in(r.left, r.bottom - b, r.right, r.bottom)) return HTBOTTOM;
  }
  if (in(r.left, r.top, r.right, r.top + captionBarHeight_)) return HTCAPTION;
  return standard;
}

void CQV_BeautyDialog::OnGetMinMaxInfo(MINMAXINFO* info) {
  if (info == nullptr || (flags_ & QVBDLG_FLG_NO_NONCLIENT) == 0) return;
  const int h = margins_.left + margins_.right, v = margins_.top + margins_.bottom;
  info->ptMaxPosition.x -= margins_.left;
  info->ptMaxPosition.y -= margins_.top;
  info->ptMaxSize.x += h;
  info->ptMaxSize.y += v;
  info->ptMinTrackSize.x += h;
  info->ptMinTrackSize.y += v;
  info->ptMaxTrackSize.x += h;
  info->ptMaxTrackSize.y += v;
}

// --- caption buttons ----------------------------------------------------------------

void CQV_BeautyDialog::DestroyCaptionButtons() {
  for (auto* b : {&closeButton_, &maximizeButton_, &restoreButton_, &minimizeButton_}) {
    if (*b != nullptr && IsWindow((*b)->hwnd())) DestroyWindow((*b)->hwnd());
    b->reset();
  }
}

void CQV_BeautyDialog::CreateCaptionButtons() {
  DestroyCaptionButtons();
  HWND h = hwnd();
  if (!IsWindow(h)) return;
  plat::Rect c;
  GetClientRect(h, &c);
  // The faces follow the dialog's colour; the pressed face is lit.
  const ColorRef face = backgroundColor_ != 0xFFFFFFFF ? backgroundColor_ : RGB(43, 48, 56);
  auto make = [&](std::unique_ptr<CQV_UniButton>* slot, int rightOffset, int kind) {
    drawButtonFace(buttonFaces_[2 * kind], kind, face, RGB(226, 230, 236));
    drawButtonFace(buttonFaces_[2 * kind + 1], kind, RGB(240, 160, 48), RGB(28, 31, 37));
    auto button = std::make_unique<CQV_UniButton>();
    tagSQVCFGUniButton record;
    record.options = QVB_OPT_CREATE | QVB_OPT_INIT;
    record.style = WS_CHILD | WS_VISIBLE | 0x100;
    record.position = {c.right - rightOffset, c.top + 5, c.right - rightOffset + 10, c.top + 15};
    record.standardDib = &buttonFaces_[2 * kind];
    record.pressedDib = &buttonFaces_[2 * kind + 1];
    record.placement = {0, 0, 10, 10};
    const int id = FindFreeDlgCtrlId(h);
    if (!button->Setup(h, static_cast<unsigned>(id), &record)) return;
    button->CQV_UniButtonListenerAccu::AddListener(static_cast<CQV_UniButtonListener*>(this), 0);
    *slot = std::move(button);
  };
  if ((flags_ & QVBDLG_FLG_CLOSE_BUTTON) != 0) make(&closeButton_, 30, 0);
  if ((flags_ & QVBDLG_FLG_MAXIMIZE_BUTTON) != 0 && (flags_ & QVBDLG_FLG_RESTORE_BUTTON) != 0) {
    make(&maximizeButton_, 40, 1);
    make(&restoreButton_, 40, 2);
    // Only the one that fits the window's state shows.
    if (restoreButton_ != nullptr)
      ShowWindow(restoreButton_->hwnd(), IsZoomed(h) ? SW_SHOW : SW_HIDE);
    if (maximizeButton_ != nullptr)
      ShowWindow(maximizeButton_->hwnd(), IsZoomed(h) ? SW_HIDE : SW_SHOW);
  }
  if ((flags_ & QVBDLG_FLG_MINIMIZE_BUTTON) != 0) make(&minimizeButton_, 50, 3);
}

void CQV_BeautyDialog::PositionCaptionButtons() {
  if (closeButton_ == nullptr || !IsWindow(closeButton_->hwnd())) return;
  HWND h = hwnd();
  plat::Rect c, b;
  GetClientRect(h, &c);
  GetWindowRect(closeButton_->hwnd(), &b);
  SetWindowPos(closeButton_->hwnd(), nullptr, c.right - buttonOffset_.x - b.width(),
               c.top + buttonOffset_.y, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  const bool both = maximizeButton_ != nullptr && restoreButton_ != nullptr;
  for (CQV_UniButton* m : {maximizeButton_.get(), restoreButton_.get()})
    if (m != nullptr)
      AlignToWindow(m->hwnd(), closeButton_->hwnd(), RIRID_LEFT | RIRID_TOP,
                    RIRID_RIGHT | RIRID_TOP, false, nullptr);
  if (minimizeButton_ != nullptr)
    AlignToWindow(minimizeButton_->hwnd(), both ? restoreButton_->hwnd() : closeButton_->hwnd(),
                  RIRID_LEFT | RIRID_TOP, RIRID_RIGHT | RIRID_TOP, false, nullptr);
}

bool CQV_BeautyDialog::GetCaptionButton(uint32_t which, CQV_UniButton** button, int* id) const {
  const std::unique_ptr<CQV_UniButton>* slot = nullptr;
  switch (which) {
    case QVBDLG_FLG_CLOSE_BUTTON:
      slot = &closeButton_;
      break;
    case QVBDLG_FLG_MAXIMIZE_BUTTON:
      slot = &maximizeButton_;
      break;
    case QVBDLG_FLG_RESTORE_BUTTON:
      slot = &restoreButton_;
      break;
    case QVBDLG_FLG_MINIMIZE_BUTTON:
      slot = &minimizeButton_;
      break;
    default:
      return false;
  }
  if ((flags_ & which) == 0) return false;
  if (button != nullptr) *button = slot->get();
  if (*slot != nullptr && id != nullptr) *id = GetDlgCtrlID((*slot)->hwnd());
  return true;
}

void CQV_BeautyDialog::OnCaptionButtonClick(CQV_Sender* sender, unsigned, const Point*) {
  if (sender == nullptr) return;
  auto* button = static_cast<CQV_UniButton*>(sender->m_pSource);
  HWND h = hwnd();
  if (button == nullptr) return;
  if (button == closeButton_.get()) {
    PostMessage(h, WM_SYSCOMMAND, SC_CLOSE, 0);
  } else if (button == maximizeButton_.get()) {
    ShowWindow(button->hwnd(), SW_HIDE);
    ShowWindow(h, SW_SHOWMAXIMIZED);
    if (restoreButton_ != nullptr) ShowWindow(restoreButton_->hwnd(), SW_SHOW);
    PositionCaptionButtons();
  } else if (button == restoreButton_.get()) {
    ShowWindow(button->hwnd(), SW_HIDE);
    SendMessage(h, WM_SYSCOMMAND, SC_RESTORE, 0);
    if (maximizeButton_ != nullptr) ShowWindow(maximizeButton_->hwnd(), SW_SHOW);
    PositionCaptionButtons();
  } else if (button == minimizeButton_.get()) {
    SendMessage(h, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  } else if ((button->GetFlags(true) & QVB_XFLG_CLOSEBUTTON) != 0) {
    PostMessage(h, WM_SYSCOMMAND, SC_CLOSE, 0);
  }
}
