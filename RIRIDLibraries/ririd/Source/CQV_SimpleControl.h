// The common base of the library's self-drawn controls: a behaviour on a
// "Static" window record joined to the control interface. It keeps its own
// copy of the window text, position and size, answers the text messages
// from that copy, tells property-changed listeners when the window moves
// (id 7), resizes (id 8) or gets new text (id 13), keeps bit 0 of the state
// word in step with the enabled state (id 6) and passes keys to its parent.
// It draws nothing itself: derived controls paint through their looks.
//
// A control either creates its window (Create) or adopts a dialog item
// (SubclassDlgItem), which keeps the item's text, position and size.
//
// User-interface thread only.
#pragma once

#include <string>

#include "RIRIDLibraries/ririd/Source/CQV_ControlBase.h"
#include "platform/ui/wnd/Window.h"

class CQV_SimpleControl : public plat::WindowBehavior, public CQV_ControlBase {
 public:
  CQV_SimpleControl();
  ~CQV_SimpleControl() override;

  // Makes the window ("Static", null text) with the derived style.
  bool Create(plat::DWORD style, const plat::Rect& rect, plat::HWND parent, int id);
  // Adopts an existing item of a dialog.
  bool SubclassDlgItem(int id, plat::HWND parent);

  plat::HWND GetControlWindow() const override { return hwnd(); }
  plat::HWND GetParentWindow() const { return parent_; }
  // The window that receives the control's messages (need not be the real
  // parent).
  void SetParentWindow(plat::HWND parent) { parent_ = parent; }

  virtual bool ShowControl(int showCommand);
  virtual void OnReserved(uint32_t) {}
  virtual std::string GetControlText() const { return text_; }
  virtual void SetControlText(std::string text);

  CQVPoint GetPosition() const override { return position_; }
  void SetPosition(CQVPoint p) override;
  CQVSize<int> GetSize() const override { return {client_.width(), client_.height()}; }
  void SetSize(CQVSize<int> s) override;
  EVisibility GetVisibility() const override;
  void SetVisibility(EVisibility v) override;
  std::string GetText() const override { return TextProperty.Get(); }
  void SetText(std::string text) override;

  plat::LRESULT windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override;

  conceptual::Property<CQV_SimpleControl, std::string> TextProperty;

 protected:
  // Reads parent, text and rectangle from the live window.
  void ReadWindowState();

 private:
  void readRect();

  plat::HWND parent_ = nullptr;
  plat::Rect client_;
  CQVPoint position_;
  std::string text_;
  CQV_SimpleControl* owner_ = nullptr;
};

// The dialogs' window-edge alignment (AlignToWindow without extra flags).
bool AlignWindowEdges(plat::HWND window, plat::HWND reference, uint32_t referenceEdges,
                      uint32_t ownEdges, bool resize, const plat::Point* offset);
