// The previews of the destructive effect dialogs. The rendered preview
// processes at most "PreViewTime" seconds of the marked range with the same
// range processor as the real effect (DSP/EffectRangeProcessor.h) into the
// wave project "Preview" and plays it; the live preview lets the audio
// engine play the range with the effect computed in real time; the end of a
// dialog stops whichever preview runs. For a VIP every preview works on the
// wave project of the selected object, with the VIP's range mapped onto
// that object.
//
// A rendered preview never touches the previewed project's samples or undo
// history: the preview project is a project of its own.
//
// Main thread.
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

constexpr uint32_t kTextCannotCopyIntoItself = 21244;  // "Der Inhalt des Clips kann nicht ..."
constexpr uint32_t kTextCreatingPreview = 264;         // "Vorschau wird erzeugt..."

// Frames of the fades of a code-20 preview.
constexpr int64_t kPreviewFadeFrames = 500;

// The time-stretch dialog's shared factor, which is also its pitch factor
// (the factor of sharedStretchValues, DSP/StretchRange.h).
double& SharedStretchFactor();

// The wave project's range becomes the part of the VIP's range that the
// object covers, in the wave's own positions (loop-aware), and is redrawn.
void MapRangeToObjectWave(ProjektInfo* wave, PlayListEntry* object, ProjektInfo* vip);

// A new "Preview" project for [start, end) of the source, with that range
// copied in when copy is set. Null (with message 21244) when the source is
// the preview itself, null when it is not a wave project or the old preview
// does not close (the file layer shows 21398).
ProjektInfo* CreatePreviewCopy(ProjektInfo* source, int copy, int64_t start, int64_t end);

// Renders and plays the preview; a running playback is stopped instead (0).
// The processor's result: 0 leaves the preview unplayed.
int StartEffectPreview(ProjektInfo* project, int code, void* effectData);
// Stops a running playback, otherwise plays the preview project unchanged;
// without one, a preview of the active project's span (as a rendered
// preview takes it) is copied unprocessed and played.
void TogglePlainPreview();
// The live preview: the engine plays the project with the effect data as
// preview source and the code as play mode. channels < 0: derived.
int StartLiveEffectPreview(ProjektInfo* project, void* effectData, int code, int channels);
// 1 when nothing was playing; 0 after stopping a preview, or for a VIP
// without a selected object.
int EndEffectDialogPreview(ProjektInfo* project, int code);
// Plays the project at normal speed as a preview (play-mode bit 4).
void StartProjectPreviewPlayback(ProjektInfo* project);
