// libFuzzer target over the video frame helpers: the first input byte picks
// the ".qvv" chunk walk (every chunk and its children, as the video stream
// walks them) or a JPEG frame decoded twice into one frame cache; the rest
// is the file or the frame. Each must end in 0 or a result, never a crash, a
// sanitizer report or a hang. Built with CORVADYNE_FUZZ=ON and clang (see
// bench/CMakeLists.txt); run for example with
//   build/fuzz/bench/fuzz_video_frames -max_total_time=60 -max_len=8192
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/ProgramState.h"
#include "core/SystemBase.h"
#include "formats/QvvReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] {
    SetProgramStateBits(kStateQuiet);
    return StartupDefaults();
  }();
  if (!started || size == 0) return 0;
  if (data[0] & 1) {
    VideoFrameCache cache;
    DIB* out = nullptr;
    for (int i = 0; i < 2; ++i)
      if (DecodeJpegFrame(&cache, data + 1, static_cast<int>(size - 1), &out) && out != cache.picture)
        __builtin_trap();
    FreeDib31(cache.picture);
    return 0;
  }
  const char* tmp = std::getenv("TMPDIR");
  const std::string path = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/fuzz_video_frames." +
                           std::to_string(getpid()) + ".qvv";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data + 1, 1, size - 1, f);
  std::fclose(f);
  plat::File file;
  if (file.open(path, plat::FileAccess::Read, plat::FileDisposition::OpenExisting)) {
    QvvChunkHeader root{};
    if (ReadQvvChunkHeader(&file, &root, nullptr)) {
      QvvChunkHeader child{};
      for (int i = 0; i < 256 && ReadQvvChunkHeader(&file, &child, &root); ++i) {
        if (QvvChunkHeaderLength(child) == 24) {
          QvvChunkHeader grandchild{};
          for (int k = 0; k < 256 && ReadQvvChunkHeader(&file, &grandchild, &child); ++k) {
          }
        }
      }
    }
  }
  std::remove(path.c_str());
  return 0;
}
