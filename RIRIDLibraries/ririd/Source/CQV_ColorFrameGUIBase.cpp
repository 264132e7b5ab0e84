#include "RIRIDLibraries/ririd/Source/CQV_ColorFrameGUIBase.h"

#include <algorithm>

#include "RIRIDLibraries/ririd/Source/CQVDCLayer.h"
#include "RIRIDLibraries/ririd/Source/CQV_ColorFrame.h"

namespace {

CQVColor sysColor(int index) {
  const plat::ColorRef c = plat::GetSysColor(index);
  return {static_cast<short>(plat::GetRValue(c)), static_cast<short>(plat::GetGValue(c)),
          static_cast<short>(plat::GetBValue(c)), 0};
}

CQVRect toCQV(const plat::Rect& r) { return {r.left, r.top, r.right, r.bottom}; }
plat::Rect toPlat(const CQVRect& r) { return {r.left, r.top, r.right, r.bottom}; }

}  // namespace

CQV_ColorFrameGUIBase::CQV_ColorFrameGUIBase()
    : FrameMargins(&self_, &Base::GetFrameMargins, &Base::SetFrameMargins),
      GenericOptions(&self_, &Base::GetGenericOptions, &Base::SetGenericOptions),
      LogFont(&self_, &Base::GetLogFont, &Base::SetLogFont),
      CaptionHeight(&self_, &Base::GetCaptionHeight, &Base::SetCaptionHeight),
      TransparencyColor(&self_, nullptr, &Base::SetTransparencyColor),
      data_(new QVColorFrameLookData) {
  self_ = this;
  const CQVColor table[kColorFrameColors] = {{0, 0, 0, 0},
                                             {128, 128, 128, 0},
                                             {192, 192, 192, 0},
                                             {255, 255, 255, 0},
                                             {1, 1, 1, 0},
                                             sysColor(plat::COLOR_BTNFACE),
                                             sysColor(plat::COLOR_3DLIGHT),
                                             sysColor(plat::COLOR_BTNHIGHLIGHT),
                                             sysColor(plat::COLOR_BTNSHADOW),
                                             sysColor(plat::COLOR_3DDKSHADOW),
                                             {0, 0, 0, 0},
                                             {255, 255, 255, 0},
                                             {0, 0, 0, 0},
                                             {0, 0, 0, 0}};
  std::copy(table, table + kColorFrameColors, data_->colors);
}

CQV_ColorFrameGUIBase::~CQV_ColorFrameGUIBase() { self_ = nullptr; }

void CQV_ColorFrameGUIBase::Invalidate(CQV_ControlBase* control) {
  if (control != nullptr) data_->flags &= ~1u;
}

bool CQV_ColorFrameGUIBase::SetImage(int, CQV_DIB*, const plat::Rect*, CQV_ControlBase*) {
  return false;
}

CQVRect CQV_ColorFrameGUIBase::GetFrameMargins() const { return toCQV(data_->frameMargins); }

void CQV_ColorFrameGUIBase::SetFrameMargins(CQVRect r) {
  data_->frameMargins = toPlat(r);
  data_->flags &= ~1u;
}

void CQV_ColorFrameGUIBase::SetColorEntry(uint16_t index, CQVColor color) {
  if (index >= kColorFrameColors || !data_) return;
  data_->colors[index] = color;
}

CQVColor CQV_ColorFrameGUIBase::GetColorEntry(uint16_t index) const {
  if (index >= kColorFrameColors) return {};
  return data_->colors[index];
}

void CQV_ColorFrameGUIBase::DrawSeparator(plat::HDC dc, const plat::Rect& f,
                                          plat::HWND window) const {
  const int s = (plat::windowExStyle(window) & plat::WS_EX_STATICEDGE) ? 0 : 1;
  const int g = f.left - 1 + s, h = f.top - 1 + s;
  const bool vertical = f.height() >= f.width();
  plat::HPEN light = plat::CreatePen(plat::PS_SOLID, 1, ColorOf(QVCOLF_COLOR_LIGHT));
  plat::HPEN dark = plat::CreatePen(plat::PS_SOLID, 1, ColorOf(QVCOLF_COLOR_DARK));
  plat::HGDIOBJ old = plat::SelectObject(dc, light);
  plat::MoveToEx(dc, f.left + s, f.top + s, nullptr);
  if (vertical)
    plat::LineTo(dc, f.left + s, f.bottom);
  else
    plat::LineTo(dc, f.right + 1, f.top + s);
  plat::SelectObject(dc, dark);
  plat::MoveToEx(dc, g, h, nullptr);
  if (vertical)
    plat::LineTo(dc, g, f.bottom);
  else
    plat::LineTo(dc, f.right, h);
  plat::SelectObject(dc, old);
  plat::DeleteObject(light);
  plat::DeleteObject(dark);
}

void CQV_ColorFrameGUIBase::Draw(IQVMemoryRC* rc, CQV_ControlBase* control) {
  auto* frame = dynamic_cast<CQV_ColorFrame*>(control);
  if (rc == nullptr || frame == nullptr) return;
  plat::HDC dc = rc->GetDC();
  if (dc == nullptr) return;
  const CQVSize<int> size = control->GetSize();
  const plat::Rect f{0, 0, size.cx, size.cy};
  const uint32_t flags = frame->GetOptions();
  if ((flags & QVCOLF_FLG_SOLID) && !plat::IsRectEmpty(f))
    dc->fillSolidRect(f, ColorOf(QVCOLF_COLOR_BACKGROUND));
  if (flags & QVCOLF_FLG_SIMPLE) {
    const plat::ColorRef c = ColorOf(QVCOLF_COLOR_FRAME);
    dc->fillSolidRect({f.left, f.top, f.right, f.top + 1}, c);
    dc->fillSolidRect({f.right - 1, f.top, f.right, f.bottom}, c);
    dc->fillSolidRect({f.left, f.bottom - 1, f.right, f.bottom}, c);
    dc->fillSolidRect({f.left, f.top, f.left + 1, f.bottom}, c);
  }
  if (flags & QVCOLF_FLG_AS_LINE) DrawSeparator(dc, f, frame->hwnd());
}

// ---------------------------------------------------------------------------

CQV_ColorFrameExtended::CQV_ColorFrameExtended()
    : Picture(&selfExt_, &Ext::GetPicture), ext_(new QVColorFrameExtendedLookData) {
  selfExt_ = this;
}

CQV_ColorFrameExtended::~CQV_ColorFrameExtended() { selfExt_ = nullptr; }

void CQV_ColorFrameExtended::Invalidate(CQV_ControlBase* control) {
  if (control != nullptr) ext_->flags &= ~1u;
}
void CQV_ColorFrameExtended::SetAlpha(unsigned char a) {
  ext_->alpha = a;
  ext_->flags &= ~1u;
}
void CQV_ColorFrameExtended::SetTextColor(CQVColor c) {
  ext_->textColor.red = c.red;
  ext_->textColor.green = c.green;
  ext_->textColor.blue = c.blue;
  ext_->textColor.alpha = c.alpha;
  ext_->flags &= ~1u;
}
void CQV_ColorFrameExtended::SetTextOffset(CQVRect r) {
  ext_->textOffset = r;
  ext_->flags &= ~1u;
}
void CQV_ColorFrameExtended::SetTextFormat(unsigned int f) {
  ext_->textFormat = f;
  ext_->flags &= ~1u;
}
CQVRect CQV_ColorFrameExtended::GetFrameMargins() const { return toCQV(ext_->frameMargins); }
void CQV_ColorFrameExtended::SetFrameMargins(CQVRect r) {
  ext_->frameMargins = toPlat(r);
  ext_->flags &= ~1u;
}
void CQV_ColorFrameExtended::SetCaptionHeight(int h) {
  ext_->captionHeight = h;
  ext_->flags &= ~1u;
}
void CQV_ColorFrameExtended::SetLogFont(SmartPointer<plat::LogFont> f) {
  if (!f || f == ext_->font) return;
  ext_->font = std::move(f);
  ext_->flags &= ~1u;
}
void CQV_ColorFrameExtended::SetGenericOptions(SmartPointer<tagsRIRIDGenericOptions> o) {
  if (!o) return;
  const plat::Rect zero{};
  if (o->source == zero && ext_->picture && ext_->picture->GetBits() != nullptr)
    o->source = {0, 0, ext_->picture->GetWidth(), ext_->picture->GetAbsHeight()};
  if (o->ROP == 0) o->ROP = plat::SRCCOPY;
  ext_->generic = std::move(o);
  ext_->flags &= ~1u;
}
void CQV_ColorFrameExtended::SetTransparencyColor(CQVColor c) {
  ext_->key = c;
  ext_->flags &= ~1u;
}

bool CQV_ColorFrameExtended::SetImage(int index, CQV_DIB* source, const plat::Rect* part,
                                      CQV_ControlBase* control) {
  if (source == nullptr || part == nullptr || control == nullptr || index != 0) return false;
  plat::Rect r = *part;
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  if (r.right == r.left || r.bottom == r.top) return false;
  if (r.left < 0 || r.top < 0 || r.right > source->GetWidth() || r.bottom > source->GetAbsHeight())
    return false;
  SmartPointer<CQV_DIB> copy(new CQV_DIB);
  // A failed copy leaves the old picture.
  if (!copy->LoadFromDIB(source, &r)) return false;
  // The old pixels go only with their last holder.
  if (ext_->picture && ext_->picture.useCount() == 1) ext_->picture->Free();
  ext_->picture = std::move(copy);
  ext_->flags &= ~1u;
  return true;
}

void CQV_ColorFrameExtended::drawText(plat::HDC dc, const plat::Rect& rect, unsigned format,
                                      CQV_ControlBase* control) const {
  const std::string text = control->GetText();
  if (text.empty() || !ext_->font) return;
  plat::HFONT font = plat::CreateFontIndirect(ext_->font.get());
  plat::HGDIOBJ oldFont = plat::SelectObject(dc, font);
  const plat::ColorRef oldColor = plat::SetTextColor(dc, ToColorRef(ext_->textColor));
  const int oldMode = plat::SetBkMode(dc, plat::TRANSPARENT);
  plat::Rect r = rect;
  plat::DrawText(dc, text, &r, format);
  plat::SetBkMode(dc, oldMode);
  plat::SetTextColor(dc, oldColor);
  plat::SelectObject(dc, oldFont);
  plat::DeleteObject(font);
}

void CQV_ColorFrameExtended::Draw(IQVMemoryRC* rc, CQV_ControlBase* control) {
  auto* frame = dynamic_cast<CQV_ColorFrame*>(control);
  if (rc == nullptr || frame == nullptr) return;
  plat::HDC dc = rc->GetDC();
  if (dc == nullptr) return;
  const CQVSize<int> size = control->GetSize();
  const plat::Rect f{0, 0, size.cx, size.cy};
  const uint32_t flags = frame->GetOptions();
  const CQV_DIB* pic = ext_->picture.get();
  const bool hasPicture = pic != nullptr && pic->GetBits() != nullptr;
  if (flags & QVCOLF_FLG_SOLID) {
    if (hasPicture)
      pic->DrawStretched(dc, f.left, f.top, f.width(), f.height(), 0, 0, pic->GetWidth(),
                         pic->GetAbsHeight(), plat::SRCCOPY);
    else if (!plat::IsRectEmpty(f))
      dc->fillSolidRect(f, ColorOf(QVCOLF_COLOR_BACKGROUND));
  }
  if ((flags & QVCOLF_FLG_DRAWTRANSPARENT) && hasPicture)
    pic->DrawTransparentPart(dc, f.left, f.top, 0, 0, pic->GetWidth(), pic->GetAbsHeight(),
                             ToColorRef(ext_->key));
  if ((flags & QVCOLF_FLG_GENERICDRAWING) && hasPicture && ext_->generic) {
    CQVDCLayer layer;
    layer.CreateFromDIB(dc, *pic, 255);
    if (layer.GetDC() != nullptr) GenericBlt(dc, &f, layer.GetDC(), ext_->generic.get(), false);
  }
  if (flags & QVCOLF_FLG_AS_LINE) {
    if (hasPicture && ext_->generic) {
      tagsRIRIDGenericOptions line = *ext_->generic;
      line.center = QVDIB_IMG_TILEX + QVDIB_IMG_TILEY;
      pic->DrawWithParams(dc, &f, line);
    } else {
      DrawSeparator(dc, f, frame->hwnd());
    }
  }
  if (flags & QVCOLF_FLG_NOCAPTION) return;
  const CQVRect& o = ext_->textOffset;
  if (o.right == o.left && o.bottom == o.top) {
    if (ext_->captionHeight == 0) return;
    const plat::DWORD style = plat::windowStyle(frame->hwnd());
    unsigned align = plat::DT_CENTER;
    const bool left = (style & 0x100) != 0, right = (style & 0x200) != 0;
    if (left && !right) align = plat::DT_LEFT;
    if (right && !left) align = plat::DT_RIGHT;
    drawText(dc, {f.left, f.top, f.right, f.top + ext_->captionHeight}, 0x8024 | align, control);
    return;
  }
  plat::Rect r{f.left + o.left, f.top + o.top, f.right - o.right, f.bottom - o.bottom};
  // A negative offset measures from the other side.
  if (o.left < 0) r.left = r.right + o.left;
  if (o.top < 0) r.top = r.bottom + o.top;
  if (o.right < 0) r.right = r.left - o.right;
  if (o.bottom < 0) r.bottom = r.top - o.bottom;
  drawText(dc, r, ext_->textFormat, control);
}
