// The mega-mix file: its exact size and chunk order walked by our own RIFF
// reader, the tabled fields of the special tracks, the used flag from the
// record's second path, replacement of an old file, and failures.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/RiffFile.h"
#include "formats/MegaMixFile.h"
#include "tests/formats/FormatsFixture.h"

using namespace formatstest;

namespace {

struct Chunk {
  std::string id;
  std::string body;
};

// The chunks of the "STUP" list of a "MAKE" form, in file order.
std::vector<Chunk> SetupChunks(const std::string& file) {
  std::vector<Chunk> out;
  if (file.size() < 12 || file.compare(0, 4, "RIFF") != 0 || file.compare(8, 4, "MAKE") != 0)
    return out;
  size_t at = 12;
  while (at + 8 <= file.size()) {
    const std::string id = file.substr(at, 4);
    const uint32_t size = GetLE32(reinterpret_cast<const uint8_t*>(file.data() + at + 4));
    if (id == "LIST" && file.compare(at + 8, 4, "STUP") == 0) {
      size_t in = at + 12;
      const size_t end = at + 8 + size;
      while (in + 8 <= end) {
        const uint32_t s = GetLE32(reinterpret_cast<const uint8_t*>(file.data() + in + 4));
        out.push_back({file.substr(in, 4), file.substr(in + 8, s)});
        in += 8 + s + (s & 1);
      }
    }
    at += 8 + size + (size & 1);
  }
  return out;
}

int32_t At32(const std::string& body, size_t at) {
  return static_cast<int32_t>(GetLE32(reinterpret_cast<const uint8_t*>(body.data() + at)));
}

class MegaMix : public FormatsTest {};

TEST_F(MegaMix, ZeroRecordsGiveTheCompleteFileInTrackOrder) {
  std::vector<FileInfoRecord> records(24);
  std::memset(records.data(), 0, records.size() * sizeof(FileInfoRecord));
  const std::string path = (dir / "mix.mks").string();
  testkit::writeFile(path, std::string(100000, 'x'));  // an old file is replaced
  ASSERT_EQ(WriteMegaMixFile(path.c_str(), records.data(), 133.0), 1);
  const std::string file = testkit::readFile(path);
  ASSERT_EQ(file.size(), 60780u);
  EXPECT_EQ(GetLE32(reinterpret_cast<const uint8_t*>(file.data() + 4)), 60772u);
  EXPECT_EQ(file.substr(12, 4), "PROJ");
  const auto chunks = SetupChunks(file);
  ASSERT_EQ(chunks.size(), 24u * 4 + 1);
  const char* order[] = {"SPLT", "AVII", "WAVI", "FMFI"};
  const size_t sizes[] = {640, 508, 76, 1272};
  for (int n = 0; n < 24; ++n)
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(chunks[n * 4 + k].id, order[k]) << n;
      EXPECT_EQ(chunks[n * 4 + k].body.size(), sizes[k]) << n;
    }
  EXPECT_EQ(chunks.back().id, "STNF");
  EXPECT_EQ(chunks.back().body.size(), 64u);
  double tempo;
  std::memcpy(&tempo, chunks.back().body.data() + 40, 8);
  EXPECT_EQ(tempo, 120.0);
  for (int n = 0; n < 24; ++n) EXPECT_EQ(At32(chunks[n * 4].body, 0), 0) << n;  // nothing used
}

TEST_F(MegaMix, SpecialTracksCarryTheirNamesKeysAndChannels) {
  std::vector<FileInfoRecord> records(24);
  std::memset(records.data(), 0, records.size() * sizeof(FileInfoRecord));
  const std::string path = (dir / "keys.mks").string();
  ASSERT_EQ(WriteMegaMixFile(path.c_str(), records.data()), 1);
  const auto chunks = SetupChunks(testkit::readFile(path));
  ASSERT_EQ(chunks.size(), 97u);
  struct Row {
    int track;
    const char* name;
    int key, at572, wavi64;
  } rows[] = {{7, "Sample 8", 43, 2, 7}, {8, "Sample 9", 72, 2, 8},    {16, "Video 1", 47, 2, 0},
              {17, "Video 2", 83, 2, 1}, {20, "AudioTrack", 44, 4, 8}, {23, "Sample 24", 60, 2, 7}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.track);
    const std::string& splt = chunks[r.track * 4].body;
    EXPECT_STREQ(splt.c_str() + 184, r.name);
    EXPECT_EQ(At32(splt, 32), r.key);
    EXPECT_EQ(At32(splt, 36), r.key);
    EXPECT_EQ(At32(splt, 304), r.key);
    EXPECT_EQ(At32(splt, 572), r.at572);
    EXPECT_EQ(At32(splt, 600), r.track);
    EXPECT_EQ(At32(splt, 12), r.track % 16);
    EXPECT_EQ(static_cast<uint8_t>(splt[52 + 100]), 100);
    EXPECT_EQ(At32(chunks[r.track * 4 + 2].body, 64), r.wavi64);
    EXPECT_EQ(At32(chunks[r.track * 4 + 1].body, 0), r.track);
    EXPECT_EQ(At32(chunks[r.track * 4 + 1].body, 440), 4);  // a filled value list
  }
}

TEST_F(MegaMix, OnlyTheSecondPathMarksATrackUsed) {
  std::vector<FileInfoRecord> records(24);
  std::memset(records.data(), 0, records.size() * sizeof(FileInfoRecord));
  std::snprintf(reinterpret_cast<char*>(records[0].bytes), 260, "a.wav");  // name only
  std::snprintf(reinterpret_cast<char*>(records[0].bytes + 260), 260, "/x/a.wav");
  std::snprintf(reinterpret_cast<char*>(records[3].bytes + 1008), 260, "/x/d.wav");
  const std::string path = (dir / "used.mks").string();
  ASSERT_EQ(WriteMegaMixFile(path.c_str(), records.data()), 1);
  const auto chunks = SetupChunks(testkit::readFile(path));
  ASSERT_EQ(chunks.size(), 97u);
  EXPECT_EQ(At32(chunks[0].body, 0), 0);
  EXPECT_EQ(At32(chunks[3 * 4].body, 0), 1);
  EXPECT_EQ(chunks[0 * 4 + 3].body.substr(0, 5), "a.wav");  // copied unchanged
}

TEST_F(MegaMix, AFileThatCannotBeMadeAnswersZero) {
  std::vector<FileInfoRecord> records(24);
  std::memset(records.data(), 0, records.size() * sizeof(FileInfoRecord));
  EXPECT_EQ(WriteMegaMixFile((dir / "missing/folder/x.mks").c_str(), records.data()), 0);
  EXPECT_EQ(WriteMegaMixFile(dir.path().c_str(), records.data()), 0);
  EXPECT_EQ(WriteMegaMixFile(nullptr, records.data()), 0);
}

// A write that fails part-way (the file size limit of a child process stops
// the file after its first kilobytes) answers 0 and leaves no partial file;
// below the limit the same child writes the whole file and answers 1.
TEST_F(MegaMix, AWriteThatFailsPartWayAnswersZeroAndRemovesTheFile) {
  struct Case {
    rlim_t limit;
    int expected;
    bool fileRemains;
  } cases[] = {{4096, 0, false}, {1 << 20, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    const std::filesystem::path path = dir / ("limited" + std::to_string(c.limit) + ".mks");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::signal(SIGXFSZ, SIG_IGN);
      rlimit lim{c.limit, c.limit};
      setrlimit(RLIMIT_FSIZE, &lim);
      std::vector<FileInfoRecord> records(24);
      std::memset(records.data(), 0, records.size() * sizeof(FileInfoRecord));
      _exit(WriteMegaMixFile(path.c_str(), records.data()) + 10);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.expected + 10);
    EXPECT_EQ(std::filesystem::exists(path), c.fileRemains);
    if (c.fileRemains) {
      EXPECT_EQ(std::filesystem::file_size(path), 60780u);
    }
  }
}

}  // namespace
