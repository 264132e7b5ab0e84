// Older wave project files ("KPRX" + "CORH" over a wave file, "KPRX" +
// "CORR" holding the samples): the wave project, its range and cursor
// tables and settings block, question 601 and what each answer does to the
// older file, and damaged tables that end the reading without reading past
// the file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/Lists.h"
#include "core/ProjectRecords.h"
#include "core/RiffFile.h"
#include "core/SampleFileIO.h"
#include "formats/FileKinds.h"
#include "formats/ImportReaders.h"
#include "formats/SoundFileImport.h"
#include "formats/WaveReader.h"
#include "project/LegacyProjectFiles.h"
#include "tests/formats/FormatsFixture.h"

namespace {

using formatstest::FormatsTest;

void put32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>(v >> (8 * i)));
}

// A fixed-size entry with 32-bit words at the given offsets and a name.
std::string entry(size_t size, std::vector<std::pair<size_t, uint32_t>> words, size_t nameAt,
                  const std::string& name) {
  std::string e(size, '\0');
  for (auto [at, v] : words)
    for (int i = 0; i < 4; ++i) e[at + i] = static_cast<char>(v >> (8 * i));
  std::memcpy(e.data() + nameAt, name.data(), std::min(name.size(), size - nameAt - 1));
  return e;
}

struct Tables {
  std::vector<std::string> ranges, cursors;
  uint32_t rangeCount = ~0u, cursorCount = ~0u;  // ~0u: the entries' count
  bool settings = true;
  float tempo = 93.0f;
};

// The tables of an older project file: ranges (62 bytes), the skipped
// table (64 bytes), cursors (50 bytes), the 9,476-byte settings block.
std::string tables(const Tables& t) {
  std::string out;
  put32(&out, t.rangeCount == ~0u ? static_cast<uint32_t>(t.ranges.size()) : t.rangeCount);
  for (const auto& r : t.ranges) out += r;
  put32(&out, 1);
  out += std::string(64, 'x');
  put32(&out, t.cursorCount == ~0u ? static_cast<uint32_t>(t.cursors.size()) : t.cursorCount);
  for (const auto& c : t.cursors) out += c;
  if (t.settings) {
    std::string block(kLegacyHeaderBytes, '\0');
    std::memcpy(block.data() + 32, &t.tempo, 4);
    out += block;
  }
  return out;
}

// "KPRX", the signature and the 28-byte header.
std::string header(const char* signature, int kind, int bits, int channels, int frames, int rate,
                   uint32_t formatFlags) {
  std::string out = std::string("KPRX") + signature;
  for (uint32_t v : {uint32_t(kind), uint32_t(bits), uint32_t(bits / 8), uint32_t(channels),
                     uint32_t(frames), uint32_t(rate), formatFlags})
    put32(&out, v);
  return out;
}

Tables usualTables() {
  Tables t;
  t.ranges = {entry(62, {{0, 100}, {8, 900}}, 24, "Take 1"),
              entry(62, {{0, 1000}, {8, 2000}}, 24, "Chorus")};
  t.cursors = {entry(50, {{0, 4410}, {4, 0x5}}, 12, "Einsatz")};
  return t;
}

class OlderWaveProjectTest : public FormatsTest {
 protected:
  void SetUp() override {
    FormatsTest::SetUp();
    RegisterWaveReader();
    InstallImportReaderHooks();
  }
  ProjektInfo* load(const std::filesystem::path& file, int purpose, char* buffer) {
    std::snprintf(buffer, kPathBytes, "%s", file.c_str());
    ProjektInfo* p = LoadSoundFile(buffer, 0, purpose, 1, nullptr, nullptr, nullptr, 0, 0, 0);
    if (p) projects_.push_back(p);
    return p;
  }
  // The 5000-frame mono wave file the older HD project plays, made by sox.
  std::filesystem::path makeWave(const char* name) {
    const auto wav = dir / name;
    testkit::expectTool({"sox", "-r", "22050", "-n", "-b", "16", "-c", "1", wav.string(), "synth",
                         "5000s", "sine", "300"});
    return wav;
  }
  void write(const std::filesystem::path& p, const std::string& bytes) {
    FILE* f = std::fopen(p.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  // Questions and messages shown so far.
  size_t questions() const {
    size_t n = 0;
    for (const auto& r : ui.records())
      n += r.kind == testkit::ScriptedUiHook::Record::Kind::Requester ||
           r.kind == testkit::ScriptedUiHook::Record::Kind::MessageBox;
    return n;
  }
  static std::vector<std::string> names(ListHead* list) {
    std::vector<std::string> out;
    for (ListNode* n = ListFirst(list); n; n = ListNext(n))
      out.push_back(reinterpret_cast<MarkerListEntry*>(n)->mle_Name
                        ? reinterpret_cast<MarkerListEntry*>(n)->mle_Name
                        : "");
    return out;
  }
};

TEST_F(OlderWaveProjectTest, AnOlderHdProjectOpensOverItsWaveFileByTheAnswerToQuestion601) {
  TESTKIT_REQUIRE_TOOL("sox");
  struct Case {
    const char* what;
    int answer;  // requester button index: Öffnen, Abbruch, Öffnen mit Schreibschutz
    bool opens, movedAside, writeProtected;
  } cases[] = {
      {"open in the new format", 0, true, true, false},
      {"cancel", 1, false, false, true},
      {"open write-protected", 2, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string base = std::string("old") + std::to_string(c.answer);
    const auto wav = makeWave((base + ".wav").c_str());
    const auto hdp = dir / (base + ".HDP");
    const std::string older =
        header("CORH", 32, 16, 1, 5000, 22050, 0x60) + tables(usualTables());
    write(hdp, older);
    const std::string waveBefore = testkit::readFile(wav);
    ui.queueRequesterAnswer(c.answer);
    const size_t asked = questions();
    char path[kPathBytes];
    ProjektInfo* p = load(hdp, kLoadHdAndSoundFiles, path);
    EXPECT_EQ(questions(), asked + 1) << "question 601 asked once";
    EXPECT_NE(ui.records().back().text.find(hdp.string()), std::string::npos);
    EXPECT_EQ(ui.unanswered(), 0u);
    EXPECT_EQ(std::string(path), wav.string()) << "the path buffer names the wave file";
    EXPECT_EQ(testkit::readFile(wav), waveBefore);
    const auto hdo = dir / (base + ".HDO");
    EXPECT_EQ(std::filesystem::exists(hdo), c.movedAside);
    EXPECT_EQ(testkit::readFile(c.movedAside ? hdo : hdp), older);
    if (!c.opens) {
      EXPECT_EQ(p, nullptr);
      continue;
    }
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->pi_Length, 5000);
    EXPECT_EQ(p->pi_SampleRate, 22050);
    EXPECT_EQ(formatstest::StoredBytes(formatstest::Track(p, 0)),
              testkit::expectTool({"sox", wav.string(), "-t", "raw", "-"}))
        << "the samples are the wave file's";
    EXPECT_EQ((p->pi_State & 0x30) == 0x30, c.writeProtected);
    EXPECT_EQ(names(&p->pi_Ranges), (std::vector<std::string>{"Take 1", "Chorus"}));
    auto* take = reinterpret_cast<MarkerListEntry*>(ListFirst(&p->pi_Ranges));
    auto* chorus = reinterpret_cast<MarkerListEntry*>(ListNext(&take->mle_Node));
    EXPECT_EQ(take->mle_Start, 100);
    EXPECT_EQ(take->mle_End, 900);
    EXPECT_EQ(take->mle_Flags & 0x200, 0x200u);
    EXPECT_EQ(chorus->mle_Flags & 0x200, 0u);
    EXPECT_EQ(names(&p->pi_Markers[0]), std::vector<std::string>{"Einsatz"});
    auto* cue = reinterpret_cast<MarkerListEntry*>(ListFirst(&p->pi_Markers[0]));
    EXPECT_EQ(cue->mle_Start, 4410);
    EXPECT_EQ(cue->mle_Flags, 0x5u);
    EXPECT_FLOAT_EQ(static_cast<float>(p->pi_Tempo), 93.0f);
  }
}

TEST_F(OlderWaveProjectTest, AnOlderHdProjectThatCannotBeWrittenOpensWriteProtectedUnasked) {
  TESTKIT_REQUIRE_TOOL("sox");
  if (geteuid() == 0) GTEST_SKIP() << "every file is writable for root";
  const auto wav = makeWave("locked.wav");
  const auto hdp = dir / "locked.HDP";
  write(hdp, header("CORH", 32, 16, 1, 5000, 22050, 0x60) + tables(usualTables()));
  std::filesystem::permissions(hdp, std::filesystem::perms::owner_read);
  char path[kPathBytes];
  ProjektInfo* p = load(hdp, kLoadHdAndSoundFiles, path);
  std::filesystem::permissions(hdp, std::filesystem::perms::owner_all);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->pi_State & 0x30, 0x30u);
  EXPECT_EQ(questions(), 0u) << "no question for a file that cannot be moved aside";
}

TEST_F(OlderWaveProjectTest, AnOlderRamProjectHoldsItsSamplesAndTheirOverviews) {
  TESTKIT_REQUIRE_TOOL("sox");
  const auto raw = dir / "tone.raw";
  testkit::expectTool({"sox", "-r", "11025", "-n", "-b", "16", "-c", "2", "-e", "signed",
                       "-t", "raw", raw.string(), "synth", "1200s", "sine", "300", "sine", "500"});
  const std::string data = testkit::readFile(raw);
  ASSERT_EQ(data.size(), 1200u * 4);
  const auto rap = dir / "tone.RAP";
  write(rap, header("CORR", 37, 16, 2, 1200, 11025, 0x80) + data + tables(usualTables()));
  const std::string before = testkit::readFile(rap);
  char path[kPathBytes];
  ProjektInfo* p = load(rap, kLoadRamProjects, path);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->pi_Length, 1200);
  SampleInfo* s = formatstest::Track(p, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(formatstest::StoredBytes(s), data);
  // The first overview entry holds the first 128 frames' extremes of the
  // left channel.
  ASSERT_NE(s->si_Overview, nullptr);
  const std::string overview = formatstest::StoredBytes(s->si_Overview);
  ASSERT_GE(overview.size(), 8u);
  int16_t first[4], high = -32768, low = 32767;
  std::memcpy(first, overview.data(), sizeof first);
  for (int i = 0; i < 128; ++i) {
    int16_t v;
    std::memcpy(&v, data.data() + 4 * i, 2);
    high = std::max(high, v);
    low = std::min(low, v);
  }
  EXPECT_EQ(first[0], high);
  EXPECT_EQ(first[1], low);
  EXPECT_EQ(names(&p->pi_Ranges).size(), 2u);
  EXPECT_EQ(names(&p->pi_Markers[0]), std::vector<std::string>{"Einsatz"});
  EXPECT_EQ(questions(), 0u) << "a RAM project asks nothing";
  EXPECT_EQ(testkit::readFile(rap), before);
  // The same file is no HD project file.
  EXPECT_EQ(load(rap, kLoadHdAndSoundFiles, path), nullptr);
}

TEST_F(OlderWaveProjectTest, DamagedTablesEndTheReadingWithoutReadingPastTheFile) {
  TESTKIT_REQUIRE_TOOL("sox");
  struct Case {
    const char* what;
    Tables t;
    size_t ranges, markers;
    bool settings;
  };
  Tables hugeRanges = usualTables();
  hugeRanges.rangeCount = 0x7fffffff;
  Tables negativeCursors = usualTables();
  negativeCursors.cursorCount = 0xfffffff0u;
  Tables shortCursors = usualTables();
  shortCursors.cursorCount = 3;
  shortCursors.settings = false;
  Tables noSettings = usualTables();
  noSettings.settings = false;
  const Case cases[] = {
      {"a range count beyond the file", hugeRanges, 0, 0, false},
      {"a negative cursor count", negativeCursors, 2, 0, false},
      {"a cursor table cut short", shortCursors, 2, 0, false},
      {"no settings block", noSettings, 2, 1, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string base = "damaged" + std::to_string(n++);
    makeWave((base + ".wav").c_str());
    const auto hdp = dir / (base + ".HDP");
    const std::string bytes = header("CORH", 32, 16, 1, 5000, 22050, 0x60) + tables(c.t);
    write(hdp, bytes);
    ui.queueRequesterAnswer(2);
    char path[kPathBytes];
    ProjektInfo* p = load(hdp, kLoadHdAndSoundFiles, path);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(names(&p->pi_Ranges).size(), c.ranges);
    EXPECT_EQ(names(&p->pi_Markers[0]).size(), c.markers);
    EXPECT_EQ(p->pi_Tempo == 93.0, c.settings);
    EXPECT_EQ(testkit::readFile(hdp), bytes);
  }
}

TEST_F(OlderWaveProjectTest, DamagedHeadersAreRefusedAndChangeNothing) {
  TESTKIT_REQUIRE_TOOL("sox");
  struct Case {
    const char* what;
    const char* signature;
    int bits, channels, frames;
    int purpose;
  } cases[] = {
      {"HD: no bits", "CORH", 0, 1, 5000, kLoadHdAndSoundFiles},
      {"HD: five channels", "CORH", 16, 5, 5000, kLoadHdAndSoundFiles},
      {"HD: a negative length", "CORH", 16, 1, -5, kLoadHdAndSoundFiles},
      {"HD: far more frames than the wave file holds", "CORH", 16, 1, 0x7fffffff,
       kLoadHdAndSoundFiles},
      {"RAM: no bits", "CORR", 0, 1, 100, kLoadRamProjects},
      {"RAM: more frames than the file holds", "CORR", 16, 2, 0x7fffffff, kLoadRamProjects},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string base = "bad" + std::to_string(n++);
    const auto wav = makeWave((base + ".wav").c_str());
    const std::string waveBefore = testkit::readFile(wav);
    const auto file = dir / (base + (c.purpose == kLoadRamProjects ? ".RAP" : ".HDP"));
    const std::string bytes =
        header(c.signature, c.purpose == kLoadRamProjects ? 37 : 32, c.bits, c.channels, c.frames,
               22050, 0x40) +
        std::string(400, '\0') + tables(usualTables());
    write(file, bytes);
    ui.queueRequesterAnswer(2);
    char path[kPathBytes];
    EXPECT_EQ(load(file, c.purpose, path), nullptr);
    EXPECT_EQ(testkit::readFile(file), bytes);
    EXPECT_EQ(testkit::readFile(wav), waveBefore);
  }
}

TEST_F(OlderWaveProjectTest, ACounterCountsTheEntriesAndAddsNone) {
  const auto file = dir / "tables.bin";
  Tables t = usualTables();
  write(file, tables(t));
  ProjektInfo* p = make("count.wav", 1, 16, 10, false, false);
  ASSERT_NE(p, nullptr);
  HMMIO f = MyMmioOpen(file.c_str(), 0, 0);
  ASSERT_NE(f, nullptr);
  int ranges = 0, cursors = 0;
  EXPECT_EQ(ReadLegacyRangeEntries(p, f, 0, file.c_str(), &ranges), 1);
  EXPECT_EQ(ReadLegacyCursorEntries(p, f, 0, file.c_str(), &cursors), 1);
  MyMmioClose(f);
  EXPECT_EQ(ranges, 2);
  EXPECT_EQ(cursors, 1);
  EXPECT_TRUE(names(&p->pi_Ranges).empty());
  EXPECT_TRUE(names(&p->pi_Markers[0]).empty());
}

}  // namespace
