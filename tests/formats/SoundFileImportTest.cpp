// Sound files into wave projects: plain and 24-bit wave files made by sox,
// a companion project file beside the file or in the central folder,
// headerless files by the raw code table, the destination checks, FLAC and
// Ogg Vorbis files (made by flac and oggenc) copied into wave files, which
// sources keep their reopen data, the RAM size question, refused kinds and
// the multichannel split; every file opened stays byte for byte as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "MIDI/SmfImport.h"
#include "core/FileRequester.h"
#include "core/FileNames.h"
#include "core/Lists.h"
#include "core/ProjectFileNames.h"
#include "core/SampleReaderHooks.h"
#include "core/SampleStoreHooks.h"
#include "core/RiffFile.h"
#include "core/SampleStore.h"
#include "core/SettingsSwitches.h"
#include "core/SystemBase.h"
#include "core/WaveHeader.h"
#include "formats/FileKinds.h"
#include "formats/FileListImport.h"
#include "formats/FlacFile.h"
#include "formats/ImportReaders.h"
#include "formats/Mp3Reader.h"
#include "formats/OggVorbis.h"
#include "formats/OverviewFreshness.h"
#include "formats/SoundFileImport.h"
#include "formats/WaveReader.h"
#include "formats/WaveWriting.h"
#include "project/ProjectOpenSave.h"
#include "tests/formats/FormatsFixture.h"

namespace {

using formatstest::FormatsTest;

// Recomputations stay queued here: no overview worker runs behind a test.
int g_overviewsQueued = 0;
int queueOverview(ProjektInfo*, SampleInfo*) { return ++g_overviewsQueued; }

class SoundFileImportTest : public FormatsTest {
 protected:
  void SetUp() override {
    FormatsTest::SetUp();
    RegisterWaveReader();
    InstallImportReaderHooks();
    SetPeakQueueForTesting(&queueOverview);
  }
  void TearDown() override {
    SetPeakQueueForTesting(nullptr);
    SetRawImportFormatDialog(nullptr);
    FormatsTest::TearDown();
  }
  ProjektInfo* keep(ProjektInfo* p) {
    if (p) projects_.push_back(p);
    return p;
  }
  ProjektInfo* load(const std::filesystem::path& file, char* buffer = nullptr) {
    char local[kPathBytes];
    char* path = buffer ? buffer : local;
    std::snprintf(path, kPathBytes, "%s", file.c_str());
    return keep(
        LoadSoundFile(path, 0, kLoadHdAndSoundFiles, 1, nullptr, nullptr, nullptr, 0, 0, 0));
  }
  // The sample's values as floats (its pages in memory form).
  std::vector<float> floats(SampleInfo* s, int count) {
    std::vector<float> out(static_cast<size_t>(count));
    EXPECT_EQ(ReadPosition(s, out.data(), count * 4, 0), 1);
    return out;
  }
  size_t messagesWith(const std::string& part) {
    size_t n = 0;
    for (const auto& r : ui.records()) n += r.text.find(part) != std::string::npos;
    return n;
  }
};

TEST_F(SoundFileImportTest, A24BitWaveIsAlwaysReadThroughTheWaveReader) {
  TESTKIT_REQUIRE_TOOL("sox");
  const auto wav = dir / "deep.wav", raw = dir / "deep.f32";
  testkit::expectTool({"sox", "-n", "-r", "48000", "-b", "24", "-c", "2", "-t", "wavpcm",
                       wav.string(), "synth", "0.1", "sine", "440", "sine", "660"});
  testkit::expectTool({"sox", wav.string(), "-t", "f32", "-e", "floating-point", raw.string()});
  const std::string before = testkit::readFile(wav);
  {
    ProjektInfo* p = load(wav);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->pi_Length, 4800);
    SampleInfo* s = formatstest::Track(p, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_NE(s->si_Flags & kSfReader, 0u) << "24 bits never go the direct way";
    ASSERT_NE(s->si_Extension->se_Reader, nullptr);
    const std::string want = testkit::readFile(raw);
    const std::vector<float> got = floats(s, 9600);
    ASSERT_EQ(want.size(), got.size() * 4);
    EXPECT_EQ(std::memcmp(want.data(), got.data(), want.size()), 0);
  }
  for (ProjektInfo* p : projects_) DeleteProjekt(p);
  projects_.clear();
  EXPECT_EQ(testkit::readFile(wav), before);

  // Loaded again: through its companion, still through a reader.
  ASSERT_TRUE(std::filesystem::exists(dir / "deep.HDP"));
  char path[kPathBytes];
  ProjektInfo* again = load(wav, path);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(std::string(path), (dir / "deep.HDP").string());
  SampleInfo* s = formatstest::Track(again, 0);
  ASSERT_NE(s->si_Extension->se_Reader, nullptr);
  const std::string want = testkit::readFile(raw);
  const std::vector<float> got = floats(s, 9600);
  EXPECT_EQ(std::memcmp(want.data(), got.data(), want.size()), 0);
  DeleteProjekt(again);
  projects_.clear();
  EXPECT_EQ(testkit::readFile(wav), before);
}

TEST_F(SoundFileImportTest, ExtensibleWavesFromSoxAndFfmpegAreReadByTheirSubFormat) {
  TESTKIT_REQUIRE_TOOL("sox");
  TESTKIT_REQUIRE_TOOL("ffmpeg");
  using Command = std::function<std::vector<std::string>(const std::string& out)>;
  struct Row {
    const char* name;
    Command make;
    int kind;  // CheckFile
    int channels;
    bool reader;  // read through the wave reader
  };
  auto ff = [](std::vector<std::string> args) -> Command {
    return [args](const std::string& out) {
      std::vector<std::string> cmd = {
          "ffmpeg", "-v",    "error", "-y",
          "-f",     "lavfi", "-i",    "sine=frequency=500:sample_rate=44100:duration=0.1"};
      cmd.insert(cmd.end(), args.begin(), args.end());
      cmd.push_back(out);
      return cmd;
    };
  };
  auto sox = [](std::vector<std::string> format, std::vector<std::string> synth) -> Command {
    return [format, synth](const std::string& out) {
      std::vector<std::string> cmd = {"sox", "-n", "-r", "44100"};
      cmd.insert(cmd.end(), format.begin(), format.end());
      cmd.push_back(out);
      cmd.insert(cmd.end(), synth.begin(), synth.end());
      return cmd;
    };
  };
  const Row rows[] = {
      {"sox24.wav", sox({"-b", "24", "-c", "2"}, {"synth", "0.1", "sine", "440", "sine", "660"}),
       kFileKindWave24Stereo, 2, true},
      {"ff24.wav", ff({"-ac", "1", "-c:a", "pcm_s24le"}), kFileKindWave24Mono, 1, true},
      {"ff32f.wav", ff({"-ac", "2", "-c:a", "pcm_f32le"}), kFileKindWave, 2, false},

  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto wav = dir / r.name, raw = dir / (std::string(r.name) + ".f32");
    testkit::expectTool(r.make(wav.string()));
    const std::string before = testkit::readFile(wav);
    ASSERT_EQ(GetLE16(reinterpret_cast<const uint8_t*>(before.data()) + 20), 0xFFFE)
        << "the tool wrote an extensible header";
    // The reference: ffmpeg's float conversion, exact for 24-bit and float.
    testkit::expectTool(
        {"ffmpeg", "-v", "error", "-y", "-i", wav.string(), "-f", "f32le", raw.string()});
    HMMIO file = MyMmioOpen(wav.c_str(), MMIO_READ, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(CheckFile(&file, wav.c_str(), 1, 1), r.kind);
    if (file) MyMmioClose(file);
    ProjektInfo* p = load(wav);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->pi_Length, 4410);
    SampleInfo* s = formatstest::Track(p, 0);
    EXPECT_EQ(s->si_Channels, r.channels);
    EXPECT_EQ(s->si_Extension->se_Reader != nullptr, r.reader);
    const std::string want = testkit::readFile(raw);
    const std::vector<float> got = floats(s, 4410 * r.channels);
    ASSERT_EQ(want.size(), got.size() * 4);
    EXPECT_EQ(std::memcmp(want.data(), got.data(), want.size()), 0);
    for (ProjektInfo* q : projects_) DeleteProjekt(q);
    projects_.clear();
    EXPECT_EQ(testkit::readFile(wav), before) << "opening never writes";
  }
  // 64-bit float, plain (sox) or extensible (ffmpeg), is refused with
  // "Falsches Datei-Format!": the sample store holds at most 32 bits.
  const auto plain64 = dir / "sox64.wav", ext64 = dir / "ff64.wav";
  testkit::expectTool(sox({"-b", "64", "-e", "floating-point", "-c", "1"},
                          {"synth", "0.1", "sine", "300"})(plain64.string()));
  testkit::expectTool(ff({"-ac", "1", "-c:a", "pcm_f64le"})(ext64.string()));
  for (const auto& wav : {plain64, ext64}) {
    SCOPED_TRACE(wav.filename().string());
    const std::string before = testkit::readFile(wav);
    const size_t shown = messagesWith("Falsches Datei-Format!");
    EXPECT_EQ(load(wav), nullptr);
    EXPECT_EQ(messagesWith("Falsches Datei-Format!"), shown + 1);
    EXPECT_EQ(testkit::readFile(wav), before);
  }
}

TEST_F(SoundFileImportTest, SavingAReaderSamplesHeaderTakesTheReadersFormatAndWritesNothing) {
  TESTKIT_REQUIRE_TOOL("sox");
  const auto wav = dir / "deep.wav";
  testkit::expectTool({"sox", "-n", "-r", "44100", "-b", "24", "-c", "2", "-t", "wavpcm",
                       wav.string(), "synth", "0.05", "sine", "440"});
  const std::string before = testkit::readFile(wav);
  ProjektInfo* p = load(wav);
  ASSERT_NE(p, nullptr);
  SampleInfo* s = formatstest::Track(p, 0);
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->si_Flags & kSfReader, 0u);
  // Opened read-only, the header save passes it over; without that flag
  // the format still comes from the reader and the file is not written.
  ASSERT_NE(s->si_Flags2 & kSiReadOnly, 0u);
  s->si_Flags2 &= ~kSiReadOnly;
  WaveFormat& f = s->si_Extension->se_Format;
  f = WaveFormat{};
  EXPECT_EQ(SaveWaveHeader(s, p, -1), 1);
  // The reader delivers 32-bit floats of the file's channels and rate.
  EXPECT_EQ(f.wFormatTag, 3);
  EXPECT_EQ(f.nChannels, 2);
  EXPECT_EQ(f.nSamplesPerSec, 44100u);
  EXPECT_EQ(f.wBitsPerSample, 32);
  EXPECT_EQ(f.nBlockAlign, 8);
  EXPECT_EQ(f.nAvgBytesPerSec, 8u * 44100u);
  EXPECT_EQ(testkit::readFile(wav), before);
}

TEST_F(SoundFileImportTest, AReaderSampleIsResizedThroughItsReaderOnlyWhenWritable) {
  TESTKIT_REQUIRE_TOOL("sox");
  const auto wav = dir / "deep.wav", raw = dir / "deep.f32";
  struct Case {
    const char* name;
    bool readOnly;
    bool readerTakesLength;
    int result;
    int64_t size;  // values: 4800 stereo frames are 9600
    bool fileUnchanged;
  };
  const Case cases[] = {
      {"an imported source stays whole", true, true, 0, 9600, true},
      {"a writable one is cut by its reader", false, true, 1, 4800, false},
      {"without the reader's length nothing changes", false, false, 0, 9600, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir / "deep.HDP");
    testkit::expectTool({"sox", "-n", "-r", "48000", "-b", "24", "-c", "2", "-t", "wavpcm",
                         wav.string(), "synth", "0.1", "sine", "440", "sine", "660"});
    testkit::expectTool({"sox", wav.string(), "-t", "f32", "-e", "floating-point", raw.string()});
    const std::string before = testkit::readFile(wav), want = testkit::readFile(raw);
    ProjektInfo* p = load(wav);
    ASSERT_NE(p, nullptr);
    SampleInfo* s = formatstest::Track(p, 0);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->si_Flags & kSfReader, 0u);
    ASSERT_NE(s->si_Flags2 & kSiReadOnly, 0u) << "opened for import, read-only";
    ASSERT_EQ(s->si_Size, 9600);
    if (!c.readOnly) s->si_Flags2 &= ~kSiReadOnly;
    SampleReaderHooks& readers = sampleReaderHooks();
    auto* const setLength = readers.setLength;
    if (!c.readerTakesLength) readers.setLength = nullptr;
    EXPECT_EQ(SetSampleSizeSub(s, 4800, 0), c.result);
    readers.setLength = setLength;
    EXPECT_EQ(s->si_Size, c.size);
    const std::vector<float> got = floats(s, 2 * 1000);
    EXPECT_EQ(std::memcmp(want.data(), got.data(), got.size() * 4), 0);
    for (ProjektInfo* q : projects_) DeleteProjekt(q);
    projects_.clear();
    const std::string after = testkit::readFile(wav);
    if (c.fileUnchanged)
      EXPECT_TRUE(after == before) << after.size() << " bytes, were " << before.size();
    else
      EXPECT_EQ(after.size(), 44u + 2400u * 6u);
  }
}

TEST_F(SoundFileImportTest, AMidiFileIsImportedWhenThePurposeTakesMidi) {
  TESTKIT_REQUIRE_TOOL("csvmidi");
  const auto csv = dir / "tune.csv", mid = dir / "tune.mid";
  testkit::writeFile(csv,
                     "0, 0, Header, 0, 1, 480\n"
                     "1, 0, Start_track\n"
                     "1, 0, Note_on_c, 0, 60, 90\n"
                     "1, 480, Note_off_c, 0, 60, 0\n"
                     "1, 960, Note_on_c, 0, 64, 90\n"
                     "1, 1440, Note_off_c, 0, 64, 0\n"
                     "1, 1440, End_track\n"
                     "0, 0, End_of_file\n");
  testkit::expectTool({"csvmidi", csv.string(), mid.string()});
  const std::string before = testkit::readFile(mid);
  struct Case {
    int purpose;
    bool imported;
  };
  for (const Case c : {Case{kLoadSoundAndMidi, true}, Case{kLoadMidiOnly, true},
                       Case{kLoadHdAndSoundFiles, false}}) {
    SCOPED_TRACE(c.purpose);
    // The refusal is the wrong-format message box (its text comes from the
    // text table, which tests do not load).
    auto boxes = [&] {
      size_t n = 0;
      for (const auto& r : ui.records())
        n += r.kind == testkit::ScriptedUiHook::Record::Kind::MessageBox;
      return n;
    };
    const size_t boxesBefore = boxes();
    MidiImportHandledFlag() = false;
    char path[kPathBytes];
    std::snprintf(path, sizeof path, "%s", mid.c_str());
    ProjektInfo* p = keep(LoadSoundFile(path, 0, c.purpose, 1, nullptr, nullptr, nullptr, 0, 0, 0));
    EXPECT_EQ(p != nullptr, c.imported);
    if (p) {
      EXPECT_EQ(p->midiEvents.count, 4);
    }
    EXPECT_EQ(boxes() - boxesBefore, c.imported ? 0u : 1u);
    EXPECT_FALSE(MidiImportHandledFlag());
    EXPECT_EQ(testkit::readFile(mid), before);
  }
}

TEST_F(SoundFileImportTest, APlainWaveOpensInPlaceAndStaysAsItWas) {
  TESTKIT_REQUIRE_TOOL("sox");
  const auto wav = dir / "plain.wav";
  testkit::expectTool({"sox", "-n", "-r", "44100", "-b", "16", "-c", "1", wav.string(), "synth",
                       "0.2", "sine", "300"});
  const std::string before = testkit::readFile(wav);
  ProjektInfo* p = load(wav);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->pi_Length, 8820);
  EXPECT_EQ(formatstest::Track(p, 0)->si_Flags & kSfReader, 0u);
  DeleteProjekt(p);
  projects_.clear();
  EXPECT_EQ(testkit::readFile(wav), before);
}

TEST_F(SoundFileImportTest, AWaveFilesInfoTextsComeWithItAndTheFileStaysAsItWas) {
  TESTKIT_REQUIRE_TOOL("ffmpeg");
  struct Case {
    const char* name;
    const char* codec;
  } cases[] = {{"info16.wav", "pcm_s16le"}, {"info24.wav", "pcm_s24le"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto wav = dir / c.name;
    testkit::expectTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                         "sine=frequency=300:duration=0.1", "-metadata", "title=Abendlied",
                         "-metadata", "artist=Chor", "-c:a", c.codec, wav.string()});
    const std::string before = testkit::readFile(wav);
    ProjektInfo* p = load(wav);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->pi_InfoTexts[0], nullptr);
    EXPECT_STREQ(p->pi_InfoTexts[0], "Abendlied");  // INAM
    ASSERT_NE(p->pi_InfoTexts[8], nullptr);
    EXPECT_STREQ(p->pi_InfoTexts[8], "Chor");  // IART
    EXPECT_EQ((p->pi_State & 0x30) == 0x30, (formatstest::Track(p, 0)->si_Flags & kSfReader) != 0)
        << "a writable plain wave file opens writable";
    DeleteProjekt(p);
    projects_.clear();
    EXPECT_EQ(testkit::readFile(wav), before);
  }
}

TEST_F(SoundFileImportTest, TheChunksBehindTheDataAreKeptForALaterMetadataWrite) {
  TESTKIT_REQUIRE_TOOL("sox");
  const auto wav = dir / "tail.wav";
  testkit::expectTool({"sox", "-r", "44100", "-n", "-b", "16", "-c", "1", wav.string(), "synth",
                       "1000s", "sine", "300"});
  // A chunk of the file's own behind the data, the RIFF size grown by it.
  std::string bytes = testkit::readFile(wav);
  const std::string tail = std::string("xtra") + std::string("\x06\0\0\0", 4) + "abcdef";
  bytes += tail;
  const uint32_t riff = static_cast<uint32_t>(bytes.size() - 8);
  for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>(riff >> (8 * i));
  {
    FILE* f = std::fopen(wav.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  for (bool companion : {false, true}) {
    SCOPED_TRACE(companion ? "through the companion project file" : "the wave file itself");
    ProjektInfo* p = load(wav);
    ASSERT_NE(p, nullptr);
    if (companion) {
      ASSERT_EQ(SaveWaveProjectFile(p, 0), 1);
      DeleteProjekt(p);
      projects_.clear();
      char path[kPathBytes];
      p = load(wav, path);
      ASSERT_NE(p, nullptr);
      ASSERT_EQ(std::filesystem::path(path).extension(), ".HDP");
    }
    SampleExtension* ext = formatstest::Track(p, 0)->si_Extension;
    ASSERT_NE(ext, nullptr);
    ASSERT_NE(ext->se_ExtraChunks, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ext->se_ExtraChunks), ext->se_ExtraSize),
              tail);
    DeleteProjekt(p);
    projects_.clear();
    EXPECT_EQ(testkit::readFile(wav), bytes);
  }
}

TEST_F(SoundFileImportTest, ACompanionProjectFileIsUsedAndNamedInThePathBuffer) {
  TESTKIT_REQUIRE_TOOL("sox");
  const auto wav = dir / "song.wav";
  testkit::expectTool({"sox", "-n", "-r", "44100", "-b", "16", "-c", "2", wav.string(), "synth",
                       "0.1", "sine", "300"});
  const std::string before = testkit::readFile(wav);
  {
    ProjektInfo* p = load(wav);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(SaveWaveProjectFile(p, 0), 1);
    DeleteProjekt(p);
    projects_.clear();
  }
  const auto hdp = dir / "song.HDP";
  ASSERT_TRUE(std::filesystem::exists(hdp));
  HMMIO f = MyMmioOpen(hdp.c_str(), 0, 0);
  ASSERT_EQ(CheckFile(&f, hdp.c_str(), 1, 1), kFileKindHdWaveFile);
  MyMmioClose(f);
  char path[kPathBytes];
  ProjektInfo* again = load(wav, path);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(std::string(path), hdp.string());
  EXPECT_EQ(again->pi_Length, 4410);
  DeleteProjekt(again);
  projects_.clear();
  EXPECT_EQ(testkit::readFile(wav), before);
}

// The path table's program folder (id 46) inside the test's folder, so that
// the central HD-project folder is the test's own.
std::string g_programFolder;
bool programFolderById(int id, char* out, int size) {
  return id == 46 && std::snprintf(out, size, "%s", g_programFolder.c_str()) > 0;
}

TEST_F(SoundFileImportTest, ACompanionInTheCentralFolderIsTriedWhenNoneLiesBesideTheFile) {
  TESTKIT_REQUIRE_TOOL("sox");
  g_programFolder = (dir / "prog").string() + "/";
  sampleStoreHooks().pathById = &programFolderById;
  struct Unhook {
    ~Unhook() { sampleStoreHooks().pathById = nullptr; }
  } unhook;
  const auto music = dir / "music";
  std::filesystem::create_directories(music);
  const auto wav = music / "song.wav", beside = music / "song.HDP";
  testkit::expectTool({"sox", "-n", "-r", "44100", "-b", "16", "-c", "2", wav.string(), "synth",
                       "0.1", "sine", "300"});
  const std::string before = testkit::readFile(wav);
  {
    ProjektInfo* p = load(wav);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(SaveWaveProjectFile(p, 0), 1);
    DeleteProjekt(p);
    projects_.clear();
  }
  ASSERT_TRUE(std::filesystem::exists(beside));
  // The companion under its flattened name in the central folder.
  char central[kPathBytes];
  std::snprintf(central, sizeof central, "%s", beside.c_str());
  ASSERT_EQ(MakeCentralHdpPath(central), 1);
  ASSERT_EQ(std::string(central).rfind(g_programFolder, 0), 0u) << central;
  ASSERT_NE(std::filesystem::path(central).parent_path(), music);
  std::filesystem::rename(beside, central);

  char path[kPathBytes];
  ProjektInfo* again = load(wav, path);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(std::string(path), central) << "the second try found it";
  EXPECT_EQ(again->pi_Length, 4410);
  std::vector<int16_t> got(4410 * 2);
  ASSERT_EQ(ReadPosition(formatstest::Track(again, 0), got.data(), 4410 * 4, 0), 1);
  testkit::expectTool({"sox", wav.string(), "-t", "s16", (dir / "song.s16").string()});
  const std::string want = testkit::readFile(dir / "song.s16");
  ASSERT_EQ(want.size(), got.size() * 2);
  EXPECT_EQ(std::memcmp(got.data(), want.data(), want.size()), 0) << "the wave file's samples";
  DeleteProjekt(again);
  projects_.clear();
  EXPECT_EQ(testkit::readFile(wav), before);

  // A companion beside the file comes first; a central file that is no
  // wave project is passed over and left as it is.
  struct Row {
    bool besideToo;
    bool centralIsProject;
    std::string expected;
  } rows[] = {{true, true, beside.string()}, {false, false, wav.string()}};
  const std::string project = testkit::readFile(central);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.expected);
    std::filesystem::remove(beside);
    if (row.besideToo) testkit::writeFile(beside, project);
    const std::string centralBytes =
        row.centralIsProject ? project : std::string("RIFF\4\0\0\0KPRX", 12);
    testkit::writeFile(central, centralBytes);
    ProjektInfo* p = load(wav, path);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(path), row.expected);
    EXPECT_EQ(p->pi_Length, 4410);
    DeleteProjekt(p);
    projects_.clear();
    if (!row.centralIsProject) {
      EXPECT_EQ(testkit::readFile(central), centralBytes);
    }
    EXPECT_EQ(testkit::readFile(wav), before);
  }
}

TEST(RawCodes, TheRawCodeTableGivesKindBitsAndFrameBytes) {
  struct Row {
    int code, kind, bits, bytes;
  };
  const Row rows[] = {{0, 11, 16, 2},     {3, 13, 8, 1},       {5, 28, 32, 3},
                      {7, 54, 32, 4},     {0x8000, 10, 16, 4}, {0x8001, 14, 16, 4},
                      {0x8002, 16, 8, 2}, {0x8005, 27, 32, 6}, {0x8007, 53, 32, 8},
                      {0xC001, 14, 16, 4}};
  for (const Row& r : rows) {
    int kind = 0, bits = 0, bytes = 0;
    ASSERT_TRUE(RawImportLayout(r.code, &kind, &bits, &bytes)) << r.code;
    EXPECT_EQ(kind, r.kind) << r.code;
    EXPECT_EQ(bits, r.bits) << r.code;
    EXPECT_EQ(bytes, r.bytes) << r.code;
  }
  int k, b, n;
  EXPECT_FALSE(RawImportLayout(-1, &k, &b, &n));
  EXPECT_FALSE(RawImportLayout(0x10, &k, &b, &n));
}

int g_rawCode = 0x8001;
int scriptedRaw(int* rate, int* header) {
  *rate = 22050;
  *header = 0;
  return g_rawCode;
}

TEST_F(SoundFileImportTest, AHeaderlessFileTakesTheLayoutOfItsRawCode) {
  const auto raw = dir / "dump.raw";
  std::string bytes(4000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  testkit::writeFile(raw, bytes);
  g_rawCode = 0x8001;
  SetRawImportFormatDialog(&scriptedRaw);
  char path[kPathBytes];
  std::snprintf(path, sizeof path, "%s", raw.c_str());
  ProjektInfo* p = keep(OpenSoundFileAsProject(nullptr, path, nullptr, 0, 0));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->pi_Length, 1000) << "bytes / 4";
  EXPECT_EQ(p->pi_SampleRate, 22050);
  EXPECT_TRUE(std::filesystem::exists(dir / "dump.wav"));
  EXPECT_EQ(testkit::readFile(raw), bytes);
}

struct ScriptedRequester : FileRequesterHook {
  std::vector<std::filesystem::path> answers;
  int asked = 0;
  FileRequesterAnswer ask(const FileRequesterQuery&) override {
    FileRequesterAnswer a;
    if (asked < static_cast<int>(answers.size())) a.paths.push_back(answers[asked]);
    ++asked;
    return a;
  }
};

TEST_F(SoundFileImportTest, TheSourceItselfAsDestinationIsRefusedAndAskedAgain) {
  TESTKIT_REQUIRE_TOOL("sox");
  const auto wav = dir / "src.wav";
  testkit::expectTool({"sox", "-n", "-r", "44100", "-b", "16", "-c", "1", wav.string(), "synth",
                       "0.05", "sine", "300"});
  const std::string before = testkit::readFile(wav);
  ScriptedRequester requester;
  requester.answers = {wav, dir / "copy.wav"};
  setFileRequesterHook(&requester);
  char path[kPathBytes];
  std::snprintf(path, sizeof path, "%s", wav.c_str());
  ProjektInfo* p = keep(OpenSoundFileAsProject(nullptr, path, nullptr, 0, 2 | 8));
  setFileRequesterHook(nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(requester.asked, 2);
  size_t boxes = 0;
  for (const auto& r : ui.records())
    boxes += r.kind == testkit::ScriptedUiHook::Record::Kind::MessageBox;
  EXPECT_EQ(boxes, 1u) << "message 1564 once, then the requester again";
  EXPECT_TRUE(std::filesystem::exists(dir / "copy.wav"));
  EXPECT_EQ(testkit::readFile(wav), before);
}

// Open wave projects of that file name.
int CountProjectsNamed(const char* name) {
  int n = 0;
  for (ListNode* node = ListFirst(&SysBase->sb_Projekts); node; node = ListNext(node))
    n += std::strcmp(reinterpret_cast<ProjektInfo*>(node)->pi_Name, name) == 0;
  return n;
}

// The program's open-by-type command for the conversion: the file as a
// wave project through LoadSoundFile.
ProjektInfo* openByType(const char* path, unsigned) {
  char buffer[kPathBytes];
  std::snprintf(buffer, sizeof buffer, "%s", path);
  return LoadSoundFile(buffer, 0, kLoadHdAndSoundFiles, 1, nullptr, nullptr, nullptr, 0, 0, 0);
}

TEST_F(SoundFileImportTest, FlacAndOggFilesAreCopiedIntoNewWaveFilesThroughTheirReaders) {
  TESTKIT_REQUIRE_TOOL("sox");
  TESTKIT_REQUIRE_TOOL("soxi");
  TESTKIT_REQUIRE_TOOL("flac");
  TESTKIT_REQUIRE_TOOL("oggenc");
  fileImportHooks().openFileByType = &openByType;
  RegisterFlacFormats();
  RegisterOggFormats();
  struct Unregister {
    ~Unregister() {
      RegisterAudioReaderFactory(ReaderClass::Flac, nullptr);
      RegisterAudioReaderFactory(ReaderClass::OggVorbis, nullptr);
      fileImportHooks().openFileByType = nullptr;
      setFileRequesterHook(nullptr);
    }
  } unregister;
  const auto source = dir / "source.wav";
  testkit::expectTool({"sox", "-n", "-r", "22050", "-b", "16", "-c", "2", source.string(), "synth",
                       "0.5", "sine", "440", "sine", "700", "gain", "-3"});
  struct Row {
    const char* name;
    std::vector<std::string> encode;  // the source and the output are appended
  } rows[] = {{"song.flac", {"flac", "-s", "-f", "-o"}},
              {"tune.ogg", {"oggenc", "-Q", "-q", "3", "-o"}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto compressed = dir / row.name;
    std::vector<std::string> cmd = row.encode;
    cmd.push_back(compressed.string());
    cmd.push_back(source.string());
    testkit::expectTool(cmd);
    const std::string before = testkit::readFile(compressed);
    // What sox decodes the file to: the samples the copy must hold.
    const auto ref = dir / "ref.s16";
    testkit::expectTool({"sox", compressed.string(), "-t", "s16", ref.string()});
    const std::string want = testkit::readFile(ref);
    const int64_t frames = static_cast<int64_t>(want.size() / 4);
    ASSERT_GT(frames, 10000);
    EXPECT_EQ(testkit::runTool({"soxi", "-s", compressed.string()}).output,
              std::to_string(frames) + "\n");

    // The first name exists: "Neuer Dateiname" asks again, the second is new.
    const auto taken = dir / "taken.wav", copy = dir / (std::string("copy-") + row.name + ".wav");
    testkit::writeFile(taken, "keep me");
    ScriptedRequester requester;
    requester.answers = {taken, copy};
    setFileRequesterHook(&requester);
    ui.queueRequesterAnswer(1);  // the second button, "Neuer Dateiname"
    char path[kPathBytes];
    std::snprintf(path, sizeof path, "%s", compressed.c_str());
    ProjektInfo* p = keep(OpenSoundFileAsProject(nullptr, path, nullptr, 0, 2 | 8));
    setFileRequesterHook(nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(requester.asked, 2);
    EXPECT_EQ(testkit::readFile(taken), "keep me");
    EXPECT_EQ(p->pi_Length, frames);
    EXPECT_EQ(p->pi_SampleRate, 22050);
    SampleInfo* s = formatstest::Track(p, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->si_Extension->se_Reader, nullptr) << "a plain wave project, no reader";
    EXPECT_NE(s->si_Flags & kSiStereo, 0u);
    EXPECT_EQ(s->si_Bits, 16);
    std::string got(want.size(), '\0');
    ASSERT_EQ(ReadPosition(s, got.data(), static_cast<int>(got.size()), 0), 1);
    EXPECT_TRUE(got == want) << "the samples as sox decodes them";
    EXPECT_EQ(CountProjectsNamed(row.name), 0) << "the source project was closed";
    DeleteProjekt(p);
    projects_.clear();
    // The new file is a wave file of the same samples for sox.
    EXPECT_EQ(testkit::runTool({"soxi", "-t", copy.string()}).output, "wav\n");
    EXPECT_EQ(testkit::runTool({"soxi", "-s", copy.string()}).output,
              std::to_string(frames) + "\n");
    testkit::expectTool({"sox", copy.string(), "-t", "s16", ref.string()});
    EXPECT_TRUE(testkit::readFile(ref) == want);
    EXPECT_EQ(testkit::readFile(compressed), before) << "the compressed file is only read";

    // Cancelled at the requester: nothing is made, the source is closed.
    char companion[kPathBytes];
    std::snprintf(companion, sizeof companion, "%s", compressed.c_str());
    SetProjectExtByFlags(companion, GetFormatFlagsFromExt(companion));
    std::filesystem::remove(companion);
    ScriptedRequester cancel;
    setFileRequesterHook(&cancel);
    EXPECT_EQ(ConvertCompressedFileToWaveProject(nullptr, compressed.c_str()), nullptr);
    setFileRequesterHook(nullptr);
    EXPECT_EQ(cancel.asked, 1);
    EXPECT_EQ(CountProjectsNamed(row.name), 0);
    EXPECT_EQ(testkit::readFile(compressed), before);
  }
  // The lossless file gave back the source's own samples.
  testkit::expectTool({"sox", source.string(), "-t", "s16", (dir / "source.s16").string()});
  testkit::expectTool(
      {"sox", (dir / "copy-song.flac.wav").string(), "-t", "s16", (dir / "flac.s16").string()});
  EXPECT_TRUE(testkit::readFile(dir / "source.s16") == testkit::readFile(dir / "flac.s16"));
}

TEST_F(SoundFileImportTest, OnlyAnMp3SourceHasAStreamReaderAndKeepsItsReopenData) {
  TESTKIT_REQUIRE_TOOL("sox");
  TESTKIT_REQUIRE_TOOL("lame");
  TESTKIT_REQUIRE_TOOL("flac");
  TESTKIT_REQUIRE_TOOL("oggenc");
  RegisterMp3Reader();
  RegisterFlacFormats();
  RegisterOggFormats();
  struct Unregister {
    ~Unregister() {
      RegisterAudioReaderFactory(ReaderClass::Mp3, nullptr);
      RegisterAudioReaderFactory(ReaderClass::Flac, nullptr);
      RegisterAudioReaderFactory(ReaderClass::OggVorbis, nullptr);
    }
  } unregister;
  const auto plain = dir / "plain.wav";
  testkit::expectTool({"sox", "-n", "-r", "44100", "-b", "16", "-c", "2", plain.string(), "synth",
                       "0.3", "sine", "440", "sine", "550"});
  testkit::expectTool({"lame", "--quiet", "-b", "128", plain.string(), (dir / "s.mp3").string()});
  testkit::expectTool({"flac", "-s", "-o", (dir / "s.flac").string(), plain.string()});
  testkit::expectTool({"oggenc", "-Q", "-o", (dir / "s.ogg").string(), plain.string()});
  testkit::expectTool(
      {"sox", plain.string(), "-b", "24", "-t", "wavpcm", (dir / "deep.wav").string()});
  struct Row {
    const char* file;
    bool reader;  // read through a reader at all
    int stream;   // what HasStreamReader answers
  } rows[] = {{"s.mp3", true, 1},
              {"s.flac", true, 0},
              {"s.ogg", true, 0},
              {"deep.wav", true, 0},
              {"plain.wav", false, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    const auto file = dir / row.file;
    const std::string before = testkit::readFile(file);
    ProjektInfo* p = load(file);
    ASSERT_NE(p, nullptr);
    SampleInfo* s = formatstest::Track(p, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->si_Extension && s->si_Extension->se_Reader, row.reader);
    EXPECT_EQ(HasStreamReader(p), row.stream);
    // The header file (saved as the program saves it) carries the reopen
    // chunk exactly for a stream reader.
    ASSERT_EQ(SaveWaveProjectHeader(p, 0), 1);
    char header[kPathBytes];
    std::snprintf(header, sizeof header, "%s", file.c_str());
    SetProjectExtByFlags(header, GetFormatFlagsFromExt(header));
    const std::string bytes = testkit::readFile(header);
    ASSERT_FALSE(bytes.empty()) << header;
    EXPECT_EQ(bytes.find("mp3t") != std::string::npos, row.stream == 1);
    DeleteProjekt(p);
    projects_.clear();
    EXPECT_EQ(testkit::readFile(file), before);
  }
  EXPECT_EQ(HasStreamReader(nullptr), 0);
  ProjektInfo* ram = make("ram", 1, 16, 100, false, false);
  ASSERT_NE(ram, nullptr);
  EXPECT_EQ(HasStreamReader(ram), 0);
}

TEST_F(SoundFileImportTest, ALargeRamProjectAsksFirstUnlessTold) {
  const auto raw = dir / "long.raw";
  const int fd = ::open(raw.c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, 12000000), 0);  // 6,000,000 16-bit frames, counted 24,000,000
  ::close(fd);
  g_rawCode = 0;
  SetRawImportFormatDialog(&scriptedRaw);
  char path[kPathBytes];
  std::snprintf(path, sizeof path, "%s", raw.c_str());
  ui.queueMessageAnswer(kIdNo);
  EXPECT_EQ(OpenSoundFileAsProject(nullptr, path, nullptr, 0, 0x10), nullptr);
  EXPECT_EQ(messagesWith("critical RAM project size"), 1u);
  ProjektInfo* p = keep(OpenSoundFileAsProject(nullptr, path, nullptr, 0, 0x30));
  EXPECT_EQ(messagesWith("critical RAM project size"), 1u) << "flag 0x20 skips the question";
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->pi_Length, 6000000);
  EXPECT_NE(p->pi_Flags & 1u, 0u) << "a RAM project";
}

TEST_F(SoundFileImportTest, AnAacFileIsNoWaveProject) {
  testkit::writeFile(dir / "a.aac", std::string(100, '\x11'));
  char path[kPathBytes];
  std::snprintf(path, sizeof path, "%s", (dir / "a.aac").c_str());
  EXPECT_EQ(OpenSoundFileAsProject(nullptr, path, nullptr, 0, 2), nullptr);
  EXPECT_EQ(testkit::readFile(dir / "a.aac"), std::string(100, '\x11'));
}

TEST_F(SoundFileImportTest, AFourChannelFileGivesOneProjectPerChannel) {
  TESTKIT_REQUIRE_TOOL("sox");
  const auto wav = dir / "quad1.wav";
  testkit::expectTool({"sox", "-n", "-r", "8000", "-b", "16", "-c", "4", wav.string(), "synth",
                       "0.05", "sine", "100", "sine", "200", "sine", "300", "sine", "400"});
  testkit::expectTool({"sox", wav.string(), (dir / "third.wav").string(), "remix", "3"});
  const std::string before = testkit::readFile(wav);
  ProjektInfo* first = load(wav);
  ASSERT_NE(first, nullptr);
  std::vector<ProjektInfo*> made;
  for (ListNode* n = ListFirst(&SysBase->sb_Projekts); n; n = ListNext(n))
    made.push_back(reinterpret_cast<ProjektInfo*>(n));
  ASSERT_EQ(made.size(), 4u);
  for (ProjektInfo* p : made)
    if (p != first) projects_.push_back(p);
  // The project of channel 2 reads the third channel.
  ProjektInfo* third = made[2];
  EXPECT_NE(std::string(third->pi_Name).find("quad12"), std::string::npos) << third->pi_Name;
  AudioReader2* alone = nullptr;
  ASSERT_EQ(OpenImportReader((dir / "third.wav").c_str(), &alone, nullptr, -1), 1);
  std::vector<float> want(400);
  ReadReaderBlock(alone, want.data(), 0, 1600);
  delete alone;
  EXPECT_EQ(floats(formatstest::Track(third, 0), 400), want);

  for (ProjektInfo* p : projects_) DeleteProjekt(p);
  projects_.clear();
  EXPECT_EQ(testkit::readFile(wav), before);

  const auto ini = dir / "settings.ini";
  testkit::writeFile(ini, "[Setup]\r\nAlwaysImportInterleavedFiles=1\r\n");
  LoadIniSwitches(ini.c_str());
  LoadIniTypedSettings(ini.c_str());
  ASSERT_EQ(GetIniValue(147), 1);
  EXPECT_EQ(load(wav), nullptr);
  ResetIniSwitches();
}

}  // namespace
