// File kind detection on fixtures made at test time: hand-made headers for
// the exact cases, sox and ffmpeg for real files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/RiffFile.h"
#include "core/SampleFileIO.h"
#include "core/ShellHooks.h"
#include "formats/AudioInterfaces.h"
#include "formats/FileKinds.h"
#include "formats/WaveReader.h"
#include "project/ProjectOpenSave.h"
#include "tests/kit/ScriptedUiHook.h"
#include "tests/kit/TestKit.h"

namespace {

std::string le16(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }
std::string le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = char((v >> (8 * i)) & 0xFF);
  return s;
}
std::string chunk(const char* id, const std::string& body) {
  std::string s = std::string(id, 4) + le32(static_cast<uint32_t>(body.size())) + body;
  if (body.size() & 1) s += '\0';
  return s;
}
std::string riff(const char* type, const std::string& body) {
  return "RIFF" + le32(static_cast<uint32_t>(4 + body.size())) + std::string(type, 4) + body;
}
std::string fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, uint16_t align) {
  return le16(tag) + le16(channels) + le32(rate) + le32(rate * align) + le16(align) + le16(bits);
}
// A WAVE file with `dataBytes` of audio; dataSizeField overrides the size.
std::string wave(uint16_t tag, uint16_t channels, uint16_t bits, uint16_t align, int dataBytes,
                 int64_t dataSizeField = -1) {
  std::string data(static_cast<size_t>(dataBytes), '\x11');
  std::string dataChunk =
      "data" + le32(static_cast<uint32_t>(dataSizeField < 0 ? dataBytes : dataSizeField)) + data;
  return riff("WAVE", chunk("fmt ", fmt(tag, channels, 44100, bits, align)) + dataChunk);
}

// Records what goes to the program's log.
class LogHook : public ShellHook {
 public:
  LogHook() { setShellHook(this); }
  ~LogHook() override { setShellHook(nullptr); }
  int WriteLogEntry(std::string_view text, bool header, const char*, const char*) override {
    lines.push_back(std::string(text) + (header ? " [header]" : ""));
    return 1;
  }
  bool PostWindowMessage(WindowHandle, uint32_t, uintptr_t, intptr_t) override { return false; }
  WindowHandle MainFrame() override { return nullptr; }
  uint32_t MainThreadId() override { return 0; }
  std::vector<std::string> lines;
};

int check(const std::filesystem::path& path, int noForeign = 0, int showErrors = 0) {
  HMMIO file = MyMmioOpen(path.c_str(), MMIO_READ, 0);
  const int kind = CheckFile(&file, path.c_str(), noForeign, showErrors);
  if (file) MyMmioClose(file);
  return kind;
}

class FileKinds : public ::testing::Test {
 protected:
  void SetUp() override {
    CheckFileInfo = {};
    SetCheckFileReopenDelayForTesting(0);
  }
  void TearDown() override { SetCheckFileReopenDelayForTesting(-1); }
  std::filesystem::path put(const std::string& name, const std::string& bytes) {
    testkit::writeFile(dir / name, bytes);
    return dir / name;
  }
  testkit::TempDir dir;
  testkit::ScriptedUiHook ui;
};

TEST_F(FileKinds, HandMadeHeadersGiveTheirKinds) {
  const std::string kprxBody = chunk("PROI", std::string(8, '\0'));
  struct Row {
    const char* name;
    std::string bytes;
    int kind;
    int bits;  // expected CheckFileInfo.bits, 0: not checked
  } rows[] = {
      {"s24.wav", wave(1, 2, 24, 6, 600), 27, 24},
      {"m24.wav", wave(1, 1, 24, 3, 300), 28, 24},
      {"s20.wav", wave(1, 2, 20, 6, 600), 29, 24},
      {"m20.wav", wave(1, 1, 20, 3, 300), 30, 24},
      {"a8.wav", wave(1, 2, 24, 8, 800), 40, 24},
      {"f32.wav", wave(3, 2, 32, 8, 800), 40, 32},
      {"u8.wav", wave(1, 1, 8, 1, 100), 40, 8},
      {"vip.VIP", riff("KPRX", kprxBody + chunk("SVIP", "x")), 100, 0},
      {"hd.HDP", riff("KPRX", kprxBody + chunk("SHDP", "x")), 101, 0},
      {"ram.rap", riff("KPRX", chunk("SRAP", "x")), 102, 0},
      {"obj.OBJ", riff("KPRX", chunk("SOBJ", "x")), 103, 0},
      {"mix.MIX", riff("KPRX", chunk("SMIX", "x")), 110, 0},
      {"trk.TMX", riff("KPRX", chunk("TMIX", "x")), 111, 0},
      {"old.HDP",
       "KPRXCORH" + le32(40) + le32(16) + le32(2) + le32(2) + le32(1234) + le32(48000) + le32(0xA0),
       32, 16},
      {"old.rap",
       "KPRXCORR" + le32(40) + le32(8) + le32(1) + le32(1) + le32(99) + le32(22050) + le32(0x60),
       37, 8},
      {"old.ARR", "KPRXPLAY", 34, 0},
      {"old.VIP", "KPRXVIP2", 42, 0},
      {"range.RNG", "KPRXRANG", 0, 0},
      {"short.HDP", "KPRXCORH" + le32(40), 0, 0},
      {"song.mid", "MThd" + le32(6) + std::string(6, '\0'), 48, 0},
      {"song.rmi", riff("RMID", chunk("data", "MThd")), 48, 0},
      {"cut.EDL", "anything", 120, 0},
      {"desk.cor", "MainWindow=1", 121, 0},
      {"other.cor", "Something", 2, 0},
      {"disc.cue", wave(1, 2, 16, 4, 400), 123, 0},
      {"list.M3U", "", 124, 0},
      {"clip.m4a", "", 59, 0},
      {"sheet.txt", "FILE \"a.wav\" WAVE\n", 2, 0},
      {"foreign.wav", "this is not a wave file at all", 2, 0},
      {"headerless", std::string(64, '\x7F'), 2, 0},
      {"left.L", std::string(64, '\x01'), 2, 0},
      {"movie.qvv", "QVV!0000", 0, 0},
  };
  for (const Row& r : rows) {
    CheckFileInfo = {};
    EXPECT_EQ(check(put(r.name, r.bytes)), r.kind) << r.name;
    if (r.bits) {
      EXPECT_EQ(CheckFileInfo.bits, r.bits) << r.name;
    }
  }
}

TEST_F(FileKinds, RecordsTheWaveFactsAndTheLegacyHeader) {
  check(put("s16.wav", wave(1, 2, 16, 4, 4000)));
  EXPECT_EQ(CheckFileInfo.kind, 40);
  EXPECT_EQ(CheckFileInfo.channels, 2);
  EXPECT_EQ(CheckFileInfo.rate, 44100);
  EXPECT_EQ(CheckFileInfo.formatFlags, 0xA0u);
  EXPECT_EQ(CheckFileInfo.length, 4000);
  // A data size of 0 stands for "up to the end of the file".
  check(put("open.wav", wave(1, 1, 16, 2, 1000, 0)));
  EXPECT_EQ(CheckFileInfo.length, 1000);
  EXPECT_EQ(CheckFileInfo.formatFlags, 0x60u);

  check(put("old.HDP", "KPRXCORH" + le32(40) + le32(16) + le32(2) + le32(2) + le32(1234) +
                           le32(48000) + le32(0xA0)));
  EXPECT_EQ(CheckFileInfo.kind, 40);
  EXPECT_EQ(CheckFileInfo.legacyLength, 1234);
  EXPECT_EQ(CheckFileInfo.length, 1234);
  EXPECT_EQ(CheckFileInfo.rate, 48000);
}

TEST_F(FileKinds, DamagedWaveHeadersReportAndFallBackToRaw) {
  // "fmt " claims 1 GiB: read whole it would be an allocation the file
  // cannot back; it is a damaged header.
  std::string huge = riff("WAVE", "fmt " + le32(0x40000000) + fmt(1, 2, 44100, 16, 4));
  std::string noData = riff("WAVE", chunk("fmt ", fmt(1, 2, 44100, 16, 4)));
  std::string noFmt = riff("WAVE", chunk("data", "abcd"));
  std::string truncated = wave(1, 2, 16, 4, 400).substr(0, 30);
  struct Row {
    const char* name;
    const std::string& bytes;
    const char* message;
  } rows[] = {
      {"huge.wav", huge, "Format-Chunk"},
      {"nodata.wav", noData, "Data-Chunk"},
      {"nofmt.wav", noFmt, "keine gültige WAVE-Datei"},
      {"truncated.wav", truncated, nullptr},
  };
  for (const Row& r : rows) {
    const auto path = put(r.name, r.bytes);
    const size_t before = ui.records().size();
    EXPECT_EQ(check(path, 0, 1), 2) << r.name;
    const auto recs = ui.records();
    if (r.message) {
      ASSERT_GT(recs.size(), before) << r.name;
      EXPECT_NE(recs.back().text.find(r.message), std::string::npos) << recs.back().text;
    }
    // Nothing is changed: the file is as it was.
    EXPECT_EQ(testkit::readFile(path), r.bytes) << r.name;
  }
  // Without showErrors nothing is shown.
  const size_t before = ui.records().size();
  check(put("huge2.wav", huge), 0, 0);
  EXPECT_EQ(ui.records().size(), before);
}

TEST_F(FileKinds, ForeignFilesEndAsRawUnlessForeignProbesAreOff) {
  const auto path = put("notes.dat", "just some text that is not audio");
  EXPECT_EQ(check(path, 0), 2);
  EXPECT_EQ(check(path, 1), 0);
  EXPECT_EQ(check(put("foreign.wav", "neither RIFF nor anything"), 0), 2);
  // A 32-bit integer WAVE is no plain-path wave: without a reader it is raw,
  // with the wave reader it is read through it.
  const auto i32 = put("i32.wav", wave(1, 2, 32, 8, 800));
  RegisterAudioReaderFactory(ReaderClass::Wave, nullptr);
  EXPECT_EQ(check(i32), 2);
  RegisterWaveReader();
  EXPECT_EQ(check(i32), kFileKindReader);
  EXPECT_EQ(CheckFileInfo.channels, 2);
  EXPECT_EQ(CheckFileInfo.formatFlags, 0x200000A0u);
}

TEST_F(FileKinds, AFailedReopenIsLoggedAndRightChannelFilesStayRaw) {
  LogHook log;
  const auto path = put("take.R", std::string(256, '\x05'));
  HMMIO file = MyMmioOpen(path.c_str(), MMIO_READ, 0);
  ASSERT_NE(file, nullptr);
  std::filesystem::remove(path);  // the open handle still reads it
  EXPECT_EQ(CheckFile(&file, path.c_str(), 0, 1), 2);
  EXPECT_EQ(file, nullptr);
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[0], "CheckFile: reopen failed [header]");
  EXPECT_EQ(log.lines[1], "CheckFile: reopen loop failed also");
}

TEST_F(FileKinds, SoxWavesAndFourChannelsThroughTheChannelTest) {
  TESTKIT_REQUIRE_TOOL("sox");
  const auto s16 = dir / "s16.wav";
  testkit::expectTool({"sox", "-n", "-r", "48000", "-c", "2", "-b", "16", s16.string(), "synth",
                       "0.1", "sine", "440"});
  EXPECT_EQ(check(s16), 40);
  EXPECT_EQ(CheckFileInfo.rate, 48000);
  EXPECT_EQ(CheckFileInfo.length, 4800 * 4);
  const auto quad = dir / "quad.wav";
  testkit::expectTool({"sox", "-n", "-r", "44100", "-c", "4", "-b", "16", quad.string(), "synth",
                       "0.05", "sine", "440"});
  EXPECT_EQ(check(quad), 57);
  EXPECT_EQ(GetWaveFileFrameCount(s16.c_str(), nullptr), 4800);
}

TEST_F(FileKinds, Rf64FromFfmpegGivesTheSixtyFourBitSize) {
  TESTKIT_REQUIRE_TOOL("ffmpeg");
  const auto path = dir / "big.wav";
  testkit::expectTool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                       "sine=frequency=440:sample_rate=44100:duration=0.5", "-ac", "2", "-c:a",
                       "pcm_s16le", "-rf64", "always", "-y", path.string()});
  ASSERT_EQ(IsRF64File(path.c_str()), 1);
  EXPECT_EQ(check(path), 40);
  EXPECT_EQ(CheckFileInfo.length, 22050 * 4);
  EXPECT_EQ(CheckFileInfo.channels, 2);
  EXPECT_EQ(CheckFileInfo.formatFlags, 0xA0u);
  int rate = 0;
  EXPECT_EQ(GetWaveFileFrameCount(path.c_str(), &rate), 22050);
  EXPECT_EQ(rate, 44100);
}

TEST_F(FileKinds, FrameCountRefusesWhatIsNoReadableWave) {
  EXPECT_EQ(GetWaveFileFrameCount((dir / "missing.wav").c_str(), nullptr), -1);
  EXPECT_EQ(GetWaveFileFrameCount(put("mp.wav", wave(80, 2, 16, 4, 40)).c_str(), nullptr), -1);
  EXPECT_EQ(GetWaveFileFrameCount(put("z.wav", wave(1, 0, 0, 4, 40)).c_str(), nullptr), 10);
}

TEST_F(FileKinds, TheProjectOpenerUsesTheInstalledCheck) {
  const auto hd = put("hd.HDP", riff("KPRX", chunk("SHDP", "x")));
  projectOpenSaveHooks().checkFile = nullptr;
  EXPECT_EQ(CheckFile(hd.c_str()), 100);  // first bytes only
  InstallFileKindHooks();
  EXPECT_EQ(CheckFile(hd.c_str()), 101);
  projectOpenSaveHooks().checkFile = nullptr;
}

// The bounded form of the fuzz target: mutated headers of every family give
// a kind from the table, never a crash, and leave the file as it was.
TEST_F(FileKinds, MutatedHeadersNeverCrashAndAreNotChanged) {
  const std::string seeds[] = {
      wave(1, 2, 24, 6, 120), wave(3, 2, 32, 8, 64), riff("KPRX", chunk("SHDP", "abcd")),
      "KPRXCORH" + le32(40) + le32(16) + le32(2) + le32(2) + le32(12) + le32(44100) + le32(0),
      "MThd" + le32(6) + std::string(6, '\0')};
  const char* names[] = {"m.wav", "m.HDP", "m", "m.R", "m.dat"};
  uint32_t x = 2463534242u;
  auto rnd = [&] { return x ^= x << 13, x ^= x >> 17, x ^= x << 5; };
  int seen = 0;
  for (int round = 0; round < 300; ++round) {
    std::string bytes = seeds[round % 5];
    const int edits = 1 + static_cast<int>(rnd() % 4);
    for (int e = 0; e < edits; ++e) {
      const size_t at = rnd() % bytes.size();
      switch (rnd() % 3) {
        case 0:
          bytes[at] = static_cast<char>(rnd());
          break;
        case 1:
          bytes.resize(at + 1);
          break;
        default:
          bytes.insert(at, 4, static_cast<char>(0xFF));
          break;
      }
    }
    const auto path = put(names[rnd() % 5], bytes);
    const int kind = check(path, static_cast<int>(rnd() & 1), 0);
    EXPECT_TRUE(kind == 0 || kind == 2 || (kind >= 27 && kind <= 57) ||
                (kind >= 100 && kind <= 111))
        << "round " << round << " kind " << kind;
    EXPECT_TRUE(testkit::readFile(path) == bytes) << "round " << round;
    seen |= 1 << (kind % 31);
    std::filesystem::remove(path);
  }
  EXPECT_NE(seen & ~1, 0);  // not everything ended as 0
}

TEST_F(FileKinds, SynthFactsAreSetAsAWhole) {
  CheckFileInfo.formatFlags = 0xA0;
  SetCheckFileInfoForSynth(107, 88200, 44100, 2);
  EXPECT_EQ(CheckFileInfo.kind, 107);
  EXPECT_EQ(CheckFileInfo.bits, 16);
  EXPECT_EQ(CheckFileInfo.bytesPerSample, 2);
  EXPECT_EQ(CheckFileInfo.formatFlags, 0u);
  EXPECT_EQ(GetCheckedFileLength(), 88200);
}

}  // namespace
