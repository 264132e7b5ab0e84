// Opening a sound file never damages it: a small corpus of WAVE files made
// now by sox, ffmpeg and sndfile-convert (extensible headers, 32-bit integer,
// float, RF64 with ds64, odd chunks, chunks after the data, lying sizes,
// INFO texts in UTF-8 and 1252) opened as object sources, read through the
// sample store, flushed as a save or bounce does, and closed. The store's
// frames, channels, rate, kind and values equal the outside tools'; every
// file is byte for byte as it was afterwards.
#include <cmath>
#include <cstring>

#include "arranger/model/MarkerEntries.h"
#include "arranger/model/ObjectPositions.h"
#include "core/PageCache.h"
#include "core/SampleCursor.h"
#include "core/SampleFileIO.h"
#include "core/SampleStore.h"
#include "core/WaveMetadata.h"
#include "core/SettingsSwitches.h"
#include "project/CdHandover.h"
#include "project/EdlFiles.h"
#include "project/MarkerLists.h"
#include "project/ObjectSources.h"
#include "project/ProjectOpenSave.h"
#include "tests/project/ProjectFileFixture.h"

namespace fs = std::filesystem;

namespace {

using Edit = void (*)(Bytes&);

enum class Decoder { Sox, Ffmpeg };

struct CorpusFile {
  const char* name;
  std::vector<std::string> make;  // argv; "{out}" and "{src16}" are replaced
  bool opens;                     // false: refused (or not a wave project)
  bool isFloat = false;
  Decoder decoder = Decoder::Sox;
  Edit edit = nullptr;  // applied to the made file's bytes
};

std::vector<std::string> sox(const std::vector<std::string>& format, int channels = 2) {
  std::vector<std::string> a = {"sox", "-n", "-r", "44100", "-c", std::to_string(channels)};
  a.insert(a.end(), format.begin(), format.end());
  a.push_back("{out}");
  for (const char* s : {"synth", "0.03", "sine", "300", "sine", "700", "vol", "0.7"})
    a.push_back(s);
  return a;
}

std::vector<std::string> ffmpeg(const std::vector<std::string>& options) {
  std::vector<std::string> a = {"ffmpeg", "-v",  "error", "-y", "-f", "lavfi", "-i",
                                "sine=frequency=500:duration=0.03:sample_rate=48000",
                                "-ac",    "2"};
  a.insert(a.end(), options.begin(), options.end());
  a.push_back("{out}");
  return a;
}

size_t findChunk(const Bytes& b, const char* id) {
  for (size_t at = 12; at + 8 <= b.size();) {
    if (std::memcmp(b.data() + at, id, 4) == 0) return at;
    uint32_t size;
    std::memcpy(&size, b.data() + at + 4, 4);
    at += 8 + size + (size & 1);
  }
  return std::string::npos;
}

void setLE32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

void fixRiffSize(Bytes& b) { setLE32(b, 4, static_cast<uint32_t>(b.size() - 8)); }

// An odd-sized private chunk before "data", a LIST INFO with odd sizes after.
void oddChunks(Bytes& b) {
  const size_t data = findChunk(b, "data");
  const Bytes odd = Chunk("zzzz", Bytes{1, 2, 3});
  b.insert(b.begin() + static_cast<long>(data), odd.begin(), odd.end());
  const std::string text = "odd";
  const Bytes info = List("INFO", Chunk("ICMT", Bytes(text.begin(), text.end())));
  b.insert(b.end(), info.begin(), info.end());
  fixRiffSize(b);
}

// INFO after the data with a title in code page 1252 ("T\xEBst").
void infoCp1252(Bytes& b) {
  const Bytes title = {'T', 0xEB, 's', 't', 0};
  const Bytes info = List("INFO", Chunk("INAM", title));
  b.insert(b.end(), info.begin(), info.end());
  fixRiffSize(b);
}

// A RIFF size far beyond the file, as a cut download leaves it.
void lyingRiffSize(Bytes& b) { setLE32(b, 4, 0x7FFFFF00u); }

// A data size beyond the end of the file: the data ends with the file.
void lyingDataSize(Bytes& b) {
  const size_t data = findChunk(b, "data");
  uint32_t size;
  std::memcpy(&size, b.data() + data + 4, 4);
  setLE32(b, data + 4, size + 4000);
}

const CorpusFile kCorpus[] = {
    {"sox-s16.wav", sox({"-b", "16"}), true},
    {"sox-s24-ext.wav", sox({"-b", "24"}), true},
    {"sox-s32-ext.wav", sox({"-b", "32", "-e", "signed-integer"}), true},
    {"sox-f32.wav", sox({"-b", "32", "-e", "floating-point"}), true, true, Decoder::Ffmpeg},
    {"sox-u8-mono.wav", sox({"-b", "8", "-e", "unsigned-integer"}, 1), true},
    {"sox-s16-mono.wav", sox({"-b", "16"}, 1), true},
    {"sox-f64.wav", sox({"-b", "64", "-e", "floating-point"}), false},
    {"sox-8ch.wav", sox({"-b", "16"}, 8), false},
    {"sox-odd-chunks.wav", sox({"-b", "16"}), true, false, Decoder::Sox, oddChunks},
    {"sox-info-1252.wav", sox({"-b", "16"}), true, false, Decoder::Sox, infoCp1252},
    {"sox-riff-size.wav", sox({"-b", "16"}), true, false, Decoder::Ffmpeg, lyingRiffSize},
    {"sox-data-size.wav", sox({"-b", "16"}), true, false, Decoder::Ffmpeg, lyingDataSize},
    {"ffmpeg-rf64.wav", ffmpeg({"-c:a", "pcm_s16le", "-rf64", "always"}), true, false,
     Decoder::Ffmpeg},
    {"ffmpeg-s24-ext.wav", ffmpeg({"-c:a", "pcm_s24le"}), true},
    {"ffmpeg-f32-info.wav",
     ffmpeg({"-c:a", "pcm_f32le", "-metadata", "title=T\xC3\xABst Title"}), true, true,
     Decoder::Ffmpeg},
    {"sndfile-s24.wav", {"sndfile-convert", "-pcm24", "{src16}", "{out}"}, true},
    {"sndfile-s32.wav", {"sndfile-convert", "-pcm32", "{src16}", "{out}"}, true},
    {"sndfile-f32.wav", {"sndfile-convert", "-float32", "{src16}", "{out}"}, true, true,
     Decoder::Ffmpeg},
    {"sndfile-f64.wav", {"sndfile-convert", "-float64", "{src16}", "{out}"}, false},
};

// The tool's answer: its last line (warnings come before it).
std::string trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  const size_t line = s.rfind('\n');
  return line == std::string::npos ? s : s.substr(line + 1);
}

int64_t asInt(const std::string& s) {
  try {
    return std::stoll(trim(s));
  } catch (const std::exception&) {
    ADD_FAILURE() << "not a number: " << s;
    return -1;
  }
}

struct ToolInfo {
  int64_t frames = -1;
  int channels = -1, rate = -1, bits = -1;
  bool isFloat = false;
};

// The value after "Key" and its colon in soxi's report.
std::string field(const std::string& report, const std::string& key) {
  const size_t at = report.find(key);
  if (at == std::string::npos) return "";
  const size_t colon = report.find(':', at);
  const size_t end = report.find('\n', colon);
  return report.substr(colon + 1, end == std::string::npos ? end : end - colon - 1);
}

ToolInfo soxiInfo(const std::string& path) {
  const std::string r = testkit::expectTool({"soxi", path});
  ToolInfo i;
  i.channels = static_cast<int>(asInt(field(r, "Channels")));
  i.rate = static_cast<int>(asInt(field(r, "Sample Rate")));
  const std::string duration = field(r, "Duration");
  const size_t eq = duration.find('=');
  i.frames = eq == std::string::npos ? -1 : std::atoll(duration.c_str() + eq + 1);
  const std::string encoding = field(r, "Sample Encoding");
  i.bits = std::atoi(encoding.c_str());
  i.isFloat = encoding.find("Floating Point PCM") != std::string::npos;
  return i;
}

// ffprobe's view: channels, rate, frames, bits and kind from the codec name.
ToolInfo ffprobeInfo(const std::string& path) {
  const std::string r = testkit::expectTool(
      {"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
       "stream=channels,sample_rate,duration_ts,codec_name", "-of", "default=nw=1", path});
  auto value = [&](const std::string& key) {
    const size_t at = r.find(key + "=");
    return at == std::string::npos ? std::string() : r.substr(at + key.size() + 1, r.find('\n', at) - at - key.size() - 1);
  };
  ToolInfo i;
  i.channels = static_cast<int>(asInt(value("channels")));
  i.rate = static_cast<int>(asInt(value("sample_rate")));
  i.frames = asInt(value("duration_ts"));
  const std::string codec = value("codec_name");  // pcm_s16le, pcm_f32le ...
  i.isFloat = codec.rfind("pcm_f", 0) == 0;
  i.bits = codec.size() > 5 ? std::atoi(codec.c_str() + 5) : -1;
  return i;
}

// What the store holds for the file's values, decoded by an outside tool:
// integers of 8 and 16 bits as they are, wider integers as floats
// (x 2^-23 for 24 bits, x 2^-31 for 32 bits), floats as floats.
std::vector<double> referenceValues(const fs::path& file, const fs::path& raw, int bits,
                                    bool isFloat, Decoder decoder) {
  std::vector<double> out;
  if (isFloat) {
    testkit::expectTool({"ffmpeg", "-v", "error", "-y", "-i", file.string(), "-f", "f32le",
                         "-c:a", "pcm_f32le", raw.string()});
    const std::string b = testkit::readFile(raw);
    for (size_t i = 0; i + 4 <= b.size(); i += 4) {
      float f;
      std::memcpy(&f, b.data() + i, 4);
      out.push_back(f);
    }
    return out;
  }
  const int width = bits <= 8 ? 1 : bits <= 16 ? 2 : bits <= 24 ? 3 : 4;
  if (decoder == Decoder::Sox) {
    testkit::expectTool({"sox", "-D", file.string(), "-t", "raw", "-e", "signed-integer", "-b",
                         std::to_string(width * 8), "-L", raw.string()});
  } else {
    const char* codec = width == 1 ? "pcm_s8" : width == 2 ? "pcm_s16le" : width == 3
                                                                  ? "pcm_s24le"
                                                                  : "pcm_s32le";
    const char* format = width == 1 ? "s8" : width == 2 ? "s16le" : width == 3 ? "s24le" : "s32le";
    testkit::expectTool({"ffmpeg", "-v", "error", "-y", "-i", file.string(), "-f", format,
                         "-c:a", codec, raw.string()});
  }
  const std::string b = testkit::readFile(raw);
  for (size_t i = 0; i + static_cast<size_t>(width) <= b.size(); i += static_cast<size_t>(width)) {
    int64_t v = 0;
    for (int k = width - 1; k >= 0; --k) v = v << 8 | static_cast<uint8_t>(b[i + static_cast<size_t>(k)]);
    const int shift = 64 - 8 * width;
    v = static_cast<int64_t>(static_cast<uint64_t>(v) << shift) >> shift;
    if (width == 3)
      out.push_back(static_cast<float>(static_cast<double>(v) / 8388608.0));
    else if (width == 4)
      out.push_back(static_cast<float>(static_cast<double>(v) / 2147483648.0));
    else
      out.push_back(static_cast<double>(v));
  }
  return out;
}

// Every value of the channel as the sample cursors (and so playback and
// bounces) see it.
std::vector<double> storeValues(SampleInfo* s) {
  std::vector<double> out;
  VPointer* vp = CreateSamplePointer(s, 0, kVpRead, __FILE__, __LINE__, 0);
  if (!vp) return out;
  for (int64_t i = 0; i < s->si_Size; ++i) out.push_back(GetNextSample(vp));
  FreeVPointer(vp, __FILE__, __LINE__);
  FreeAllPagesForSI(s);
  return out;
}

class SourceCorpusTest : public ProjectFileTest {
 protected:
  void SetUp() override {
    ProjectFileTest::SetUp();
    InstallProjectSourceOpener();
  }
  void TearDown() override {
    CloseAll();
    ProjectFileTest::TearDown();
  }
  void CloseAll() {
    while (ListNode* n = ListFirst(&SysBase->sb_PLProjekts))
      DeleteProjekt(reinterpret_cast<ProjektInfo*>(n));
    while (ListNode* n = ListFirst(&SysBase->sb_Projekts))
      DeleteProjekt(reinterpret_cast<ProjektInfo*>(n));
    projects.clear();
  }
  fs::path Make(const CorpusFile& c) {
    const fs::path out = dir / c.name;
    const fs::path src16 = dir / "src16.wav";
    auto run = [&](const std::vector<std::string>& make, const fs::path& target) {
      std::vector<std::string> argv;
      for (const std::string& a : make)
        argv.push_back(a == "{out}" ? target.string() : a == "{src16}" ? src16.string() : a);
      testkit::expectTool(argv);
    };
    if (!fs::exists(src16)) run(sox({"-b", "16"}), src16);
    run(c.make, out);
    if (c.edit) {
      Bytes b = ReadBytes(out);
      c.edit(b);
      WriteBytes(out, b);
    }
    return out;
  }
};

}  // namespace

TEST_F(SourceCorpusTest, EveryFileOpensWithTheToolsFormatAndValuesAndIsLeftUntouched) {
  for (const char* tool : {"sox", "soxi", "ffmpeg", "ffprobe", "sndfile-convert"})
    TESTKIT_REQUIRE_TOOL(tool);
  for (const CorpusFile& c : kCorpus) {
    SCOPED_TRACE(c.name);
    const fs::path file = Make(c);
    const Bytes before = ReadBytes(file);
    const auto timeBefore = fs::last_write_time(file);
    ProjektInfo* w = OpenProjectSource(file.c_str(), 0, nullptr, nullptr);
    if (!c.opens) {
      EXPECT_EQ(w, nullptr);
    } else {
      ASSERT_NE(w, nullptr);
      SampleInfo* s = TrackAt(w, 0);
      ASSERT_NE(s, nullptr);
      // Frames, channels, rate and kind as soxi sees them (sox cannot read
      // RF64: ffprobe answers for it; a data size that lies counts to the
      // end of the file, as the store takes it).
      const std::string path = file.string();
      const bool rf64 = std::memcmp(before.data(), "RF64", 4) == 0;
      const ToolInfo info = rf64 ? ffprobeInfo(path) : soxiInfo(path);
      int64_t frames = info.frames;
      if (c.edit == lyingDataSize)
        frames = (static_cast<int64_t>(before.size()) -
                  static_cast<int64_t>(findChunk(before, "data")) - 8) / 4;
      const int channels = info.channels;
      EXPECT_EQ(w->pi_Length, frames);
      EXPECT_EQ(s->si_Channels, channels);
      EXPECT_EQ(w->pi_SampleRate, info.rate);
      EXPECT_EQ(s->si_Size, w->pi_Length * channels);
      const int bits = s->si_Bits;
      EXPECT_EQ(bits, info.bits);
      EXPECT_EQ(SampleFormatTag(s) == 3, info.isFloat);
      EXPECT_EQ(SampleFormatTag(s), c.isFloat ? 3 : 1);
      // Values bit for bit as the tools decode them.
      const std::vector<double> ref =
          referenceValues(file, dir / "ref.raw", bits, c.isFloat, c.decoder);
      const std::vector<double> got = storeValues(s);
      ASSERT_EQ(got.size(), static_cast<size_t>(s->si_Size));
      const size_t n = std::min(ref.size(), got.size());
      EXPECT_GE(n, static_cast<size_t>(frames * channels));
      for (size_t i = 0; i < n; ++i) ASSERT_EQ(got[i], ref[i]) << "value " << i;
      // Flushed as saving or bouncing flushes, then closed.
      EXPECT_EQ(WriteAllPagesForProject(w), 1);
    }
    CloseAll();
    EXPECT_EQ(FirstDifference(ReadBytes(file), before), -1);
    EXPECT_EQ(fs::last_write_time(file), timeBefore);
  }
}

TEST_F(SourceCorpusTest, InfoTextsInUtf8AndIn1252BothReadAsTheirCharacters) {
  for (const char* tool : {"sox", "ffmpeg"}) TESTKIT_REQUIRE_TOOL(tool);
  const struct {
    const char* name;
    const char* title;
  } rows[] = {{"ffmpeg-f32-info.wav", "T\xC3\xABst Title"}, {"sox-info-1252.wav", "T\xC3\xABst"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const CorpusFile* c = nullptr;
    for (const CorpusFile& f : kCorpus)
      if (std::strcmp(f.name, row.name) == 0) c = &f;
    ASSERT_NE(c, nullptr);
    const fs::path file = Make(*c);
    const Bytes before = ReadBytes(file);
    ProjektInfo* w = OpenProjectSource(file.c_str(), 0, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    HMMIO h = MyMmioOpen(file.c_str(), MMIO_READ, 0);
    ASSERT_NE(h, nullptr);
    ReadWaveMetadata(w, h, file.c_str());
    MyMmioClose(h);
    ASSERT_NE(w->pi_InfoTexts[0], nullptr);
    EXPECT_STREQ(w->pi_InfoTexts[0], row.title);
    CloseAll();
    EXPECT_EQ(FirstDifference(ReadBytes(file), before), -1);
  }
}

namespace {

// The "PROI" body of a project file, or empty.
Bytes ProiOf(const Bytes& file) {
  for (size_t at = 12; at + 8 <= file.size();) {
    uint32_t size;
    std::memcpy(&size, file.data() + at + 4, 4);
    if (std::memcmp(file.data() + at, "PROI", 4) == 0)
      return Bytes(file.begin() + static_cast<long>(at) + 8,
                   file.begin() + static_cast<long>(at + 8 + size));
    at += 8 + size + (size & 1);
  }
  return {};
}

}  // namespace

TEST_F(SourceCorpusTest, AVirtualProjectSavedReopenedAndSavedAgainKeepsItsSourcesAndItsWords) {
  for (const char* tool : {"sox", "ffmpeg"}) TESTKIT_REQUIRE_TOOL(tool);
  const char* names[] = {"sox-s16.wav", "sox-s24-ext.wav", "sox-f32.wav"};
  std::vector<Bytes> sources;
  ProjektInfo* vip = NewVip(3);
  ASSERT_NE(vip, nullptr);
  vip->pi_Tempo = 97.0;
  for (int t = 0; t < 3; ++t) {
    const CorpusFile* c = nullptr;
    for (const CorpusFile& f : kCorpus)
      if (std::strcmp(f.name, names[t]) == 0) c = &f;
    ASSERT_NE(c, nullptr);
    const fs::path file = Make(*c);
    sources.push_back(ReadBytes(file));
    ProjektInfo* w = LoadWaveFileAsProject(file.c_str());
    ASSERT_NE(w, nullptr);
    auto* e = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, 0));
    e->ple_Project = w;
    e->ple_Sample = TrackAt(w, 0);
    e->ple_SourceEnd = w->pi_Length;
    e->ple_StartZeit = 1000 * t;
    e->ple_EndZeit = 1000 * t + w->pi_Length;
    LockSample(e->ple_Sample);
    InsertObjectSorted(TrackAt(vip, t), e);
  }
  // A tempo marker of its own and a plain one that follows the project.
  CursorEntryRequest request;
  request.position = 500;
  request.name = "Tempo";
  request.mode = 1;
  MarkerListEntry* tempo = NewCursorEntry(vip, request, 0);
  ASSERT_NE(tempo, nullptr);
  tempo->mle_KindFlags = 0x100;
  tempo->mle_Tempo = 140.5;
  request.position = 900;
  request.name = "Plain";
  MarkerListEntry* plain = NewCursorEntry(vip, request, 0);
  ASSERT_NE(plain, nullptr);
  plain->mle_Tempo = vip->pi_Tempo;

  const fs::path first = dir / "Song.VIP", second = dir / "Again.VIP";
  ASSERT_EQ(WriteProjectFile(vip, first.c_str(), 1, 0, nullptr, 0, nullptr), 1);
  CloseAll();
  ProjektInfo* back = Read(first);
  ASSERT_NE(back, nullptr);
  EXPECT_DOUBLE_EQ(back->pi_Tempo, 97.0);
  std::vector<double> tempos;
  for (ListNode* n = ListFirst(&back->pi_Markers[0]); n; n = ListNext(n))
    tempos.push_back(reinterpret_cast<MarkerListEntry*>(n)->mle_Tempo);
  EXPECT_EQ(tempos, (std::vector<double>{140.5, 97.0}));
  for (int t = 0; t < 3; ++t) {
    auto* e = reinterpret_cast<PlayListEntry*>(ListFirst(&TrackAt(back, t)->si_Objects));
    ASSERT_NE(e, nullptr) << t;
    ASSERT_NE(e->ple_Project, nullptr) << t;
    EXPECT_EQ(e->ple_Project->pi_Length, e->ple_SourceEnd) << t;
  }
  ASSERT_EQ(WriteProjectFile(back, second.c_str(), 1, 0, nullptr, 0, nullptr), 1);
  CloseAll();
  for (int t = 0; t < 3; ++t)
    EXPECT_EQ(FirstDifference(ReadBytes(dir / names[t]), sources[static_cast<size_t>(t)]), -1)
        << names[t];
  // The saves differ at most in the time of the save and the identifier
  // renewed by the read; the master word masked with it keeps its value.
  Bytes a = ReadBytes(first), b = ReadBytes(second);
  Bytes pa = ProiOf(a), pb = ProiOf(b);
  ASSERT_GE(pa.size(), 1156u);
  ASSERT_EQ(pa.size(), pb.size());
  EXPECT_EQ(GetI32(pa.data(), 1152) ^ ProjectIdMark(GetI32(pa.data(), 1148)),
            GetI32(pb.data(), 1152) ^ ProjectIdMark(GetI32(pb.data(), 1148)));
  for (Bytes* p : {&pa, &pb}) {
    std::memset(p->data() + 484, 0, 4);
    std::memset(p->data() + 1148, 0, 8);
  }
  EXPECT_EQ(FirstDifference(pa, pb), -1);
  EXPECT_EQ(a.size(), b.size());
}

TEST_F(SourceCorpusTest, TheMaskedMasterWordKeepsItsValueWhenTheIdentifierIsRenewed) {
  ProjektInfo* vip = NewVip(1);
  ASSERT_NE(vip, nullptr);
  const fs::path first = dir / "M.VIP", second = dir / "N.VIP";
  ASSERT_EQ(WriteProjectFile(vip, first.c_str(), 1, 0, nullptr, 0, nullptr), 1);
  // The master word 0x3F800000 (1.0f), masked with the stored identifier.
  Bytes file = ReadBytes(first);
  size_t at = 12;
  for (; at + 8 <= file.size();) {
    uint32_t size;
    std::memcpy(&size, file.data() + at + 4, 4);
    if (std::memcmp(file.data() + at, "PROI", 4) == 0) break;
    at += 8 + size + (size & 1);
  }
  ASSERT_LT(at + 8 + 1156, file.size());
  const int32_t id = GetI32(file.data() + at + 8, 1148);
  PutI32(file.data() + at + 8, 1152, 0x3F800000 ^ ProjectIdMark(id));
  WriteBytes(first, file);
  CloseAll();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ProjektInfo* p = Read(round == 0 ? first : second);
    ASSERT_NE(p, nullptr);
    // An identifier renewed between read and save: the word follows it.
    MakeProjectId(p);
    const int32_t renewed = p->pi_ProjectId;
    ASSERT_EQ(WriteProjectFile(p, second.c_str(), 1, 0, nullptr, 0, nullptr), 1);
    CloseAll();
    const Bytes proi = ProiOf(ReadBytes(second));
    ASSERT_GE(proi.size(), 1156u);
    EXPECT_EQ(GetI32(proi.data(), 1148), renewed);
    EXPECT_EQ(GetI32(proi.data(), 1152) ^ ProjectIdMark(renewed), 0x3F800000);
  }
}

TEST_F(SourceCorpusTest, AnEditedSourceKeepsItsHeaderAndToolsReadTheEditedValues) {
  for (const char* tool : {"sox", "ffmpeg", "ffprobe", "sndfile-info"}) TESTKIT_REQUIRE_TOOL(tool);
  const char* names[] = {"sox-s24-ext.wav", "sox-s32-ext.wav", "ffmpeg-rf64.wav"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const CorpusFile* c = nullptr;
    for (const CorpusFile& f : kCorpus)
      if (std::strcmp(f.name, name) == 0) c = &f;
    ASSERT_NE(c, nullptr);
    const fs::path file = Make(*c);
    const Bytes before = ReadBytes(file);
    WriteBytes(dir / "orig.wav", before);
    const size_t fmt = findChunk(before, "fmt ");
    ASSERT_NE(fmt, std::string::npos);
    uint32_t fmtSize;
    std::memcpy(&fmtSize, before.data() + fmt + 4, 4);
    ProjektInfo* w = LoadWaveFileAsProject(file.c_str());
    ASSERT_NE(w, nullptr);
    SampleInfo* s = TrackAt(w, 0);
    const bool wide = s->si_SampleBytes == 4;
    const int fileBits = s->si_Bits;
    // Values 100 to 109 (16-bit) or 0.25 + i/1024 (wider kinds) from value 20 on.
    VPointer* vp = CreateSamplePointer(s, 20, kVpWrite, __FILE__, __LINE__, 0);
    ASSERT_NE(vp, nullptr);
    for (int i = 0; i < 10; ++i) PutNextSample(vp, wide ? 0.25 + i / 1024.0 : 100 + i);
    FreeVPointer(vp, __FILE__, __LINE__);
    EXPECT_EQ(WriteAllPagesForProject(w), 1);
    CloseAll();

    const Bytes after = ReadBytes(file);
    ASSERT_EQ(after.size(), before.size());
    // The same form, the same "fmt " (channel mask, sub-format) and sizes.
    EXPECT_EQ(std::memcmp(after.data(), before.data(), 4), 0);
    EXPECT_EQ(std::memcmp(after.data() + fmt, before.data() + fmt, 8 + fmtSize), 0);
    const size_t data = findChunk(before, "data");
    EXPECT_EQ(std::memcmp(after.data() + data, before.data() + data, 8), 0);
    EXPECT_EQ(std::memcmp(after.data(), before.data(), data), 0);
    EXPECT_NE(FirstDifference(after, before), -1);

    // sox (ffmpeg for RF64) reads the edited values, the others as they were.
    const bool rf64 = std::memcmp(before.data(), "RF64", 4) == 0;
    const std::vector<double> original =
        referenceValues(dir / "orig.wav", dir / "orig.raw", fileBits, false,
                        rf64 ? Decoder::Ffmpeg : Decoder::Sox);
    const std::vector<double> edited = referenceValues(file, dir / "edit.raw", fileBits, false,
                                                       rf64 ? Decoder::Ffmpeg : Decoder::Sox);
    ASSERT_EQ(edited.size(), original.size());
    ASSERT_GT(edited.size(), 40u);
    for (size_t i = 0; i < edited.size(); ++i) {
      const size_t k = i - 20;
      const double want =
          i >= 20 && i < 30 ? (wide ? 0.25 + static_cast<double>(k) / 1024.0 : 100.0 + static_cast<double>(k))
                            : original[i];
      ASSERT_EQ(edited[i], want) << "value " << i;
    }
    const std::string info = testkit::expectTool({"sndfile-info", file.string()});
    if (GetLE16(before.data() + fmt + 8) == 0xFFFE) {
      EXPECT_NE(info.find("Channel Mask"), std::string::npos) << info;
    }
    testkit::expectTool({"ffprobe", "-v", "error", file.string()});
  }
}

TEST_F(SourceCorpusTest, SourcesOpenedByAnEdlImportAndListedForTheCdAreLeftUntouched) {
  for (const char* tool : {"sox", "ffmpeg"}) TESTKIT_REQUIRE_TOOL(tool);
  LoadIniSwitches((dir / "none.ini").c_str());
  LoadIniTypedSettings((dir / "none.ini").c_str());
  const char* names[] = {"sox-s16.wav", "sox-s24-ext.wav", "sox-s32-ext.wav", "sox-f32.wav",
                         "ffmpeg-rf64.wav"};
  constexpr int kCount = 5;
  std::vector<Bytes> sources;
  std::vector<int64_t> lengths;
  ProjektInfo* vip = NewVip(kCount);
  ASSERT_NE(vip, nullptr);
  for (int t = 0; t < kCount; ++t) {
    const CorpusFile* c = nullptr;
    for (const CorpusFile& f : kCorpus)
      if (std::strcmp(f.name, names[t]) == 0) c = &f;
    ASSERT_NE(c, nullptr);
    const fs::path file = Make(*c);
    sources.push_back(ReadBytes(file));
    ProjektInfo* w = LoadWaveFileAsProject(file.c_str());
    ASSERT_NE(w, nullptr);
    lengths.push_back(w->pi_Length);
    auto* e = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, 0));
    e->ple_Project = w;
    e->ple_Sample = TrackAt(w, 0);
    e->ple_SourceEnd = w->pi_Length;
    e->ple_StartZeit = 0;
    e->ple_EndZeit = w->pi_Length;
    LockSample(e->ple_Sample);
    InsertObjectSorted(TrackAt(vip, t), e);
  }
  const fs::path edl = dir / "Song.EDL";
  ASSERT_EQ(WriteEdlFile(vip, edl.c_str(), 0, 0, 0), 1);
  CloseAll();
  for (int t = 0; t < kCount; ++t)
    ASSERT_EQ(FirstDifference(ReadBytes(dir / names[t]), sources[static_cast<size_t>(t)]), -1)
        << names[t];

  // The import opens every source itself, at its true length.
  ProjektInfo* back = ReadEdlFile(edl.c_str());
  ASSERT_NE(back, nullptr);
  for (int t = 0; t < kCount; ++t) {
    SCOPED_TRACE(names[t]);
    auto* e = reinterpret_cast<PlayListEntry*>(ListFirst(&TrackAt(back, t)->si_Objects));
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->ple_Project, nullptr);
    EXPECT_EQ(e->ple_Project->pi_Length, lengths[static_cast<size_t>(t)]);
  }
  // The hand-over saves the new arrangement and lists every source.
  CdFileList list;
  CollectProjectFiles(back, list);
  for (const char* name : names)
    EXPECT_NE(std::find(list.paths.begin(), list.paths.end(), (dir / name).string()),
              list.paths.end())
        << name;
  CloseAll();
  for (int t = 0; t < kCount; ++t)
    EXPECT_EQ(FirstDifference(ReadBytes(dir / names[t]), sources[static_cast<size_t>(t)]), -1)
        << names[t];
  ResetIniSwitches();
}

TEST_F(SourceCorpusTest, MetadataIsWrittenOnCloseOnlyWhenItChanged) {
  TESTKIT_REQUIRE_TOOL("sox");
  for (const char* name : {"sox-s16.wav", "sox-s24-ext.wav", "ffmpeg-rf64.wav"}) {
    SCOPED_TRACE(name);
    const CorpusFile* c = nullptr;
    for (const CorpusFile& f : kCorpus)
      if (std::strcmp(f.name, name) == 0) c = &f;
    ASSERT_NE(c, nullptr);
    if (c->make.front() == "ffmpeg") TESTKIT_REQUIRE_TOOL("ffmpeg");
    const fs::path file = Make(*c);
    const Bytes before = ReadBytes(file);
    // Closed from its window with the metadata option, nothing edited.
    ProjektInfo* w = LoadWaveFileAsProject(file.c_str());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->pi_MetadataChanged, 0);
    w->pi_Flags2 |= kPiFlags2WriteMetadata;
    EXPECT_EQ(WriteAllPagesForProject(w), 1);
    CloseAll();
    EXPECT_EQ(FirstDifference(ReadBytes(file), before), -1);
    // One edit: the title is written behind the data.
    w = LoadWaveFileAsProject(file.c_str());
    ASSERT_NE(w, nullptr);
    SetWaveInfoTag(w, 0, "Edited");
    EXPECT_NE(w->pi_MetadataChanged, 0);
    w->pi_Flags2 |= kPiFlags2WriteMetadata;
    EXPECT_EQ(WriteAllPagesForProject(w), 1);
    EXPECT_EQ(w->pi_MetadataChanged, 0);
    CloseAll();
    const Bytes after = ReadBytes(file);
    EXPECT_NE(FirstDifference(after, before), -1);
    const std::string text(after.begin(), after.end());
    EXPECT_NE(text.find("INAM"), std::string::npos);
    EXPECT_NE(text.find("Edited"), std::string::npos);
    // Read back, the title is there and nothing is changed.
    w = LoadWaveFileAsProject(file.c_str());
    ASSERT_NE(w, nullptr);
    HMMIO h = MyMmioOpen(file.c_str(), MMIO_READ, 0);
    ASSERT_NE(h, nullptr);
    ReadWaveMetadata(w, h, file.c_str());
    MyMmioClose(h);
    ASSERT_NE(w->pi_InfoTexts[0], nullptr);
    EXPECT_STREQ(w->pi_InfoTexts[0], "Edited");
    EXPECT_EQ(w->pi_MetadataChanged, 0);
    CloseAll();
    EXPECT_EQ(FirstDifference(ReadBytes(file), after), -1);
  }
}

TEST_F(SourceCorpusTest, EveryMetadataEditMarksTheMetadataChanged) {
  ProjektInfo* p = NewVip(1);
  ASSERT_NE(p, nullptr);
  MarkerListEntry* kept = AddMarker(p, 10, "kept");
  ASSERT_NE(kept, nullptr);
  SetWaveInfoTag(p, 0, "Title");
  const struct {
    const char* name;
    void (*edit)(ProjektInfo*);
    bool marks;
  } rows[] = {
      {"same title", [](ProjektInfo* q) { SetWaveInfoTag(q, 0, "Title"); }, false},
      {"new title", [](ProjektInfo* q) { SetWaveInfoTag(q, 0, "Other"); }, true},
      {"cleared title", [](ProjektInfo* q) { SetWaveInfoTag(q, 0, nullptr); }, true},
      {"marker", [](ProjektInfo* q) { AddMarker(q, 100, "m"); }, true},
      {"range", [](ProjektInfo* q) { AddRange(q, 100, 200, "r"); }, true},
      {"cursor entry",
       [](ProjektInfo* q) {
         CursorEntryRequest r;
         r.position = 300;
         r.name = "c";
         r.mode = 1;
         NewCursorEntry(q, r, 0);
       },
       true},
      {"deleted marker",
       [](ProjektInfo* q) {
         DeleteMarker(q, reinterpret_cast<MarkerListEntry*>(ListFirst(&q->pi_Markers[0])), 0);
       },
       true},
      {"marker list edit", [](ProjektInfo* q) { MarkMarkersModified(q); }, true},
      {"tempo", [](ProjektInfo* q) { ScaleProjectTempo(q, 2.0); }, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    p->pi_MetadataChanged = 0;
    row.edit(p);
    EXPECT_EQ(p->pi_MetadataChanged != 0, row.marks);
  }
}
