// Mixer setups: the ".mis" files (written, read back, read by their rules of
// keys and the "MixerSetup=1" switch) and a setup carried out on a project's
// tracks through scripted mixer services.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <unistd.h>
#include <sstream>
#include <string>
#include <vector>

#include "AudioEffects/MixerSetup.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"

namespace fs = std::filesystem;

namespace {

fs::path TempDir() {
  static const fs::path d = [] {
    fs::path made = fs::temp_directory_path() / ("mixer-setup-" + std::to_string(::getpid()));
    fs::create_directories(made);
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(fs::temp_directory_path() / ("mixer-setup-" + std::to_string(::getpid())), ec);
    });
    return made;
  }();
  return d;
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteAll(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

TEST(MixerSetupFile, RoundTripsEveryValueAndTrackBlock) {
  MixerSetupData s;
  s.KeepTracks = 1, s.KeepBusses = 0, s.KeepAuxes = 1, s.KeepMasters = 0;
  s.Tracks = 8, s.SubmixBusses = 2, s.AuxBusses = 3, s.MasterMode = 2;
  s.DeviceMode = 4, s.DevicePlayRecord = 2, s.DeviceStartTrack = 3, s.DeviceTracks = 5;
  s.tracks = {{3, 1, kMixerSetupToBus | kMixerSetupAuxBus, 7, -1},
              {-1, -1, kMixerSetupSubmixBus, 0, -1}};
  const fs::path file = TempDir() / "round.mis";
  ASSERT_TRUE(WriteMixerSetupFile(file.c_str(), s));
  const std::string text = ReadAll(file);
  EXPECT_EQ(
      text.rfind("MixerSetup=1\nDeviceMode=4\nDevicePlayRecord=2\nDeviceStartTrack=3\n"
                 "DeviceTracks=5\nKeepTracks=1\nKeepBusses=0\nKeepAuxes=1\nTracks=8\n"
                 "SubmixBusses=2\nAuxBusses=3\nKeepMasters=0\nMasterMode=2\n\nTrack=0\nBus=0\n"
                 "Aux=1\n2Bus=1\n2Surround=7\nOutput=3\nInput=1\n\nTrack=1\nBus=1\n",
                 0),
      0u)
      << text;
  EXPECT_EQ(text.substr(text.size() - 10), "Input=-1\n\n");

  MixerSetupData r;
  ResetMixerSetupTable(&r, 2);
  ASSERT_EQ(ReadMixerSetupFile(file.c_str(), &r, 0), 1);
  EXPECT_EQ(r.KeepTracks, 1);
  EXPECT_EQ(r.KeepAuxes, 1);
  EXPECT_EQ(r.Tracks, 8);
  EXPECT_EQ(r.SubmixBusses, 2);
  EXPECT_EQ(r.AuxBusses, 3);
  EXPECT_EQ(r.MasterMode, 2);
  EXPECT_EQ(r.DeviceMode, 4);
  EXPECT_EQ(r.DevicePlayRecord, 2);
  EXPECT_EQ(r.DeviceStartTrack, 3);
  EXPECT_EQ(r.DeviceTracks, 5);
  ASSERT_EQ(r.tracks.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(r.tracks[i].output, s.tracks[i].output) << i;
    EXPECT_EQ(r.tracks[i].input, s.tracks[i].input) << i;
    EXPECT_EQ(r.tracks[i].flags, s.tracks[i].flags) << i;
    EXPECT_EQ(r.tracks[i].surround, s.tracks[i].surround) << i;
  }
}

TEST(MixerSetupFile, KeysCountOnlyAfterTheSwitchLine) {
  const fs::path file = TempDir() / "switch.mis";
  struct Case {
    const char* text;
    int tracks;       // Tracks after reading (the record starts at 77)
    int deviceMode;   // starts at 5
    int firstOutput;  // the first track entry's output
  };
  const Case cases[] = {
      // No switch line: nothing counts, the table is reset.
      {"Tracks=3\nDeviceMode=2\nTrack=0\nOutput=4\n", 77, 5, -1},
      // Keys before the switch are ignored even when valid.
      {"Tracks=3\nMixerSetup=1\nDeviceMode=2\n", 77, 2, -1},
      // A switch of 0 turns reading off again; comments, garbage, a key
      // without a value and a key without '=' are skipped.
      {"MixerSetup=1\n# Tracks=9\n;x\nTracks=\nTracks 4\ngarbage=5\nTracks=6\r\nTrack=0\n"
       "Output=2\nMixerSetup=0\nDeviceMode=1\n",
       6, 5, 2},
      // An index outside the table touches nothing.
      {"MixerSetup=1\nTrack=5000\nOutput=9\nTrack=-1\nOutput=8\nTrack=0\nInput=3\n", 77, 5, -1},
  };
  for (const Case& c : cases) {
    WriteAll(file, c.text);
    MixerSetupData r;
    r.Tracks = 77, r.DeviceMode = 5, r.DevicePlayRecord = 2, r.DeviceStartTrack = 9,
    r.DeviceTracks = 4;
    r.tracks.assign(3, MixerSetupTrack{4, 4, 1, 1, 0});
    ASSERT_EQ(ReadMixerSetupFile(file.c_str(), &r, 0), 1) << c.text;
    EXPECT_EQ(r.Tracks, c.tracks) << c.text;
    EXPECT_EQ(r.DeviceMode, c.deviceMode) << c.text;
    EXPECT_EQ(r.DevicePlayRecord, 0) << c.text;
    EXPECT_EQ(r.DeviceStartTrack, 1) << c.text;
    EXPECT_EQ(r.DeviceTracks, 0) << c.text;
    ASSERT_EQ(r.tracks.size(), 3u);
    EXPECT_EQ(r.tracks[0].output, c.firstOutput) << c.text;
    EXPECT_EQ(r.tracks[1].flags, 0) << c.text;
  }
  // A missing file reads nothing, but the table was reset (made with 1000).
  MixerSetupData none;
  none.Tracks = 4;
  EXPECT_EQ(ReadMixerSetupFile((TempDir() / "missing.mis").c_str(), &none, 0), 0);
  EXPECT_EQ(none.Tracks, 4);
  EXPECT_EQ(none.tracks.size(), 1000u);
}

// A VIP of plain records with scripted mixer services.
struct MixerProject : ::testing::Test {
  void SetUp() override {
    saved = mixerSetupServices();
    vip.pi_Kind = kProjektKindVip;
    ListInitRaw(&vip.pi_Samples, &count);
    for (int i = 0; i < 6; ++i) Add();
    master.si_TrackKind = kTrackKindMaster;
    ListAddTail(&vip.pi_Samples, &master.si_Node, &count, -1);
    gSelf = this;
    MixerSetupServices& s = mixerSetupServices();
    s = MixerSetupServices{};
    s.hasMasterSection = [](ProjektInfo*) { return true; };
    s.trackBusFlags = [](ProjektInfo*, SampleInfo* t) { return gSelf->busFlags[t]; };
    s.isTrackExcluded = [](ProjektInfo*, SampleInfo* t) { return gSelf->excluded[t]; };
    s.insertTracks = [](ProjektInfo*, int n, uint32_t kind) {
      gSelf->inserted.push_back({n, kind});
      return 1;
    };
    s.setMaster = [](ProjektInfo*, bool on) { gSelf->masterOn = on ? 1 : 0; };
    s.outputDeviceCount = [] { return 2; };
    s.inputDeviceCount = [] { return 2; };
    s.setTrackOutput = [](ProjektInfo*, SampleInfo* t, int d) { gSelf->output[t] = d; };
    s.setTrackPan = [](ProjektInfo*, SampleInfo* t, int pan) { gSelf->pan[t] = pan; };
    s.refresh = [](ProjektInfo*) { ++gSelf->refreshed; };
  }
  void TearDown() override { mixerSetupServices() = saved; }
  SampleInfo* Add() {
    tracks.emplace_back(new SampleInfo{});
    ListAddTail(&vip.pi_Samples, &tracks.back()->si_Node, &count, -1);
    return tracks.back().get();
  }
  SampleInfo* T(int i) { return tracks[i].get(); }

  static MixerProject* gSelf;
  MixerSetupServices saved;
  ProjektInfo vip{};
  int32_t count = 0;
  std::vector<std::unique_ptr<SampleInfo>> tracks;
  SampleInfo master{};
  std::map<SampleInfo*, int32_t> busFlags;
  std::map<SampleInfo*, bool> excluded;
  std::vector<std::pair<int, uint32_t>> inserted;
  std::map<SampleInfo*, int> output, pan;
  int masterOn = -1;
  int refreshed = 0;
};
MixerProject* MixerProject::gSelf = nullptr;

TEST_F(MixerProject, CountsTracksAndAddsOnlyMissingOnes) {
  busFlags[T(4)] = kMixerSetupSubmixBus;
  busFlags[T(5)] = kMixerSetupAuxBus;
  const MixerTrackCounts c = CountMixerTracks(&vip);
  EXPECT_EQ(c.tracks, 4);
  EXPECT_EQ(c.submixBusses, 1);
  EXPECT_EQ(c.auxBusses, 1);

  MixerSetupData s;
  s.Tracks = 3, s.SubmixBusses = 3, s.AuxBusses = 1, s.KeepMasters = 1;
  EXPECT_EQ(ApplyMixerSetup(&vip, &s), 1);
  ASSERT_EQ(inserted.size(), 1u) << "fewer tracks than there are adds none and removes none";
  EXPECT_EQ(inserted[0], (std::pair<int, uint32_t>{2, 0x10002u}));
  EXPECT_EQ(refreshed, 1);
  inserted.clear();
  s.KeepBusses = 1, s.AuxBusses = 4, s.Tracks = 9;
  ApplyMixerSetup(&vip, &s);
  ASSERT_EQ(inserted.size(), 2u);
  EXPECT_EQ(inserted[0], (std::pair<int, uint32_t>{5, 2u}));
  EXPECT_EQ(inserted[1], (std::pair<int, uint32_t>{3, 0x20002u}));
}

TEST_F(MixerProject, OneChannelPerTrackPairsTracksOnStereoOutputs) {
  MixerSetupData s;
  s.KeepTracks = s.KeepBusses = s.KeepAuxes = s.KeepMasters = 1;
  s.DeviceMode = 4;
  ASSERT_EQ(ApplyMixerSetup(&vip, &s), 1);
  const int outputs[] = {0, 0, 1, 1, -1, -1};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(output[T(i)], outputs[i]) << "track " << i;
  // Hard right stays inside the pan range.
  const int pans[] = {-32768, 32767, -32768, 32767};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(pan[T(i)], pans[i]) << "track " << i;
  EXPECT_EQ(pan.count(T(4)), 0u);
  EXPECT_EQ(output.count(&master), 0u) << "the master track is not routed";
}

TEST_F(MixerProject, DeviceSpanSkipsExcludedTracksAndBusRoutedOutputs) {
  excluded[T(1)] = true;  // a folder track
  MixerSetupData s;
  s.KeepTracks = s.KeepBusses = s.KeepAuxes = s.KeepMasters = 1;
  s.DeviceMode = 2, s.DeviceStartTrack = 2, s.DeviceTracks = 2, s.DevicePlayRecord = 2;
  ApplyMixerSetup(&vip, &s);
  EXPECT_EQ(output.count(T(0)), 0u);
  EXPECT_EQ(output.count(T(1)), 0u);
  EXPECT_EQ(output[T(2)], 0);
  EXPECT_EQ(output[T(3)], 1) << "the second device goes to the fourth track";
  EXPECT_EQ(output.count(T(4)), 0u);
  EXPECT_EQ(T(3)->si_RecordInput, 1);
  EXPECT_EQ(T(3)->si_RecordChannelMode, 4);

  // A track that plays into a bus keeps its output; inputs only touch no output.
  output.clear();
  busFlags[T(2)] = kMixerSetupToBus;
  s.DevicePlayRecord = 1;
  ApplyMixerSetup(&vip, &s);
  EXPECT_TRUE(output.empty());
  s.DevicePlayRecord = 0;
  ApplyMixerSetup(&vip, &s);
  EXPECT_EQ(output.count(T(2)), 0u);
  EXPECT_EQ(output[T(3)], 1);
}

TEST_F(MixerProject, PresetTableAndMasterChoices) {
  MixerSetupData s;
  s.KeepTracks = s.KeepBusses = s.KeepAuxes = 1;
  s.DeviceMode = 3;
  ResetMixerSetupTable(&s, 3);
  s.tracks[0].output = 1;
  s.tracks[1].output = 7;  // no such device: the default
  s.tracks[2].output = 0, s.tracks[2].flags = kMixerSetupToBus;
  s.MasterMode = 0;
  ApplyMixerSetup(&vip, &s);
  EXPECT_EQ(output[T(0)], 1);
  EXPECT_EQ(output[T(1)], -1);
  EXPECT_EQ(output.count(T(2)), 0u);
  EXPECT_EQ(output.count(T(3)), 0u) << "beyond the table nothing changes";
  // Master modes 0 and 1 switch the master off and on; others leave it.
  const int modes[][2] = {{0, 0}, {1, 1}, {2, -1}, {3, -1}};
  for (const auto& m : modes) {
    masterOn = -1;
    s.MasterMode = m[0];
    ApplyMixerSetup(&vip, &s);
    EXPECT_EQ(masterOn, m[1]) << "MasterMode " << m[0];
  }
  masterOn = -1;
  s.MasterMode = 1, s.KeepMasters = 1;
  ApplyMixerSetup(&vip, &s);
  EXPECT_EQ(masterOn, -1) << "kept";
}

TEST_F(MixerProject, RefusesWaveProjectsAndProjectsWithoutMaster) {
  MixerSetupData s;
  s.Tracks = 10;
  vip.pi_Kind = 1;
  EXPECT_EQ(ApplyMixerSetup(&vip, &s), 0);
  vip.pi_Kind = kProjektKindVip;
  mixerSetupServices().hasMasterSection = [](ProjektInfo*) { return false; };
  EXPECT_EQ(ApplyMixerSetup(&vip, &s), 0);
  EXPECT_TRUE(inserted.empty());
  EXPECT_EQ(refreshed, 0);
}

}  // namespace
