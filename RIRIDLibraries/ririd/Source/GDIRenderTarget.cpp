#include "RIRIDLibraries/ririd/Source/GDIRenderTarget.h"

#include "platform/ui/gdi/DeviceContext.h"

void GDIRenderTarget::fillRect(int left, int top, int right, int bottom, const uint8_t* rgb) {
  if (dc_ == nullptr || rgb == nullptr) return;
  dc_->fillSolidRect(plat::Rect{left, top, right, bottom}, plat::RGB(rgb[0], rgb[1], rgb[2]));
}

plat::Size* GDIRenderTarget::drawText(plat::Size* result, const std::string& text,
                                      const FontFormat& format, plat::Rect rect, int* descent,
                                      unsigned flags) {
  if (dc_ == nullptr) {
    if (result != nullptr) *result = plat::Size{0, 0};
    if (descent != nullptr) *descent = 0;
    return result;
  }
  plat::HFONT font = plat::CreateFont(
      format.height, format.width, format.escapement, format.orientation, format.weight,
      format.italic, format.underline, format.strikeOut, format.charSet, format.outPrecision,
      format.clipPrecision, format.quality, format.pitchAndFamily, format.faceName);
  plat::HGDIOBJ previous = plat::SelectObject(dc_, font);
  plat::TextMetrics tm;
  plat::GetTextMetrics(dc_, &tm);
  if (descent != nullptr) *descent = tm.tmDescent;
  plat::SetBkMode(dc_, plat::TRANSPARENT);
  plat::SetTextColor(dc_, format.colorRef());
  plat::DrawText(dc_, text, &rect, flags | plat::DT_NOPREFIX);
  plat::SelectObject(dc_, previous);
  if (result != nullptr) *result = plat::Size{rect.right - rect.left, rect.bottom - rect.top};
  plat::DeleteObject(font);
  return result;
}
