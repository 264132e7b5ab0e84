// Digital audio extraction: the drives that can read an audio CD, their
// door, tray and status, the disc's track list and its audio sectors (2352
// bytes, 588 stereo frames of 16-bit little-endian values each).
//
// The drives are the system's CD drives through libcdio; a test (or the
// user) may add a disc image (a CUE sheet with its BIN file), which answers
// as a drive with its disc always in. The CD compare test uses only this
// interface.
//
// Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr int kCdSectorBytes = 2352;
constexpr int kCdSectorFrames = 588;

struct CdTrackEntry {
  int32_t start = 0;   // first sector
  int32_t length = 0;  // sectors
};

struct CdDriveStatus {
  int trayState = 0;  // nonzero: the drive reports its tray (open or closed)
  bool discPresent = false;
};

class CdExtractionDrive {
 public:
  virtual ~CdExtractionDrive() = default;
  virtual std::string vendor() const = 0;
  virtual std::string product() const = 0;
  virtual void lockDoor(bool locked) = 0;
  virtual void eject() = 0;
  virtual void closeTray() = 0;
  virtual CdDriveStatus status() = 0;
  // The audio tracks of the disc in it (empty: none readable).
  virtual std::vector<CdTrackEntry> readTrackList() = 0;
  // `count` sectors from `sector` into buffer (count x 2352 bytes); false
  // when they cannot be read.
  virtual bool readAudioSectors(int32_t sector, int count, uint8_t* buffer) = 0;
};

// The drives found: the added images when there are any (then only they),
// else the system's drives.
std::vector<std::unique_ptr<CdExtractionDrive>> ListCdDrives();
// Adds a disc image as a drive (vendor "Image", product its file name);
// an empty path removes all added images.
void SetCdImageDrive(const std::string& cuePath);
// A drive on one image, for callers that read it directly.
std::unique_ptr<CdExtractionDrive> OpenCdImageDrive(const std::string& cuePath);
