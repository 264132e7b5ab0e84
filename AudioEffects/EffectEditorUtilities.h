// Small utilities of the effect editors and the framework: owner kinds, the
// latency text, swapping an effect in its slot, the linked effect pairs
// (reverb with echo, multiband advanced dynamics with advanced dynamics)
// and their preset rows, the per-reader scratch buffers and the marker kind
// names.
//
// FormatLatencyText and GetEffectScratchBuffers may run on the playback or
// ASIO thread (the scratch rows are per reader, so threads never share a
// buffer; a buffer grows only when it is too small). Everything else is
// main-thread work.
#pragma once

#include <cstddef>

class IAudioEffect;
struct MarkerListEntry;

// True for the owner kinds that show a latency: 2 object, 3 track,
// 4 master, 5.
bool IsEffectOwnerKind(int kind);

// The latency text: "-----" for a negative latency, "%d smpl" for a known
// one; the value -4 asks `linked` (the effect's linked effect) for its
// latency, "???" without one. With a buffer the text and one space are
// copied into it, cut to its size.
const char* FormatLatencyText(int samples, IAudioEffect* linked, char* buffer, size_t size);

// The slot takes the new effect: it receives the old one's format and
// format properties 4 and 5 and is started as the old one ran (globally,
// and locally unless the old one is in state 0x4000) before the old one's
// editor is closed and the old one stopped (and released when asked).
// False without slot, old or new effect.
bool SwapEffect(IAudioEffect** slot, IAudioEffect* replacement, bool releaseOld);

// 40 for the reverbs (family 21), 237 for type 238, else 0.
int PartnerType(int type);
// One preset row of a linked pair: on switch, bypass switch, preset (-1
// keeps the preset). False for a type without table or a row outside it.
struct LinkedPresetRow {
  int on;
  int bypass;
  int preset;
};
bool GetLinkedPresetRow(int type, int presetIndex, LinkedPresetRow* out);
// Both effects of a linked pair take their own row of the preset index;
// nothing for a negative index. Without a linked pair the effect is
// switched on and selects the preset.
void ApplyLinkedPreset(int presetIndex, IAudioEffect* effect, IAudioEffect* partner);

// The per-reader scratch table: 32 rows of 32 buffers. The row is the
// reader index (-1: the calling thread's kind) plus the row base (low 24
// bits) and must be below 32; `count` (1..31) consecutive buffers of the row
// are made at least `bytes` long, zeroed when asked, and handed out.
bool GetEffectScratchBuffers(void** out, size_t bytes, int readerIndex, int rowBase, int count,
                             bool zero);
// Frees every buffer; the bytes freed.
size_t FreeScratchBuffers();

// "Beat", "Data end", "Loop end", "Bar", "Quar" for the kinds 1, 2, 4, 8,
// 16; the marker's own text for 32; null for others.
const char* MarkerKindName(int kind, const MarkerListEntry* marker);
