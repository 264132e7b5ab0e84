// libFuzzer target over the bitmap loaders of the picture class: the bytes
// as a packed DIB, as a BMP file read from its start, and as a JPEG file.
#include "bench/fuzz/FuzzInput.h"
#include "controls/Dib.h"
#include "core/ProgramState.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] {
    SetProgramStateBits(kStateQuiet);
    return true;
  }();
  static const std::string path = fuzzinput::tempPath("fuzz_dib", ".bmp");
  if (!started) return 0;
  {
    CDIB packed;
    packed.CreateFromPacked(data, size);
  }
  if (!fuzzinput::writeFile(path, data, size)) return 0;
  {
    CDIB bmp;
    plat::File file;
    if (file.open(path, plat::FileAccess::Read, plat::FileDisposition::OpenExisting))
      bmp.ReadFromFile(&file);
  }
  {
    CDIB jpeg;
    jpeg.LoadJpeg(path.c_str());
  }
  std::remove(path.c_str());
  return 0;
}
