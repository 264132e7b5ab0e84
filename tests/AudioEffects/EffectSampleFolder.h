// A temporary effect preset folder (with "AmpSim" and "Vocoder") for one
// test, and minimal wave files in it.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "DSP/ProjectToolHooks.h"

namespace effectrunner {

namespace fs = std::filesystem;

// Points the effect preset folder at a temporary folder for one test.
struct PresetFolder {
  PresetFolder() {
    root = fs::temp_directory_path() / ("corvadyne_fx_" + std::to_string(::getpid()));
    fs::create_directories(root / "AmpSim");
    fs::create_directories(root / "Vocoder");
    text() = root.string() + "/";
    saved = projectToolHooks().fxPresetFolder;
    projectToolHooks().fxPresetFolder = [] { return text().c_str(); };
  }
  ~PresetFolder() {
    projectToolHooks().fxPresetFolder = saved;
    fs::remove_all(root);
  }
  static std::string& text() {
    static std::string t;
    return t;
  }
  void WriteWav(const std::string& sub, const std::string& name) {
    fs::create_directories(root / sub);
    std::ofstream out(root / sub / name, std::ios::binary);
    const unsigned char header[44] = {'R', 'I', 'F',  'F',  36,  0,   0,    0,    'W', 'A', 'V',
                                      'E', 'f', 'm',  't',  ' ', 16,  0,    0,    0,   1,   0,
                                      1,   0,   0x44, 0xAC, 0,   0,   0x88, 0x58, 1,   0,   2,
                                      0,   16,  0,    'd',  'a', 't', 'a',  0,    0,   0,   0};
    out.write(reinterpret_cast<const char*>(header), sizeof header);
  }
  fs::path root;
  const char* (*saved)() = nullptr;
};

}  // namespace effectrunner
