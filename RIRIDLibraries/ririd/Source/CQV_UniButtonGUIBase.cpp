// The universal button look: state record, properties, state pictures and
// the ideal size. Drawing is in CQV_UniButtonGUIBaseDraw.cpp.
#include "RIRIDLibraries/ririd/Source/CQV_UniButtonGUIBase.h"

#include <algorithm>
#include <memory>

#include "RIRIDLibraries/ririd/Source/CQVGUIUtils.h"
#include "RIRIDLibraries/ririd/Source/CQVLibraryDefaults.h"
#include "platform/ui/gdi/DeviceContext.h"

tagsRIRIDGenericOptions QVLookGenericDefaults() {
  tagsRIRIDGenericOptions o;
  o.type = 1;
  o.borders = plat::Rect{10, 0, 10, 0};
  o.left = 4;
  o.top = 2;
  o.right = 4;
  o.bottom = 2;
  o.center = 1;
  o.quality = 1;
  return o;
}

void QVSelectLookFont(QVFontPtr& font, const QVLogFontPtr& logFont) {
  if (!logFont) return;
  if (!font) font = QVFontPtr(new CQVFont);
  if (font->handle != nullptr && font->madeFrom == *logFont) return;
  font->Reset(plat::CreateFontIndirect(logFont.get()));
  font->madeFrom = *logFont;
}

std::string QVLongestPiece(const std::string& text, const char* delimiters) {
  std::string out;
  LongestToken(out, text.c_str(), delimiters);
  return out;
}

QVButtonLookState::QVButtonLookState() {
  for (auto& c : colors) c = CQVColor{0, 0, 0, 0};
  colors[kQVBColorBorder] = CQVColor{255, 255, 255, 255};
  colors[kQVBColorMarker] = CQVColor{255, 0, 0, 255};
  for (auto& f : fonts) {
    auto* lf = new plat::LogFont;
    CopyDefaultLogFont(lf);
    lf->lfHeight = defaultFontHeight;
    f = QVLogFontPtr(lf);
  }
  focusFrame.style = QVB_BST_DOTTED;
  focusFrame.nBorder = 2;
  focusFrame.cornerWidth = 6;
  focusFrame.cornerHeight = 6;
  genericOptions = QVGenericOptionsPtr(new tagsRIRIDGenericOptions(QVLookGenericDefaults()));
}

CQV_UniButtonGUIBase::CQV_UniButtonGUIBase()
    : MinimumTextExtent(&self_, &Self::GetMinimumTextExtent, &Self::SetMinimumTextExtent),
      MaximumTextExtent(&self_, &Self::GetMaximumTextExtent, &Self::SetMaximumTextExtent),
      BorderStyle(&self_, &Self::GetBorderStyle, &Self::SetBorderStyle),
      MarkerStyle(&self_, &Self::GetMarkerStyle, &Self::SetMarkerStyle),
      MarkerRect(&self_, &Self::GetMarkerRect, &Self::SetMarkerRect),
      Flags(&self_, &Self::GetFlags, &Self::SetFlags),
      FontNormal(&self_, &Self::GetFontNormal, &Self::SetFontNormal),
      FontDisabled(&self_, &Self::GetFontDisabled, &Self::SetFontDisabled),
      FontPressed(&self_, &Self::GetFontPressed, &Self::SetFontPressed),
      FontMouseOver(&self_, &Self::GetFontMouseOver, &Self::SetFontMouseOver),
      Font(&self_, &Self::GetFont),
      HiliteColor(&self_, &Self::GetHiliteColor, &Self::SetHiliteColor),
      PressedColor(&self_, &Self::GetPressedColor, &Self::SetPressedColor),
      DisabledColor(&self_, &Self::GetDisabledColor, &Self::SetDisabledColor),
      BackgroundColor(&self_, &Self::GetBackgroundColor, &Self::SetBackgroundColor),
      MouseOverColor(&self_, &Self::GetMouseOverColor, &Self::SetMouseOverColor),
      BorderColor(&self_, &Self::GetBorderColor, &Self::SetBorderColor),
      MarkerColor(&self_, &Self::GetMarkerColor, &Self::SetMarkerColor),
      Icon(&self_, &Self::GetIcon, &Self::SetIcon),
      IconOffset(&self_, &Self::GetIconOffset, &Self::SetIconOffset),
      CurrentDIB(&self_, &Self::GetCurrentDIB, &Self::SetCurrentDIB),
      StandardDIB(&self_, &Self::GetStandardDIB, &Self::SetStandardDIB),
      SecondDIB(&self_, &Self::GetSecondDIB, &Self::SetSecondDIB),
      ThirdDIB(&self_, &Self::GetThirdDIB, &Self::SetThirdDIB),
      FourthDIB(&self_, &Self::GetFourthDIB, &Self::SetFourthDIB),
      FifthDIB(&self_, &Self::GetFifthDIB, &Self::SetFifthDIB),
      MouseOverDIB(&self_, &Self::GetMouseOverDIB, &Self::SetMouseOverDIB),
      PressedDIB(&self_, &Self::GetPressedDIB, &Self::SetPressedDIB),
      DisabledDIB(&self_, &Self::GetDisabledDIB, &Self::SetDisabledDIB),
      MarkerDIB(&self_, &Self::GetMarkerDIB, &Self::SetMarkerDIB),
      DisabledDIBIndex(&self_, &Self::GetDisabledDIBIndex, &Self::SetDisabledDIBIndex),
      DisabledCheckedDIBIndex(&self_, &Self::GetDisabledCheckedDIBIndex,
                              &Self::SetDisabledCheckedDIBIndex),
      GenericOptions(&self_, &Self::GetGenericOptions, &Self::SetGenericOptions),
      DIBIndex(&self_, &Self::GetDIBIndex, &Self::SetDIBIndex),
      state_(new QVButtonLookState) {
  self_ = this;
}

CQV_UniButtonGUIBase::~CQV_UniButtonGUIBase() { self_ = nullptr; }

void CQV_UniButtonGUIBase::Invalidate(CQV_ControlBase*) { invalidate(); }
bool CQV_UniButtonGUIBase::IsValid() const { return (state_->validity & 1u) != 0; }

unsigned char CQV_UniButtonGUIBase::GetAlpha() const { return state_->alpha; }
void CQV_UniButtonGUIBase::SetAlpha(unsigned char a) {
  state_->alpha = a;
  invalidate();
}
CQVColor CQV_UniButtonGUIBase::GetTextColor() const { return colorAt(kQVBColorText); }
void CQV_UniButtonGUIBase::SetTextColor(CQVColor c) { setColorAt(kQVBColorText, c, false); }
CQVRect CQV_UniButtonGUIBase::GetTextOffset() const { return state_->textOffset; }
void CQV_UniButtonGUIBase::SetTextOffset(CQVRect r) {
  state_->textOffset = r;
  invalidate();
}
unsigned int CQV_UniButtonGUIBase::GetTextFormat() const { return state_->textFormat; }
void CQV_UniButtonGUIBase::SetTextFormat(unsigned int f) {
  state_->textFormat = f;
  // The markup document holds the alignment in its root element.
  state_->markupDocument = SmartPointer<CQVMarkupTextDocument>();
  invalidate();
}
unsigned int CQV_UniButtonGUIBase::GetFlags() const { return state_->flags; }
void CQV_UniButtonGUIBase::SetFlags(unsigned int f) {
  state_->flags = f;
  invalidate();
}
CQVColor CQV_UniButtonGUIBase::GetHiliteColor() const { return colorAt(kQVBColorHilite); }
void CQV_UniButtonGUIBase::SetHiliteColor(CQVColor c) { setColorAt(kQVBColorHilite, c, false); }
CQVColor CQV_UniButtonGUIBase::GetPressedColor() const { return colorAt(kQVBColorPressed); }
void CQV_UniButtonGUIBase::SetPressedColor(CQVColor c) { setColorAt(kQVBColorPressed, c, false); }
CQVColor CQV_UniButtonGUIBase::GetDisabledColor() const { return colorAt(kQVBColorDisabled); }
void CQV_UniButtonGUIBase::SetDisabledColor(CQVColor c) { setColorAt(kQVBColorDisabled, c, false); }
CQVSize<int> CQV_UniButtonGUIBase::GetMinimumTextExtent() const {
  return state_->minimumTextExtent;
}
void CQV_UniButtonGUIBase::SetMinimumTextExtent(CQVSize<int> s) {
  state_->minimumTextExtent = s;
  invalidate();
}
CQVSize<int> CQV_UniButtonGUIBase::GetMaximumTextExtent() const {
  return state_->maximumTextExtent;
}
void CQV_UniButtonGUIBase::SetMaximumTextExtent(CQVSize<int> s) {
  state_->maximumTextExtent = s;
  invalidate();
}
// The frame's colour is held once, as the border colour; the style record
// carries it only on the way in and out.
tagsQVBBorderStyle CQV_UniButtonGUIBase::GetBorderStyle() const {
  tagsQVBBorderStyle s = state_->focusFrame;
  s.borderColor = ToColorRef(state_->colors[kQVBColorBorder]);
  return s;
}
void CQV_UniButtonGUIBase::SetBorderStyle(tagsQVBBorderStyle s) {
  state_->focusFrame = s;
  state_->focusFrame.borderColor = 0;
  CQVColor& c = state_->colors[kQVBColorBorder];
  c.red = static_cast<short>(plat::GetRValue(s.borderColor));
  c.green = static_cast<short>(plat::GetGValue(s.borderColor));
  c.blue = static_cast<short>(plat::GetBValue(s.borderColor));
  invalidate();
}
unsigned int CQV_UniButtonGUIBase::GetMarkerStyle() const { return state_->markerStyle; }
void CQV_UniButtonGUIBase::SetMarkerStyle(unsigned int s) { state_->markerStyle = s; }
CQVRect CQV_UniButtonGUIBase::GetMarkerRect() const { return state_->markerRect; }
void CQV_UniButtonGUIBase::SetMarkerRect(CQVRect r) { state_->markerRect = r; }
QVDIBPtr CQV_UniButtonGUIBase::GetCurrentDIB() const { return state_->currentDIB; }
void CQV_UniButtonGUIBase::SetCurrentDIB(QVDIBPtr d) {
  if (d.get() == state_->currentDIB.get()) return;
  state_->currentDIB = d;
  invalidate();
}
int16_t CQV_UniButtonGUIBase::GetDisabledDIBIndex() const { return state_->disabledDIBIndex; }
void CQV_UniButtonGUIBase::SetDisabledDIBIndex(int16_t i) { state_->disabledDIBIndex = i; }
int16_t CQV_UniButtonGUIBase::GetDisabledCheckedDIBIndex() const {
  return state_->disabledCheckedDIBIndex;
}
void CQV_UniButtonGUIBase::SetDisabledCheckedDIBIndex(int16_t i) {
  state_->disabledCheckedDIBIndex = i;
}
QVGenericOptionsPtr CQV_UniButtonGUIBase::GetGenericOptions() const {
  return state_->genericOptions;
}
void CQV_UniButtonGUIBase::SetGenericOptions(QVGenericOptionsPtr o) {
  state_->genericOptions = o;
  invalidate();
}
int32_t CQV_UniButtonGUIBase::GetDIBIndex() const { return state_->dibIndex; }
void CQV_UniButtonGUIBase::SetDIBIndex(int32_t i) { state_->dibIndex = i; }
QVFontPtr CQV_UniButtonGUIBase::GetFont() const { return state_->font; }
plat::HICON CQV_UniButtonGUIBase::GetIcon() const { return state_->icon; }
void CQV_UniButtonGUIBase::SetIcon(plat::HICON icon) {
  state_->icon = icon;
  invalidate();
}
CQVRect CQV_UniButtonGUIBase::GetIconOffset() const { return state_->iconRect; }
void CQV_UniButtonGUIBase::SetIconOffset(CQVRect r) {
  state_->iconRect = r;
  invalidate();
}

void CQV_UniButtonGUIBase::OnPropertyChanged(CQV_Sender*, int32_t id) {
  if (id == QVPROP_STATE) invalidate();
}

QVDIBPtr CQV_UniButtonGUIBase::slot(int index) const {
  if (index < 0 || index >= QVB_COUNT_DIBS) return {};
  return state_->dibs[index];
}

void CQV_UniButtonGUIBase::ReplaceDIB(int index, QVDIBPtr dib) {
  if (index < 0 || index >= QVB_COUNT_DIBS) return;
  QVDIBPtr& held = state_->dibs[index];
  // A picture that others still share keeps its pixels: the look only lets
  // go of it.
  if (held && held.get() != dib.get() && held.useCount() == 1) held->Free();
  held = dib;
  invalidate();
}

QVLogFontPtr CQV_UniButtonGUIBase::fontAt(int index) const { return state_->fonts[index]; }
void CQV_UniButtonGUIBase::setFontAt(int index, QVLogFontPtr f) {
  if (!f || f.get() == state_->fonts[index].get()) return;
  state_->fonts[index] = f;
  // The markup document holds the font's face and size in its root element.
  state_->markupDocument = SmartPointer<CQVMarkupTextDocument>();
  invalidate();
}
CQVColor CQV_UniButtonGUIBase::colorAt(int index) const {
  const CQVColor& c = state_->colors[index];
  return CQVColor{c.red, c.green, c.blue, 0};
}
void CQV_UniButtonGUIBase::setColorAt(int index, CQVColor c, bool inval) {
  // Colours assign red, green and blue; the stored alpha stays.
  CQVColor& held = state_->colors[index];
  held.red = std::clamp<short>(c.red, -255, 255);
  held.green = std::clamp<short>(c.green, -255, 255);
  held.blue = std::clamp<short>(c.blue, -255, 255);
  if (inval) invalidate();
}

bool CQV_UniButtonGUIBase::hasPixels(const CQV_DIB* d) const {
  return d != nullptr && d->GetHeader() != nullptr && d->GetBits() != nullptr;
}

CQV_Sender CQV_UniButtonGUIBase::sender(CQV_ControlBase* control) {
  return CQV_Sender(this, control != nullptr ? static_cast<int32_t>(control->GetId()) : 0);
}

namespace {

// ValidateSourceRect: non-empty and inside the picture.
bool validSourceRect(const CQV_DIBBase* picture, const plat::Rect* in, plat::Rect* out) {
  if (picture == nullptr || in == nullptr || picture->GetHeader() == nullptr) return false;
  const plat::Rect& r = *in;
  if (r.right <= r.left || r.bottom <= r.top) return false;
  if (r.left < 0 || r.top < 0 || r.right > picture->GetWidth() ||
      r.bottom > picture->GetAbsHeight())
    return false;
  *out = r;
  return true;
}

}  // namespace

bool CQV_UniButtonGUIBase::SetStateDIB(int index, const CQV_DIBBase* source, const plat::Rect* rect,
                                       CQV_ControlBase* control) {
  if (source == nullptr || rect == nullptr || control == nullptr) return false;
  if (index < 0 || index >= QVB_COUNT_DIBS) return false;
  plat::Rect valid;
  if (!validSourceRect(source, rect, &valid)) return false;
  auto dib = std::make_unique<CQV_DIB>();
  if (!LoadDIB(dib.get(), source, &valid, control)) return false;
  state_->sourceRects[index] = valid;
  QVDIBPtr shared(dib.release());
  ReplaceDIB(index, shared);
  if (index == QVB_DIB_STANDARD) SetCurrentDIB(shared);
  return true;
}

bool CQV_UniButtonGUIBase::LoadDIB(CQV_DIBBase* target, const CQV_DIBBase* source,
                                   const plat::Rect* rect, CQV_ControlBase* control) {
  if (target == nullptr || source == nullptr || control == nullptr || rect == nullptr) return false;
  if ((control->GetValueA() & QVB_GENERIC_GRAPHICS) != 0)
    return GenerateDIB(target, source, rect, control);
  return target->LoadFromDIB(source, rect);
}

bool CQV_UniButtonGUIBase::GenerateDIB(CQV_DIBBase* target, const CQV_DIBBase* source,
                                       const plat::Rect* rect, CQV_ControlBase* control) {
  if (target == nullptr || source == nullptr || rect == nullptr || control == nullptr) return false;
  const uint32_t flags = control->GetValueA();
  if ((flags & QVB_GENERIC_GRAPHICS) == 0 || !state_->genericOptions) return false;
  const tagsRIRIDGenericOptions& o = *state_->genericOptions;
  target->Free();
  const CQVSize<int> size = control->GetSize();
  const int borders[4] = {o.borders.left, o.borders.top, o.borders.right, o.borders.bottom};
  const int sourceHeight = rect->bottom - rect->top;
  if (o.type == QVB_GENERIC_GENERATE) {
    const int height = (flags & QVB_BITMAP_SIZE) != 0 ? sourceHeight : size.cy;
    const int edges[4] = {o.left, o.top, o.right, o.bottom};
    const bool anyEdge = o.left != 0 || o.top != 0 || o.right != 0 || o.bottom != 0;
    return target->LoadFromDIBNineSlice(source, rect, borders, size.cx, height, o.center,
                                        anyEdge ? edges : nullptr, o.quality);
  }
  int height = sourceHeight;
  if ((flags & QVB_MULTILINE) != 0 && size.cy > height) height = size.cy;
  return target->LoadFromDIBNineSlice(source, rect, borders, size.cx, height,
                                      QVDIB_IMG_TILEX | QVDIB_IMG_TILEY, nullptr, 1);
}

QVDIBPtr CQV_UniButtonGUIBase::GetDIB(int index, CQV_ControlBase*) const { return slot(index); }

CQV_DIB* CQV_UniButtonGUIBase::GetStateDIB(int index, int, CQV_ControlBase*) const {
  if (index < 0 || index >= QVB_COUNT_DIBS) return nullptr;
  return state_->dibs[index].get();
}

QVDIBPtr CQV_UniButtonGUIBase::GetIndexedDIB(int index) {
  if (index < 0 || index > QVB_DIB_FIFTH) {
    state_->dibIndex = -1;
    return {};
  }
  return state_->dibs[index];
}

const plat::Rect& CQV_UniButtonGUIBase::GetSourceRect(int index) const {
  static const plat::Rect none{};
  if (index < 0 || index >= QVB_COUNT_DIBS) return none;
  return state_->sourceRects[index];
}

CQVSize<int> CQV_UniButtonGUIBase::GetIdealSize(CQV_ControlBase* control) {
  if (control == nullptr) return {};
  if ((control->GetState() & QVB_STATE_HASTEXT) == 0) return control->GetSize();
  plat::HDC dc = plat::CreateCompatibleDC(nullptr);
  if (dc == nullptr) return control->GetSize();
  if (!state_->font) selectFont(kQVBFontNormal);
  plat::HGDIOBJ old = state_->font && state_->font->handle != nullptr
                          ? plat::SelectObject(dc, state_->font->handle)
                          : nullptr;
  const uint32_t flags = control->GetValueA();
  const std::string full = control->GetText();
  const std::string text = (flags & QVB_MULTILINE) != 0 ? QVLongestPiece(full, "\n") : full;
  plat::Size ext;
  plat::GetTextExtentPoint32(dc, text, &ext);
  int w = ext.cx, h = ext.cy;
  const QVButtonLookState& s = *state_;
  if (s.maximumTextExtent.cx != 0 && s.maximumTextExtent.cx < w) w = s.maximumTextExtent.cx;
  if ((flags & QVB_MULTILINE) != 0) {
    plat::Size word;
    plat::GetTextExtentPoint32(dc, QVLongestPiece(full, " \n"), &word);
    w = std::max(w, word.cx);
    plat::Rect r{0, 0, w, 0};
    plat::DrawText(dc, full, &r, s.textFormat | plat::DT_CALCRECT);
    h = r.bottom - r.top;
  }
  if (s.maximumTextExtent.cy != 0 && s.maximumTextExtent.cy < h) h = s.maximumTextExtent.cy;
  if (s.minimumTextExtent.cx != 0 && s.minimumTextExtent.cx > w) w = s.minimumTextExtent.cx;
  if (s.minimumTextExtent.cy != 0 && s.minimumTextExtent.cy > h) h = s.minimumTextExtent.cy;
  if (old != nullptr) plat::SelectObject(dc, old);
  plat::DeleteDC(dc);
  return {w + s.textOffset.left + s.textOffset.right, h + s.textOffset.top + s.textOffset.bottom};
}
