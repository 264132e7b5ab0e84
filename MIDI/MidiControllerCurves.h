// MIDI controllers as automation curves: a MIDI object's controller events
// become points of its track's curves, one curve per controller and
// channel, and the curves send their values back out at once
// (SendControllerNow). Also the hand-over of MIDI input to the MIDI editor.
//
// Curve id of a controller curve: controller | channel << 8 | 0x20000000
// (channel counted from 1); a controller value v is the point value
// (v - 64) x 512.
//
// ConvertControllersToCurves: main thread. SendControllerNow: any thread
// (the automation playback calls it); it allocates only for a template.
// PostMidiInputToEditor: the MIDI input thread.
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

struct PlayListEntry;
struct ProjektInfo;
struct SampleInfo;

constexpr uint32_t kConvertNrpn = 0x1;
constexpr int kNrpnDataController = 166;
constexpr uint8_t kObjectMapControllersAsCurves = kMidiMapNoControllers;  // ObjectMidiMap::mapFlags

constexpr int32_t MidiControllerCurveId(int controller, int channelFrom1) {
  return controller | channelFrom1 << 8 | 0x20000000;
}

struct SysExTemplate {
  int32_t length;
  int32_t valuePosition;
  int32_t flags;  // bit 0: the value is split into two nibbles
  const uint8_t* bytes;
};
constexpr int32_t kSysExTemplateSplit = 0x1;

// The track that holds the object among the project's tracks, or null.
SampleInfo* FindTrackOfObject(ProjektInfo* project, PlayListEntry* object);

// Turns the object's controller events into curve points of its track.
// A second conversion replaces the points of the object's span.
// Answers the number of points made (0 when nothing could be converted).
int ConvertControllersToCurves(ProjektInfo* project, PlayListEntry* object, unsigned flags);

// Sends the controller at once as a one-event job on the output device;
// with a template, as that SysEx message with the value put in. Nothing
// for a device outside the output count or a bad template.
int SendControllerNow(int device, int channel, int controller, int value,
                      const SysExTemplate* sysExTemplate);

// The MIDI editor's window (installed by the editor; null while no editor
// exists). Messages go to it through the window layer's post (through the
// ASIO thread's deferred ring where that is in use), so they are handled on
// the main thread.
struct MidiInputEditorHook {
  void* (*editorWindow)() = nullptr;
};
MidiInputEditorHook& midiInputEditorHook();
// Posts message 1173 with wParam port << 24 | (message & 0xFFFFFF) and
// lParam time to the editor; nothing when no editor exists. Never blocks.
void PostMidiInputToEditor(uint32_t message, int32_t time, uint8_t port);
