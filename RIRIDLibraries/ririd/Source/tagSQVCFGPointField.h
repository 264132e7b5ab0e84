// The point field's setup record (CQV_PointField::Setup, the control factory
// and the control templates). Each QVPF_OPT_ bit selects the fields it names.
#pragma once

#include <cstdint>

#include "platform/ui/gdi/Geometry.h"
#include "platform/ui/wnd/WinDefs.h"

class CQV_DIBBase;

constexpr uint32_t QVPF_OPT_NONE = 0, QVPF_OPT_SUBCLASS = 0x1, QVPF_OPT_CREATE = 0x2,
                   QVPF_OPT_MOVEWINDOW = 0x4, QVPF_OPT_INIT = 0x8, QVPF_OPT_BKGDIB = 0x10,
                   QVPF_OPT_CLIPPING = 0x20, QVPF_OPT_INITPICTURES = 0x40,
                   QVPF_OPT_DRAGGABLERGN = 0x80;

struct SQVCFGPointField {
  uint32_t options = 0;
  plat::DWORD style = 0;                         // QVPF_OPT_CREATE
  plat::Rect rect{};                             // QVPF_OPT_CREATE, QVPF_OPT_MOVEWINDOW
  uint32_t flags = 0;                            // QVPF_OPT_INIT: QVPF_ flags
  plat::HWND areaWindow = nullptr;               // QVPF_OPT_INIT: its window rectangle is the area
  int32_t areaValue = 0;                         // QVPF_OPT_INIT
  int32_t alpha = -1;                            // QVPF_OPT_INIT: -1 = 255
  const CQV_DIBBase* background = nullptr;       // QVPF_OPT_BKGDIB
  plat::Rect backgroundSource{};                 // QVPF_OPT_BKGDIB
  int32_t clip[4] = {0, 0, 0, 0};                // QVPF_OPT_CLIPPING: left, top, right, bottom
  const CQV_DIBBase* const* pictures = nullptr;  // QVPF_OPT_INITPICTURES
  uint32_t pictureCount = 0;                     // QVPF_OPT_INITPICTURES
  plat::Rect draggable{};                        // QVPF_OPT_DRAGGABLERGN
};
