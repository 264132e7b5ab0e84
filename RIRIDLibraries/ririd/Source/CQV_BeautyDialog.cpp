// The skinned dialog: life cycle, flags and options, keys and messages.
#include "RIRIDLibraries/ririd/Source/CQV_BeautyDialog.h"

#include <algorithm>
#include <cstdio>

#include "RIRIDLibraries/ririd/Source/CQV_Menu.h"
#include "platform/base/Log.h"
#include "platform/ui/wnd/CommonDialogs.h"
#include "platform/ui/wnd/ToolTips.h"

using namespace plat;

CQV_BeautyDialog::CQV_BeautyDialog() { Init(0, nullptr, 0); }

CQV_BeautyDialog::CQV_BeautyDialog(unsigned templateId, HWND parent, uint32_t fontFlags) {
  Init(templateId, parent, fontFlags);
}

CQV_BeautyDialog::~CQV_BeautyDialog() {
  releaseSurfaces();
  deleteOwnedObjects();
  DestroyCaptionButtons();
  backgroundPicture_.reset();
  captionMapper_.reset();
  regionPicture_.reset();
  FreeSubstitutedTemplate();
  if (IsWindow(hwnd())) DestroyWindow(hwnd());
}

void CQV_BeautyDialog::setDefaults() {
  flags_ = 0;
  frameSaved_ = false;
  savedStyle_ = savedExStyle_ = 0;
  brush_.reset();
  backgroundColor_ = 0xFFFFFFFF;
  backgroundPicture_.reset();
  backgroundSource_ = {};
  nonClientRegionSet_ = false;
  nonClientRect_ = {};
  margins_ = {};
  shape_ = Region();
  regionPicture_.reset();
  regionOptions_ = tagsRIRIDGenericOptions{};
  cornerWidth_ = cornerHeight_ = 0;
  regionPoints_.clear();
  captionBarHeight_ = 19;
  borders_ = {3, 3, 3, 3};
  hadCaption_ = hadFrame_ = true;
  buttonOffset_ = {};
  caption_ = tagsQVCaptionTemplate{};
  captionMapper_.reset();
  generic_ = tagsRIRIDGenericOptions{};
  generic_.borders = {10, 10, 10, 10};
  generic_.left = generic_.top = generic_.right = generic_.bottom = QVDIB_IMG_STRETCH;
  generic_.center = QVDIB_IMG_STRETCH;
  helpEnabled_ = true;
  backgroundCache_.reset();
  cacheDirty_ = 1;
}

void CQV_BeautyDialog::Init(unsigned templateId, HWND parent, uint32_t fontFlags) {
  templateId_ = templateId;
  parent_ = parent;
  fontFlags_ = fontFlags;
  templateNamed_ = templateId != 0;
  deleteOwnedObjects();
  DestroyCaptionButtons();
  setDefaults();
  if ((fontFlags_ & QVBDLG_FONT_SUBSTITUTE) != 0) BuildSubstitutedTemplate();
}

bool CQV_BeautyDialog::BuildSubstitutedTemplate() {
  FreeSubstitutedTemplate();
  if (!templateNamed_) return false;
  const auto source = findDialogTemplate(static_cast<int>(templateId_));
  if (!source) return false;
  auto memory = std::make_unique<DialogTemplate>();
  const char* name = "template";  // named by id: the registry holds it
  void* init = nullptr;           // the layer's templates carry no init data
  if (!SubstituteDialogFont(name, &*source, memory.get(), init)) return false;
  memTemplate_ = std::move(memory);
  templateNamed_ = false;
  return true;
}

void CQV_BeautyDialog::FreeSubstitutedTemplate() { memTemplate_.reset(); }

bool CQV_BeautyDialog::Create(unsigned templateId, HWND parent) {
  templateId_ = templateId;
  parent_ = parent;
  if ((fontFlags_ & QVBDLG_FONT_SUBSTITUTE) != 0) {
    templateNamed_ = true;
    if (BuildSubstitutedTemplate()) {
      // onInitDialog frees the block while the layer still builds from it.
      const DialogTemplate t = *memTemplate_;
      return CreateDialogIndirect(t, parent, this) != nullptr;
    }
  }
  return CreateDialogById(static_cast<int>(templateId), parent, this) != nullptr;
}

int CQV_BeautyDialog::DoModal() {
  // onInitDialog of an earlier run freed the substituted template.
  if ((fontFlags_ & QVBDLG_FONT_SUBSTITUTE) != 0) {
    templateNamed_ = true;
    BuildSubstitutedTemplate();
  }
  if (memTemplate_ != nullptr) {
    const DialogTemplate t = *memTemplate_;  // freed by onInitDialog
    return DialogBoxIndirect(t, parent_, this);
  }
  return DialogBoxById(static_cast<int>(templateId_), parent_, this);
}

bool CQV_BeautyDialog::onInitDialog() {
  DialogBehavior::onInitDialog();
  if ((fontFlags_ & QVBDLG_FONT_SUBSTITUTE) != 0) FreeSubstitutedTemplate();
  if ((fontFlags_ & QVBDLG_FONT_RELAYOUT) != 0) RelayoutDialog(hwnd());
  return true;
}

// --- style and options ----------------------------------------------------------

bool CQV_BeautyDialog::SetDialogStyle(uint32_t flags, ColorRef background,
                                      const CQV_DIBBase* picture, const plat::Rect* pictureRect) {
  flags_ = flags;
  SetBackgroundColor(background);
  if (picture != nullptr) SetBackgroundPicture(picture, pictureRect);
  if ((flags_ & QVBDLG_FLG_NO_DLGFRAME) != 0) RemoveFrame();
  if ((flags_ & QVBDLG_FLG_NO_NONCLIENT) != 0) UpdateNonClientRegion();
  if ((flags_ & QVBDLG_FLG_CREATE_DECORATIONWINDOW) != 0) CreateDecorationWindow(hwnd());
  CreateCaptionButtons();
  // The styles the window had before its frame was taken.
  const DWORD style = GetFrameStyle(false), ex = GetFrameStyle(true);
  hadCaption_ = (style & (WS_CAPTION | WS_SYSMENU)) != 0;
  hadFrame_ = (style & (WS_CAPTION | WS_THICKFRAME | DS_MODALFRAME)) != 0 ||
              (ex & (WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE)) != 0;
  return true;
}

bool CQV_BeautyDialog::ApplyDialogOptions(const tagsQVDialogTemplate* o) {
  if (o == nullptr) return false;
  const uint32_t opt = o->options;
  if ((opt & QVBDLG_OPT_PREINITGENERIC) != 0) generic_ = o->background;
  if ((opt & QVBDLG_OPT_INIT) != 0) SetDialogStyle(o->flags, o->backgroundColor, nullptr, nullptr);
  if ((opt & QVBDLG_OPT_MOVEWINDOW) != 0)
    MoveWindowClient(nullptr, 0, 0, o->windowRect.width(), o->windowRect.height(),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  if ((opt & QVBDLG_OPT_CAPTIONBARHEIGHT) != 0) SetCaptionBarHeight(o->captionBarHeight);
  if ((opt & QVBDLG_OPT_CAPTIONFONT) != 0) SetCaptionFont(&o->caption);
  if ((opt & QVBDLG_OPT_BACKGROUNDDIB) != 0)
    SetBackgroundPicture(o->backgroundDib, &o->backgroundPlacement);
  if ((opt & QVBDLG_OPT_REGIONDIB) != 0) SetRegionPicture(o->regionDib, &o->regionDrawing);
  if ((opt & QVBDLG_OPT_REGIONCORNERS) != 0) SetRegionCorners(o->regionCornerX, o->regionCornerY);
  if ((opt & QVBDLG_OPT_REGIONPOINTS) != 0) SetRegionPoints(o->regionPoints);
  if ((opt & QVBDLG_OPT_ENABLE_TOOLTIPS) != 0) EnableToolTips(hwnd(), true);
  if ((opt & QVBDLG_OPT_DARKEN_SURFACE) != 0)
    SetDarkenParameters(static_cast<unsigned>(o->blendInDuration),
                        static_cast<unsigned>(o->blendInDelay),
                        static_cast<unsigned>(o->blendOutDuration),
                        static_cast<unsigned>(o->blendOutDelay), o->targetAlpha, o->blendColor);
  return true;
}

uint32_t CQV_BeautyDialog::ModifyFlags(uint32_t mask, bool clear) {
  const uint32_t previous = flags_ & mask;
  if (clear)
    flags_ &= ~mask;
  else
    flags_ |= mask;
  return previous;
}

ColorRef CQV_BeautyDialog::SetBackgroundColor(ColorRef colour) {
  const ColorRef previous = backgroundColor_;
  brush_.reset();
  backgroundColor_ = colour;
  if (colour != 0xFFFFFFFF) brush_ = Brush::solid(colour);
  return previous;
}

bool CQV_BeautyDialog::AddOwnedObject(WindowBehavior* object) {
  if (object == nullptr) return false;
  if (std::find(owned_.begin(), owned_.end(), object) == owned_.end()) owned_.push_back(object);
  return true;
}

void CQV_BeautyDialog::deleteOwnedObjects() {
  // Last added first.
  while (!owned_.empty()) {
    WindowBehavior* o = owned_.back();
    owned_.pop_back();
    delete o;
  }
}

// --- keys and messages ------------------------------------------------------------

bool CQV_BeautyDialog::preTranslateMessage(MSG* msg) {
  if (msg == nullptr) return false;
  if (msg->message == WM_KEYDOWN && (flags_ & QVBDLG_FLG_HANDLE_KEYS) != 0 &&
      HandleKey(static_cast<unsigned>(msg->wParam)))
    return true;
  // Without the dialog's own key translation nothing is consumed here.
  if ((flags_ & QVBDLG_FLG_DONOTSWALLOWKEYS) != 0) return false;
  return DialogBehavior::preTranslateMessage(msg);
}

bool CQV_BeautyDialog::HandleKey(unsigned virtualKey) {
  if (virtualKey != VK_SPACE) return false;
  HWND focus = GetFocus();
  return OnControlKey(focus != nullptr ? GetDlgCtrlID(focus) : 0);
}

bool CQV_BeautyDialog::CheckInitResult(bool ok, int mode, const char* caption, const char* text) {
  if (ok) return true;
  if ((mode & 1) != 0) {
    char message[512];
    std::snprintf(message, sizeof message, "%s%s", caption != nullptr ? caption : "",
                  text != nullptr ? text : "");
    MessageBox(hwnd(), message, "", MB_OK);
  }
  if ((mode & 2) != 0) EndDialog(hwnd(), IDCANCEL);
  return false;
}

LRESULT CQV_BeautyDialog::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if ((flags_ & QVBDLG_FLG_FORWARD_MESSAGES) != 0) {
    CQV_Sender sender(this, 0);
    int64_t result = 0;
    if (NotifyDialogMessage(&sender, &result, msg, wParam, lParam))
      return static_cast<LRESULT>(result);
  }
  return dispatch(msg, wParam, lParam);
}

LRESULT CQV_BeautyDialog::dispatch(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      SetDesignerDialog(hwnd());
      break;
    case WM_DESTROY:
      OnDestroy();
      break;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      return OnCtlColor(msg, wParam, lParam);
    case WM_ERASEBKGND:
      return OnEraseBackground(reinterpret_cast<HDC>(wParam)) ? 1 : 0;
    case WM_LBUTTONDOWN:
      if ((flags_ & QVBDLG_FLG_HANDLE_FOCUS) != 0) SetFocus(hwnd());
      break;
    case WM_MEASUREITEM:
      // Menu entries, also of menus this window tracks, are measured by the
      // owner-drawn menu that holds them.
      if ((flags_ & QVBDLG_FLG_MEASUREPOPUPITEMS) != 0 &&
          CQV_Menu::OnMeasureMenuItem(hwnd(), reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)))
        return 1;
      break;
    case WM_DRAWITEM:
      if (CQV_Menu::OnDrawMenuItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam))) return 1;
      break;
    case WM_NOTIFY: {
      // A tip for a child window: the listeners give its text.
      auto* info = reinterpret_cast<NMTTDISPINFO*>(lParam);
      if (info != nullptr && info->hdr.code == TTN_NEEDTEXT) {
        if ((info->uFlags & TTF_IDISHWND) == 0) return 0;
        CQV_Sender sender(this, 0);
        int64_t result = 0;
        const int id = GetDlgCtrlID(reinterpret_cast<HWND>(info->hdr.idFrom));
        NotifyToolTipNeedText(&sender, id, reinterpret_cast<tagNMHDR*>(&info->hdr), &result);
        return static_cast<LRESULT>(result);
      }
      break;
    }
    case WM_MOUSEWHEEL:
      if ((flags_ & QVBDLG_FLG_MOUSE_REFLECT) != 0) {
        const Point screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const short delta = static_cast<short>(HIWORD(wParam));
        if (HWND under = WindowFromPoint(screen))
          SendMessage(under, WM_QVFORWARDED_WHEEL, static_cast<WPARAM>(static_cast<LPARAM>(delta)),
                      0);
        return 1;
      }
      break;
    case WM_NCPAINT:
      if ((flags_ & QVBDLG_FLG_NO_NONCLIENT) != 0) return 0;
      break;
    case WM_NCHITTEST:
      return HitTest(Point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_NCLBUTTONDOWN: {
      // Without its frame styles the window is sized through its own
      // borders; the layer's own handling sizes only thick frames.
      const int hit = static_cast<int>(wParam);
      if (hit >= HTLEFT && hit <= HTBOTTOMRIGHT && (windowStyle(hwnd()) & WS_THICKFRAME) == 0 &&
          (windowStyle(hwnd()) & WS_CHILD) == 0 && IsResizable()) {
        SendMessage(hwnd(), WM_SYSCOMMAND, SC_SIZE | static_cast<WPARAM>(hit - HTLEFT + 1), lParam);
        return 0;
      }
      break;
    }
    case WM_SIZE: {
      const LRESULT r = DialogBehavior::windowProc(msg, wParam, lParam);
      if (UpdateAfterResize(static_cast<unsigned>(wParam), LOWORD(lParam), HIWORD(lParam)))
        InvalidateRect(hwnd(), nullptr, true);
      return r;
    }
    case WM_ACTIVATE: {
      const LRESULT r = DialogBehavior::windowProc(msg, wParam, lParam);
      OnActivate(LOWORD(wParam));
      CQV_Sender sender(this, 0);
      NotifyDialogActivated(&sender, this, LOWORD(wParam), reinterpret_cast<HWND>(lParam),
                            HIWORD(wParam) != 0);
      return r;
    }
    case WM_MOVE: {
      const LRESULT r = DialogBehavior::windowProc(msg, wParam, lParam);
      MoveDecorationWindow(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      return r;
    }
    case WM_ENABLE: {
      const LRESULT r = DialogBehavior::windowProc(msg, wParam, lParam);
      const bool enabled = wParam != 0;
      if (IsDarkeningEnabled())
        ShowDarkening(!enabled);
      else if (enabled)
        ShowDarkening(false);
      return r;
    }
    case WM_GETMINMAXINFO:
      OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam));
      break;
    case WM_SETTEXT: {
      const LRESULT r = DialogBehavior::windowProc(msg, wParam, lParam);
      DrawCaptionText(nullptr);
      CQV_Sender sender(this, 0);
      NotifyDialogTextChanged(&sender, this);
      return r;
    }
    case WM_COMMANDHELP:
      if (!helpEnabled_) return 0;
      break;
    default:
      break;
  }
  return DialogBehavior::windowProc(msg, wParam, lParam);
}

LRESULT CQV_BeautyDialog::OnCtlColor(UINT msg, WPARAM wParam, LPARAM lParam) {
  if ((flags_ & QVBDLG_FLG_CUSTOMBKGND) != 0 && brush_ != nullptr) {
    if (HDC dc = reinterpret_cast<HDC>(wParam)) dc->setBkColor(backgroundColor_);
    return reinterpret_cast<LRESULT>(brush_.get());
  }
  return DialogBehavior::windowProc(msg, wParam, lParam);
}

void CQV_BeautyDialog::releaseSurfaces() {
  nonClientRect_ = {};
  nonClientRegionSet_ = false;
  brush_.reset();
  backgroundCache_.reset();
}

void CQV_BeautyDialog::OnDestroy() {
  // A veil left shown would darken the screen where the dialog was.
  HideDecorationWindow();
  ReleaseLayout();
  releaseSurfaces();
  deleteOwnedObjects();
  DestroyCaptionButtons();
}

bool CQV_BeautyDialog::UpdateAfterResize(unsigned type, int width, int height) {
  (void)type;
  bool result = (flags_ & QVBDLG_FLG_GENERICDRAWING) != 0;
  bool rebuilt = false;
  if ((flags_ & QVBDLG_FLG_CACHE_BACKGROUND) != 0 && IsWindow(hwnd())) {
    HDC dc = GetWindowDC(hwnd());
    plat::Rect client;
    GetClientRect(hwnd(), &client);
    rebuilt = RebuildBackgroundCache(dc, &client, false);
    ReleaseDC(hwnd(), dc);
  }
  if ((flags_ & QVBDLG_FLG_USE_CONTROL_BLITTING) != 0 && IsWindow(hwnd())) {
    renderCache_.SetSize(CQVSize<int>{width, height});
    HDC dc = GetWindowDC(hwnd());
    renderCache_.BeginDraw(dc);
    if (HDC mem = renderCache_.GetDC()) {
      const plat::Rect all{0, 0, width, height};
      if (rebuilt)
        BlitBackgroundCache(mem, &all);
      else
        PaintBackground(mem, &all);
    }
    renderCache_.EndDraw();
    ReleaseDC(hwnd(), dc);
    // The controls are drawn into the new picture on the next erase.
    cacheDirty_ |= 1;
  }
  if (regionPicture_ != nullptr || (cornerWidth_ != 0 && cornerHeight_ != 0) ||
      !regionPoints_.empty())
    UpdateWindowShape();
  if ((flags_ & QVBDLG_FLG_NO_NONCLIENT) != 0) UpdateNonClientRegion();
  CopyOwnerRegion(hwnd());
  SizeDecorationWindow(width, height);
  PositionCaptionButtons();
  if (CQVLayoutManager* layout = GetLayoutManager();
      layout != nullptr && layout->GetManagedWindow() != nullptr) {
    ApplyLayout(width, height);
    result = true;
  }
  return result;
}
