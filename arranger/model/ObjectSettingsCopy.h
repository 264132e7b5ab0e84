// Copying the settings of one object to another (volume, pans, fades and
// their shapes, colours, tempo, options, the play flags) by mask; the
// source range, position, name and group stay the destination's. Main
// thread.
#pragma once

#include <cstdint>

struct ProjektInfo;
struct PlayListEntry;

constexpr unsigned kCopyObjectLevels = 0x1;  // volume and pans
constexpr unsigned kCopyObjectFades = 0x2;
constexpr unsigned kCopyObjectLook = 0x4;  // colours
constexpr unsigned kCopyObjectPlay = 0x8;  // tempo, rate, options, play flags
constexpr unsigned kCopyObjectAll = 0xF;

void CopyObjectSettings(ProjektInfo* project, PlayListEntry* to, const PlayListEntry* from,
                        unsigned mask);
