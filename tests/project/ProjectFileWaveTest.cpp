// Wave project files: RAM projects (their audio inside, checked against
// sox), HD wave project header files, and damaged or failing files.
#include <cstdlib>

#include "core/SampleCursor.h"
#include "core/RangeShortcuts.h"
#include "core/SampleFileIO.h"
#include "core/WaveMetadata.h"
#include "project/ProjectFileWave.h"
#include "tests/project/ProjectFileFixture.h"

namespace {

std::vector<int16_t> DataOfWav16(const Bytes& wav) {
  size_t at = 12;
  while (at + 8 <= wav.size()) {
    const uint32_t size = GetU32(wav.data(), at + 4);
    if (std::memcmp(wav.data() + at, "data", 4) == 0) {
      std::vector<int16_t> out(std::min<size_t>(size, wav.size() - at - 8) / 2);
      std::memcpy(out.data(), wav.data() + at + 8, out.size() * 2);
      return out;
    }
    at += 8 + size + (size & 1);
  }
  return {};
}

std::vector<int16_t> ChannelValues(SampleInfo* s) {
  std::vector<int16_t> out;
  VPointer* vp = CreateShortPointer(s, 0, kVpRead, __FILE__, __LINE__, 0);
  for (int64_t i = 0; i < s->si_Size; ++i) out.push_back(static_cast<int16_t>(GetNextSample(vp)));
  FreeVPointer(vp, __FILE__, __LINE__);
  return out;
}

class WaveProjectFileTest : public ProjectFileTest {
 protected:
  // A RAM wave project of `channels` records, each stereo (interleaved)
  // when stereo is set, filled with values.
  ProjektInfo* RamProject(const std::vector<std::vector<int16_t>>& values, bool stereo,
                          const char* name = "Take.RAP") {
    NewProjektParams w;
    w.np_Kind = kProjektKindWave;
    w.np_Tracks = static_cast<int>(values.size());
    w.np_Length = static_cast<int64_t>(values[0].size()) / (stereo ? 2 : 1);
    w.np_SampleFlags = kStorageRam | (stereo ? kSiStereo : kSiMono);
    w.np_Name = name;
    w.np_Folder = dir.path().c_str();
    ProjektInfo* p = GlobalNewProjekt(&w);
    if (!p) return nullptr;
    projects.push_back(p);
    for (size_t c = 0; c < values.size(); ++c) {
      VPointer* vp =
          CreateShortPointer(TrackAt(p, static_cast<int>(c)), 0, kVpWrite, __FILE__, __LINE__, 0);
      for (int16_t v : values[c]) PutNextSample(vp, v);
      FreeVPointer(vp, __FILE__, __LINE__);
    }
    return p;
  }
  bool Sox(const std::string& args) {
    const std::string command = "sox -D " + args + " 2>/dev/null";
    return std::system(command.c_str()) == 0;
  }
};

Bytes WaveHeaderBytes(int64_t length, int32_t channels, int32_t bits, int32_t bytes, int32_t rate,
                      uint32_t flags, const std::string& path) {
  Rec r(824);
  r.i64(0, length).i32(8, channels).i32(12, bits == 32 ? 24 : bits).i32(16, bytes).i32(24, rate);
  r.i32(28, static_cast<int32_t>(flags)).i32(32, bits).text(40, path.c_str()).i32(820, 4);
  return r.b;
}

}  // namespace

TEST_F(WaveProjectFileTest, RamProjectFromSoxAudioReadsBackSampleForSample) {
  const auto wav = dir / "tone.wav";
  ASSERT_TRUE(Sox("-n -r 44100 -b 16 -c 2 " + wav.string() + " synth 0.25 sine 440 sine 660"));
  const std::vector<int16_t> audio = DataOfWav16(ReadBytes(wav));
  ASSERT_EQ(audio.size(), 2u * 11025);
  ProjektInfo* p = RamProject({audio}, true);
  ASSERT_NE(p, nullptr);
  p->pi_Tempo = 97.5;
  const auto path = dir / "Take.RAP";
  ASSERT_EQ(WriteProjectFile(p, path.c_str(), 0, 0, nullptr, 0, nullptr), 1);

  const Bytes file = ReadBytes(path);
  const Bytes header = WaveHeaderBytes(11025, 1, 16, 2, 44100, p->pi_Flags, "");
  ASSERT_GE(file.size(), 12u + 8 + 824 + 8);
  EXPECT_EQ(std::memcmp(file.data() + 8, "KPRXSRAP", 8), 0);
  EXPECT_EQ(GetU32(file.data(), 16), 824u);
  EXPECT_EQ(FirstDifference(Bytes(file.begin() + 20, file.begin() + 20 + 824), header), -1);
  EXPECT_EQ(std::memcmp(file.data() + 844, "data", 4), 0);
  EXPECT_EQ(GetU32(file.data(), 848), audio.size() * 2);

  ProjektInfo* back = Read(path);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->pi_Kind, kProjektKindWave);
  EXPECT_TRUE(back->pi_Flags & kSiRam);
  EXPECT_EQ(back->pi_Length, 11025);
  EXPECT_DOUBLE_EQ(back->pi_Tempo, 97.5);
  ASSERT_EQ(back->pi_Mode, 1);
  EXPECT_EQ(ChannelValues(TrackAt(back, 0)), audio);
}

TEST_F(WaveProjectFileTest, RamProjectOfSeveralChannelsRoundTrips) {
  std::vector<std::vector<int16_t>> values(3, std::vector<int16_t>(70000));
  for (size_t c = 0; c < values.size(); ++c)
    for (size_t i = 0; i < values[c].size(); ++i)
      values[c][i] = static_cast<int16_t>(i * (c + 3) - 30000);
  ProjektInfo* p = RamProject(values, false, "Multi.RAP");
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(WriteProjectFile(p, (dir / "Multi.RAP").c_str(), 0, 0, nullptr, 0, nullptr), 1);
  ProjektInfo* back = Read(dir / "Multi.RAP");
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->pi_Mode, 3);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(ChannelValues(TrackAt(back, c)), values[c]) << c;
}

TEST_F(WaveProjectFileTest, FailedRamProjectWriteLeavesTheOldFileWhole) {
  const std::vector<int16_t> first(5000, 1234), second(5000, -77);
  ProjektInfo* p = RamProject({first}, false);
  ASSERT_NE(p, nullptr);
  const auto path = dir / "Take.RAP";
  ASSERT_EQ(WriteProjectFile(p, path.c_str(), 0, 0, nullptr, 0, nullptr), 1);
  const Bytes old = ReadBytes(path);
  ProjektInfo* q = RamProject({second}, false, "Other.RAP");
  ASSERT_NE(q, nullptr);
  for (int64_t n : {int64_t{0}, int64_t{7}, int64_t{851}, int64_t{5000},
                    static_cast<int64_t>(old.size()) - 1}) {
    SCOPED_TRACE(n);
    projectFileWriteHooks().failAfterBytes = n;
    EXPECT_EQ(WriteProjectFile(q, path.c_str(), 0, 0, nullptr, 0, nullptr), 0);
    projectFileWriteHooks().failAfterBytes = -1;
    EXPECT_EQ(FirstDifference(ReadBytes(path), old), -1);
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      files += e.is_regular_file();
    EXPECT_EQ(files, 1u);  // no temporary file left behind
  }
}

TEST_F(WaveProjectFileTest, DamagedWaveProjectFilesAreRefusedWithAMessage) {
  const Bytes header = WaveHeaderBytes(100, 1, 16, 2, 44100, kSiMono, "");
  const Bytes samples(200, 0x11);
  Bytes hugeLength = header;
  PutI64(hugeLength.data(), 0, int64_t{1} << 40);
  Bytes oddBits = header;
  PutI32(oddBits.data(), 32, 12);
  Bytes noChannels = header;
  PutI32(noChannels.data(), 8, 0);
  const struct {
    const char* name;
    Bytes file;
    bool leftOpen;  // a project was made before the damage
  } cases[] = {
      {"data shorter than the channels",
       Form(Cat({Chunk("SRAP", header), Chunk("data", Bytes(150))})), true},
      {"data longer than the channels",
       Form(Cat({Chunk("SRAP", header), Chunk("data", Bytes(202))})), true},
      {"length beyond the file", Form(Cat({Chunk("SRAP", hugeLength), Chunk("data", samples)})),
       false},
      {"sample width", Form(Cat({Chunk("SRAP", oddBits), Chunk("data", samples)})), false},
      {"no channels", Form(Cat({Chunk("SRAP", noChannels), Chunk("data", samples)})), false},
      {"decoder data", Form(Cat({Chunk("SRAP", header), Chunk("mp3t", Bytes(8))})), true},
      {"HD project without its wave file", Form(Chunk("SHDP", header)), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = ui.records().size();
    WriteBytes(dir / "Bad.RAP", c.file);
    EXPECT_EQ(Read(dir / "Bad.RAP"), nullptr);
    ASSERT_GT(ui.records().size(), before);
    EXPECT_FALSE(ui.records().back().text.empty());
    ProjektInfo* open = nullptr;
    for (ListNode* n = ListFirst(&SysBase->sb_Projekts); n; n = ListNext(n)) {
      auto* w = reinterpret_cast<ProjektInfo*>(n);
      if (std::find(projects.begin(), projects.end(), w) == projects.end()) open = w;
    }
    EXPECT_EQ(open != nullptr, c.leftOpen);
    if (open) {
      projects.push_back(open);
      EXPECT_EQ(open->pi_HasFileName, 0);
      EXPECT_GE(open->pi_Changes, 1);
    }
  }
}

TEST_F(WaveProjectFileTest, HdWaveProjectHeaderFileRoundTrips) {
  const auto wav = dir / "Take.wav";
  ASSERT_TRUE(Sox("-n -r 48000 -b 16 -c 1 " + wav.string() + " synth 0.1 sine 1000"));
  NewProjektParams w;
  w.np_Kind = kProjektKindWave;
  w.np_Tracks = 1;
  w.np_Length = 4800;
  w.np_Bits = 16;
  w.np_SampleRate = 48000;
  w.np_SampleFlags = kStorageExistingFile | kSiWaveFile | kSiMono;
  w.np_Name = "Take.wav";
  w.np_Folder = dir.path().c_str();
  std::snprintf(w.np_SourceName, sizeof w.np_SourceName, "%s", "Take.wav");
  ProjektInfo* p = GlobalNewProjekt(&w);
  ASSERT_NE(p, nullptr);
  projects.push_back(p);
  const auto path = dir / "Take.HDP";
  ASSERT_EQ(WriteProjectFile(p, path.c_str(), 1, 0, nullptr, 0, nullptr), 1);
  const Bytes file = ReadBytes(path);
  SampleInfo* channel = TrackAt(p, 0);
  ASSERT_NE(channel->si_Extension, nullptr);
  const Bytes header = WaveHeaderBytes(4800, 1, 16, channel->si_SampleBytes, 48000, p->pi_Flags,
                                       channel->si_Extension->se_Path);
  ASSERT_GE(file.size(), 20u + 824);
  EXPECT_EQ(std::memcmp(file.data() + 8, "KPRXSHDP", 8), 0);
  EXPECT_EQ(FirstDifference(Bytes(file.begin() + 20, file.begin() + 20 + 824), header), -1);
  EXPECT_EQ(std::memcmp(file.data() + 844, "LIST", 4), 0);  // the range list follows
  const std::vector<int16_t> audio = ChannelValues(channel);
  DeleteProjekt(p);
  projects.clear();

  ProjektInfo* back = Read(path);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->pi_Kind, kProjektKindWave);
  EXPECT_TRUE(back->pi_Flags & kSiDisk);
  EXPECT_EQ(back->pi_Length, 4800);
  EXPECT_EQ(back->pi_SampleRate, 48000);
  ASSERT_EQ(back->pi_Mode, 1);
  EXPECT_EQ(ChannelValues(TrackAt(back, 0)), audio);
  EXPECT_EQ(DataOfWav16(ReadBytes(wav)), audio);

  // Split-part records for a channel the project does not have, or with a
  // part count beyond 16, are ignored.
  for (const auto& [index, parts] : {std::pair{5, 1}, std::pair{0, 17}, std::pair{-1, 1}}) {
    SCOPED_TRACE(index);
    Bytes withParts = file;
    const Bytes lwav = Chunk("lwav", Rec(72).i32(0, index).i32(4, parts).i32(8, 9600));
    withParts.insert(withParts.end(), lwav.begin(), lwav.end());
    PutU32(withParts.data(), 4, static_cast<uint32_t>(withParts.size() - 8));
    for (ProjektInfo* open : projects) DeleteProjekt(open);
    projects.clear();
    WriteBytes(path, withParts);
    ProjektInfo* again = Read(path);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->pi_Length, 4800);
  }
}

TEST_F(WaveProjectFileTest, ARangeFromASampleFileKeepsItsCueIdBesideItsExtent) {
  const auto wav = dir / "Cues.wav";
  testkit::writeWav(wav, {.sampleRate = 44100, .channels = 1, .bits = 16, .frames = 20000});
  {
    ProjektInfo* source = RamProject({std::vector<int16_t>(100)}, false, "Src.RAP");
    ASSERT_NE(source, nullptr);
    AddMarker(source, 1000, "Intro");
    AddRange(source, 5000, 9000, "Verse");
    plat::File f;
    ASSERT_TRUE(f.open(wav, plat::FileAccess::ReadWrite, plat::FileDisposition::OpenExisting));
    ASSERT_EQ(f.seek(0, plat::SeekOrigin::End), f.size());
    ASSERT_EQ(WriteWaveMetadataToHandle(source, &f, wav.c_str(), 1), 1);
    uint8_t riffSize[4];
    PutLE32(riffSize, static_cast<uint32_t>(f.size() - 8));
    ASSERT_EQ(f.writeAt(riffSize, 4, 4), 4);
  }
  ProjektInfo* p = RamProject({std::vector<int16_t>(20000)}, false);
  ASSERT_NE(p, nullptr);
  SampleInfo* first = TrackAt(p, 0);
  first->si_MinValue = -20000;
  first->si_MaxValue = 20000;
  ASSERT_EQ(ReadWaveMetadata(p, nullptr, wav.c_str()), 1);
  ASSERT_EQ(p->pi_RangeCount, 1);
  auto* range = reinterpret_cast<MarkerListEntry*>(ListFirst(&p->pi_Ranges));
  EXPECT_EQ(RangeCueId(range), 1);  // after the one marker
  EXPECT_EQ(FindRangeById(p, 1), range);
  EXPECT_EQ(range->mle_CueId, -20000);
  EXPECT_EQ(range->mle_Number2, 20000);
  ApplyStoredRange(p, range);
  EXPECT_EQ(p->pi_RangeInfo.ri_Top, -20000);
  EXPECT_EQ(p->pi_RangeInfo.ri_Bottom, 20000);

  const auto path = dir / "Take.RAP";
  ASSERT_EQ(WriteProjectFile(p, path.c_str(), 0, 0, nullptr, 0, nullptr), 1);
  const Bytes file = ReadBytes(path);
  const char id[] = "rnge";
  const auto at = std::search(file.begin(), file.end(), id, id + 4) - file.begin() + 8;
  ASSERT_LT(static_cast<size_t>(at) + 368, file.size());
  EXPECT_EQ(GetI32(file.data(), static_cast<size_t>(at) + 16), 20000);  // second word first
  EXPECT_EQ(GetI32(file.data(), static_cast<size_t>(at) + 20), -20000);
  EXPECT_EQ(GetI32(file.data(), static_cast<size_t>(at) + 76), 1);
  ProjektInfo* back = Read(path);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->pi_RangeCount, 1);
  auto* read = reinterpret_cast<MarkerListEntry*>(ListFirst(&back->pi_Ranges));
  EXPECT_EQ(RangeCueId(read), 1);
  EXPECT_EQ(read->mle_CueId, -20000);
  EXPECT_EQ(read->mle_Number2, 20000);

  // A range of the user's has no cue id and writes -1 there.
  SetRangeCueId(read, -1);
  EXPECT_EQ(RangeCueId(read), -1);
  ASSERT_EQ(WriteProjectFile(back, path.c_str(), 1, 0, nullptr, 0, nullptr), 1);
  const Bytes again = ReadBytes(path);
  EXPECT_EQ(GetI32(again.data(), static_cast<size_t>(at) + 76), -1);
}

namespace {

// A sparse 16-bit mono WAVE file whose data chunk holds `data` bytes.
void SparseWave(const std::filesystem::path& path, int64_t data) {
  Rec h(44);
  h.text(0, "RIFF").i32(4, static_cast<int32_t>(std::min<int64_t>(data + 36, 0x7FFFFFFF)));
  h.text(8, "WAVEfmt ").i32(16, 16).i16(20, 1).i16(22, 1).i32(24, 44100).i32(28, 88200);
  h.i16(32, 2).i16(34, 16).text(36, "data").i32(40, static_cast<int32_t>(data));
  WriteBytes(path, h.b);
  std::filesystem::resize_file(path, 44 + static_cast<uintmax_t>(data));
}

}  // namespace

TEST_F(WaveProjectFileTest, SplitWavePartsAreRescannedFromTheFilesOnDisk) {
  const struct Case {
    const char* what;
    int64_t third;  // data bytes of part 2, -1: no file
    int parts;
    int64_t total;
  } cases[] = {
      {"a missing third part leaves two", -1, 2, 2 * kLargeWavePartSize},
      {"a short third part ends the set", 1000, 3, 2 * kLargeWavePartSize + 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto wav = dir / "Big.wav";
    SparseWave(wav, kLargeWavePartSize);
    SparseWave(dir / "Big.W01", kLargeWavePartSize);
    std::filesystem::remove(dir / "Big.W02");
    if (c.third >= 0) SparseWave(dir / "Big.W02", c.third);
    NewProjektParams w;
    w.np_Kind = kProjektKindWave;
    w.np_Tracks = 1;
    w.np_Length = 4800;
    w.np_Bits = 16;
    w.np_SampleFlags = kStorageExistingFile | kSiWaveFile | kSiMono;
    w.np_Name = "Big.wav";
    w.np_Folder = dir.path().c_str();
    std::snprintf(w.np_SourceName, sizeof w.np_SourceName, "%s", "Big.wav");
    ProjektInfo* p = GlobalNewProjekt(&w);
    ASSERT_NE(p, nullptr);
    projects.push_back(p);
    SampleInfo* s = TrackAt(p, 0);
    ASSERT_EQ(RescanSplitWaveParts(p), 1);
    ASSERT_NE(s->si_Extension, nullptr);
    EXPECT_EQ(s->si_Extension->se_SplitParts, c.parts);
    EXPECT_TRUE(s->si_Flags & kSiHasSplitParts);
    EXPECT_EQ(s->si_Extension->se_Parts[1].first, kLargeWavePartSize);
    EXPECT_EQ(p->pi_Length, c.total / 2);
    EXPECT_EQ(s->si_Size, c.total / 2);
    // Its header file names the parts; reading it finds them again.
    const auto hdp = dir / "Big.HDP";
    ASSERT_EQ(WriteProjectFile(p, hdp.c_str(), 1, 0, nullptr, 0, nullptr), 1);
    DeleteProjekt(p);
    projects.clear();
    ProjektInfo* back = Read(hdp);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(TrackAt(back, 0)->si_Extension->se_SplitParts, c.parts);
    EXPECT_EQ(back->pi_Length, c.total / 2);
    DeleteProjekt(back);
    projects.clear();
  }
  // A set that fits in 31 bits is left alone.
  ProjektInfo* small = RamProject({std::vector<int16_t>(10)}, false, "Small.RAP");
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(RescanSplitWaveParts(small), 0);  // a RAM project has no file
}
