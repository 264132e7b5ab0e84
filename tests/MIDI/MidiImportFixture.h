// A started engine for the MIDI import and sharing tests: virtual projects
// made by GlobalNewProjekt, the import question answered by the test, a
// scripted user interface and a folder for the files.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "MIDI/MidiFileServices.h"
#include "MIDI/MidiSourceProjects.h"
#include "MIDI/SmfImport.h"
#include "arranger/model/ObjectSplit.h"
#include "core/ProjectLifecycle.h"
#include "core/SystemBase.h"
#include "tests/MIDI/SmfTestFiles.h"
#include "tests/kit/ScriptedUiHook.h"

class MidiImportTest : public ::testing::Test {
 protected:
  testkit::TempDir dir;
  std::vector<ProjektInfo*> projects;
  std::vector<ProjektInfo*> own;
  static std::deque<int>& answers() {
    static std::deque<int> a;
    return a;
  }
  static int& questions() {
    static int n = 0;
    return n;
  }

  void SetUp() override {
    ASSERT_TRUE(StartupDefaults());
    InstallWaveProjectServices();
    midiFileServices() = MidiFileServices{};
    midiFileServices().askImport = [](ProjektInfo*, ProjektInfo*, int) {
      ++questions();
      if (answers().empty()) return kMidiImportOneObject;
      const int a = answers().front();
      answers().pop_front();
      return a;
    };
    answers().clear();
    questions() = 0;
    MidiImportBatchFlag() = false;
    MidiImportLastAnswer() = 0;
    MidiImportHandledFlag() = false;
  }
  void TearDown() override {
    // Sources of their own first (a VIP going away closes unused ones), then
    // the VIPs, the latest first (its objects may play an earlier one's sources).
    for (ProjektInfo* p : own)
      if (IsWaveProject(p)) DeleteProjekt(p);
    own.clear();
    for (auto it = projects.rbegin(); it != projects.rend(); ++it) DeleteProjekt(*it);
    projects.clear();
    midiFileServices() = MidiFileServices{};
    FreeSystemBase();
  }

  ProjektInfo* NewVip(int tracks) {
    NewProjektParams r;
    r.np_Kind = kProjektKindVip;
    r.np_Tracks = tracks;
    r.np_Name = "Song.VIP";
    r.np_Folder = dir.path().c_str();
    ProjektInfo* p = GlobalNewProjekt(&r);
    if (p) projects.push_back(p);
    return p;
  }
  // A source of its own (not in an arrangement), deleted at the end.
  ProjektInfo* Own(ProjektInfo* p) {
    if (p) own.push_back(p);
    return p;
  }
  std::filesystem::path Csv(const std::string& name, const std::string& lines) {
    const auto mid = dir / name;
    CsvToMidi(dir / (name + ".csv"), mid, lines);
    return mid;
  }
  static std::vector<PlayListEntry*> Objects(ProjektInfo* vip, int track) {
    std::vector<PlayListEntry*> out;
    SampleInfo* t = GetVipTrack(vip, track);
    if (!t) return out;
    for (ListNode* n = ListFirst(&t->si_Objects); n; n = ListNext(n))
      out.push_back(reinterpret_cast<PlayListEntry*>(n));
    return out;
  }
  static std::vector<MidiEvent> Events(const ProjektInfo* p) {
    return std::vector<MidiEvent>(p->midiEvents.events, p->midiEvents.events + p->midiEvents.count);
  }
};
