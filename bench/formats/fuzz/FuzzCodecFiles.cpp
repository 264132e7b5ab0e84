// libFuzzer target over the FLAC, Ogg Vorbis and AIFF readers: the first
// input byte picks the reader (and whether a read seeks), the rest becomes
// the file. Open, GetInfo and bounded reads must end in a result code or a
// short read, never a crash, a sanitizer report or a hang; the AIFF quick
// check runs on the same bytes. Built with CORVADYNE_FUZZ=ON and clang (see
// bench/CMakeLists.txt); run for example with
//   build/fuzz/bench/fuzz_codec_files -max_total_time=60 -max_len=8192
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/ProgramState.h"
#include "core/RiffFile.h"
#include "formats/AiffFile.h"
#include "formats/FlacFile.h"
#include "formats/OggVorbis.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] {
    SetProgramStateBits(kStateQuiet);
    return true;
  }();
  if (!started || size == 0) return 0;
  static const char* kExtensions[] = {".aif", ".flac", ".ogg"};
  const int kind = data[0] % 3;
  const char* tmp = std::getenv("TMPDIR");
  const std::string path = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/fuzz_codec_files." +
                           std::to_string(getpid()) + kExtensions[kind];
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data + 1, 1, size - 1, f);
  std::fclose(f);
  std::unique_ptr<AudioReader2> reader;
  if (kind == 0) reader.reset(CreateAIFFReader());
  if (kind == 1) reader.reset(NewFlacReader());
  if (kind == 2) reader.reset(CreateOGGReader());
  if (reader && reader->Open(path.c_str(), nullptr, 0, nullptr) == S_OK) {
    ReaderInfo info{};
    if (reader->GetInfo(&info, 1) == S_OK) {
      std::vector<uint8_t> buf(1 << 16);
      int64_t frame = (data[0] & 0x80) ? 1000 : 0;
      for (int i = 0; i < 8; ++i) {
        int bytes = static_cast<int>(buf.size());
        if (reader->Read(frame, buf.data(), &bytes, 0) != S_OK || bytes <= 0) break;
        if (bytes > static_cast<int>(buf.size())) __builtin_trap();
        frame += bytes / 4 + 1;  // every second read seeks
      }
    }
    reader->Close();
  }
  if (kind == 0) {
    HMMIO h = mmioOpen(path.c_str(), MMIO_READ);
    if (h) {
      CheckAiffFile(h);
      mmioClose(h);
    }
  }
  std::remove(path.c_str());
  return 0;
}
