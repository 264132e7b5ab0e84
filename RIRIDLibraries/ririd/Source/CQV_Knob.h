// The library's skinned rotary control. It holds an integer position between
// 0 and a maximum, a default and a remembered position; the user turns it by
// dragging (linearly, or around the knob in the rotary mode), by clicks on
// its left or right half, by double-clicks that toggle between the default
// and the remembered position, and by the forwarded wheel (0x4E0). Every
// change goes to the owning dialog as WM_QVKNOB_VALUE (0x9004, posted or sent
// as the table in the source says) and to property-changed listeners as ids
// 18 (position), 19 (default) and 21 (maximum). A look (CQV_KnobGUIBase or
// CQV_KnobGUIExtended) paints into the knob's render context.
//
// The rotary drag puts the cursor on the rim through the window layer's
// SetCursorPos, which records the position where the pointer cannot move
// (offscreen, Wayland).
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "RIRIDLibraries/ririd/Source/CQVControlRC.h"
#include "RIRIDLibraries/ririd/Source/CQVLibraryDefaults.h"
#include "RIRIDLibraries/ririd/Source/CQV_KnobGUIBase.h"
#include "RIRIDLibraries/ririd/Source/CQV_SimpleControl.h"
#include "RIRIDLibraries/ririd/Source/tagSQVCFGKnob.h"

constexpr uint32_t QVK_FLG_NONE = 0, QVK_TRANSPARENT = 0x1, QVK_360DEGREES = 0x2,
                   QVK_MOUSEROTATE = 0x10, QVK_BITMAPSIZE = 0x20, QVK_EXTENDEDDESIGN = 0x40;
constexpr uint32_t QVK_DEFAULT_FLAGS = 0, QVK_CORDEFAULT_FLAGS = 0x10;

constexpr unsigned WM_QVKNOB_VALUE = 0x9004;
// WM_QVFORWARDED_WHEEL (0x4E0) is in CQVLibraryDefaults.h.
constexpr int32_t QVPROP_KNOB_POSITION = 18, QVPROP_KNOB_DEFAULT = 19, QVPROP_KNOB_MAXIMUM = 21;
// State bit of a drag in progress.
constexpr uint32_t QVK_STATE_DRAGGING = 0x8;

class CQV_Knob : public CQV_SimpleControl {
 public:
  CQV_Knob();
  ~CQV_Knob() override;

  bool Setup(plat::HWND dialog, unsigned id, const tagSQVCFGKnob* record);
  void Init(unsigned id, long maximum, long defaultPos, long initial, plat::HWND dialog,
            uint32_t flags);
  void SetPosition(long position, bool force);
  void SetRange(long maximum);
  void SetDefaultValue(long value);
  void Refresh(bool erase);
  void StepBy(int delta);
  void SetImage(int index, CQV_DIB* source, const plat::Rect* part);
  void CreateLook(uint32_t flags);
  void DestroyLook();
  // One drag step to the client point (x, y).
  void DragTo(int x, int y, const plat::Rect& client);

  virtual bool IsMouseRotateEnabled() const;
  virtual long GetPos() const { return position_; }
  virtual void SetPos(long p);
  virtual long GetDefault() const { return default_; }
  virtual void SetDefault(long d);
  virtual long GetSavedPos() const { return saved_; }
  virtual long GetMax() const { return maximum_; }
  virtual void SetMax(long m);

  void SetModified() override;

  // The knob flags (QVK_*), kept in the option word of the control data.
  uint32_t GetOptions() const { return GetValueA(); }
  CQV_KnobGUIBase* GetLook() const { return look_.get(); }
  CQVControlRC& RenderContext() { return rc_; }
  int GetDragPhase() const { return phase_; }

  plat::LRESULT windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override;

  conceptual::Property<CQV_Knob, long> PositionProperty;
  conceptual::Property<CQV_Knob, long> DefaultProperty;
  conceptual::Property<CQV_Knob, long, conceptual::kReadOnly> SavedProperty;
  conceptual::Property<CQV_Knob, long> MaximumProperty;

 private:
  void notify(long value, bool send);
  void onButtonDown(int x, int y);
  void PaintTo(plat::HDC dc);

  plat::HWND notifyWindow_ = nullptr;
  long maximum_ = 0;
  long position_ = 0;
  long default_ = 0;
  long saved_ = 0;
  int lastX_ = 0, lastY_ = 0;
  int phase_ = 0;
  CQV_Knob* owner_ = nullptr;
  std::unique_ptr<CQV_KnobGUIBase> look_;
  CQVControlRC rc_;
};

// The program's knob preset of the window helpers: on the dialog's child
// with the id, when it is a knob, the maximum becomes first, the default
// (its centre) third and the position second. The program passes 200, the
// value, 100. False when the child is missing or no knob.
bool SetKnobValues(plat::HWND dialog, unsigned id, int first, int second, int third);
