// The channel records through a project file: the tracks' and the master's
// equalizer, dynamics and echo are written from the records and read back
// into them; damaged mixer chunks give defaults and a log line.
#include "AudioEffects/EffectChainRelease.h"
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AudioEffects/ChannelSettings.h"
#include "AudioEffects/EffectPlayStart.h"
#include "AudioEffects/StripDsp.h"
#include "DSP/EchoSetup.h"
#include "platform/base/Log.h"
#include "project/ProjectFileStrip.h"
#include "tests/project/ProjectFileFixture.h"

namespace {

constexpr uint32_t kSendPreFaderBit = 0x2;  // the mixer's pre-fader send

std::map<const SampleInfo*, std::unique_ptr<ChannelSettings>> gRecords;
ChannelSettings* Lookup(SampleInfo* track, int create) {
  auto it = gRecords.find(track);
  if (it != gRecords.end()) return it->second.get();
  if (!create) return nullptr;
  auto rec = std::make_unique<ChannelSettings>();
  InitChannelSettings(rec.get());
  ChannelSettings* out = rec.get();
  gRecords.emplace(track, std::move(rec));
  return out;
}

class ProjectFileStripTest : public ProjectFileTest {
 protected:
  void SetUp() override {
    ProjectFileTest::SetUp();
    previous = GetTrackChannelLookup();
    SetTrackChannelLookup(&Lookup);
    plat::setLogSink(
        [this](plat::LogLevel, std::string_view text) { logged += std::string(text); });
  }
  void TearDown() override {
    for (ProjektInfo* p : projects) {
      ReleaseProjectMixer(p);
      FreeMasterSection(p);
    }
    for (auto& [t, rec] : gRecords) ReleaseChannelSettingsRecord(rec.get());
    gRecords.clear();
    plat::setLogSink(nullptr);
    SetTrackChannelLookup(previous);
    ProjectFileTest::TearDown();
  }
  TrackChannelLookup previous = nullptr;
  std::string logged;
};

TEST_F(ProjectFileStripTest, EqualizerDynamicsAndEchoSurviveSaveAndReopen) {
  ProjektInfo* p = NewVip(2);
  ASSERT_NE(p, nullptr);
  ChannelSettings* cs = GetTrackChannelSettings(TrackAt(p, 0), 1);
  cs->eq.bands[1] = EqBandParams{6.0f, 1200.0f, 0.5f, 3};
  cs->eq.bands[3] = EqBandParams{-4.5f, 7000.0f, 2.0f, 0};
  cs->eq.sections[2].words[4] = 0.25f;
  cs->dynamics.w[kDynRatio].f = 3.0f;
  cs->dynamics.w[kDynThresholdDb].f = -18.0f;
  cs->dynamics.w[kDynMakeUpDb].f = 2.5f;
  cs->dynamics.w[kDynFlags].u = kDynDynamicsOn;
  cs->echo.delayMs = 375.0f;
  cs->echo.feedback = 12000;
  cs->echo.mode = 2;
  cs->echo.wet = 20000;
  cs->echo.dry = 30000;
  cs->echo.flags = kEchoActive;
  cs->echoState.damping = 0.5f;
  cs->echoState.reverbTime = 30.0f;
  // The channel words of the track record.
  cs->volume = 1234;
  cs->pan = -20000;
  cs->gain = 40000;  // a boost
  cs->eq.outputGainDb = 6.0f;
  ASSERT_TRUE(SetAuxSend(cs, 0, AuxSendEntry{1, kSendPreFaderBit, 0.5f}));
  ASSERT_TRUE(SetAuxSend(cs, 2, AuxSendEntry{1, 0, 0.25f}));
  cs->output = 1;
  cs->flags = (cs->flags & ~kStripEqOff) | kStripSumToMono;
  const uint8_t order[] = {2, 4, 71, 75, 200};
  std::memset(cs->moduleOrder, 0, sizeof cs->moduleOrder);
  std::memcpy(cs->moduleOrder, order, sizeof order);
  MasterSection* m = GetMasterSection(p, 0, 0);
  ReleaseMasterAudioFX(p);  // the record is set up afresh, without the new project's chain
  InitChannelSettings(m);
  m->eq.bands[0] = EqBandParams{3.0f, 80.0f, 1.0f, 1};
  m->dynamics.w[kDynRatio].f = 2.0f;
  m->dynamics.w[kDynFlags].u = kDynDynamicsOn;
  const auto path = dir.path() / "Strip.VIP";
  ASSERT_EQ(WriteProjectFile(p, path.c_str(), 0, 0, nullptr, 0, nullptr), 1);

  const Bytes written = ReadBytes(path);
  ProjektInfo* back = Read(path);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(ReadBytes(path), written);  // opening never writes
  const ChannelSettings* got = GetTrackChannelSettings(TrackAt(back, 0), 0);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(0, std::memcmp(got->eq.bands, cs->eq.bands, sizeof cs->eq.bands));
  EXPECT_EQ(got->eq.sections[2].words[4], 0.25f);
  EXPECT_EQ(got->dynamics.w[kDynRatio].f, 3.0f);
  EXPECT_EQ(got->dynamics.w[kDynThresholdDb].f, -18.0f);
  EXPECT_EQ(got->dynamics.w[kDynMakeUpDb].f, 2.5f);
  EXPECT_EQ(got->dynamics.w[kDynFlags].u, kDynDynamicsOn);
  EXPECT_EQ(got->echo.delayMs, 375.0f);
  EXPECT_EQ(got->echo.feedback, 12000);
  EXPECT_EQ(got->echo.mode, 2);
  EXPECT_EQ(got->echo.wet, 20000);
  EXPECT_EQ(got->echo.dry, 30000);
  EXPECT_NE(got->echo.buffer, nullptr);  // an active echo is set up on reading
  EXPECT_EQ(got->echoState.damping, 0.5f);
  EXPECT_EQ(got->echoState.reverbTime, 30.0f);
  EXPECT_EQ(got->echoState.reverbRange, 1500.0f);
  EXPECT_EQ(got->volume, 1234);
  EXPECT_EQ(got->pan, -20000);
  EXPECT_EQ(got->gain, 40000);
  EXPECT_EQ(got->eq.outputGainDb, 6.0f);
  int sends = 0;
  const AuxSendEntry* e = ChannelAuxSends(got, &sends);
  ASSERT_EQ(sends, 3);
  EXPECT_EQ(0, std::memcmp(e, cs->auxSends->entries, 3 * sizeof(AuxSendEntry)));
  EXPECT_EQ(got->output, 1);
  EXPECT_EQ(got->flags, cs->flags);
  EXPECT_EQ(0, std::memcmp(got->moduleOrder, cs->moduleOrder, sizeof cs->moduleOrder));
  const MasterSection* gm = ExistingMasterSection(back);
  ASSERT_NE(gm, nullptr);
  EXPECT_EQ(0, std::memcmp(&gm->eq.bands[0], &m->eq.bands[0], sizeof(EqBandParams)));
  EXPECT_EQ(gm->dynamics.w[kDynRatio].f, 2.0f);

  // Saved again from the reopened project, with one send changed and one
  // added since the read.
  ChannelSettings* edit = GetTrackChannelSettings(TrackAt(back, 0), 0);
  ASSERT_TRUE(SetAuxSend(edit, 2, AuxSendEntry{1, 0, 0.75f}));
  ASSERT_TRUE(SetAuxSend(edit, 3, AuxSendEntry{1, kSendPreFaderBit, 1.0f}));
  const auto again = dir.path() / "Again.VIP";
  ASSERT_EQ(WriteProjectFile(back, again.c_str(), 0, 0, nullptr, 0, nullptr), 1);
  ProjektInfo* third = Read(again);
  ASSERT_NE(third, nullptr);
  const ChannelSettings* t3 = GetTrackChannelSettings(TrackAt(third, 0), 0);
  ASSERT_NE(t3, nullptr);
  EXPECT_EQ(0, std::memcmp(t3->eq.bands, cs->eq.bands, sizeof cs->eq.bands));
  EXPECT_EQ(t3->echo.feedback, 12000);
  EXPECT_EQ(t3->volume, 1234);
  EXPECT_EQ(t3->eq.outputGainDb, 6.0f);
  EXPECT_EQ(t3->gain, 40000);
  e = ChannelAuxSends(t3, &sends);
  ASSERT_EQ(sends, 4);
  EXPECT_EQ(e[0].gain, 0.5f);
  EXPECT_EQ(e[2].gain, 0.75f);
  EXPECT_EQ(e[3].flags, kSendPreFaderBit);
  EXPECT_EQ(e[3].gain, 1.0f);
}

std::vector<SampleInfo*> gResetTracks;
void RecordReset(ProjektInfo*, SampleInfo* track) { gResetTracks.push_back(track); }

// A project just read has the run-time state of its tracks reset for the
// settings read (the play start's reset, starting no chain), and the file
// stays as it was.
TEST_F(ProjectFileStripTest, AProjectJustReadHasItsTracksRunStateReset) {
  ProjektInfo* p = NewVip(2);
  ASSERT_NE(p, nullptr);
  const auto path = dir.path() / "Reset.VIP";
  ASSERT_EQ(WriteProjectFile(p, path.c_str(), 0, 0, nullptr, 0, nullptr), 1);
  const Bytes written = ReadBytes(path);
  SetTrackPlayResetHook(&RecordReset);
  gResetTracks.clear();
  ProjektInfo* back = Read(path);
  SetTrackPlayResetHook(nullptr);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(ReadBytes(path), written);
  std::vector<SampleInfo*> tracks;
  for (ListNode* n = back->pi_Samples.head; n && n->succ; n = n->succ)
    tracks.push_back(reinterpret_cast<SampleInfo*>(n));
  ASSERT_GE(tracks.size(), 2u);
  EXPECT_EQ(gResetTracks, tracks);
  // The track's MIDI record is made, its last values forgotten.
  auto* midi = static_cast<TrackMidiData*>(GetTrackMidiData(tracks[0], 0));
  ASSERT_NE(midi, nullptr);
  EXPECT_EQ(midi->words[0], -131072);
  EXPECT_EQ(back->pi_Changes, 0);
}

TEST_F(ProjectFileStripTest, DamagedMixerChunksGiveDefaultsAndALogLine) {
  ChannelSettings cs;
  InitChannelSettings(&cs);
  ProjektInfo* p = NewVip(1);
  uint8_t band[16];
  const float nan = std::nanf("");
  PutF32(band, 0, 3.0f);
  PutF32(band, 4, nan);
  PutF32(band, 8, 1.0f);
  PutI32(band, 12, 0);
  EXPECT_TRUE(ReadStripChunk(p, &cs, kFccTeq2, false, band, sizeof band));
  EXPECT_EQ(cs.eq.bands[1].frequency, 1000.0f);
  EXPECT_EQ(cs.eq.bands[1].gainDb, 0.0f);
  EXPECT_NE(logged.find("teq2"), std::string::npos);

  uint8_t section[60] = {};
  PutF32(section, 0, 1.0f);
  const uint32_t invalid = 0xFFC00000u;
  PutU32(section, 4 * 8, invalid);
  logged.clear();
  EXPECT_TRUE(ReadStripChunk(p, &cs, kFccTpq3, false, section, sizeof section));
  for (float w : cs.eq.sections[1].words) EXPECT_EQ(w, 0.0f);
  EXPECT_NE(logged.find("tpq3"), std::string::npos);
  EXPECT_TRUE(SectionFlags(cs.eq.sections[0]) & kSectionRedesign);

  logged.clear();
  uint8_t shortDyn[40] = {};
  EXPECT_TRUE(ReadStripChunk(p, &cs, kFccTcmp, false, shortDyn, sizeof shortDyn));
  EXPECT_EQ(cs.dynamics.w[kDynRatio].f, 1.0f);
  EXPECT_FALSE(logged.empty());

  uint8_t echo[56] = {};
  PutF32(echo, 28, -5.0f);  // a negative delay
  PutI32(echo, 32, 100);
  logged.clear();
  EXPECT_TRUE(ReadStripChunk(p, &cs, kFccTeco, false, echo, sizeof echo));
  EXPECT_EQ(cs.echo.delayMs, 250.0f);
  EXPECT_FALSE(logged.empty());
  EXPECT_FALSE(ReadStripChunk(p, &cs, Fcc("trci"), false, echo, sizeof echo));

  // Sends: an index outside the table is dropped, an impossible gain sends
  // nothing, a short chunk is left out.
  ASSERT_TRUE(ResizeAuxSendList(&cs, 2));
  struct Send {
    int32_t index;
    float gain;
    size_t size;
    int entry;  // the entry that must hold gain afterwards, -1: none changes
    float expected;
  };
  const Send sends[] = {
      {1, 0.5f, 32, 1, 0.5f},          {2, 0.5f, 32, -1, 0}, {-1, 0.5f, 32, -1, 0},
      {0, std::nanf(""), 32, 0, 0.0f}, {0, 0.9f, 16, -1, 0},
  };
  for (const Send& c : sends) {
    SCOPED_TRACE(c.index);
    const AuxSendList before = *cs.auxSends;
    const AuxSendEntry second = cs.auxSends->entries[1];
    uint8_t taux[32] = {};
    PutI32(taux, 0, c.index);
    PutI32(taux, 4, 1);
    PutF32(taux, 12, c.gain);
    EXPECT_TRUE(ReadStripChunk(p, &cs, kFccTaux, false, taux, c.size));
    EXPECT_EQ(cs.auxSends->count, before.count);
    if (c.entry >= 0) {
      EXPECT_EQ(cs.auxSends->entries[c.entry].gain, c.expected);
    } else {
      EXPECT_EQ(0, std::memcmp(&cs.auxSends->entries[0], &before.entries[0], sizeof(AuxSendEntry)));
      EXPECT_EQ(0, std::memcmp(&cs.auxSends->entries[1], &second, sizeof second));
    }
  }

  // Track records with one impossible channel word each: that word gets
  // its default and the log names it.
  struct BadWord {
    size_t at;
    int32_t bits;
    const char* logs;
  };
  const BadWord bad[] = {
      {36, -99999, "volume"},
      {316, -40000, "gain"},
      {76, 40000, "pan"},
      {632, int32_t(0x7FC00000), "equalizer output gain"},  // NaN
      {128, int32_t(0xBF800000), "echo parameters"},        // damping -1.0
      {324, -5, "send count"},
  };
  for (const BadWord& c : bad) {
    SCOPED_TRACE(c.logs);
    std::vector<uint8_t> trci(788, 0);
    PutI32(trci.data(), 36, 1000);
    PutI32(trci.data(), 316, 2000);
    PutI32(trci.data(), 76, 300);
    PutF32(trci.data(), 632, -3.0f);
    PutF32(trci.data(), 120, 1400.0f);
    PutF32(trci.data(), 124, 25.0f);
    PutF32(trci.data(), 128, 0.5f);
    PutI32(trci.data(), c.at, c.bits);
    ReleaseChannelSettingsRecord(&cs);
    InitChannelSettings(&cs);
    logged.clear();
    ReadTrciChannelWords(&cs, trci.data(), false);
    EXPECT_NE(logged.find(c.logs), std::string::npos);
    EXPECT_EQ(cs.volume, c.at == 36 ? 32767 : 1000);
    EXPECT_EQ(cs.gain, c.at == 316 ? 32767 : 2000);
    EXPECT_EQ(cs.pan, c.at == 76 ? 0 : 300);
    EXPECT_EQ(cs.eq.outputGainDb, c.at == 632 ? 0.0f : -3.0f);
    EXPECT_EQ(cs.echoState.damping, c.at == 128 ? 0.75f : 0.5f);
    EXPECT_EQ(cs.echoState.reverbRange, c.at == 128 ? 1500.0f : 1400.0f);
  }
  // An unterminated order gets its end byte; an empty order is the
  // built-in one, a missing gain (-65535) its default and echo parameters
  // never stored keep the channel's.
  std::vector<uint8_t> trci(788, 0);
  std::memset(trci.data() + 328, 71, 20);
  logged.clear();
  ReadTrciChannelWords(&cs, trci.data(), false);
  EXPECT_EQ(cs.moduleOrder[19], 0);
  EXPECT_EQ(cs.moduleOrder[18], 71);
  EXPECT_NE(logged.find("module order"), std::string::npos);
  std::memset(trci.data() + 328, 0, 20);
  PutI32(trci.data(), 316, -65535);
  ReleaseChannelSettingsRecord(&cs);
  InitChannelSettings(&cs);
  cs.echoState.damping = 0.25f;
  ReadTrciChannelWords(&cs, trci.data(), false);
  EXPECT_EQ(0, std::memcmp(cs.moduleOrder, kDefaultModuleOrder, sizeof cs.moduleOrder));
  EXPECT_EQ(cs.gain, 32767);
  EXPECT_EQ(cs.echoState.damping, 0.25f);
  ReleaseChannelSettingsRecord(&cs);
}

}  // namespace

// The master's main values in the "PROI" words: read into the master,
// written back from it only where it changed.
TEST_F(ProjectFileStripTest, TheMastersProjectInfoWordsReadAndWriteBack) {
  const float nan = std::nanf("");
  struct Case {
    const char* name;
    uint32_t flags;
    float level, right, eq;
    int32_t volume, rightVolume;
    float eqGain;
    bool logs;
  } cases[] = {
      {"full level, the right following", 0x10400000u, 1.0f, -1.5f, 3.0f, 32767, 32767, 3.0f,
       false},
      {"half level left, all but silent right", 0x400000u, 32768.0f / 65535.0f, 1.0f / 65535.0f,
       0.0f, 0, -32766, 0.0f, false},
      {"a NaN level and an impossible gain get their defaults", 0u, nan, nan, 500.0f, 32767, 32767,
       0.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t proi[1560] = {};
    PutU32(proi, 500, c.flags);
    PutF32(proi, 504, c.level);
    PutF32(proi, 508, c.right);
    PutF32(proi, 1152, c.eq);
    ChannelSettings m;
    InitChannelSettings(&m);
    m.flags |= kStripMasterTrack;
    logged.clear();
    ReadProiMasterWords(&m, proi);
    EXPECT_EQ(m.flags, c.flags | kStripMasterTrack);
    EXPECT_EQ(m.volume, c.volume);
    EXPECT_EQ(m.rightVolume, c.rightVolume);
    EXPECT_EQ(m.eq.outputGainDb, c.eqGain);
    EXPECT_EQ(!logged.empty(), c.logs);
    // Unchanged, the words go back as they were (damaged ones too).
    uint8_t out[1560];
    std::memcpy(out, proi, sizeof out);
    PutProiMasterWords(out, &m);
    EXPECT_EQ(std::memcmp(out, proi, sizeof out), 0);
  }
  // An edited master writes its values, which read back the same.
  uint8_t proi[1560] = {};
  ChannelSettings m;
  InitChannelSettings(&m);
  m.volume = 1000;
  m.rightVolume = kNoChannelValue;
  m.flags = kStripSumToMono;
  m.eq.outputGainDb = -2.5f;
  PutProiMasterWords(proi, &m);
  ChannelSettings back;
  InitChannelSettings(&back);
  ReadProiMasterWords(&back, proi);
  EXPECT_EQ(back.volume, 1000);
  EXPECT_EQ(back.rightVolume, 1000);
  EXPECT_EQ(back.flags, kStripSumToMono);
  EXPECT_EQ(back.eq.outputGainDb, -2.5f);
}

// Through a saved and reopened project file.
TEST_F(ProjectFileStripTest, TheMastersLevelsAndSwitchesSurviveSaveAndReopen) {
  ProjektInfo* p = NewVip(1);
  ASSERT_NE(p, nullptr);
  MasterSection* m = GetMasterSection(p, 0, 0);
  ASSERT_NE(m, nullptr);
  m->volume = -2000;
  m->rightVolume = 12000;
  m->flags = kStripSumToMono | kStripEqOff;
  ASSERT_EQ(WriteProjectFile(p, (dir / "Master.VIP").c_str(), 0, 0, nullptr, 0, nullptr), 1);
  ProjektInfo* q = Read(dir / "Master.VIP");
  ASSERT_NE(q, nullptr);
  const MasterSection* r = ExistingMasterSection(q);
  ASSERT_NE(r, nullptr);
  // Negative words read back one step up: the format truncates towards 0.
  EXPECT_EQ(r->volume, -1999);
  EXPECT_EQ(r->rightVolume, 12000);
  EXPECT_EQ(r->flags & (kStripSumToMono | kStripEqOff), kStripSumToMono | kStripEqOff);
}

namespace {

// The sizes of every "tsur" of a file, in file order.
std::vector<uint32_t> SurroundChunkSizes(const Bytes& file) {
  std::vector<uint32_t> sizes;
  for (size_t at = 0; at + 8 <= file.size(); ++at)
    if (std::memcmp(file.data() + at, "tsur", 4) == 0) sizes.push_back(GetLE32(file.data() + at + 4));
  return sizes;
}

// The payloads of every "tsur" of a file, in file order.
std::vector<Bytes> SurroundChunks(const Bytes& file) {
  std::vector<Bytes> out;
  for (size_t at = 0; at + 8 <= file.size(); ++at)
    if (std::memcmp(file.data() + at, "tsur", 4) == 0) {
      const size_t size = GetLE32(file.data() + at + 4);
      if (at + 8 + size <= file.size())
        out.emplace_back(file.begin() + long(at + 8), file.begin() + long(at + 8 + size));
    }
  return out;
}

Bytes SurroundImage(const SurroundPanSettings& s) {
  Bytes b(kTrackSurroundBytes);
  PackTrackSurround(s, b.data());
  return b;
}

Bytes DefaultSurroundImage() {
  SurroundPanSettings s;
  InitSurroundPanSettings(&s);
  return SurroundImage(s);
}

}  // namespace

TEST_F(ProjectFileStripTest, SurroundPanningSurvivesSaveReopenAndUndoCopies) {
  ProjektInfo* p = NewVip(2);
  ASSERT_NE(p, nullptr);
  ChannelSettings* cs = GetTrackChannelSettings(TrackAt(p, 0), 1);
  ASSERT_NE(cs, nullptr);
  SurroundPanSettings& s = cs->surround;
  s.XSourcePositionStatic[2] = 123;
  s.YSourcePositionStatic[4] = 600;
  s.FadeCurvePara = 50.0f;
  s.FadeLenght = 75;
  s.LfeVolume = 0.5f;
  s.LfeOn = 1;
  s.TrackFlags = 0x40;
  s.ShowSoundField = 0;
  s.mainWord35 = 7;
  s.TrackOffset[31] = 0.25f;
  s.FieldZoom = 4;
  s.SourceMode = 3;
  s.PannerMode = 2;
  s.ParallelVectorY = -20.0f;
  s.CenterLevel = 0.75f;
  s.ChannelFlags[4] = 1;
  s.PanLawLevel = 4.5f;
  s.MatrixVol[1][1] = 0.5f;
  s.MatrixVol[31][0] = 2.0f;
  // Not stored: the window, the automated positions, the delays.
  s.WindowOpen = 1;
  s.XSourcePosition[0] = 999;
  s.Delay[0][0] = 12.0f;
  const auto path = dir.path() / "Surround.VIP";
  ASSERT_EQ(WriteProjectFile(p, path.c_str(), 0, 0, nullptr, 0, nullptr), 1);
  const Bytes written = ReadBytes(path);
  EXPECT_EQ(SurroundChunkSizes(written).size(), 3u);  // two tracks and the master track

  ProjektInfo* back = Read(path);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(ReadBytes(path), written);
  ChannelSettings* got = GetTrackChannelSettings(TrackAt(back, 0), 0);
  ASSERT_NE(got, nullptr);
  const SurroundPanSettings& g = got->surround;
  EXPECT_EQ(g.XSourcePositionStatic[2], 123);
  EXPECT_EQ(g.YSourcePositionStatic[4], 600);
  EXPECT_EQ(g.FadeCurvePara, 50.0f);
  EXPECT_EQ(g.FadeLenght, 75);
  EXPECT_EQ(g.LfeVolume, 0.5f);
  EXPECT_EQ(g.LfeOn, 1);
  EXPECT_EQ(g.TrackFlags, 0x40u);
  EXPECT_EQ(g.ShowSoundField, 0);
  EXPECT_EQ(g.mainWord35, 7);
  EXPECT_EQ(g.TrackOffset[31], 0.25f);
  EXPECT_EQ(g.TrackOffset[0], 1.0f);
  EXPECT_EQ(g.FieldZoom, 4);
  EXPECT_EQ(g.SourceMode, 3);
  EXPECT_EQ(g.PannerMode, 2);
  EXPECT_EQ(g.ParallelVectorX, 200.0f);
  EXPECT_EQ(g.ParallelVectorY, -20.0f);
  EXPECT_EQ(g.CenterLevel, 0.75f);
  EXPECT_EQ(g.ChannelFlags[4], 1u);
  EXPECT_EQ(g.PanLawLevel, 4.5f);
  EXPECT_EQ(g.MatrixVol[1][1], 0.5f);
  EXPECT_EQ(g.MatrixVol[31][0], 2.0f);
  EXPECT_EQ(g.WindowOpen, 0);
  EXPECT_EQ(g.XSourcePosition[0], 500);
  EXPECT_EQ(g.Delay[0][0], 0.0f);
  // The second track kept the defaults.
  const ChannelSettings* other = GetTrackChannelSettings(TrackAt(back, 1), 0);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(SurroundImage(other->surround), DefaultSurroundImage());

  // An undo copy takes the panning and owns nothing of the window or the
  // run-time block; a restore gives it back.
  got->surround.WindowOpen = 1;
  int window = 0;
  got->surround.PannerWindow = &window;
  CopyTrackChannelSettings(back, TrackAt(back, 1), TrackAt(back, 0), kCopyAuxSends | kCopyReinit);
  ChannelSettings* copy = GetTrackChannelSettings(TrackAt(back, 1), 0);
  EXPECT_EQ(SurroundImage(copy->surround), SurroundImage(got->surround));
  EXPECT_EQ(copy->surround.WindowOpen, 0);
  EXPECT_EQ(copy->surround.PannerWindow, nullptr);
  EXPECT_EQ(copy->surround.Runtime, nullptr);
  got->surround.WindowOpen = 0;
  got->surround.PannerWindow = nullptr;

  // Saved again unchanged: the surround chunks go back byte for byte; an
  // edit is written.
  const auto again = dir.path() / "Again.VIP";
  InitSurroundPanSettings(&copy->surround);
  ASSERT_EQ(WriteProjectFile(back, again.c_str(), 0, 0, nullptr, 0, nullptr), 1);
  EXPECT_EQ(SurroundChunks(ReadBytes(again)), SurroundChunks(written));
  got->surround.PannerMode = 1;
  ASSERT_EQ(WriteProjectFile(back, again.c_str(), 0, 0, nullptr, 0, nullptr), 1);
  ProjektInfo* third = Read(again);
  ASSERT_NE(third, nullptr);
  const ChannelSettings* t3 = GetTrackChannelSettings(TrackAt(third, 0), 0);
  ASSERT_NE(t3, nullptr);
  EXPECT_EQ(t3->surround.PannerMode, 1);
  EXPECT_EQ(t3->surround.XSourcePositionStatic[2], 123);
}

TEST_F(ProjectFileStripTest, AnOlderFileWithoutSurroundReadsWithDefaults) {
  Rec header(24);
  header.i64(0, 44100 * 10).i32(8, 2).i32(16, 44100).i32(20, 0x0002010A);
  Rec trci(788);
  trci.i32(36, 32767).i32(316, 32767).i32(664, 10017);
  // A short one: words 0-24 from the file, the rest the reader's defaults.
  Rec shortSurround(100);
  shortSurround.i32(0, 111).f32(40, 2.0f).f32(96, 0.5f);
  const Bytes file = Form(Cat({
      Chunk("SVIP", header),
      List("trks", Cat({List("trck", Cat({Chunk("trci", trci), Chunk("teq1", Bytes(16))})),
                        List("trck", Cat({Chunk("trci", trci), Chunk("tsur", shortSurround),
                                          Chunk("teq1", Bytes(16))}))})),
  }));
  const auto path = dir.path() / "Old.VIP";
  WriteBytes(path, file);
  ProjektInfo* p = Read(path);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(ReadBytes(path), file);
  const ChannelSettings* none = GetTrackChannelSettings(TrackAt(p, 0), 0);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(SurroundImage(none->surround), DefaultSurroundImage());
  EXPECT_EQ(none->surround.XSourcePosition[3], 300);  // the record's own defaults
  ChannelSettings* part = GetTrackChannelSettings(TrackAt(p, 1), 0);
  ASSERT_NE(part, nullptr);
  const SurroundPanSettings& s = part->surround;
  EXPECT_EQ(s.XSourcePositionStatic[0], 111);
  EXPECT_EQ(s.XSourcePositionStatic[1], 0);  // given by the file
  EXPECT_EQ(s.FadeOffset, 2.0f);
  EXPECT_EQ(s.FadeCurvePara, 0.0f);
  EXPECT_EQ(s.TrackOffset[0], 0.5f);
  EXPECT_EQ(s.TrackOffset[1], 1.0f);  // word 25 on: the reader's defaults
  EXPECT_EQ(s.FieldZoom, 2);
  EXPECT_EQ(s.SourceMode, 5);
  EXPECT_EQ(s.ParallelVectorX, 200.0f);
  EXPECT_EQ(s.CenterLevel, 1.0f);
  EXPECT_EQ(s.PanLawLevel, 3.0f);
  EXPECT_NE(logged.find("tsur"), std::string::npos);

  // Saved unedited: no surround chunk is added and the short one stays.
  const auto same = dir.path() / "Same.VIP";
  ASSERT_EQ(WriteProjectFile(p, same.c_str(), 0, 0, nullptr, 0, nullptr), 1);
  const std::vector<uint32_t> before = SurroundChunkSizes(ReadBytes(same));
  ASSERT_EQ(before.size(), 2u);  // the short one and the master track's
  EXPECT_EQ(before[0], 100u);
  // Edited past the short chunk's words, and on the track without one:
  // both go out whole.
  part->surround.PannerMode = 3;
  GetTrackChannelSettings(TrackAt(p, 0), 0)->surround.FadeLenght = 10;
  const auto edited = dir.path() / "Edited.VIP";
  ASSERT_EQ(WriteProjectFile(p, edited.c_str(), 0, 0, nullptr, 0, nullptr), 1);
  const std::vector<uint32_t> after = SurroundChunkSizes(ReadBytes(edited));
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0], 636u);
  EXPECT_EQ(after[1], 636u);
  ProjektInfo* back = Read(edited);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(GetTrackChannelSettings(TrackAt(back, 0), 0)->surround.FadeLenght, 10);
  const SurroundPanSettings& b = GetTrackChannelSettings(TrackAt(back, 1), 0)->surround;
  EXPECT_EQ(b.PannerMode, 3);
  EXPECT_EQ(b.XSourcePositionStatic[0], 111);
  EXPECT_EQ(b.TrackOffset[0], 0.5f);
  EXPECT_EQ(b.PanLawLevel, 3.0f);
}

TEST_F(ProjectFileStripTest, ADamagedSurroundChunkGivesTheDefaults) {
  ProjektInfo* p = NewVip(1);
  struct Case {
    const char* name;
    size_t at;
    uint32_t bits;
  };
  const Case cases[] = {
      {"NaN fade offset", 4 * 10, 0x7FC00000u},
      {"infinite matrix gain", 4 * 150, 0x7F800000u},
      {"panner mode 4", 4 * 58, 4},
      {"source mode -1", 4 * 57, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChannelSettings cs;
    InitChannelSettings(&cs);
    uint8_t b[kTrackSurroundBytes];
    TrackSurroundReaderDefaults(b);
    PutI32(b, 0, 42);
    PutU32(b, c.at, c.bits);
    logged.clear();
    EXPECT_TRUE(ReadStripChunk(p, &cs, Fcc("tsur"), false, b, sizeof b));
    EXPECT_EQ(SurroundImage(cs.surround), DefaultSurroundImage());
    EXPECT_NE(logged.find("tsur"), std::string::npos);
    ReleaseChannelSettingsRecord(&cs);
  }
  // A sound one is taken.
  ChannelSettings cs;
  InitChannelSettings(&cs);
  uint8_t b[kTrackSurroundBytes];
  TrackSurroundReaderDefaults(b);
  PutI32(b, 4 * 58, 3);
  logged.clear();
  EXPECT_TRUE(ReadStripChunk(p, &cs, Fcc("tsur"), false, b, sizeof b));
  EXPECT_EQ(cs.surround.PannerMode, 3);
  EXPECT_EQ(cs.surround.SigmaConstLevel, 4.5f);
  EXPECT_TRUE(logged.empty());
  Bytes packed(kTrackSurroundBytes);
  ASSERT_TRUE(StripChunkPayload(&cs, Fcc("tsur"), false, packed.data(), packed.size()));
  EXPECT_EQ(0, std::memcmp(packed.data(), b, sizeof b));
  ReleaseChannelSettingsRecord(&cs);
}
