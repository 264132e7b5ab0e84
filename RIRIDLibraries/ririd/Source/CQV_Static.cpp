// The skinned static: set-up, the look's accessors, caption mode, the
// marquee and painting through the render cache.
#include "RIRIDLibraries/ririd/Source/CQV_Static.h"

#include <cstring>

#include "RIRIDLibraries/ririd/Source/CQVGUIUtils.h"
#include "RIRIDLibraries/ririd/Source/CQVLibraryDefaults.h"
#include "platform/ui/gdi/DeviceContext.h"

namespace {

CQVColor toColor(plat::ColorRef c) {
  return CQVColor{static_cast<short>(plat::GetRValue(c)), static_cast<short>(plat::GetGValue(c)),
                  static_cast<short>(plat::GetBValue(c)), 255};
}

plat::ColorRef toColorRef(const CQVColor& c) { return CQV_ControlGUIBase::ToColorRef(c); }

bool sameRgb(const CQVColor& a, const CQVColor& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

CQVRect toQV(const plat::Rect& r) { return CQVRect{r.left, r.top, r.right, r.bottom}; }
plat::Rect toPlat(const CQVRect& r) { return plat::Rect{r.left, r.top, r.right, r.bottom}; }

// A C string of a fixed record field: never read past the field.
std::string fieldText(const char* field, size_t size) {
  return std::string(field, strnlen(field, size));
}

}  // namespace

CQV_Static::CQV_Static()
    : DisabledTextColor(&propertyOwner_, &CQV_Static::GetDisabledTextColor,
                        &CQV_Static::SetDisabledTextColor),
      ActiveTextColor(&propertyOwner_, &CQV_Static::GetActiveTextColor,
                      &CQV_Static::SetActiveTextColor),
      Font(&propertyOwner_, &CQV_Static::GetFont, &CQV_Static::SetFont),
      DisabledFont(&propertyOwner_, &CQV_Static::GetDisabledFont, &CQV_Static::SetDisabledFont),
      ActiveFont(&propertyOwner_, &CQV_Static::GetActiveFont, &CQV_Static::SetActiveFont),
      look_(new CQV_StaticGUIBase) {
  propertyOwner_ = this;
  look_->AddListener(static_cast<CQV_StaticGUIBaseListener*>(this), 0);
  look_->SetDisabledColor(CQVColor{255, 255, 255, 255});
  // The look derives the layout from the style flags.
  look_->SetTextFormat(0xFFFFFFFFu);
}

CQV_Static::~CQV_Static() {
  DetachFromParentCaption();
  if (plat::IsWindow(hwnd()) && scrollTimer_ != 0) plat::KillTimer(hwnd(), scrollTimer_);
  look_->RemoveListener(static_cast<CQV_StaticGUIBaseListener*>(this));
  delete look_;
  look_ = nullptr;
  propertyOwner_ = nullptr;
}

CQV_Sender CQV_Static::sender() const {
  return CQV_Sender(const_cast<CQV_Static*>(this), plat::GetDlgCtrlID(hwnd()));
}

void CQV_Static::setStateBits(uint32_t set, uint32_t clear) {
  SetState((GetState() | set) & ~clear);
}

void CQV_Static::sizeCache() {
  const CQVSize<int> s = GetSize();
  rc_.SetSize(s);
}

// --- set-up ------------------------------------------------------------------

bool CQV_Static::Setup(unsigned id, plat::HWND dialog, const tagSQVCFGStatic* rec) {
  if (dialog == nullptr || rec == nullptr) return false;
  const uint32_t o = rec->options;
  if ((o & QVS_OPT_SUBCLASS) != 0) {
    if (plat::GetDlgItem(dialog, static_cast<int>(id)) == nullptr) return false;
    if (!SubclassDlgItem(static_cast<int>(id), dialog)) return false;
  }
  if ((o & QVS_OPT_CREATE) != 0) {
    if (!Create(rec->style, rec->position, dialog, static_cast<int>(id))) return false;
  }
  if ((o & QVS_OPT_STYLEEX) != 0) plat::ModifyStyleEx(hwnd(), 0, rec->styleEx);
  if ((o & QVS_OPT_MOVEWINDOW) != 0) {
    Position.Set({rec->position.left, rec->position.top});
    Size.Set({rec->position.width(), rec->position.height()});
  }
  if ((o & QVS_OPT_PREGENERIC) != 0)
    SetGenericPlacement(rec->genericOffset, static_cast<uint32_t>(rec->genericType));
  if ((o & QVS_OPT_PREGENERICSTRUCT) != 0) SetGenericOptions(&rec->genericStruct);
  if ((o & QVS_OPT_INIT) != 0) {
    const std::string text = fieldText(rec->text, sizeof rec->text);
    Init(id, text.c_str(), rec->textHeight, rec->textColor, rec->flags, rec->backgroundDib,
         rec->placement, false);
  }
  if ((o & QVS_OPT_BKGCOLOR) != 0) SetBackgroundColor(rec->backgroundColor);
  if ((o & QVS_OPT_SETFONT) != 0) SetStateFont(&rec->font, 7);
  if ((o & QVS_OPT_SETTEXTOFFSET) != 0) SetTextOffset(rec->textOffset);
  if ((o & QVS_OPT_DISABLEDCOLOR) != 0) SetColor(rec->disabledColor, 4);
  if ((o & QVS_OPT_ACTIVECOLOR) != 0) SetColor(rec->activeColor, 2);
  if ((o & QVS_OPT_SETACTIVE) != 0) SetActive(true);
  if ((o & QVS_OPT_MINTEXTEXT) != 0) SetMinTextExtent(rec->minimumTextExtent);
  if ((o & QVS_OPT_MAXTEXTEXT) != 0) SetMaxTextExtent(rec->maximumTextExtent);
  if ((o & QVS_OPT_CENTERTOMINEXT) != 0) SizeToContent(true);
  if ((o & QVS_OPT_SETICONDIB) != 0)
    LoadIcon(rec->iconDib, &rec->iconPlacement, static_cast<unsigned>(rec->iconCount));
  if ((o & QVS_OPT_SETICONINDEX) != 0) SetIconFrame(static_cast<unsigned>(rec->iconIndex));
  if ((o & QVS_OPT_SETICONOFFSET) != 0) SetIconMargins(rec->iconOffset);
  if ((o & QVS_OPT_SETICONANIMATION) != 0) SetIconAnimation(&rec->iconAnimation);
  if ((o & QVS_OPT_STARTICONANIMATION) != 0) StartIconAnimation();
  if ((o & QVS_OPT_SETDRAWTEXTFLAGS) != 0) SetDrawTextFlags(rec->textFormat, false);
  SetDisabled((plat::windowStyle(hwnd()) & plat::WS_DISABLED) != 0);
  parentDialog_ = dialog;
  SetModified();
  return true;
}

void CQV_Static::Init(unsigned id, const char* text, int textHeight, plat::ColorRef textColor,
                      uint32_t flags, const CQV_DIB* bitmap, plat::Rect placement, bool complete) {
  SetValueA(flags);
  SetId(id);
  textHeight_ = textHeight;
  SetColor(textColor, 3);
  std::string value;
  if (text != nullptr && text[0] != 0)
    value = fieldText(text, kQVStaticTextBuffer);
  else if ((flags & QVS_GETTEXT) != 0 && plat::IsWindow(hwnd()))
    value = GetControlText();
  if (plat::IsWindow(hwnd()))
    Text.Set(value);
  else
    SetControlText(value);
  if ((flags & QVS_CAPTIONSTATIC) != 0) AttachToParentCaption();
  if (bitmap != nullptr && !plat::IsRectEmpty(placement)) LoadBackgroundBitmap(bitmap, placement);
  if (look_ != nullptr) {
    if (plat::IsWindow(hwnd()))
      look_->SetIcon(
          reinterpret_cast<plat::HICON>(plat::SendMessage(hwnd(), plat::STM_GETICON, 0, 0)));
    look_->SetBackgroundColor(CQVColor{212, 208, 200, 255});
  }
  plat::LogFont font;
  CopyDefaultLogFont(&font);
  font.lfHeight = textHeight;
  font.lfWeight = 700;
  SetStateFont(&font, 7);
  UpdateScrolling();
  if ((flags & QVS_NO_BACKGRND) != 0) rc_.SetFlags(rc_.GetFlags() | 0x1u);
  if (complete) SetModified();
}

void CQV_Static::SetModified() {
  CQV_ControlBase::SetModified();
  sizeCache();
}

// --- text, colours and fonts ---------------------------------------------------

int CQV_Static::SetTextAndRelayout(const std::string& text, bool relayout) {
  if (plat::IsWindow(hwnd()))
    Text.Set(text);
  else
    SetControlText(text);
  if (relayout) UpdateScrolling();
  return 0;
}

plat::ColorRef CQV_Static::SetColor(plat::ColorRef colour, unsigned which) {
  if (look_ == nullptr || (which & 7u) == 0) return 0xFFFFFFFFu;
  plat::ColorRef previous = 0xFFFFFFFFu;
  const CQVColor c = toColor(colour);
  if ((which & 2u) != 0) {
    previous = toColorRef(look_->GetActiveColor());
    SetActiveTextColor(c);
  }
  if ((which & 1u) != 0) {
    previous = toColorRef(look_->GetTextColor());
    SetColor2(c);
  }
  if ((which & 4u) != 0) {
    previous = toColorRef(look_->GetDisabledColor());
    SetDisabledTextColor(c);
  }
  return previous;
}

plat::ColorRef CQV_Static::GetColor(unsigned which) const {
  if (look_ == nullptr) return 0xFFFFFFFFu;
  if (which == 2) return toColorRef(look_->GetActiveColor());
  if (which == 4) return toColorRef(look_->GetDisabledColor());
  return toColorRef(look_->GetTextColor());
}

void CQV_Static::SetBackgroundColor(plat::ColorRef colour) {
  if (look_ != nullptr) look_->SetBackgroundColor(toColor(colour));
  Redraw(false);
}

void CQV_Static::SetStateFont(const plat::LogFont* font, unsigned which) {
  const unsigned w = which & 0xFFFFu;
  if (font == nullptr || look_ == nullptr || (w != 1 && w != 2 && w != 4 && w != 7)) return;
  QVLogFontPtr shared(new plat::LogFont(*font));
  if (w == 1 || w == 7) SetFont(shared);
  if (w == 2 || w == 7) SetActiveFont(shared);
  if (w == 4 || w == 7) SetDisabledFont(shared);
}

int CQV_Static::GetStateFont(plat::LogFont* out, unsigned which) const {
  if (out == nullptr || look_ == nullptr) return 0;
  QVLogFontPtr f;
  if (which == 1) f = look_->GetFontNormal();
  if (which == 2) f = look_->GetFontActive();
  if (f) *out = *f;
  return 0;
}

CQVColor CQV_Static::GetDisabledTextColor() const {
  return look_ != nullptr ? look_->GetDisabledColor() : CQVColor{0, 0, 0, 255};
}
void CQV_Static::SetDisabledTextColor(CQVColor c) {
  if (look_ == nullptr || sameRgb(look_->GetDisabledColor(), c)) return;
  look_->SetDisabledColor(c);
  Redraw(false);
}
CQVColor CQV_Static::GetActiveTextColor() const {
  return look_ != nullptr ? look_->GetActiveColor() : CQVColor{0, 0, 0, 255};
}
void CQV_Static::SetActiveTextColor(CQVColor c) {
  if (look_ == nullptr || sameRgb(look_->GetActiveColor(), c)) return;
  look_->SetActiveColor(c);
  Redraw(false);
}
QVLogFontPtr CQV_Static::GetActiveFont() const {
  return look_ != nullptr ? look_->GetFontActive() : QVLogFontPtr();
}
void CQV_Static::SetActiveFont(QVLogFontPtr f) {
  if (look_ != nullptr) look_->SetFontActive(f);
}
QVLogFontPtr CQV_Static::GetFont() const {
  return look_ != nullptr ? look_->GetFontNormal() : QVLogFontPtr();
}
void CQV_Static::SetFont(QVLogFontPtr f) {
  if (look_ != nullptr) look_->SetFontNormal(f);
}
QVLogFontPtr CQV_Static::GetDisabledFont() const {
  return look_ != nullptr ? look_->GetFontDisabled() : QVLogFontPtr();
}
void CQV_Static::SetDisabledFont(QVLogFontPtr f) {
  if (look_ != nullptr) look_->SetFontDisabled(f);
}
CQVColor CQV_Static::GetColor2() const {
  return look_ != nullptr ? look_->GetTextColor() : CQVColor{0, 0, 0, 255};
}
void CQV_Static::SetColor2(CQVColor c) {
  if (look_ == nullptr || sameRgb(look_->GetTextColor(), c)) return;
  look_->SetTextColor(c);
  Redraw(false);
}
CQVColor CQV_Static::GetColor1() const {
  return look_ != nullptr ? look_->GetBackgroundColor() : CQVColor{255, 0, 0, 255};
}
void CQV_Static::SetColor1(CQVColor c) {
  if (look_ != nullptr) look_->SetBackgroundColor(c);
  Redraw(false);
}
unsigned char CQV_Static::GetAlpha() const { return look_ != nullptr ? look_->GetAlpha() : 255; }
void CQV_Static::SetAlpha(unsigned char a) {
  if (look_ != nullptr) look_->SetAlpha(a);
}
CQVRect CQV_Static::GetRect2() const {
  return look_ != nullptr ? look_->GetTextOffset() : CQVRect{};
}
void CQV_Static::SetRect2(CQVRect r) {
  if (look_ == nullptr) return;
  look_->SetTextOffset(r);
  Redraw(false);
}
uint32_t CQV_Static::GetValueD() const { return look_ != nullptr ? look_->GetTextFormat() : 0; }
void CQV_Static::SetValueD(uint32_t v) {
  if (look_ == nullptr) return;
  look_->SetTextFormat(v);
  Redraw(false);
}
uint32_t CQV_Static::GetValueC() const { return plat::windowStyle(hwnd()); }
void CQV_Static::SetValueC(uint32_t v) {
  if (plat::IsWindow(hwnd())) plat::ModifyStyle(hwnd(), 0, v);
}

// --- layout --------------------------------------------------------------------

plat::Size CQV_Static::GetContentSize() {
  const CQVSize<int> own = GetSize();
  if (look_ == nullptr) return plat::Size{own.cx, own.cy};
  plat::HDC dc = plat::GetDC(hwnd());
  if (dc == nullptr) return plat::Size{own.cx, own.cy};
  const CQVSize<int> s = look_->GetIdealSize(dc, this);
  plat::ReleaseDC(hwnd(), dc);
  return plat::Size{s.cx, s.cy};
}

void CQV_Static::SizeToContent(bool centre) {
  if (look_ == nullptr || !plat::IsWindow(hwnd())) return;
  const plat::Size content = GetContentSize();
  if (centre) {
    plat::Rect r;
    plat::GetWindowRect(hwnd(), &r);
    ScreenToParentClient(hwnd(), &r);
    Position.Set({r.left + (r.width() - content.cx) / 2, r.top + (r.height() - content.cy) / 2});
  }
  Size.Set({content.cx, content.cy});
}

plat::Rect CQV_Static::SetTextOffset(plat::Rect offset) {
  if (look_ == nullptr) return {};
  const plat::Rect previous = toPlat(look_->GetTextOffset());
  look_->SetTextOffset(toQV(offset));
  return previous;
}

uint32_t CQV_Static::SetDrawTextFlags(uint32_t flags, bool redraw) {
  if (look_ == nullptr) return 0xFFFFFFFFu;
  const uint32_t previous = look_->GetTextFormat();
  look_->SetTextFormat(flags);
  if (redraw) Redraw(true);
  return previous;
}

plat::Size CQV_Static::SetMinTextExtent(plat::Size extent) {
  if (look_ == nullptr) return {};
  const CQVSize<int> p = look_->GetMinimumTextExtent();
  look_->SetMinimumTextExtent({extent.cx, extent.cy});
  return plat::Size{p.cx, p.cy};
}

plat::Size CQV_Static::SetMaxTextExtent(plat::Size extent) {
  if (look_ == nullptr) return {};
  const CQVSize<int> p = look_->GetMaximumTextExtent();
  look_->SetMaximumTextExtent({extent.cx, extent.cy});
  return plat::Size{p.cx, p.cy};
}

void CQV_Static::SetActive(bool active) {
  setStateBits(active ? QVS_STATE_ACTIVE : 0, active ? 0 : QVS_STATE_ACTIVE);
  Redraw(true);
}

void CQV_Static::SetDisabled(bool disabled) {
  setStateBits(disabled ? 0 : QVS_STATE_ENABLED, disabled ? QVS_STATE_ENABLED : 0);
  Redraw(true);
}

// --- caption mode ----------------------------------------------------------------

bool CQV_Static::AttachToParentCaption() {
  if ((GetValueA() & QVS_CAPTIONSTATIC) == 0 || !plat::IsWindow(hwnd())) return false;
  plat::HWND parent = plat::GetParent(hwnd());
  SetTextAndRelayout(plat::windowText(parent), false);
  SetActive(true);
  DetachFromParentCaption();
  if (auto* accu =
          dynamic_cast<CQV_BeautyDialogDesignerListenerAccu*>(plat::behaviorFromHandle(parent))) {
    accu->AddListener(static_cast<CQV_BeautyDialogDesignerListener*>(this),
                      CQV_BeautyDialogDesignerListenerAccu::kBitDialogTextChanged |
                          CQV_BeautyDialogDesignerListenerAccu::kBitDialogActivated);
    captionSource_ = accu;
  }
  return true;
}

void CQV_Static::DetachFromParentCaption() {
  if (captionSource_ == nullptr) return;
  captionSource_->RemoveListener(static_cast<CQV_BeautyDialogDesignerListener*>(this));
  captionSource_ = nullptr;
}

void CQV_Static::OnDialogTextChanged(CQV_Sender*, CQV_BeautyDialog*) {
  if ((GetValueA() & QVS_CAPTIONSTATIC) == 0 || !plat::IsWindow(hwnd())) return;
  SetTextAndRelayout(plat::windowText(plat::GetParent(hwnd())), true);
}

void CQV_Static::OnDialogActivated(CQV_Sender*, CQV_BeautyDialog*, unsigned state,
                                   plat::WindowHandle*, bool) {
  if ((GetValueA() & QVS_CAPTIONSTATIC) == 0) return;
  SetActive(state == plat::WA_ACTIVE || state == plat::WA_CLICKACTIVE);
}

// --- background ------------------------------------------------------------------

bool CQV_Static::LoadBackgroundBitmap(const CQV_DIB* source, plat::Rect placement) {
  if (source == nullptr || look_ == nullptr) return false;
  plat::Rect part;
  if (!ValidateImageRect(&part, source, &placement)) return false;
  QVDIBPtr made(new CQV_DIB);
  bool ok;
  if ((GetValueA() & QVS_GENERIC_GRAPHICS) != 0)
    ok = look_->GenerateBackground(made.get(), source, part, this);
  else
    ok = made->LoadFromDIB(source, &part);
  // Without a new picture the old one stays and the control keeps its place
  // and size (a picture without a header would report -1 x 1).
  if (!ok || made->GetWidth() <= 0) return false;
  look_->SetBackgroundDIB(made);
  const int w = made->GetWidth(), h = made->GetAbsHeight();
  if ((GetValueA() & QVS_BITMAP_SIZE_CENTERED) != 0 && plat::IsWindow(plat::GetParent(hwnd()))) {
    plat::Rect r;
    plat::GetWindowRect(hwnd(), &r);
    ScreenToParentClient(hwnd(), &r);
    Position.Set({r.left + (r.width() - w) / 2, r.top + (r.height() - h) / 2});
  }
  if ((GetValueA() & QVS_BITMAP_SIZE) != 0) Size.Set({w, h});
  return true;
}

void CQV_Static::SetGenericPlacement(plat::Rect offset, uint32_t type) {
  if (look_ == nullptr) return;
  // Without options of its own the look starts from the library's defaults.
  QVGenericOptionsPtr current = look_->GetGenericOptions();
  tagsRIRIDGenericOptions options = current ? *current : QVLookGenericDefaults();
  if (type != 0) options.type = static_cast<int16_t>(type);
  options.borders = offset;
  SetGenericOptions(&options);
}

void CQV_Static::SetGenericOptions(const tagsRIRIDGenericOptions* options) {
  if (options == nullptr || look_ == nullptr) return;
  look_->SetGenericOptions(QVGenericOptionsPtr(new tagsRIRIDGenericOptions(*options)));
}

// --- drawing ----------------------------------------------------------------------

bool CQV_Static::Draw(plat::HDC dc) {
  if (look_ == nullptr || GetModified() == 0 || dc == nullptr) return false;
  rc_.BeginDraw(dc);
  if ((GetState() & QVS_STATE_ENABLED) != 0)
    look_->DrawNormal(&rc_, this);
  else
    look_->DrawDisabled(&rc_, this);
  rc_.EndDraw();
  plat::Rect c;
  plat::GetClientRect(hwnd(), &c);
  rc_.Draw(dc, &c, 0);
  return true;
}

void CQV_Static::Redraw(bool erase) {
  if ((GetState() & QVS_STATE_QUIET) != 0) return;
  if (plat::IsWindow(hwnd())) plat::InvalidateRect(hwnd(), nullptr, erase);
  if (look_ != nullptr) look_->Invalidate(this);
  if ((GetValueA() & QVS_UPDATE_WINDOW) != 0 && plat::IsWindow(hwnd())) plat::UpdateWindow(hwnd());
}

void CQV_Static::paint() {
  plat::PAINTSTRUCT ps;
  plat::HDC dc = plat::BeginPaint(hwnd(), &ps);
  if (dc == nullptr) return;
  Draw(dc);
  plat::EndPaint(hwnd(), &ps);
}

bool CQV_Static::OnStaticDraw(CQV_Sender*, plat::HDC dc) {
  CQV_Sender s = sender();
  NotifyStaticPainted(&s, dc);
  return false;
}

bool CQV_Static::OnStaticDrawIcon(CQV_Sender*, plat::HDC dc, plat::HICON, const CQVRect*) {
  DrawIcon(dc);
  return false;  // the look then draws an icon of STM_SETICON as well
}

bool CQV_Static::OnStaticDrawText(CQV_Sender*, plat::HDC dc, const char* text, plat::Rect* r,
                                  unsigned int format, int reserved) {
  CQV_Sender s = sender();
  return NotifyStaticDrawText(&s, dc, text, r, format, reserved);
}

// --- marquee -----------------------------------------------------------------------

void CQV_Static::UpdateScrolling() {
  if (!plat::IsWindow(hwnd())) return;
  plat::Rect c;
  plat::GetClientRect(hwnd(), &c);
  const std::string text = GetText();
  if ((GetValueA() & QVS_SCROLL_STRING) == 0 || text.empty() || c.width() <= 2) {
    Redraw(false);
    return;
  }
  if (scrollTimer_ != 0) plat::KillTimer(hwnd(), scrollTimer_);
  scrollTimer_ = 0;
  scrollTextWidth_ = 0;
  look_->SetScrollOffset(0);
  const uint32_t st = GetState();
  QVLogFontPtr font = (st & QVS_STATE_ACTIVE) != 0    ? GetActiveFont()
                      : (st & QVS_STATE_ENABLED) == 0 ? GetDisabledFont()
                                                      : GetFont();
  plat::Size extent;
  if (plat::HDC dc = plat::GetDC(hwnd())) {
    plat::HFONT f = font ? plat::CreateFontIndirect(font.get()) : nullptr;
    plat::HGDIOBJ old = f != nullptr ? plat::SelectObject(dc, f) : nullptr;
    plat::GetTextExtentPoint32(dc, text, &extent);
    if (old != nullptr) plat::SelectObject(dc, old);
    if (f != nullptr) plat::DeleteObject(f);
    plat::ReleaseDC(hwnd(), dc);
  }
  if (extent.cx > c.width()) {
    scrollTextWidth_ = extent.cx;
    scrollLastTick_ = plat::GetTickCount();
    const unsigned id = static_cast<unsigned>(plat::GetDlgCtrlID(hwnd()));
    scrollTimer_ = static_cast<unsigned>(plat::SetTimer(hwnd(), id, QVS_SCROLL_INTERVAL_MS));
  } else {
    Redraw(false);
  }
}

void CQV_Static::marqueeStep() {
  const uint32_t now = plat::GetTickCount();
  scrollElapsed_ += static_cast<int32_t>(now - scrollLastTick_);
  scrollLastTick_ = now;
  if (scrollElapsed_ <= QVS_SCROLL_PAUSE_MS) return;
  long offset = look_->GetScrollOffset() + 1;
  if (offset >= scrollTextWidth_) {
    plat::Rect c;
    plat::GetClientRect(hwnd(), &c);
    offset = -c.width();
    scrollElapsed_ = QVS_SCROLL_PAUSE_MS;
  }
  look_->SetScrollOffset(offset);
  Redraw(false);
}

void CQV_Static::mouseMoveReport(plat::LPARAM lParam) {
  if (!GetControlHoverNotify() || (GetState() & QVS_STATE_QUIET) != 0 ||
      !plat::IsWindow(parentDialog_))
    return;
  const int x = plat::GET_X_LPARAM(lParam), y = plat::GET_Y_LPARAM(lParam);
  const plat::LPARAM packed = static_cast<plat::LPARAM>((static_cast<uint32_t>(x & 0xFFFF) << 16) |
                                                        static_cast<uint32_t>(y & 0xFFFF));
  plat::PostMessage(parentDialog_, WM_QVCONTROL_HOVER,
                    static_cast<plat::WPARAM>(plat::GetDlgCtrlID(hwnd())), packed);
}

// --- messages -----------------------------------------------------------------------

plat::LRESULT CQV_Static::windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
  switch (msg) {
    case plat::WM_PAINT:
      paint();
      return 0;
    case plat::WM_TIMER: {
      const unsigned id = static_cast<unsigned>(plat::GetDlgCtrlID(hwnd()));
      if ((GetValueA() & QVS_SCROLL_STRING) != 0 && wParam == id && scrollTimer_ != 0)
        marqueeStep();
      OnIconTimer(static_cast<unsigned>(wParam));
      return CQV_SimpleControl::windowProc(msg, wParam, lParam);
    }
    case plat::WM_DESTROY:
      if (scrollTimer_ != 0) plat::KillTimer(hwnd(), scrollTimer_);
      scrollTimer_ = 0;
      DetachFromParentCaption();
      return CQV_SimpleControl::windowProc(msg, wParam, lParam);
    case plat::WM_SIZE: {
      const plat::LRESULT r = CQV_SimpleControl::windowProc(msg, wParam, lParam);
      if (look_ != nullptr) {
        sizeCache();
        look_->Invalidate(this);
      }
      UpdateScrolling();
      return r;
    }
    case plat::WM_MOUSEMOVE:
      mouseMoveReport(lParam);
      return CQV_SimpleControl::windowProc(msg, wParam, lParam);
    case plat::WM_LBUTTONDOWN:
    case plat::WM_LBUTTONUP: {
      const plat::LRESULT r = CQV_SimpleControl::windowProc(msg, wParam, lParam);
      CQV_Sender s(this, plat::GetDlgCtrlID(hwnd()));
      const plat::Point p{plat::GET_X_LPARAM(lParam), plat::GET_Y_LPARAM(lParam)};
      if (msg == plat::WM_LBUTTONDOWN)
        NotifyStaticLButtonDown(&s, static_cast<unsigned>(wParam), p);
      else
        NotifyStaticLButtonUp(&s, static_cast<unsigned>(wParam), p);
      return r;
    }
    case plat::WM_ENABLE: {
      const plat::LRESULT r = CQV_SimpleControl::windowProc(msg, wParam, lParam);
      SetDisabled(wParam == 0);
      return r;
    }
    case plat::WM_SETTEXT:
      if (look_ != nullptr) look_->Invalidate(this);
      return CQV_SimpleControl::windowProc(msg, wParam, lParam);
    case plat::WM_GETFONT: {
      // The font the look selected when it last drew; null before that.
      QVFontPtr f = look_ != nullptr ? look_->GetFont() : QVFontPtr();
      return reinterpret_cast<plat::LRESULT>(f ? f->handle : nullptr);
    }
    case plat::STM_SETICON:
      if (look_ != nullptr) look_->SetIcon(reinterpret_cast<plat::HICON>(wParam));
      Redraw(false);
      return static_cast<plat::LRESULT>(wParam);
    default:
      return CQV_SimpleControl::windowProc(msg, wParam, lParam);
  }
}
