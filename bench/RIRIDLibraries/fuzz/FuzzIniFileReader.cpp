// libFuzzer target over the control library's INI reader with its
// "$include<name>" lines: the input is cut at each "\n--\n" into the files
// a.ini, b.ini, c.ini and d.ini of a temporary folder of its own, so they can
// include each other (and themselves); a.ini is loaded and every section read.
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "RIRIDLibraries/ririd/Source/QVIniFileReader.h"
#include "bench/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path folder = [] {
    std::filesystem::path p = fuzzinput::tempPath("fuzz_ini_reader", ".d");
    std::filesystem::create_directories(p);
    return p;
  }();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  for (char name = 'a'; name <= 'd'; ++name) {
    const std::filesystem::path file = folder / (std::string(1, name) + ".ini");
    if (start > text.size()) {
      std::filesystem::remove(file);
      continue;
    }
    size_t end = name == 'd' ? std::string_view::npos : text.find("\n--\n", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view part = text.substr(start, end - start);
    if (!fuzzinput::writeFile(file, reinterpret_cast<const uint8_t*>(part.data()), part.size()))
      return 0;
    start = end + 4;
  }
  CQVIniFileReader reader;
  if (!reader.LoadFromFile((folder / "a.ini").c_str())) return 0;
  static char names[1 << 14];
  static char section[1 << 14];
  static char value[256];
  reader.GetSectionNames(names, sizeof names);
  for (const char* s = names; *s && s < names + sizeof names; s += std::strlen(s) + 1) {
    reader.GetSection(s, section, sizeof section);
    for (const char* e = section; *e && e < section + sizeof section; e += std::strlen(e) + 1) {
      const std::string entry(e);
      const std::string key = entry.substr(0, entry.find('='));
      reader.GetString(s, key.c_str(), "", value, sizeof value);
      reader.GetInt(s, key.c_str(), 0);
    }
  }
  return 0;
}
