#include "RIRIDLibraries/ririd/Source/CQV_StaticGUIBase.h"

#include <algorithm>
#include <memory>

#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/gdi/GdiObjects.h"

void QVCutUtf8(std::string& text, size_t maxBytes) {
  if (text.size() <= maxBytes) return;
  size_t n = maxBytes;
  // Step back over continuation bytes so that no character is split.
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  text.resize(n);
}

QVStaticLookState::QVStaticLookState()
    : genericOptions(new tagsRIRIDGenericOptions(QVLookGenericDefaults())) {
  currentColor = &textColor;
}

CQV_StaticGUIBase::CQV_StaticGUIBase()
    : MinimumTextExtent(&self_, &Self::GetMinimumTextExtent, &Self::SetMinimumTextExtent),
      MaximumTextExtent(&self_, &Self::GetMaximumTextExtent, &Self::SetMaximumTextExtent),
      ScrollOffset(&self_, &Self::GetScrollOffset, &Self::SetScrollOffset),
      FontNormal(&self_, &Self::GetFontNormal, &Self::SetFontNormal),
      FontDisabled(&self_, &Self::GetFontDisabled, &Self::SetFontDisabled),
      FontActive(&self_, &Self::GetFontActive, &Self::SetFontActive),
      Font(&self_, &Self::GetFont),
      DisabledColor(&self_, &Self::GetDisabledColor, &Self::SetDisabledColor),
      ActiveColor(&self_, &Self::GetActiveColor, &Self::SetActiveColor),
      BackgroundColor(&self_, &Self::GetBackgroundColor, &Self::SetBackgroundColor),
      Icon(&self_, &Self::GetIcon, &Self::SetIcon),
      IconOffset(&self_, &Self::GetIconOffset, &Self::SetIconOffset),
      BackgroundDIB(&self_, &Self::GetBackgroundDIB, &Self::SetBackgroundDIB),
      GenericOptions(&self_, &Self::GetGenericOptions, &Self::SetGenericOptions),
      state_(new QVStaticLookState) {
  self_ = this;
}

CQV_StaticGUIBase::~CQV_StaticGUIBase() { self_ = nullptr; }

namespace {
CQVColor rgbOf(const CQVColor& c) { return CQVColor{c.red, c.green, c.blue, 0}; }
void storeRgb(CQVColor& held, const CQVColor& c) {
  held.red = std::clamp<short>(c.red, -255, 255);
  held.green = std::clamp<short>(c.green, -255, 255);
  held.blue = std::clamp<short>(c.blue, -255, 255);
}
}  // namespace

void CQV_StaticGUIBase::Invalidate(CQV_ControlBase*) { redraw(); }
bool CQV_StaticGUIBase::IsValid() const { return (state_->redraw & 1u) == 0; }
unsigned char CQV_StaticGUIBase::GetAlpha() const { return state_->alpha; }
void CQV_StaticGUIBase::SetAlpha(unsigned char a) {
  state_->alpha = a;
  redraw();
}
CQVColor CQV_StaticGUIBase::GetTextColor() const { return rgbOf(state_->textColor); }
void CQV_StaticGUIBase::SetTextColor(CQVColor c) {
  storeRgb(state_->textColor, c);
  redraw();
}
CQVRect CQV_StaticGUIBase::GetTextOffset() const { return state_->textOffset; }
void CQV_StaticGUIBase::SetTextOffset(CQVRect r) {
  state_->textOffset = r;
  redraw();
}
unsigned int CQV_StaticGUIBase::GetTextFormat() const { return state_->textFormat; }
void CQV_StaticGUIBase::SetTextFormat(unsigned int f) {
  state_->textFormat = f;
  redraw();
}
plat::HICON CQV_StaticGUIBase::GetIcon() const { return state_->icon; }
void CQV_StaticGUIBase::SetIcon(plat::HICON icon) {
  state_->icon = icon;
  redraw();
}
CQVRect CQV_StaticGUIBase::GetIconOffset() const { return state_->iconRect; }
void CQV_StaticGUIBase::SetIconOffset(CQVRect r) {
  state_->iconRect = r;
  redraw();
}
CQVColor CQV_StaticGUIBase::GetBackgroundColor() const { return rgbOf(state_->backgroundColor); }
void CQV_StaticGUIBase::SetBackgroundColor(CQVColor c) {
  storeRgb(state_->backgroundColor, c);
  redraw();
}
QVDIBPtr CQV_StaticGUIBase::GetBackgroundDIB() const { return state_->background; }
void CQV_StaticGUIBase::SetBackgroundDIB(QVDIBPtr dib) {
  QVDIBPtr& held = state_->background;
  // Pixels a caller still shares are left alone; the look only lets go.
  if (held && held.get() != dib.get() && held.useCount() == 1) held->Free();
  held = dib;
  state_->hasPicture = 1;
  redraw();
}
QVGenericOptionsPtr CQV_StaticGUIBase::GetGenericOptions() const { return state_->genericOptions; }
void CQV_StaticGUIBase::SetGenericOptions(QVGenericOptionsPtr o) {
  state_->genericOptions = o;
  redraw();
}
long CQV_StaticGUIBase::GetScrollOffset() const { return state_->scrollOffset; }
void CQV_StaticGUIBase::SetScrollOffset(long o) {
  state_->scrollOffset = o;
  redraw();
}
CQVSize<int> CQV_StaticGUIBase::GetMinimumTextExtent() const { return state_->minimumTextExtent; }
void CQV_StaticGUIBase::SetMinimumTextExtent(CQVSize<int> s) {
  state_->minimumTextExtent = s;
  redraw();
}
CQVSize<int> CQV_StaticGUIBase::GetMaximumTextExtent() const { return state_->maximumTextExtent; }
void CQV_StaticGUIBase::SetMaximumTextExtent(CQVSize<int> s) {
  state_->maximumTextExtent = s;
  redraw();
}
CQVColor CQV_StaticGUIBase::GetDisabledColor() const { return rgbOf(state_->disabledColor); }
void CQV_StaticGUIBase::SetDisabledColor(CQVColor c) {
  storeRgb(state_->disabledColor, c);
  redraw();
}
CQVColor CQV_StaticGUIBase::GetActiveColor() const { return rgbOf(state_->activeColor); }
void CQV_StaticGUIBase::SetActiveColor(CQVColor c) {
  storeRgb(state_->activeColor, c);
  redraw();
}
QVFontPtr CQV_StaticGUIBase::GetFont() const { return state_->font; }
QVLogFontPtr CQV_StaticGUIBase::GetFontNormal() const { return state_->normalFont; }
void CQV_StaticGUIBase::SetFontNormal(QVLogFontPtr f) {
  if (!f) return;
  state_->normalFont = f;
  redraw();
}
QVLogFontPtr CQV_StaticGUIBase::GetFontActive() const { return state_->activeFont; }
void CQV_StaticGUIBase::SetFontActive(QVLogFontPtr f) {
  if (!f) return;
  state_->activeFont = f;
  redraw();
}
QVLogFontPtr CQV_StaticGUIBase::GetFontDisabled() const { return state_->disabledFont; }
void CQV_StaticGUIBase::SetFontDisabled(QVLogFontPtr f) {
  if (!f) return;
  state_->disabledFont = f;
  redraw();
}

CQV_Sender CQV_StaticGUIBase::sender(CQV_ControlBase* control) {
  return CQV_Sender(this, control != nullptr ? static_cast<int32_t>(control->GetId()) : 0);
}

void CQV_StaticGUIBase::chooseState(IQVMemoryRC* rc, const QVLogFontPtr& font,
                                    const CQVColor* colour) {
  // A render cache that is up to date keeps the font and colour it was drawn
  // with; without the state's font, those of the previous drawing stay.
  if (IsValid() && rc->IsCached()) return;
  if (!font) return;
  QVSelectLookFont(state_->font, font);
  state_->currentColor = colour;
}

void CQV_StaticGUIBase::DrawNormal(IQVMemoryRC* rc, CQV_ControlBase* control) {
  if (rc == nullptr || control == nullptr) return;
  if ((control->GetState() & QVS_STATE_ACTIVE) != 0)
    chooseState(rc, state_->activeFont, &state_->activeColor);
  else
    chooseState(rc, state_->normalFont, &state_->textColor);
  PaintContent(rc, control);
}
void CQV_StaticGUIBase::DrawDisabled(IQVMemoryRC* rc, CQV_ControlBase* control) {
  if (rc == nullptr || control == nullptr) return;
  chooseState(rc, state_->disabledFont, &state_->disabledColor);
  PaintContent(rc, control);
}
void CQV_StaticGUIBase::DrawMouseOver(IQVMemoryRC* rc, CQV_ControlBase* control) {
  DrawNormal(rc, control);
}
void CQV_StaticGUIBase::DrawPressed(IQVMemoryRC* rc, CQV_ControlBase* control) {
  DrawNormal(rc, control);
}

void CQV_StaticGUIBase::PaintContent(IQVMemoryRC* rc, CQV_ControlBase* control) {
  if (rc == nullptr || control == nullptr) return;
  if ((state_->redraw & 1u) != 0 || !rc->IsCached()) {
    if ((control->GetValueA() & QVS_NO_BACKGRND) == 0) {
      PaintBackground(rc, control);
      PaintIcon(rc, control);
    }
    PaintText(rc, control);
    state_->redraw &= ~1u;
  }
  if (plat::HDC dc = rc->GetDC()) {
    CQV_Sender s = sender(control);
    NotifyDraw(&s, dc);
  }
}

void CQV_StaticGUIBase::PaintBackground(IQVMemoryRC* rc, CQV_ControlBase* control) {
  plat::HDC dc = rc != nullptr ? rc->GetDC() : nullptr;
  if (dc == nullptr || control == nullptr) return;
  const CQVSize<int> size = control->GetSize();
  const plat::Rect area{0, 0, size.cx, size.cy};
  const uint32_t flags = control->GetValueA();
  if ((flags & QVS_BLACK_BACKGRND) != 0) dc->fillSolidRect(area, 0);
  if ((flags & QVS_USER_BACKGRND) != 0)
    dc->fillSolidRect(area, ToColorRef(state_->backgroundColor));
  else if (state_->hasPicture == 0)
    plat::FillRect(dc, &area,
                   static_cast<plat::HBRUSH>(plat::GetStockObject(plat::StockObject::LtGrayBrush)));
  const CQV_DIB* picture = state_->background.get();
  if (state_->hasPicture == 0 || picture == nullptr) return;
  if ((flags & QVS_GENERIC_GRAPHICS) != 0) {
    if (!state_->genericOptions) return;
    if ((flags & QVS_TRANSPARENT_BACKGRND) != 0)
      picture->DrawTransparentWithParams(dc, &area, *state_->genericOptions);
    else
      picture->DrawWithParams(dc, &area, *state_->genericOptions);
  } else if ((flags & QVS_TRANSPARENT_BACKGRND) != 0) {
    picture->DrawTransparentPart(dc, 0, 0, 0, 0, size.cx, size.cy, QVDIB_MAGENTA);
  } else {
    picture->DrawStretched(dc, 0, 0, size.cx, size.cy, 0, 0, picture->GetWidth(),
                           picture->GetAbsHeight(), plat::SRCCOPY);
  }
}

void CQV_StaticGUIBase::PaintIcon(IQVMemoryRC* rc, CQV_ControlBase* control) {
  plat::HDC dc = rc != nullptr ? rc->GetDC() : nullptr;
  if (dc == nullptr) return;
  CQV_Sender s = sender(control);
  if (NotifyDrawIcon(&s, dc, state_->icon, &state_->iconRect)) return;
  if (state_->icon == nullptr || control == nullptr) return;
  const CQVSize<int> size = control->GetSize();
  if ((control->GetValueC() & plat::SS_CENTERIMAGE) != 0)
    plat::DrawIcon(dc, size.cx / 2 - plat::GetSystemMetrics(plat::SM_CXICON) / 2 - 1,
                   size.cy / 2 - plat::GetSystemMetrics(plat::SM_CYICON) / 2 - 1, state_->icon);
  else
    plat::DrawIconEx(dc, 0, 0, state_->icon, size.cx, size.cy, 0, nullptr, plat::DI_NORMAL);
}

void CQV_StaticGUIBase::PaintTextItem(plat::HDC dc, CQV_ControlBase* control, const char* text,
                                      plat::Rect* area, unsigned int format, bool useTextOut, int x,
                                      int y) {
  CQV_Sender s = sender(control);
  if (NotifyDrawText(&s, dc, text, area, state_->textFormat, 0)) return;
  if (useTextOut)
    plat::TextOut(dc, x, y, text);
  else
    plat::DrawText(dc, text, area, format);
}

void CQV_StaticGUIBase::PaintText(IQVMemoryRC* rc, CQV_ControlBase* control) {
  plat::HDC dc = rc != nullptr ? rc->GetDC() : nullptr;
  if (dc == nullptr || control == nullptr) return;
  // The drawing buffer holds 2047 bytes and its terminator.
  std::string buffer = control->GetText();
  QVCutUtf8(buffer, kQVStaticTextBuffer - 1);
  const CQVSize<int> size = control->GetSize();
  const CQVRect ins = control->GetRect();
  const CQVRect& off = state_->textOffset;
  plat::Rect area{ins.left + off.left, ins.top + off.top, size.cx - ins.right - off.right,
                  size.cy - ins.bottom - off.bottom};
  plat::SetBkMode(dc, plat::TRANSPARENT);
  plat::HGDIOBJ oldFont = state_->font && state_->font->handle != nullptr
                              ? plat::SelectObject(dc, state_->font->handle)
                              : nullptr;
  const uint32_t flags = control->GetValueA();
  if ((flags & QVS_TRUNCATE_STRING) != 0) TruncateText(rc, control, buffer, true);
  const CQVColor* colour =
      state_->currentColor != nullptr ? state_->currentColor : &state_->textColor;
  const plat::ColorRef oldColour = plat::SetTextColor(dc, ToColorRef(*colour));
  plat::Size ext;
  plat::GetTextExtentPoint32(dc, buffer, &ext);
  const int y = (area.bottom - area.top) / 2 - ext.cy / 2 + area.top + 1;
  enum { kCentre, kLeft, kRight } mode = kCentre;
  if ((flags & QVS_TEXTALIGN_CENTER) != 0)
    mode = kCentre;
  else if ((flags & QVS_TEXTALIGN_LEFT) != 0)
    mode = kLeft;
  else if ((flags & QVS_TEXTALIGN_RIGHT) != 0)
    mode = kRight;
  int x = static_cast<int>(area.left + (area.right - area.left) * 0.5);
  unsigned align = plat::TA_CENTER;
  if (mode == kLeft) {
    x = area.left;
    align = plat::TA_LEFT;
  } else if (mode == kRight) {
    x = area.right;
    align = plat::TA_RIGHT;
  }
  const unsigned oldAlign = plat::SetTextAlign(dc, align);
  const char* text = buffer.c_str();
  if (state_->textFormat != 0xFFFFFFFFu) {
    plat::SetTextAlign(dc, plat::TA_LEFT);
    PaintTextItem(dc, control, text, &area, state_->textFormat, false, 0, 0);
  } else if ((flags & QVS_DRAW_PATH_TEXT) != 0) {
    plat::SetTextAlign(dc, plat::TA_LEFT);
    unsigned fmt = plat::DT_PATH_ELLIPSIS | plat::DT_SINGLELINE | plat::DT_VCENTER;
    if (mode == kCentre) fmt |= plat::DT_CENTER;
    if (mode == kRight) fmt |= plat::DT_RIGHT;
    PaintTextItem(dc, control, text, &area, fmt, false, 0, 0);
  } else if ((flags & QVS_MULTILINE) != 0) {
    plat::SetTextAlign(dc, plat::TA_LEFT);
    unsigned fmt = plat::DT_WORDBREAK | plat::DT_EXPANDTABS;
    if ((flags & QVS_NO_PREFIX) != 0) fmt |= plat::DT_NOPREFIX;
    if (mode == kRight) fmt |= plat::DT_RIGHT;
    if (mode == kCentre) {
      if ((flags & QVS_GETTEXT) == 0) {
        fmt |= plat::DT_CENTER;
      } else {
        const uint32_t type = control->GetValueC() & plat::SS_TYPEMASK;
        if (type == plat::SS_RIGHT) fmt |= plat::DT_RIGHT;
        if (type == plat::SS_CENTER) fmt |= plat::DT_CENTER;
      }
    }
    PaintTextItem(dc, control, text, &area, fmt, false, 0, 0);
  } else {
    int tx = x;
    if ((flags & QVS_SCROLL_STRING) != 0) {
      tx = area.left - static_cast<int>(state_->scrollOffset);
      plat::SetTextAlign(dc, plat::TA_LEFT);
    }
    if ((flags & QVS_3DTEXT) != 0) {
      plat::SetTextColor(dc, 0xFFFFFF);
      PaintTextItem(dc, control, text, &area, 0, true, tx + 1, y + 1);
      plat::SetTextColor(dc, ToColorRef(*colour));
    }
    PaintTextItem(dc, control, text, &area, 0, true, tx, y);
  }
  plat::SetTextColor(dc, oldColour);
  plat::SetTextAlign(dc, oldAlign);
  if (oldFont != nullptr) plat::SelectObject(dc, oldFont);
}

void CQV_StaticGUIBase::TruncateText(IQVMemoryRC* rc, CQV_ControlBase* control, std::string& text,
                                     bool ellipsis) {
  plat::HDC dc = rc != nullptr ? rc->GetDC() : nullptr;
  if (dc == nullptr || control == nullptr) return;
  const int width = control->GetSize().cx;
  plat::Size ext;
  plat::GetTextExtentPoint32(dc, text, &ext);
  if (ext.cx <= width) return;
  const std::string original = text;
  size_t n = text.size();
  while (ext.cx != 0 && n > 3) {
    // The cut never splits a UTF-8 character.
    size_t cut = ellipsis ? n - 3 : n;
    while (cut > 0 && cut < original.size() &&
           (static_cast<unsigned char>(original[cut]) & 0xC0) == 0x80)
      --cut;
    text = original.substr(0, cut) + (ellipsis ? "..." : "");
    plat::GetTextExtentPoint32(dc, text, &ext);
    --n;
    if (ext.cx < width) break;
  }
}

CQVSize<int> CQV_StaticGUIBase::GetIdealSize(plat::HDC dc, CQV_ControlBase* control) {
  if (dc == nullptr || control == nullptr) return {};
  if (!state_->font) QVSelectLookFont(state_->font, state_->normalFont);
  plat::HGDIOBJ old = state_->font && state_->font->handle != nullptr
                          ? plat::SelectObject(dc, state_->font->handle)
                          : nullptr;
  const uint32_t flags = control->GetValueA();
  const std::string full = control->GetText();
  const std::string text = (flags & QVS_MULTILINE) != 0 ? QVLongestPiece(full, "\n") : full;
  plat::Size ext;
  plat::GetTextExtentPoint32(dc, text, &ext);
  int w = ext.cx, h = ext.cy;
  const QVStaticLookState& s = *state_;
  if (s.maximumTextExtent.cx != 0 && s.maximumTextExtent.cx < w) w = s.maximumTextExtent.cx;
  if ((flags & QVS_MULTILINE) != 0) {
    plat::Size word;
    plat::GetTextExtentPoint32(dc, QVLongestPiece(full, " \n"), &word);
    w = std::max(w, word.cx);
    unsigned fmt = plat::DT_CALCRECT | plat::DT_WORDBREAK | plat::DT_EXPANDTABS;
    if ((flags & QVS_NO_PREFIX) != 0) fmt |= plat::DT_NOPREFIX;
    plat::Rect r{0, 0, w, 0};
    plat::DrawText(dc, full, &r, fmt);
    h = r.bottom - r.top;
  }
  if (s.maximumTextExtent.cy != 0 && s.maximumTextExtent.cy < h) h = s.maximumTextExtent.cy;
  if (s.minimumTextExtent.cx != 0 && s.minimumTextExtent.cx > w) w = s.minimumTextExtent.cx;
  if (s.minimumTextExtent.cy != 0 && s.minimumTextExtent.cy > h) h = s.minimumTextExtent.cy;
  if (old != nullptr) plat::SelectObject(dc, old);
  return {w + s.textOffset.right + s.textOffset.left, h + s.textOffset.bottom + s.textOffset.top};
}

bool CQV_StaticGUIBase::GenerateBackground(CQV_DIBBase* target, const CQV_DIBBase* source,
                                           plat::Rect src, CQV_ControlBase* control) {
  if (target == nullptr || source == nullptr || control == nullptr || !state_->genericOptions)
    return false;
  const tagsRIRIDGenericOptions& o = *state_->genericOptions;
  if (o.type != 1 && o.type != 2) return false;
  target->Free();
  const CQVSize<int> size = control->GetSize();
  const int W = size.cx, H = size.cy;
  const plat::Rect& b = o.borders;
  const int bits = source->GetBitCount();
  CQV_DIB first, second, middle;
  if (o.type == 1) {
    const plat::Rect left{src.left, src.top, src.left + b.left, src.bottom};
    const plat::Rect right{src.right - b.right, src.top, src.right, src.bottom};
    const plat::Rect column{src.left + b.left, src.top, src.left + b.left + 1, src.bottom};
    first.LoadFromDIB(source, &left);
    second.LoadFromDIB(source, &right);
    // A control narrower than its borders has no middle.
    const int middleWidth = W - b.right - b.left;
    if (middleWidth > 0)
      middle.LoadFromDIBScaled(source, &column, middleWidth, src.bottom - src.top, QVDIB_IMG_TILEX,
                               1);
    if (!target->Create(W, src.bottom - src.top, bits, 0)) return false;
    if (first.GetBits() != nullptr) first.CopyTo(*target, 0, 0);
    if (second.GetBits() != nullptr) second.CopyTo(*target, W - b.right, 0);
    if (middle.GetBits() != nullptr) middle.CopyTo(*target, b.left, 0);
  } else {
    const plat::Rect top{src.left, src.top, src.right, src.top + b.top};
    const plat::Rect bottom{src.left, src.bottom - b.bottom, src.right, src.bottom};
    const plat::Rect row{src.left, src.top + b.top, src.right, src.top + b.top + 1};
    first.LoadFromDIB(source, &top);
    second.LoadFromDIB(source, &bottom);
    // A control lower than its borders has no middle.
    const int middleHeight = H - b.bottom - b.top;
    if (middleHeight > 0)
      middle.LoadFromDIBScaled(source, &row, src.right - src.left, middleHeight, QVDIB_IMG_TILEY,
                               1);
    if (!target->Create(src.right - src.left, H, bits, 0)) return false;
    if (middle.GetBits() != nullptr) middle.CopyTo(*target, 0, b.top);
    if (first.GetBits() != nullptr) first.CopyTo(*target, 0, 0);
    if (second.GetBits() != nullptr) second.CopyTo(*target, 0, H - b.bottom);
  }
  return true;
}
