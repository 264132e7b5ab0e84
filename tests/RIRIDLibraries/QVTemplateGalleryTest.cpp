// The fixture skin's templates drawn in a window as their records cut them:
// the dialog background by its generic options, then one tile per control
// template showing the state picture of its current state. A click on a
// tile shows its next state; a resize redraws the background. The window is
// saved as ririd_template_gallery*.png in the build folder.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RIRIDLibraries/ririd/Source/CQVControlTemplateCacheEntry.h"
#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/gdi/Gdi.h"
#include "platform/ui/wnd/Window.h"
#include "tests/RIRIDLibraries/TemplateFixture.h"

using namespace plat;
using templatefixture::FixtureSkin;

namespace {

// One control of the gallery: where it stands and, per state, the picture
// and the part of it that the record names.
struct Tile {
  const char* name;
  Point at;
  std::vector<std::pair<CQV_DIB*, Rect>> states;
  int state = 0;
  Rect bounds() const {
    const Rect& part = states[0].second;
    return {at.x, at.y, at.x + part.width(), at.y + part.height()};
  }
};

class Gallery : public WindowBehavior {
 public:
  Gallery(const tagsQVDialogTemplate& dialog, std::vector<Tile> tiles)
      : dialog_(dialog), tiles_(std::move(tiles)) {}

  LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
    switch (msg) {
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd(), &ps);
        paint(dc);
        EndPaint(hwnd(), &ps);
        return 0;
      }
      case WM_ERASEBKGND:
        return 1;
      case WM_SIZE:
        InvalidateRect(hwnd(), nullptr, false);
        return 0;
      case WM_LBUTTONDOWN: {
        const Point p{static_cast<short>(l & 0xFFFF), static_cast<short>((l >> 16) & 0xFFFF)};
        for (Tile& t : tiles_)
          if (PtInRect(t.bounds(), p)) {
            t.state = (t.state + 1) % static_cast<int>(t.states.size());
            const Rect r = t.bounds();
            InvalidateRect(hwnd(), &r, false);
          }
        return 0;
      }
      default:
        return defaultProc(msg, w, l);
    }
  }
  const std::vector<Tile>& tiles() const { return tiles_; }

 private:
  void paint(HDC dc) {
    Rect client;
    GetClientRect(hwnd(), &client);
    if (dialog_.backgroundDib != nullptr)
      dialog_.backgroundDib->DrawWithParams(dc, &client, dialog_.background);
    for (const Tile& t : tiles_) {
      const auto& [dib, part] = t.states[static_cast<size_t>(t.state)];
      if (dib == nullptr) continue;
      // The part at its own size; as with StretchDIBits, the source row of a
      // bottom-up picture counts from its bottom.
      const int ySrc = dib->GetHeight() > 0 ? dib->GetHeight() - part.bottom : part.top;
      dib->DrawStretched(dc, t.at.x, t.at.y, part.width(), part.height(), part.left, ySrc,
                         part.width(), part.height(), SRCCOPY);
    }
  }

  tagsQVDialogTemplate dialog_;
  std::vector<Tile> tiles_;
};

ColorRef dibPixel(const CQV_DIB* dib, int x, int y) {
  const std::uint8_t* p = dib->GetRow(y) + x * (dib->GetBitCount() / 8);
  return RGB(p[2], p[1], p[0]);
}

}  // namespace

TEST(TemplateGallery, DrawsEveryTemplatePictureAndAnswersClicksAndResizes) {
  FixtureSkin skin;
  CQVControlTemplateCacheEntry* e = GetTemplateFile(skin.folder().c_str(), "controls.ini");
  ASSERT_NE(e, nullptr);
  const auto* dialog = e->FindRecord<tagsQVDialogTemplate>("Dialog.Main");
  const auto* button = e->FindRecord<tagSQVCFGUniButton>("Button.Base");
  const auto* fader = e->FindRecord<tagSQVCFGFader>("Fader.Thumb");
  const auto* knob = e->FindRecord<tagSQVCFGKnob>("Knob.Main");
  const auto* peak = e->FindRecord<tagSQVCFGPeakMeter>("Peak.Base");
  const auto* frame = e->FindRecord<tagSQVCFGColorFrame>("Frame.Margins");
  const auto* spin = e->FindRecord<tagSQVCFGSpinButton>("Spin.Full");
  ASSERT_TRUE(dialog && button && fader && knob && peak && frame && spin);
  ASSERT_NE(dialog->backgroundDib, nullptr);

  std::vector<Tile> tiles = {
      {"button",
       {24, 40},
       {{button->standardDib, button->placement},
        {button->pressedDib, button->placement},
        {button->hiliteDib, button->hilitePlacement},
        {button->disabledDib, button->placement}}},
      {"fader", {132, 40}, {{fader->backgroundDib, fader->backgroundPlacement}}},
      {"thumb",
       {162, 40},
       {{fader->thumbDefaultDib, fader->thumbPlacement}, {fader->thumbDib, fader->thumbPlacement}}},
      {"knob",
       {196, 40},
       {{knob->backgroundDib, knob->placement}, {e->GetDibByName("dibHilite"), knob->placement}}},
      {"meter",
       {256, 40},
       {{peak->backgroundDib, peak->placement}, {peak->ledDib, peak->placement}}},
      {"frame",
       {24, 76},
       {{frame->graphicDib, frame->graphicPlacement},
        {e->GetDibByName("dibHilite"), frame->graphicPlacement}}},
      {"spin up",
       {196, 96},
       {{spin->dibs[0], spin->placements[0]},
        {spin->dibs[2], spin->placements[2]},
        {spin->dibs[4], spin->placements[4]}}},
      {"spin down",
       {196, 108},
       {{spin->dibs[1], spin->placements[1]},
        {spin->dibs[3], spin->placements[3]},
        {spin->dibs[5], spin->placements[5]}}},
  };
  for (const Tile& t : tiles)
    for (const auto& [dib, part] : t.states) {
      ASSERT_NE(dib, nullptr) << t.name;
      ASSERT_FALSE(IsRectEmpty(part)) << t.name;
    }

  Gallery gallery(*dialog, tiles);
  HWND w = createWindowWith(&gallery, 0, "Static", "Templates", WS_POPUP | WS_VISIBLE,
                            Rect{0, 0, 320, 180}, nullptr, 0);
  ASSERT_NE(w, nullptr);
  UpdateWindow(w);
  HDC dc = GetDC(w);
  auto showsState = [&](const Tile& t, int state, int dx, int dy) {
    const auto& [dib, part] = t.states[static_cast<size_t>(state)];
    return GetPixel(dc, t.at.x + dx, t.at.y + dy) == dibPixel(dib, part.left + dx, part.top + dy);
  };
  for (const Tile& t : tiles) EXPECT_TRUE(showsState(t, 0, 6, 5)) << t.name;
  // The background's corners stand at their natural size.
  EXPECT_EQ(GetPixel(dc, 1, 1), dibPixel(dialog->backgroundDib, 1, 1));
  EXPECT_EQ(GetPixel(dc, 318, 178), dibPixel(dialog->backgroundDib, 238, 158));
  EXPECT_TRUE(saveWindowPng(w, "ririd_template_gallery.png"));

  // The button lamp and the meter's lit segments show the next state.
  const Tile& b = gallery.tiles()[0];
  EXPECT_TRUE(showsState(b, 0, 12, 14));
  SendMessage(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(b.at.x + 10, b.at.y + 10));
  SendMessage(w, WM_LBUTTONUP, 0, MAKELPARAM(b.at.x + 10, b.at.y + 10));
  UpdateWindow(w);
  EXPECT_EQ(gallery.tiles()[0].state, 1);
  EXPECT_TRUE(showsState(b, 1, 12, 14));
  EXPECT_FALSE(showsState(b, 0, 12, 14));
  const Tile& meter = gallery.tiles()[4];
  SendMessage(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(meter.at.x + 4, meter.at.y + 50));
  UpdateWindow(w);
  EXPECT_TRUE(showsState(meter, 1, 6, 10));
  EXPECT_NE(GetPixel(dc, meter.at.x + 6, meter.at.y + 10),
            dibPixel(meter.states[0].first, meter.states[0].second.left + 6, 10));
  ReleaseDC(w, dc);
  EXPECT_TRUE(saveWindowPng(w, "ririd_template_gallery_clicked.png"));

  // A larger window: the background is drawn again over all of it.
  SetWindowPos(w, nullptr, 0, 0, 440, 240, SWP_NOMOVE | SWP_NOZORDER);
  UpdateWindow(w);
  dc = GetDC(w);
  EXPECT_EQ(GetPixel(dc, 438, 238), dibPixel(dialog->backgroundDib, 238, 158));
  EXPECT_EQ(GetPixel(dc, 1, 1), dibPixel(dialog->backgroundDib, 1, 1));
  EXPECT_TRUE(showsState(gallery.tiles()[0], 1, 12, 14));
  ReleaseDC(w, dc);
  EXPECT_TRUE(saveWindowPng(w, "ririd_template_gallery_resized.png"));
  DestroyWindow(w);
  ReleaseTemplateFile(e);
}
