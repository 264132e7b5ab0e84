// Destructive effects on the objects of a virtual project: for every
// selected object the driver (DSP/DestructiveEffect.h) hands over, the
// source range is rewritten in place, the processed block is appended
// behind the end of the source (a source that is already a processed copy,
// its name ending in "_FX"), or a processed copy file ("…_FX.WAV") is made
// and the object is replaced by one that plays it. Objects that change
// length move the objects behind them when the VIP allows shifting.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

class IAudioEffect;

constexpr const char* kFxOriginalName = "FX Original";

// One VIP step of the driver.
struct VipEffectRun {
  ProjektInfo* vip = nullptr;
  int code = 0;          // the driver's code (200 for a framework effect)
  int effectTypeId = 0;  // the framework type id for code 200
  void* effectData = nullptr;
  IAudioEffect* chain = nullptr;
  int channelSelection = 0;
  PlayListEntry* object = nullptr;  // processed even when not selected
  float rememberedSpeed = 0.0f;     // type 25: the object's play-speed factor (0 none)
  bool separatePeaks = false;       // code 28: each object by its own peak
  // Object mode: only the given object (the one under the range) is
  // processed, its block goes behind the end of its source (never into a
  // new copy beside it), and the sound file the VIP edits is never
  // written: its blocks go into a copy in the VIP's folder.
  bool objectMode = false;
  // Out.
  double lengthFactor = 1.0;
  int processed = 0;  // objects processed
  bool cancelled = false;
};

// 1 when the step ran (also with no object to process), 0 when the driver
// must end (a cancelled question or requester).
int ProcessVipObjects(VipEffectRun* run);

// The path of a processed copy of source into out (kPathBytes): the
// source's name without a trailing "_FX…" part, plus "_FX", then the dated
// part "_%s_%02d-%02d-%04d_%02d-%02d-%02d" (FxFileNameStamps, code not
// 255) or a "%03d" number (number > 0, or the first free one with
// FxFileNameNumbers), ".WAV"; in the VIP's folder when intoVipFolder, else
// the source's. An existing empty file of that name is left alone and the
// next number taken instead. 1, or 0 with out empty.
int BuildEffectCopyFileName(ProjektInfo* source, char* out, int number, int newCopy,
                            int intoVipFolder, ProjektInfo* vip, int code);
// The title without extension ends in "_FX", "_FX" and three characters,
// "_FX_Stereo" or "_FX_Mono" (case ignored).
bool IsEffectCopyName(const char* fileName);

// IsCdRomPath: the mount that holds the path has a CD file system
// ("iso9660", "udf", "cdfs"). The query of the file-system type can be
// replaced (tests); null restores the one over /proc/self/mounts.
using FileSystemTypeQuery = bool (*)(const char* path, char* type, int size);
void SetFileSystemTypeQuery(FileSystemTypeQuery query);
bool IsCdRomPath(const char* path);
