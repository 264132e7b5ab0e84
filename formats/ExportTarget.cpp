#include "formats/ExportTarget.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "core/FileNames.h"
#include "formats/AudioInterfaces.h"
#include "formats/WaveExporter.h"

namespace fs = std::filesystem;

std::string ExportScratchPath(const std::string& target) {
  const fs::path t(target);
  return (t.parent_path() /
          ("." + t.stem().string() + ".bounce-" + std::to_string(getpid()) + t.extension().string()))
      .string();
}

std::string ExportPartPath(const std::string& path, int index) {
  if (index == 0) return path;
  char name[kPathBytes];
  std::snprintf(name, sizeof name, "%s", path.c_str());
  char ext[8];
  std::snprintf(ext, sizeof ext, ".W%02d", index);
  SetFileExtension(name, ext, 1);
  return name;
}

void RemoveExportParts(const std::string& path) {
  std::error_code ec;
  for (int i = 0; i < kAcmMaxParts; ++i) fs::remove(ExportPartPath(path, i), ec);
}

bool ReplaceExportTarget(const std::string& scratch, const std::string& target) {
  std::error_code ec;
  for (int i = kAcmMaxParts - 1; i >= 1; --i) {
    const std::string from = ExportPartPath(scratch, i), to = ExportPartPath(target, i);
    if (fs::exists(from, ec)) {
      fs::rename(from, to, ec);
      if (ec) return false;
    } else {
      fs::remove(to, ec);
    }
  }
  fs::rename(scratch, target, ec);
  return !ec;
}

bool FinishScratchExport(VideoExport* exporter, const std::string& scratch,
                         const std::string& target, bool complete) {
  if (complete && ReplaceExportTarget(scratch, target)) {
    if (exporter) exporter->OutputRenamed(target.c_str());
    return true;
  }
  RemoveExportParts(scratch);
  if (exporter) exporter->OutputRenamed(nullptr);
  return false;
}
