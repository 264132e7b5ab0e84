// The universal button look's drawing: the four state drawings choose
// picture, font and text colour; PaintContent then draws background colour
// and picture, text (plain, or on a picture with per-pixel alpha), marker,
// icon (through the listeners) and focus frame into the render cache.
//
// User-interface thread only.
#include <algorithm>
#include <memory>

#include "RIRIDLibraries/ririd/Source/CQVDCLayer.h"
#include "RIRIDLibraries/ririd/Source/CQV_UniButtonGUIBase.h"
#include "platform/ui/gdi/DeviceContext.h"

namespace {

// The greyed drawing of the disabled fallback.
constexpr float kDesaturateAmount = -1.0f;

plat::HDC dcOf(IQVMemoryRC* rc) { return rc != nullptr ? rc->GetDC() : nullptr; }

}  // namespace

// Each state drawing leaves an up-to-date render cache as it is: the picture,
// font and colour choice and the disabled fallback are drawn only into a
// cache that needs it.
void CQV_UniButtonGUIBase::DrawNormal(IQVMemoryRC* rc, CQV_ControlBase* control) {
  if (rc == nullptr || control == nullptr || IsValid()) return;
  state_->currentDIB = GetIndexedDIB(state_->dibIndex);
  selectFont(kQVBFontNormal);
  state_->currentColor = &state_->colors[kQVBColorText];
  PaintContent(rc, control);
}

void CQV_UniButtonGUIBase::DrawDisabled(IQVMemoryRC* rc, CQV_ControlBase* control) {
  plat::HDC dc = dcOf(rc);
  if (dc == nullptr || control == nullptr || IsValid()) return;
  const uint32_t st = control->GetState();
  QVDIBPtr chosen;
  if (state_->disabledDIBIndex != -1) chosen = GetDIB(state_->disabledDIBIndex);
  if ((st & QVB_STATE_CHECKED) != 0 && state_->disabledCheckedDIBIndex != -1)
    chosen = GetDIB(state_->disabledCheckedDIBIndex);
  if (!hasPixels(chosen.get())) {
    const CQV_DIB* mouseOver = state_->dibs[QVB_DIB_MOUSEOVER].get();
    const CQV_DIB* fallback = nullptr;
    if ((st & QVB_STATE_HOVER) != 0 && hasPixels(mouseOver))
      fallback = mouseOver;
    else if (hasPixels(state_->currentDIB.get()))
      fallback = state_->currentDIB.get();
    else
      fallback = state_->dibs[QVB_DIB_STANDARD].get();
    if (fallback != nullptr) fallback->DrawDesaturated(dc, 0, 0, kDesaturateAmount);
  }
  state_->currentDIB = chosen;
  selectFont(kQVBFontDisabled);
  state_->currentColor = &state_->colors[kQVBColorDisabled];
  PaintContent(rc, control);
}

void CQV_UniButtonGUIBase::DrawMouseOver(IQVMemoryRC* rc, CQV_ControlBase* control) {
  if (rc == nullptr || control == nullptr || IsValid()) return;
  const uint32_t st = control->GetState();
  state_->currentDIB = state_->dibs[QVB_DIB_MOUSEOVER];
  selectFont(kQVBFontMouseOver);
  if ((st & QVB_STATE_HASTEXT) != 0) {
    const bool pressedUnchecked = (st & QVB_STATE_PRESSED) != 0 && (st & QVB_STATE_CHECKED) == 0;
    state_->currentColor = &state_->colors[pressedUnchecked ? kQVBColorText : kQVBColorMouseOver];
  }
  PaintContent(rc, control);
}

void CQV_UniButtonGUIBase::DrawPressed(IQVMemoryRC* rc, CQV_ControlBase* control) {
  if (rc == nullptr || control == nullptr || IsValid()) return;
  state_->currentDIB = state_->dibs[QVB_DIB_PRESSED];
  selectFont(kQVBFontPressed);
  const bool hilite = (control->GetValueA() & QVB_HILITE_PRESSED_TXT) != 0;
  state_->currentColor = &state_->colors[hilite ? kQVBColorHilite : kQVBColorPressed];
  PaintContent(rc, control);
}

void CQV_UniButtonGUIBase::PaintContent(IQVMemoryRC* rc, CQV_ControlBase* control) {
  plat::HDC dc = dcOf(rc);
  if (dc == nullptr || control == nullptr || IsValid()) return;
  const CQVSize<int> size = control->GetSize();
  const plat::Rect area{0, 0, size.cx, size.cy};
  if (state_->currentDIB) {
    dc->fillSolidRect(area, ToColorRef(state_->colors[kQVBColorBackground]));
    PaintPicture(state_->currentDIB.get(), rc, control, area);
  }
  CQV_Sender s = sender(control);
  NotifyDrawBackground(&s, dc);
  const uint32_t st = control->GetState();
  if ((st & QVB_STATE_HASTEXT) != 0) PaintText(rc, control);
  const CQVRect& m = state_->markerRect;
  if (m.right != m.left && m.bottom != m.top) PaintMarker(rc, control);
  NotifyDrawIcon(&s, dc, state_->icon, &state_->iconRect);
  if ((control->GetValueA() & QVB_NO_FOCUSFRAME) == 0 && (st & QVB_STATE_FOCUS) != 0)
    PaintFocusFrame(rc, control);
  state_->validity |= 1u;
}

void CQV_UniButtonGUIBase::PaintPicture(const CQV_DIB* picture, IQVMemoryRC* rc,
                                        CQV_ControlBase* control, plat::Rect rect) {
  if (picture == nullptr || rc == nullptr || control == nullptr || !state_->genericOptions) return;
  if ((control->GetValueB() & QVB_XFLG_GENERICDRAWING) == 0) {
    picture->DrawToRenderCache(rc, rect.left, rect.top, plat::SRCCOPY);
    return;
  }
  if (state_->genericOptions->type == QVB_GENERIC_HORIZONTAL)
    rect.bottom = rect.top + picture->GetAbsHeight();
  picture->DrawToRenderCacheWithParams(rc, &rect, *state_->genericOptions);
}

void CQV_UniButtonGUIBase::PaintText(IQVMemoryRC* rc, CQV_ControlBase* control) {
  plat::HDC dc = dcOf(rc);
  if (dc == nullptr || control == nullptr) return;
  const CQVSize<int> size = control->GetSize();
  const CQVRect area{0, 0, size.cx, size.cy};
  CQV_Sender s = sender(control);
  NotifyDrawText(&s, dc, &area);
  if ((control->GetValueB() & QVB_XFLG_MARKUPTEXTFORMAT) != 0)
    PaintMarkupText(rc, control);
  else
    PaintPlainText(rc, control);
}

void CQV_UniButtonGUIBase::PaintPlainText(IQVMemoryRC* rc, CQV_ControlBase* control) {
  plat::HDC dc = dcOf(rc);
  if (dc == nullptr || control == nullptr) return;
  plat::SetBkMode(dc, plat::TRANSPARENT);
  plat::HGDIOBJ old = state_->font && state_->font->handle != nullptr
                          ? plat::SelectObject(dc, state_->font->handle)
                          : nullptr;
  const CQVSize<int> size = control->GetSize();
  const int W = size.cx, H = size.cy;
  plat::Rect area{0, 0, W, H};
  const std::string text = control->GetText();
  plat::Size ext;
  plat::GetTextExtentPoint32(dc, text, &ext);
  const uint32_t flags = control->GetValueA();
  if ((flags & (QVB_MULTILINE | QVB_MULTIPLE_FONTS)) == 0) {
    area.left = W / 2 - ext.cx / 2;
    area.top = H / 2 - ext.cy / 2;
    const uint32_t place = state_->flags;
    if ((place & QVB_TEXT_LEFT) != 0) {
      area.left = 1;
      area.right = W;
    }
    if ((place & QVB_TEXT_RIGHT) != 0) {
      area.left = W - ext.cx;
      area.right = W;
    }
    if ((place & QVB_TEXT_TOP) != 0) {
      area.top = 1;
      area.bottom = ext.cy + 1;
    }
    if ((place & QVB_TEXT_BOTTOM) != 0) {
      area.top = H - ext.cy;
      area.bottom = H;
    }
  }
  const CQVRect& off = state_->textOffset;
  area.left += off.left;
  area.top += off.top;
  area.right -= off.right;
  area.bottom -= off.bottom;
  const CQVColor colour =
      state_->currentColor != nullptr ? *state_->currentColor : CQVColor{128, 128, 128, 255};
  if (state_->currentDIB && state_->currentDIB->HasAlpha()) {
    PaintAlphaText(dc, text, area, colour);
  } else {
    plat::SetTextColor(dc, ToColorRef(colour));
    plat::DrawText(dc, text, &area, state_->textFormat);
  }
  if (old != nullptr) plat::SelectObject(dc, old);
}

void CQV_UniButtonGUIBase::PaintAlphaText(plat::HDC dc, const std::string& text,
                                          const plat::Rect& area, CQVColor colour) {
  if (dc == nullptr || text.empty() || plat::IsRectEmpty(area)) return;
  const int w = area.width(), h = area.height();
  plat::BitmapInfo info{};
  info.bmiHeader.biSize = 40;
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = plat::BI_RGB;
  CQVDCLayer layer;
  layer.CreateDIBSection(dc, &info);
  plat::HDC ldc = layer.GetDC();
  if (ldc == nullptr) return;
  plat::SetBkMode(ldc, plat::TRANSPARENT);
  plat::HGDIOBJ old = state_->font && state_->font->handle != nullptr
                          ? plat::SelectObject(ldc, state_->font->handle)
                          : nullptr;
  const plat::Rect whole{0, 0, w, h};
  ldc->fillSolidRect(whole, 0);
  plat::SetTextColor(ldc, 0xFFFFFF);
  plat::Rect r = whole;
  plat::DrawText(ldc, text, &r, state_->textFormat);
  if (old != nullptr) plat::SelectObject(ldc, old);
  CQV_DIB picture;
  if (!layer.CopyToDIB(picture, 32)) return;
  SetAlphaFromLuminance(picture.GetHeader(), picture.GetBits(), &colour);
  picture.PremultiplyAlpha();
  picture.DrawAlphaBlended(dc, area.left, area.top, w, h, 0, 0, w, h, 255);
}

void CQV_UniButtonGUIBase::PaintMarker(IQVMemoryRC* rc, CQV_ControlBase* control) {
  plat::HDC dc = dcOf(rc);
  if (dc == nullptr || control == nullptr) return;
  const CQVRect& m = state_->markerRect;
  const int L = m.left, T = m.top, R = m.right, B = m.bottom, w = R - L, h = B - T;
  const CQV_DIB* marker = state_->dibs[QVB_DIB_MARKER].get();
  if (marker == nullptr) {
    const plat::Rect r{L, T, R, B};
    dc->fillSolidRect(r, ToColorRef(state_->colors[kQVBColorMarker]));
  } else {
    marker->Draw(dc, L, T, plat::SRCCOPY);
  }
  if ((state_->markerStyle & QVB_MST_BORDER) == 0) return;
  auto bar = [dc](int x, int y, int cx, int cy, plat::ColorRef c) {
    const plat::Rect r{x, y, x + cx, y + cy};
    dc->fillSolidRect(r, c);
  };
  constexpr plat::ColorRef kShadow = 0x878281, kLight = 0xF2F2F2;
  bar(L, T, w - 1, 1, kShadow);
  bar(L + w - 2, T, 1, h - 1, kShadow);
  bar(L, B - 2, w - 1, 1, kShadow);
  bar(L, T, 1, h - 1, kShadow);
  bar(L + w - 1, T + 1, 1, h - 1, kLight);
  bar(L + 1, B - 1, w - 1, 1, kLight);
}

void CQV_UniButtonGUIBase::PaintFocusFrame(IQVMemoryRC* rc, CQV_ControlBase* control) {
  plat::HDC dc = dcOf(rc);
  if (dc == nullptr || control == nullptr) return;
  const tagsQVBBorderStyle& f = state_->focusFrame;
  const CQVSize<int> size = control->GetSize();
  const int L = f.borderRect.left, T = f.borderRect.top, R = size.cx - f.borderRect.right,
            B = size.cy - f.borderRect.bottom;
  const plat::ColorRef c = ToColorRef(state_->colors[kQVBColorBorder]);
  const int n = f.nBorder;
  if ((f.style & QVB_BST_DOTTED) != 0) {
    PaintDottedFrame(dc, plat::Rect{L, T, R, B}, c);
    return;
  }
  int a = R - L, b = B - T;
  if ((f.style & QVB_BST_RELATIVE) != 0) {
    // A divisor of 0 would fault; such a frame keeps the full lengths.
    if (f.cornerWidth != 0) a /= f.cornerWidth;
    if (f.cornerHeight != 0) b /= f.cornerHeight;
  }
  if ((f.style & QVB_BST_ABSOLUTE) != 0) {
    a = f.cornerWidth;
    b = f.cornerHeight;
  }
  const bool complete = (f.style & QVB_BST_COMPLETE) != 0;
  if ((f.style & QVB_BST_FILLSOLID) != 0) {
    auto bar = [dc, c](int x, int y, int cx, int cy) {
      const plat::Rect r{x, y, x + cx, y + cy};
      dc->fillSolidRect(r, c);
    };
    if (!complete) {
      bar(L, B - n, a, n);
      bar(L, B - b, n, b);
    }
    bar(R - a, B - n, a, n);
    bar(R - n, B - b, n, b);
    if (!complete) {
      bar(R - a, T, a, n);
      bar(R - n, T, n, b);
    }
    bar(L, T, a, n);
    bar(L, T, n, b);
  }
  if ((f.style & QVB_BST_LINES) != 0) {
    const int hw = (n + 1) / 2;
    if (complete) {
      a = (R - L + 1) / 2;
      b = (B - T + 1) / 2;
    }
    plat::HPEN pen = plat::CreatePen(f.penStyle, n, c);
    plat::HGDIOBJ old = plat::SelectObject(dc, pen);
    auto corner = [dc](int x0, int y0, int x1, int y1, int x2, int y2) {
      plat::MoveToEx(dc, x0, y0, nullptr);
      plat::LineTo(dc, x1, y1);
      plat::LineTo(dc, x2, y2);
    };
    corner(L + hw + a, B - hw, L + hw, B - hw, L + hw, B - hw - b);
    corner(R - hw - a, B - hw, R - hw, B - hw, R - hw, B - hw - b);
    corner(R - hw, T + hw + b, R - hw, T + hw, R - hw - a, T + hw);
    corner(L + hw + a, T + hw, L + hw, T + hw, L + hw, T + hw + b);
    plat::SelectObject(dc, old);
    plat::DeleteObject(pen);
  }
}

void CQV_UniButtonGUIBase::PaintDottedFrame(plat::HDC dc, const plat::Rect& r,
                                            plat::ColorRef colour) {
  if (dc == nullptr || r.left >= r.right || r.top >= r.bottom) return;
  for (int x = r.left; x < r.right; ++x) {
    if (((x + r.top) & 1) != 0) plat::SetPixelV(dc, x, r.top, colour);
    if (((x + r.bottom - 1) & 1) != 0) plat::SetPixelV(dc, x, r.bottom - 1, colour);
  }
  for (int y = r.top; y < r.bottom; ++y) {
    if (((r.left + y) & 1) != 0) plat::SetPixelV(dc, r.left, y, colour);
    if (((r.right - 1 + y) & 1) != 0) plat::SetPixelV(dc, r.right - 1, y, colour);
  }
}
