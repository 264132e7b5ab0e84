#include "platform/ui/gdi/Palette.h"

#include <algorithm>

namespace plat {

bool Palette::createPalette(std::uint16_t version, const PaletteEntry* entries, int count) {
  if (version != kPaletteVersion || !entries || count <= 0 || count > 0xFFFF || isCreated())
    return false;
  entries_.assign(entries, entries + count);
  return true;
}

int Palette::getEntries(int start, int count, PaletteEntry* out) const {
  if (!out || start < 0 || count <= 0 || start >= entryCount()) return 0;
  const int n = std::min(count, entryCount() - start);
  std::copy_n(entries_.begin() + start, n, out);
  return n;
}

}  // namespace plat
