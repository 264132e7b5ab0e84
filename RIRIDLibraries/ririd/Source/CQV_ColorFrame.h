// The library's skinned group box and background panel: a child window that
// paints a solid colour, a picture, a thin frame or an etched separator and
// optionally a caption or a text block, behind the controls the dialog places
// on it. It can keep other windows free of its paint (contained siblings
// with QVCOLF_FLG_CLIPPING, and rectangles registered with AddClipWindow),
// and tells listeners of clicks into its caption strip. A look
// (CQV_ColorFrameGUIBase or CQV_ColorFrameExtended) draws into the frame's
// render context. The window is all client area (WM_NCCALCSIZE keeps it).
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "RIRIDLibraries/ririd/Source/CQVControlRC.h"
#include "RIRIDLibraries/ririd/Source/CQV_ColorFrameGUIBase.h"
#include "RIRIDLibraries/ririd/Source/CQV_SimpleControl.h"
#include "RIRIDLibraries/ririd/Source/tagSQVCFGColorFrame.h"

// Option-table names sharing the bits of tagSQVCFGColorFrame.h.
constexpr uint32_t QVCOLF_FLG_NONE = 0, QVCOLF_FLG_RESIZE = 0,
                   QVCOLF_FLG_EXTENDEDDESIGN = QVCOLF_FLG_GRAPHIC,
                   QVCOLF_FLG_CLIPSIBLINGS = QVCOLF_FLG_CLIPPING;
constexpr uint32_t QVCOLF_OPT_INIT = QVCOLF_OPT_SETFLAGS, QVCOLF_OPT_GRAPHIC = QVCOLF_OPT_SETFLAGS,
                   QVCOLF_OPT_PREGENERIC = QVCOLF_OPT_GRAPHICS,
                   QVCOLF_OPT_PREGENERICSTRUCT = QVCOLF_OPT_GENERICOPTIONS,
                   QVCOLF_OPT_CAPTIONWIDTH = QVCOLF_OPT_CAPTIONHEIGHT;

class CQV_ColorFrameListener : public CQV_Listener {
 public:
  virtual void OnCaptionClicked(CQV_Sender* sender) = 0;
};

class CQV_ColorFrameListenerAccu : public CQV_ListenerAccu {};

class CQV_ColorFrame : public CQV_SimpleControl, public CQV_ColorFrameListenerAccu {
 public:
  struct ClipEntry {
    plat::HWND window = nullptr;
    plat::Rect rect{};
    plat::Rect offsets{};
  };

  CQV_ColorFrame();
  ~CQV_ColorFrame() override;

  bool Setup(plat::HWND dialog, unsigned id, const tagSQVCFGColorFrame* record);
  void SetFlags(uint32_t flags, CQV_DIB* source, const plat::Rect& part);
  uint32_t SetOptions(uint32_t flags);
  void SetColor(int index, plat::ColorRef color, bool redraw);
  void SetTransparencyColor(plat::ColorRef color);
  void SetGraphics(const plat::Rect& borders, const plat::Rect& picture);
  void SetGenericOptions(const tagsRIRIDGenericOptions* options);
  CQVRect SetFrameMargins(const plat::Rect& margins);
  CQVRect SetTextOffset(const plat::Rect& offsets);
  uint32_t SetDrawTextFormat(uint32_t format);
  void SetCaptionHeight(int height);
  void SetFont(const plat::LogFont* font, plat::ColorRef color);
  int AddClipWindow(plat::HWND window, const plat::Rect* offsets);
  void CreateLook(uint32_t flags);
  void DestroyLook();

  void SetModified() override;

  // The frame flags (QVCOLF_FLG_*), kept in the option word.
  uint32_t GetOptions() const { return GetValueA(); }
  CQV_ColorFrameGUIBase* GetLook() const { return look_.get(); }
  const std::vector<ClipEntry>& GetClipList() const { return clips_; }

  plat::LRESULT windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override;

 protected:
  virtual void OnCaptionClicked();

 private:
  void paint();

  uint8_t notifying_ = 0;
  std::unique_ptr<CQV_ColorFrameGUIBase> look_;
  CQVControlRC rc_;
  std::vector<ClipEntry> clips_;
};
