// MIDI source projects: copies with track and channel filters, the counts,
// private copies for objects of another arrangement, and the purge of
// sources no object plays.
#include <gtest/gtest.h>

#include "MIDI/Midi1.h"
#include "core/WaveProjectInsert.h"
#include "tests/MIDI/MidiImportFixture.h"

namespace {

MidiEvent Event(uint32_t message, uint16_t tag = 0) {
  MidiEvent e{};
  e.message = message;
  e.sourceTag = tag;
  return e;
}

class MidiSourceSharingTest : public MidiImportTest {
 protected:
  ProjektInfo* Source(ProjektInfo* vip, std::vector<MidiEvent> events) {
    ProjektInfo* s = CreateMidiSourceProject(vip, 44100, "clip");
    EXPECT_NE(s, nullptr);
    if (!s) return nullptr;
    if (!vip) Own(s);
    if (!events.empty()) {
      EXPECT_TRUE(s->midiEvents.Resize(int(events.size()), 0));
      for (size_t i = 0; i < events.size(); ++i) s->midiEvents.events[i] = events[i];
    }
    return s;
  }
  PlayListEntry* Place(ProjektInfo* vip, int track, ProjektInfo* source, int64_t start) {
    auto* e = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, kEntryObject));
    e->ple_StartZeit = start;
    e->ple_EndZeit = start + 44100;
    e->ple_SourceEnd = 44100;
    AttachMidiSource(vip, e, source);
    SampleInfo* t = GetVipTrack(vip, track);
    ListAddTail(&t->si_Objects, &e->ple_Node, &t->si_ObjectCount, -2);
    return e;
  }
  void Unplace(ProjektInfo* vip, int track, PlayListEntry* e) {
    RemovePlayListEntry(vip, GetVipTrack(vip, track), e);
  }
};

TEST_F(MidiSourceSharingTest, NewSourcesAreMidiProjectsOfTheArrangement) {
  ProjektInfo* vip = NewVip(1);
  ProjektInfo* s = Source(vip, {});
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->pi_Flags & 8);
  EXPECT_EQ(s->pi_Length, 44100);
  EXPECT_TRUE(IsArrangementMidiSource(vip, s));
  EXPECT_TRUE(s->pi_State & kPiStateOwnedByVip);
  EXPECT_FALSE(IsWaveProject(s));  // a record only
  PlayListEntry* o = Place(vip, 0, s, 0);
  EXPECT_TRUE(IsMidiObject(o));
  AttachMidiSource(vip, o, nullptr);
  EXPECT_EQ(o->ple_Project, nullptr);
  EXPECT_EQ(o->ple_Sample, nullptr);
  EXPECT_FALSE(IsMidiObject(o));

  ProjektInfo* own = Source(nullptr, {});
  EXPECT_TRUE(IsWaveProject(own));  // a project of its own
  EXPECT_STREQ(own->pi_Name, "clip");
}

TEST_F(MidiSourceSharingTest, CopiesFilterByTrackChannelAndKind) {
  SysExList* list = nullptr;
  ProjektInfo* s = Source(nullptr, {Event(0x403C90, 0), Event(0x403C91, 1), Event(0xF0 | 7 << 8, 0),
                                    Event(0xF8, 1), Event(0x0540C9, 1)});
  list = &s->sysExList;
  SysExEntry* body = AddSysEx(list, 3, 7, 0);
  body->data[0] = 0xF0;
  body->data[1] = 1;
  body->data[2] = 0xF7;
  AddSysEx(list, 2, 99, 0);  // referenced by nothing
  struct Case {
    int16_t track;
    uint16_t mask;
    unsigned flags;
    size_t events;
    int sysEx;
  } cases[] = {
      {-1, 0xFFFF, 0, 5, 1},
      {1, 0xFFFF, 0, 3, 0},   // no event of track 1 needs the SysEx body
      {-1, 0x0002, 0, 3, 1},  // channel 2, the SysEx and the clock
      {-1, 0x0002, kMidiCopyNoSysEx | kMidiCopyNoSystem, 1, 0},
      {0, 0x0200, 0, 1, 1},  // only the SysEx of track 0 passes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.track << " " << c.mask << " " << c.flags);
    ProjektInfo* copy = Own(CopyMidiSourceProject(nullptr, s, c.track, c.mask, c.flags));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(size_t(copy->midiEvents.count), c.events);
    EXPECT_EQ(copy->sysExList.count, c.sysEx);
    EXPECT_EQ(copy->midiOrigin, s);
    EXPECT_EQ(copy->pi_Length, s->pi_Length);
  }
  EXPECT_EQ(CopyMidiSourceProject(nullptr, s, 5, 0xFFFF, 0), nullptr);
  ProjektInfo* empty = Own(CopyMidiSourceProject(nullptr, s, 5, 0xFFFF, kMidiCopyAlways));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->midiEvents.count, 0);
}

TEST_F(MidiSourceSharingTest, CountsAndMasks) {
  ProjektInfo* s = Source(nullptr, {Event(0x403C90, 0), Event(0x003C90, 0), Event(0x10B3, 4),
                                    Event(0x2099, 4), Event(0x05C5, 2), Event(0x0140E1, 2)});
  RecountMidiSourceStats(s);
  EXPECT_EQ(s->midiNoteCount, 1);  // a velocity of 0 is a note-off
  EXPECT_EQ(s->midiTrackCount, 5);
  EXPECT_EQ(s->midiUsedTracks, 3);
  EXPECT_EQ(MidiChannelMask(&s->midiEvents), 0x0001 | 0x0008 | 0x0200 | 0x0020 | 0x0002);
  EXPECT_EQ(CountChannelBits(0x0203), 3);
  uint32_t mask = 0;
  ChannelMaskOfNotes(s->midiEvents.events, s->midiEvents.count, -1, &mask);
  EXPECT_EQ(mask, 0x0001u | 0x0008u | 0x0200u);  // note-ons of any velocity, controllers
  ChannelMaskOfNotes(s->midiEvents.events, s->midiEvents.count, 4, &mask);
  EXPECT_EQ(mask, 0x0008u | 0x0200u);
  ChannelMaskOfNotes(s->midiEvents.events, s->midiEvents.count, 2, &mask);
  EXPECT_EQ(mask, 0u);
  MidiEventArray none{};
  EXPECT_EQ(MidiChannelMask(&none), 0);
}

TEST_F(MidiSourceSharingTest, AnUnusedSourceGoesOnTheThirdPurgeInARow) {
  ProjektInfo* vip = NewVip(1);
  ProjektInfo* used = Source(vip, {Event(0x403C90)});
  ProjektInfo* unused = Source(vip, {Event(0x403C90)});
  ProjektInfo* kept = Source(vip, {});
  kept->midiSourceFlags |= kMidiSourceKeep;
  Place(vip, 0, used, 0);
  EXPECT_EQ(CountMidiSourcesInUseAll(vip, 1), 2);
  EXPECT_EQ(PurgeUnusedMidiSources(vip), 0);
  EXPECT_EQ(PurgeUnusedMidiSources(vip), 0);
  // Used once in between: the count starts again.
  PlayListEntry* o = Place(vip, 0, unused, 88200);
  EXPECT_EQ(PurgeUnusedMidiSources(vip), 0);
  Unplace(vip, 0, o);
  EXPECT_EQ(PurgeUnusedMidiSources(vip), 0);
  EXPECT_EQ(PurgeUnusedMidiSources(vip), 0);
  EXPECT_TRUE(IsArrangementMidiSource(vip, unused));
  EXPECT_EQ(PurgeUnusedMidiSources(vip), 1);
  EXPECT_FALSE(IsArrangementMidiSource(vip, unused));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(PurgeUnusedMidiSources(vip), 0);
  EXPECT_TRUE(IsArrangementMidiSource(vip, used));
  EXPECT_TRUE(IsArrangementMidiSource(vip, kept));
  EXPECT_EQ(vip->midiSourceCount, 2);
}

TEST_F(MidiSourceSharingTest, ASourceUsedFromAnotherArrangementStays) {
  ProjektInfo* a = NewVip(1);
  ProjektInfo* b = NewVip(1);
  ProjektInfo* s = Source(a, {Event(0x403C90)});
  Place(b, 0, s, 0);
  EXPECT_EQ(CountMidiSourcesInUseAll(a, 0), 0);
  EXPECT_EQ(CountMidiSourcesInUseAll(a, 1), 1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(PurgeUnusedMidiSources(a), 0);
  EXPECT_TRUE(IsArrangementMidiSource(a, s));
  // Asked for one object only, the others do not count.
  PlayListEntry* other = Place(a, 0, Source(a, {}), 0);
  EXPECT_EQ(CountMidiSourcesInUse(a, other, 1), 1);
}

TEST_F(MidiSourceSharingTest, ThePurgeLockHolds) {
  ProjektInfo* vip = NewVip(1);
  ProjektInfo* s = Source(vip, {});
  vip->midiEditFlags |= kMidiPurgeLock;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(PurgeUnusedMidiSources(vip), 0);
  EXPECT_EQ(s->midiUnusedCount, 0);
  vip->midiEditFlags &= ~kMidiPurgeLock;
  for (int i = 0; i < 2; ++i) EXPECT_EQ(PurgeUnusedMidiSources(vip), 0);
  EXPECT_EQ(PurgeUnusedMidiSources(vip), 1);
  EXPECT_EQ(PurgeUnusedMidiSources(nullptr), 0);
}

TEST_F(MidiSourceSharingTest, PastedObjectsOfAForeignSourceGetOneCopy) {
  ProjektInfo* from = NewVip(1);
  ProjektInfo* to = NewVip(2);
  ProjektInfo* shared = Source(from, {Event(0x403C90), Event(0x003C80)});
  ProjektInfo* own = Source(to, {Event(0x403C90)});
  PlayListEntry* a = Place(to, 0, shared, 0);
  PlayListEntry* b = Place(to, 0, shared, 88200);
  PlayListEntry* c = Place(to, 1, shared, 0);
  PlayListEntry* mine = Place(to, 1, own, 88200);
  Place(from, 0, shared, 0);
  const int before = to->midiSourceCount;
  EXPECT_EQ(CloneMidiDataForObjects(to, from), CountVipTracks(to) + 1);  // with the master
  EXPECT_EQ(to->midiSourceCount, before + 1);
  ProjektInfo* copy = a->ple_Project;
  EXPECT_NE(copy, shared);
  EXPECT_EQ(b->ple_Project, copy);
  EXPECT_EQ(c->ple_Project, copy);
  EXPECT_EQ(mine->ple_Project, own);
  EXPECT_EQ(copy->midiOrigin, shared);
  EXPECT_EQ(copy->midiEvents.count, 2);
  EXPECT_TRUE(IsArrangementMidiSource(to, copy));
  EXPECT_TRUE(IsMidiObject(a));
  // Nothing more to do the second time, and nothing for the same arrangement.
  CloneMidiDataForObjects(to, from);
  EXPECT_EQ(to->midiSourceCount, before + 1);
  EXPECT_EQ(CloneMidiDataForObjects(to, to), 0);
  EXPECT_EQ(CloneMidiDataForObjects(to, nullptr), 0);

  // One object alone.
  PlayListEntry* d = Place(to, 0, shared, 3 * 88200);
  CloneMidiDataForObject(to, nullptr, d);
  EXPECT_NE(d->ple_Project, shared);
  EXPECT_NE(d->ple_Project, copy);
  EXPECT_TRUE(IsArrangementMidiSource(to, d->ple_Project));
  CloneMidiDataForObject(to, nullptr, mine);  // its source is the arrangement's own
  EXPECT_EQ(mine->ple_Project, own);
}

TEST_F(MidiSourceSharingTest, ReattachMovesEveryObjectOfTheOldSource) {
  ProjektInfo* vip = NewVip(2);
  ProjektInfo* x = Source(vip, {});
  ProjektInfo* y = Source(vip, {});
  PlayListEntry* a = Place(vip, 0, x, 0);
  PlayListEntry* b = Place(vip, 1, x, 0);
  PlayListEntry* c = Place(vip, 1, y, 88200);
  ReattachMidiSource(vip, x, y);
  EXPECT_EQ(a->ple_Project, y);
  EXPECT_EQ(b->ple_Project, y);
  EXPECT_EQ(c->ple_Project, y);
  EXPECT_EQ(a->ple_Sample, ListFirst(&y->pi_Samples) ? reinterpret_cast<SampleInfo*>(ListFirst(&y->pi_Samples)) : nullptr);
}

}  // namespace
