#include "arranger/model/WaveDiskSpace.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/ProjectLifecycle.h"
#include "core/Requesters.h"
#include "core/Texts.h"

int CheckDiskSpaceForWave(ProjektInfo*, NewProjektParams* request, int copies, int showMessage,
                          int) {
  if (!request || (request->np_SampleFlags & kStorageRam)) return 1;
  const int width = BitsToSampleBytes(request->np_Bits);
  const int channels = (request->np_SampleFlags & kSiStereo) ? 2 : 1;
  const double bytes = static_cast<double>(request->np_Length) * width * channels *
                       request->np_Tracks * (copies > 0 ? copies : 1);
  std::error_code ec;
  const std::filesystem::path folder(request->np_Folder ? request->np_Folder : ".");
  const auto space = std::filesystem::space(folder, ec);
  if (ec) return 1;  // unknown: the write itself reports a full drive
  if (bytes + (1 << 20) <= static_cast<double>(space.available)) return 1;
  if (!showMessage) return 0;
  char text[512];
  std::snprintf(text, sizeof text,
                LoadTextById(kTextDiskTooSmall,
                             "Auf dem Laufwerk ist nicht genug Platz (%.0f MB nötig, %.0f MB "
                             "frei). Anderen Ordner wählen?"),
                bytes / 1048576.0, static_cast<double>(space.available) / 1048576.0);
  return TwoReqText(text, "&Ordner wählen", "&Abbruch", nullptr, 0) ? 2 : 0;
}
