// libFuzzer target over the profile functions: any byte string is read as
// an INI file, every section and key of it looked up.
#include <filesystem>

#include "bench/fuzz/FuzzInput.h"
#include "platform/base/Profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = fuzzinput::tempPath("fuzz_profile", ".ini");
  if (!fuzzinput::writeFile(path, data, size)) return 0;
  const std::filesystem::path file(path);
  int sections = 0;
  for (const std::string& section : plat::getProfileSectionNames(file)) {
    if (++sections > 64) break;
    int keys = 0;
    for (const std::string& key : plat::getProfileKeys(section, file)) {
      if (++keys > 64) break;
      plat::getProfileString(section, key, "", file, 16);
      plat::getProfileInt(section, key, 0, file);
    }
    plat::getProfileSection(section, file);
  }
  plat::getProfileString("", "", "default", file);
  std::remove(path.c_str());
  return 0;
}
