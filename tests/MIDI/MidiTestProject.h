// Small projects for the MIDI tests: a MIDI source project and a virtual
// project (44100 Hz, 120 BPM, 4/4) with tracks and MIDI objects placed by
// hand.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "MIDI/Midi1.h"
#include "MIDI/MidiEvents.h"
#include "core/ProjectRecords.h"

inline MidiEvent NoteEvent(double time, uint32_t message, uint16_t tag = 0) {
  MidiEvent e{};
  e.time = time;
  e.message = message;
  e.sourceTag = tag;
  e.quarterPos = -1.0;
  SetMidiEventClock(&e, time);
  return e;
}

inline uint32_t NoteOn(int channel, int key, int velocity) {
  return 0x90u | static_cast<uint32_t>(channel) | static_cast<uint32_t>(key) << 8 |
         static_cast<uint32_t>(velocity) << 16;
}
inline uint32_t NoteOff(int channel, int key, int velocity = 0) {
  return 0x80u | static_cast<uint32_t>(channel) | static_cast<uint32_t>(key) << 8 |
         static_cast<uint32_t>(velocity) << 16;
}

// A MIDI source project owning its events.
struct MidiSource {
  ProjektInfo* p = AllocProjektRecord();
  MidiSource() {
    p->pi_Kind = kProjektKindWave;
    p->pi_Flags = 0x8;
    p->pi_SampleRate = 44100;
    p->pi_Tempo = 120.0;
  }
  ~MidiSource() { FreeProjektRecord(p); }
  MidiSource(const MidiSource&) = delete;
  MidiSource& operator=(const MidiSource&) = delete;
  void set(const std::vector<MidiEvent>& events) {
    MidiEventArray& a = p->midiEvents;
    ASSERT_TRUE(a.Resize(static_cast<int>(events.size()), 0));
    for (size_t i = 0; i < events.size(); ++i) a.events[i] = events[i];
  }
  std::vector<MidiEvent> events() const {
    return std::vector<MidiEvent>(p->midiEvents.events, p->midiEvents.events + p->midiEvents.count);
  }
};

struct MidiVip {
  ProjektInfo* vip = AllocProjektRecord();
  std::vector<SampleInfo*> tracks;
  explicit MidiVip(int trackCount = 1) {
    vip->pi_Kind = kProjektKindVip;
    vip->pi_SampleRate = 44100;
    vip->pi_Tempo = 120.0;
    vip->pi_Length = 44100 * 600;
    int32_t count = 0;
    for (int i = 0; i < trackCount; ++i) {
      SampleInfo* t = AllocSampleRecord();
      ListAddTail(&vip->pi_Samples, &t->si_Node, &count, -2);
      tracks.push_back(t);
    }
    vip->pi_Mode = count;
  }
  ~MidiVip() {
    for (SampleInfo* t : tracks) {
      for (ListNode* n = ListFirst(&t->si_Objects); n; n = ListNext(n))
        reinterpret_cast<PlayListEntry*>(n)->ple_Project = nullptr;
      FreePlayList(&t->si_Objects, &t->si_ObjectCount, 0);
      ListRemove(&t->si_Node, nullptr, -2);
      FreeSampleRecord(t);
    }
    FreeProjektRecord(vip);
  }
  MidiVip(const MidiVip&) = delete;
  MidiVip& operator=(const MidiVip&) = delete;

  PlayListEntry* add(int track, ProjektInfo* source, int64_t start, int64_t end,
                     int64_t sourceStart = 0) {
    auto* e = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, kEntryObject));
    e->ple_StartZeit = start;
    e->ple_EndZeit = end;
    e->ple_SourceStart = sourceStart;
    e->ple_SourceEnd = sourceStart + (end - start);
    e->ple_Project = source;
    SampleInfo* t = tracks.at(static_cast<size_t>(track));
    ListAddTail(&t->si_Objects, &e->ple_Node, &t->si_ObjectCount, -2);
    return e;
  }
};
