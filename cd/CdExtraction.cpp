#include "cd/CdExtraction.h"

#include <cdio/cdio.h>
#include <cdio/device.h>
#include <cdio/disc.h>
#include <cdio/logging.h>
#include <cdio/read.h>
#include <cdio/track.h>

#include <cctype>
#include <filesystem>
#include <fstream>

namespace {

std::vector<std::string>& imagePaths() {
  static std::vector<std::string> paths;
  return paths;
}

// Whether a cue sheet names any track. libcdio keeps a copy of the sheet's
// file name when a sheet without tracks fails to open, so such a sheet is
// answered here as a disc without tracks.
bool sheetHasTrack(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    size_t i = 0;
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (line.compare(i, 5, "TRACK") == 0 || line.compare(i, 5, "track") == 0) return true;
  }
  return false;
}

// libcdio's messages go to its log handler, not to stderr.
void quietLog(cdio_log_level_t, const char*) {}

class CdioDrive : public CdExtractionDrive {
 public:
  CdioDrive(std::string source, bool image) : source_(std::move(source)), image_(image) {
    cdio_log_set_handler(&quietLog);
    if (!image_) {
      if (CdIo_t* c = cdio_open(source_.c_str(), DRIVER_DEVICE)) {
        cdio_hwinfo_t hw{};
        if (cdio_get_hwinfo(c, &hw)) {
          vendor_ = hw.psz_vendor;
          product_ = hw.psz_model;
        }
        cdio_destroy(c);
      }
    } else {
      vendor_ = "Image";
      product_ = std::filesystem::path(source_).filename().string();
    }
  }
  ~CdioDrive() override { close(); }
  std::string vendor() const override { return vendor_; }
  std::string product() const override { return product_; }
  void lockDoor(bool) override {}
  void eject() override {
    close();
    if (image_) return;
    if (CdIo_t* c = cdio_open(source_.c_str(), DRIVER_DEVICE)) cdio_eject_media(&c);
  }
  void closeTray() override {
    if (!image_) cdio_close_tray(source_.c_str(), nullptr);
  }
  CdDriveStatus status() override {
    CdDriveStatus s;
    s.trayState = 1;
    // An image's disc is always in; whether it can be read shows in its
    // track list.
    s.discPresent = image_ || open() != nullptr;
    return s;
  }
  std::vector<CdTrackEntry> readTrackList() override {
    std::vector<CdTrackEntry> tracks;
    CdIo_t* c = open();
    if (!c) return tracks;
    const track_t first = cdio_get_first_track_num(c), count = cdio_get_num_tracks(c);
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK) return tracks;
    for (track_t t = first; t < first + count; ++t) {
      if (cdio_get_track_format(c, t) != TRACK_FORMAT_AUDIO) continue;
      CdTrackEntry e;
      e.start = cdio_get_track_lsn(c, t);
      e.length = static_cast<int32_t>(cdio_get_track_sec_count(c, t));
      if (e.start >= 0 && e.length > 0) tracks.push_back(e);
    }
    return tracks;
  }
  bool readAudioSectors(int32_t sector, int count, uint8_t* buffer) override {
    CdIo_t* c = open();
    return c && count > 0 && cdio_read_audio_sectors(c, buffer, sector, count) == DRIVER_OP_SUCCESS;
  }

 private:
  CdIo_t* open() {
    if (!cdio_ && image_ && !sheetHasTrack(source_)) return nullptr;
    if (!cdio_)
      cdio_ = image_ ? cdio_open_cue(source_.c_str()) : cdio_open(source_.c_str(), DRIVER_DEVICE);
    return cdio_;
  }
  void close() {
    if (cdio_) cdio_destroy(cdio_);
    cdio_ = nullptr;
  }
  std::string source_, vendor_, product_;
  bool image_;
  CdIo_t* cdio_ = nullptr;
};

}  // namespace

void SetCdImageDrive(const std::string& cuePath) {
  if (cuePath.empty())
    imagePaths().clear();
  else
    imagePaths().push_back(cuePath);
}

std::unique_ptr<CdExtractionDrive> OpenCdImageDrive(const std::string& cuePath) {
  return std::make_unique<CdioDrive>(cuePath, true);
}

std::vector<std::unique_ptr<CdExtractionDrive>> ListCdDrives() {
  std::vector<std::unique_ptr<CdExtractionDrive>> drives;
  for (const std::string& p : imagePaths()) drives.push_back(OpenCdImageDrive(p));
  cdio_log_set_handler(&quietLog);
  if (!imagePaths().empty()) return drives;
  if (char** list = cdio_get_devices(DRIVER_DEVICE)) {
    for (char** d = list; *d; ++d) drives.push_back(std::make_unique<CdioDrive>(*d, false));
    cdio_free_device_list(list);
  }
  return drives;
}
