// ID3v2 tags: the layout the encoder's empty tag takes, reading tags that
// outside programs wrote, writing tags that outside programs read, growth
// over audio, and damaged tags that must read as no tag.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/ProjectRecords.h"
#include "video/Id3Services.h"
#include "video/Id3v2Tags.h"
#include "tests/kit/TestKit.h"

namespace {

using testkit::TempDir;

std::string makeMp3(const TempDir& dir, const std::string& name, double seconds = 1.0,
                    const std::vector<std::string>& extra = {}) {
  testkit::WavSpec spec;
  spec.frames = static_cast<uint64_t>(44100 * seconds);
  const std::string wav = (dir / (name + ".wav")).string();
  const std::string mp3 = (dir / name).string();
  testkit::writeWav(wav, spec);
  std::vector<std::string> argv = {"lame", "--quiet", "-b", "128"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  argv.push_back(wav);
  argv.push_back(mp3);
  testkit::expectTool(argv);
  return mp3;
}

void tagEncoderWay(ID3V2Tags& t) {
  t.SetTitle("");
  t.SetArtist("");
  t.SetAlbum("");
  t.SetTrack("0");
  EXPECT_FALSE(t.SetYear(""));
  t.SetComment("");
}

TEST(Id3v2Tags, EncoderTagOfAnEmptyFileAndItsRewriteInPlace) {
  TempDir dir;
  const std::string path = (dir / "empty.mp3").string();
  testkit::writeFile(path, "");
  ID3V2Tags tags(path.c_str());
  EXPECT_FALSE(tags.HasTag());
  tagEncoderWay(tags);
  ASSERT_EQ(tags.Save(), 0);
  std::string bytes = testkit::readFile(path);
  ASSERT_EQ(bytes.size(), 642u);
  EXPECT_EQ(bytes.substr(0, 6), std::string("ID3\x03\x00\x00", 6));
  EXPECT_EQ(bytes.substr(6, 4), std::string("\x00\x00\x04\x78", 4));  // 632 synchsafe
  // Frames in key order: TPE1, TIT2, TALB, TRCK, COMM (60 bytes), then zeros.
  const char* order[] = {"TPE1", "TIT2", "TALB", "TRCK", "COMM"};
  size_t at = 10;
  for (const char* id : order) {
    EXPECT_EQ(bytes.substr(at, 4), id);
    at += 10 + static_cast<uint8_t>(bytes[at + 7]);
  }
  EXPECT_EQ(at, 70u);
  EXPECT_EQ(bytes.find_first_not_of('\0', 70), std::string::npos);
  EXPECT_EQ(tags.GetTagTotalSize(), 642);

  tags.SetTitle("Twenty characters !!");
  ASSERT_EQ(tags.Save(), 0);
  bytes = testkit::readFile(path);
  EXPECT_EQ(bytes.size(), 642u);
  EXPECT_NE(bytes.find("Twenty characters !!"), std::string::npos);
  EXPECT_EQ(bytes.substr(6, 4), std::string("\x00\x00\x04\x78", 4));
}

TEST(Id3v2Tags, FrameSizeEncodingByVersion) {
  for (int version : {3, 4}) {
    ID3V2Tag tag;
    tag.version = static_cast<uint8_t>(version);
    auto* f = new ID3V2Frame(&tag, "PRIV");
    f->data.assign(1000, 0x41);
    ASSERT_TRUE(tag.AddFrame(f));
    std::vector<uint8_t> out;
    bool rewrite = false;
    ASSERT_EQ(tag.WriteTo(&out, &rewrite), 0);
    EXPECT_TRUE(rewrite);
    const std::string size(reinterpret_cast<const char*>(out.data()) + 14, 4);
    EXPECT_EQ(size, version == 4 ? std::string("\x00\x00\x07\x68", 4)
                                 : std::string("\x00\x00\x03\xE8", 4));
  }
}

TEST(Id3v2Tags, MpegFrameLengths) {
  struct Case {
    unsigned char h[4];
    int length;
  } cases[] = {
      {{0xFF, 0xFB, 0x90, 0x64}, 417},  // MPEG-1 III 128k 44.1k
      {{0xFF, 0xF3, 0xC0, 0x64}, 417},  // MPEG-2 III 128k 22.05k
      {{0xFF, 0xFB, 0x92, 0x64}, 418},  // padding
      {{0xFF, 0xFD, 0x80, 0x64}, 417},  // MPEG-1 II 128k: 144 x 128000 / 44100
      {{0xFF, 0xFF, 0x40, 0x64}, 136},  // MPEG-1 I 128k: (12 x 128000 / 44100) x 4
      {{0xFF, 0xE3, 0x90, 0x64}, 522},  // MPEG-2.5 III 64k 11.025k: 72 x 64000 / 11025
      {{0xFF, 0xFB, 0x00, 0x64}, 0},    // free format
      {{0xFF, 0xFB, 0xF0, 0x64}, 0},    // bad bit rate
      {{0xFF, 0xFB, 0x9C, 0x64}, 0},    // bad sample rate
      {{0xFF, 0xF9, 0x90, 0x64}, 0},    // layer 0
      {{0xFF, 0xEB, 0x90, 0x64}, 0},    // reserved version
      {{0xFE, 0xFB, 0x90, 0x64}, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ID3V2Tags::GetMpegFrameLength(c.h), c.length)
        << std::hex << int(c.h[1]) << " " << int(c.h[2]);
}

TEST(Id3v2Tags, IdentifierListsAndYears) {
  ID3V2Tag v3, v2, v5;
  v2.version = 2;
  v5.version = 5;
  EXPECT_TRUE(v3.IsValidFrameId("TYER"));
  EXPECT_TRUE(v3.IsValidFrameId("TDRC"));
  EXPECT_TRUE(v3.IsValidFrameId("XABC"));
  EXPECT_FALSE(v3.IsValidFrameId("TCMP"));
  EXPECT_FALSE(v3.IsValidFrameId("TIT"));
  EXPECT_TRUE(v2.IsValidFrameId("TT2"));
  EXPECT_FALSE(v2.IsValidFrameId("TIT2"));
  EXPECT_FALSE(v5.IsValidFrameId("TIT2"));
  EXPECT_EQ(std::string(Id3GenreNames[0]), "Blues");
  EXPECT_EQ(std::string(Id3GenreNames[125]), "Dance Hall");
  EXPECT_EQ(ID3V2Tags::GetGenreIndex("Jazz"), 8);
  EXPECT_EQ(ID3V2Tags::GetGenreIndex("jazz"), -1);

  TempDir dir;
  const std::string path = (dir / "y.mp3").string();
  ID3V2Tags tags(path.c_str());
  EXPECT_FALSE(tags.SetYear("04"));
  EXPECT_EQ(tags.FindFrame("TYER"), nullptr);
  EXPECT_TRUE(tags.SetYear("2004"));
  EXPECT_NE(tags.FindFrame("TYER"), nullptr);
  EXPECT_EQ(tags.GetYear(), "2004");

  ID3V2Tag v4;
  v4.version = 4;
  auto* tdrc = new TimeStampFrame(&v4, "TDRC");
  tdrc->SetText("2004-05-01");
  EXPECT_EQ(tdrc->GetYearText(), "2004");
  delete tdrc;
}

TEST(Id3v2Tags, GrownTagKeepsTheAudioAndOutsideToolsReadIt) {
  TESTKIT_REQUIRE_TOOL("lame");
  TESTKIT_REQUIRE_TOOL("ffprobe");
  TempDir dir;
  const std::string mp3 = makeMp3(dir, "song.mp3", 3.0);
  const std::string audio = testkit::readFile(mp3);
  {
    ID3V2Tags tags(mp3.c_str());
    EXPECT_FALSE(tags.HasTag());
    tags.SetTitle("Grüße aus Köln");
    tags.SetArtist("Пётр Чайковский");  // not Latin-1: written as UTF-16
    tags.SetAlbum("Album");
    tags.SetTrack("7");
    tags.SetYear("1999");
    tags.SetComment("A comment");
    tags.SetGenre("Jazz");
    tags.SetLength(3000);
    ASSERT_EQ(tags.Save(), 0);
  }
  const std::string written = testkit::readFile(mp3);
  ID3V2Tags back(mp3.c_str());
  ASSERT_TRUE(back.HasTag());
  ASSERT_EQ(written.size(), audio.size() + static_cast<size_t>(back.GetTagTotalSize()));
  EXPECT_TRUE(written.compare(static_cast<size_t>(back.GetTagTotalSize()), std::string::npos,
                              audio) == 0);
  EXPECT_EQ(back.GetTitle(), "Grüße aus Köln");
  EXPECT_EQ(back.GetArtist(), "Пётр Чайковский");
  EXPECT_EQ(back.GetComment(), "A comment");
  EXPECT_EQ(back.GetYear(), "1999");
  EXPECT_EQ(back.GetLength(), "3000");
  int genre = -1;
  EXPECT_EQ(back.GetGenre(&genre), "Jazz");
  EXPECT_EQ(genre, 8);
  EXPECT_EQ(testkit::readFile(mp3), written);  // reading never writes

  const std::string probe = testkit::expectTool(
      {"ffprobe", "-v", "error", "-show_entries", "format_tags", "-of", "default=nw=1", mp3});
  EXPECT_NE(probe.find("title=Grüße aus Köln"), std::string::npos) << probe;
  EXPECT_NE(probe.find("artist=Пётр Чайковский"), std::string::npos) << probe;
  EXPECT_NE(probe.find("track=7"), std::string::npos) << probe;
  if (testkit::toolAvailable("mutagen-inspect")) {
    const std::string m = testkit::expectTool({"mutagen-inspect", mp3});
    EXPECT_NE(m.find("TIT2=Grüße aus Köln"), std::string::npos) << m;
    EXPECT_NE(m.find("TPE1=Пётр Чайковский"), std::string::npos) << m;
    EXPECT_NE(m.find("A comment"), std::string::npos) << m;
  }
  if (testkit::toolAvailable("id3v2")) {
    const std::string m = testkit::expectTool({"id3v2", "-l", mp3});
    EXPECT_NE(m.find("Album"), std::string::npos) << m;
    EXPECT_NE(m.find("TRCK"), std::string::npos) << m;
  }
  if (testkit::toolAvailable("eyeD3")) {
    const std::string m = testkit::expectTool({"eyeD3", "--no-color", mp3});
    EXPECT_NE(m.find("Grüße aus Köln"), std::string::npos) << m;
    EXPECT_NE(m.find("Пётр Чайковский"), std::string::npos) << m;
  }
  if (testkit::toolAvailable("mpg123")) testkit::expectTool({"mpg123", "-q", "-t", mp3});

  // A shorter tag cuts the head again: the audio stays bit for bit.
  ASSERT_TRUE(ID3V2Tags::ReplaceFileHead(mp3.c_str(), back.GetTagTotalSize(), "", 0));
  EXPECT_EQ(testkit::readFile(mp3), audio);
}

TEST(Id3v2Tags, GrowthOnALargeFileKeepsEveryAudioByte) {
  TESTKIT_REQUIRE_TOOL("lame");
  TempDir dir;
  const std::string one = testkit::readFile(makeMp3(dir, "one.mp3", 2.0));
  std::string audio;
  while (audio.size() < (48u << 20)) audio += one;
  const std::string path = (dir / "large.mp3").string();
  testkit::writeFile(path, audio);
  ID3V2Tags tags(path.c_str());
  tags.SetTitle(std::string(3000, 'T'));  // larger than any padding
  ASSERT_EQ(tags.Save(), 0);
  const std::string bytes = testkit::readFile(path);
  const size_t head = static_cast<size_t>(tags.GetTagTotalSize());
  ASSERT_EQ(bytes.size(), audio.size() + head);
  EXPECT_TRUE(bytes.compare(head, std::string::npos, audio) == 0);
  ID3V2Tags back(path.c_str());
  ASSERT_TRUE(back.HasTag());
  EXPECT_EQ(back.GetTitle().size(), 3000u);
  if (testkit::toolAvailable("mpg123")) testkit::expectTool({"mpg123", "-q", "-t", path});
}

TEST(Id3v2Tags, ReadsTagsOutsideProgramsWrote) {
  TESTKIT_REQUIRE_TOOL("lame");
  TempDir dir;
  const std::string title = "Ünïcödé Τίτλος";
  const std::string src = makeMp3(dir, "src.mp3");
  std::vector<std::pair<std::string, std::string>> made;  // file, which tool
  {
    const std::string f = makeMp3(dir, "lame.mp3", 1.0,
                                  {"--add-id3v2", "--tt", "Lame Title", "--ta", "Lame Artist"});
    made.push_back({f, "lame"});
  }
  if (testkit::toolAvailable("ffmpeg")) {
    const std::string f = (dir / "ffmpeg.mp3").string();
    testkit::expectTool({"ffmpeg", "-v", "error", "-i", src, "-c", "copy", "-metadata",
                         "title=" + title, "-metadata", "artist=Lame Artist", f});
    made.push_back({f, "ffmpeg"});
  }
  if (testkit::toolAvailable("eyeD3")) {
    for (const char* v : {"--to-v2.3", "--to-v2.4"}) {
      const std::string f = (dir / (std::string("eyed3") + v + ".mp3")).string();
      testkit::writeFile(f, testkit::readFile(src));
      testkit::expectTool({"eyeD3", "--no-color", "-Q", v, "--encoding", "utf16", "-t", title,
                           "-a", "Lame Artist", f});
      made.push_back({f, std::string("eyeD3 ") + v});
    }
  }
  if (testkit::toolAvailable("mid3v2")) {
    const std::string f = (dir / "mutagen.mp3").string();
    testkit::writeFile(f, testkit::readFile(src));
    testkit::expectTool({"mid3v2", "-t", title, "-a", "Lame Artist", f});
    made.push_back({f, "mutagen"});
  }
  for (const auto& [file, tool] : made) {
    const std::string before = testkit::readFile(file);
    ID3V2Tags tags(file.c_str());
    ASSERT_TRUE(tags.HasTag()) << tool;
    EXPECT_EQ(tags.GetTitle(), tool == "lame" ? "Lame Title" : title) << tool;
    EXPECT_EQ(tags.GetArtist(), "Lame Artist") << tool;
    EXPECT_EQ(testkit::readFile(file), before) << tool;
  }
}

// Builds a version 3 tag of the given frames (each: id, data) and padding,
// followed by `tail`.
std::string rawTag(int version, const std::vector<std::pair<std::string, std::string>>& frames,
                   int padding, const std::string& tail, int sizeDelta = 0) {
  std::string body;
  for (const auto& [id, data] : frames) {
    body += id;
    const auto n = static_cast<uint32_t>(data.size());
    const uint32_t enc = version == 4 ? SynchsafeEncode(n) : n;
    for (int s = 24; s >= 0; s -= 8) body.push_back(static_cast<char>(enc >> s));
    body += std::string(2, '\0') + data;
  }
  body += std::string(static_cast<size_t>(padding), '\0');
  const uint32_t size = SynchsafeEncode(static_cast<uint32_t>(body.size() + sizeDelta));
  std::string head = "ID3";
  head.push_back(static_cast<char>(version));
  head += std::string(2, '\0');
  for (int s = 24; s >= 0; s -= 8) head.push_back(static_cast<char>(size >> s));
  return head + body + tail;
}

TEST(Id3v2Tags, DamagedOrForeignTagsReadAsNoTag) {
  TESTKIT_REQUIRE_TOOL("lame");
  TempDir dir;
  const std::string audio = testkit::readFile(makeMp3(dir, "a.mp3"));
  const std::string title = std::string("\0Title", 6);
  struct Case {
    const char* what;
    std::string bytes;
    bool hasTag;
  } cases[] = {
      {"good", rawTag(3, {{"TIT2", title}}, 100, audio), true},
      {"good v4", rawTag(4, {{"TIT2", title}}, 100, audio), true},
      {"TCMP", rawTag(3, {{"TIT2", title}, {"TCMP", std::string("\0" "1", 2)}}, 100, audio), false},
      {"v2.2", rawTag(2, {{"TT2", title}}, 100, audio), false},
      {"no audio behind", rawTag(3, {{"TIT2", title}}, 100, std::string(5000, 'x')), false},
      {"only a tag", rawTag(3, {{"TIT2", title}}, 100, ""), false},
      {"tag size past the file", rawTag(3, {{"TIT2", title}}, 100, "", 0x0FFFFFFF - 200), false},
      {"frame past the tag", rawTag(3, {{"TIT2", std::string(300, 'a')}}, 0, audio, -200), false},
      {"truncated", rawTag(3, {{"TIT2", title}}, 100, audio).substr(0, 14), false},
      {"ID3 alone", "ID3", false},
  };
  for (const Case& c : cases) {
    const std::string path = (dir / "case.mp3").string();
    testkit::writeFile(path, c.bytes);
    ID3V2Tags tags(path.c_str());
    EXPECT_EQ(tags.HasTag(), c.hasTag) << c.what;
    if (c.hasTag) {
      EXPECT_EQ(tags.GetTitle(), "Title") << c.what;
    } else {
      EXPECT_EQ(tags.GetTagTotalSize(), 0) << c.what;
      EXPECT_EQ(tags.FindFrame("TIT2"), nullptr) << c.what;
    }
    EXPECT_EQ(testkit::readFile(path), c.bytes) << c.what;
  }
}

TEST(Id3v2Tags, SmallLastFrameSurvivesASave) {
  TESTKIT_REQUIRE_TOOL("lame");
  TempDir dir;
  const std::string audio = testkit::readFile(makeMp3(dir, "a.mp3"));
  const std::string path = (dir / "last.mp3").string();
  // TRCK is the last frame and ends two bytes before the tag's end.
  testkit::writeFile(path, rawTag(3, {{"TIT2", std::string("\0T", 2)},
                                      {"TRCK", std::string("\0" "5", 2)}},
                                  2, audio));
  {
    ID3V2Tags tags(path.c_str());
    ASSERT_TRUE(tags.HasTag());
    EXPECT_EQ(tags.GetTrack(), "5");
    tags.SetTitle("A longer title than before");
    ASSERT_EQ(tags.Save(), 0);
  }
  ID3V2Tags back(path.c_str());
  ASSERT_TRUE(back.HasTag());
  EXPECT_EQ(back.GetTrack(), "5");
  EXPECT_EQ(back.GetTitle(), "A longer title than before");
  const std::string bytes = testkit::readFile(path);
  EXPECT_EQ(bytes.substr(static_cast<size_t>(back.GetTagTotalSize())), audio);
}

TEST(Id3v2Tags, ExtendedHeaderFlagIsNotWrittenBack) {
  TESTKIT_REQUIRE_TOOL("lame");
  TempDir dir;
  const std::string audio = testkit::readFile(makeMp3(dir, "a.mp3"));
  // Version 3 with an extended header of 6 bytes after its size field.
  std::string tag = rawTag(3, {{"TIT2", std::string("\0T", 2)}}, 50, "");
  tag[5] = 0x40;
  std::string ext = std::string("\0\0\0\x06", 4) + std::string(6, '\0');
  tag.insert(10, ext);
  const uint32_t size = SynchsafeEncode(static_cast<uint32_t>(tag.size() - 10));
  for (int i = 0; i < 4; ++i) tag[6 + i] = static_cast<char>(size >> (24 - 8 * i));
  const std::string path = (dir / "ext.mp3").string();
  testkit::writeFile(path, tag + audio);
  {
    ID3V2Tags tags(path.c_str());
    ASSERT_TRUE(tags.HasTag());
    EXPECT_EQ(tags.GetTitle(), "T");
    ASSERT_EQ(tags.Save(), 0);
  }
  const std::string bytes = testkit::readFile(path);
  EXPECT_EQ(bytes[5] & 0x40, 0);
  ID3V2Tags back(path.c_str());
  ASSERT_TRUE(back.HasTag());
  EXPECT_EQ(back.GetTitle(), "T");
}

TEST(Id3v2Tags, TemporaryNamesAndHeadReplacementFailures) {
  TempDir dir;
  const std::string path = (dir / "x.mp3").string();
  const std::string a = ID3V2Tags::MakeUniqueTagTempPath(path.c_str());
  const std::string b = ID3V2Tags::MakeUniqueTagTempPath(path.c_str());
  EXPECT_FALSE(a.empty());
  EXPECT_NE(a, b);
  EXPECT_TRUE(std::filesystem::exists(a));
  EXPECT_FALSE(ID3V2Tags::ReplaceFileHead((dir / "missing").string().c_str(), 0, "abc", 3));
  testkit::writeFile(path, "0123456789");
  EXPECT_FALSE(ID3V2Tags::ReplaceFileHead(path.c_str(), 11, "abc", 3));  // head past the end
  EXPECT_EQ(testkit::readFile(path), "0123456789");
  EXPECT_TRUE(ID3V2Tags::ReplaceFileHead(path.c_str(), 4, "ab", 2));
  EXPECT_EQ(testkit::readFile(path), "ab456789");
  ID3V2Tags noFrames(path.c_str());
  EXPECT_EQ(noFrames.Save(), 3);
}

TEST(Id3v1Tags, WrittenFromAMarkerReadBackAndCopied) {
  TESTKIT_REQUIRE_TOOL("lame");
  TESTKIT_REQUIRE_TOOL("ffprobe");
  TempDir dir;
  const std::string a = makeMp3(dir, "a.mp3");
  const std::string audio = testkit::readFile(a);
  MarkerListEntry* marker = CreateMarkerListEntry(__FILE__, __LINE__);
  EXPECT_EQ(WriteId3v1Tag(nullptr, marker, a.c_str()), 0);  // no texts: nothing written
  EXPECT_EQ(testkit::readFile(a), audio);
  SetMarkerName(marker, "Überschrift");
  ASSERT_EQ(WriteId3v1Tag(nullptr, marker, a.c_str()), 1);
  ASSERT_EQ(WriteId3v1Tag(nullptr, marker, a.c_str()), 1);  // over the first, not behind it
  const std::string tagged = testkit::readFile(a);
  ASSERT_EQ(tagged.size(), audio.size() + 128);
  EXPECT_EQ(tagged.compare(0, audio.size(), audio), 0);
  const std::string probe = testkit::expectTool(
      {"ffprobe", "-v", "error", "-show_entries", "format_tags=title", "-of", "default=nw=1", a});
  // ffprobe does not convert ISO-8859-1 and replaces the "Ü".
  EXPECT_NE(probe.find("berschrift"), std::string::npos) << probe;
  if (testkit::toolAvailable("mutagen-inspect")) {
    const std::string m = testkit::expectTool({"mutagen-inspect", a});
    EXPECT_NE(m.find("TIT2=Überschrift"), std::string::npos) << m;
  }

  char title[kPathBytes] = {}, artist[kPathBytes] = {};
  MarkerListEntry* read = CreateMarkerListEntry(__FILE__, __LINE__);
  ASSERT_EQ(ReadMp3TagInfo(nullptr, read, a.c_str(), title, artist), 1);
  EXPECT_STREQ(title, "Überschrift");
  ASSERT_NE(read->mle_Name, nullptr);
  EXPECT_STREQ(read->mle_Name, "Überschrift");

  // The ID3v2 tag comes first when it has a title.
  const std::string b = makeMp3(dir, "b.mp3", 1.0,
                                {"--add-id3v2", "--tt", "Version two", "--ta", "Someone"});
  ASSERT_EQ(ReadMp3TagInfo(nullptr, nullptr, b.c_str(), title, artist), 1);
  EXPECT_STREQ(title, "Version two");
  EXPECT_STREQ(artist, "Someone");

  // Copied onto a file without a tag, then again over it.
  const std::string c = makeMp3(dir, "c.mp3");
  const size_t plain = testkit::readFile(c).size();
  EXPECT_EQ(CopyId3v1Tag(c.c_str(), a.c_str()), 0);  // c has none
  ASSERT_EQ(CopyId3v1Tag(a.c_str(), c.c_str()), 1);
  ASSERT_EQ(CopyId3v1Tag(a.c_str(), c.c_str()), 1);
  EXPECT_EQ(testkit::readFile(c).size(), plain + 128);
  ASSERT_EQ(ReadMp3TagInfo(nullptr, nullptr, c.c_str(), title, nullptr), 1);
  EXPECT_STREQ(title, "Überschrift");
  EXPECT_EQ(ReadMp3TagInfo(nullptr, nullptr, (dir / "none.mp3").string().c_str(), title, nullptr),
            0);
  FreeMarkerListEntry(marker);
  FreeMarkerListEntry(read);
}

}  // namespace
