// Icons: a 32-bit picture with straight alpha, drawn over what a DC holds.
// The program's icon resources are PNG files; Icon::fromPicture takes the
// decoder's bottom-up BGRA rows. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/gdi/Gdi.h"
#include "platform/ui/gdi/PictureDecoders.h"

namespace plat {

class Icon : public GdiObject {
 public:
  // Null unless the picture is 32 bits per pixel with rows that fit.
  static std::unique_ptr<Icon> fromPicture(const DecodedPicture& picture);
  int width() const { return width_; }
  int height() const { return height_; }
  // Row y from the top; bytes B, G, R, A, colours not multiplied by alpha.
  Bgra pixel(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }

 private:
  Icon() = default;
  int width_ = 0;
  int height_ = 0;
  std::vector<Bgra> pixels_;
};
using HICON = Icon*;

constexpr unsigned DI_MASK = 0x1, DI_IMAGE = 0x2, DI_NORMAL = 0x3;

// Draws the icon at (x, y), scaled to cx x cy (0: its own size) by nearest
// pixels. DI_NORMAL blends by the icon's alpha: (a * icon + (255 - a) *
// device) / 255; DI_IMAGE alone copies the colours; DI_MASK alone clears the
// covered pixels to black. Step and flicker brush are not used.
bool DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, unsigned step, HBRUSH flicker,
                unsigned flags);
// DrawIconEx at the icon's own size with DI_NORMAL.
bool DrawIcon(HDC dc, int x, int y, HICON icon);

// The program's icon resources by id (IDI_*): PNG files of the program
// folder's "bitmaps/icons" folder (drawn by the skin generator), loaded once and kept for the process (icons of
// the resource table are shared and never destroyed by their users). Null
// for an unknown id or a missing or damaged file.
constexpr int IDI_APPLICATION = 32512, IDI_ERROR = 32513, IDI_QUESTION = 32514,
              IDI_WARNING = 32515, IDI_INFORMATION = 32516;
HICON LoadIcon(std::nullptr_t, int id);
// The file name of an icon id in the program folder, empty when unknown.
const char* iconResourceName(int id);

}  // namespace plat
