#include "RIRIDLibraries/ririd/Source/CQV_ColorFrame.h"

#include "RIRIDLibraries/ririd/Source/CQVGUIUtils.h"

namespace {

CQVColor opaque(plat::ColorRef c) {
  return {static_cast<short>(plat::GetRValue(c)), static_cast<short>(plat::GetGValue(c)),
          static_cast<short>(plat::GetBValue(c)), 255};
}

}  // namespace

CQV_ColorFrame::CQV_ColorFrame() = default;

CQV_ColorFrame::~CQV_ColorFrame() { DestroyLook(); }

void CQV_ColorFrame::CreateLook(uint32_t flags) {
  DestroyLook();
  if (flags & QVCOLF_FLG_EXTENDEDDESIGN)
    look_ = std::make_unique<CQV_ColorFrameExtended>();
  else
    look_ = std::make_unique<CQV_ColorFrameGUIBase>();
  CQV_ControlBase::AddListener(look_.get(), 0);
  if (flags & QVCOLF_FLG_SIMPLE) look_->SetFrameMargins({1, 1, 1, 1});
}

void CQV_ColorFrame::DestroyLook() {
  if (!look_) return;
  CQV_ControlBase::RemoveListener(look_.get());
  look_.reset();
}

void CQV_ColorFrame::SetModified() {
  CQV_SimpleControl::SetModified();
  rc_.SetSize(GetSize());
}

bool CQV_ColorFrame::Setup(plat::HWND dialog, unsigned id, const tagSQVCFGColorFrame* r) {
  if (dialog == nullptr || r == nullptr) return false;
  if (r->options & QVCOLF_OPT_SUBCLASS) {
    if (!SubclassDlgItem(static_cast<int>(id), dialog)) return false;
  }
  if (r->options & QVCOLF_OPT_CREATE) {
    if (!Create(r->style, r->position, dialog, static_cast<int>(id))) return false;
  }
  if (r->options & QVCOLF_OPT_MOVEWINDOW)
    plat::SetWindowPos(hwnd(), nullptr, r->position.left, r->position.top, r->position.width(),
                       r->position.height(), plat::SWP_NOACTIVATE | plat::SWP_NOZORDER);
  if (r->options & QVCOLF_OPT_SETFLAGS) SetFlags(r->flags, r->graphicDib, r->graphicPlacement);
  if (r->options & QVCOLF_OPT_FRAMECOLOR) SetColor(QVCOLF_COLOR_FRAME, r->frameColor, false);
  if (r->options & QVCOLF_OPT_BKGCOLOR)
    SetColor(QVCOLF_COLOR_BACKGROUND, r->backgroundColor, false);
  if (r->options & QVCOLF_OPT_GRAPHICS) SetGraphics(r->genericOffset, r->graphicPlacement);
  if (r->options & QVCOLF_OPT_GENERICOPTIONS) SetGenericOptions(&r->generic);
  if (r->options & QVCOLF_OPT_TEXTOFFSET) SetTextOffset(r->textOffset);
  if (r->options & QVCOLF_OPT_SETFONT) SetFont(&r->font, r->captionColor);
  if (r->options & QVCOLF_OPT_CAPTIONHEIGHT) SetCaptionHeight(r->captionHeight);
  if (r->options & QVCOLF_OPT_DRAWTEXTFORMAT) SetDrawTextFormat(r->textFormat);
  if (r->options & QVCOLF_OPT_FRAMEMARGINS) SetFrameMargins(r->frameMargins);
  if (r->options & QVCOLF_OPT_SETTEXT) {
    Text.Set(r->text);
    plat::SetWindowText(hwnd(), r->text);
  }
  if (r->options & QVCOLF_OPT_TRANSPARENCY) SetTransparencyColor(r->transparencyColor);
  MarkCreated();
  return true;
}

void CQV_ColorFrame::SetFlags(uint32_t flags, CQV_DIB* source, const plat::Rect& part) {
  SetValueA(flags);
  CreateLook(flags);
  if ((flags & QVCOLF_FLG_GRAPHIC) && !plat::IsRectEmpty(part) && source != nullptr && look_)
    look_->SetImage(0, source, &part, this);
}

uint32_t CQV_ColorFrame::SetOptions(uint32_t flags) {
  const uint32_t old = ValueA.Get();
  ValueA.Set(flags);
  return old;
}

void CQV_ColorFrame::SetColor(int index, plat::ColorRef color, bool redraw) {
  if (index < 0 || index >= kColorFrameColors) return;
  if (look_) look_->SetColorEntry(static_cast<uint16_t>(index), opaque(color));
  if (redraw && plat::IsWindow(hwnd()))
    plat::RedrawWindow(hwnd(), nullptr, nullptr,
                       plat::RDW_INVALIDATE | plat::RDW_ERASE | plat::RDW_UPDATENOW);
}

void CQV_ColorFrame::SetTransparencyColor(plat::ColorRef color) {
  if (look_) look_->SetTransparencyColor(opaque(color));
}

void CQV_ColorFrame::SetGraphics(const plat::Rect& borders, const plat::Rect& picture) {
  if (!look_) return;
  SmartPointer<tagsRIRIDGenericOptions> o = look_->GetGenericOptions();
  if (!o) return;
  // Edited in place: the look holds the same record.
  o->borders = borders;
  o->source = {0, 0, picture.width(), picture.height()};
  o->left = o->top = o->right = o->bottom = QVDIB_IMG_STRETCH;
  o->center = QVDIB_IMG_STRETCH;
  o->ROP = plat::SRCCOPY;
}

void CQV_ColorFrame::SetGenericOptions(const tagsRIRIDGenericOptions* options) {
  if (!look_ || options == nullptr) return;
  SmartPointer<tagsRIRIDGenericOptions> o = look_->GetGenericOptions();
  if (!o) return;
  *o = *options;
  look_->GenericOptions.Set(o);
}

CQVRect CQV_ColorFrame::SetFrameMargins(const plat::Rect& m) {
  if (!look_) return {};
  look_->SetFrameMargins({m.left, m.top, m.right, m.bottom});
  return look_->GetFrameMargins();
}

CQVRect CQV_ColorFrame::SetTextOffset(const plat::Rect& o) {
  if (!look_) return {};
  look_->SetTextOffset({o.left, o.top, o.right, o.bottom});
  return look_->GetTextOffset();
}

uint32_t CQV_ColorFrame::SetDrawTextFormat(uint32_t format) {
  if (!look_) return 0;
  look_->SetTextFormat(format);
  return look_->GetTextFormat();
}

void CQV_ColorFrame::SetCaptionHeight(int height) {
  if (look_) look_->SetCaptionHeight(height);
}

void CQV_ColorFrame::SetFont(const plat::LogFont* font, plat::ColorRef color) {
  if (font == nullptr || !look_) return;
  look_->SetLogFont(SmartPointer<plat::LogFont>(new plat::LogFont(*font)));
  if (color != 0xFFFFFFFF) look_->SetTextColor(opaque(color));
}

int CQV_ColorFrame::AddClipWindow(plat::HWND window, const plat::Rect* offsets) {
  if (window == nullptr || !plat::IsWindow(window)) return -1;
  ClipEntry e;
  plat::GetWindowRect(window, &e.rect);
  plat::Point tl{e.rect.left, e.rect.top}, br{e.rect.right, e.rect.bottom};
  plat::ScreenToClient(hwnd(), &tl);
  plat::ScreenToClient(hwnd(), &br);
  e.rect = {tl.x, tl.y, br.x, br.y};
  if (offsets != nullptr) e.offsets = *offsets;
  clips_.push_back(e);
  return static_cast<int>(clips_.size());
}

void CQV_ColorFrame::OnCaptionClicked() {
  notifying_ = 1;
  CQV_Sender sender(this, plat::GetDlgCtrlID(hwnd()));
  CQV_ColorFrameListenerAccu::NotifyAll<CQV_ColorFrameListener>(
      0x1, [&](CQV_ColorFrameListener* l) { l->OnCaptionClicked(&sender); });
  notifying_ = 0;
}

void CQV_ColorFrame::paint() {
  plat::PAINTSTRUCT ps;
  plat::HDC dc = plat::BeginPaint(hwnd(), &ps);
  if (dc == nullptr) return;
  if (look_) {
    const uint32_t flags = GetOptions();
    if (flags & QVCOLF_FLG_CLIPPING) ExcludeSiblingsClip(dc, hwnd());
    // The clip list: the window less every entry, combined with the clip by
    // AND, which is the clip less every entry.
    for (const ClipEntry& e : clips_)
      plat::ExcludeClipRect(dc, e.rect.left + e.offsets.left, e.rect.top + e.offsets.top,
                            e.rect.right + e.offsets.right, e.rect.bottom + e.offsets.bottom);
    const CQVRect m = look_->GetFrameMargins();
    const CQVSize<int> s = GetSize();
    if (!(flags & QVCOLF_FLG_SOLID) && !(m == CQVRect{}))
      plat::ExcludeClipRect(dc, m.left, m.top, s.cx - m.right, s.cy - m.bottom);
    if (GetModified() != 0) {
      rc_.SetSize(s);
      rc_.BeginDraw(dc);
      if (State.Get() & 1u)
        look_->DrawNormal(&rc_, this);
      else
        look_->DrawDisabled(&rc_, this);
      rc_.EndDraw();
      const plat::Rect r{0, 0, s.cx, s.cy};
      rc_.Draw(dc, &r, 0);
    }
  }
  plat::EndPaint(hwnd(), &ps);
}

plat::LRESULT CQV_ColorFrame::windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
  switch (msg) {
    case plat::WM_PAINT:
      paint();
      return 0;
    case plat::WM_SETTEXT: {
      const plat::LRESULT r = CQV_SimpleControl::windowProc(msg, wParam, lParam);
      plat::InvalidateRect(hwnd(), nullptr, true);
      plat::UpdateWindow(hwnd());
      return r;
    }
    case plat::WM_LBUTTONDOWN: {
      const int y = plat::GET_Y_LPARAM(lParam);
      if ((GetOptions() & QVCOLF_FLG_NOTIFY_CAPTIONCLICKED) && look_ &&
          y < look_->GetCaptionHeight() && notifying_ == 0)
        OnCaptionClicked();
      return CQV_SimpleControl::windowProc(msg, wParam, lParam);
    }
    case plat::WM_SIZE: {
      const plat::LRESULT r = CQV_SimpleControl::windowProc(msg, wParam, lParam);
      if (look_) {
        rc_.SetSize(GetSize());
        look_->Invalidate(this);
      }
      plat::InvalidateRect(hwnd(), nullptr, true);
      return r;
    }
    case plat::WM_NCCALCSIZE: {
      // The whole window is client area, whatever its border styles say.
      plat::Rect* first = reinterpret_cast<plat::Rect*>(lParam);
      const plat::Rect entry = first != nullptr ? *first : plat::Rect{};
      const plat::LRESULT r = defaultProc(msg, wParam, lParam);
      if (first != nullptr) *first = entry;
      return r;
    }
    case plat::WM_DESTROY:
      return defaultProc(msg, wParam, lParam);
    default:
      break;
  }
  return CQV_SimpleControl::windowProc(msg, wParam, lParam);
}
