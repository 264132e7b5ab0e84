// The mega-mix file (".mks"): one song set-up of 24 tracks that refers to
// the wave files the arrangement's mega-mix export rendered. The writer
// builds the default set-up in memory (CSpinnetSetup), puts the caller's 24
// file records into it and writes it as one RIFF form "MAKE" holding "PROJ"
// and the list "STUP" (per track "SPLT", "AVII", "WAVI", "FMFI", then
// "STNF"). Nothing in the program reads the file back.
//
// Main thread (the export command). Fields are written byte by byte,
// little-endian.
#pragma once

#include <cstdint>

constexpr int kMegaMixTracks = 24;
constexpr int kMegaMixSpltBytes = 640;
constexpr int kMegaMixFileRecordBytes = 1272;
constexpr int kMegaMixAviiBytes = 508;
constexpr int kMegaMixWaviBytes = 76;
constexpr int kMegaMixHeaderBytes = 64;
constexpr int kMegaMixFileBytes = 60780;

// One track's file record: the wave file's name (0), its path (260), the
// record kind 3 (580), the length in milliseconds (844) and the path again
// (1008; non-empty marks the track used).
struct FileInfoRecord {
  uint8_t bytes[kMegaMixFileRecordBytes];
};

// A value list of a count and four values; Get answers 0 beyond the count.
struct ValueList4 {
  int32_t count = 0;
  int32_t values[4] = {};
  void Fill(int32_t a, int32_t b, int32_t c, int32_t d);
  int32_t Get(int index) const;
  void Store(uint8_t* out) const;
  static ValueList4 Load(const uint8_t* in);
};

struct SetupTrack {
  uint8_t splt[kMegaMixSpltBytes];
  FileInfoRecord file;
  uint8_t avii[kMegaMixAviiBytes];
  uint8_t wavi[kMegaMixWaviBytes];
};

class CSpinnetSetup {
 public:
  CSpinnetSetup();
  virtual ~CSpinnetSetup();
  CSpinnetSetup(const CSpinnetSetup&) = delete;
  CSpinnetSetup& operator=(const CSpinnetSetup&) = delete;

  bool valid() const { return record_ != nullptr; }
  void InitSong(int songNumber);
  void InitTracks();
  void InitTrack(int n);
  void InitTrackAviiBlock(int n);
  void InitTrackWaviBlock(int n);

  uint8_t* header();
  SetupTrack& track(int n);
  int32_t songNumber() const;

 private:
  struct Record;
  Record* record_ = nullptr;
};

// Writes the file; 1 when every chunk was written, 0 when the file cannot
// be made or a write fails (the partial file is then removed). The tempo
// is accepted for the arrangement's call and not used.
int WriteMegaMixFile(const char* path, const FileInfoRecord* records, double tempo = 120.0);
