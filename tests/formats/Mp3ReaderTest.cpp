// The MP3 reader: files made by lame and ffmpeg decoded as mpg123 decodes
// them, the probe's estimates and decisions, the block cache, reopening with
// the frame table, a stop during the scan and damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include "formats/ImportReaders.h"
#include "formats/Mp3Reader.h"
#include "formats/OverviewFreshness.h"
#include "formats/SoundFileImport.h"
#include "formats/WaveReader.h"
#include "formats/WaveWriting.h"
#include "core/SampleFileIO.h"
#include "core/SampleStore.h"
#include "tests/formats/FormatsFixture.h"
#include "tests/kit/TestKit.h"
#include "video/Id3v2Tags.h"

namespace {

using testkit::TempDir;

std::string makeMp3(const TempDir& dir, const std::string& name, const testkit::WavSpec& spec,
                    const std::vector<std::string>& options) {
  const std::string wav = (dir / (name + ".wav")).string();
  const std::string mp3 = (dir / name).string();
  testkit::writeWav(wav, spec);
  std::vector<std::string> argv = {"lame", "--quiet"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(wav);
  argv.push_back(mp3);
  testkit::expectTool(argv);
  return mp3;
}

// The samples of a 16-bit PCM WAV file.
std::vector<int16_t> wavSamples(const std::string& path) {
  const std::string b = testkit::readFile(path);
  size_t at = 12;
  while (at + 8 <= b.size()) {
    uint32_t n;
    std::memcpy(&n, b.data() + at + 4, 4);
    if (b.compare(at, 4, "data") == 0) {
      n = static_cast<uint32_t>(std::min<size_t>(n, b.size() - at - 8));
      std::vector<int16_t> out(n / 2);
      std::memcpy(out.data(), b.data() + at + 8, out.size() * 2);
      return out;
    }
    at += 8 + n + (n & 1);
  }
  return {};
}

std::vector<int16_t> readAll(CMP3Reader& r, int block) {
  ReaderInfo info;
  EXPECT_EQ(r.GetInfo(&info, 0), 0);
  const int align = info.pcmFormat.nBlockAlign;
  std::vector<int16_t> out(static_cast<size_t>(info.lengthFrames) * align / 2);
  for (int64_t pos = 0; pos < info.lengthFrames;) {
    const int64_t frames = std::min<int64_t>(block / align, info.lengthFrames - pos);
    int bytes = static_cast<int>(frames * align);
    EXPECT_EQ(r.Read(pos, out.data() + pos * align / 2, &bytes, 0), 0);
    EXPECT_EQ(bytes, frames * align) << "at " << pos;
    pos += frames;
  }
  return out;
}

class CountingProgress : public WorkSimpleCallback {
 public:
  HRESULT Begin(const char*, int64_t, int64_t, int) override {
    ++begins;
    return 0;
  }
  HRESULT Step(int64_t) override { return ++steps > stopAfter ? E_FAIL : 0; }
  HRESULT End() override {
    ++ends;
    return 0;
  }
  int begins = 0, steps = 0, ends = 0, stopAfter = 1 << 30;
};

TEST(Mp3Reader, DecodesLikeMpg123) {
  TESTKIT_REQUIRE_TOOL("lame");
  TESTKIT_REQUIRE_TOOL("mpg123");
  TempDir dir;
  testkit::WavSpec stereo;
  stereo.frames = 44100 * 3 + 123;
  stereo.signal = testkit::Signal::Noise;
  stereo.amplitude = 0.3;
  testkit::WavSpec mono = stereo;
  mono.channels = 1;
  struct Case {
    const char* name;
    testkit::WavSpec spec;
    std::vector<std::string> options;
    int rate, channels;
  } cases[] = {
      {"cbr.mp3", stereo, {"-b", "128"}, 44100, 2},
      {"vbr.mp3", stereo, {"-V", "4"}, 44100, 2},
      {"mono.mp3", stereo, {"-m", "m", "-b", "64"}, 44100, 1},
      {"mono-in.mp3", mono, {"-b", "56"}, 32000, 1},  // lame lowers the rate itself
      {"22k.mp3", stereo, {"--resample", "22.05", "-b", "64"}, 22050, 2},
  };
  for (const Case& c : cases) {
    const std::string mp3 = makeMp3(dir, c.name, c.spec, c.options);
    const std::string before = testkit::readFile(mp3);
    const std::string ref = (dir / (std::string(c.name) + ".ref.wav")).string();
    testkit::expectTool({"mpg123", "-q", "--no-gapless", "-w", ref, mp3});
    const std::vector<int16_t> want = wavSamples(ref);
    ASSERT_FALSE(want.empty()) << c.name;

    CMP3Reader r(0);
    ASSERT_EQ(r.Open(mp3.c_str(), nullptr, 0, nullptr), 0) << c.name;
    ReaderInfo info;
    ASSERT_EQ(r.GetInfo(&info, 0), 0);
    EXPECT_EQ(static_cast<int>(info.pcmFormat.nSamplesPerSec), c.rate) << c.name;
    EXPECT_EQ(info.pcmFormat.nChannels, c.channels) << c.name;
    EXPECT_EQ(info.validMask, 0xFBu);
    ASSERT_EQ(static_cast<size_t>(info.lengthFrames) * c.channels, want.size()) << c.name;
    for (int block : {65536, 7000}) {
      const std::vector<int16_t> got = readAll(r, block);
      int worst = 0;
      size_t worstAt = 0;
      for (size_t i = 0; i < want.size(); ++i) {
        const int d = std::abs(got[i] - want[i]);
        if (d > worst) {
          worst = d;
          worstAt = i;
        }
      }
      EXPECT_LE(worst, 1) << c.name << " block " << block << " at sample " << worstAt << " of "
                          << want.size();
    }
    r.Close();
    EXPECT_EQ(testkit::readFile(mp3), before) << c.name;
  }
}

TEST(Mp3Reader, ReadsFilesFfmpegWrote) {
  TESTKIT_REQUIRE_TOOL("ffmpeg");
  TESTKIT_REQUIRE_TOOL("mpg123");
  TempDir dir;
  const std::string mp3 = (dir / "ff.mp3").string();
  testkit::expectTool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                       "sine=frequency=500:duration=2:sample_rate=48000", "-ac", "2", "-b:a",
                       "160k", "-metadata", "title=From ffmpeg", mp3});
  const std::string ref = (dir / "ff.wav").string();
  testkit::expectTool({"mpg123", "-q", "--no-gapless", "-w", ref, mp3});
  const std::vector<int16_t> want = wavSamples(ref);
  CMP3Reader r(0);
  ASSERT_EQ(r.Open(mp3.c_str(), nullptr, 0, nullptr), 0);
  const std::vector<int16_t> got = readAll(r, 32768);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) ASSERT_LE(std::abs(got[i] - want[i]), 1) << i;
  ID3V2Tags tags(mp3.c_str());
  EXPECT_EQ(tags.GetTitle(), "From ffmpeg");
}

// A file of `bytes` bytes whose first frame header is h, then zeros.
std::string headerFile(const TempDir& dir, const char* name, const unsigned char h[4],
                       size_t bytes) {
  std::string b(bytes, '\0');
  std::memcpy(b.data(), h, 4);
  const std::string path = (dir / name).string();
  testkit::writeFile(path, b);
  return path;
}

TEST(Mp3Reader, ProbeEstimatesAndDecisions) {
  TempDir dir;
  const unsigned char h128[4] = {0xFF, 0xFB, 0x90, 0x64};
  const std::string big = headerFile(dir, "est.mp3", h128, 4000000);
  int64_t length = 0;
  WAVEFORMATEX pcm{};
  int kbps = 0;
  ASSERT_EQ(ProbeMp3File(big.c_str(), &length, &pcm, &kbps), 1);
  EXPECT_EQ(length, 11025000);
  EXPECT_EQ(kbps, 128);
  EXPECT_EQ(pcm.nChannels, 2);
  EXPECT_EQ(pcm.nBlockAlign, 4);

  struct Case {
    const char* what;
    unsigned char h[4];
    bool managerLoads;
    int infoOnly;
    HRESULT answer;
  } cases[] = {
      {"128 stereo", {0xFF, 0xFB, 0x90, 0x04}, false, 0, 0},
      {"64 stereo declined", {0xFF, 0xFB, 0x50, 0x04}, false, 0, 1},
      {"64 stereo info only", {0xFF, 0xFB, 0x50, 0x04}, false, 1, 0},
      {"64 stereo while the manager loads", {0xFF, 0xFB, 0x50, 0x04}, true, 0, 0},
      {"40 mono while the manager loads", {0xFF, 0xFB, 0x30, 0xC4}, true, 0, 0},
      {"32 mono while the manager loads", {0xFF, 0xFB, 0x10, 0xC4}, true, 0, 1},
      {"64 mono", {0xFF, 0xFB, 0x50, 0xC4}, false, 0, 0},
      {"56 mono declined", {0xFF, 0xFB, 0x40, 0xC4}, false, 0, 1},
      {"MPEG-2.5 is not probed", {0xFF, 0xE3, 0x90, 0x04}, false, 0, 1},
  };
  for (const Case& c : cases) {
    const std::string path = headerFile(dir, "p.mp3", c.h, 10000);
    ManagerLoadInProgress = c.managerLoads;
    CMP3Reader r(c.infoOnly);
    EXPECT_EQ(r.Probe(path.c_str()), c.answer) << c.what;
  }
  ManagerLoadInProgress = false;
  CMP3Reader r(1);
  EXPECT_EQ(r.Probe((dir / "missing.mp3").string().c_str()), 1);
}

TEST(Mp3Reader, TagLengthReplacesTheEstimate) {
  TESTKIT_REQUIRE_TOOL("lame");
  TempDir dir;
  testkit::WavSpec spec;
  spec.frames = 44100 * 2;
  const std::string mp3 = makeMp3(dir, "tlen.mp3", spec, {"-b", "128"});
  {
    ID3V2Tags tags(mp3.c_str());
    tags.SetLength(240000);
    ASSERT_EQ(tags.Save(), 0);
  }
  CMP3Reader r(1);
  ASSERT_EQ(r.Probe(mp3.c_str()), 0);
  EXPECT_EQ(r.EstimatedLength(), 10584000);
  ReaderInfo info;
  ASSERT_EQ(r.GetInfo(&info, 0), 0);
  EXPECT_EQ(info.validMask, 0xB3u);
  EXPECT_EQ(info.lengthFrames, 10584000);
  EXPECT_EQ(info.privateData, nullptr);
  EXPECT_STREQ(info.description, "44100 Hz, Stereo, 128 kBit/s");
}

TEST(Mp3Reader, BlockCacheReopenAndStop) {
  TESTKIT_REQUIRE_TOOL("lame");
  TempDir dir;
  testkit::WavSpec spec;
  spec.frames = 44100 * 4;
  const std::string mp3 = makeMp3(dir, "c.mp3", spec, {"-b", "128"});
  CountingProgress progress;
  CMP3Reader r(0);
  ASSERT_EQ(r.Open(mp3.c_str(), nullptr, 0, &progress), 0);
  EXPECT_EQ(progress.begins, 1);
  EXPECT_EQ(progress.ends, 1);
  EXPECT_GE(progress.steps, 1);
  EXPECT_EQ(r.Open(mp3.c_str(), nullptr, 0, nullptr), E_FAIL);  // already open

  std::vector<int16_t> a(4096), b(1024);
  int bytes = 8192;
  ASSERT_EQ(r.Read(0, a.data(), &bytes, 0), 0);
  EXPECT_EQ(r.DecodeCalls(), 1);
  bytes = 2048;
  ASSERT_EQ(r.Read(500, b.data(), &bytes, 0), 0);  // inside the decoded block
  EXPECT_EQ(r.DecodeCalls(), 1);
  EXPECT_EQ(std::memcmp(b.data(), a.data() + 1000, 2048), 0);
  // The last block: no decoder call for a read inside it either.
  ReaderInfo info;
  r.GetInfo(&info, 0);
  const int64_t last = info.lengthFrames - 2000;
  bytes = 4000;
  ASSERT_EQ(r.Read(last, a.data(), &bytes, 0), 0);
  EXPECT_EQ(bytes, 4000);
  const int calls = r.DecodeCalls();
  bytes = 400;
  ASSERT_EQ(r.Read(last + 900, b.data(), &bytes, 0), 0);
  EXPECT_EQ(r.DecodeCalls(), calls);
  EXPECT_EQ(std::memcmp(b.data(), a.data() + 1800, 400), 0);
  bytes = 4;
  EXPECT_EQ(r.Read(info.lengthFrames + 10000, a.data(), &bytes, 0), E_FAIL);

  // Reopen with the frame table: no scan.
  std::vector<uint8_t> table(static_cast<uint8_t*>(info.privateData),
                             static_cast<uint8_t*>(info.privateData) + info.privateSize);
  EXPECT_EQ(info.privateSize, static_cast<uint32_t>(r.FrameCount()) * 4);
  r.Close();
  ReaderOpenOptions reopen{kReaderOpenReopenData, static_cast<uint32_t>(table.size()),
                           table.data()};
  CountingProgress second;
  ASSERT_EQ(r.Open(mp3.c_str(), &reopen, 0, &second), 0);
  EXPECT_EQ(second.begins, 0);
  ReaderInfo again;
  r.GetInfo(&again, 0);
  EXPECT_EQ(again.lengthFrames, info.lengthFrames);
  r.Close();

  // A stop asked for during the scan ends the open.
  CountingProgress stop;
  stop.stopAfter = 0;
  EXPECT_EQ(r.Open(mp3.c_str(), nullptr, 0, &stop), E_FAIL);
  EXPECT_EQ(stop.ends, 1);
  ReaderInfo closed;
  r.GetInfo(&closed, 0);
  EXPECT_EQ(closed.validMask, 0xB3u);
  EXPECT_EQ(r.GetInfo(nullptr, 0), E_POINTER);
}

TEST(Mp3Reader, DamagedFilesFailCleanly) {
  TESTKIT_REQUIRE_TOOL("lame");
  TempDir dir;
  testkit::WavSpec spec;
  spec.frames = 44100;
  const std::string good = testkit::readFile(makeMp3(dir, "g.mp3", spec, {"-b", "128"}));
  std::string noise(200000, '\0');
  uint32_t x = 7;
  for (char& ch : noise) {
    x = x * 1103515245u + 12345u;
    ch = static_cast<char>(x >> 24);
  }
  struct Case {
    const char* what;
    std::string bytes;
    bool opens;
  } cases[] = {
      {"empty", "", false},
      {"two frames", good.substr(0, 800), false},
      {"truncated mid-frame", good.substr(0, good.size() / 2 + 37), true},
      {"huge ID3 size", std::string("ID3\x03\x00\x00\x7F\x7F\x7F\x7F", 10) + good, false},
      {"garbage tag size", std::string("ID3\x03\x00\x00\xFF\xFF\xFF\xFF", 10) + good, true},
      {"noise", noise, true},
  };
  for (const Case& c : cases) {
    const std::string path = (dir / "bad.mp3").string();
    testkit::writeFile(path, c.bytes);
    CMP3Reader r(0);
    const HRESULT h = r.Open(path.c_str(), nullptr, 0, nullptr);
    if (!c.opens) EXPECT_EQ(h, E_FAIL) << c.what;
    if (h == 0) {
      ReaderInfo info;
      r.GetInfo(&info, 0);
      std::vector<uint8_t> buf(65536);
      for (int64_t pos = 0; pos < info.lengthFrames; pos += 16384) {
        int bytes = 65536;
        r.Read(pos, buf.data(), &bytes, 0);
      }
    }
    r.Close();
    EXPECT_EQ(testkit::readFile(path), c.bytes) << c.what;
  }
}

// A reopen table whose last span is implausibly long (a sparse file of 17
// MiB behind a few real frames): the read delivers silence with success.
TEST(Mp3Reader, ImplausibleSpanReadsAsSilence) {
  TESTKIT_REQUIRE_TOOL("lame");
  TempDir dir;
  testkit::WavSpec spec;
  spec.frames = 44100;
  const std::string mp3 = makeMp3(dir, "s.mp3", spec, {"-b", "128"});
  CMP3Reader scan(0);
  ASSERT_EQ(scan.Open(mp3.c_str(), nullptr, 0, nullptr), 0);
  ReaderInfo info;
  scan.GetInfo(&info, 0);
  std::vector<uint32_t> table(static_cast<uint32_t*>(info.privateData),
                              static_cast<uint32_t*>(info.privateData) + 4);
  scan.Close();
  ASSERT_EQ(truncate(mp3.c_str(), 17 << 20), 0);
  CMP3Reader r(0);
  ReaderOpenOptions reopen{kReaderOpenReopenData, 16, table.data()};
  ASSERT_EQ(r.Open(mp3.c_str(), &reopen, 0, nullptr), 0);
  std::vector<int16_t> out(2048, 77);
  int bytes = 4096;
  ASSERT_EQ(r.Read(0, out.data(), &bytes, 0), 0);
  EXPECT_EQ(bytes, 4096);
  EXPECT_EQ(out, std::vector<int16_t>(2048, 0));
  EXPECT_EQ(r.DecodeCalls(), 0);
}

// Bytes of a small tagged file changed at random places, a fixed sequence:
// every variant reads as a tag or no tag and opens or fails, unchanged.
TEST(Mp3Reader, BoundedMutationsOfATaggedFile) {
  TESTKIT_REQUIRE_TOOL("lame");
  TempDir dir;
  testkit::WavSpec spec;
  spec.frames = 4410;
  const std::string src = makeMp3(dir, "m.mp3", spec, {"-b", "32"});
  {
    ID3V2Tags tags(src.c_str());
    tags.SetTitle("Mutated");
    tags.SetComment("Comment text");
    ASSERT_EQ(tags.Save(), 0);
  }
  const std::string good = testkit::readFile(src);
  uint32_t x = 12345;
  const std::string path = (dir / "mut.mp3").string();
  for (int round = 0; round < 300; ++round) {
    std::string b = good;
    for (int k = 0; k < 1 + round % 8; ++k) {
      x = x * 1664525u + 1013904223u;
      // Mostly the tag's head and frames, sometimes the audio.
      const size_t at = (x >> 8) % (round % 3 ? 700 : b.size());
      b[at] = static_cast<char>(x >> 24);
    }
    if (round % 17 == 0) b.resize(b.size() * (round % 5 + 1) / 6);
    testkit::writeFile(path, b);
    {
      ID3V2Tags tags(path.c_str());
      (void)tags.GetTitle();
      (void)tags.GetComment();
    }
    CMP3Reader r(0);
    r.Probe(path.c_str());
    if (r.Open(path.c_str(), nullptr, 0, nullptr) == 0) {
      ReaderInfo info;
      r.GetInfo(&info, 0);
      std::vector<uint8_t> buf(8192);
      for (int64_t pos = 0; pos < info.lengthFrames; pos += 2048) {
        int bytes = 8192;
        r.Read(pos, buf.data(), &bytes, 0);
      }
    }
    r.Close();
    ASSERT_EQ(testkit::readFile(path), b) << round;
  }
}

class Mp3ReopenTest : public formatstest::FormatsTest {};

// The wave project's reopen chunk carries the frame table: an unchanged file
// reopens without a scan, a file changed in size or time is scanned again.
TEST_F(Mp3ReopenTest, CompanionReopensWithoutAScanUntilTheFileChanges) {
  TESTKIT_REQUIRE_TOOL("lame");
  RegisterMp3Reader();
  testkit::WavSpec spec;
  spec.frames = 44100 * 2;
  const std::string sound = makeMp3(dir, "song.mp3", spec, {"-b", "128"});
  const std::string original = testkit::readFile(sound);
  ProjektInfo* p = make("song", 1, 16, 100, true, true);
  ASSERT_NE(p, nullptr);
  SampleInfo* s = formatstest::Track(p, 0);
  const uint32_t flags = s->si_Flags;
  const int before = CMP3Reader::ScanCount();
  ASSERT_EQ(ImportAudioFileWithUi(p, s, sound.c_str(), nullptr, 0), 1);
  EXPECT_EQ(CMP3Reader::ScanCount(), before + 1);
  struct Row {
    const char* what;
    int change;  // 0 none, 1 time, 2 size
    bool scans;
  } rows[] = {{"unchanged", 0, false}, {"written later", 1, true}, {"another size", 2, true}};
  for (const Row& r : rows) {
    testkit::writeFile(sound, original);
    struct timespec times[2] = {};
    times[0].tv_sec = times[1].tv_sec = 1700000000;
    ASSERT_EQ(utimensat(AT_FDCWD, sound.c_str(), times, 0), 0);
    std::vector<uint8_t> chunk;
    ASSERT_TRUE(WriteReaderReopenChunk(p, sound.c_str(), &chunk)) << r.what;
    if (r.change == 1) {
      times[0].tv_sec = times[1].tv_sec = 1700000100;
      ASSERT_EQ(utimensat(AT_FDCWD, sound.c_str(), times, 0), 0);
    } else if (r.change == 2) {
      testkit::writeFile(sound, original + std::string(128, '\0'));
    }
    const int scans = CMP3Reader::ScanCount();
    ASSERT_EQ(ReopenReaderFromChunk(p, chunk.data(), static_cast<int>(chunk.size()), sound.c_str()),
              1)
        << r.what;
    EXPECT_EQ(CMP3Reader::ScanCount() - scans, r.scans ? 1 : 0) << r.what;
  }
  ReleaseSampleReader(s);
  s->si_Flags = flags;
  p->pi_Flags &= ~(kSfReader | kSfMp3);
}

int g_overviewsQueued = 0;
int queueOverview(ProjektInfo*, SampleInfo*) { return ++g_overviewsQueued; }

// An MP3 file loaded as a sound file: a wave project reading it through the
// reader with mpg123's samples, the file untouched, a companion ".HMP" with
// the frame table, a second load through that companion without a scan, and
// a scan again once the sound file was written since.
TEST_F(Mp3ReopenTest, LoadedAsASoundFileAndAgainThroughItsCompanion) {
  TESTKIT_REQUIRE_TOOL("lame");
  TESTKIT_REQUIRE_TOOL("mpg123");
  RegisterWaveReader();
  RegisterMp3Reader();
  InstallImportReaderHooks();
  InstallWaveWritingHooks();
  SetPeakQueueForTesting(&queueOverview);
  testkit::WavSpec spec;
  spec.frames = 44100;
  const std::string mp3 = makeMp3(dir, "load.mp3", spec, {"-b", "128"});
  const std::string before = testkit::readFile(mp3);
  const std::string ref = (dir / "load.ref.wav").string();
  testkit::expectTool({"mpg123", "-q", "--no-gapless", "-w", ref, mp3});
  const std::vector<int16_t> want = wavSamples(ref);
  auto load = [&](char* path) {
    std::snprintf(path, kPathBytes, "%s", mp3.c_str());
    return LoadSoundFile(path, 0, kLoadHdAndSoundFiles, 1, nullptr, nullptr, nullptr, 0, 0, 0);
  };
  char path[kPathBytes];
  const int scans = CMP3Reader::ScanCount();
  ProjektInfo* p = load(path);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(CMP3Reader::ScanCount(), scans + 1);
  EXPECT_EQ(static_cast<size_t>(p->pi_Length) * 2, want.size());
  SampleInfo* s = formatstest::Track(p, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_NE(s->si_Flags & kSfReader, 0u);
  std::vector<int16_t> got(want.size());
  ASSERT_EQ(ReadPosition(s, got.data(), static_cast<int>(got.size() * 2), 0), 1);
  int worst = 0;
  for (size_t i = 0; i < want.size(); ++i) worst = std::max(worst, std::abs(got[i] - want[i]));
  EXPECT_LE(worst, 1);
  DeleteProjekt(p);
  EXPECT_EQ(testkit::readFile(mp3), before);

  EXPECT_TRUE(std::filesystem::exists(dir / "load.HMP"));
  EXPECT_NE(testkit::readFile(dir / "load.HMP").find("mp3t"), std::string::npos);
  ProjektInfo* again = load(path);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(std::string(path), (dir / "load.HMP").string());
  EXPECT_EQ(CMP3Reader::ScanCount(), scans + 1);  // the frame table came from the companion
  EXPECT_EQ(static_cast<size_t>(again->pi_Length) * 2, want.size());
  DeleteProjekt(again);
  EXPECT_EQ(testkit::readFile(mp3), before);

  // A sound file written since: the companion's table is not used.
  struct timespec times[2] = {};
  times[0].tv_sec = times[1].tv_sec = 1700000000;
  ASSERT_EQ(utimensat(AT_FDCWD, mp3.c_str(), times, 0), 0);
  ProjektInfo* changed = load(path);
  ASSERT_NE(changed, nullptr);
  EXPECT_EQ(CMP3Reader::ScanCount(), scans + 2);
  DeleteProjekt(changed);
  SetPeakQueueForTesting(nullptr);
}

}  // namespace
