// Small helpers shared by the control setup records that templates fill:
// the all-zero font of a new record and the plain types the records hold.
// User-interface thread only, like the records themselves.
#pragma once

#include <cstdint>

#include "RIRIDLibraries/ririd/Source/CQVGenericBlt.h"
#include "RIRIDLibraries/ririd/Source/CQV_DIB.h"
#include "platform/ui/gdi/GdiObjects.h"

// A LOGFONT with every field 0 (the layer's LogFont starts at weight 400).
inline plat::LogFont QVZeroLogFont() {
  plat::LogFont f;
  f.lfWeight = 0;
  return f;
}
