// The GUI library's skinned dialog. A dialog behaviour that can substitute
// the dialog font, paint its own background (colour, picture, nine-part
// drawing, a background cache, a render cache through which its controls
// are composed), draw its caption with a bitmap font, drop or cut off its
// frame and answer the hit test itself (caption bar and resize borders),
// take a shaped window region (picture, rounded corners, polygon) and carry
// skinned caption buttons. Its designer base knows its controls by name.
//
// Life cycle: constructor → Init (with font flags bit 0 the template is
// rebuilt with the library's dialog font) → DoModal or Create builds the
// window from the substituted template → onInitDialog frees it again (and
// with bit 1 re-lays out the controls) → SetDialogStyle / ApplyDialogOptions
// set the look → WM_SIZE and WM_ERASEBKGND paint it.
//
// Files: CQV_BeautyDialog.cpp (life cycle, flags, keys, messages),
// CQV_BeautyDialogFrame.cpp (frame, non-client region, caption buttons, hit
// test), CQV_BeautyDialogBackground.cpp (background, caption, shapes).
//
// Its last base, CQV_DarkenWndProvider, lays a fading veil over the dialog
// while it is disabled (QVBDLG_FLG_CREATE_DECORATIONWINDOW makes the veil).
// Owner-drawn menu entries are measured (QVBDLG_FLG_MEASUREPOPUPITEMS) and
// drawn by their CQV_Menu; tool tips are answered through the listeners.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "RIRIDLibraries/ririd/Source/CQVControlRC.h"
#include "RIRIDLibraries/ririd/Source/CQVDCLayer.h"
#include "RIRIDLibraries/ririd/Source/CQVGUIUtils.h"
#include "RIRIDLibraries/ririd/Source/CQVLibraryDefaults.h"
#include "RIRIDLibraries/ririd/Source/CQVMemoryRCDrawingManager.h"
#include "RIRIDLibraries/ririd/Source/CQVTexFontMapper.h"
#include "RIRIDLibraries/ririd/Source/CQV_BeautyDialogDesigner.h"
#include "RIRIDLibraries/ririd/Source/CQV_ControlBase.h"
#include "RIRIDLibraries/ririd/Source/CQV_DarkenWndProvider.h"
#include "RIRIDLibraries/ririd/Source/CQV_UniButton.h"
#include "RIRIDLibraries/ririd/Source/tagsQVDialogTemplate.h"
#include "platform/ui/gdi/GdiObjects.h"
#include "platform/ui/wnd/Dialog.h"

constexpr uint32_t QVBDLG_FLG_NONE = 0x0, QVBDLG_FLG_CUSTOMBKGND = 0x2,
                   QVBDLG_FLG_HANDLE_KEYS = 0x8, QVBDLG_FLG_HANDLE_FOCUS = 0x10,
                   QVBDLG_FLG_MOUSE_REFLECT = 0x20, QVBDLG_FLG_NO_NONCLIENT = 0x40,
                   QVBDLG_FLG_CLOSE_BUTTON = 0x80, QVBDLG_FLG_MAXIMIZE_BUTTON = 0x100,
                   QVBDLG_FLG_RESTORE_BUTTON = 0x200, QVBDLG_FLG_MINIMIZE_BUTTON = 0x400,
                   QVBDLG_FLG_NO_DRAGNDROP = 0x800, QVBDLG_FLG_SOLIDERASEBKGND = 0x1000,
                   QVBDLG_FLG_GENERICDRAWING = 0x2000, QVBDLG_FLG_NO_DLGFRAME = 0x8000,
                   QVBDLG_FLG_IMITATE_CAPTION = 0x10000, QVBDLG_FLG_CACHE_BACKGROUND = 0x20000,
                   QVBDLG_FLG_DONOTSWALLOWKEYS = 0x80000,
                   QVBDLG_FLG_BACKBUFFERERASEBKGND = 0x100000, QVBDLG_FLG_DRAGNDROP = 0x200000,
                   QVBDLG_FLG_MEASUREPOPUPITEMS = 0x400000,
                   QVBDLG_FLG_USE_CONTROL_BLITTING = 0x800000,
                   QVBDLG_FLG_FORWARD_MESSAGES = 0x1000000,
                   QVBDLG_FLG_CREATE_DECORATIONWINDOW = 0x2000000;
constexpr uint32_t QVBDLG_FLG_ALL_MENU_BUTTONS = 0x780, QVBDLG_CORDEFAULT_FLAGS = 0x3A,
                   QVBDLG_MEDEDEFAULT_FLAGS = 0x2A, QVBDLG_DEFAULT_FLAGS = 0;
constexpr uint32_t QVBDLG_CFM_NONE = 0, QVBDLG_CFM_USECONTROLTEXT = 0,
                   QVBDLG_CFM_USEDIALOGTEXT = 0x1, QVBDLG_CFM_ERASECTRLBKGND = 0x2,
                   QVBDLG_CFM_SETBACKGROUND = 0x4;
// Font flags of the constructor.
constexpr uint32_t QVBDLG_FONT_SUBSTITUTE = 0x1, QVBDLG_FONT_RELAYOUT = 0x2;
// The shape picture's key colour and its tolerance in each of R, G and B.
constexpr plat::ColorRef QVBDLG_REGION_KEY = 0xFF00FF, QVBDLG_REGION_TOLERANCE = 0x141414;

class CQV_BeautyDialog : public plat::DialogBehavior,
                         public CQV_UniButtonListener,
                         public CQV_ControlBase,
                         public CQV_BeautyDialogDesigner,
                         public CQV_BeautyDialogDesignerMode,
                         public CQVMemoryRCDrawingHandler,
                         public CQV_DarkenWndProvider {
 public:
  CQV_BeautyDialog();
  CQV_BeautyDialog(unsigned templateId, plat::HWND parent, uint32_t fontFlags);
  ~CQV_BeautyDialog() override;

  // --- life cycle (CQV_BeautyDialog.cpp) ---
  void Init(unsigned templateId, plat::HWND parent, uint32_t fontFlags);
  // Modeless; false when the window cannot be made.
  bool Create(unsigned templateId, plat::HWND parent);
  // Modal; the dialog's result, -1 when it cannot be made.
  int DoModal();
  bool BuildSubstitutedTemplate();
  void FreeSubstitutedTemplate();
  bool IsTemplateSubstituted() const { return memTemplate_ != nullptr; }
  // The in-memory template while substituted (null otherwise).
  const plat::DialogTemplate* GetSubstitutedTemplate() const { return memTemplate_.get(); }
  bool onInitDialog() override;

  // --- style, flags and options ---
  bool SetDialogStyle(uint32_t flags, plat::ColorRef background, const CQV_DIBBase* picture,
                      const plat::Rect* pictureRect);
  bool ApplyDialogOptions(const tagsQVDialogTemplate* options);
  uint32_t ModifyFlags(uint32_t mask, bool clear);
  uint32_t GetFlags() const { return flags_; }
  plat::ColorRef SetBackgroundColor(plat::ColorRef colour);
  plat::ColorRef GetBackgroundColor() const { return backgroundColor_; }
  plat::HBRUSH GetBackgroundBrush() const { return brush_.get(); }
  bool AddOwnedObject(plat::WindowBehavior* object);
  size_t GetOwnedObjectCount() const { return owned_.size(); }
  void EnableHelp(bool on) { helpEnabled_ = on; }
  bool HadCaption() const { return hadCaption_; }
  bool HadFrame() const { return hadFrame_; }

  // --- keys and messages ---
  bool preTranslateMessage(plat::MSG* msg) override;
  virtual bool HandleKey(unsigned virtualKey);
  virtual bool OnControlKey(int controlId) { return (void)controlId, false; }
  plat::LRESULT windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override;
  virtual bool CheckInitResult(bool ok, int mode, const char* caption, const char* text);
  bool UpdateAfterResize(unsigned type, int width, int height);

  // --- frame (CQV_BeautyDialogFrame.cpp) ---
  void RemoveFrame();
  plat::DWORD GetFrameStyle(bool extended) const;
  void UpdateNonClientRegion();
  bool MoveWindowClient(plat::HWND insertAfter, int x, int y, int width, int height,
                        unsigned flags);
  void GetWindowRectClient(plat::Rect* out) const;
  virtual bool IsResizable() const;
  bool SetCaptionBarHeight(int height);
  int GetCaptionBarHeight() const { return captionBarHeight_; }
  void SetResizeBorders(int left, int top, int right, int bottom);
  void CreateCaptionButtons();
  void DestroyCaptionButtons();
  void PositionCaptionButtons();
  void SetCaptionButtonOffset(plat::Point offset) { buttonOffset_ = offset; }
  plat::Point GetCaptionButtonOffset() const { return buttonOffset_; }
  bool GetCaptionButton(uint32_t which, CQV_UniButton** button, int* id) const;
  void OnCaptionButtonClick(CQV_Sender* sender, unsigned keys, const plat::Point* point);
  void OnButtonClicked(CQV_Sender* sender, unsigned keys, const plat::Point* point) override {
    OnCaptionButtonClick(sender, keys, point);
  }
  plat::LRESULT HitTest(plat::Point screen);
  const plat::Rect& GetNonClientMargins() const { return margins_; }

  // --- background, caption and shape (CQV_BeautyDialogBackground.cpp) ---
  virtual void DrawBackground(plat::HDC dc, const plat::Rect* rect, const plat::Rect* source,
                              const plat::Rect* destination, bool drawCaption);
  bool PaintBackground(plat::HDC dc, const plat::Rect* rect);
  bool RebuildBackgroundCache(plat::HDC dc, const plat::Rect* rect, bool copy);
  bool BlitBackgroundCache(plat::HDC dc, const plat::Rect* rect);
  virtual void PaintWithRenderCache(plat::HDC dc, const plat::Rect* rect, const plat::Rect* clip);
  bool IsRenderCacheEnabled() override;
  void InvalidateCache(const plat::Rect* rect) override;
  void InvalidateCacheAll() override;
  void CopyBackground(plat::HDC target, const plat::Rect* rect) override;
  bool IsRenderCacheDirty() const { return (cacheDirty_ & 1) != 0; }
  CQVControlRC& GetRenderCache() { return renderCache_; }
  bool HasBackgroundCache() const { return backgroundCache_ != nullptr; }
  bool SetBackgroundPicture(const CQV_DIBBase* source, const plat::Rect* rect);
  const CQV_DIB* GetBackgroundPicture() const { return backgroundPicture_.get(); }
  bool SetCaptionFont(const tagsQVCaptionTemplate* caption);
  CQVTexFontMapper* GetCaptionFontMapper() const { return captionMapper_.get(); }
  virtual int DrawCaptionText(plat::HDC dc);
  bool SetRegionPicture(const CQV_DIBBase* source, const tagsRIRIDGenericOptions* options);
  bool SetRegionCorners(int width, int height);
  bool SetRegionPoints(const std::vector<CQVRegionPoint>& points);
  void UpdateWindowShape();
  const plat::Region& GetWindowShape() const { return shape_; }
  tagsRIRIDGenericOptions& GenericOptions() { return generic_; }
  bool OnEraseBackground(plat::HDC dc);

  // The window of the control interface and the designer's lookup by name.
  plat::HWND GetControlWindow() const override { return hwnd(); }
  using CQV_BeautyDialogDesigner::GetControlWindow;

 protected:
  plat::HWND GetDesignerDialog() const override { return hwnd(); }
  plat::LRESULT dispatch(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam);
  void OnDestroy();
  void OnActivate(unsigned state);
  void OnGetMinMaxInfo(plat::MINMAXINFO* info);
  plat::LRESULT OnCtlColor(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam);

 private:
  void setDefaults();
  void deleteOwnedObjects();
  void releaseSurfaces();

  // Constructor values.
  unsigned templateId_ = 0;
  plat::HWND parent_ = nullptr;
  uint32_t fontFlags_ = 0;
  bool templateNamed_ = false;  // the template comes from the registry by id

  uint32_t flags_ = 0;
  bool frameSaved_ = false;
  plat::DWORD savedStyle_ = 0, savedExStyle_ = 0;
  std::vector<plat::WindowBehavior*> owned_;
  std::unique_ptr<plat::Brush> brush_;
  plat::ColorRef backgroundColor_ = 0xFFFFFFFF;
  std::unique_ptr<CQV_DIB> backgroundPicture_;
  plat::Rect backgroundSource_{};
  bool nonClientRegionSet_ = false;
  plat::Rect nonClientRect_{};
  plat::Rect margins_{};  // left, top, right, bottom
  plat::Region shape_;
  std::unique_ptr<CQV_DIB> regionPicture_;
  tagsRIRIDGenericOptions regionOptions_;
  int cornerWidth_ = 0, cornerHeight_ = 0;
  std::vector<CQVRegionPoint> regionPoints_;
  int captionBarHeight_ = 19;
  plat::Rect borders_{3, 3, 3, 3};
  bool hadCaption_ = true;
  bool hadFrame_ = true;
  // Faces of the caption buttons (standard and pressed of close, maximise,
  // restore, minimise), drawn to the dialog's colours; the buttons keep
  // pointers to them.
  CQV_DIB buttonFaces_[8];
  std::unique_ptr<CQV_UniButton> closeButton_, maximizeButton_, restoreButton_, minimizeButton_;
  plat::Point buttonOffset_{};
  tagsQVCaptionTemplate caption_;
  std::unique_ptr<CQVTexFontMapper> captionMapper_;
  tagsRIRIDGenericOptions generic_;
  bool helpEnabled_ = true;
  std::unique_ptr<CQVDCLayer> backgroundCache_;
  CQVControlRC renderCache_;
  uint32_t cacheDirty_ = 1;
  // Set only while substituted.
  std::unique_ptr<plat::DialogTemplate> memTemplate_;
};
