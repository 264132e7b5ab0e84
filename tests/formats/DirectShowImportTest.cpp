// Files only the media framework decodes: the kind detection's probe, and
// the import into an HD wave project of files ffmpeg made (.wma, .ra, an
// MPEG program stream, QuickTime PCM), each compared with what ffmpeg
// decodes and left unchanged; refused extensions and files, streams that end
// early, the destination rules of a batch.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Lists.h"
#include "core/SampleFileIO.h"
#include "formats/DirectShowImport.h"
#include "formats/FileKinds.h"
#include "tests/formats/FormatsFixture.h"

using namespace formatstest;

namespace {

class DirectShowImportTest : public FormatsTest {
 protected:
  std::string makeFile(const std::string& name, const std::vector<std::string>& codec,
                       double seconds = 0.5, int channels = 2, int rate = 44100) {
    const std::string path = (dir / name).string();
    std::vector<std::string> argv = {"ffmpeg",
                                     "-v",
                                     "error",
                                     "-f",
                                     "lavfi",
                                     "-i",
                                     "sine=frequency=330:sample_rate=" + std::to_string(rate) +
                                         ":duration=" + std::to_string(seconds),
                                     "-ac",
                                     std::to_string(channels)};
    argv.insert(argv.end(), codec.begin(), codec.end());
    argv.push_back("-y");
    argv.push_back(path);
    testkit::expectTool(argv);
    return path;
  }
  // What ffmpeg decodes: interleaved 16-bit values.
  std::vector<int16_t> ffmpegDecode(const std::string& path, int channels) {
    const std::string raw = (dir / "ffmpeg.raw").string();
    testkit::expectTool({"ffmpeg", "-v", "error", "-i", path, "-f", "s16le", "-ac",
                         std::to_string(channels), "-y", raw});
    const std::string s = testkit::readFile(raw);
    // Nothing decoded is an empty result (memcpy takes no null pointer, even
    // for no bytes).
    std::vector<int16_t> v(s.size() / 2);
    if (!v.empty()) std::memcpy(v.data(), s.data(), v.size() * 2);
    return v;
  }
  ProjektInfo* import(const std::string& path, const std::string& destination) {
    ProjektInfo* p = DirectShowImportFile(nullptr, path.c_str(), 0, destination.c_str());
    if (p) projects_.push_back(p);
    return p;
  }
  int messages(const std::string& part) {
    int n = 0;
    for (const auto& r : ui.records())
      if (r.kind == testkit::ScriptedUiHook::Record::Kind::MessageBox &&
          r.text.find(part) != std::string::npos)
        ++n;
    return n;
  }
  bool messageShown(const std::string& part) { return messages(part) > 0; }
};

int kindOf(const std::string& path) {
  HMMIO file = MyMmioOpen(path.c_str(), MMIO_READ, 0);
  CheckFileInfo = {};
  const int kind = CheckFile(&file, path.c_str(), 0, 0);
  if (file) MyMmioClose(file);
  return kind;
}

std::vector<int16_t> projectValues(ProjektInfo* p) {
  auto* s = reinterpret_cast<SampleInfo*>(ListFirst(&p->pi_Samples));
  const std::string bytes = StoredBytes(s);
  std::vector<int16_t> v(bytes.size() / 2);
  std::memcpy(v.data(), bytes.data(), v.size() * 2);
  return v;
}

TEST_F(DirectShowImportTest, FilesFfmpegMadeAreKind104AndImportAsItDecodesThem) {
  TESTKIT_REQUIRE_TOOL("ffmpeg");
  struct Case {
    const char* name;
    std::vector<std::string> codec;
    int channels;
    int rate;
    bool mediaFlag;
  } cases[] = {
      {"song.wma", {"-c:a", "wmav2", "-b:a", "128k"}, 2, 44100, true},
      {"voice.ra", {"-c:a", "real_144"}, 1, 8000, false},
      {"clip.mpg", {"-c:a", "mp2", "-f", "mpeg"}, 2, 44100, false},
      {"take.mov", {"-c:a", "pcm_s16le"}, 2, 48000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = makeFile(c.name, c.codec, 0.5, c.channels, c.rate);
    const std::string before = testkit::readFile(path);
    EXPECT_EQ(ProbeDirectShowAudio(path.c_str(), 0), 1);
    EXPECT_EQ(kindOf(path), kFileKindDirectShow);
    ProjektInfo* p = import(path, (dir / (std::string(c.name) + "-import.wav")).string());
    ASSERT_NE(p, nullptr);
    const std::vector<int16_t> want = ffmpegDecode(path, c.channels);
    const std::vector<int16_t> got = projectValues(p);
    // The project holds the stream's frames, up to where the container's
    // duration ends them.
    ASSERT_GT(got.size(), want.size() * 9 / 10);
    ASSERT_LE(got.size(), want.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), want.begin()));
    EXPECT_EQ(p->pi_Length * c.channels, static_cast<int64_t>(got.size()));
    EXPECT_EQ(p->pi_SampleRate, c.rate);
    EXPECT_EQ((p->pi_Flags & kProjectFlagFromMediaFile) != 0, c.mediaFlag);
    EXPECT_EQ(p->pi_Flags & 0x20000000u, 0u);
    EXPECT_STREQ(p->pi_SavedPath, path.c_str());
    EXPECT_EQ(testkit::readFile(path), before);
  }
}

TEST_F(DirectShowImportTest, RefusedExtensionsFilesWithoutAudioAndFilesNoneCanOpen) {
  TESTKIT_REQUIRE_TOOL("ffmpeg");
  const std::string wmv = makeFile("movie.wmv", {"-c:a", "wmav2"});
  EXPECT_EQ(import(wmv, (dir / "movie.wav").string()), nullptr);
  EXPECT_TRUE(messageShown("Falsches Datei-Format!"));

  const std::string video = (dir / "picture.mkv").string();
  testkit::expectTool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=32x24:rate=5",
                       "-t", "0.4", "-y", video});
  EXPECT_EQ(ProbeDirectShowAudio(video.c_str(), 1), -1);
  EXPECT_TRUE(messageShown("keine intakten Audio-Stream-Daten"));
  EXPECT_EQ(import(video, (dir / "picture.wav").string()), nullptr);

  const auto junk = dir / "noise.xyz";
  testkit::writeFile(junk, std::string(3000, '\x01'));
  EXPECT_EQ(ProbeDirectShowAudio(junk.c_str(), 0), 0);
  EXPECT_NE(kindOf(junk.string()), kFileKindDirectShow);
  EXPECT_EQ(import(junk.string(), (dir / "noise.wav").string()), nullptr);
  EXPECT_EQ(messages("Falsches Datei-Format!"), 2);
  EXPECT_FALSE(std::filesystem::exists(dir / "noise.wav"));
}

TEST_F(DirectShowImportTest, AStreamThatEndsBeforeItsDurationShortensTheProject) {
  TESTKIT_REQUIRE_TOOL("ffmpeg");
  // A two-second stream whose second half is cut off: the container still
  // says two seconds.
  const std::string whole = makeFile("long.mov", {"-c:a", "pcm_s16le"}, 2.0, 1, 8000);
  const std::string bytes = testkit::readFile(whole);
  const std::string cut = (dir / "cut.mov").string();
  const size_t moov = bytes.find("moov");
  ASSERT_NE(moov, std::string::npos);
  const size_t mdat = bytes.find("mdat");
  ASSERT_NE(mdat, std::string::npos);
  if (moov < mdat) {
    // moov first: cut the data in the middle.
    testkit::writeFile(cut, bytes.substr(0, mdat + (bytes.size() - mdat) / 2));
  } else {
    // mdat first: keep moov, drop half of the samples by zeroing nothing but
    // truncating the data block is not possible; rebuild with moov first.
    testkit::expectTool({"ffmpeg", "-v", "error", "-i", whole, "-c", "copy", "-movflags",
                         "+faststart", "-y", (dir / "fast.mov").string()});
    const std::string fast = testkit::readFile(dir / "fast.mov");
    const size_t data = fast.find("mdat");
    testkit::writeFile(cut, fast.substr(0, data + (fast.size() - data) / 2));
  }
  ProjektInfo* p = import(cut, (dir / "cut.wav").string());
  ASSERT_NE(p, nullptr);
  EXPECT_GT(p->pi_Length, 0);
  EXPECT_LT(p->pi_Length, 16000 * 3 / 4);
}

TEST_F(DirectShowImportTest, ABatchPicksItsFolderOnceAndOverwritesAfterOneConfirmation) {
  TESTKIT_REQUIRE_TOOL("ffmpeg");
  const std::string a = makeFile("a.wma", {"-c:a", "wmav2"}, 0.2);
  const std::string b = makeFile("b.wma", {"-c:a", "wmav2"}, 0.2);
  const auto picked = dir / "picked";
  ProjektInfo* vip = make("batch", 1, 16, 10, false, false);
  ASSERT_NE(vip, nullptr);
  vip->pi_Flags2 |= 0x100;
  // The folder picker answers with a folder still to be made; then both files
  // exist there already and one "Überschreiben" does for the batch.
  testkit::writeFile(picked / "a.wav", "old");
  testkit::writeFile(picked / "b.wav", "old");
  ui.queueFileAnswer({picked.string() + "/"});
  ui.queueRequesterAnswer(0);
  ProjektInfo* first = DirectShowImportFile(vip, a.c_str(), 0, nullptr);
  ASSERT_NE(first, nullptr);
  projects_.push_back(first);
  EXPECT_NE(vip->pi_Flags2 & 0x200, 0u);
  ProjektInfo* second = DirectShowImportFile(vip, b.c_str(), 0, nullptr);
  ASSERT_NE(second, nullptr);
  projects_.push_back(second);
  int requesters = 0;
  for (const auto& r : ui.records())
    if (r.kind == testkit::ScriptedUiHook::Record::Kind::Requester) ++requesters;
  EXPECT_EQ(requesters, 1);
  EXPECT_NE(testkit::readFile(picked / "b.wav"), "old");
  EXPECT_TRUE(std::filesystem::exists(picked / "a.wav"));
}

TEST_F(DirectShowImportTest, ADestinationThatIsTheSourceAsksForAnotherName) {
  TESTKIT_REQUIRE_TOOL("ffmpeg");
  // Windows Media data under a ".wav" name: the destination "SAME.WAV" is
  // the source itself, so 1564 and then the file requester.
  const std::string src = makeFile("same.wav", {"-c:a", "wmav2", "-f", "asf"}, 0.2);
  const std::string before = testkit::readFile(src);
  const std::string chosen = (dir / "other.wav").string();
  ui.queueFileAnswer({chosen});
  ProjektInfo* p = DirectShowImportFile(nullptr, src.c_str(), 0, (dir / "SAME.WAV").c_str());
  ASSERT_NE(p, nullptr);
  projects_.push_back(p);
  EXPECT_TRUE(messageShown("nicht unter dem gleichen Namen"));
  EXPECT_TRUE(std::filesystem::exists(chosen));
  EXPECT_EQ(testkit::readFile(src), before);
}


// Matroska written to a pipe states no duration: the import counts the
// stream by decoding it once and holds every frame ffmpeg decodes. The same
// container whose frames are all damaged still tells no length and is
// refused. The files stay as they were.
TEST_F(DirectShowImportTest, AStreamWithoutAStatedDurationIsCountedAndOneWithoutFramesRefused) {
  TESTKIT_REQUIRE_TOOL("ffmpeg");
  TESTKIT_REQUIRE_TOOL("ffprobe");
  auto piped = [&](const std::string& name, int channels, int rate, const char* seconds) {
    const std::string path = (dir / name).string();
    testkit::expectTool({"sh", "-c",
                         "ffmpeg -v error -f lavfi -i sine=frequency=330:sample_rate=" +
                             std::to_string(rate) + ":duration=" + seconds + " -ac " +
                             std::to_string(channels) +
                             " -c:a flac -write_crc32 0 -f matroska - | cat > '" + path + "'"});
    return path;
  };
  auto durations = [](const std::string& path) {
    return testkit::expectTool({"ffprobe", "-v", "quiet", "-show_entries",
                                "format=duration:stream=codec_name,duration", "-of", "csv=p=0",
                                path});
  };
  const struct {
    const char* name;
    int channels;
    int rate;
    const char* seconds;
  } cases[] = {{"mono.mkv", 1, 22050, "0.7"}, {"stereo.mkv", 2, 44100, "0.45"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = piped(c.name, c.channels, c.rate, c.seconds);
    ASSERT_EQ(durations(path), "flac,N/A\nN/A\n") << "the container must state no duration";
    const std::string before = testkit::readFile(path);
    ProjektInfo* p = import(path, (dir / (std::string(c.name) + "-import.wav")).string());
    ASSERT_NE(p, nullptr);
    const std::vector<int16_t> want = ffmpegDecode(path, c.channels);
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(p->pi_Length * c.channels, static_cast<int64_t>(want.size()));
    EXPECT_EQ(p->pi_SampleRate, c.rate);
    EXPECT_TRUE(projectValues(p) == want) << "the project is not what ffmpeg decodes";
    EXPECT_EQ(testkit::readFile(path), before);
  }

  // Every FLAC frame's sync code cleared: the demuxer still finds the track,
  // no frame decodes.
  std::string dead = testkit::readFile(dir / "mono.mkv");
  const size_t cluster = dead.find("\x1F\x43\xB6\x75");
  ASSERT_NE(cluster, std::string::npos);
  int cleared = 0;
  for (size_t at = dead.find("\xFF\xF8", cluster); at != std::string::npos;
       at = dead.find("\xFF\xF8", at + 2), ++cleared)
    dead[at] = dead[at + 1] = 0;
  ASSERT_GT(cleared, 0);
  const auto deadPath = dir / "dead.mkv";
  testkit::writeFile(deadPath, dead);
  ASSERT_EQ(durations(deadPath.string()), "flac,N/A\nN/A\n");
  EXPECT_EQ(testkit::runTool({"sh", "-c",
                              "ffmpeg -v quiet -i '" + deadPath.string() + "' -f s16le - | wc -c"})
                .output,
            "0\n")
      << "ffmpeg decodes frames of it";
  const int refusedBefore = messages("Falsches Datei-Format!");
  EXPECT_EQ(import(deadPath.string(), (dir / "dead.wav").string()), nullptr);
  EXPECT_EQ(messages("Falsches Datei-Format!"), refusedBefore + 1);
  EXPECT_FALSE(std::filesystem::exists(dir / "dead.wav"));
  EXPECT_EQ(testkit::readFile(deadPath), dead);
}

}  // namespace
