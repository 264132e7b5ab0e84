// A small frame animation: a strip of equally wide frames in one picture,
// played frame by frame on a window timer (id 6238) of the owning control
// and drawn with magenta as the transparent colour inside a margin of the
// control's client area. CQVAnimatedIconControl is the control's mixin: it
// owns the icon, makes it on first use and gives it the control's window.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "RIRIDLibraries/ririd/Source/CQV_DIB.h"
#include "platform/ui/wnd/Window.h"

class CQVAnimatedIconControl;

struct QVIconAnimation {
  uint32_t first = 0;
  uint32_t last = 0;
  uint32_t loopLimit = 0;  // wraps before playback stops; 0: endless
  uint32_t noWrap = 0;
  uint32_t interval = 30;  // ms per frame
};

constexpr unsigned kIconTimerId = 6238;

class IQVAnimatedIcon {
 public:
  virtual ~IQVAnimatedIcon() = default;
  virtual bool Load(const CQV_DIBBase* source, const plat::Rect* sourceRect, unsigned frames) = 0;
  virtual CQV_DIB* GetDIB() = 0;
  virtual unsigned GetFrameCount() const = 0;
  virtual plat::Rect SetMargins(plat::Rect margins) = 0;
  virtual plat::Rect GetMargins() const = 0;
  virtual unsigned SetFrame(unsigned frame) = 0;
  virtual unsigned GetFrame() const = 0;
  virtual void Draw(plat::HDC dc) = 0;
  virtual unsigned GetTimerId() const = 0;
  virtual bool SetAnimation(const QVIconAnimation* animation) = 0;
  virtual unsigned Start() = 0;
  virtual void Stop(bool rewind) = 0;
  virtual void OnTimer() = 0;
};

class CQVAnimatedIcon : public IQVAnimatedIcon {
 public:
  explicit CQVAnimatedIcon(CQVAnimatedIconControl* control) : control_(control) {}

  bool Load(const CQV_DIBBase* source, const plat::Rect* sourceRect, unsigned frames) override;
  CQV_DIB* GetDIB() override { return strip_.get(); }
  unsigned GetFrameCount() const override { return frames_; }
  plat::Rect SetMargins(plat::Rect margins) override;
  plat::Rect GetMargins() const override { return margins_; }
  unsigned SetFrame(unsigned frame) override;
  unsigned GetFrame() const override { return frame_; }
  void Draw(plat::HDC dc) override;
  unsigned GetTimerId() const override { return timerId_; }
  bool SetAnimation(const QVIconAnimation* animation) override;
  unsigned Start() override;
  void Stop(bool rewind) override;
  void OnTimer() override;

  const QVIconAnimation& GetAnimation() const { return settings_; }

 private:
  CQVAnimatedIconControl* control_;
  std::unique_ptr<CQV_DIB> strip_;
  plat::Rect margins_;
  unsigned frames_ = 0;
  unsigned frame_ = 0;
  unsigned wraps_ = 0;
  QVIconAnimation settings_;
  unsigned timerId_ = 0;
};

class IQVAnimatedIconControl {
 public:
  virtual ~IQVAnimatedIconControl() = default;
  virtual bool LoadIcon(const CQV_DIBBase* source, const plat::Rect* sourceRect,
                        unsigned frames) = 0;
  virtual CQV_DIB* GetIconDIB() = 0;
  virtual unsigned GetIconFrameCount() = 0;
  virtual plat::Rect SetIconMargins(plat::Rect margins) = 0;
  virtual plat::Rect GetIconMargins() = 0;
  virtual unsigned SetIconFrame(unsigned frame) = 0;
  virtual unsigned GetIconFrame() = 0;
  virtual bool GetIconRect(plat::Rect* out) = 0;
  virtual bool InvalidateIcon() = 0;
  virtual unsigned StartTimer(unsigned id, unsigned ms) = 0;
  virtual void StopTimer(unsigned id) = 0;
  virtual bool SetIconAnimation(const QVIconAnimation* animation) = 0;
  virtual unsigned StartIconAnimation() = 0;
  virtual void StopIconAnimation(bool rewind) = 0;
  virtual IQVAnimatedIcon* CreateIcon() = 0;
};

// The control must also be a window object (plat::WindowBehavior).
class CQVAnimatedIconControl : public IQVAnimatedIconControl {
 public:
  ~CQVAnimatedIconControl() override = default;

  bool LoadIcon(const CQV_DIBBase* source, const plat::Rect* sourceRect, unsigned frames) override;
  CQV_DIB* GetIconDIB() override;
  unsigned GetIconFrameCount() override;
  plat::Rect SetIconMargins(plat::Rect margins) override;
  plat::Rect GetIconMargins() override;
  unsigned SetIconFrame(unsigned frame) override;
  unsigned GetIconFrame() override;
  bool GetIconRect(plat::Rect* out) override;
  bool InvalidateIcon() override;
  unsigned StartTimer(unsigned id, unsigned ms) override;
  void StopTimer(unsigned id) override;
  bool SetIconAnimation(const QVIconAnimation* animation) override;
  unsigned StartIconAnimation() override;
  void StopIconAnimation(bool rewind) override;
  IQVAnimatedIcon* CreateIcon() override { return new CQVAnimatedIcon(this); }

  void DrawIcon(plat::HDC dc);
  void OnIconTimer(unsigned id);
  IQVAnimatedIcon* GetIcon() const { return icon_.get(); }

 private:
  IQVAnimatedIcon* icon();
  plat::HWND window();

  std::unique_ptr<IQVAnimatedIcon> icon_;
};
