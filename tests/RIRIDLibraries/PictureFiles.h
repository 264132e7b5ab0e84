// Test pictures for the loader tests: a small source picture written as
// PPM, and a reader for the PNM / PAM files the reference decoders print.
#pragma once

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/kit/TestKit.h"

namespace picturetest {

// Pixels top row first, channels as the file gives them (1 to 4), values
// scaled to maxval.
struct Pnm {
  int width = 0, height = 0, depth = 0, maxval = 0;
  std::vector<int> samples;
  int at(int x, int y, int c) const {
    return samples[(static_cast<std::size_t>(y) * width + x) * depth + c];
  }
};

inline bool parsePnm(const std::string& bytes, Pnm* out) {
  std::istringstream in(bytes);
  std::string magic;
  in >> magic;
  Pnm p;
  if (magic == "P7") {
    std::string key;
    while (in >> key && key != "ENDHDR") {
      if (key == "WIDTH")
        in >> p.width;
      else if (key == "HEIGHT")
        in >> p.height;
      else if (key == "DEPTH")
        in >> p.depth;
      else if (key == "MAXVAL")
        in >> p.maxval;
      else
        std::getline(in, key);
    }
  } else if (magic == "P5" || magic == "P6") {
    in >> p.width >> p.height >> p.maxval;
    p.depth = magic == "P5" ? 1 : 3;
  } else if (magic == "P4") {
    in >> p.width >> p.height;
    in.get();
    p.depth = 1;
    p.maxval = 255;
    for (int y = 0; y < p.height; ++y) {
      std::string row(static_cast<std::size_t>((p.width + 7) / 8), '\0');
      if (!in.read(row.data(), static_cast<std::streamsize>(row.size()))) return false;
      for (int x = 0; x < p.width; ++x)
        p.samples.push_back((static_cast<unsigned char>(row[x / 8]) >> (7 - x % 8)) & 1 ? 0 : 255);
    }
    *out = std::move(p);
    return true;
  } else {
    return false;
  }
  in.get();
  const int bytesPer = p.maxval > 255 ? 2 : 1;
  const std::size_t n = static_cast<std::size_t>(p.width) * p.height * p.depth;
  p.samples.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    int v = in.get();
    if (bytesPer == 2) v = (v << 8) | in.get();
    if (!in) return false;
    p.samples[i] = v;
  }
  *out = std::move(p);
  return true;
}

inline Pnm runReference(const std::vector<std::string>& argv) {
  Pnm p;
  // The runner mixes standard error in; the tools' messages are dropped.
  std::vector<std::string> shell = {"sh", "-c", "\"$@\" 2>/dev/null", "sh"};
  shell.insert(shell.end(), argv.begin(), argv.end());
  testkit::ToolResult r = testkit::runTool(shell);
  EXPECT_EQ(r.exitCode, 0) << argv[0];
  EXPECT_TRUE(parsePnm(r.output, &p)) << argv[0];
  return p;
}

// A w x h picture with varied colours; with colours > 0 only that many
// distinct ones (for palette files).
inline void writePpm(const std::filesystem::path& path, int w, int h, int colours = 0,
                     int maxval = 255) {
  std::string s =
      "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n" + std::to_string(maxval) + "\n";
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int rgb[3] = {(x * 37 + y * 11) % 256, (y * 53 + 7) % 256, (x * y * 29 + 100) % 256};
      if (colours > 0) {
        const int k = (x + y * w) % colours;
        rgb[0] = k * 255 / std::max(1, colours - 1);
        rgb[1] = colours > 2 ? (k * 97) % 256 : rgb[0];
        rgb[2] = colours > 2 ? 255 - k * 13 : rgb[0];
      }
      for (int c : rgb) {
        if (maxval > 255) {
          const int v = c * 257 + (x * 7 + c) % 200;
          s += static_cast<char>(v >> 8);
          s += static_cast<char>(v & 0xFF);
        } else {
          s += static_cast<char>(c);
        }
      }
    }
  testkit::writeFile(path, s);
}

}  // namespace picturetest
