// A temporary effect preset folder (with "AmpSim" and "Vocoder") for one
// test, and small wave files in it. The effects open their files through
// the host's effect sample projects, installed here as the program installs
// them (over a system base of its own when the test has none); the
// projects opened are closed with the folder.
#pragma once

#include <unistd.h>

#include <cstdint>

#include <filesystem>
#include <fstream>
#include <string>

#include "AudioEffects/EffectHostServices.h"
#include "DSP/ProjectToolHooks.h"
#include "core/Lists.h"
#include "core/ProjectLifecycle.h"
#include "core/SystemBase.h"
#include "formats/EffectSampleProjects.h"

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
    if (!SysBase) ownBase = StartupDefaults();
    EffectHostServices& s = effectHostServices();
    savedOpen = s.openEffectSampleProject;
    savedResample = s.resampleEffectSampleProject;
    s.openEffectSampleProject = [](const char* path, ProjektInfo* project, int, int rate,
                                   unsigned flags) {
      return OpenEffectSampleProject(path, project, nullptr, rate, flags);
    };
    s.resampleEffectSampleProject = [](ProjektInfo* project, int rate, int closeSource, int mark) {
      return ResampleEffectSampleProject(project, rate, closeSource != 0, mark != 0);
    };
  }
  ~PresetFolder() {
    effectHostServices().openEffectSampleProject = savedOpen;
    effectHostServices().resampleEffectSampleProject = savedResample;
    while (SysBase && ListFirst(&SysBase->sb_Projekts))
      DeleteProjekt(reinterpret_cast<ProjektInfo*>(ListFirst(&SysBase->sb_Projekts)));
    if (ownBase) FreeSystemBase();
    projectToolHooks().fxPresetFolder = saved;
    fs::remove_all(root);
  }
  static std::string& text() {
    static std::string t;
    return t;
  }
  // 64 frames of a 16-bit mono ramp at 44100 Hz.
  void WriteWav(const std::string& sub, const std::string& name) {
    fs::create_directories(root / sub);
    std::ofstream out(root / sub / name, std::ios::binary);
    const unsigned char header[44] = {'R', 'I', 'F',  'F',  164, 0,   0,    0,    'W', 'A', 'V',
                                      'E', 'f', 'm',  't',  ' ', 16,  0,    0,    0,   1,   0,
                                      1,   0,   0x44, 0xAC, 0,   0,   0x88, 0x58, 1,   0,   2,
                                      0,   16,  0,    'd',  'a', 't', 'a',  128,  0,   0,   0};
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    for (int i = 0; i < 64; ++i) {
      const int16_t v = static_cast<int16_t>(i * 256);
      out.write(reinterpret_cast<const char*>(&v), sizeof v);
    }
  }
  fs::path root;
  const char* (*saved)() = nullptr;
  bool ownBase = false;
  ProjektInfo* (*savedOpen)(const char*, ProjektInfo*, int, int, unsigned) = nullptr;
  ProjektInfo* (*savedResample)(ProjektInfo*, int, int, int) = nullptr;
};

}  // namespace effectrunner
