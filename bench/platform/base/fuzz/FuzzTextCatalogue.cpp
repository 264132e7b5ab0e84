// libFuzzer target over the text catalogue parser: any byte string is a
// catalogue; malformed lines are skipped, never a crash.
#include <string_view>

#include "platform/base/TextCatalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  plat::TextCatalogue catalogue;
  catalogue.parse(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz");
  for (uint32_t id : {0u, 1u, 100u, 0xFFFFFFFFu}) catalogue.find(id);
  return 0;
}
