// The live routes from a track's MIDI input port to its output port or
// software instrument, registered with the audio I/O layer's MIDI input
// (MidiIoServices: SetMidiRoute and friends).
//
// Main thread. Called whenever tracks, instruments, ports or monitoring
// change.
#pragma once

#include <cstdint>

struct ProjektInfo;
struct SampleInfo;

constexpr uint32_t kRouteNew = 0x1;
constexpr uint32_t kRouteMonitor = 0x2;
constexpr uint32_t kRouteToInstrument = 0x4;
constexpr uint32_t kRouteAllChannels = 0x10000;
constexpr int kRouteFailedWarning = 21;  // the MIDI warning countdown

// 0 (none), 1 (to the output port) or 2 (to the track's instrument).
int TrackMidiThruMode(ProjektInfo* project, SampleInfo* track);
// The channel bits of every thru track on that input and output port
// (0x10000 for a track on all channels); their filter words ORed into *filter.
uint32_t ChannelsOfRoute(ProjektInfo* project, int inputPort, int outputPort, uint16_t* filter);
void RefreshTrackRoute(ProjektInfo* project, SampleInfo* track);
void ResetMidiRoutes(ProjektInfo* project);
void UpdateVstiMidiInputRouting(ProjektInfo* project, bool refreshMonitoring);
// The countdown of "Midi-Device not available !" that a failed route sets.
int MidiWarningCountdown();
void SetMidiWarningCountdown(int value);
