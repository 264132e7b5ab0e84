// libFuzzer target over the PNG and JPEG decoders: the bytes are decoded
// as both; damaged pictures are refused, never a crash.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/ui/gdi/PictureDecoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  plat::hasPngSignature(bytes);
  plat::decodePng(bytes);
  plat::decodeJpeg(bytes);
  return 0;
}
