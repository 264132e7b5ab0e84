// libFuzzer target over the sample file header reader: any byte string is
// read as the header of a WAVE file through the mmio layer. Refused or
// read, never a crash, a sanitizer report or a hang.
#include "bench/fuzz/FuzzInput.h"
#include "core/ProgramState.h"
#include "core/ProjectRecords.h"
#include "core/SampleFileIO.h"
#include "core/WaveHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] {
    SetProgramStateBits(kStateQuiet);
    return true;
  }();
  static const std::string path = fuzzinput::tempPath("fuzz_wave_header", ".wav");
  if (!started || !fuzzinput::writeFile(path, data, size)) return 0;
  SampleInfo* sample = AllocSampleRecord();
  sample->si_Extension = AllocSampleExtension();
  if (HMMIO file = MyMmioOpen(path.c_str(), MMIO_READ, 0)) {
    IsRiffFile(file);
    MyMmioClose(file);
  }
  if (HMMIO file = MyMmioOpen(path.c_str(), MMIO_READ, 0)) {
    ReadWaveHeader(sample, file, path.c_str(), 0);
    MyMmioClose(file);
  }
  FreeSampleRecord(sample);
  return 0;
}
