// A gallery dialog for a person to look at: every kind and state of the
// universal button with the skin's pictures (push, checked status,
// disabled, hovered, focused, radio group, colour chip with marker, glass
// face with per-pixel alpha, marker picture) and the static looks (grey
// default, user background, sliced band, embossed, truncated, multi-line,
// icon). Saved as ririd_unibutton_gallery.png in the build folder.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "RIRIDLibraries/ririd/Source/CQV_SimpleControl.h"
#include "RIRIDLibraries/ririd/Source/CQV_StaticGUIBase.h"
#include "RIRIDLibraries/ririd/Source/CQV_UniButton.h"
#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/gdi/Icon.h"
#include "platform/ui/wnd/Dialog.h"

using namespace plat;

namespace {

const std::string kSkin = std::string(CORVADYNE_TEST_RESOURCE_DIR) + "/bitmaps/ririd.4.0/";

constexpr ColorRef kSurface = RGB(43, 48, 56), kText = RGB(226, 230, 236),
                   kAccent = RGB(240, 160, 48), kAccentLight = RGB(255, 214, 140);

// The static control as the gallery needs it: a simple control that paints
// its static look through a render cache.
class GalleryStatic : public CQV_SimpleControl {
 public:
  LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
    if (msg != WM_PAINT) return CQV_SimpleControl::windowProc(msg, w, l);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd(), &ps);
    plat::Rect c;
    GetClientRect(hwnd(), &c);
    rc.SetSize(GetSize());
    rc.BeginDraw(dc);
    look.Invalidate(this);
    look.DrawNormal(&rc, this);
    rc.EndDraw();
    rc.Draw(dc, &c, 0);
    EndPaint(hwnd(), &ps);
    return 0;
  }
  CQV_StaticGUIBase look;
  CQVControlRC rc;
};

class GalleryDialog : public DialogBehavior {
 public:
  LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
    if (msg == WM_ERASEBKGND) {
      Rect c;
      GetClientRect(hwnd(), &c);
      reinterpret_cast<HDC>(w)->fillSolidRect(c, kSurface);
      return 1;
    }
    return DialogBehavior::windowProc(msg, w, l);
  }
};

LogFont uiFont(int height, int weight) {
  LogFont f{};
  f.lfHeight = -height;
  f.lfWeight = weight;
  std::strncpy(f.lfFaceName, "Arial", sizeof f.lfFaceName - 1);
  return f;
}

}  // namespace

TEST(UniButtonGallery, EveryButtonKindAndStaticLookInOneDialog) {
  CQV_DIB standard, second, pressed, disabled, over, marker, glass, band;
  for (auto [dib, name] :
       std::vector<std::pair<CQV_DIB*, const char*>>{{&standard, "buttons/button_standard.bmp"},
                                                     {&second, "buttons/button_second.bmp"},
                                                     {&pressed, "buttons/button_pressed.bmp"},
                                                     {&disabled, "buttons/button_disabled.bmp"},
                                                     {&over, "buttons/button_over.bmp"},
                                                     {&marker, "buttons/button_marker.bmp"},
                                                     {&glass, "buttons/button_glass.png"},
                                                     {&band, "statics/static_band.bmp"}})
    ASSERT_TRUE(dib->LoadFromFile((kSkin + name).c_str())) << name;
  ASSERT_TRUE(glass.HasAlpha());

  GalleryDialog dlg;
  DialogTemplate t;
  t.style = WS_POPUP | WS_VISIBLE;
  t.rect = {0, 0, 10, 10};
  HWND d = CreateDialogIndirect(t, nullptr, &dlg);
  ASSERT_NE(d, nullptr);
  SetWindowPos(d, nullptr, 0, 0, 560, 236, SWP_NOMOVE | SWP_NOZORDER);

  std::vector<std::unique_ptr<CQV_UniButton>> buttons;
  const Rect face{0, 0, 96, 28};
  auto button = [&](const char* text, int x, int y, uint32_t flags, const CQV_DIB* look,
                    uint32_t options = 0) {
    auto b = std::make_unique<CQV_UniButton>();
    tagSQVCFGUniButton rec;
    InitButtonTemplateRecord(&rec);
    rec.options = QVB_OPT_CREATE | QVB_OPT_INIT | QVB_OPT_SETFONT | QVB_OPT_TEXTCOLOR |
                  QVB_OPT_SETDISABLED | QVB_OPT_MOUSEOVERSTATE | options;
    rec.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
    rec.position = Rect{x, y, x + 96, y + 28};
    rec.flags = flags;
    std::strncpy(rec.text, text, sizeof rec.text - 1);
    rec.standardDib = const_cast<CQV_DIB*>(look);
    rec.pressedDib = look == &glass ? &glass : &pressed;
    rec.placement = face;
    rec.disabledStateDib = &disabled;
    rec.disabledStatePlacement = face;
    rec.hiliteDib = look == &glass ? &glass : &over;
    rec.hilitePlacement = face;
    rec.font = uiFont(12, 600);
    rec.textColor = kText;
    rec.pressedColor = kAccentLight;
    rec.mouseOverColor = RGB(255, 255, 255);
    rec.hiliteColor = kAccentLight;
    rec.disabledColor = RGB(110, 116, 126);
    rec.backgroundColor = kSurface;
    EXPECT_TRUE(b->Setup(d, 300 + static_cast<unsigned>(buttons.size()), &rec)) << text;
    buttons.push_back(std::move(b));
    return buttons.back().get();
  };

  // Row 1: push, checked status, disabled, hovered, focused.
  CQV_UniButton* play = button("Play", 12, 12, 0, &standard);
  CQV_UniButton* record = button("Record", 120, 12, QVB_STATUS, &standard);
  record->SetCheck(true, true);
  CQV_UniButton* loop = button("Loop", 228, 12, 0, &standard);
  EnableWindow(loop->hwnd(), false);
  CQV_UniButton* hover = button("Hover", 336, 12, 0, &standard);
  Point inside{20, 10};
  ClientToScreen(hover->hwnd(), &inside);
  SetCursorPos(inside.x, inside.y);
  SendMessage(hover->hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(20, 10));
  CQV_UniButton* focus = button("Focus", 444, 12, 0, &standard);
  focus->SetBorderStyle(QVB_BST_DEFAULT, 3, 3, 3, 3, 2, 6, 4, 0, static_cast<int>(kAccent));
  SetFocus(focus->hwnd());

  // Row 2: a radio group on the second face, a colour chip, glass, marker.
  CQV_UniButton* mono = button("Mono", 12, 56, QVB_RADIO | QVB_STATUS, &second);
  CQV_UniButton* stereo = button("Stereo", 120, 56, QVB_RADIO | QVB_STATUS, &second);
  button("Surround", 228, 56, QVB_RADIO | QVB_STATUS, &second);
  ModifyStyle(mono->hwnd(), 0, WS_GROUP);
  stereo->Click();
  CQV_UniButton* chip = button("Colour", 336, 56, QVB_COLORBUTTON | QVB_TEXT_LEFT, &standard);
  chip->SetTextOffset(22, 0, 0, 0);
  chip->SetMarker(RGB(70, 130, 200), 66, 7, 8, 7, QVB_MST_MARGINS | QVB_MST_BORDER);
  CQV_UniButton* glassy = button("Glass", 444, 56, 0, &glass);
  CQV_UniButton* lamp = button("", 12, 92, 0, &standard);
  const Rect lampPart{0, 0, 10, 6};
  EXPECT_TRUE(lamp->SetPicture(QVB_DIB_MARKER, &marker, &lampPart));
  lamp->SetMarker(0, 1, 1, 0, 0, QVB_MST_CENTERED);
  EXPECT_EQ(record->GetCheck(), 1);
  EXPECT_EQ(stereo->GetCheck(), 1);
  EXPECT_EQ(mono->GetCheck(), 0);

  // Row 3: the static looks.
  std::vector<std::unique_ptr<GalleryStatic>> statics;
  auto label = [&](const char* text, Rect r, uint32_t flags) {
    auto s = std::make_unique<GalleryStatic>();
    EXPECT_TRUE(s->Create(WS_CHILD | WS_VISIBLE, r, d, 400 + static_cast<int>(statics.size())));
    s->TextProperty.Set(text);
    s->SetValueA(flags);
    s->look.TextFormat.Set(0xFFFFFFFFu);
    auto font = QVLogFontPtr(new LogFont(uiFont(12, 400)));
    s->look.FontNormal.Set(font);
    statics.push_back(std::move(s));
    return &statics.back()->look;
  };
  label("Plain label", {120, 96, 220, 116}, 0);
  CQV_StaticGUIBase* level =
      label("Level  -6.0 dB", {228, 96, 328, 116}, QVS_USER_BACKGRND | QVS_TEXTALIGN_LEFT);
  level->BackgroundColor.Set({28, 31, 37, 255});
  level->TextColor.Set({255, 214, 140, 255});
  level->TextOffset.Set({6, 0, 0, 0});
  CQV_StaticGUIBase* sliced = label("Sliced band", {336, 96, 540, 118}, QVS_GENERIC_GRAPHICS);
  sliced->TextColor.Set({226, 230, 236, 255});
  {
    auto* bg = new CQV_DIB;
    const Rect all{0, 0, band.GetWidth(), band.GetAbsHeight()};
    ASSERT_TRUE(sliced->GenerateBackground(bg, &band, all, statics.back().get()));
    sliced->BackgroundDIB.Set(QVDIBPtr(bg));
    sliced->GenericOptions.Set(QVGenericOptionsPtr(new tagsRIRIDGenericOptions()));
  }
  CQV_StaticGUIBase* emboss =
      label("Embossed", {12, 136, 112, 156}, QVS_USER_BACKGRND | QVS_3DTEXT);
  emboss->BackgroundColor.Set({160, 166, 176, 255});
  emboss->TextColor.Set({60, 64, 72, 255});
  CQV_StaticGUIBase* cut = label("A label far too long for its place", {120, 136, 220, 156},
                                 QVS_USER_BACKGRND | QVS_TRUNCATE_STRING | QVS_TEXTALIGN_LEFT);
  cut->BackgroundColor.Set({28, 31, 37, 255});
  cut->TextColor.Set({226, 230, 236, 255});
  CQV_StaticGUIBase* multi = label("Multi-line text breaks between words", {228, 124, 328, 172},
                                   QVS_USER_BACKGRND | QVS_MULTILINE);
  multi->BackgroundColor.Set({28, 31, 37, 255});
  multi->TextColor.Set({226, 230, 236, 255});
  CQV_StaticGUIBase* info = label("", {336, 128, 376, 168}, QVS_USER_BACKGRND);
  info->BackgroundColor.Set({43, 48, 56, 255});
  info->Icon.Set(LoadIcon(nullptr, IDI_INFORMATION));
  statics.back()->SetValueC(SS_CENTERIMAGE);
  CQV_StaticGUIBase* warn = label("", {384, 128, 424, 168}, QVS_USER_BACKGRND);
  warn->BackgroundColor.Set({43, 48, 56, 255});
  warn->Icon.Set(LoadIcon(nullptr, IDI_WARNING));
  statics.back()->SetValueC(SS_CENTERIMAGE);

  RedrawWindow(d, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  pumpMessages();
  auto shot = composeWindow(d);
  ASSERT_NE(shot, nullptr);
  EXPECT_TRUE(saveWindowPng(d, "ririd_unibutton_gallery.png"));

  // The states show their own pictures: the checked status button's face
  // is the pressed one, the hovered one the mouse-over face.
  auto at = [&](CQV_UniButton* b, int x, int y) {
    HDC dc = GetDC(b->hwnd());
    const ColorRef c = GetPixel(dc, x, y);
    ReleaseDC(b->hwnd(), dc);
    return c;
  };
  EXPECT_EQ(at(record, 48, 4), pressed.GetPixelAt({48, 4}));
  EXPECT_EQ(at(play, 48, 4), standard.GetPixelAt({48, 4}));
  EXPECT_EQ(at(hover, 48, 4), over.GetPixelAt({48, 4}));
  EXPECT_NE(at(glassy, 48, 4), RGB(0, 0, 0));
  DestroyWindow(d);
  resetWindowSystemForTesting();
}
