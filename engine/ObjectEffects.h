// The object's own processing as the object renderer reaches it: its
// effect array (ple_EffectChain holds ple_EffectCount IAudioEffect
// pointers; member 0 is the object's time-stretch effect, usually the
// tempo/pitch container chain, through which the object is read), the
// effect tail question, the latency of its effects and the end of their
// local play after the tail. Plug-in objects (ple_Plugins: a DirectX slot
// and a VST list) need the plug-in hosts, which this build has not: their
// blocks render as silence and are counted in ObjectRenderStatus.
//
// Called on the playback, ASIO and bounce threads. Never takes an effect
// lock (a chain walk takes its list section one step at a time) and
// allocates nothing of its own. The effects are started by the play start
// on the main thread (AudioEffects/EffectPlayStart.h PrepareObjectEffects);
// an effect that was not started is not started here.
#pragma once

#include <cstdint>

class IAudioEffect;
struct ObjectRenderContext;
struct PlayListEntry;
struct PlayUnit;
struct ProjektInfo;
struct SampleInfo;

// ple_State: the cached answer of the tail question.
constexpr uint32_t kPleStateEffectTail = 0x1000000;
// pi_OutputMode of a child project (rendered inside another): the tail
// question is not asked, and outside bounces pi_Options 0x1000 and 0x800
// silence the first and the second channel of its objects.
constexpr uint32_t kPiOutputModeChildProject = 0x4000000;
// Effect type family of effects with a tail (reverbs, echoes).
constexpr unsigned kEffectFamilyTail = 20;
// ple_Options: the object's equalizer is switched on.
constexpr uint32_t kPleOptionEqOn = 0x400;

// Member `index` of the object's effect array, or null.
IAudioEffect* GetObjectEffect(const PlayListEntry* object, int index);
int ObjectEffectsBypassed(const PlayListEntry* object);
int ObjectHasPlugins(const PlayListEntry* object);

// 1 when the object's effects keep sounding after its end. askAgain
// re-asks the members for an active effect of the tail family (the answer
// is cached in ple_State 0x1000000).
int ObjectHasEffectTail(PlayListEntry* object, ObjectRenderContext* context, int askAgain);
// Frames after the end of an object with a tail: "MilliSecondsAfterObject"
// at the project rate while playing forwards, else 0.
int ObjectTailFrames(const PlayListEntry* object, const ObjectRenderContext* context);

// The latency of the object's effects in frames (0 with ple_Flags 0x20000
// or bypassed effects; unknown latencies count 0).
int GetObjectEffectLatency(PlayListEntry* object);

// Ends the local play of every member (the object's tail has ended).
void StopObjectEffectsPlay(PlayListEntry* object);

// The object's own strip sections on its stereo block (buffer points at
// the first frame, 2 x frames samples): the equalizer (ple_Equalizer, on
// with ple_Options 0x400), the dynamics and distortion record
// (ple_Dynamics: dynamics on with its flag 0x400, distortion with 0x8) and
// the Delay/Reverb block (ple_Echo, while ObjectEchoActive). Nothing while
// the object's effects are bypassed. Sections asking to be redesigned are
// designed here at the project rate (the designer does not allocate).
void RunObjectSectionsFloat(const ProjektInfo* project, PlayListEntry* object, float* buffer,
                            int frames);
void RunObjectSections16(const ProjektInfo* project, PlayListEntry* object, short* buffer,
                         int frames);
// 1 when the object has an echo block whose feedback level is not 0 and
// whose module is switched on (flag 0x400).
int ObjectEchoActive(const PlayListEntry* object);

// The stretch sample kinds: output kind 6 (16-bit stereo) in the 16-bit
// mix, else 7; source kind 7 in the float mix for float sources, stretched
// objects, objects without a stretch engine flag, nested arrangements and
// float instruments, else 6. 0, or -2 without an object.
int GetObjectStretchSampleKinds(const PlayListEntry* object, int* sourceKind, int* outputKind);

// Reads frames stereo frames of the object at project position `position`
// into buffer (mix format) at dstFrame through member 0 of its effect array,
// which pulls the source through StretchSourceCallback (engine/StretchFeed.h).
// readSource 0 feeds it silence (its tail). 1, or 0 when a source read failed;
// an effect that is not playing gives silence, counted as effectsNotRun.
int ReadObjectThroughEffect(PlayUnit* unit, ObjectRenderContext* context, PlayListEntry* object,
                            SampleInfo* track, float* buffer, int frames, int64_t position,
                            int dstFrame, int readSource);
