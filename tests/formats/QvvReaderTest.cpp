// The video-audio reader without and with a decoder, the ".qvv" chunk walk,
// the picture format of a video pin from files ffmpeg made, packed pictures,
// and JPEG frames cjpeg made decoded into the cached picture.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/SystemBase.h"
#include "formats/ImportReaders.h"
#include "formats/QvvReader.h"
#include "tests/kit/TestKit.h"

namespace {

std::string Le64(uint64_t v) {
  std::string s(8, '\0');
  for (int i = 0; i < 8; ++i) s[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
  return s;
}

// A chunk header: the 8-character id, the size, and the type of a list.
std::string Chunk(const char* id, uint64_t size, const char* type = nullptr) {
  std::string s(id, 8);
  s += Le64(size);
  if (type) s += std::string(type, 8);
  return s;
}

TEST(QvvChunks, ChildrenAreWalkedToTheParentsEnd) {
  testkit::TempDir dir;
  // QVRIFF64 at 0 with two children: a 16-byte header of size 100 at 24,
  // the next at 140, ending exactly at the parent's end.
  const uint64_t secondSize = 20;
  const uint64_t parentSize = (16 + 100) + (16 + secondSize);
  std::string bytes = Chunk("QVRIFF64", parentSize, "QVJVID64");
  bytes += Chunk("QVJVHD64", 100) + std::string(100, 'h');
  bytes += Chunk("QVJVFT64", secondSize) + std::string(secondSize, 't');
  const auto path = dir / "walk.qvv";
  testkit::writeFile(path, bytes);

  plat::File f;
  ASSERT_TRUE(f.open(path, plat::FileAccess::Read, plat::FileDisposition::OpenExisting));
  QvvChunkHeader root{};
  ASSERT_EQ(ReadQvvChunkHeader(&f, &root, nullptr), 1);
  EXPECT_EQ(std::string(root.id, 8), "QVRIFF64");
  EXPECT_EQ(std::string(root.type, 8), "QVJVID64");
  EXPECT_EQ(root.size, parentSize);
  EXPECT_EQ(f.position(), 24);

  QvvChunkHeader child{};
  ASSERT_EQ(ReadQvvChunkHeader(&f, &child, &root), 1);
  EXPECT_EQ(std::string(child.id, 8), "QVJVHD64");
  EXPECT_EQ(child.position, 24u);
  EXPECT_EQ(f.position(), 40);  // right behind a 16-byte header
  ASSERT_EQ(ReadQvvChunkHeader(&f, &child, &root), 1);
  EXPECT_EQ(std::string(child.id, 8), "QVJVFT64");
  EXPECT_EQ(child.position, 140u);
  EXPECT_EQ(ReadQvvChunkHeader(&f, &child, &root), 0);  // ends at the parent's end

  // A size that wraps around ends the walk too.
  QvvChunkHeader wrapped = child;
  wrapped.size = ~uint64_t(0) - 10;
  EXPECT_EQ(ReadQvvChunkHeader(&f, &wrapped, &root), 0);

  const auto shortPath = dir / "short.qvv";
  testkit::writeFile(shortPath, std::string("QVRIFF64\x10\0\0\0\0\0\0\0", 16));
  plat::File s;
  ASSERT_TRUE(s.open(shortPath, plat::FileAccess::Read, plat::FileDisposition::OpenExisting));
  QvvChunkHeader first{};
  EXPECT_EQ(ReadQvvChunkHeader(&s, &first, nullptr), 0);
}

TEST(QvvReader, WithoutADecoderEverySlotFailsAndTheImportStops) {
  ASSERT_TRUE(StartupDefaults());
  RegisterQvvReader();
  testkit::TempDir dir;
  const auto path = dir / "clip.qvv";
  const std::string bytes = Chunk("QVRIFF64", 0, "QVJVID64");
  testkit::writeFile(path, bytes);

  int kind = -1;
  AudioReader2* r = CreateAudioReader(path.c_str(), &kind, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(kind, kExportVideoAudio);
  EXPECT_EQ(r->Probe(path.c_str()), E_FAIL);
  EXPECT_EQ(r->Open(path.c_str(), nullptr, 0, nullptr), E_FAIL);
  EXPECT_EQ(r->BeginRead(0), E_FAIL);
  EXPECT_EQ(r->EndRead(), E_FAIL);
  char buffer[16];
  int count = 16;
  EXPECT_EQ(r->Read(0, buffer, &count, 0), E_FAIL);
  EXPECT_EQ(count, 16);
  EXPECT_EQ(r->GetSourceDetails(buffer), E_NOTIMPL);
  EXPECT_EQ(r->GetInfo(nullptr, 0), E_POINTER);
  ReaderInfo info;
  std::memset(&info, 0x5A, sizeof(info));
  EXPECT_EQ(r->GetInfo(&info, 0), E_FAIL);
  EXPECT_EQ(info.lengthFrames, 0);
  EXPECT_EQ(info.validMask, 0u);
  EXPECT_EQ(r->Close(), E_FAIL);
  delete r;

  AudioReader2* opened = nullptr;
  EXPECT_EQ(OpenImportReader(path.c_str(), &opened, &kind, -1), 0);
  EXPECT_EQ(opened, nullptr);
  EXPECT_EQ(testkit::readFile(path), bytes);
}

// A decoder that records what the reader asks of it.
struct ScriptedDecoder : QvvDecoder {
  std::vector<std::string>* calls;
  QvvStreamInfo info;
  explicit ScriptedDecoder(std::vector<std::string>* c) : calls(c) {}
  ~ScriptedDecoder() override { calls->push_back("release"); }
  HRESULT Probe(const char*) override { return note("probe", 7); }
  HRESULT Open(const char*, const ReaderOpenOptions*, int, int) override { return note("open", 0); }
  HRESULT Close() override { return note("close", 0); }
  HRESULT GetStreamInfo(QvvStreamInfo* out, unsigned) override {
    *out = info;
    return note("info", 0);
  }
  HRESULT BeginRead(int64_t position) override {
    return note("begin " + std::to_string(position), 0);
  }
  HRESULT EndRead() override { return note("end", 0); }
  HRESULT Read(int64_t position, void*, int count, int) override {
    return note("read " + std::to_string(position) + " " + std::to_string(count), 3);
  }
  HRESULT GetSourceDetails(void*) override { return note("details", 0); }
  HRESULT note(const std::string& what, HRESULT answer) {
    calls->push_back(what);
    return answer;
  }
};

TEST(QvvReader, ForwardsToADecoderAndTakesTheLengthFromTheMpegDuration) {
  std::vector<std::string> calls;
  auto decoder = std::make_unique<ScriptedDecoder>(&calls);
  decoder->info.validMask = 0x31;
  decoder->info.pcmFormat.nSamplesPerSec = 48000;
  decoder->info.pcmFormat.nChannels = 2;
  std::strcpy(decoder->info.description, "MPEG audio");
  {
    uint32_t props[4] = {1, 2, 3, 90000 * 10};  // ten seconds in 90 kHz ticks
    CQVVReader r(std::move(decoder), props);
    props[3] = 0;  // the reader keeps its own copy
    EXPECT_EQ(r.Probe("x.mpg"), 7);
    ReaderInfo info{};
    EXPECT_EQ(r.GetInfo(&info, 0), S_OK);
    EXPECT_EQ(info.lengthFrames, 480000);
    EXPECT_EQ(info.validMask, 0x11u);
    EXPECT_EQ(info.description[0], '\0');
    EXPECT_EQ(info.pcmFormat.nChannels, 2);
    char buffer[64];
    int count = 64;
    EXPECT_EQ(r.Read(1000, buffer, &count, 0), 3);
    EXPECT_EQ(r.Read(2000, buffer, nullptr, 0), 3);
    EXPECT_EQ(count, 64);
  }
  const std::vector<std::string> expected = {"open",         "probe",       "info",  "begin 1000",
                                             "read 1000 64", "read 2000 0", "close", "release"};
  EXPECT_EQ(calls, expected);
}

TEST(QvvVideoPin, PictureSizeAndRateOfFilesFfmpegMade) {
  if (!testkit::toolAvailable("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  testkit::TempDir dir;
  struct Case {
    const char* name;
    const char* codec;
    plat::VideoFormatType type;
  } cases[] = {{"a.mpg", "mpeg1video", plat::VideoFormatType::MpegVideo},
               {"b.m2v", "mpeg2video", plat::VideoFormatType::Mpeg2Video},
               {"c.avi", "mjpeg", plat::VideoFormatType::VideoInfo}};
  for (const Case& c : cases) {
    const auto path = dir / c.name;
    testkit::expectTool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=25",
                         "-t", "0.4", "-c:v", c.codec, "-y", path.string()});
    const std::string before = testkit::readFile(path);
    plat::VideoPin pin;
    ASSERT_TRUE(plat::OpenVideoPin(path.string(), &pin)) << c.name;
    EXPECT_EQ(pin.formatType, c.type) << c.name;
    EXPECT_EQ(pin.avgTimePerFrame, 400000) << c.name;
    VideoRect rect{7, 9, 0, 0};
    double fps = 0;
    EXPECT_EQ(GetPinVideoFormat(&pin, &rect, &fps), 0);
    EXPECT_DOUBLE_EQ(fps, 25.0) << c.name;
    EXPECT_EQ(rect.left, 7);
    EXPECT_EQ(rect.top, 9);
    EXPECT_EQ(rect.right, 64);
    EXPECT_EQ(rect.bottom, 48);
    EXPECT_EQ(testkit::readFile(path), before);
  }
  // A file without video gives an unconnected pin, which changes nothing.
  const auto wav = dir / "tone.wav";
  testkit::expectTool(
      {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=d=0.1", "-y", wav.string()});
  plat::VideoPin pin;
  EXPECT_FALSE(plat::OpenVideoPin(wav.string(), &pin));
  VideoRect rect{1, 2, 3, 4};
  double fps = -1;
  EXPECT_EQ(GetPinVideoFormat(&pin, &rect, &fps), 0);
  EXPECT_EQ(rect.right, 3);
  EXPECT_EQ(fps, -1);
  EXPECT_EQ(GetPinVideoFormat(nullptr, &rect, nullptr), E_POINTER);
  EXPECT_EQ(GetPinVideoFormat(&pin, nullptr, nullptr), E_POINTER);
}

TEST(QvvPictures, RowsArePaddedToFourBytesAndBadSizesGiveNothing) {
  ASSERT_TRUE(StartupDefaults());
  DIB* dib = nullptr;
  EXPECT_EQ(AllocDib31(&dib, 3, 5, 24), 40 + 12 * 5);  // 9 bytes of pixels, 3 of padding
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(dib->header.biSize, 40u);
  EXPECT_EQ(dib->header.biWidth, 3);
  EXPECT_EQ(dib->header.biHeight, 5);
  EXPECT_EQ(dib->header.biPlanes, 1);
  EXPECT_EQ(dib->header.biBitCount, 24);
  EXPECT_EQ(dib->header.biSizeImage, 60u);
  FreeDib31(dib);
  FreeDib31(nullptr);
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{0, 5}, {5, -1}, {1 << 20, 1 << 12}}) {
    DIB* none = dib;  // not null before the call
    EXPECT_EQ(AllocDib31(&none, w, h, 24), 0) << w << "x" << h;
    EXPECT_EQ(none, nullptr);
  }
}

// A PPM picture: the top `redRows` rows red, the rest blue.
std::string Ppm(int width, int height, int redRows) {
  std::string s = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      s += y < redRows ? std::string("\xff\x00\x00", 3) : std::string("\x00\x00\xff", 3);
  return s;
}

std::string Cjpeg(const testkit::TempDir& dir, const char* name, int w, int h, int redRows) {
  const auto ppm = dir / (std::string(name) + ".ppm");
  const auto jpg = dir / (std::string(name) + ".jpg");
  testkit::writeFile(ppm, Ppm(w, h, redRows));
  testkit::expectTool({"cjpeg", "-quality", "95", "-outfile", jpg.string(), ppm.string()});
  return testkit::readFile(jpg);
}

TEST(QvvJpegFrames, SameSizeFramesReuseThePictureAndAnotherSizeReplacesIt) {
  if (!testkit::toolAvailable("cjpeg")) GTEST_SKIP() << "cjpeg missing";
  ASSERT_TRUE(StartupDefaults());
  testkit::TempDir dir;
  const std::string first = Cjpeg(dir, "first", 32, 16, 8);
  const std::string second = Cjpeg(dir, "second", 32, 16, 0);
  const std::string other = Cjpeg(dir, "other", 24, 8, 8);

  VideoFrameCache cache;
  DIB* out = nullptr;
  ASSERT_EQ(DecodeJpegFrame(&cache, first.data(), static_cast<int>(first.size()), &out), 1);
  ASSERT_EQ(out, cache.picture);
  EXPECT_EQ(out->header.biWidth, 32);
  EXPECT_EQ(out->header.biHeight, 16);
  EXPECT_EQ(out->header.biBitCount, 24);
  const int stride = DibStride(32, 24);
  auto near = [](int v, int want) { return v >= want - 12 && v <= want + 12; };
  const uint8_t* top = out->Pixels() + stride * 2 + 3 * 10;      // the red half comes first
  const uint8_t* bottom = out->Pixels() + stride * 13 + 3 * 10;  // the blue half last
  EXPECT_TRUE(near(top[0], 0) && near(top[1], 0) && near(top[2], 255))
      << int(top[0]) << " " << int(top[1]) << " " << int(top[2]);
  EXPECT_TRUE(near(bottom[0], 255) && near(bottom[1], 0) && near(bottom[2], 0))
      << int(bottom[0]) << " " << int(bottom[1]) << " " << int(bottom[2]);

  DIB* const kept = cache.picture;
  ASSERT_EQ(DecodeJpegFrame(&cache, second.data(), static_cast<int>(second.size()), &out), 1);
  EXPECT_EQ(out, kept);                                    // the same block, still the cache's
  EXPECT_TRUE(near(out->Pixels()[stride * 2 + 30], 255));  // now blue at the top

  // A damaged frame leaves the result and the cached picture alone.
  DIB* untouched = nullptr;
  EXPECT_EQ(DecodeJpegFrame(&cache, "not a jpeg", 10, &untouched), 0);
  EXPECT_EQ(untouched, nullptr);
  EXPECT_EQ(cache.picture, kept);
  std::string cut = first.substr(0, 20);
  EXPECT_EQ(DecodeJpegFrame(&cache, cut.data(), static_cast<int>(cut.size()), &untouched), 0);
  EXPECT_EQ(DecodeJpegFrame(&cache, first.data(), static_cast<int>(first.size()), nullptr), 0);
  // A frame whose header declares 30000 x 16000 pixels is refused before a
  // picture of that size is made; the cached one stays.
  std::string huge = first;
  const size_t sof = huge.find("\xff\xc0");
  ASSERT_NE(sof, std::string::npos);
  const char size[4] = {char(16000 >> 8), char(16000 & 0xff), char(30000 >> 8), char(30000 & 0xff)};
  huge.replace(sof + 5, 4, size, 4);
  EXPECT_EQ(DecodeJpegFrame(&cache, huge.data(), static_cast<int>(huge.size()), &untouched), 0);
  EXPECT_EQ(untouched, nullptr);
  ASSERT_NE(cache.picture, nullptr);
  EXPECT_EQ(cache.picture->header.biWidth, 32);
  EXPECT_EQ(cache.picture->header.biHeight, 16);

  ASSERT_EQ(DecodeJpegFrame(&cache, other.data(), static_cast<int>(other.size()), &out), 1);
  EXPECT_EQ(out->header.biWidth, 24);
  EXPECT_EQ(out->header.biHeight, 8);
  EXPECT_EQ(out, cache.picture);
  FreeDib31(cache.picture);
}

}  // namespace
