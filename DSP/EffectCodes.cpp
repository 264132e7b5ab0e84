#include "DSP/EffectCodes.h"

#include <cstdio>
#include <cstring>

#include "arranger/model/MarkerEntries.h"
#include "arranger/model/RangeEntries.h"
#include "core/ProjectNotifications.h"
#include "core/Settings.h"

namespace {

constexpr int A = kEffectBitAlways;

// Short name, marker name, undo text, copy bit, crossfade bit.
constexpr EffectCodeInfo kTable[] = {
    {2, "Equalizer", "Par.Eq.", 521, 1, 1},
    {3, "GrafEq", "Graf.Eq.", 522, 2, 2},
    {4, "Dynamics", "Dynam.", 519, 5, 5},
    {5, "NoiseRed", "NoiseRed.", 525, 6, 6},
    {8, "RemoveDC", "Effect", 592, -1, -1},
    {9, "Effect", "Effect", 592, -1, -1},
    {10, "Declip", "Declip.", 528, 8, 8},
    {14, "Effect", "Effect", 592, -1, 17},
    {15, "Timestr", "Timestr.", 533, A, 9},
    {16, "Pitch", "Pitch.", 532, A, 10},
    {17, "Resam", "Resam.", 531, A, 11},
    {18, "Effect", "Effect", 592, -1, 12},
    {21, "Effect", "Effect", 592, A, -1},
    {24, "reNOVAtor", "reNOVAtor", 592, A, -1},
    {25, "TSPSRES", "TSPSRES", 592, 28, 28},
    {26, "Effect", "Effect", 592, A, -1},
    {27, "Backwards", "Backwards", 592, A, -1},
    {28, "Normal", "Normal.", 518, 0, 0},
    {30, "RoomSim", "Room Sim.", 529, 14, 14},
    {31, "Convolution", "Convol.", 530, 15, 15},
    {32, "FFT-Filter", "FFT-Filt.", 526, 16, 16},
    {34, "NoiseRed", "NoiseRed.", 525, 13, 13},
    {35, "Dehisser", "Dehiss.", 527, 18, 18},
    {36, "StereoEnh", "Stereo.Enh.", 523, 19, 19},
    {37, "Multi-Dyn", "Multi-Dyn.", 520, 20, 20},
    {38, "PlugIn", "PlugIn", 524, 21, 21},
    {39, "Delay&Reverb", "Delay/Reverb.", 585, 22, 22},
    {49, "Effect", "Effect", 592, -1, 4},
    {69, "Distortion", "Dist.", 519, 23, 23},
    {76, "Dynamics", "Dynam.", 519, 25, 25},
    {77, "Effect", "Effect", 592, A, -1},
    {78, "Effect", "Effect", 592, A, -1},
    {79, "Effect", "Effect", 592, A, -1},
    {80, "Effect", "Effect", 592, A, -1},
    {81, "Effect", "Effect", 592, A, -1},
    {82, "PlugIn", "PlugIn", 592, -1, -1},
    {83, "AmpSim", "AmpSim", 592, 26, 26},
    {84, "Vocoder", "Vocoder", 592, 27, 27},
    {88, "BrillEnh", "Brill.Enh.", 592, 24, -1},
    {89, "SpectrInt", "SpectrInt", 592, 29, 29},
    {93, "DeclickDecrack", "Declick/Decrack", 592, 31, 31},
    {200, "Effect", "Effect", 592, A, -1},
};
constexpr EffectCodeInfo kDefault = {0, "Effect", "Effect", 592, -1, -1};

bool inList(int code, std::initializer_list<int> codes) {
  for (int c : codes)
    if (c == code) return true;
  return false;
}

uint32_t crossfadeMask = 0;

EffectMarkerTime systemClock() {
  EffectMarkerTime t;
  const std::time_t now = std::time(nullptr);
  localtime_r(&now, &t.local);
  t.seconds = static_cast<int64_t>(now);
  return t;
}
EffectMarkerClock markerClock = &systemClock;

}  // namespace

const EffectCodeInfo* FindEffectCodeInfo(int code) {
  for (const EffectCodeInfo& e : kTable)
    if (e.code == code) return &e;
  return &kDefault;
}

void GetEffectShortName(int code, char* out) {
  if (!out) return;
  std::strcpy(out, FindEffectCodeInfo(code)->shortName);
}

uint32_t GetEffectUndoTextId(ProjektInfo*, int code) {
  return FindEffectCodeInfo(code)->undoTextId;
}

uint32_t& EffectCopyMask() { return reinterpret_cast<uint32_t&>(MainSettings.UndoFunctionFlags); }
uint32_t& EffectCrossfadeMask() { return crossfadeMask; }

int WantsEffectCopy(ProjektInfo* project, int code) {
  const EffectCodeInfo* e = FindEffectCodeInfo(code);
  const auto bit = [](int b) { return b >= 0 && b < 32 && (EffectCopyMask() >> b & 1u) ? 1 : 0; };
  if (project && project->pi_Kind == 1) {
    if (inList(code, {15, 16, 17, 38})) return 1;
    return code == 25 ? bit(e->copyBit) : 0;
  }
  if (e->copyBit == kEffectBitAlways) return 1;
  return bit(e->copyBit);
}

int WantsEffectCrossfade(int code) {
  const int b = FindEffectCodeInfo(code)->crossfadeBit;
  return b >= 0 && b < 32 && (crossfadeMask >> b & 1u) ? 1 : 0;
}

bool EffectReadsSourceCopy(int code) { return inList(code, {5, 10, 27, 30, 31, 32, 34, 35}); }
bool EffectCopiesToNewProject(int code) {
  return inList(code, {4, 5, 8, 9, 10, 27, 28, 30, 31, 32, 34, 35, 37, 38, 69});
}
bool EffectNeedsSampleDepth(int code) { return inList(code, {5, 15, 16, 17, 22, 31, 32, 34, 35}); }
bool EffectHasPreviewWindow(int code) { return inList(code, {30, 32, 34}); }

void SetEffectMarkerClock(EffectMarkerClock clock) { markerClock = clock ? clock : &systemClock; }
EffectMarkerTime CurrentEffectMarkerTime() { return markerClock(); }

int MarkProcessedRange(ProjektInfo* processed, PlayListEntry* object, int64_t start, int64_t end,
                       int code) {
  if (!processed) return 0;
  const EffectMarkerTime now = markerClock();
  char name[96];
  std::snprintf(name, sizeof name, "%s %02d/%02d/%02d %02d:%02d:%02d",
                FindEffectCodeInfo(code)->markerName, now.local.tm_mon + 1, now.local.tm_mday,
                now.local.tm_year % 100, now.local.tm_hour, now.local.tm_min, now.local.tm_sec);
  CursorEntryRequest marker;
  marker.position = start;
  marker.name = name;
  NewCursorEntry(processed, marker, 0);

  RangeEntryRequest request;
  request.start = start;
  request.end = end;
  request.name = name;
  bool created = false;
  MarkerListEntry* range = NewRangeEntry(processed, request, &created);
  if (!range) return 0;
  if (created) {
    // mle_TakeOffset: the object's arrangement position (-1 none);
    // mle_RangeWords: the object's value and the creation time.
    range->mle_TakeOffset = -1;
    range->mle_RangeWords[0] = 0;
    if (object) {
      if (object->ple_Id > 0) range->mle_RangeWords[0] = object->ple_Id;
      range->mle_TakeOffset = object->ple_StartZeit;
    }
  }
  range->mle_RangeWords[1] = static_cast<int32_t>(now.seconds);
  range->mle_KindFlags |= kRangeFlagProcessed;
  NotifyManagerWindows(processed, 1);
  return 1;
}
