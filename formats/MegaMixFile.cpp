#include "formats/MegaMixFile.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>

#include "core/RiffFile.h"
#include "core/SampleFileIO.h"

struct CSpinnetSetup::Record {
  uint8_t header[kMegaMixHeaderBytes];
  SetupTrack tracks[kMegaMixTracks];
  int32_t song;
};

namespace {

void put32(uint8_t* block, int at, int32_t v) { PutLE32(block + at, static_cast<uint32_t>(v)); }
void putDouble(uint8_t* block, int at, double v) {
  uint64_t u;
  std::memcpy(&u, &v, 8);
  PutLE64(block + at, u);
}
void putFloat(uint8_t* block, int at, float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  PutLE32(block + at, u);
}

int trackKey(int n) {
  if (n < 8) return n + 36;
  if (n < 16) return n + 64;
  if (n == 16) return 47;
  if (n == 17) return 83;
  if (n == 20) return 44;
  return 60;
}

constexpr FOURCC kMake = MakeFourCC('M', 'A', 'K', 'E');
constexpr FOURCC kProj = MakeFourCC('P', 'R', 'O', 'J');
constexpr FOURCC kStup = MakeFourCC('S', 'T', 'U', 'P');

bool writeChunk(HMMIO file, FOURCC id, const void* data, uint32_t size) {
  MMCKINFO chunk{};
  chunk.ckid = id;
  chunk.cksize = size;
  if (mmioCreateChunk(file, &chunk, 0) != MMSYSERR_NOERROR) return false;
  if (mmioWrite(file, data, size) != static_cast<int64_t>(size)) return false;
  return mmioAscend(file, &chunk, 0) == MMSYSERR_NOERROR;
}

}  // namespace

void ValueList4::Fill(int32_t a, int32_t b, int32_t c, int32_t d) {
  count = 4;
  values[0] = a;
  values[1] = b;
  values[2] = c;
  values[3] = d;
}
int32_t ValueList4::Get(int index) const {
  return index >= 0 && index < count && index < 4 ? values[index] : 0;
}
void ValueList4::Store(uint8_t* out) const {
  PutLE32(out, static_cast<uint32_t>(count));
  for (int i = 0; i < 4; ++i) PutLE32(out + 4 + 4 * i, static_cast<uint32_t>(values[i]));
}
ValueList4 ValueList4::Load(const uint8_t* in) {
  ValueList4 v;
  v.count = static_cast<int32_t>(GetLE32(in));
  for (int i = 0; i < 4; ++i) v.values[i] = static_cast<int32_t>(GetLE32(in + 4 + 4 * i));
  return v;
}

CSpinnetSetup::CSpinnetSetup() : record_(new (std::nothrow) Record{}) {}
CSpinnetSetup::~CSpinnetSetup() { delete record_; }

uint8_t* CSpinnetSetup::header() { return record_->header; }
SetupTrack& CSpinnetSetup::track(int n) { return record_->tracks[n]; }
int32_t CSpinnetSetup::songNumber() const { return record_->song; }

void CSpinnetSetup::InitSong(int s) {
  if (!record_) return;
  std::memset(record_->header, 0, sizeof record_->header);
  putDouble(record_->header, 8, 120.0);
  put32(record_->header, 24, 1);
  putDouble(record_->header, 40, 120.0);
  record_->song = s;
  InitTracks();
}

void CSpinnetSetup::InitTracks() {
  for (int n = 0; n < kMegaMixTracks; ++n) {
    SetupTrack& t = record_->tracks[n];
    std::memset(&t, 0, sizeof t);
    put32(t.splt, 600, n);
    put32(t.avii, 0, n);
    put32(t.splt, 612, record_->song);
    InitTrack(n);
  }
}

void CSpinnetSetup::InitTrack(int n) {
  SetupTrack& t = record_->tracks[n];
  uint8_t* s = t.splt;
  const int key = trackKey(n);
  put32(s, 12, n % 16);
  put32(s, 28, 127);
  put32(s, 304, key);
  put32(s, 32, key);
  put32(s, 36, key);
  for (int i = 0; i < 128; ++i) s[52 + i] = static_cast<uint8_t>(i);
  put32(s, 180, 1);
  char name[20] = {};
  std::snprintf(name, sizeof name, "Sample %d", n + 1);
  if (n == 16) std::snprintf(name, sizeof name, "Video 1");
  if (n == 17) std::snprintf(name, sizeof name, "Video 2");
  if (n == 20) std::snprintf(name, sizeof name, "AudioTrack");
  std::memcpy(s + 184, name, sizeof name);
  put32(s, 236, 1);
  put32(s, 240, 2);
  put32(s, 244, n);
  put32(s, 248, 1);
  for (int i = 0; i < 5; ++i) s[252 + i] = 1;
  put32(s, 296, 4);
  put32(s, 572, n == 20 ? 4 : 2);
  put32(s, 580, 8);
  put32(s, 596, 63);
  put32(s, 600, n);
  put32(s, 604, 24);
  put32(s, 612, record_->song);
  putFloat(s, 628, 120.0f);
  std::memset(&t.file, 0, sizeof t.file);
  InitTrackWaviBlock(n);
  put32(t.wavi, 48, 5);
  put32(t.wavi, 64, n == 20 ? record_->song * 16 + 8 : (record_->song * 16 + n % 16) % 32);
  InitTrackAviiBlock(n);
}

void CSpinnetSetup::InitTrackWaviBlock(int n) {
  uint8_t* w = record_->tracks[n].wavi;
  put32(w, 16, 44100);
  put32(w, 20, 400);
  put32(w, 36, 10);
  put32(w, 44, 32767);
  put32(w, 72, 1);
}

void CSpinnetSetup::InitTrackAviiBlock(int n) {
  uint8_t* a = record_->tracks[n].avii;
  put32(a, 0, n);
  put32(a, 4, -1);
  put32(a, 8, -1);
  put32(a, 16, -1);
  put32(a, 40, 1);
  put32(a, 56, 1000);
  for (int i = 0; i < 8; ++i) {
    put32(a, 60 + 4 * i, 0);
    put32(a, 92 + 4 * i, 1000);
    put32(a, 240 + 4 * i, 1);
    ValueList4{}.Store(a + 280 + 20 * i);
  }
  put32(a, 128, 2);
  put32(a, 136, 65535);
  put32(a, 140, 67108864);
  put32(a, 148, 67108864);
  for (int i = 0; i < 4; ++i) put32(a, 152 + 4 * i, -1);
  put32(a, 168, 5);
  put32(a, 172, 200);
  put32(a, 176, 200);
  put32(a, 180, 255);
  put32(a, 188, 255);
  put32(a, 196, 255);
  put32(a, 272, -1);
  ValueList4 zeros;
  zeros.Fill(0, 0, 0, 0);
  zeros.Store(a + 440);
  zeros.Store(a + 460);
  put32(a, 480, 20);
  put32(a, 500, 2);
}

namespace {

bool writeSetupList(HMMIO file, CSpinnetSetup& setup, const FileInfoRecord* records) {
  MMCKINFO list{};
  list.fccType = kStup;
  if (mmioCreateChunk(file, &list, MMIO_CREATELIST) != MMSYSERR_NOERROR) return false;
  for (int n = 0; n < kMegaMixTracks; ++n) {
    SetupTrack& t = setup.track(n);
    t.file = records[n];
    if (t.file.bytes[1008] != 0) put32(t.splt, 0, 1);
    if (!writeChunk(file, MakeFourCC('S', 'P', 'L', 'T'), t.splt, kMegaMixSpltBytes)) return false;
    for (int k = 0; k < 8; ++k)
      put32(t.avii, 204 + 4 * k, ValueList4::Load(t.avii + 280 + 20 * k).Get(0));
    if (!writeChunk(file, MakeFourCC('A', 'V', 'I', 'I'), t.avii, kMegaMixAviiBytes) ||
        !writeChunk(file, MakeFourCC('W', 'A', 'V', 'I'), t.wavi, kMegaMixWaviBytes) ||
        !writeChunk(file, MakeFourCC('F', 'M', 'F', 'I'), t.file.bytes, kMegaMixFileRecordBytes))
      return false;
  }
  if (!writeChunk(file, MakeFourCC('S', 'T', 'N', 'F'), setup.header(), kMegaMixHeaderBytes))
    return false;
  list.dwFlags |= MMIO_DIRTY;
  return mmioAscend(file, &list, 0) == MMSYSERR_NOERROR;
}

}  // namespace

int WriteMegaMixFile(const char* path, const FileInfoRecord* records, double) {
  if (!path || !*path || !records) return 0;
  CSpinnetSetup setup;
  if (!setup.valid()) return 0;
  setup.InitSong(0);
  HMMIO file = MyMmioOpen(path, MMIO_CREATE | MMIO_READWRITE, 0);
  if (!file) return 0;
  MMCKINFO riff{};
  riff.fccType = kMake;
  bool ok = mmioCreateChunk(file, &riff, MMIO_CREATERIFF) == MMSYSERR_NOERROR;
  // The project word depends on nothing: nothing reads it.
  const uint8_t proj[4] = {0, 0, 0, 0};
  ok = ok && writeChunk(file, kProj, proj, 4);
  ok = ok && writeSetupList(file, setup, records);
  riff.dwFlags |= MMIO_DIRTY;
  ok = ok && mmioAscend(file, &riff, 0) == MMSYSERR_NOERROR;
  ok = MyMmioClose(file) == 0 && ok;
  if (!ok) {
    // A half-written set-up is worse than none: remove it.
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return 0;
  }
  return 1;
}
