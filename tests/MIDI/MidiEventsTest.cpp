// The event model: the array's storage rules, the sorted insert of a
// bounce, trimming to a window, SysEx bodies, engine jobs and MIDI file
// recognition.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "MIDI/Midi1.h"
#include "MIDI/MidiEvents.h"
#include "core/Memory.h"
#include "platform/base/File.h"
#include "tests/MIDI/MidiTestProject.h"
#include "tests/kit/TestKit.h"

namespace {

void* refuseMemory(size_t) { return nullptr; }

}  // namespace

TEST(MidiEventRecord, EngineFieldsLeadAndTheRestFollowAtFixedOffsets) {
  MidiEvent e{};
  const auto* base = reinterpret_cast<const uint8_t*>(&e);
  const auto offset = [&](const void* field) { return static_cast<const uint8_t*>(field) - base; };
  EXPECT_EQ(sizeof e, 56u);
  EXPECT_EQ(offset(&e.message), 8);
  EXPECT_EQ(offset(&e.attributes[0]), 16);
  EXPECT_EQ(offset(&e.attribute5), 20);
  EXPECT_EQ(offset(&e.time), 24);
  EXPECT_EQ(offset(&e.quarterPos), 32);
  EXPECT_EQ(offset(&e.editorWord1), 40);
  EXPECT_EQ(offset(&e.eventFlags), 48);
}

TEST(MidiEventArray, GrowsByItsRulesAndNeverAllocatesWithinItsCapacity) {
  MidiEventArray a;
  a.Init();
  const int64_t before = MemTypeBytes(kMemMidiEvents);
  ASSERT_TRUE(a.Resize(1, 0));
  EXPECT_EQ(a.capacity, 257);
  a.events[0] = NoteEvent(1.5, NoteOn(0, 60, 100));
  MidiEvent* storage = a.events;
  const int64_t allocated = MemTypeBytes(kMemMidiEvents);
  EXPECT_EQ(allocated - before, 257 * 56);
  for (const int count : {257, 10, 0, 200}) {
    SCOPED_TRACE(count);
    ASSERT_TRUE(a.Resize(count, 100000));
    EXPECT_EQ(a.count, count);
    EXPECT_EQ(a.events, storage);
    EXPECT_EQ(a.capacity, 257);
    EXPECT_EQ(MemTypeBytes(kMemMidiEvents), allocated);
  }
  // Shrunk and grown again, the slot kept what it held.
  EXPECT_DOUBLE_EQ(a.events[0].time, 1.5);
  ASSERT_TRUE(a.Resize(258, 0));
  EXPECT_EQ(a.capacity, 514);
  EXPECT_DOUBLE_EQ(a.events[0].time, 1.5);
  ASSERT_TRUE(a.Resize(600, 2000));
  EXPECT_EQ(a.capacity, 2000);
  ASSERT_TRUE(a.Reserve(100));
  EXPECT_EQ(a.capacity, 2000);
  ASSERT_TRUE(a.Reserve(3000));
  EXPECT_EQ(a.capacity, 3000);
  EXPECT_EQ(a.count, 600);
  EXPECT_DOUBLE_EQ(a.events[0].time, 1.5);

  // Short memory leaves the array as it was.
  storage = a.events;
  SetHeapAllocForTesting(refuseMemory);
  EXPECT_FALSE(a.Resize(5000, 0));
  EXPECT_FALSE(a.Reserve(5000));
  SetHeapAllocForTesting(nullptr);
  EXPECT_EQ(a.events, storage);
  EXPECT_EQ(a.count, 600);
  EXPECT_EQ(a.capacity, 3000);

  a.Free();
  EXPECT_EQ(a.events, nullptr);
  EXPECT_EQ(MemTypeBytes(kMemMidiEvents), before);
}

TEST(BounceInsert, KeepsArrivalOrderAtEqualTimesAndStartsAtZero) {
  MidiSource destination;
  BounceContext c{destination.p, 44100, 0, 0};
  const struct {
    double offset;
    uint32_t message;
  } arrivals[] = {{0, NoteOn(0, 1, 1)},
                  {-22050, NoteOn(0, 2, 1)},
                  {0, NoteOn(0, 3, 1)},
                  {-88200, NoteOn(0, 4, 1)},
                  {0, NoteOn(0, 5, 1)}};
  for (const auto& a : arrivals) {
    MidiOutEvent out{};
    out.message = a.message;
    out.attribute5 = 9;
    InsertMidiEventSorted(&c, &out, a.offset, nullptr);
  }
  EXPECT_EQ(c.insertedCount, 5);
  EXPECT_GE(destination.p->midiEvents.capacity, 1024);
  const std::vector<MidiEvent> got = destination.events();
  ASSERT_EQ(got.size(), 5u);
  // Key 4 lay before the bounce start: time 0. Keys 1, 3, 5 share 1 s.
  const int keys[] = {4, 2, 1, 3, 5};
  const double times[] = {0.0, 0.5, 1.0, 1.0, 1.0};
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(static_cast<int>((got[i].message >> 8) & 0x7F), keys[i]);
    EXPECT_DOUBLE_EQ(got[i].time, times[i]);
    EXPECT_DOUBLE_EQ(got[i].quarterPos, -1.0);
    EXPECT_EQ(got[i].attribute5, 9);
  }
  EXPECT_EQ(got[1].milliseconds, 500);
}

TEST(BounceInsert, CopiesASysExBodyUnderANewId) {
  MidiSource source, destination;
  SysExEntry* body = AddSysEx(&source.p->sysExList, 3, NewSysExId(), 0);
  ASSERT_NE(body, nullptr);
  const uint8_t bytes[] = {0xF0, 0x7E, 0xF7};
  std::memcpy(body->data, bytes, 3);
  BounceContext c{destination.p, 0, 0, 0};
  MidiOutEvent sysex{};
  sysex.message = 0xF0u | static_cast<uint32_t>(body->id) << 8;
  InsertMidiEventSorted(&c, &sysex, 10, &source.p->sysExList);
  MidiOutEvent unknown{};
  unknown.message = 0xF0u | 0x7FFFu << 8;
  InsertMidiEventSorted(&c, &unknown, 20, &source.p->sysExList);

  ASSERT_EQ(destination.p->sysExList.count, 1);
  auto* copy = reinterpret_cast<SysExEntry*>(ListFirst(&destination.p->sysExList.list));
  EXPECT_NE(copy->id, body->id);
  EXPECT_EQ(destination.p->midiEvents.events[0].message, 0xF0u | static_cast<uint32_t>(copy->id)
                                                                     << 8);
  EXPECT_EQ(std::memcmp(copy->data, bytes, 3), 0);
  EXPECT_EQ(destination.p->midiEvents.events[1].message, unknown.message);  // nothing to copy
  EXPECT_EQ(FindSysEx(&source.p->sysExList, body->id), body);  // the source keeps its own
}

TEST(SysExStore, CopiesListsAndPurgesWhatNoEventUses) {
  MidiSource a, b;
  for (int i = 0; i < 3; ++i) {
    SysExEntry* e = AddSysEx(&a.p->sysExList, 2, 100 + i, 0x1);
    e->data[0] = static_cast<uint8_t>(i);
  }
  ASSERT_TRUE(CopySysExList(&b.p->sysExList, &a.p->sysExList));
  ASSERT_EQ(b.p->sysExList.count, 3);
  EXPECT_EQ(FindSysEx(&b.p->sysExList, 102)->data[0], 2);
  EXPECT_EQ(FindSysEx(&b.p->sysExList, 101)->flags, 0x1);

  // Ids 100 (events) and 102 (record events) are used; 101 goes.
  b.set({NoteEvent(0.0, 0xF0u | 100u << 8), NoteEvent(0.1, NoteOn(0, 60, 9))});
  ASSERT_TRUE(b.p->midiRecordEvents.Resize(1, 0));
  b.p->midiRecordEvents.events[0] = NoteEvent(0.2, 0xF0u | 102u << 8);
  PurgeUnusedSysEx(b.p);
  EXPECT_EQ(b.p->sysExList.count, 2);
  EXPECT_NE(FindSysEx(&b.p->sysExList, 100), nullptr);
  EXPECT_EQ(FindSysEx(&b.p->sysExList, 101), nullptr);
  EXPECT_NE(FindSysEx(&b.p->sysExList, 102), nullptr);
  EXPECT_FALSE(FindSysEx(&b.p->sysExList, 100)->flags & kSysExUnreferenced);
}

TEST(TrimToWindow, EndsHangingNotesAndDropsOrphanNoteOffs) {
  MidiSource s;
  s.set({
      NoteEvent(0.5, NoteOn(0, 40, 90)),  // before the window
      NoteEvent(1.2, NoteOn(1, 50, 90)),  // paired inside
      NoteEvent(1.5, NoteOff(0, 40)),     // its note-on lies before the window
      NoteEvent(1.6, NoteOff(1, 50)),
      NoteEvent(1.997, NoteOn(2, 60, 90), 7),  // 3 ms before the end: gets a note-off
      NoteEvent(1.999, NoteOn(3, 61, 90)),     // 1 ms before the end: deleted
      NoteEvent(2.5, NoteOff(2, 60)),          // after the window
  });
  ASSERT_TRUE(TrimMidiEventsToWindow(&s.p->midiEvents, 1.0, 2.0));
  const std::vector<MidiEvent> e = s.events();
  ASSERT_EQ(e.size(), 8u);
  EXPECT_FALSE(IsMidiEventDeleted(e[0]));
  EXPECT_FALSE(IsMidiEventDeleted(e[1]));
  EXPECT_TRUE(IsMidiEventDeleted(e[2]));
  EXPECT_FALSE(IsMidiEventDeleted(e[3]));
  EXPECT_FALSE(IsMidiEventDeleted(e[4]));
  EXPECT_EQ(e[5].message, NoteOn(3, 61, 90));
  EXPECT_TRUE(IsMidiEventDeleted(e[5]));
  // The new note-off comes after the event of equal time, before the later one.
  EXPECT_EQ(e[6].message, 0x82u | 60u << 8 | 64u << 16);
  EXPECT_DOUBLE_EQ(e[6].time, 1.999);
  EXPECT_EQ(e[6].sourceTag, 7);
  EXPECT_DOUBLE_EQ(e[6].quarterPos, -1.0);
  EXPECT_FALSE(IsMidiEventDeleted(e[7]));
}

TEST(TrimToWindow, AnObjectTrimsItsSourceToItsSourceRange) {
  MidiSource source;
  source.set({NoteEvent(0.2, NoteOff(0, 1)), NoteEvent(1.5, NoteOn(0, 2, 80)),
              NoteEvent(2.5, NoteOff(0, 3))});
  MidiVip vip;
  PlayListEntry* o = vip.add(0, source.p, 0, 44100, 22050);  // source 0.5 s .. 1.5 s
  ASSERT_TRUE(TrimObjectSource(vip.vip, o, false));
  const std::vector<MidiEvent> e = source.events();
  ASSERT_EQ(e.size(), 3u);  // 1.5 s lies 10 us inside the end: deleted, no note-off
  EXPECT_FALSE(IsMidiEventDeleted(e[0]));
  EXPECT_TRUE(IsMidiEventDeleted(e[1]));
  EXPECT_FALSE(IsMidiEventDeleted(e[2]));
}

namespace {
std::vector<int> g_jobs;
std::vector<uint32_t> g_firstMessages;
int recordJob(int count, int, const plat::MidiEngineEvent* events, int) {
  g_jobs.push_back(count);
  g_firstMessages.push_back(events[0].message);
  return 0;
}
}  // namespace

TEST(MidiJobs, MoreThan1024EventsGoAsSeveralJobs) {
  std::vector<MidiEvent> events(2500);
  for (size_t i = 0; i < events.size(); ++i) events[i].message = static_cast<uint32_t>(i);
  SetMidiJobStarterForTesting(recordJob);
  g_jobs.clear();
  g_firstMessages.clear();
  EXPECT_EQ(SendMidiJob(2500, 0, events.data(), 0), 0);
  EXPECT_EQ(SendMidiJob(1024, 0, events.data(), 0), 0);
  SetMidiJobStarterForTesting(nullptr);
  EXPECT_EQ(g_jobs, (std::vector<int>{1024, 1024, 452, 1024}));
  EXPECT_EQ(g_firstMessages, (std::vector<uint32_t>{0, 1024, 2048, 0}));
}

TEST(MidiFileRecognition, TakesStandardAndRiffMidiFilesOnly) {
  testkit::TempDir dir;
  const struct {
    const char* what;
    std::string bytes;
    bool midi;
  } cases[] = {
      {"standard", std::string("MThd\0\0\0\6\0\0\0\1\0\x60", 14), true},
      {"riff", std::string("RIFF\x20\0\0\0RMIDdata", 16), true},
      {"riff wave", std::string("RIFF\x20\0\0\0WAVEfmt ", 16), false},
      {"riff cut short", std::string("RIFF\x20\0\0\0RM", 10), false},
      {"three bytes", "MTh", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto path = dir.path() / "f.mid";
    testkit::writeFile(path, c.bytes);
    plat::File file;
    ASSERT_TRUE(file.open(path, plat::FileAccess::Read, plat::FileDisposition::OpenExisting));
    EXPECT_EQ(IsMidiFile(file), c.midi);
    EXPECT_EQ(testkit::readFile(path), c.bytes);  // opening never writes
  }
}

TEST(MidiEventTime, SecondsFillTheEngineClock) {
  MidiEvent e{};
  e.reserved1 = 77;
  SetMidiEventTime(nullptr, nullptr, &e, 3.25, kMidiTimeSeconds, nullptr, nullptr);
  EXPECT_EQ(e.seconds, 3);
  EXPECT_EQ(e.milliseconds, 250);
  EXPECT_EQ(e.reserved1, 0);
  EXPECT_DOUBLE_EQ(e.time, 3.25);
  EXPECT_DOUBLE_EQ(e.quarterPos, -1.0);  // without an object
}
