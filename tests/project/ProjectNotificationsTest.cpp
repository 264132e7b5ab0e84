// The fan-out of the change notifications: the order of the receivers of
// each broadcast, the object and MIDI editors following the selection, the
// mixer walk of routing changes, the time display fields and the events of
// a project that goes away.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ProjectLifecycle.h"
#include "core/ProjectNotifications.h"
#include "core/ProjectRecords.h"
#include "core/SampleStoreHooks.h"
#include "core/SystemBase.h"
#include "project/ProjectNotifications.h"
#include "tests/kit/TestKit.h"

namespace {

using Calls = std::vector<std::string>;

std::string str(const void* p, const std::vector<std::pair<const void*, std::string>>& names) {
  if (!p) return "null";
  for (const auto& [q, name] : names)
    if (q == p) return name;
  return "?";
}

// Records every receiver call with its arguments, by name.
class Recorder : public ProjectViewReceivers {
 public:
  Calls calls;
  std::vector<std::pair<const void*, std::string>> names;
  // Scripted view state.
  PlayListEntry* editorObject = nullptr;
  bool midiOpen = false;
  bool midiEditsProject = true;
  int midiCount = 1;
  bool midiLocked = false;
  int32_t midiFirstId = 0;
  int effectAnswer = 0;
  bool extendedTime = false;
  std::vector<SampleInfo*> submixTargets, sendTargets;
  std::vector<std::pair<SampleInfo*, int32_t>> submixRoutes;  // track, submix id
  std::vector<std::pair<SampleInfo*, SampleInfo*>> sends;

  std::string n(const void* p) const { return str(p, names); }
  void add(std::string s) { calls.push_back(std::move(s)); }
  static std::string i(int64_t v) { return std::to_string(v); }

  void ManagerMarkerChanged(ProjektInfo* p, MarkerListEntry* m, int h) override {
    add("ManagerMarkerChanged " + n(p) + " " + n(m) + " " + i(h));
  }
  void ManagerObjectSelected(ProjektInfo*, PlayListEntry* o, int h) override {
    add("ManagerObjectSelected " + n(o) + " " + i(h));
  }
  void ManagerTrackChanged(ProjektInfo*, SampleInfo* t, int h) override {
    add("ManagerTrackChanged " + n(t) + " " + i(h));
  }
  void ManagerHint(ProjektInfo*, int h) override { add("ManagerHint " + i(h)); }
  void ManagerProjectEvent(ProjektInfo* p, int e) override {
    add("ManagerProjectEvent " + n(p) + " " + i(e));
  }
  void ManagerSetProject(ProjektInfo*, int a) override { add("ManagerSetProject " + i(a)); }
  void ManagerReloadPages(ProjektInfo*) override { add("ManagerReloadPages"); }
  void ManagerTransportEvent(ProjektInfo*, int e) override { add("ManagerTransportEvent " + i(e)); }
  void ManagerDetachProject(ProjektInfo*) override { add("ManagerDetachProject"); }

  bool MidiEditorState() override { return midiOpen; }
  bool MidiEditorEditsProject(ProjektInfo*) override { return midiEditsProject; }
  int MidiEditorObjectCount() override { return midiCount; }
  bool MidiEditorLocked() override { return midiLocked; }
  int32_t MidiEditorFirstObjectId() override { return midiFirstId; }
  void RefreshMidiEditorForObject(ProjektInfo*, PlayListEntry* o) override {
    add("RefreshMidiEditorForObject " + n(o));
  }
  void RedrawMidiEditor() override { add("RedrawMidiEditor"); }
  void SelectMidiEditorObject(ProjektInfo*, PlayListEntry* o) override {
    add("SelectMidiEditorObject " + n(o));
  }
  void SetMidiEditorObjects(ProjektInfo*, PlayListEntry** list, int count, PlayListEntry* o,
                            int a) override {
    add("SetMidiEditorObjects " + n(list[0]) + " " + i(count) + " " + n(o) + " " + i(a));
  }
  void MidiEditorTrackChanged(ProjektInfo*, SampleInfo* t, int h) override {
    add("MidiEditorTrackChanged " + n(t) + " " + i(h));
  }
  void MidiEditorFollowPosition(ProjektInfo*, int64_t pos, int a) override {
    add("MidiEditorFollowPosition " + i(pos) + " " + i(a));
  }
  void MidiEditorProjectChanged(ProjektInfo*) override { add("MidiEditorProjectChanged"); }
  void MidiEditorTransportEvent(int e) override { add("MidiEditorTransportEvent " + i(e)); }
  void CloseMidiEditorForProject(ProjektInfo*) override { add("CloseMidiEditorForProject"); }

  PlayListEntry* GetObjectEditorObject() override { return editorObject; }
  void SetObjectEditorObject(ProjektInfo*, PlayListEntry* o, int d) override {
    add("SetObjectEditorObject " + n(o) + " " + i(d));
  }
  void UpdateObjectEditorNavigation() override { add("UpdateObjectEditorNavigation"); }
  void CloseObjectEditor(ProjektInfo*, int d) override { add("CloseObjectEditor " + i(d)); }

  void RefreshAdvPitchShifterView() override { add("RefreshAdvPitchShifterView"); }
  void PitchWindowFollowPosition(ProjektInfo*, int64_t pos, int a) override {
    add("PitchWindowFollowPosition " + i(pos) + " " + i(a));
  }
  void PitchWindowPlaybackStarted() override { add("PitchWindowPlaybackStarted"); }
  void PitchWindowPlaybackStopped() override { add("PitchWindowPlaybackStopped"); }

  int RefreshTrackEffectWindows(ProjektInfo*, SampleInfo* t, int h) override {
    add("RefreshTrackEffectWindows " + n(t) + " " + i(h));
    return effectAnswer;
  }
  void EffectRacksPlayState(int a, int b) override {
    add("EffectRacksPlayState " + i(a) + " " + i(b));
  }
  void GrabNoiseSample(ProjektInfo*) override { add("GrabNoiseSample"); }

  void MixerUpdateAll(ProjektInfo*) override { add("MixerUpdateAll"); }
  void MixerUpdateStrip(ProjektInfo*, SampleInfo* t, int a, int b) override {
    add("MixerUpdateStrip " + n(t) + " " + i(a) + " " + i(b));
  }
  void MixerStripEvent(ProjektInfo*) override { add("MixerStripEvent"); }
  void SetMixerWindowTitle(ProjektInfo*) override { add("SetMixerWindowTitle"); }
  void SurroundPannersFollowPosition(ProjektInfo*, int64_t pos) override {
    add("SurroundPannersFollowPosition " + i(pos));
  }
  void ResetLevelMeters(ProjektInfo*, int, int, int) override { add("ResetLevelMeters"); }
  bool IsSubmixTarget(SampleInfo* t) override { return has(submixTargets, t); }
  bool IsSendTarget(SampleInfo* t) override { return has(sendTargets, t); }
  bool RoutesToSubmix(SampleInfo* t) override {
    for (auto& r : submixRoutes)
      if (r.first == t) return true;
    return false;
  }
  int32_t OutputSubmixId(SampleInfo* t) override {
    for (auto& r : submixRoutes)
      if (r.first == t) return r.second;
    return -1;
  }
  int TrackSendsTo(SampleInfo* from, SampleInfo* to, int, void*) override {
    for (auto& s : sends)
      if (s.first == from && s.second == to) return 1;
    return 0;
  }

  void FormatTimeDisplayField(ProjektInfo*, int field, char* text, int) override {
    std::snprintf(text, 16, "f%d", field);
  }
  void SetTimeDisplayField(int field, const char* text) override {
    add("SetTimeDisplayField " + i(field) + " " + text);
  }
  void UpdateProjectTimeElements(ProjektInfo*, int64_t pos, int field, unsigned flags,
                                 const char*) override {
    add("UpdateProjectTimeElements " + i(pos) + " " + i(field) + " " + i(flags));
  }
  void TransportShowPosition(ProjektInfo*, int64_t pos, int field) override {
    add("TransportShowPosition " + i(pos) + " " + i(field));
  }
  void TimeDisplayFromFlags(ProjektInfo*, unsigned flags) override {
    add("TimeDisplayFromFlags " + i(flags));
  }
  void TimeDisplaySetPosition(ProjektInfo*, int64_t pos, int field) override {
    add("TimeDisplaySetPosition " + i(pos) + " " + i(field));
  }
  void TransportRefreshPositions(ProjektInfo*) override { add("TransportRefreshPositions"); }
  bool IsExtendedTimeDisplayOpen() override { return extendedTime; }
  void TransportPlayStateChanged(int a) override { add("TransportPlayStateChanged " + i(a)); }

  void StoreObjectMusicalPositions(ProjektInfo*, SampleInfo*, int, PlayListEntry*, void*) override {
    add("StoreObjectMusicalPositions");
  }
  void FollowTempoMap(ProjektInfo*, SampleInfo*, PlayListEntry*, unsigned f) override {
    add("FollowTempoMap " + i(f));
  }

  void SetCachePosition(ProjektInfo*, int64_t pos) override { add("SetCachePosition " + i(pos)); }
  void FlushDiskCache() override { add("FlushDiskCache"); }
  void CloseProjectCache(ProjektInfo*) override { add("CloseProjectCache"); }
  void WaitRecordCacheIdle(ProjektInfo*) override { add("WaitRecordCacheIdle"); }
  void ForgetVideoProject(ProjektInfo*) override { add("ForgetVideoProject"); }
  void StopVideoPlayback(ProjektInfo*) override { add("StopVideoPlayback"); }

 private:
  static bool has(const std::vector<SampleInfo*>& v, SampleInfo* t) {
    for (SampleInfo* x : v)
      if (x == t) return true;
    return false;
  }
};

SampleInfo* trackAt(ProjektInfo* p, int index) {
  ListNode* n = ListFirst(&p->pi_Samples);
  for (int i = 0; n && i < index; ++i) n = ListNext(n);
  return reinterpret_cast<SampleInfo*>(n);
}

class ProjectNotifications : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(StartupDefaults());
    InstallProjectNotifications();
    SetProjectViewReceivers(&views);
    NewProjektParams vip;
    vip.np_Kind = kProjektKindVip;
    vip.np_Tracks = 4;
    vip.np_Name = "Song.VIP";
    vip.np_Folder = dir.path().c_str();
    project = GlobalNewProjekt(&vip);
    ASSERT_NE(project, nullptr);
    for (int i = 0; i < 4; ++i) {
      track[i] = trackAt(project, i);
      views.names.push_back({track[i], "T" + std::to_string(i)});
    }
    views.names.push_back({project, "P"});
    // Objects: A (track 0), M on a MIDI source (track 1), B (track 2).
    midiSource.si_Flags = 8;
    a = object(track[0], "A");
    m = object(track[1], "M");
    m->ple_Sample = &midiSource;
    b = object(track[2], "B");
  }
  void TearDown() override {
    m->ple_Sample = nullptr;
    views.calls.clear();
    if (project) DeleteProjekt(project);
    SetProjectViewReceivers(nullptr);
    projectNotificationHooks() = ProjectNotificationHooks{};
    sampleStoreHooks().broadcastProjectEvent = nullptr;
    FreeSystemBase();
  }
  PlayListEntry* object(SampleInfo* t, const char* name) {
    auto* o = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, kEntryObject));
    ListAddTail(&t->si_Objects, &o->ple_Node, &t->si_ObjectCount, 0);
    views.names.push_back({o, name});
    return o;
  }
  static void select(PlayListEntry* o, bool on) {
    o->ple_Flags = on ? (o->ple_Flags | 1u) : (o->ple_Flags & ~1u);
  }
  Calls take() {
    Calls c;
    c.swap(views.calls);
    return c;
  }

  testkit::TempDir dir;
  Recorder views;
  SampleInfo midiSource{};
  ProjektInfo* project = nullptr;
  SampleInfo* track[4] = {};
  PlayListEntry *a = nullptr, *m = nullptr, *b = nullptr;
};

TEST_F(ProjectNotifications, EachBroadcastCallsItsReceiversInOrder) {
  struct Row {
    const char* what;
    void (*send)(ProjectNotifications&);
    Calls expected;
  };
  MarkerListEntry* marker = CreateMarkerListEntry(__FILE__, __LINE__);
  views.names.push_back({marker, "Mk"});
  static MarkerListEntry* s_marker;
  s_marker = marker;
  const Row rows[] = {
      {"marker hint 32",
       [](ProjectNotifications& t) { NotifyMarkerChanged(t.project, s_marker, 32); },
       {"ManagerMarkerChanged P Mk 32", "RefreshMidiEditorForObject null",
        "RefreshAdvPitchShifterView"}},
      {"marker hint 65536 + 32",
       [](ProjectNotifications& t) { NotifyMarkerChanged(t.project, s_marker, 65536 + 32); },
       {"ManagerMarkerChanged P Mk 32", "RefreshMidiEditorForObject null",
        "RefreshAdvPitchShifterView"}},
      {"marker hint 5",
       [](ProjectNotifications& t) { NotifyMarkerChanged(t.project, s_marker, 5); },
       {"ManagerMarkerChanged P Mk 5", "RedrawMidiEditor", "RefreshAdvPitchShifterView"}},
      {"position",
       [](ProjectNotifications& t) { NotifyPositionChanged(t.project, 4410, 0); },
       {"SetCachePosition 4410", "MidiEditorFollowPosition 4410 0",
        "PitchWindowFollowPosition 4410 -1", "ManagerHint 21",
        "SurroundPannersFollowPosition 4410"}},
      {"position without the cache",
       [](ProjectNotifications& t) { NotifyPositionChanged(t.project, 4410, 1); },
       {"MidiEditorFollowPosition 4410 0", "PitchWindowFollowPosition 4410 -1", "ManagerHint 21",
        "SurroundPannersFollowPosition 4410"}},
      {"project",
       [](ProjectNotifications& t) { NotifyProjectChanged(t.project); },
       {"ManagerHint 21", "RefreshAdvPitchShifterView", "MidiEditorProjectChanged"}},
      {"manager windows",
       [](ProjectNotifications& t) { NotifyManagerWindows(t.project, 2); },
       {"ManagerHint 2"}},
      {"flush", [](ProjectNotifications&) { FlushAllProjectPages(); }, {"FlushDiskCache"}},
      {"playback started",
       [](ProjectNotifications& t) { BroadcastTransportEvent(t.project, 6); },
       {"TransportPlayStateChanged 1", "EffectRacksPlayState 1 0", "MidiEditorTransportEvent 6",
        "PitchWindowPlaybackStarted", "ManagerTransportEvent 6"}},
      {"playback stopped, high bits dropped",
       [](ProjectNotifications& t) { BroadcastTransportEvent(t.project, 65536 + 7); },
       {"TransportPlayStateChanged 0", "EffectRacksPlayState 0 0", "ResetLevelMeters",
        "MidiEditorTransportEvent 7", "PitchWindowPlaybackStopped", "ManagerTransportEvent 7"}},
      {"other transport event",
       [](ProjectNotifications& t) { BroadcastTransportEvent(t.project, 9); },
       {"ManagerTransportEvent 9"}},
      {"track hint 1",
       [](ProjectNotifications& t) { NotifyTrackChanged(t.project, t.track[1], 1); },
       {"ManagerTrackChanged T1 1", "MidiEditorTrackChanged T1 1",
        "RefreshTrackEffectWindows T1 1"}},
      {"track hint 3 without a track",
       [](ProjectNotifications& t) { NotifyTrackChanged(t.project, nullptr, 3); },
       {"ManagerTrackChanged null 3", "MidiEditorTrackChanged null 3",
        "RefreshTrackEffectWindows null 3", "MixerUpdateAll"}},
      {"track hint 4 refreshes no strip",
       [](ProjectNotifications& t) { NotifyTrackChanged(t.project, t.track[1], 4); },
       {"ManagerTrackChanged T1 4", "MidiEditorTrackChanged T1 4",
        "RefreshTrackEffectWindows T1 4"}},
      {"noise sample",
       [](ProjectNotifications& t) { GrabNoiseSampleForProject(0, t.project); },
       {"GrabNoiseSample"}},
      {"noise sample skipped",
       [](ProjectNotifications& t) { GrabNoiseSampleForProject(1, t.project); },
       {}},
  };
  for (const Row& row : rows) {
    row.send(*this);
    EXPECT_EQ(take(), row.expected) << row.what;
  }
  FreeMarkerListEntry(marker);
}

TEST_F(ProjectNotifications, ProjectEventsReachTheirOwnReceivers) {
  struct Row {
    int event;
    intptr_t argument;
    Calls afterManager;
  } rows[] = {
      {1, 0, {"ManagerSetProject 1"}},
      {3, 0, {"SetMixerWindowTitle"}},
      {15, 0, {}},
      {17, 0, {"ManagerSetProject 0"}},
      {20, 0, {"ManagerReloadPages", "StoreObjectMusicalPositions", "FollowTempoMap 2"}},
      {27, 0, {"MixerStripEvent"}},
      {27, 2, {}},
      {65536 + 17, 0, {"ManagerSetProject 0"}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(BroadcastProjectEvent(project, row.event, row.argument), 1);
    Calls expected{"ManagerProjectEvent P " + std::to_string(row.event & 0xFFFF)};
    expected.insert(expected.end(), row.afterManager.begin(), row.afterManager.end());
    EXPECT_EQ(take(), expected) << "event " << row.event << " argument " << row.argument;
  }
  // A project that is not loaded (or none) still reaches the manager windows.
  ProjektInfo* stray = AllocProjektRecord();
  views.names.push_back({stray, "S"});
  EXPECT_EQ(BroadcastProjectEvent(stray, 1, 0), 0);
  EXPECT_EQ(take(), Calls{"ManagerProjectEvent S 1"});
  EXPECT_EQ(BroadcastProjectEvent(nullptr, 2, 0), 0);
  EXPECT_EQ(take(), Calls{"ManagerProjectEvent null 2"});
  FreeProjektRecord(stray);
}

TEST_F(ProjectNotifications, DeletingAProjectClosesItsViewsInOrder) {
  const Calls expected{"ManagerProjectEvent P 2",   "CloseProjectCache",
                       "WaitRecordCacheIdle",       "CloseObjectEditor 0",
                       "CloseMidiEditorForProject", "ForgetVideoProject",
                       "StopVideoPlayback",         "ManagerDetachProject"};
  m->ple_Sample = nullptr;
  DeleteProjekt(project);  // through the sample store's event hook
  project = nullptr;
  EXPECT_EQ(take(), expected);

  // In wave mode the MIDI editor is left alone.
  NewProjektParams vip;
  vip.np_Kind = kProjektKindVip;
  vip.np_Options = 2;
  vip.np_Name = "Wave.VIP";
  vip.np_Folder = dir.path().c_str();
  ProjektInfo* waveMode = GlobalNewProjekt(&vip);
  ASSERT_NE(waveMode, nullptr);
  views.names.push_back({waveMode, "P"});
  DeleteProjekt(waveMode);
  Calls withoutMidi = expected;
  withoutMidi.erase(withoutMidi.begin() + 4);
  EXPECT_EQ(take(), withoutMidi);
  GrabNoiseSampleForProject(0, nullptr);
  EXPECT_TRUE(take().empty());
}

TEST_F(ProjectNotifications, TheEditorsFollowTheSelection) {
  struct Row {
    const char* what;
    PlayListEntry* ProjectNotifications::*editor;  // null member: editor empty
    bool editorSelected;
    std::vector<PlayListEntry * ProjectNotifications::*> selectedObjects;
    PlayListEntry* ProjectNotifications::*notified;
    int hint;
    bool midiOpen;
    int midiCount;
    bool midiLocked;
    PlayListEntry* ProjectNotifications::*midiCurrent;
    Calls expected;
  };
  using T = ProjectNotifications;
  const Row rows[] = {
      {"nothing selected empties the editor",
       nullptr,
       false,
       {},
       nullptr,
       1,
       true,
       1,
       false,
       nullptr,
       {"SetObjectEditorObject null 0", "ManagerObjectSelected null 1"}},
      {"the edited object repaints",
       &T::a,
       true,
       {&T::a},
       nullptr,
       1,
       false,
       1,
       false,
       nullptr,
       {"SetObjectEditorObject A 0", "ManagerObjectSelected null 1"}},
      {"another object: navigation only",
       &T::a,
       true,
       {&T::a, &T::b},
       &T::b,
       1,
       false,
       1,
       false,
       nullptr,
       {"UpdateObjectEditorNavigation", "ManagerObjectSelected B 1"}},
      {"an unselected edited object gives way",
       &T::a,
       false,
       {&T::b},
       &T::b,
       1,
       false,
       1,
       false,
       nullptr,
       {"SetObjectEditorObject B 0", "ManagerObjectSelected B 1"}},
      {"the first selected stands in",
       &T::a,
       false,
       {&T::b},
       &T::a,
       1,
       false,
       1,
       false,
       nullptr,
       {"SetObjectEditorObject B 0", "ManagerObjectSelected A 1"}},
      {"hint 2 leaves the MIDI editor",
       nullptr,
       false,
       {&T::m},
       &T::m,
       65536 + 2,
       true,
       1,
       false,
       nullptr,
       {"SetObjectEditorObject M 0", "ManagerObjectSelected M 2"}},
      {"several MIDI objects rebuild",
       nullptr,
       false,
       {&T::m},
       &T::m,
       1,
       true,
       2,
       false,
       nullptr,
       {"SetObjectEditorObject M 0", "RefreshMidiEditorForObject null",
        "ManagerObjectSelected M 1"}},
      {"several MIDI objects, hint 21",
       nullptr,
       false,
       {&T::m},
       &T::m,
       21,
       true,
       2,
       false,
       nullptr,
       {"SetObjectEditorObject M 0", "ManagerObjectSelected M 21"}},
      {"locked: follows the selection",
       nullptr,
       false,
       {&T::m},
       nullptr,
       1,
       true,
       2,
       true,
       &T::m,
       {"SetObjectEditorObject M 0", "SelectMidiEditorObject M", "ManagerObjectSelected null 1"}},
      {"the current object, hint 21",
       nullptr,
       false,
       {&T::m},
       &T::m,
       21,
       true,
       1,
       false,
       &T::m,
       {"SetObjectEditorObject M 0", "ManagerObjectSelected M 21"}},
      {"switches to a selected MIDI object",
       nullptr,
       false,
       {&T::m},
       &T::m,
       1,
       true,
       1,
       false,
       &T::a,
       {"SetObjectEditorObject M 0", "SetMidiEditorObjects M 1 M 1", "ManagerObjectSelected M 1"}},
      {"never to an audio object",
       nullptr,
       false,
       {&T::b},
       &T::b,
       1,
       true,
       1,
       false,
       &T::a,
       {"SetObjectEditorObject B 0", "ManagerObjectSelected B 1"}},
      {"hint 21 never switches",
       nullptr,
       false,
       {&T::m},
       &T::m,
       21,
       true,
       1,
       false,
       &T::a,
       {"SetObjectEditorObject M 0", "ManagerObjectSelected M 21"}},
  };
  for (const Row& row : rows) {
    for (PlayListEntry* o : {a, m, b}) select(o, false);
    for (auto member : row.selectedObjects) select(this->*member, true);
    views.editorObject = row.editor ? this->*row.editor : nullptr;
    if (views.editorObject) select(views.editorObject, row.editorSelected);
    views.midiOpen = row.midiOpen;
    views.midiCount = row.midiCount;
    views.midiLocked = row.midiLocked;
    views.midiFirstId = row.midiCurrent ? (this->*row.midiCurrent)->ple_Id : 0;
    NotifyObjectSelected(project, row.notified ? this->*row.notified : nullptr, row.hint);
    EXPECT_EQ(take(), row.expected) << row.what;
  }
  // A MIDI editor on another project is left alone.
  views.midiEditsProject = false;
  views.editorObject = nullptr;
  NotifyObjectSelected(project, m, 1);
  EXPECT_EQ(take(), (Calls{"SetObjectEditorObject M 0", "ManagerObjectSelected M 1"}));
}

TEST_F(ProjectNotifications, ARoutingChangeRefreshesTheStripsThatFeedTheTrack) {
  // Track 2 is a submix and send target; track 0 sends to it, tracks 1 and
  // 3 (behind it) route into its submix, the master routes elsewhere.
  track[2]->si_TrackId = 30;
  views.submixTargets = {track[2]};
  views.sendTargets = {track[2]};
  views.submixRoutes = {{track[1], 30}, {track[3], 30}, {track[0], 31}};
  views.sends = {{track[0], track[2]}};
  views.effectAnswer = 1;
  EXPECT_EQ(NotifyTrackChanged(project, track[2], 3), 1);
  EXPECT_EQ(take(), (Calls{"ManagerTrackChanged T2 3", "MidiEditorTrackChanged T2 3",
                           "RefreshTrackEffectWindows T2 3", "MixerUpdateStrip T2 -1 -1",
                           "MixerUpdateStrip T0 -1 -1", "MixerUpdateStrip T1 -1 -1",
                           "MixerUpdateStrip T3 -1 -1"}));
  // A track nothing feeds refreshes only its own strip.
  views.effectAnswer = 0;
  EXPECT_EQ(NotifyTrackChanged(project, track[1], 3), 0);
  EXPECT_EQ(take(), (Calls{"ManagerTrackChanged T1 3", "MidiEditorTrackChanged T1 3",
                           "RefreshTrackEffectWindows T1 3", "MixerUpdateStrip T1 -1 -1"}));
}

TEST_F(ProjectNotifications, PositionDisplaysFollowTheFieldRules) {
  struct Row {
    int field;
    unsigned flags;
    bool extended;
    Calls expected;
  } rows[] = {
      {17,
       0,
       false,
       {"SetTimeDisplayField 17 f17", "UpdateProjectTimeElements 99 17 66",
        "SetTimeDisplayField 22 f22", "UpdateProjectTimeElements 99 22 66",
        "TransportShowPosition 0 22"}},
      {23, 0, true, {"SetTimeDisplayField 23 f23"}},
      {1,
       0x40,
       true,
       {"TimeDisplaySetPosition 99 1", "TransportShowPosition 99 1",
        "UpdateProjectTimeElements 99 1 64"}},
      {0,
       0,
       true,
       {"TimeDisplaySetPosition 99 0", "SetTimeDisplayField 18 f18", "SetTimeDisplayField 19 f19",
        "SetTimeDisplayField 20 f20", "SetTimeDisplayField 21 f21", "SetTimeDisplayField 25 f25",
        "TransportShowPosition 99 0", "UpdateProjectTimeElements 99 0 0"}},
      {0,
       10,
       false,
       {"TimeDisplayFromFlags 10", "TransportRefreshPositions",
        "UpdateProjectTimeElements 99 0 10"}},
      {2, 2, false, {"TimeDisplayFromFlags 2", "UpdateProjectTimeElements 99 2 2"}},
  };
  for (const Row& row : rows) {
    views.extendedTime = row.extended;
    UpdatePositionDisplays(project, 99, row.field, row.flags);
    EXPECT_EQ(take(), row.expected) << "field " << row.field << " flags " << row.flags;
  }
}

}  // namespace
