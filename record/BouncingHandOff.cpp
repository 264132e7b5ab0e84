#include "record/BouncingHandOff.h"

#include <cstdio>
#include <filesystem>

#include "core/Requesters.h"
#include "core/Settings.h"
#include "record/BounceRender.h"
#include "record/TrackBounce.h"

namespace fs = std::filesystem;

int IsMediaApplicationLinked() { return 0; }

std::string MediaApplicationPath() {
  if (!TrackBounceExternalProgram().empty()) return TrackBounceExternalProgram();
  return MainSettings.ClipvanePath;
}

int RunMediaApplication(ProjektInfo*, const char* descriptionFile, int, int, ProjektInfo*) {
  const std::string program = MediaApplicationPath();
  std::error_code ec;
  if (program.empty() || !fs::is_regular_file(program, ec)) {
    MessageBoxId(151, 0);
    return 0;
  }
  char line[1024];
  std::snprintf(line, sizeof line, "OpenVideoOnDVD - start app %s", program.c_str());
  BounceLog(line);
  std::vector<std::string> arguments;
  if (descriptionFile && *descriptionFile) arguments.emplace_back(descriptionFile);
  return RunExternalProgram(program, arguments, fs::path(program).parent_path().string());
}

int WriteChannelFileDescription(const std::string& path, int sampleRate, int bits,
                                const std::vector<std::pair<std::string, std::string>>& files) {
  std::error_code ec;
  fs::remove(path, ec);
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return 0;
  std::fprintf(f, "[Files]\nSampleRate=%d\nBitDepth=%d\n", sampleRate, bits);
  for (const auto& [key, file] : files) std::fprintf(f, "%s=%s\n", key.c_str(), file.c_str());
  return std::fclose(f) == 0 ? 1 : 0;
}
