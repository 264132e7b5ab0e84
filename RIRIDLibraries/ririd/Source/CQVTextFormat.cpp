#include "RIRIDLibraries/ririd/Source/CQVTextFormat.h"

#include "platform/ui/gdi/DeviceContext.h"

CQVTextFormat::CQVTextFormat() {
  logFont_ = plat::LogFont{};
  logFont_.lfWeight = 0;  // all zero: the system's default font
}

CQVTextFormat::~CQVTextFormat() { DeleteFont(); }

void CQVTextFormat::SetLogFont(const plat::LogFont* font) {
  if (font != nullptr) logFont_ = *font;
}

void CQVTextFormat::SetMargins(const plat::Rect* margins) {
  if (margins != nullptr) margins_ = *margins;
}

bool CQVTextFormat::CreateFont() {
  DeleteFont();
  fontMade_ = true;
  font_ = plat::CreateFontIndirect(&logFont_);
  return font_ != nullptr;
}

void CQVTextFormat::DeleteFont() {
  if (font_ != nullptr) plat::DeleteObject(font_);
  font_ = nullptr;
  fontMade_ = false;
}

int CQVTextFormat::Draw(plat::HDC dc, const std::string& text, plat::Rect* rect) {
  if (dc == nullptr || rect == nullptr) return 0;
  rect->left += margins_.left;
  rect->top += margins_.top;
  rect->right -= margins_.right;
  rect->bottom -= margins_.bottom;
  if (!fontMade_) CreateFont();
  plat::HGDIOBJ previous = font_ != nullptr ? plat::SelectObject(dc, font_) : nullptr;
  const plat::ColorRef oldColor = plat::SetTextColor(dc, color_);
  const int oldMode = plat::SetBkMode(dc, plat::TRANSPARENT);
  const int height = plat::DrawText(dc, text, rect, flags_);
  plat::SetBkMode(dc, oldMode);
  plat::SetTextColor(dc, oldColor);
  if (previous != nullptr) plat::SelectObject(dc, previous);
  return height;
}

IQVTextFormat* CQVTextFormat::Clone() const {
  auto* copy = new CQVTextFormat();
  copy->logFont_ = logFont_;
  copy->color_ = color_;
  copy->margins_ = margins_;
  copy->flags_ = flags_;
  if (fontMade_) copy->CreateFont();
  return copy;
}
