// libFuzzer target over the file kind detection: the first input byte picks
// the file name's extension, the rest becomes the file, and CheckFile runs
// on it as the openers call it. A damaged header must give a kind (0, 2 or
// the header's own), never a crash, a sanitizer report or a hang, and the
// file must be left as it was. Built with CORVADYNE_FUZZ=ON and clang (see
// bench/CMakeLists.txt); run for example with
//   build/fuzz/bench/fuzz_check_file -max_total_time=60 -max_len=4096
// (the bounded mutation test in formats_tests covers it in every build).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/ProgramState.h"
#include "core/SampleFileIO.h"
#include "formats/FileKinds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* kExtensions[] = {".wav", ".HDP", "",     ".R",   ".cor", ".EDL",
                                      ".syn", ".mid", ".qvv", ".rap", ".VIP", ".dat"};
  static const bool started = [] {
    SetProgramStateBits(kStateQuiet);
    SetCheckFileReopenDelayForTesting(0);
    return true;
  }();
  if (!started || size == 0) return 0;
  const char* tmp = std::getenv("TMPDIR");
  const std::string path = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/fuzz_check_file." +
                           std::to_string(getpid()) +
                           kExtensions[data[0] % (sizeof kExtensions / sizeof *kExtensions)];
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data + 1, 1, size - 1, f);
  std::fclose(f);
  HMMIO file = MyMmioOpen(path.c_str(), MMIO_READ, 0);
  CheckFile(&file, path.c_str(), data[0] & 0x80 ? 1 : 0, 0);
  if (file) MyMmioClose(file);
  std::remove(path.c_str());
  return 0;
}
