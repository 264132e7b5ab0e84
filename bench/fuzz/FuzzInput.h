// What every libFuzzer target shares: the input written to a file of the
// process's own (in TMPDIR, else /tmp), for the readers that take a path.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzzinput {

// A path unique to this process: "<tmp>/<stem>.<pid><extension>".
inline std::string tempPath(const char* stem, const char* extension) {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/" + stem + "." +
         std::to_string(getpid()) + extension;
}

// Writes the bytes to path; false when the file cannot be written.
inline bool writeFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

}  // namespace fuzzinput
