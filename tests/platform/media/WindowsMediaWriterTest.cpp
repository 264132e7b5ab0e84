// The Windows Media stand-ins: text conversions, the writer's refusals, the
// metadata editor leaving a file as it was, and profile text parsing.
#include "platform/media/WindowsMediaWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "platform/media/AudioFileEncoder.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(WindowsMediaText, ConvertsBetweenUtf8AndUtf16) {
  struct Row {
    std::string utf8;
    std::u16string utf16;
  } rows[] = {{"", u""},
              {"Song", u"Song"},
              {"\xC3\x84rger", u"\u00C4rger"},
              {"\xE2\x82\xAC", u"\u20AC"},
              {"\xF0\x9F\x8E\xB5", u"\U0001F3B5"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.utf8);
    EXPECT_EQ(plat::Utf8ToUtf16(r.utf8), r.utf16);
    EXPECT_EQ(plat::Utf16ToUtf8(r.utf16), r.utf8);
  }
  // Bad bytes, overlong forms and lone surrogates become U+FFFD.
  EXPECT_EQ(plat::Utf8ToUtf16("a\xFF"
                              "b"),
            u"a\uFFFDb");
  EXPECT_EQ(plat::Utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");
  EXPECT_EQ(plat::Utf8ToUtf16("\xE2\x82"), u"\uFFFD\uFFFD");
  EXPECT_EQ(plat::Utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");
  EXPECT_EQ(plat::Utf16ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
}

class WindowsMediaLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    lib = plat::WindowsMediaLibraryOfThisBuild();
    if (!lib) GTEST_SKIP() << "no wmav2 encoder";
    folder = fs::temp_directory_path() / ("wm-layer-" + std::to_string(::getpid()));
    fs::create_directories(folder);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  plat::WmProfilePtr profile(const std::u16string& text) {
    std::unique_ptr<plat::WmProfileManager> m;
    EXPECT_EQ(lib->createProfileManager(&m), plat::kWmOk);
    plat::WmProfilePtr p;
    m->LoadProfileByData(text.c_str(), &p);
    return p;
  }
  const plat::WindowsMediaLibrary* lib = nullptr;
  fs::path folder;
};

const char16_t* kAudioProfile =
    u"<profile version=\"589824\" name=\"A\" description=\"B\">"
    u"<streamconfig majortype=\"{73647561-0000-0010-8000-00AA00389B71}\" streamnumber=\"1\" "
    u"bitrate=\"64000\"><wmmediatype subtype=\"{00000161-0000-0010-8000-00AA00389B71}\" "
    u"bfixedsizesamples=\"1\" lsamplesize=\"371\"><waveformatex wFormatTag=\"353\" "
    u"nChannels=\"2\" nSamplesPerSec=\"44100\" nAvgBytesPerSec=\"8000\" nBlockAlign=\"371\" "
    u"wBitsPerSample=\"16\" codecdata=\"000800000100\"/></wmmediatype></streamconfig></profile>";

TEST_F(WindowsMediaLayer, ProfileTextGivesItsStreams) {
  const plat::WmProfilePtr p = profile(kAudioProfile);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->name, "A");
  EXPECT_EQ(p->description, "B");
  EXPECT_EQ(p->version, 0x90000u);
  ASSERT_EQ(p->streams.size(), 1u);
  const plat::WmStreamConfig& s = p->streams[0];
  EXPECT_EQ(s.type, plat::WmMajorType::Audio);
  EXPECT_EQ(s.bitRate, 64000u);
  EXPECT_EQ(s.mediaType.subtype, 0x161u);
  EXPECT_EQ(s.mediaType.sampleSize, 371u);
  ASSERT_EQ(s.mediaType.format.size(), 24u);  // 18 + 6 bytes of codec data
  EXPECT_EQ(s.mediaType.format[16], 6);
  EXPECT_FALSE(p->hasVideo());
}

TEST_F(WindowsMediaLayer, TheWriterRefusesWhatItCannotWrite) {
  std::unique_ptr<plat::WmWriter> w;
  ASSERT_EQ(lib->createWriter(nullptr, &w), plat::kWmOk);
  EXPECT_EQ(w->BeginWriting(), plat::kWmFail);  // no profile
  plat::WmSample sample(16);
  EXPECT_EQ(w->WriteSample(0, 0, 0, &sample), plat::kWmNotOpen);
  EXPECT_EQ(w->EndWriting(), plat::kWmNotOpen);
  plat::WmProfilePtr p = profile(kAudioProfile);
  ASSERT_NE(p, nullptr);
  // A video stream is taken into the profile but not written.
  plat::WmStreamConfig v;
  ASSERT_EQ(p->CreateNewStream(plat::WmMajorType::Video, &v), plat::kWmOk);
  v.number = 2;
  v.mediaType.formatType = plat::WmFormatType::VideoInfo;
  v.mediaType.format.assign(88, 0);
  ASSERT_EQ(p->AddStream(v), plat::kWmOk);
  EXPECT_NE(p->AddStream(v), plat::kWmOk);  // number 2 is taken
  ASSERT_EQ(w->SetProfile(p), plat::kWmOk);
  uint32_t inputs = 0;
  ASSERT_EQ(w->GetInputCount(&inputs), plat::kWmOk);
  EXPECT_EQ(inputs, 2u);
  plat::WmInputProps audio;
  ASSERT_EQ(w->GetInputProps(0, &audio), plat::kWmOk);
  EXPECT_EQ(audio.type, plat::WmMajorType::Audio);
  EXPECT_EQ(audio.mediaType.subtype, plat::kWmSubtypePcm);
  // 8-bit input is refused.
  plat::WmInputProps eight = audio;
  eight.mediaType.format[14] = 8;
  EXPECT_EQ(w->SetInputProps(0, eight), plat::kWmInvalidArg);
  const fs::path out = folder / "v.wma";
  ASSERT_EQ(w->SetOutputFilename(plat::Utf8ToUtf16(out.string()).c_str()), plat::kWmOk);
  EXPECT_EQ(w->BeginWriting(), plat::kWmInvalidProfile);
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(WindowsMediaLayer, TheEditorLeavesTheFileAsItWas) {
  const fs::path wma = folder / "e.wma";
  {
    plat::AudioFileEncoder enc;
    ASSERT_TRUE(enc.open(wma.string(), "asf", "wmav2", 44100, 2, 64000));
    std::vector<int16_t> pcm(2 * 4410, 100);
    ASSERT_TRUE(enc.write(pcm.data(), 4410));
    ASSERT_TRUE(enc.finish());
  }
  const std::string before = ReadAll(wma);
  std::unique_ptr<plat::WmMetadataEditor> e;
  ASSERT_EQ(lib->createEditor(&e), plat::kWmOk);
  const uint8_t value[8] = {1};
  EXPECT_EQ(e->SetAttribute(0, u"Duration", plat::WmAttributeType::Qword, value, 8),
            plat::kWmNotOpen);
  ASSERT_EQ(e->Open(plat::Utf8ToUtf16(wma.string()).c_str()), plat::kWmOk);
  EXPECT_EQ(e->SetAttribute(0, u"Duration", plat::WmAttributeType::Qword, value, 8), plat::kWmOk);
  EXPECT_EQ(e->Close(), plat::kWmOk);
  EXPECT_EQ(ReadAll(wma), before);
  // A file that is not ASF is not opened.
  const fs::path text = folder / "t.wma";
  std::ofstream(text) << "not a media file at all";
  EXPECT_EQ(e->Open(plat::Utf8ToUtf16(text.string()).c_str()), plat::kWmInvalidArg);
  EXPECT_EQ(e->Open(u"/no/such/file.wma"), plat::kWmFail);
}

}  // namespace
