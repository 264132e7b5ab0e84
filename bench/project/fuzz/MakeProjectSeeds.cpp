// Writes seed files for the project readers' fuzz targets with the
// program's own writers: a VIP, its EDL and its mixer presets.
//   make_project_seeds <folder>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/ProgramState.h"
#include "core/ProjectLifecycle.h"
#include "core/SystemBase.h"
#include "project/EdlFiles.h"
#include "project/ProjectFileSetups.h"
#include "project/ProjectFileWriter.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_project_seeds <folder>\n");
    return 2;
  }
  SetProgramStateBits(kStateQuiet);
  if (!StartupDefaults()) return 1;
  const std::filesystem::path folder(argv[1]);
  std::filesystem::create_directories(folder);
  int failures = 0;
  for (int tracks : {1, 4}) {
    NewProjektParams request;
    request.np_Kind = kProjektKindVip;
    request.np_Tracks = tracks;
    const std::string name = "Seed" + std::to_string(tracks) + ".VIP";
    request.np_Name = name.c_str();
    const std::string where = folder.string();
    request.np_Folder = where.c_str();
    ProjektInfo* vip = GlobalNewProjekt(&request);
    if (!vip) return 1;
    const std::string stem = (folder / ("seed" + std::to_string(tracks))).string();
    failures += WriteProjectFile(vip, (stem + ".VIP").c_str(), 1, 0, nullptr, 0, nullptr) != 1;
    failures += WriteEdlFile(vip, (stem + ".EDL").c_str(), 0, 0, 0) != 1;
    failures += StoreMixerSetup(vip, (stem + ".mix").c_str(), -1, nullptr) != 1;
    failures += StoreMixerSetup(vip, (stem + "-snap.mix").c_str(), -2, nullptr) != 1;
    failures += StoreMixerSetup(vip, (stem + "-track.mix").c_str(), -1, GetVipTrack(vip, 0)) != 1;
  }
  if (failures) std::fprintf(stderr, "make_project_seeds: %d files not written\n", failures);
  return failures ? 1 : 0;
}
