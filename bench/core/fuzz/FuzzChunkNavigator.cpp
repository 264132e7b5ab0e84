// libFuzzer target over the RIFF/RF64 chunk navigator and the metadata
// reader: any byte string is written to a file and walked as a WAVE file.
// Damaged input must be refused or read as far as it is sound; a crash, a
// sanitizer report or a hang is a finding. Built with CORVADYNE_FUZZ=ON and
// clang (see bench/CMakeLists.txt); run for example with
//   build/fuzz/bench/fuzz_chunk_navigator -max_total_time=60 -max_len=4096
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/ProjectRecords.h"
#include "core/RiffFile.h"
#include "core/WaveMetadata.h"

namespace {

const std::string& inputPath() {
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/fuzz_chunk_navigator." +
           std::to_string(getpid()) + ".wav";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = inputPath();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  WaveChunkFile nav;
  if (nav.OpenRead(path.c_str())) {
    uint8_t buffer[64];
    for (int i = 0; i < 4096 && nav.IsValid(); ++i) {
      if (!nav.NextChunk()) {
        if (!nav.ListOpen()) break;
        nav.EndList(0);
        continue;
      }
      nav.ReadData(buffer, sizeof buffer);
    }
  }
  nav.Close();

  ProjektInfo* project = AllocProjektRecord();
  project->pi_Kind = kProjektKindWave;
  project->pi_Length = 1 << 20;
  ReadWaveMetadata(project, nullptr, path.c_str());
  FreeProjektRecord(project);
  IsMultichannelWave(path.c_str());
  HasRF64Reserve(path.c_str(), 1);
  return 0;
}
