#include "MIDI/MidiControllerCurves.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "MIDI/Midi1.h"
#include "MIDI/MidiEvents.h"
#include "MIDI/MidiPortTables.h"
#include "arranger/model/CurvePoints.h"
#include "core/DeferredMessages.h"
#include "core/ProjectRecords.h"
#include "core/TrackCurves.h"
#include "platform/base/Log.h"
#include "platform/midi/MidiEngine.h"

namespace {

constexpr uint32_t kMidiEditorInputMessage = 1173;
constexpr uint32_t kCurveChanged = 0x40000;

struct ControllerSlot {
  int32_t curveId = 0;  // 0 not looked up, negative no curve
  RubberCurve* curve = nullptr;
  uint8_t last = 0xFF, previous = 0xFF;
  int32_t lastTime = -1, previousTime = -1;
  RubberListEntry* lastPoint = nullptr;
};

struct NrpnState {
  int32_t pendingSelect = -1;
  int32_t selected = -1;
};

// Removes the curve's points within [from, to].
void removePoints(RubberCurve* curve, int64_t from, int64_t to) {
  RubberCurve* owner = RubberCurvePointOwner(curve);
  if (!owner) return;
  for (ListNode* n = ListFirst(&owner->rc_Points); n;) {
    ListNode* next = ListNext(n);
    auto* p = reinterpret_cast<RubberListEntry*>(n);
    if (p->rle_Position >= from && p->rle_Position <= to) {
      ListRemove(n, &owner->rc_PointCount, 0);
      FreeRubberListEntry(p);
    }
    n = next;
  }
  owner->rc_CachedPoint = nullptr;
}

RubberCurve* findControllerCurve(SampleInfo* track, int controller, int channelFrom1) {
  for (ListNode* n = ListFirst(&track->si_Curves); n; n = ListNext(n)) {
    auto* c = reinterpret_cast<RubberCurve*>(n);
    if (CurveIdMidiController(c) == controller && CurveIdMidiChannel(c) == channelFrom1) return c;
  }
  return nullptr;
}

}  // namespace

SampleInfo* FindTrackOfObject(ProjektInfo* project, PlayListEntry* object) {
  if (!project || !object) return nullptr;
  for (ListNode* t = ListFirst(&project->pi_Samples); t; t = ListNext(t)) {
    auto* track = reinterpret_cast<SampleInfo*>(t);
    for (ListNode* o = ListFirst(&track->si_Objects); o; o = ListNext(o))
      if (reinterpret_cast<PlayListEntry*>(o) == object) return track;
  }
  return nullptr;
}

int ConvertControllersToCurves(ProjektInfo* project, PlayListEntry* object, unsigned flags) {
  ProjektInfo* source = object ? object->ple_Project : nullptr;
  SampleInfo* track = FindTrackOfObject(project, object);
  if (!source || !track || source->midiEvents.count <= 0) return 0;
  const int rate = source->pi_SampleRate > 0 ? source->pi_SampleRate : 44100;
  // Controllers 0..127 and the NRPN data slot 166, per channel.
  std::vector<ControllerSlot> table(16 * (kNrpnDataController + 1));
  NrpnState nrpn[16];
  int made = 0;
  const MidiEventArray& events = source->midiEvents;
  for (int i = 0; i < events.count; ++i) {
    const MidiEvent& e = events.events[i];
    const uint32_t status = e.message & 0xFF;
    if (status < 0xB0 || status > 0xBF || IsMidiEventDeleted(e)) continue;
    const int ch = static_cast<int>(status & 0x0F);
    const int32_t t = static_cast<int32_t>(e.seconds) * 1000 + e.milliseconds;
    const int64_t position =
        static_cast<int64_t>(t) * rate / 1000 + object->ple_StartZeit - object->ple_SourceStart;
    int c = static_cast<int>((e.message >> 8) & 0x7F);
    const int v = static_cast<int>((e.message >> 16) & 0x7F);
    if (flags & kConvertNrpn) {
      NrpnState& n = nrpn[ch];
      if (n.pendingSelect < 0 && c == 99 && v == 127) {
        n.pendingSelect = t;
        continue;
      }
      if (n.pendingSelect >= 0 && c == 98) {
        n.selected = v;
        n.pendingSelect = -1;
        continue;
      }
      if (c == 38 && n.selected >= 0) c = kNrpnDataController;
    }
    ControllerSlot& slot = table[static_cast<size_t>(ch * (kNrpnDataController + 1) + c)];
    if (slot.curveId == 0) {
      RubberCurve* curve = findControllerCurve(track, c, ch + 1);
      if (curve) {
        // The object's own span is replaced; points outside it stay.
        removePoints(curve, object->ple_StartZeit, object->ple_EndZeit);
      } else {
        curve = CreateRubberCurve(&track->si_Curves, &track->si_CurveCount,
                                  MidiControllerCurveId(c, ch + 1), 1);
        if (curve) {
          SetCurveMidiTarget(curve, c, ch + 1);
          curve->rc_Flags |= kCurveActive | kCurveVisible;
        }
      }
      slot.curve = curve;
      slot.curveId = curve ? curve->rc_Id : -1;
      if (!curve)
        plat::log(plat::LogLevel::Warning, "No curve for controller %d, channel %d", c, ch + 1);
    }
    if (slot.curveId <= 0 || !slot.curve) continue;
    RubberListEntry* point =
        InsertRubberPointSorted(slot.curve, position, static_cast<float>((v - 64) * 512), 0, 0.0);
    if (!point) continue;
    ++made;
    slot.curve->rc_Flags |= kCurveChanged;
    slot.lastPoint = point;
    slot.previous = slot.last;
    slot.previousTime = slot.lastTime;
    slot.last = static_cast<uint8_t>(v);
    slot.lastTime = t;
  }
  if (ObjectMidiMap* map = GetObjectMidiMap(object, 1))
    map->mapFlags |= kObjectMapControllersAsCurves;
  return made;
}

int SendControllerNow(int device, int channel, int controller, int value,
                      const SysExTemplate* tpl) {
  if (device < 0 || device >= MidiOutputPorts().entryCount) return -1;
  plat::MidiEngineEvent event;
  event.seconds = event.reserved1 = event.milliseconds = plat::kMidiEventNowMs;
  if (!tpl) {
    event.message = 0xB0u | (static_cast<uint32_t>(channel) & 0xF) |
                    (static_cast<uint32_t>(controller) & 0x7F) << 8 |
                    (static_cast<uint32_t>(value) & 0x7F) << 16;
    return plat::startMidiJob(1, 0, &event, device);
  }
  const bool split = tpl->flags & kSysExTemplateSplit;
  if (!tpl->bytes || tpl->length <= 0 || tpl->valuePosition < 0 ||
      tpl->valuePosition >= tpl->length) {
    plat::log(plat::LogLevel::Warning, "SendControllerNow: template value outside its message");
    return -1;
  }
  // A temporary SysEx list of one entry with id 1.
  SysExList list{};
  ClearSysExList(&list);
  SysExEntry* entry = AddSysEx(&list, tpl->length, 1, split ? 1 : 0);
  if (!entry) return -1;
  std::memcpy(entry->data, tpl->bytes, static_cast<size_t>(tpl->length));
  const int at = tpl->valuePosition;
  if (split) {
    entry->data[at] = static_cast<uint8_t>((value >> 4) & 7);
    if (at + 1 < tpl->length) entry->data[at + 1] = static_cast<uint8_t>(value & 0xF);
  } else {
    entry->data[at] = static_cast<uint8_t>(value & 0x7F);
  }
  event.message = 0xF0u | 1u << 8;
  const plat::MidiSysExBody body{1, entry->data, static_cast<uint32_t>(entry->length)};
  const int result = plat::startMidiJobEx(1, 0, &event, device, &body, 1);
  FreeSysExList(&list);
  return result;
}

MidiInputEditorHook& midiInputEditorHook() {
  static MidiInputEditorHook hook;
  return hook;
}

void PostMidiInputToEditor(uint32_t message, int32_t time, uint8_t port) {
  const auto window = midiInputEditorHook().editorWindow;
  void* editor = window ? window() : nullptr;
  if (!editor) return;
  PostMessageDeferred(editor, kMidiEditorInputMessage, uintptr_t{port} << 24 | (message & 0xFFFFFF),
                      static_cast<intptr_t>(time));
}
