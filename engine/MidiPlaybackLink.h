// Connects MIDI playback (MIDI/MidiPlayback.h) to the audio engine: fills
// midiPlaybackServices() with the engine's play speed, live input, ASIO
// latency, edit range, record start, bounce flag, recording state and
// object mute test, and installs the play window as the clock of position
// releases, and tells the MIDI bounce whether playback runs. The program
// calls InstallMidiPlaybackServices once at start-up, before audio runs.
//
// PlayTrackMidiObjects is the arrangement renderer's per-track call: every
// MIDI object of the track renders its events for the block at the play
// window (playback or ASIO thread; never allocates; takes the play lock,
// which a MIDI bounce holds while playback runs, as the track chains do).
#pragma once

#include <cstdint>

struct PlayUnit;
struct ProjektInfo;
struct SampleInfo;
struct VipRenderContext;

void InstallMidiPlaybackServices();
// The metronome's services (MIDI/Metronome.h); InstallMidiPlaybackServices
// calls it.
void InstallMetronomeServices();

// The metronome and the MIDI clock output for one output block of the
// clock-master unit: clicks mixed into `mix` (the unit's mix in the mix
// format: float stereo, or 16-bit stereo with sixteenBit) at `position`,
// the block's first sample. Playback or ASIO thread; never allocates.
void PlayMetronomeBlock(ProjektInfo* project, PlayUnit* unit, void* mix, int frames,
                        int64_t position, bool sixteenBit);

void PlayTrackMidiObjects(ProjektInfo* project, SampleInfo* track, PlayUnit* unit,
                          const VipRenderContext* context, int frames);
