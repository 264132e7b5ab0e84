// File kind detection: what a file is, as the small integer every opener
// switches on, with the header facts found left in the global CheckFileInfo.
//
// CheckFile runs its tests in a fixed order (names, MIDI, synth plug-in,
// layout and edit lists, the large-wave and channel tests, the RIFF test,
// the reader probe, the raw and legacy signature tests); the first that
// decides ends the call. It reads only: the file is never written. Damaged,
// truncated or foreign files get 0 or 2 (and the RIFF test's message when
// showErrors is set), never a crash; an exception inside gives 0.
//
// The same kind numbers name the sample data layouts of headerless files
// (formats/RawSampleData.h).
//
// Main thread (CheckFileInfo is one global record).
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

// Kinds (see the table of the importers); the layout kinds are in
// formats/RawSampleData.h.
constexpr int kFileKindNone = 0;
constexpr int kFileKindRaw = 2;
constexpr int kFileKindWave24Stereo = 27;
constexpr int kFileKindWave24Mono = 28;
constexpr int kFileKindWave20Stereo = 29;
constexpr int kFileKindWave20Mono = 30;
constexpr int kFileKindLegacyHdWave = 32;
constexpr int kFileKindLegacyPlay = 34;
constexpr int kFileKindLegacyRamWave = 37;
constexpr int kFileKindWave = 40;
constexpr int kFileKindLegacyVip = 41;
constexpr int kFileKindLegacyVip2 = 42;
constexpr int kFileKindQuickTime = 43;
constexpr int kFileKindMidi = 48;
constexpr int kFileKindLegacyVip3 = 51;
constexpr int kFileKindReader = 52;
constexpr int kFileKindWaveMultichannel = 57;
constexpr int kFileKindAac = 59;
constexpr int kFileKindVipFile = 100;      // "SVIP"
constexpr int kFileKindHdWaveFile = 101;   // "SHDP"
constexpr int kFileKindRamWaveFile = 102;  // "SRAP"
constexpr int kFileKindObject = 103;       // "SOBJ"
constexpr int kFileKindDirectShow = 104;
constexpr int kFileKindSynth = 107;
constexpr int kFileKindMixerSetup = 110;  // "SMIX"
constexpr int kFileKindTrackSetup = 111;  // "TMIX"
constexpr int kFileKindEdl = 120;
constexpr int kFileKindLayout = 121;
constexpr int kFileKindCueSheet = 123;
constexpr int kFileKindPlayList = 124;

// The global record of the header facts. Its first 28 bytes have the layout
// of the older wave project header (seven little-endian 32-bit words).
struct CheckFileRecord {
  int32_t kind;
  int32_t bits;
  int32_t bytesPerSample;
  int32_t channels;
  int32_t legacyLength;
  int32_t rate;
  uint32_t formatFlags;
  int32_t reserved;
  int64_t length;
};
extern CheckFileRecord CheckFileInfo;

// *file: an mmio handle on the file opened for reading. CheckFile may close
// it and open the file again read-only; it leaves the handle it ends with
// (or null) in *file, which the caller closes.
int CheckFile(HMMIO* file, const char* path, int noForeignProbes, int showErrors);

// Frames of a RIFF WAVE file, or -1 (no file, no "fmt " or "data", a tag
// other than 1, 3 or 0xFFFE).
int64_t GetWaveFileFrameCount(const char* path, int* outRate);
int64_t GetCheckedFileLength();
void SetCheckedFileLength(int64_t length);
void SetCheckFileInfoForSynth(int kind, int64_t length, int rate, int channels);

// The reader probe: 1 when a reader from CreateAudioReader recognised the
// file (Probe and GetInfo only) and its format went into CheckFileInfo.
int IdentifyFileThroughReader(const char* fileName);

// The largest "fmt " chunk the RIFF test reads; larger ones are damaged.
constexpr uint32_t kMaxFmtChunkBytes = 65536;

// For tests: the wait between the reopen attempts (100 ms unless set).
void SetCheckFileReopenDelayForTesting(int milliseconds);

// Installs CheckFile as the project opener's file check.
void InstallFileKindHooks();
