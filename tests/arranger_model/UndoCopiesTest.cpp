// Undo copies of virtual projects with the arrangement model installed:
// merging, trimming, the snapshot of the first Undo, restoring tracks,
// objects and curves by identity, the messages and the plug-in deferral.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "arranger/model/MarkerEntries.h"
#include "arranger/model/TrackObjectCopy.h"
#include "core/Memory.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "core/RangeShortcuts.h"
#include "core/Settings.h"
#include "core/SystemBase.h"
#include "core/TrackCurves.h"
#include "core/UndoCopies.h"
#include "core/UndoServices.h"
#include "platform/base/TextCatalogue.h"
#include "tests/core/LogRecorder.h"
#include "tests/kit/ScriptedUiHook.h"
#include "tests/kit/TestKit.h"

namespace {

uint32_t g_now = 0;
uint32_t testClock() { return g_now; }

SampleInfo* asSample(ListNode* n) { return reinterpret_cast<SampleInfo*>(n); }
ProjektInfo* asProject(ListNode* n) { return reinterpret_cast<ProjektInfo*>(n); }

SampleInfo* trackAt(ProjektInfo* p, int index) {
  ListNode* n = ListFirst(&p->pi_Samples);
  for (int i = 0; n && i < index; ++i) n = ListNext(n);
  return n ? asSample(n) : nullptr;
}

PlayListEntry* addObject(SampleInfo* track, int64_t start, int64_t end, const char* name) {
  auto* o = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, kEntryObject));
  o->ple_StartZeit = start;
  o->ple_EndZeit = end;
  SetPlayListEntryName(o, name);
  ListAddTail(&track->si_Objects, &o->ple_Node, &track->si_ObjectCount, 0);
  return o;
}

void addCurvePoint(SampleInfo* track, int curveId, int64_t position, float value) {
  RubberCurve* c = GetTrackRubberCurve(track, curveId, 1);
  RubberListEntry* q = CreateRubberListEntry(__FILE__, __LINE__);
  q->rle_Position = position;
  q->rle_Value = value;
  q->rle_Position2 = static_cast<double>(position);
  ListAddTail(&c->rc_Points, &q->rle_Node, &c->rc_PointCount, 0);
}

// Tracks by identity pair and name, their objects and curve points, and
// the markers: what an undo step must give back.
std::string describe(ProjektInfo* p) {
  std::string s;
  for (ListNode* t = ListFirst(&p->pi_Samples); t; t = ListNext(t)) {
    SampleInfo* track = asSample(t);
    s += "[" + std::to_string(track->si_TrackId) + " " + track->si_Name + ":";
    for (ListNode* n = ListFirst(&track->si_Objects); n; n = ListNext(n)) {
      PlayListEntry* o = ResolveObjectEntry(n);
      s += " " + std::string(o->ple_Name) + "@" + std::to_string(o->ple_StartZeit) + "-" +
           std::to_string(o->ple_EndZeit);
    }
    for (ListNode* c = ListFirst(&track->si_Curves); c; c = ListNext(c)) {
      auto* curve = reinterpret_cast<RubberCurve*>(c);
      s += " c" + std::to_string(curve->rc_Id) + "{";
      for (ListNode* q = ListFirst(&curve->rc_Points); q; q = ListNext(q)) {
        auto* point = reinterpret_cast<RubberListEntry*>(q);
        s += std::to_string(point->rle_Position) + "=" +
             std::to_string(static_cast<int>(point->rle_Value)) + ";";
      }
      s += "}";
    }
    s += "]";
  }
  for (ListNode* m = ListFirst(&p->pi_Markers[0]); m; m = ListNext(m))
    s += " m" + std::to_string(reinterpret_cast<MarkerListEntry*>(m)->mle_Start);
  return s;
}

std::vector<int64_t> memStats() {
  std::vector<int64_t> v;
  for (int t = 0; t < kMemTypeCount; ++t) v.push_back(t == 3 || t == 4 ? 0 : MemTypeBytes(t));
  return v;
}

// The free elements of the entry pools: an entry that is never given back
// leaves the memory counts alone, since the pools never shrink.
std::vector<int32_t> poolStats() {
  return {FreePlayListEntryCount(), FreeUndoPlayListEntryCount(), FreeMarkerListEntryCount(),
          FreeRubberListEntryCount()};
}

RubberCurve* addObjectCurve(PlayListEntry* o, int curveId,
                            std::vector<std::pair<int64_t, float>> points) {
  RubberCurve* c = CreateRubberCurve(&o->ple_Curves, &o->ple_CurveCount, curveId, 1);
  for (auto [position, value] : points) {
    RubberListEntry* q = CreateRubberListEntry(__FILE__, __LINE__);
    q->rle_Position = position;
    q->rle_Value = value;
    q->rle_Kind = 1;
    q->rle_Position2 = static_cast<double>(position) + 0.5;
    ListAddTail(&c->rc_Points, &q->rle_Node, &c->rc_PointCount, 0);
  }
  return c;
}

// `user` reads and changes the points of `source` from now on.
void sharePoints(RubberCurve* user, RubberCurve* source) {
  user->rc_Flags |= kCurveSharedPoints;
  user->rc_SharedSource = source;
  ++source->rc_Users;
}

// Every object's curves as they read: id, flags, colour, name and the
// points (through a shared source), with their second positions.
std::string describeObjectCurves(ProjektInfo* p) {
  std::string s;
  for (ListNode* t = ListFirst(&p->pi_Samples); t; t = ListNext(t)) {
    for (ListNode* n = ListFirst(&asSample(t)->si_Objects); n; n = ListNext(n)) {
      PlayListEntry* o = ResolveObjectEntry(n);
      s += std::string(o->ple_Name) + ":";
      for (ListNode* c = ListFirst(&o->ple_Curves); c; c = ListNext(c)) {
        auto* curve = reinterpret_cast<RubberCurve*>(c);
        s += " c" + std::to_string(curve->rc_Id) + "/" + std::to_string(curve->rc_Flags & 3) + "/" +
             std::to_string(curve->rc_Colour) + "/" + curve->rc_Name + "{";
        const RubberCurve* owner = RubberCurvePointOwner(curve);
        for (ListNode* q = ListFirst(const_cast<ListHead*>(&owner->rc_Points)); q;
             q = ListNext(q)) {
          auto* point = reinterpret_cast<RubberListEntry*>(q);
          s += std::to_string(point->rle_Position) + "=" +
               std::to_string(static_cast<int>(point->rle_Value)) + "," +
               std::to_string(point->rle_Kind) + "," + std::to_string(point->rle_Position2) + ";";
        }
        s += "}";
      }
      s += " ";
    }
  }
  return s;
}

class UndoCopies : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartupDefaults());
    saved = MainSettings;
    MainSettings.UndoLevels = 20;
    MainSettings.UndoFlags = 35;
    undoServices() = UndoServices{};
    InstallArrangerModelServices();
    SetUndoClockForTesting(testClock);
    ResetUndoStateForTesting();
    g_now = 100000;
    // The pools grow in chunks and never shrink: grown first, they leave
    // the memory counts alone.
    while (FreePlayListEntryCount() < 200) CreatePLPool();
    while (FreeUndoPlayListEntryCount() < 200) CreateUPLPool();
    while (FreeMarkerListEntryCount() < 200) CreateMLPool();
    while (FreeRubberListEntryCount() < 200) CreateRLPool();
    before = memStats();
    pools = poolStats();
    NewProjektParams vip;
    vip.np_Kind = kProjektKindVip;
    vip.np_Tracks = 2;
    vip.np_Name = "Song.VIP";
    vip.np_Folder = dir.path().c_str();
    project = GlobalNewProjekt(&vip);
    ASSERT_NE(project, nullptr);
    ASSERT_EQ(project->pi_Mode, 3);  // two tracks and the master
  }
  void TearDown() override {
    if (project) DeleteProjekt(project);
    EXPECT_EQ(memStats(), before);
    EXPECT_EQ(poolStats(), pools);
    undoServices() = UndoServices{};
    ResetUndoStateForTesting();
    MainSettings = saved;
    FreeSystemBase();
  }
  ProjektInfo* copy(int nameId = 500, unsigned flags = 0, int key = 0, const void* data = nullptr) {
    return CreateUndoProjekt(project, nameId, flags, key, data);
  }
  std::vector<std::string> messages() {
    std::vector<std::string> texts;
    for (const auto& r : ui.records()) texts.push_back(r.text);
    return texts;
  }
  static std::string text(uint32_t id) { return *plat::findText(id); }

  testkit::TempDir dir;
  coretest::LogRecorder log;
  testkit::ScriptedUiHook ui;
  ProgramSettings saved;
  std::vector<int64_t> before;
  std::vector<int32_t> pools;
  ProjektInfo* project = nullptr;
};

TEST_F(UndoCopies, EditsCloseTogetherMergeIntoOneStep) {
  static const char kText[] = "Spur 1";
  static const char kOther[] = "Spur 2";
  static int pointerA, pointerB;
  struct Row {
    const char* what;
    uint32_t gapMs;
    int secondName;
    unsigned flags;
    int secondKey;
    const void* firstData;
    const void* secondData;
    int steps;
  } rows[] = {
      {"1.5 s apart", 1500, 500, kUndoAllowMerge, 7, nullptr, nullptr, 1},
      {"25 s apart", 25000, 500, kUndoAllowMerge, 7, nullptr, nullptr, 2},
      {"just inside the window", 19999, 500, kUndoAllowMerge, 7, nullptr, nullptr, 1},
      {"clock ran backwards", static_cast<uint32_t>(-10), 500, kUndoAllowMerge, 7, nullptr, nullptr,
       2},
      {"other name", 1500, 501, kUndoAllowMerge, 7, nullptr, nullptr, 2},
      {"other key", 1500, 500, kUndoAllowMerge, 8, nullptr, nullptr, 2},
      {"no merge flag", 1500, 500, 0, 7, nullptr, nullptr, 2},
      {"same pointer", 1500, 500, kUndoAllowMerge, 7, &pointerA, &pointerA, 1},
      {"other pointer", 1500, 500, kUndoAllowMerge, 7, &pointerA, &pointerB, 2},
      {"null data matches", 1500, 500, kUndoAllowMerge, 7, &pointerA, nullptr, 1},
      {"same text", 1500, 500, kUndoAllowMerge | kUndoMergeText, 7, kText, "Spur 1", 1},
      {"other text", 1500, 500, kUndoAllowMerge | kUndoMergeText, 7, kText, kOther, 2},
  };
  for (const Row& row : rows) {
    ClearUndoList(project, 0, 0);
    ResetUndoStateForTesting();
    ASSERT_NE(copy(500, row.flags, 7, row.firstData), nullptr) << row.what;
    g_now += row.gapMs;
    ASSERT_NE(copy(row.secondName, row.flags, row.secondKey, row.secondData), nullptr) << row.what;
    EXPECT_EQ(project->pi_UndoCount, row.steps) << row.what;
  }
  // Name id 0 never merges.
  ClearUndoList(project, 0, 0);
  copy(0, kUndoAllowMerge, 7);
  g_now += 10;
  copy(0, kUndoAllowMerge, 7);
  EXPECT_EQ(project->pi_UndoCount, 2);
}

TEST_F(UndoCopies, TheListIsTrimmedAtUndoLevelsSparingAKeptCopy) {
  MainSettings.UndoLevels = 3;
  const char* tags[] = {"a", "b", "c", "d"};
  for (const char* tag : tags) copy(0, kUndoMergeText, 0, tag);
  ASSERT_EQ(project->pi_UndoCount, 3);
  auto names = [&] {
    std::string s;
    for (ListNode* n = ListFirst(&project->pi_UndoList); n; n = ListNext(n))
      s += std::string(asProject(n)->pi_UndoName).substr(0, std::strlen("Unknown x"));
    return s;
  };
  EXPECT_EQ(names(), "Unknown dUnknown cUnknown b");
  asProject(ListLast(&project->pi_UndoList))->pi_UndoKeep = 1;  // "b"
  copy(0, kUndoMergeText, 0, "e");
  EXPECT_EQ(names(), "Unknown eUnknown dUnknown b");
}

TEST_F(UndoCopies, StepNamesCarryTheMergeTextAndTheTime) {
  ProjektInfo* c = copy(0, kUndoMergeText, 0, "Spur 1");
  ASSERT_NE(c, nullptr);
  const std::string name = c->pi_UndoName;
  ASSERT_EQ(name.size(), std::strlen("Unknown Spur 1\tHH:MM:SS"));
  EXPECT_EQ(name.substr(0, 15), "Unknown Spur 1\t");
  EXPECT_EQ(name[17], ':');
  EXPECT_EQ(name[20], ':');
  EXPECT_EQ(c->pi_Flags2 & kPiFlags2UndoCopy, kPiFlags2UndoCopy);
  EXPECT_EQ(c->pi_Mode, project->pi_Mode);
}

TEST_F(UndoCopies, UndoAndRedoWalkTheEditsBackAndForth) {
  SampleInfo* t1 = trackAt(project, 0);
  SampleInfo* t2 = trackAt(project, 1);
  std::vector<std::string> states;
  auto edit = [&](auto change) {
    change();
    g_now += 30000;
    ASSERT_NE(copy(500, kUndoAllowMerge, 1), nullptr);
    states.push_back(describe(project));
  };
  edit([] {});  // the state before any edit
  PlayListEntry* a = nullptr;
  edit([&] { a = addObject(t1, 0, 1000, "A"); });
  edit([&] {
    // Moved in place, as the editing code does.
    a->ple_StartZeit += 500;
    a->ple_EndZeit += 500;
    addCurvePoint(t2, 0, 100, 20000);
  });
  edit([&] {
    addObject(t2, 2000, 3000, "B");
    SetPlayListEntryName(a, "A2");
    MarkerListEntry* m = CreateMarkerListEntry(__FILE__, __LINE__);
    m->mle_Start = 700;
    ListAddTail(&project->pi_Markers[0], &m->mle_Node, &project->pi_MarkerCount[0], 0);
  });
  edit([&] {
    // A track added in front: undo must remove it by identity, not the last.
    SampleInfo* added = NewTrackLike(project, t1, 0, 0);
    added->si_TrackId = 77;
    addObject(added, 10, 20, "C");
    addCurvePoint(added, 1, 5, 100);
  });
  ASSERT_EQ(project->pi_Mode, 4);
  ASSERT_EQ(project->pi_UndoCount, 5);

  // The first Undo takes a snapshot of the state it leaves.
  UndoProjectStep(project, 0x200);
  ASSERT_EQ(project->pi_UndoCount, 6);
  EXPECT_EQ(asProject(ListFirst(&project->pi_UndoList))->pi_UndoName[0], '*');
  EXPECT_EQ(project->pi_RedoCount, 2);
  EXPECT_EQ(describe(project), states[3]);
  EXPECT_EQ(project->pi_Mode, 3);
  EXPECT_EQ(trackAt(project, 0), t1);
  EXPECT_EQ(trackAt(project, 1), t2);
  EXPECT_NE(trackAt(project, 2)->si_TrackKind & kTrackKindMaster, 0);

  for (int state = 2; state >= 0; --state) {
    UndoProjectStep(project, 0x200);
    EXPECT_EQ(project->pi_UndoCount, 6) << "a second Undo takes no snapshot";
    EXPECT_EQ(describe(project), states[state]) << "undo to state " << state;
  }
  EXPECT_TRUE(messages().empty());
  UndoProjectStep(project, 0x200);
  EXPECT_EQ(messages(), std::vector<std::string>{text(21284)});
  EXPECT_EQ(describe(project), states[0]);

  for (int state = 1; state <= 4; ++state) {
    RedoProjectStep(project);
    EXPECT_EQ(describe(project), states[state]) << "redo to state " << state;
  }
  EXPECT_EQ(project->pi_Mode, 4);
  EXPECT_EQ(trackAt(project, 0)->si_TrackId, 77);
  RedoProjectStep(project);  // to the snapshot, which is the same state
  EXPECT_EQ(describe(project), states[4]);
  RedoProjectStep(project);
  EXPECT_EQ(messages().back(), text(21283));

  // An edit after undoing drops the redo steps.
  UndoProjectStep(project, 0);
  UndoProjectStep(project, 0);
  ASSERT_EQ(project->pi_RedoCount, 2);
  g_now += 30000;
  copy();
  EXPECT_EQ(project->pi_RedoCount, 0);
  EXPECT_EQ(project->pi_UndoCount, 5);
}

TEST_F(UndoCopies, TheTrackHelpersWordsComeBackWithAnUndo) {
  SampleInfo* t = trackAt(project, 0);
  const auto set = [t](int size, int mode, int route, int instrument) {
    t->si_SizeCodes[0] = size;
    t->si_AutomationMode = mode;
    t->si_InputRouteCount = 1;
    t->si_InputRoutes[0][2] = route;
    t->si_Instrument = instrument;
  };
  set(-40, 257, 3 | (2 << 16), 2);
  ASSERT_NE(copy(500, kUndoAllowMerge, 1), nullptr);
  g_now += 30000;
  set(40, 1, 5, 0);
  ASSERT_NE(copy(500, kUndoAllowMerge, 1), nullptr);
  UndoProjectStep(project, 0x200);
  EXPECT_EQ(t->si_SizeCodes[0], -40);
  EXPECT_EQ(t->si_AutomationMode, 257);
  EXPECT_EQ(t->si_InputRouteCount, 1);
  EXPECT_EQ(t->si_InputRoutes[0][2], 3 | (2 << 16));
  EXPECT_EQ(t->si_Instrument, 2);
}

TEST_F(UndoCopies, AnArrangementOnlyRestoreKeepsMarkersAndTracksButNotTheCurves) {
  SampleInfo* t1 = trackAt(project, 0);
  addCurvePoint(t1, 0, 100, 1000);
  addObject(t1, 0, 50, "A");
  copy();
  const std::string before = describe(project);
  reinterpret_cast<RubberListEntry*>(
      ListFirst(&reinterpret_cast<RubberCurve*>(ListFirst(&t1->si_Curves))->rc_Points))
      ->rle_Value = 5;
  MarkerListEntry* m = CreateMarkerListEntry(__FILE__, __LINE__);
  m->mle_Start = 10;
  ListAddTail(&project->pi_Markers[0], &m->mle_Node, &project->pi_MarkerCount[0], 0);
  NewTrackLike(project, t1, 1, 0)->si_TrackId = 50;
  g_now += 30000;
  copy();
  project->pi_RedoCount = 1;
  EXPECT_EQ(RestoreUndoStep(project, 2), 0);
  EXPECT_EQ(project->pi_Mode, 4) << "the track set stays";
  EXPECT_EQ(project->pi_MarkerCount[0], 1) << "the markers stay";
  // The curves were released with the objects, so they come back too.
  const std::string firstTrack = "[1 Song 1: A@0-50 c0{100=1000;}]";
  ASSERT_EQ(before.substr(0, firstTrack.size()), firstTrack);
  EXPECT_EQ(describe(project).substr(0, firstTrack.size()), firstTrack);
}

TEST_F(UndoCopies, UnchangedObjectsAreSharedBetweenCopies) {
  PlayListEntry* a = addObject(trackAt(project, 0), 0, 100, "A");
  ProjektInfo* first = copy();
  g_now += 30000;
  ProjektInfo* second = copy();
  ListNode* e1 = ListFirst(&trackAt(first, 0)->si_Objects);
  ListNode* e2 = ListFirst(&trackAt(second, 0)->si_Objects);
  ASSERT_NE(e1, nullptr);
  ASSERT_NE(e2, nullptr);
  EXPECT_NE(ResolveObjectEntry(e1), a) << "a copy never shares the live object";
  EXPECT_EQ(reinterpret_cast<PlayListEntry*>(e2)->ple_Kind, kEntryUndoRef);
  EXPECT_EQ(ResolveObjectEntry(e2), ResolveObjectEntry(e1));
  EXPECT_EQ(ResolveObjectEntry(e1)->ple_Id, a->ple_Id);
  // Freeing the older step leaves the shared object to the newer one.
  DeleteUndoProjekt(first, project, 0);
  EXPECT_EQ(ResolveObjectEntry(ListFirst(&trackAt(second, 0)->si_Objects))->ple_EndZeit, 100);
}

TEST_F(UndoCopies, ObjectCurvesWithSharedPointsComeBackAsTheirOwnCurves) {
  PlayListEntry* a = addObject(trackAt(project, 0), 0, 1000, "A");
  PlayListEntry* b = addObject(trackAt(project, 1), 0, 1000, "B");
  RubberCurve* volume = addObjectCurve(a, 0, {{0, 100}, {500, 200}});
  volume->rc_Colour = 0x123456;
  std::strcpy(volume->rc_Name, "Lauter");
  RubberCurve* pan = addObjectCurve(a, 1, {});
  RubberCurve* bVolume = addObjectCurve(b, 0, {});
  RubberCurve* bPan = addObjectCurve(b, 1, {{10, -50}});
  // Sharing both ways, so that the object freed first holds a source in
  // one case and a user in the other.
  sharePoints(bVolume, volume);
  sharePoints(pan, bPan);
  const std::string before = describeObjectCurves(project);
  ASSERT_EQ(before,
            "A: c0/3/1193046/Lauter{0=100,1,0.500000;500=200,1,500.500000;} "
            "c1/3/4294967295/{10=-50,1,10.500000;} "
            "B: c0/3/4294967295/{0=100,1,0.500000;500=200,1,500.500000;} "
            "c1/3/4294967295/{10=-50,1,10.500000;} ");
  ASSERT_NE(copy(), nullptr);

  // Edited in place, as the curve editors do: the change shows in both
  // objects' volume curves.
  reinterpret_cast<RubberListEntry*>(ListFirst(&volume->rc_Points))->rle_Value = 7;
  reinterpret_cast<RubberListEntry*>(ListFirst(&bPan->rc_Points))->rle_Position2 = 3.0;
  const std::string edited = describeObjectCurves(project);
  ASSERT_NE(edited, before);
  g_now += 30000;
  ASSERT_NE(copy(), nullptr);

  UndoProjectStep(project, 0);
  EXPECT_EQ(describeObjectCurves(project), before);
  for (ListNode* t = ListFirst(&project->pi_Samples); t; t = ListNext(t)) {
    for (ListNode* n = ListFirst(&asSample(t)->si_Objects); n; n = ListNext(n)) {
      PlayListEntry* o = ResolveObjectEntry(n);
      for (ListNode* c = ListFirst(&o->ple_Curves); c; c = ListNext(c)) {
        auto* curve = reinterpret_cast<RubberCurve*>(c);
        EXPECT_EQ(curve->rc_Flags & kCurveSharedPoints, 0u) << o->ple_Name;
        EXPECT_EQ(curve->rc_Users, 1) << o->ple_Name;
      }
    }
  }
  RedoProjectStep(project);
  EXPECT_EQ(describeObjectCurves(project), edited);
  // TearDown deletes the project with its copies: every curve, point and
  // object goes back.
}

// Every field of a marker or stored range that carries meaning.
std::string markerFields(const MarkerListEntry* m) {
  char text[512];
  std::snprintf(text, sizeof text, "%d %lld %lld %d %d %x %x %x [%s] %.3f %.3f %.3f %.3f %s",
                m->mle_Kind, static_cast<long long>(m->mle_Start),
                static_cast<long long>(m->mle_End), m->mle_CueId, m->mle_Number2, m->mle_Flags,
                m->mle_KindFlags, m->mle_TempoFlags, m->mle_Isrc, m->mle_BarPosition,
                m->mle_QuarterPosition, m->mle_Tempo, m->mle_TempoSlope, m->mle_Name);
  std::string s = text;
  if (m->mle_CdText) s += " cd:" + std::string(reinterpret_cast<char*>(m->mle_CdText));
  if (m->mle_Extra) s += " extra:" + std::string(m->mle_Extra);
  return s;
}

std::vector<std::string> entryFields(ListHead* list) {
  std::vector<std::string> v;
  for (ListNode* n = ListFirst(list); n; n = ListNext(n))
    v.push_back(markerFields(reinterpret_cast<MarkerListEntry*>(n)));
  return v;
}

TEST_F(UndoCopies, MarkersAndRangesComeBackWithKindTempoAndCdFields) {
  auto addTo = [](ListHead* list, int32_t* count, uint8_t kind, int64_t start, int64_t end) {
    MarkerListEntry* m = CreateMarkerListEntry(__FILE__, __LINE__);
    m->mle_Kind = kind;
    m->mle_Start = start;
    m->mle_End = end;
    ListAddTail(list, &m->mle_Node, count, 0);
    return m;
  };
  ListHead* markers = &project->pi_Markers[0];
  int32_t* markerCount = &project->pi_MarkerCount[0];
  MarkerListEntry* cd = addTo(markers, markerCount, kEntryMarker, 1000, 1000);
  SetMarkerName(cd, "Track one of the album, with a long name");
  cd->mle_CueId = 1;  // CD tracks are renumbered after a restore
  cd->mle_KindFlags = kMarkerCdTrack | kMarkerCopyProtection | kMarkerPreemphasis;
  cd->mle_Flags = kMarkerFromFile;
  std::strcpy(cd->mle_Isrc, "DEA123456789");
  cd->mle_CdText = static_cast<uint8_t*>(MyGlobalAllocMemPtr(1544, 1));
  std::memset(cd->mle_CdText, 0, 1544);
  std::strcpy(reinterpret_cast<char*>(cd->mle_CdText), "Performer");
  MarkerListEntry* tempo = addTo(markers, markerCount, kEntryMarker, 2000, 2000);
  tempo->mle_CueId = 3;    // beats per bar
  tempo->mle_Number2 = 8;  // beat unit
  tempo->mle_KindFlags = kMarkerTempo;
  tempo->mle_TempoFlags = kTempoMusical | kTempoInterpolate | kTempoSignatureDiffers;
  tempo->mle_BarPosition = 2.5;
  tempo->mle_QuarterPosition = 7.5;
  tempo->mle_Tempo = 97.25;
  tempo->mle_TempoSlope = -0.125;
  MarkerListEntry* beat =
      addTo(&project->pi_Markers[1], &project->pi_MarkerCount[1], kEntryMarker, 3000, 3000);
  beat->mle_KindFlags = kMarkerBarBeat;
  beat->mle_TempoFlags = kTempoSecondClass;
  // A stored point range: its flag and vertical extent where the range
  // shortcuts read them.
  MarkerListEntry* range =
      addTo(&project->pi_Ranges, &project->pi_RangeCount, kEntryMarker2, 400, 900);
  SetMarkerName(range, "F2");
  range->mle_Flags = kRangePointMarker;
  range->mle_CueId = -100;
  range->mle_Number2 = 100;
  range->mle_Extra = static_cast<char*>(MyGlobalAllocMemPtr(kPathBytes, 1));
  std::memset(range->mle_Extra, 0, kPathBytes);
  std::strcpy(range->mle_Extra, "take.wav");

  const std::vector<std::string> list0 = entryFields(markers);
  const std::vector<std::string> list1 = entryFields(&project->pi_Markers[1]);
  const std::vector<std::string> ranges = entryFields(&project->pi_Ranges);
  ASSERT_NE(copy(), nullptr);
  // The edit: every marker and range changed or gone.
  cd->mle_KindFlags = 0;
  cd->mle_Isrc[0] = 0;
  tempo->mle_Tempo = 120.0;
  tempo->mle_TempoFlags = 0;
  FreePlayList(&project->pi_Markers[1], &project->pi_MarkerCount[1], 0);
  range->mle_Flags = 0;
  range->mle_CueId = 0;
  g_now += 30000;
  ASSERT_NE(copy(), nullptr);

  UndoProjectStep(project, 0);
  EXPECT_EQ(entryFields(markers), list0);
  EXPECT_EQ(entryFields(&project->pi_Markers[1]), list1);
  EXPECT_EQ(entryFields(&project->pi_Ranges), ranges);
  // The range shortcut finds the restored point range as it was.
  project->pi_RangeInfo = RangeInfo{10, 20, 0, 0, 0, 1};
  ApplyStoredRange(project, reinterpret_cast<MarkerListEntry*>(ListFirst(&project->pi_Ranges)));
  EXPECT_EQ(project->pi_RangeInfo.ri_Right, 20);
  EXPECT_EQ(project->pi_RangeInfo.ri_Top, -100);
  EXPECT_EQ(project->pi_RangeInfo.ri_Bottom, 100);
}

TEST_F(UndoCopies, UndoWithoutAnOlderCopyOrWithUndoOffShowsItsMessage) {
  copy();
  UndoProjectStep(project, 0x200);
  EXPECT_EQ(messages(), std::vector<std::string>{text(21284)});
  EXPECT_EQ(project->pi_UndoCount, 1) << "no snapshot without a step to go back to";

  MainSettings.UndoFlags = 34;
  const int changes = project->pi_Changes;
  EXPECT_EQ(copy(), nullptr);
  EXPECT_EQ(project->pi_Changes, changes);
  EXPECT_NE(copy(500, kUndoEvenWhenOff), nullptr);
  UndoProjectStep(project, 0);
  EXPECT_EQ(messages().size(), 1u);
  UndoProjectStep(project, 0x100);
  RedoProjectStep(project);
  EXPECT_EQ(messages(), (std::vector<std::string>{text(21284), text(21285), text(21285)}));
}

TEST_F(UndoCopies, CopiesFollowTheChangeCountAndSuspension) {
  const int changes = project->pi_Changes;
  copy();
  EXPECT_EQ(project->pi_Changes, changes + 1);
  copy(500, kUndoKeepChanges);
  EXPECT_EQ(project->pi_Changes, changes + 1);
  SuspendUndo(project);
  EXPECT_EQ(copy(), nullptr);
  ResumeUndo(project);
  EXPECT_NE(copy(), nullptr);
  project->pi_State |= 0x20000;
  EXPECT_EQ(copy(), nullptr);
  EXPECT_EQ(project->pi_Changes, changes + 3);
  project->pi_State &= ~0x20000u;

  for (ListNode* n = ListFirst(&project->pi_UndoList); n; n = ListNext(n))
    asProject(n)->pi_Changes = 0;
  MarkUndoCopiesChanged(project);
  for (ListNode* n = ListFirst(&project->pi_UndoList); n; n = ListNext(n))
    EXPECT_EQ(asProject(n)->pi_Changes, 1);
  ClearUndoList(project, 1, 0);
  EXPECT_EQ(project->pi_UndoCount, 1);
}

TEST_F(UndoCopies, ACopyCarriesTheViewFlags) {
  project->pi_ViewFlags = kPiViewProtectedNew | 0x80;
  ProjektInfo* c = copy();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->pi_ViewFlags, kPiViewProtectedNew | 0x80);
}

int g_allocsLeft = 0;
void* failingHeap(size_t bytes) { return g_allocsLeft-- > 0 ? std::malloc(bytes) : nullptr; }

TEST_F(UndoCopies, ACopyWithoutMemoryIsRemovedAgainAndTheProjectStaysAsItWas) {
  SampleInfo* t1 = trackAt(project, 0);
  PlayListEntry* o = addObject(t1, 0, 50, "An object with a name longer than thirty bytes");
  GetObjectMidiMap(o, 1);
  RubberCurve* volume = addObjectCurve(o, 0, {{0, 10}, {40, 20}});
  sharePoints(addObjectCurve(addObject(t1, 60, 90, "S"), 0, {}), volume);
  addCurvePoint(t1, 0, 100, 1000);
  MarkerListEntry* m = CreateMarkerListEntry(__FILE__, __LINE__);
  SetMarkerName(m, "A marker with a name longer than thirty bytes");
  ListAddTail(&project->pi_Markers[0], &m->mle_Node, &project->pi_MarkerCount[0], 0);
  ASSERT_NE(copy(), nullptr);
  const std::string state = describe(project) + describeObjectCurves(project);
  bool made = false;
  for (int allowed = 0; allowed < 200 && !made; ++allowed) {
    g_allocsLeft = allowed;
    SetHeapAllocForTesting(failingHeap);
    g_now += 30000;
    made = copy(0, kUndoKeepChanges) != nullptr;
    SetHeapAllocForTesting(nullptr);
    EXPECT_EQ(project->pi_UndoCount, made ? 2 : 1) << allowed << " allocations";
    EXPECT_EQ(describe(project) + describeObjectCurves(project), state)
        << allowed << " allocations";
  }
  EXPECT_TRUE(made);

  // A restore without memory leaves the project and the undo position alone.
  PlayListEntry* b = addObject(trackAt(project, 1), 10, 20, "B");
  addCurvePoint(trackAt(project, 1), 1, 7, 3);
  SetPlayListEntryName(b, "B2");
  g_now += 30000;
  ASSERT_NE(copy(), nullptr);
  const std::string edited = describe(project) + describeObjectCurves(project);
  bool restored = false;
  for (int allowed = 0; allowed < 200 && !restored; ++allowed) {
    g_allocsLeft = allowed;
    SetHeapAllocForTesting(failingHeap);
    UndoProjectStep(project, 0);
    SetHeapAllocForTesting(nullptr);
    restored = project->pi_RedoCount == 1;
    EXPECT_EQ(describe(project) + describeObjectCurves(project), restored ? state : edited)
        << allowed << " allocations";
  }
  EXPECT_TRUE(restored);
}

TEST_F(UndoCopies, DeletingNothingIsReported) {
  DeleteUndoProjekt(nullptr, project, 0);
  bool reported = false;
  for (const auto& e : log.entries())
    if (e.text.find("No ProjektInfo in DeleteUndoProjekt") != std::string::npos) reported = true;
  EXPECT_TRUE(reported);
}

std::vector<VSTPlugin*> g_reset;
VSTPlugin* const kPluginA = reinterpret_cast<VSTPlugin*>(0x1000);
VSTPlugin* const kPluginB = reinterpret_cast<VSTPlugin*>(0x2000);
bool g_throw = false;

TEST_F(UndoCopies, PluginResetsDuringARestoreWaitForItsEnd) {
  g_reset.clear();
  EXPECT_EQ(DeferPluginReset(kPluginA), 0) << "no restore runs";
  undoServices().resetPlugin = [](VSTPlugin* p) { g_reset.push_back(p); };
  undoServices().mixerRefreshStrips = [](ProjektInfo*) {
    EXPECT_EQ(DeferPluginReset(kPluginA), 1);
    DeferPluginReset(kPluginB);
    CancelPluginReset(kPluginB);
    EXPECT_TRUE(g_reset.empty());
    if (g_throw) throw std::runtime_error("mixer");
  };
  copy();
  g_now += 30000;
  copy();
  UndoProjectStep(project, 0);
  EXPECT_EQ(g_reset, std::vector<VSTPlugin*>{kPluginA});

  // Left by an exception: deferral ends all the same.
  g_reset.clear();
  g_throw = true;
  EXPECT_THROW(RedoProjectStep(project), std::runtime_error);
  g_throw = false;
  EXPECT_EQ(g_reset, std::vector<VSTPlugin*>{kPluginA});
  EXPECT_EQ(DeferPluginReset(kPluginA), 0);
  EXPECT_EQ(project->pi_UseLock, 0);
}

}  // namespace
