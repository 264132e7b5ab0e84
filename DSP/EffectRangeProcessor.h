// The effect range processor: runs one offline effect over a range of a
// wave project, reading from a source project and writing into a
// destination project (which may be the same), with the effect's engine
// chosen by its effect code (DSP/EffectCodes.h). Around every engine it adds
// the crossfade between unprocessed and processed signal at both ends of
// the range, the restore of a locked channel of an interleaved stereo
// channel, and a modeless progress box for long ranges.
//
// Samples stream through sample cursors; only the crossfade windows are
// held in memory. The processor keeps no state between calls: the
// processing flags it sets on the source's first channel are cleared before
// it returns.
//
// Codes 15 and 17 run the stretch engine's least form (DSP/StretchRange.h).
// Engines of codes 2, 3, 4, 10, 16, 30, 31, 32, 34, 35, 38, 39 and 69 belong to subsystems this build does not have yet: for them (and for
// a code without an engine, or a framework effect without a chain or a
// renderer) the processor writes nothing and answers 0; the driver reports
// the effect as not available (EffectEngineAvailable).
//
// Main thread only; long engines pump messages through the progress box,
// whose cancel clears the keep-going flag.
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

class IAudioEffect;

// Channel flags: bits 0 and 1 the channel selection (1 right only, 2 left
// only, 0 both); 0x10 a caller that handles a plug-in's delayed output.
constexpr int kChannelSelectionMask = 3;
constexpr int kChannelFlagPluginDelay = 0x10;

// Ranges from this many frames on show the progress box.
constexpr int64_t kEffectProgressBoxFrames = 441001;

constexpr uint32_t kTextCreatingUndoFile = 176;  // "Undo-Datei erstellen"
constexpr uint32_t kTextComputingEffects = 234;  // "Berechne Audio Effekte ....."
constexpr uint32_t kTextCutting = 21303;         // "Beim Schneiden"
constexpr uint32_t kTextCopyingProject = 21371;  // "Projekt kopieren"

// Modes of the callers (only the pitch-shift engine reads it).
enum EffectRangeMode {
  kModeBehindEnd = 1,
  kModeInPlace = 2,
  kModeCopyFile = 3,
  kModeObjectInPlace = 4,
  kModePreviewCopy = 5,
  kModePreviewRead = 6,
  kModePreviewObjectCopy = 7,
  kModePreviewObjectRead = 8,
};

// True when this build has an engine for the code (for code 200: a
// renderer for framework effects).
bool EffectEngineAvailable(int code, int effectTypeId);

// 1 when the engine ran; 0 when the source is not a wave project, a first
// copy or the engine was cancelled, or no engine ran (see above; nothing
// is written then). For an in-place normalize the normalize result.
// destination null means the source. The crossfade and the channel
// restore write at destinationPosition + extraLength.
int ProcessEffectRange(ProjektInfo* destination, ProjektInfo* source, void* effectData,
                       PlayListEntry* object, int code, int effectTypeId, int64_t start,
                       int64_t end, int64_t destinationPosition, int copyFirst,
                       int crossfadeAllowed, double* lengthFactor, int mode, int channelFlags,
                       IAudioEffect* chain, unsigned extraLength);

// The effect processing's hold on the shell's abort window (CAbortWindow,
// opened through ShellHook::OpenAbortWindow): open while the object lives.
class ShellAbortWindow {
 public:
  ShellAbortWindow(const char* text, int exclusive, void* parent);
  ~ShellAbortWindow();
  ShellAbortWindow(const ShellAbortWindow&) = delete;
  ShellAbortWindow& operator=(const ShellAbortWindow&) = delete;

 private:
  void* box_;
};
