// The universal button: construction, set-up, setters, sizing, redrawing
// and painting. Input is in CQV_UniButtonInput.cpp.
#include "RIRIDLibraries/ririd/Source/CQV_UniButton.h"

#include <cmath>
#include <cstring>

#include "RIRIDLibraries/ririd/Source/CQVGUIUtils.h"
#include "RIRIDLibraries/ririd/Source/CQVLibraryDefaults.h"
#include "RIRIDLibraries/ririd/Source/CQVMemoryRCDrawingManager.h"
#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/wnd/ColorDialog.h"

namespace {

bool& drawingEnabled() {
  static bool on = true;
  return on;
}

CQVColor toColor(plat::ColorRef c) {
  return CQVColor{static_cast<short>(plat::GetRValue(c)), static_cast<short>(plat::GetGValue(c)),
                  static_cast<short>(plat::GetBValue(c)), 255};
}

plat::ColorRef toColorRef(const CQVColor& c) { return CQV_ControlGUIBase::ToColorRef(c); }

}  // namespace

bool QVUniButtonDrawingEnabled() { return drawingEnabled(); }
static bool& hoverAnimationsSwitch() {
  static bool on = false;
  return on;
}
bool QVUniButtonHoverAnimations() { return hoverAnimationsSwitch(); }
bool QVUniButtonAnimationStepping() { return true; }
bool QVUniButtonMaskedHitTesting() { return false; }
bool QVUniButtonAnimationRefreshOnResize() { return false; }
void SetUniButtonDrawingEnabledForTesting(bool on) { drawingEnabled() = on; }
void SetUniButtonHoverAnimationsForTesting(bool on) { hoverAnimationsSwitch() = on; }

CQV_UniButton::CQV_UniButton() : look_(new CQV_UniButtonGUIBase) {
  CQVPropertyChangedListenerAccu::AddListener(look_, 0);
  look_->AddListener(static_cast<CQV_UniButtonGUIBaseListener*>(this), 0);
  // The library's drop messages; registering a name again gives its number.
  queryDropMessage_ = plat::RegisterWindowMessage(kQVQueryDropMessage);
  doDropMessage_ = plat::RegisterWindowMessage(kQVDoDropMessage);
}

CQV_UniButton::~CQV_UniButton() {
  if (plat::IsWindow(hwnd())) {
    plat::KillTimer(hwnd(), QVB_TIMER_REPEAT);
    plat::KillTimer(hwnd(), QVB_TIMER_HOVER);
    plat::KillTimer(hwnd(), QVB_TIMER_ANIMATION_DELAY);
    plat::KillTimer(hwnd(), QVB_TIMER_ANIMATION_LEAVE);
    plat::KillTimer(hwnd(), GetAnimationFrameTimer());
  }
  animation_.reset();
  CQVPropertyChangedListenerAccu::RemoveListener(look_);
  look_->RemoveListener(static_cast<CQV_UniButtonGUIBaseListener*>(this));
  delete look_;
  look_ = nullptr;
}

CQV_Sender CQV_UniButton::sender() const {
  return CQV_Sender(const_cast<CQV_UniButton*>(this), plat::GetDlgCtrlID(hwnd()));
}

plat::HWND CQV_UniButton::parent() const {
  plat::HWND p = plat::IsWindow(hwnd()) ? plat::GetParent(hwnd()) : nullptr;
  return plat::IsWindow(p) ? p : nullptr;
}

plat::Rect CQV_UniButton::client() const {
  plat::Rect r;
  if (!plat::GetClientRect(hwnd(), &r)) return {};
  return r;
}

bool CQV_UniButton::inside(int x, int y) const { return plat::PtInRect(client(), {x, y}); }

void CQV_UniButton::setStateBits(uint32_t set, uint32_t clear) {
  SetState((GetState() | set) & ~clear);
}

// --- set-up ------------------------------------------------------------------

bool CQV_UniButton::Setup(plat::HWND parentWindow, unsigned id, const tagSQVCFGUniButton* rec) {
  if (parentWindow == nullptr || rec == nullptr) return false;
  const uint32_t o = rec->options;
  if ((o & QVB_OPT_SUBCLASS) != 0) {
    if (!SubclassDlgItem(static_cast<int>(id), parentWindow)) return false;
    PreSubclassWindow();
  }
  if ((o & QVB_OPT_CREATE) != 0) {
    if (plat::createWindowWith(this, 0, "Button", "", rec->style, rec->position, parentWindow,
                               static_cast<int>(id)) == nullptr)
      return false;
  }
  if ((o & QVB_OPT_STYLEEX) != 0) plat::ModifyStyleEx(hwnd(), 0, rec->styleEx);
  if ((o & QVB_OPT_MOVEWINDOW) != 0) {
    Position.Set({rec->position.left, rec->position.top});
    Size.Set({rec->position.width(), rec->position.height()});
  }
  if ((o & QVB_OPT_PREGENERIC) != 0)
    SetGenericRect(rec->genericOffset.left, rec->genericOffset.top, rec->genericOffset.right,
                   rec->genericOffset.bottom, rec->genericType);
  if ((o & QVB_OPT_PREGENERICSTRUCT) != 0) SetGenericOptions(&rec->genericDrawing);
  if ((o & QVB_OPT_SETFONT) != 0)
    for (unsigned kind : {1u, 2u, 4u, 8u}) SetFont(&rec->font, kind, false);
  if ((o & QVB_OPT_TEXTOFFSET) != 0)
    SetTextOffset(rec->textOffset.left, rec->textOffset.top, rec->textOffset.right,
                  rec->textOffset.bottom);
  if ((o & QVB_OPT_TEXTFORMAT) != 0) SetTextFormat(rec->textFormat);
  if ((o & QVB_OPT_MINTEXTEXT) != 0)
    SetMinTextExtent(rec->minimumTextExtent.cx, rec->minimumTextExtent.cy);
  if ((o & QVB_OPT_MAXTEXTEXT) != 0)
    SetMaxTextExtent(rec->maximumTextExtent.cx, rec->maximumTextExtent.cy);
  if ((o & QVB_OPT_INIT) != 0) {
    Init(id, rec->standardDib, rec->pressedDib, rec->text, rec->flags, nullptr, nullptr,
         rec->disabledDib, rec->placement, nullptr, nullptr, rec->extendedFlags, false);
    SetTextColor(rec->backgroundColor, 32, false);
  }
  if ((o & QVB_OPT_TEXTCOLOR) != 0)
    SetTextColors(rec->textColor, rec->pressedColor, rec->mouseOverColor, rec->hiliteColor,
                  rec->disabledColor, 0);
  if ((o & QVB_OPT_MOUSEOVERSTATE) != 0)
    SetPicture(QVB_DIB_MOUSEOVER, rec->hiliteDib, &rec->hilitePlacement);
  if ((o & QVB_OPT_SETDISABLED) != 0)
    SetPicture(QVB_DIB_DISABLED, rec->disabledStateDib, &rec->disabledStatePlacement);
  if ((o & QVB_OPT_SECONDDIB) != 0)
    SetPicture(QVB_DIB_SECOND, rec->secondDib, &rec->secondPlacement);
  if ((o & QVB_OPT_THIRDDIB) != 0) SetPicture(QVB_DIB_THIRD, rec->thirdDib, &rec->thirdPlacement);
  if ((o & QVB_OPT_MARKERDIB) != 0)
    SetPicture(QVB_DIB_MARKER, rec->markerDib, &rec->markerPlacement);
  if ((o & QVB_OPT_SETMARKER) != 0)
    SetMarker(rec->markerColor, rec->markerRect.left, rec->markerRect.top, rec->markerRect.right,
              rec->markerRect.bottom, rec->markerStyle);
  if ((o & QVB_OPT_BORDERSTYLE) != 0) {
    const plat::Rect& r = rec->focusFrameRect;
    const plat::Rect& v = rec->focusFrameColors;
    SetBorderStyle(static_cast<int16_t>(rec->focusFrameCount), r.left, r.top, r.right, r.bottom,
                   rec->focusFrameStyle, v.left, v.top, v.right, v.bottom);
  }
  if ((o & QVB_OPT_BORDERSTYLESTRUCT) != 0) SetBorderStyle(&rec->borderStyle);
  if ((o & QVB_OPT_DISABLEDDIBS) != 0)
    SetDisabledPictures(rec->disabledDibIndex, rec->disabledCheckedDibIndex);
  if ((o & QVB_OPT_ANIMATIONDIBS) != 0)
    SetAnimationPictures(rec->animationDibIndex, rec->animationHighlightDibIndex);
  if ((o & QVB_OPT_SETANIMATION) != 0)
    SetAnimation(rec->animationType[0], rec->animationType[1], rec->animationType[2],
                 rec->animationType[3], true);
  if ((o & QVB_OPT_HANDLEKEYS) != 0) SetKeyMask(rec->handledKeys);
  if ((o & QVB_OPT_SETICONDIB) != 0 && rec->iconDib != nullptr)
    LoadIcon(rec->iconDib, &rec->iconPlacement, static_cast<unsigned>(rec->iconCount));
  if ((o & QVB_OPT_SETICONINDEX) != 0) SetIconFrame(static_cast<unsigned>(rec->iconIndex));
  if ((o & QVB_OPT_SETICONOFFSET) != 0) SetIconMargins(rec->iconOffset);
  if ((o & QVB_OPT_SETICONANIMATION) != 0) SetIconAnimation(&rec->iconAnimation);
  if ((o & QVB_OPT_STARTICONANIMATION) != 0) StartIconAnimation();
  MarkCreated();
  return true;
}

void CQV_UniButton::PreSubclassWindow() {
  if (!plat::IsWindow(hwnd())) return;
  // The item's own check state, from below this behaviour.
  const plat::LRESULT check = defaultProc(plat::BM_GETCHECK, 0, 0);
  SetCheck(check == plat::BST_CHECKED, false);
}

void CQV_UniButton::Init(unsigned id, const CQV_DIB* standard, const CQV_DIB* pressed,
                         const char* text, uint32_t flags, const CQV_DIB* second,
                         const CQV_DIB* third, const CQV_DIB* disabled, plat::Rect source,
                         const CQV_DIB*, const plat::Point*, uint32_t extendedFlags,
                         bool markCreated) {
  if (look_ == nullptr) return;
  commandId_ = id;
  hoverMessageId_ = id;
  SetValueA(flags);
  SetValueB(extendedFlags);
  if (plat::IsWindow(hwnd())) {
    SetValueC(plat::windowStyle(hwnd()));
    uint32_t st = GetState();
    st = plat::IsWindowEnabled(hwnd()) ? (st | QVB_STATE_ENABLED) : (st & ~QVB_STATE_ENABLED);
    if (parent() != nullptr && plat::GetFocus() == hwnd()) st |= QVB_STATE_FOCUS;
    SetState(st);
  }
  if (text != nullptr && text[0] != 0) {
    SetText(text);
  } else if ((flags & QVB_GETTEXT) != 0) {
    char buffer[256] = {};
    plat::GetWindowText(hwnd(), buffer, sizeof buffer);
    SetText(buffer);
  } else {
    setStateBits(0, QVB_STATE_HASTEXT);
  }
  look_->SetFlags(flags & QVB_TEXT_PLACEMENT);
  unsigned format = look_->GetTextFormat();
  if (!textFormatSet_) {
    bool derived = false;
    if ((flags & QVB_MULTIPLE_FONTS) != 0) {
      format = plat::DT_END_ELLIPSIS | plat::DT_SINGLELINE | plat::DT_VCENTER;
      derived = true;
    }
    if ((flags & QVB_MULTILINE) != 0) {
      format = plat::DT_WORDBREAK;
      derived = true;
    }
    if (derived) {
      unsigned align = plat::DT_CENTER;
      if ((flags & QVB_TEXT_LEFT) != 0) align = plat::DT_LEFT;
      if ((flags & QVB_TEXT_RIGHT) != 0) align = plat::DT_RIGHT;
      format |= align;
    }
  }
  SetTextFormat(format);
  if ((extendedFlags & QVB_XFLG_MINEXTENDSIZE) != 0) AutoSize(true);
  if ((extendedFlags & QVB_XFLG_OWNERDRAWSTYLE) != 0 && plat::IsWindow(hwnd()))
    plat::ModifyStyle(hwnd(), 0, plat::BS_OWNERDRAW);
  if ((extendedFlags & QVB_XFLG_CLOSEBUTTON) != 0) {
    auto* l = dynamic_cast<CQV_UniButtonListener*>(plat::behaviorFromHandle(parent()));
    if (l != nullptr) CQV_UniButtonListenerAccu::AddListener(l, 0);
  }
  const plat::Rect* src = &source;
  if (standard != nullptr) SetPicture(QVB_DIB_STANDARD, standard, src);
  if (second != nullptr) SetPicture(QVB_DIB_SECOND, second, src);
  if (third != nullptr) SetPicture(QVB_DIB_THIRD, third, src);
  if (pressed != nullptr) SetPicture(QVB_DIB_PRESSED, pressed, src);
  if (disabled != nullptr) SetPicture(QVB_DIB_DISABLED, disabled, src);
  if (markCreated) MarkCreated();
}

// --- state -------------------------------------------------------------------

int CQV_UniButton::SetCheck(bool checked, bool redraw) {
  if (!plat::IsWindow(hwnd())) return 0;
  if (checked == (GetCheck() != 0)) return redraw ? 1 : 0;
  StopRunningAnimation();
  setStateBits(checked ? QVB_STATE_CHECKED : 0, checked ? 0 : QVB_STATE_CHECKED);
  UpdateRadioGroup();
  if (redraw) return Redraw(false) ? 1 : 0;
  return 0;
}

unsigned CQV_UniButton::SetHoverMessageId(unsigned id) {
  const unsigned old = hoverMessageId_;
  hoverMessageId_ = id;
  return old;
}

void CQV_UniButton::SetDIBIndex(uint8_t index) {
  if (look_ == nullptr) return;
  look_->SetDIBIndex(index);
  Redraw(true);
}

void CQV_UniButton::Click() {
  if (!plat::IsWindow(hwnd())) return;
  const plat::Rect c = client();
  const plat::LPARAM at = plat::MAKELPARAM((c.left + c.right) / 2, (c.top + c.bottom) / 2);
  plat::SendMessage(hwnd(), plat::WM_LBUTTONDOWN, 0, at);
  plat::SendMessage(hwnd(), plat::WM_LBUTTONUP, 0, at);
}

plat::ColorRef CQV_UniButton::PickColor() {
  plat::CHOOSECOLOR choose;
  choose.hwndOwner = parent();
  choose.rgbResult = 0;
  choose.Flags = plat::CC_FULLOPEN | plat::CC_ANYCOLOR;
  if (!plat::ChooseColor(&choose)) return static_cast<plat::ColorRef>(-1);
  SetTextColor(choose.rgbResult, 128, false);
  Redraw(false);
  return choose.rgbResult;
}

// --- text and look -----------------------------------------------------------

int CQV_UniButton::SetText(const char* text) {
  if (look_ == nullptr || text == nullptr) return 0;
  TextProperty.Set(text);
  Redraw(false);
  return 1;
}

bool CQV_UniButton::SetTextColor(plat::ColorRef colour, unsigned kind, bool redraw) {
  if (look_ == nullptr) return false;
  const CQVColor c = toColor(colour);
  switch (kind) {
    case 1:
      look_->SetTextColor(c);
      break;
    case 2:
      look_->SetHiliteColor(c);
      break;
    case 4:
      look_->SetDisabledColor(c);
      break;
    case 8:
      look_->SetPressedColor(c);
      break;
    case 16:
      look_->SetMouseOverColor(c);
      break;
    case 32:
      look_->SetBackgroundColor(c);
      break;
    case 64:
      look_->SetBorderColor(c);
      break;
    case 128:
      look_->SetMarkerColor(c);
      break;
    default:
      break;
  }
  if (redraw) Redraw(false);
  return true;
}

plat::ColorRef CQV_UniButton::GetTextColor(unsigned kind) const {
  if (look_ == nullptr) return static_cast<plat::ColorRef>(-1);
  switch (kind) {
    case 1:
      return toColorRef(look_->GetTextColor());
    case 2:
      return toColorRef(look_->GetHiliteColor());
    case 4:
      return toColorRef(look_->GetDisabledColor());
    case 8:
      return toColorRef(look_->GetPressedColor());
    case 16:
      return toColorRef(look_->GetMouseOverColor());
    case 64:
      return toColorRef(look_->GetBorderColor());
    case 128:
      return toColorRef(look_->GetMarkerColor());
    default:
      return static_cast<plat::ColorRef>(-1);
  }
}

plat::ColorRef CQV_UniButton::SetAllTextColors(plat::ColorRef colour) {
  if (look_ == nullptr) return static_cast<plat::ColorRef>(-1);
  const plat::ColorRef old = GetTextColor(1);
  for (unsigned kind : {1u, 2u, 4u, 8u, 16u}) SetTextColor(colour, kind, false);
  if ((GetState() & QVB_STATE_HASTEXT) != 0) Redraw(false);
  return old;
}

void CQV_UniButton::SetTextColors(plat::ColorRef normal, plat::ColorRef pressed,
                                  plat::ColorRef mouseOver) {
  if (look_ == nullptr) return;
  SetTextColor(normal, 1, false);
  SetTextColor(pressed, 8, false);
  SetTextColor(mouseOver, 16, false);
  if ((GetState() & QVB_STATE_HASTEXT) != 0) Redraw(false);
}

void CQV_UniButton::SetTextColors(plat::ColorRef normal, plat::ColorRef pressed,
                                  plat::ColorRef mouseOver, plat::ColorRef hilite,
                                  plat::ColorRef disabled, int) {
  if (look_ == nullptr) return;
  constexpr plat::ColorRef kNone = static_cast<plat::ColorRef>(-1);
  if (hilite != kNone) SetTextColor(hilite, 2, false);
  if (disabled != kNone) SetTextColor(disabled, 4, false);
  SetTextColors(normal, pressed, mouseOver);
}

void CQV_UniButton::SetTextOffset(int left, int top, int right, int bottom) {
  if (look_ == nullptr) return;
  look_->SetTextOffset(CQVRect{left, top, right, bottom});
  if ((GetState() & QVB_STATE_HASTEXT) != 0) Redraw(false);
}

void CQV_UniButton::SetTextOffset(const plat::Rect* offset, int format) {
  if (look_ == nullptr || offset == nullptr) return;
  SetTextOffset(offset->left, offset->top, offset->right, offset->bottom);
  if (format >= 0) SetTextFormat(static_cast<unsigned>(format));
}

unsigned CQV_UniButton::SetTextFormat(unsigned format) {
  textFormatSet_ = true;
  if (look_ == nullptr) return 0;
  const unsigned old = look_->GetTextFormat();
  look_->SetTextFormat(format);
  return old;
}

unsigned CQV_UniButton::GetTextFormat() const {
  return look_ != nullptr ? look_->GetTextFormat() : 0;
}

CQVSize<int> CQV_UniButton::SetMinTextExtent(int cx, int cy) {
  if (look_ == nullptr) return {};
  const CQVSize<int> old = look_->GetMinimumTextExtent();
  look_->SetMinimumTextExtent({cx, cy});
  return old;
}

CQVSize<int> CQV_UniButton::SetMaxTextExtent(int cx, int cy) {
  if (look_ == nullptr) return {};
  const CQVSize<int> old = look_->GetMaximumTextExtent();
  look_->SetMaximumTextExtent({cx, cy});
  return old;
}

bool CQV_UniButton::SetFont(const plat::LogFont* font, unsigned kinds, bool redraw) {
  if (font == nullptr || look_ == nullptr) return false;
  QVLogFontPtr shared(new plat::LogFont(*font));
  switch (kinds) {
    case 1:
      look_->SetFontNormal(shared);
      break;
    case 2:
      look_->SetFontPressed(shared);
      break;
    case 4:
      look_->SetFontDisabled(shared);
      break;
    case 8:
      look_->SetFontMouseOver(shared);
      break;
    default:
      look_->SetFontNormal(shared);
      look_->SetFontPressed(shared);
      look_->SetFontDisabled(shared);
      look_->SetFontMouseOver(shared);
      break;
  }
  if (redraw) Redraw(false);
  return true;
}

bool CQV_UniButton::SetPicture(int kind, const CQV_DIB* picture, const plat::Rect* source) {
  if (look_ == nullptr) return false;
  const bool ok = look_->SetStateDIB(kind, picture, source, this);
  if (ok && kind == QVB_DIB_STANDARD && (GetValueA() & QVB_BITMAP_SIZE) != 0) {
    const CQV_DIB* standard = look_->GetStateDIB(QVB_DIB_STANDARD);
    if (standard != nullptr && standard->GetWidth() > 0 && standard->GetAbsHeight() > 0)
      Size.Set({standard->GetWidth(), standard->GetAbsHeight()});
  }
  return ok;
}

bool CQV_UniButton::SetMouseOverPicture(const CQV_DIB* picture, plat::Rect source) {
  return SetPicture(QVB_DIB_MOUSEOVER, picture, &source);
}

CQV_DIB* CQV_UniButton::GetPicture(int index, int) const {
  return look_ != nullptr ? look_->GetStateDIB(index) : nullptr;
}

bool CQV_UniButton::SetDisabledPictures(int16_t disabled, int16_t disabledChecked) {
  if (look_ == nullptr) return false;
  for (int16_t i : {disabled, disabledChecked})
    if (i != -1 && look_->GetStateDIB(i) == nullptr) return false;
  look_->SetDisabledDIBIndex(disabled);
  look_->SetDisabledCheckedDIBIndex(disabledChecked);
  return true;
}

bool CQV_UniButton::SetAnimationPictures(int16_t from, int16_t to) {
  if (look_ == nullptr) return false;
  for (int16_t i : {from, to})
    if (i != -1 && look_->GetStateDIB(i) == nullptr) return false;
  animationFrom_ = from;
  animationTo_ = to;
  return true;
}

void CQV_UniButton::SetGenericRect(int left, int top, int right, int bottom, int type) {
  if (look_ == nullptr) return;
  QVGenericOptionsPtr held = look_->GetGenericOptions();
  if (!held) return;
  auto* copy = new tagsRIRIDGenericOptions(*held);
  if (type != 0) copy->type = static_cast<int16_t>(type);
  copy->borders = plat::Rect{left, top, right, bottom};
  look_->SetGenericOptions(QVGenericOptionsPtr(copy));
}

void CQV_UniButton::SetGenericOptions(const tagsRIRIDGenericOptions* options) {
  if (look_ == nullptr || options == nullptr) return;
  look_->SetGenericOptions(QVGenericOptionsPtr(new tagsRIRIDGenericOptions(*options)));
}

void CQV_UniButton::SetBorderStyle(int16_t style, int l, int t, int r, int b, int16_t width,
                                   int cornerWidth, int cornerHeight, int penStyle, int colour) {
  if (look_ == nullptr) return;
  tagsQVBBorderStyle s = look_->GetBorderStyle();
  s.style = style;
  s.nBorder = width;
  s.borderRect = plat::Rect{l, t, r, b};
  s.cornerWidth = cornerWidth;
  s.cornerHeight = cornerHeight;
  s.borderColor = static_cast<plat::ColorRef>(colour);
  s.penStyle = penStyle;
  SetBorderStyle(&s);
}

void CQV_UniButton::SetBorderStyle(const tagsQVBBorderStyle* style) {
  if (look_ == nullptr || style == nullptr) return;
  look_->SetBorderStyle(*style);
}

void CQV_UniButton::SetMarker(plat::ColorRef colour, int left, int top, int right, int bottom,
                              int type) {
  if (look_ == nullptr) return;
  if (type != 0) look_->SetMarkerStyle(static_cast<unsigned>(type));
  const bool computed = left != 0 || top != 0 || right != 0 || bottom != 0;
  if (computed) {
    const plat::Rect c = client();
    const unsigned style = look_->GetMarkerStyle();
    CQVRect m;
    if ((style & QVB_MST_CENTERED) != 0) {
      CQVRect box{left, top, right, bottom};
      if (const CQV_DIB* d = look_->GetStateDIB(QVB_DIB_MARKER)) {
        box.right = left + d->GetWidth();
        box.bottom = top + d->GetAbsHeight();
      }
      const int w = box.right - left, h = box.bottom - top;
      m.left = c.left + (c.right - c.left - w) / 2;
      m.top = c.top + (c.bottom - c.top - h) / 2;
      m.right = m.left + w;
      m.bottom = m.top + h;
    } else if ((style & QVB_MST_MARGINS) != 0) {
      m = CQVRect{c.left + left, c.top + top, c.right - right, c.bottom - bottom};
    } else {
      m = CQVRect{left, top, right, bottom};
    }
    look_->SetMarkerRect(m);
  }
  SetTextColor(colour, 128, false);
  const plat::Rect whole = client();
  const plat::Rect none{};
  RedrawRect(computed ? &whole : &none, false);
}

CQVSize<int> CQV_UniButton::GetIdealSize() {
  if (look_ == nullptr) return {};
  return look_->GetIdealSize(this);
}

void CQV_UniButton::AutoSize(bool) {
  const CQVSize<int> ideal = GetIdealSize();
  int height = ideal.cy;
  const uint32_t x = GetValueB();
  if ((x & QVB_XFLG_DYNAMICHRESIZE) != 0 && (x & QVB_XFLG_DYNAMICVRESIZE) == 0)
    height = client().height();
  Size.Set({ideal.cx, height});
}

// --- redrawing and painting --------------------------------------------------

bool CQV_UniButton::Redraw(bool erase) {
  if (GetModified() == 0) return false;
  if ((GetState() & QVB_STATE_INPUTOFF) == 0 && plat::IsWindow(hwnd()))
    plat::InvalidateRect(hwnd(), nullptr, erase);
  if (look_ != nullptr) look_->Invalidate(this);
  if (IsManaged()) {
    CQVMemoryRCDrawer::Invalidate(true);
    return true;
  }
  if ((GetValueB() & QVB_XFLG_UPDATEWINDOW) != 0) plat::UpdateWindow(hwnd());
  return true;
}

bool CQV_UniButton::RedrawRect(const plat::Rect* rect, bool erase) {
  if (plat::IsWindow(hwnd())) plat::InvalidateRect(hwnd(), rect, erase);
  if (look_ != nullptr) look_->Invalidate(this);
  if (IsManaged()) {
    CQVMemoryRCDrawer::Invalidate(true);
    return true;
  }
  if ((GetValueB() & QVB_XFLG_UPDATEWINDOW) != 0) plat::UpdateWindow(hwnd());
  return true;
}

void CQV_UniButton::DrawButton(plat::HDC reference, const plat::Rect& c) {
  if (!QVUniButtonDrawingEnabled() || look_ == nullptr || GetModified() == 0) return;
  if (c.width() < 2 && c.height() < 2) return;
  CQVControlRC& rc = ControlRC();
  rc.SetSize({c.width(), c.height()});
  rc.BeginDraw(reference);
  const uint32_t st = GetState();
  const uint32_t x = GetValueB();
  const CQV_DIB* over = look_->GetStateDIB(QVB_DIB_MOUSEOVER);
  const CQV_DIB* standard = look_->GetStateDIB(QVB_DIB_STANDARD);
  const auto sized = [](const CQV_DIB* d) {
    return d != nullptr && d->GetWidth() > 0 && d->GetAbsHeight() > 0;
  };
  if ((st & QVB_STATE_ENABLED) == 0) {
    look_->DrawDisabled(&rc, this);
  } else if ((st & (QVB_STATE_PRESSED | QVB_STATE_CHECKED)) != 0) {
    look_->DrawPressed(&rc, this);
  } else if ((x & QVB_XFLG_MOUSEOVERFOCUS) != 0 && plat::GetFocus() == hwnd()) {
    look_->DrawMouseOver(&rc, this);
  } else if ((st & QVB_STATE_HOVER) != 0 && sized(over)) {
    if ((x & QVB_XFLG_USESTATEDIBS) != 0 && look_->GetDIBIndex() != 0 && sized(standard))
      look_->DrawNormal(&rc, this);
    else
      look_->DrawMouseOver(&rc, this);
  } else {
    look_->DrawNormal(&rc, this);
  }
  rc.EndDraw();
}

bool CQV_UniButton::drawerManagedByParent() {
  return !CQVMemoryRCDrawerListenerAccu::IsEmpty() && IsManaged();
}

void CQV_UniButton::paint() {
  plat::PAINTSTRUCT ps;
  plat::HDC dc = plat::BeginPaint(hwnd(), &ps);
  if (dc == nullptr) return;
  const plat::Rect c = client();
  if (drawerManagedByParent()) {
    // The parent composes the cache; a parent that clips its children
    // leaves the button's own area to the button.
    if ((plat::windowStyle(parent()) & plat::WS_CLIPCHILDREN) != 0) ControlRC().Draw(dc, &c, 0);
  } else {
    DrawButton(dc, c);
    ControlRC().Draw(dc, &c, 0);
  }
  plat::EndPaint(hwnd(), &ps);
}

plat::Rect CQV_UniButton::rectInParent() const {
  plat::Rect r;
  plat::GetWindowRect(hwnd(), &r);
  plat::Point tl{r.left, r.top};
  if (plat::HWND p = parent()) plat::ScreenToClient(p, &tl);
  return plat::Rect{tl.x, tl.y, tl.x + r.width(), tl.y + r.height()};
}

void CQV_UniButton::Render(int) {
  if (!plat::IsWindow(hwnd())) return;
  plat::HDC dc = plat::GetDC(hwnd());
  DrawButton(dc, client());
  plat::ReleaseDC(hwnd(), dc);
}

// --- control base ------------------------------------------------------------

void CQV_UniButton::NotifyPropertyChanged(CQV_Sender* s, int32_t id) {
  CQV_SimpleControl::NotifyPropertyChanged(s, id);
  if (id == QVPROP_TEXT) {
    setStateBits(QVB_STATE_HASTEXT, 0);
    if ((GetValueB() & (QVB_XFLG_DYNAMICHRESIZE | QVB_XFLG_DYNAMICVRESIZE)) != 0) AutoSize(true);
  }
  if (look_ != nullptr) look_->Invalidate(this);
}

void CQV_UniButton::SetModified() {
  CQV_SimpleControl::SetModified();
  if (auto* handler = dynamic_cast<IQVMemoryRCDrawingHandler*>(plat::behaviorFromHandle(parent()));
      handler != nullptr && handler->IsRenderCacheEnabled())
    handler->AddDrawer(this);
  ControlRC().SetSize(GetSize());
  Render(0);
}

bool CQV_UniButton::GetFlag() const { return look_ != nullptr && look_->IsValid(); }
unsigned char CQV_UniButton::GetAlpha() const { return look_ != nullptr ? look_->GetAlpha() : 255; }
void CQV_UniButton::SetAlpha(unsigned char a) {
  if (look_ == nullptr) return;
  look_->SetAlpha(a);
  Redraw(true);
}
uint32_t CQV_UniButton::GetValueD() const { return look_ != nullptr ? look_->GetTextFormat() : 0; }
void CQV_UniButton::SetValueD(uint32_t f) {
  if (look_ != nullptr) look_->SetTextFormat(f);
}

void CQV_UniButton::OnButtonDrawBackground(CQV_Sender*, plat::HDC dc) {
  CQV_Sender s = sender();
  const plat::Rect c = client();
  CQV_UniButtonListenerAccu::OnButtonDraw(&s, dc, &c);
}

void CQV_UniButton::OnButtonDrawIcon(CQV_Sender*, plat::HDC dc, plat::HICON, const CQVRect*) {
  DrawIcon(dc);
}

bool CQV_UniButton::InvalidateIcon() {
  const bool r = CQVAnimatedIconControl::InvalidateIcon();
  Redraw(true);
  return r;
}
