// The object and track gain stages built on engine/GainStages.h: the object
// fades (parabolic and cosine shapes), the object pan step, the object
// volume and fade curves, and the track volume and pan of the module chain
// with their automation curves and de-zippering.
//
// Curves are read as piecewise linear segments between their points (before
// the first point its value holds, after the last point the last value);
// values -32768..32767 give the gain (v + 32768) / 4 in 1/16384. Object
// curve positions count from the object's start, track curve positions are
// project positions.
//
// Every operation works in the mix format (DSP/Dither.h, MixFormat); the
// buffer pointer holds floats or shorts accordingly. Called on the playback,
// ASIO and bounce threads: never blocks, never allocates; the curve lists
// are read as they stand (their editors take the object's spin lock, which
// the renderer holds while it renders the object).
#pragma once

#include <cstdint>

struct PlayListEntry;
struct ProjektInfo;
struct RubberCurve;
struct SampleInfo;

// ple_Flags bits of the gain stages.
constexpr uint32_t kPleFlagSwapChannels = 0x40000;
constexpr uint32_t kPleFlagCosineFadeIn = 0x2000000;
constexpr uint32_t kPleFlagCosineFadeOut = 0x4000000;
constexpr uint32_t kPleFlagPanLaw = 0x8000000;
constexpr uint32_t kPleFlagDualPan = 0x10000000;
// ple_Options: per-channel gain mode of the pan step.
constexpr uint32_t kPleOptionChannelGain = 0x2;

// Curve ids.
constexpr int kCurveVolume = 0;
constexpr int kCurvePan = 1;
constexpr int kCurveFadeIn = 17;
constexpr int kCurveFadeOut = 18;

// "no value" of the automation state and of curve overrides.
constexpr int32_t kNoCurveValue = -0x20000;

// The object's fade-in from silence to ple_Volume over fadeLength values,
// offset values into the fade, for `values` values from `first`. The shape
// is cosine with ple_Flags 0x2000000, else parabolic; the curvature is
// ple_FadeInCurve clamped to -100..100. track may be null.
void FadeIn(float* buffer, int first, const PlayListEntry* object, const SampleInfo* track,
            int fadeLength, int offset, int values, int channels);
// The fade-out from ple_Volume to silence (cosine with 0x4000000,
// ple_FadeOutCurve).
void FadeOut(float* buffer, int first, const PlayListEntry* object, const SampleInfo* track,
             int fadeLength, int offset, int values, int channels);

// The pan step of an object's stereo frames: channel swap, then the pan law
// with its cross-feed, the dual pan, the per-channel gains or the balance.
void ApplyObjectPan16(short* buffer, int frames, const PlayListEntry* object);
void ApplyObjectPanFloat(float* buffer, int frames, const PlayListEntry* object);

// The first curve with that id in the object's list, or null.
const RubberCurve* FindObjectCurve(const PlayListEntry* object, int curveId);

// Object curve 0 (when it exists, is visible and has points) over the
// object positions [rangeStart, rangeEnd), whose first frame is at value
// `first` of the buffer.
void ApplyObjectVolumeCurve(float* buffer, int first, int64_t rangeStart, int64_t rangeEnd,
                            const SampleInfo* track, const PlayListEntry* object, int channels);
// The freehand fade curve 17 (fade-in) or 18 (fade-out) over the fade
// positions [rangeStart, rangeEnd) of a fade of fadeLength frames, scaled by
// ple_Volume. 0 when the object has no such visible curve (nothing done).
int ApplyObjectFadeCurve(float* buffer, int first, int64_t rangeStart, int64_t rangeEnd,
                         int64_t fadeLength, const PlayListEntry* object, int curveId,
                         int channels);

// The track's automation state: last applied values (kNoCurveValue when
// unknown) and the flags 1 volume, 2 second volume, 4 pan applied.
struct TrackAutomationState {
  int32_t lastVolume = kNoCurveValue;
  int32_t lastVolume2 = kNoCurveValue;
  int32_t lastPan = kNoCurveValue;
  int32_t lastPanState = kNoCurveValue;
  uint32_t flags = 0;
};
constexpr uint32_t kAutomationVolume = 1;
constexpr uint32_t kAutomationVolume2 = 2;
constexpr uint32_t kAutomationPan = 4;

// A volume-type curve (curve values) over the project positions
// [rangeStart, rangeEnd) of the buffer from value `first`, scaled by volume
// (65536 units). *lastApplied (may be null) is where the previous block
// ended: a first segment that starts more than 1 away starts there instead;
// it receives the value at rangeEnd. Segments whose ends differ by less
// than 0.5 are constant.
void ApplyTrackCurveGain(ProjektInfo* project, const SampleInfo* track, float* buffer, int first,
                         int64_t rangeStart, int64_t rangeEnd, int volume, int channels,
                         const RubberCurve* curve, int32_t* lastApplied);
// The pan curve over [rangeStart, rangeEnd): one-sided ramps (negative
// values lower the first channel, positive ones the second), split where a
// segment crosses 0. A stereo source (channels 2) is processed in place in
// `stereo`; a mono source is added into `stereo`. Values are clamped to
// [panMin, panMax].
void ApplyTrackPanCurve(ProjektInfo* project, const SampleInfo* track, const float* source,
                        float* stereo, int64_t rangeStart, int64_t rangeEnd, int channels,
                        const RubberCurve* curve, int panMin, int panMax);

// The track-level part of a module chain that the volume and pan stages
// read and write: the track's stereo buffer of this block, its fader
// values (curve units: v + 32768 is the gain in 65535 units), overrides
// (kNoCurveValue: none) and automation states.
struct TrackMixModule {
  ProjektInfo* project = nullptr;
  SampleInfo* track = nullptr;
  float* buffer = nullptr;  // interleaved stereo in the mix format
  int frames = 0;
  int64_t position = 0;     // the block's project position
  int32_t latency[2] = {};  // the track's two latency offsets
  uint32_t trackFlags = 0;  // 0x2000000: volume not applied here
  int32_t volume = 32767;
  int32_t volume2 = 32767;  // second channel with split volumes
  int splitVolumes = 0;
  int32_t altVolume = 32767;  // the alternative volume word
  int32_t volumeOverride = kNoCurveValue;
  int curveHeld = 0;  // the curve's last value holds (module record flag 1 without 2)
  int32_t heldValue = kNoCurveValue;
  int32_t pan = 0;
  int32_t panState = 0;
  int32_t panOverride = kNoCurveValue;
  int panMin = -32768, panMax = 32767;
  int32_t silenceMarker = 0;  // set to -1 when a curve block sounds
  TrackAutomationState automation;
  TrackAutomationState altAutomation;
};

// The track volume of one block (second 1: the alternative volume word
// with its own state, never a curve). A change of the value between blocks
// is ramped over the first min(frames, 256) frames.
void ApplyTrackVolume(TrackMixModule* module, int second);
// The track pan of one block: the pan curve, else the balance; a change of
// the balance in the float mix is cross-faded over min(frames, 256) frames.
void ApplyTrackPan(TrackMixModule* module, int second);
