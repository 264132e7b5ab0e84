// Feeding objects that play through their time-stretch effect (member 0 of
// the object's effect array, engine/ObjectEffects.h): the effect pulls the
// object's source through StretchSourceCallback, which supplies the source
// frames in order (following the object's loop), announces loop ends, the
// data end and beats as named markers, and sets up the stretch ratio on the
// first call.
//
// No stretch engine (the pitch-preserving stretch and pitch-shift
// algorithms) is part of this build, and the tempo/pitch effect passes its
// input on unchanged. An object that needs a real stretch (a ratio or pitch
// other than 1, or elastic/stretch options) therefore renders silence,
// counted in ObjectRenderStatus, and is never played at the wrong speed or
// pitch.
//
// The callback and the supply run inside the effect's block processing on
// the playback, ASIO and bounce threads; they never block and allocate only
// the marker entries the effect framework takes. The queries run on any
// thread.
#pragma once

#include <cstdint>

struct AudioFillContext;
struct ObjectRenderContext;
struct PlayListEntry;
struct PlayUnit;
struct SampleInfo;

// ple_Options: elastic adaptions (the tempo/pitch effect's flag 4) and the
// remix mode of the stretch engine.
constexpr uint32_t kPleOptionElastic = 0x20;
constexpr uint32_t kPleOptionRemixMode = 0x2000000;
// pi_Options: the stretch ratio is the object's fixed ratio.
constexpr uint32_t kPiOptionFixedStretchRatio = 0x10;

// The services of the object's tempo/pitch effect; the higher tiers install
// them. Unset, the object's tempo and pitch factors are 1.0.
struct StretchFeedServices {
  // kind 0x100 the tempo factor, 0x400 the pitch factor.
  float (*getObjectTempoFactor)(PlayListEntry* object, unsigned kind) = nullptr;
};
void SetStretchFeedServices(const StretchFeedServices* services);  // null: none

// The object request behind a fill source of kind 4 (the object's read).
struct ObjectStretchRequest {
  PlayUnit* unit = nullptr;
  ObjectRenderContext* context = nullptr;
  PlayListEntry* object = nullptr;
  SampleInfo* track = nullptr;
  int forward = 1;
  int readSource = 1;  // 0: the effect is fed silence (its tail)
  int failed = 0;      // set when a source read failed
};

// The fill context fields the supply uses: configuredMode the request kind
// (6 stereo 16-bit, 7 stereo float), target/targetBytes the destination,
// startPosition the current (unstretched) source position, flags bit 2 set
// up and bit 1 called, markers the marker list, counters[0] the beat marker
// count and counters[1] the data-end markers sent, postWindow the
// look-ahead in frames, origin the output start, rateInverse the ratio slot
// and thirdValue the pitch value.
//
// 1 after supplying data, -1 for another request kind, 0 for a context
// without an object request or when a source read failed.
int StretchSourceCallback(AudioFillContext* context, void* buffer, int bytes);
// The work of the callback; 1, or 0 when a source read failed.
int SupplyStretchSource(AudioFillContext* context);

// The object's ratio: ple_RateFactor when ple_State has 0x8000000, else
// the tempo factor of its tempo/pitch effect; *pitch (may be null) gets the
// pitch factor. 1.0 for no object.
float GetObjectStretchRatio(PlayListEntry* object, float* pitch);
// The ratio and the unstretched output position of a source position.
void ComputeObjectStretch(PlayListEntry* object, int64_t position, double* outputPosition,
                          double* ratio);
// 1 when the object has a tempo/pitch effect with elastic adaptions and the
// setting "DisableElasticAudioAdaptions" has none of the kind bits.
int IsElasticAdaptionActive(const PlayListEntry* object, unsigned kinds);

// 1 when the object needs the stretch engine: it is stretched
// (IsObjectStretched), or its ratio or pitch differs from 1.
int ObjectNeedsStretch(PlayListEntry* object);

// The stand-in for the stretch engine's output: frames stereo frames of
// silence in the mix format at frame dstFrame of buffer, counted as
// stretchSilenced. Returns 1 (the block is rendered, silent).
int RenderStretchedObject(PlayListEntry* object, float* buffer, int frames, int dstFrame);
