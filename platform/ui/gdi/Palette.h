// Logical palettes: a table of colours a DC can select. The raster layer
// draws in 32-bit colour, so a palette changes no drawing; it holds the
// entries for code that builds palettes from colour tables and reads them
// back. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ui/gdi/GdiObjects.h"

namespace plat {

struct PaletteEntry {
  std::uint8_t peRed = 0;
  std::uint8_t peGreen = 0;
  std::uint8_t peBlue = 0;
  std::uint8_t peFlags = 0;
};
static_assert(sizeof(PaletteEntry) == 4, "palette entries are 4 bytes");

constexpr std::uint16_t kPaletteVersion = 0x300;

class Palette : public GdiObject {
 public:
  // Takes the entries (1 to 65535 of them, version 0x300); false otherwise
  // or when the palette already holds entries.
  bool createPalette(std::uint16_t version, const PaletteEntry* entries, int count);
  bool isCreated() const { return !entries_.empty(); }
  int entryCount() const { return static_cast<int>(entries_.size()); }
  // Copies up to count entries from start; returns how many were copied.
  int getEntries(int start, int count, PaletteEntry* out) const;
  void deleteObject() { entries_.clear(); }

 private:
  std::vector<PaletteEntry> entries_;
};

}  // namespace plat
