#include "core/InfoZip.h"

#include <atomic>
#include <filesystem>

#include "platform/base/Log.h"
#include "platform/base/Zip.h"

namespace {

std::atomic<bool> zipMissing{false}, unzipMissing{false};
// The version the loaded sides report (the libraries' own numbers once).
constexpr int kZipVersion = 300;

}  // namespace

void SetZipLibrariesMissing(bool zip, bool unzip) {
  zipMissing = zip;
  unzipMissing = unzip;
}

CInfoZip::CInfoZip() = default;

CInfoZip::~CInfoZip() {
  FreeZipLibrary();
  FreeUnzipLibrary();
}

int CInfoZip::LoadZipLibrary() {
  if (zipLoaded_) return 1;
  if (zipMissing) {
    lastError_ = 1;
    plat::log(plat::LogLevel::Warning, "zip: the packing library is not available");
    return 0;
  }
  zipLoaded_ = true;
  return 1;
}

int CInfoZip::LoadUnzipLibrary() {
  if (unzipLoaded_) return 1;
  if (unzipMissing) {
    lastError_ = 1;
    plat::log(plat::LogLevel::Warning, "zip: the unpacking library is not available");
    return 0;
  }
  unzipLoaded_ = true;
  return 1;
}

int CInfoZip::FreeZipLibrary() {
  zipLoaded_ = false;
  return 1;
}

int CInfoZip::FreeUnzipLibrary() {
  unzipLoaded_ = false;
  names_.clear();
  names_.shrink_to_fit();
  return 1;
}

int CInfoZip::ZipFiles(const char* archive, const char* const* files, int count) {
  errorFlag_ = false;
  if (!zipLoaded_) {
    lastError_ = 3;
    errorFlag_ = true;
    return 0;
  }
  if (!archive || !*archive || count < 0 || (count > 0 && !files)) {
    errorFlag_ = true;
    return 0;
  }
  std::vector<std::filesystem::path> list;
  for (int i = 0; i < count; ++i)
    if (files[i]) list.emplace_back(files[i]);
  plat::ZipReport report;
  if (!plat::zipFiles(archive, list, &report)) errorFlag_ = true;
  for (auto& n : report.names) names_.push_back(std::move(n));
  return errorFlag_ ? 0 : 1;
}

void CInfoZip::FillUnzipParams(UnzipParams* params) {
  if (!params) return;
  if (unzipLoaded_) {
    params->version = kZipVersion;
  } else {
    params->version = 0;
    lastError_ = 3;
  }
  params->overwrite = 1;
  params->keepFolders = 1;
}

int CInfoZip::unzip(const char* archive, const char* spec, const char* folder) {
  UnzipParams params;
  FillUnzipParams(&params);
  params.archive = archive ? archive : "";
  params.specs.assign(1, spec ? spec : "");
  params.folder = folder ? folder : "";
  errorFlag_ = false;
  if (params.version == 0 || params.archive.empty() || params.folder.empty()) return 0;
  int files = 0;
  for (const std::string& s : params.specs) {
    plat::ZipReport report;
    const int n = plat::unzipFiles(params.archive, s, params.folder, &report);
    if (n < 0 || !report.errors.empty()) errorFlag_ = true;
    if (n > 0) files += n;
    for (auto& name : report.names) names_.push_back(std::move(name));
  }
  return files;
}

int CInfoZip::UnzipAll(const char* archive, const char* folder) {
  unzip(archive, "*.*", folder);
  return 1;
}

int CInfoZip::UnzipFiles(const char* archive, const char* fileSpec, const char* folder) {
  return unzip(archive, fileSpec, folder) > 0 ? 1 : 0;
}
