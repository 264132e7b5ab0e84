// Import through readers: one channel of a many-channel file, the split
// channel's number, Esc during an open, the reopen chunk's checks of the
// sound file, and the import dialog's preview and option rules.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "MIDI/MidiFileSummary.h"
#include "core/FileRequester.h"
#include "core/KeyState.h"
#include "core/Settings.h"
#include "core/SettingsIni.h"
#include "formats/FileKinds.h"
#include "formats/FileTimes.h"
#include "formats/ImportReaders.h"
#include "formats/WaveReader.h"
#include "tests/formats/FormatsFixture.h"

namespace {

using formatstest::FormatsTest;

std::vector<float> readAll(AudioReader2* reader, int frames, int channels) {
  std::vector<float> out(static_cast<size_t>(frames) * channels);
  EXPECT_EQ(ReadReaderBlock(reader, out.data(), 0, static_cast<int>(out.size() * 4)),
            static_cast<int>(out.size() * 4));
  return out;
}

// A twelve-channel file made by sox (a different tone on every channel)
// and its channel 11 alone.
void makeTwelveChannels(const std::filesystem::path& many, const std::filesystem::path& eleven) {
  std::vector<std::string> cmd = {"sox", "-n", "-r", "8000", "-b", "16", "-c", "12", many.string(),
                                  "synth", "0.05"};
  for (int c = 0; c < 12; ++c) {
    cmd.push_back("sine");
    cmd.push_back(std::to_string(100 + 150 * c));
  }
  testkit::expectTool(cmd);
  testkit::expectTool({"sox", many.string(), eleven.string(), "remix", "12"});
}

class ImportReadersTest : public FormatsTest {
 protected:
  void SetUp() override {
    FormatsTest::SetUp();
    RegisterWaveReader();
  }
};

TEST_F(ImportReadersTest, OneChannelOfATwelveChannelFileReadsThatChannel) {
  TESTKIT_REQUIRE_TOOL("sox");
  const auto many = dir / "Take1.wav", eleven = dir / "eleven.wav";
  makeTwelveChannels(many, eleven);
  const std::string before = testkit::readFile(many);

  AudioReader2* reader = nullptr;
  int kind = -1;
  ASSERT_EQ(OpenImportReader(many.c_str(), &reader, &kind, 11), 1);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(CheckFileInfo.kind, kFileKindReader);
  EXPECT_EQ(CheckFileInfo.channels, 1);
  EXPECT_EQ(CheckFileInfo.rate, 8000);
  EXPECT_EQ(CheckFileInfo.formatFlags, 0x20000060u);
  EXPECT_EQ(GetCheckedFileLength(), 400);
  const std::vector<float> got = readAll(reader, 400, 1);
  delete reader;

  AudioReader2* alone = nullptr;
  ASSERT_EQ(OpenImportReader(eleven.c_str(), &alone, nullptr, -1), 1);
  const std::vector<float> want = readAll(alone, 400, 1);
  delete alone;
  EXPECT_EQ(got, want);
  EXPECT_EQ(testkit::readFile(many), before) << "opening never writes";
}

TEST(SplitChannel, TheNumberAfterTheSourceNameIsTheChannel) {
  struct Row {
    const char* channelFile;
    const char* source;
    int channel;
  };
  const Row rows[] = {
      {"/d/Take111.WAV", "/d/Take1.wav", 11},  // the last digit alone would say 1
      {"/d/Take10.WAV", "/d/Take1.wav", 0},
      {"/d/Mix20.wav", "/d/Mix2.wav", 0},
      {"/d/Mix211.wav", "/d/Mix2.wav", 11},
      {"/d/Take_3.wav", nullptr, 3},
      {"/d/Take_12.wav", nullptr, 12},
      {"/d/Take.wav", nullptr, -1},
      {"/d/Other5.wav", "/d/Take1.wav", 5},
  };
  for (const Row& r : rows)
    EXPECT_EQ(SplitChannelIndex(r.channelFile, r.source), r.channel) << r.channelFile;
}

TEST_F(ImportReadersTest, ASplitChannelSampleReadsItsChannelThroughItsReader) {
  TESTKIT_REQUIRE_TOOL("sox");
  const auto many = dir / "Take1.wav", eleven = dir / "eleven.wav";
  makeTwelveChannels(many, eleven);
  ProjektInfo* p = make("Take111", 1, 16, 400, false, true, 8000);
  ASSERT_NE(p, nullptr);
  SampleInfo* s = formatstest::Track(p, 0);
  std::snprintf(s->si_Extension->se_Path, kPathBytes, "%s", (dir / "Take111.WAV").c_str());
  const uint32_t flags = s->si_Flags;
  s->si_Flags |= 0x40000;
  ASSERT_EQ(ImportAudioFileWithUi(p, s, many.c_str(), nullptr, 0, many.c_str()), 1);
  auto* reader = static_cast<AudioReader2*>(s->si_Extension->se_Reader);
  ASSERT_NE(reader, nullptr);
  EXPECT_NE(s->si_Flags & kSfReader, 0u);
  const std::vector<float> got = readAll(reader, 400, 1);
  ReleaseSampleReader(s);
  EXPECT_EQ(s->si_Extension->se_Reader, nullptr);
  s->si_Flags = flags;

  AudioReader2* alone = nullptr;
  ASSERT_EQ(OpenImportReader(eleven.c_str(), &alone, nullptr, -1), 1);
  EXPECT_EQ(got, readAll(alone, 400, 1));
  delete alone;
}

// A reader class whose files probe but never open.
struct FailingReader : AudioReader2 {
  HRESULT Probe(const char*) override { return S_OK; }
  HRESULT Open(const char*, const ReaderOpenOptions*, int, WorkSimpleCallback*) override {
    return E_FAIL;
  }
  HRESULT Close() override { return S_OK; }
  HRESULT GetInfo(ReaderInfo*, unsigned) override { return E_FAIL; }
  HRESULT Read(int64_t, void*, int*, int) override { return E_FAIL; }
};

TEST_F(ImportReadersTest, AFileNoReaderOpensShowsItsNameExceptForMp3) {
  auto failing = [](int, const uint32_t*) -> AudioReader2* { return new FailingReader; };
  RegisterAudioReaderFactory(ReaderClass::Flac, failing);
  RegisterAudioReaderFactory(ReaderClass::Mp3, failing);
  struct Row {
    const char* name;
    bool message;
  };
  for (const Row& r : {Row{"broken.flac", true}, Row{"broken.mp3", false}}) {
    const auto path = dir / r.name;
    testkit::writeFile(path, "not audio");
    const size_t before = ui.records().size();
    AudioReader2* reader = reinterpret_cast<AudioReader2*>(1);
    EXPECT_EQ(OpenImportReader(path.c_str(), &reader, nullptr, -1), 0) << r.name;
    EXPECT_EQ(reader, nullptr) << r.name;
    bool shown = false;
    const auto records = ui.records();
    for (size_t i = before; i < records.size(); ++i)
      if (records[i].text.find("Die Datei konnte nicht geöffnet werden") != std::string::npos &&
          records[i].text.find("\"" + path.string() + "\"") != std::string::npos)
        shown = true;
    EXPECT_EQ(shown, r.message) << r.name;
    EXPECT_EQ(testkit::readFile(path), "not audio");
  }
  RegisterAudioReaderFactory(ReaderClass::Flac, nullptr);
  RegisterAudioReaderFactory(ReaderClass::Mp3, nullptr);
}

TEST(CorUIProgress, StepStopsTheOpenWhileEscIsHeld) {
  KeyStateReset();
  KeyStateKeyDown(kVkEscape);
  KeyStateKeyUp(kVkEscape);
  CorUI ui;
  EXPECT_EQ(ui.Begin("x", 0, 100, 0), S_OK);
  EXPECT_EQ(ui.Step(10), S_OK) << "an earlier press does not stop it";
  KeyStateKeyDown(kVkEscape);
  EXPECT_EQ(ui.Step(20), E_FAIL);
  KeyStateKeyUp(kVkEscape);
  EXPECT_EQ(ui.Step(30), S_OK);
  EXPECT_EQ(ui.End(), S_OK);
}

// A reader class that records the options of its last Open.
struct RecordingReader : AudioReader2 {
  static inline bool hadOptions = false;
  static inline std::vector<uint8_t> block;
  static inline uint32_t kind = 0;
  HRESULT Probe(const char*) override { return S_OK; }
  HRESULT Open(const char*, const ReaderOpenOptions* o, int, WorkSimpleCallback*) override {
    hadOptions = o != nullptr;
    block.clear();
    kind = o ? o->kind : 0;
    if (o && o->data) block.assign(static_cast<const uint8_t*>(o->data),
                                   static_cast<const uint8_t*>(o->data) + o->value);
    return S_OK;
  }
  HRESULT Close() override { return S_OK; }
  HRESULT GetInfo(ReaderInfo* info, unsigned) override {
    *info = ReaderInfo{};
    info->pcmFormat = {1, 2, 44100, 176400, 4, 16, 0};
    info->privateKind = kReaderPrivateFrameTable;
    info->privateSize = sizeof table;
    info->privateData = table;
    return S_OK;
  }
  HRESULT Read(int64_t, void*, int* count, int) override {
    *count = 0;
    return S_OK;
  }
  uint8_t table[40] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
};

TEST_F(ImportReadersTest, TheReopenDataServeOnlyAnUnchangedFile) {
  RegisterAudioReaderFactory(ReaderClass::Flac, [](int, const uint32_t*) -> AudioReader2* {
    return new RecordingReader;
  });
  const auto sound = dir / "song.flac";
  testkit::writeFile(sound, std::string(1000, 'a'));
  ProjektInfo* p = make("song", 1, 16, 100, true, true);
  ASSERT_NE(p, nullptr);
  SampleInfo* s = formatstest::Track(p, 0);
  const uint32_t flags = s->si_Flags;
  ASSERT_EQ(ImportAudioFileWithUi(p, s, sound.c_str(), nullptr, 0), 1);
  std::vector<uint8_t> chunk;
  ASSERT_TRUE(WriteReaderReopenChunk(p, sound.c_str(), &chunk));
  ASSERT_EQ(chunk.size(), 32u + 40u);
  SoundFileStamp stamp;
  ASSERT_TRUE(GetSoundFileStamp(sound.c_str(), &stamp));
  EXPECT_EQ(GetLE32(chunk.data() + 8), 1000u);
  EXPECT_EQ(GetLE64(chunk.data() + 16), stamp.fileTime);

  struct Row {
    const char* what;
    std::function<void()> change;
    bool used;
  };
  std::vector<uint8_t> cut(chunk.begin(), chunk.end() - 1);
  const Row rows[] = {
      {"unchanged", [] {}, true},
      {"same size, written later",
       [&] { testkit::expectTool({"touch", "-d", "2001-02-03 04:05:06", sound.string()}); }, false},
      {"another size", [&] { testkit::writeFile(sound, std::string(999, 'a')); }, false},
  };
  for (const Row& r : rows) {
    testkit::writeFile(sound, std::string(1000, 'a'));
    struct timespec times[2] = {};
    times[0].tv_sec = times[1].tv_sec = 1700000000;
    ASSERT_EQ(utimensat(AT_FDCWD, sound.c_str(), times, 0), 0);
    ASSERT_TRUE(WriteReaderReopenChunk(p, sound.c_str(), &chunk));
    r.change();
    ASSERT_EQ(ReopenReaderFromChunk(p, chunk.data(), static_cast<int>(chunk.size()), sound.c_str()), 1)
        << r.what;
    EXPECT_EQ(RecordingReader::hadOptions, r.used) << r.what;
    if (r.used) {
      EXPECT_EQ(RecordingReader::kind, kReaderPrivateFrameTable);
      EXPECT_EQ(RecordingReader::block, std::vector<uint8_t>(chunk.begin() + 32, chunk.end()));
    }
  }
  // A private size beyond the chunk, or a header cut short: no block.
  testkit::writeFile(sound, std::string(1000, 'a'));
  ASSERT_TRUE(WriteReaderReopenChunk(p, sound.c_str(), &chunk));
  for (int size : {static_cast<int>(chunk.size()) - 1, 20, 0}) {
    ASSERT_EQ(ReopenReaderFromChunk(p, chunk.data(), size, sound.c_str()), 1) << size;
    EXPECT_FALSE(RecordingReader::hadOptions) << size;
  }
  ReleaseSampleReader(s);
  s->si_Flags = flags;
  p->pi_Flags &= ~(kSfReader | kSfFlac);
  RegisterAudioReaderFactory(ReaderClass::Flac, nullptr);
}

TEST_F(ImportReadersTest, AnOggPreviewLeftOpenByACrashIsNotPlayedAgain) {
  WriteIniInt("FormatImportDlg", "OGGCrashTest", 0);
  std::string play;
  {
    FormatImportState dialog;
    ASSERT_EQ(PreviewFile(dialog, "/m/a.ogg", 1, &play), 1);
    EXPECT_EQ(play, "/m/a.ogg");
    EXPECT_EQ(GetIniInt("FormatImportDlg", "OGGCrashTest", -1), 1);
    PreviewFile(dialog, "/m/b.ogg", 1, &play);
    EXPECT_EQ(play, "/m/b.ogg") << "the dialog that armed the test plays on";
    PreviewFile(dialog, "/m/c.wav", 1, &play);
    EXPECT_EQ(GetIniInt("FormatImportDlg", "OGGCrashTest", -1), 0);
    PreviewFile(dialog, "/m/a.ogg", 1, &play);
    EXPECT_EQ(GetIniInt("FormatImportDlg", "OGGCrashTest", -1), 1);
    EndFormatImportDialog(dialog);
    EXPECT_EQ(GetIniInt("FormatImportDlg", "OGGCrashTest", -1), 0);
  }
  // A crash left the test at 1: a later dialog does not play Ogg Vorbis.
  WriteIniInt("FormatImportDlg", "OGGCrashTest", 1);
  FormatImportState later;
  PreviewFile(later, "/m/a.ogg", 1, &play);
  EXPECT_EQ(play, "");
  PreviewFile(later, "/m/c.wav", 1, &play);
  EXPECT_EQ(play, "/m/c.wav");
  EndFormatImportDialog(later);
  EXPECT_EQ(GetIniInt("FormatImportDlg", "OGGCrashTest", -1), 1) << "only an armed test is reset";
  WriteIniInt("FormatImportDlg", "OGGCrashTest", 0);
}

TEST_F(ImportReadersTest, ImportOptionsKeepTheBitsOutsideTheirMasks) {
  const int32_t f5 = MainSettings.Flags5, f8 = MainSettings.Flags8;
  MainSettings.Flags5 = static_cast<int32_t>(0xFFFFFFFFu);
  MainSettings.Flags8 = static_cast<int32_t>(0xFFFFFFFFu);
  ApplyFormatImportOptions(FormatImportOptionChecks{});
  EXPECT_EQ(static_cast<uint32_t>(MainSettings.Flags5), 0xDFFFFF07u);
  EXPECT_EQ(static_cast<uint32_t>(MainSettings.Flags8), 0xFFFFF7FFu);
  EXPECT_EQ(PreviewAllowed(), 1);
  FormatImportOptionChecks on;
  on.previewOff = on.trackPerFile = true;
  ApplyFormatImportOptions(on);
  EXPECT_EQ(static_cast<uint32_t>(MainSettings.Flags5), 0xDFFFFF37u);
  EXPECT_EQ(PreviewAllowed(), 0);
  EXPECT_TRUE(ReadFormatImportOptions().trackPerFile);
  MainSettings.Flags5 = f5;
  MainSettings.Flags8 = f8;
}

// The scripted options dialog of the file requester: it sees the boxes as
// they stand and on OK turns the preview off and sorts the names; a
// template without box 319 hands that box back not at all.
struct OptionsRequester : FileRequesterHook {
  int asked = 0;
  bool ok = false, without319 = false;
  std::vector<FileRequesterImportOptions::Box> seen;
  FileRequesterAnswer ask(const FileRequesterQuery&) override { return {}; }
  bool askImportOptions(FileRequesterImportOptions& options) override {
    ++asked;
    seen = options.boxes;
    std::vector<FileRequesterImportOptions::Box> out;
    for (auto box : options.boxes) {
      if (box.id == 4056 || box.id == 4053) box.checked = true;
      if (box.id == 319 && without319) continue;
      out.push_back(box);
    }
    options.boxes = out;
    return ok;
  }
  bool sawChecked(int id) const {
    for (const auto& b : seen)
      if (b.id == id) return b.checked;
    ADD_FAILURE() << "box " << id << " not offered";
    return false;
  }
};

TEST_F(ImportReadersTest, TheOptionsDialogAppliesItsBoxesOnlyOnOk) {
  const int32_t f5 = MainSettings.Flags5, f8 = MainSettings.Flags8;
  struct Case {
    bool installed, ok, without319;
    int answer;
    uint32_t flags5;
    int asked;
  };
  // From Flags5 0x90 (one track per file, deselect first): OK adds 0x20
  // and 0x08; a box the template lacks comes back unchecked.
  for (const Case c : {Case{true, true, false, 0, 0xB8u, 1}, Case{true, true, true, 0, 0x38u, 1},
                       Case{true, false, false, -1, 0x90u, 1},
                       Case{false, true, false, -1, 0x90u, 0}}) {
    SCOPED_TRACE(testing::Message() << c.installed << c.ok << c.without319);
    MainSettings.Flags5 = 0x90;
    OptionsRequester requester;
    requester.ok = c.ok;
    requester.without319 = c.without319;
    if (c.installed) setFileRequesterHook(&requester);
    EXPECT_EQ(RunFormatImportOptions(), c.answer);
    setFileRequesterHook(nullptr);
    EXPECT_EQ(static_cast<uint32_t>(MainSettings.Flags5), c.flags5);
    EXPECT_EQ(requester.asked, c.asked);
    if (c.asked) {
      EXPECT_TRUE(requester.sawChecked(4055));
      EXPECT_TRUE(requester.sawChecked(319));
      EXPECT_FALSE(requester.sawChecked(4056));
      EXPECT_TRUE(requester.sawChecked(4057)) << "checked: no preview while ASIO runs";
    }
  }
  MainSettings.Flags5 = f5;
  MainSettings.Flags8 = f8;
}

TEST(QuotedNames, AMultiSelectionTextGivesItsNamesInOrder) {
  const char* text = "\"b file.wav\" \"a.wav\"  \"c.mp3\"";
  char name[kPathBytes];
  std::vector<std::string> names;
  for (int pos = 0; (pos = NextQuotedName(text, pos, name)) >= 0;) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"b file.wav", "a.wav", "c.mp3"}));
  EXPECT_EQ(NextQuotedName("single.wav", 0, name), 10);
  EXPECT_STREQ(name, "single.wav");
  EXPECT_EQ(NextQuotedName("   ", 0, name), -1);
}

TEST_F(ImportReadersTest, TheFileInformationNamesFormatLengthAndSize) {
  TESTKIT_REQUIRE_TOOL("sox");
  TESTKIT_REQUIRE_TOOL("flac");
  TESTKIT_REQUIRE_TOOL("ffmpeg");
  const auto pcm = dir / "a.wav", flt = dir / "f.wav", fl = dir / "a.flac", rf = dir / "r.wav";
  testkit::expectTool({"sox", "-n", "-r", "44100", "-b", "16", "-c", "2", pcm.string(), "synth",
                       "0.1", "sine", "440"});
  testkit::expectTool({"sox", "-n", "-r", "48000", "-b", "32", "-e", "floating-point", "-c", "1",
                       flt.string(), "synth", "0.5", "sine", "440"});
  testkit::expectTool({"flac", "-s", "-f", "-o", fl.string(), pcm.string()});
  testkit::expectTool({"ffmpeg", "-v", "error", "-y", "-i", pcm.string(), "-rf64", "always",
                       rf.string()});
  testkit::writeFile(dir / "notes.xyz", "12345");
  const std::string before = testkit::readFile(pcm);
  struct Row {
    std::filesystem::path file;
    int preview;
    std::vector<std::string> parts;
  };
  const Row rows[] = {
      {pcm, 1, {"Format:\t44100 Hz, 16 Bit, Stereo, 1411 kBit/s", "(4.410 Samples)",
                "Dateigröße:\t" + std::to_string(before.size()).insert(2, ".") + " Bytes"}},
      {flt, 1, {"48000 Hz, 32 Bit (Float), Mono", "(24.000 Samples)"}},
      {fl, 0, {"Dateityp:\tFLAC"}},
      {rf, 0, {"44100 Hz, 16 Bit, Stereo"}},
      {dir / "notes.xyz", 1, {"Dateityp:\tXYZ", "Dateigröße:\t5 Bytes"}},
  };
  for (const Row& r : rows) {
    std::string text;
    EXPECT_EQ(BuildFileInfoText(r.file.c_str(), 0, &text), r.preview) << r.file;
    for (const std::string& part : r.parts)
      EXPECT_NE(text.find(part), std::string::npos) << r.file << ": " << text;
  }
  std::string none;
  EXPECT_EQ(BuildFileInfoText((dir / "missing.wav").c_str(), 0, &none), 0);
  EXPECT_EQ(none, "");
  EXPECT_EQ(testkit::readFile(pcm), before);
}

TEST_F(ImportReadersTest, AMidiFilesInformationNamesTracksTempoNotesAndLength) {
  TESTKIT_REQUIRE_TOOL("csvmidi");
  const auto csv = dir / "song.csv", mid = dir / "song.mid", bad = dir / "bad.mid";
  // Two tracks, 100 BPM, three notes; four quarters at 100 BPM are 2.4 s.
  testkit::writeFile(csv,
                     "0, 0, Header, 1, 2, 480\n"
                     "1, 0, Start_track\n"
                     "1, 0, Tempo, 600000\n"
                     "1, 0, End_track\n"
                     "2, 0, Start_track\n"
                     "2, 0, Note_on_c, 0, 60, 90\n"
                     "2, 480, Note_on_c, 0, 60, 0\n"
                     "2, 480, Note_on_c, 0, 62, 90\n"
                     "2, 960, Note_off_c, 0, 62, 0\n"
                     "2, 960, Note_on_c, 0, 64, 90\n"
                     "2, 1920, Note_off_c, 0, 64, 0\n"
                     "2, 1920, End_track\n"
                     "0, 0, End_of_file\n");
  testkit::expectTool({"csvmidi", csv.string(), mid.string()});
  testkit::writeFile(bad, "MThd not really");
  const std::string before = testkit::readFile(mid);
  struct Row {
    std::filesystem::path file;
    int preview;
    std::vector<std::string> parts;
  };
  const Row rows[] = {
      {mid, 1, {"Dateityp:\tMIDI  (Format 1)\n", "\t2 Spuren\n", "Tempo:\t100.000 BPM\n",
                "Audiolänge:\t00:00:02.400  (3 Noten)\n",
                "Dateigröße:\t" + std::to_string(before.size()) + " Bytes"}},
      {bad, 1, {"Dateityp:\tMID\n", "Dateigröße:\t15 Bytes"}},
  };
  for (const Row& r : rows) {
    std::string text;
    EXPECT_EQ(BuildFileInfoText(r.file.c_str(), 0, &text), r.preview) << r.file;
    for (const std::string& part : r.parts)
      EXPECT_NE(text.find(part), std::string::npos) << r.file << ": " << text;
  }
  MidiFileSummary summary;
  EXPECT_EQ(ReadMidiFileSummary(bad.c_str(), &summary), 0);
  ASSERT_EQ(ReadMidiFileSummary(mid.c_str(), &summary), 1);
  EXPECT_EQ(summary.tracks, 2);
  EXPECT_EQ(summary.notes, 3);
  EXPECT_EQ(summary.lengthMs, 2400);
  EXPECT_EQ(testkit::readFile(mid), before);
}

}  // namespace
