// libFuzzer target over the MP3 file readers: the input becomes an ".mp3"
// file; its ID3v2 tag is read (and, with the first byte's low bit, saved
// again with a new title), and the MP3 reader probes, opens and reads it all
// in blocks. A damaged tag or stream must read as no tag or give E_FAIL,
// never a crash, a sanitizer report or a hang; reading leaves the file as it
// was. Built with CORVADYNE_FUZZ=ON and clang (see bench/CMakeLists.txt); run
// for example with
//   build/fuzz/bench/fuzz_mp3_file -max_total_time=60 -max_len=8192
// (the bounded mutation test in formats_tests covers it in every build).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/fuzz/FuzzInput.h"
#include "formats/Mp3Reader.h"
#include "video/Id3v2Tags.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string path = fuzzinput::tempPath("fuzz_mp3_file", ".mp3");
  if (!fuzzinput::writeFile(path, data + 1, size - 1)) return 0;
  {
    ID3V2Tags tags(path.c_str());
    (void)tags.GetTitle();
    (void)tags.GetComment();
    (void)tags.GetYear();
    if (data[0] & 1) {
      tags.SetTitle("A title long enough to grow the tag beyond what it had");
      tags.Save();
    }
  }
  CMP3Reader reader(data[0] & 2 ? 1 : 0);
  reader.Probe(path.c_str());
  if (reader.Open(path.c_str(), nullptr, 0, nullptr) == 0) {
    ReaderInfo info;
    reader.GetInfo(&info, 0);
    std::vector<uint8_t> buffer(16384);
    const int64_t frames = info.lengthFrames < 1 << 20 ? info.lengthFrames : 1 << 20;
    for (int64_t pos = 0; pos < frames; pos += 4096) {
      int bytes = static_cast<int>(buffer.size());
      reader.Read(pos, buffer.data(), &bytes, 0);
    }
  }
  reader.Close();
  std::remove(path.c_str());
  return 0;
}
