// A wave project written as a compressed RIFF WAVE file through an audio
// compressor the user picks (wave project command 33518): the compressors
// are the codec manager's encoders, the chain ends in our wave writer
// (CACMExport). The compressor and the compression-format choices are the
// logic of the two choice dialogs; the dialogs themselves answer through
// hooks the window layer installs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/AudioInterfaces.h"
#include "platform/media/CodecManager.h"

struct ProjektInfo;

constexpr int kCommandExportCompressedWave = 33518;

// One entry of the compressor list: a friendly name and the encoder behind
// it (driver 0 and tag 0 for "<None>").
struct AudioCompressorEntry {
  std::string name;
  plat::CodecDriverId driver = 0;
  uint16_t tag = 0;
};

// The list the compressor choice shows: sorted by name with "<None>", and
// the entry preselected.
struct AudioCompressorList {
  std::vector<AudioCompressorEntry> entries;
  int selected = -1;
};

// 1 when the name begins with an entry of the block list (never offered).
int IsBlockedCompressorName(const std::string& name);
// The index of the first preference entry that begins the name, -1 for none.
int CompressorPreferenceRank(const std::string& name);
// Fills the list from the named compressors (in enumeration order): blocked
// names left out, "<None>" added, the best-ranked one selected, else the
// first compressor after "<None>", else "<None>".
void FillCompressorListFromNames(AudioCompressorList* list,
                                 const std::vector<AudioCompressorEntry>& compressors);
// The same over the codec manager's encoders.
void FillCompressorList(AudioCompressorList* list);

// The texts of a compressor's output capabilities 1 to count - 1, in the
// order the compression-format choice shows them ("%ld Hz, %ld Channels,
// %ld Bps").
std::vector<std::string> CompressionFormatTexts(const std::vector<plat::CodecFormat>& caps);

struct CompressedWaveChoiceHooks {
  // The compressor choice (dialog 332): true for OK with the list's selected
  // entry as the choice, false for Cancel. Unset: OK on the preselection.
  bool (*chooseCompressor)(AudioCompressorList* list) = nullptr;
  // The compression-format choice (dialog 355) over the texts: true for OK
  // with *index the chosen entry (-1 when none was selected), false for
  // Cancel. Unset: Cancel, so the compressor keeps its own output format.
  bool (*chooseFormat)(const std::vector<std::string>& texts, int* index) = nullptr;
};
CompressedWaveChoiceHooks& compressedWaveChoiceHooks();

// The writing chain: PCM blocks from the caller's buffer, through the chosen
// compressor, into a wave file.
class DirectShowAudioWriter {
 public:
  DirectShowAudioWriter();
  ~DirectShowAudioWriter();
  DirectShowAudioWriter(const DirectShowAudioWriter&) = delete;
  DirectShowAudioWriter& operator=(const DirectShowAudioWriter&) = delete;

  // Builds the chain with the two choices and opens the file: 0 when the
  // chain is built, 1 when the file cannot be written.
  HRESULT Open(const char* path, const WAVEFORMATEX* format, int16_t* buffer);
  // The blocks come from `buffer`, `size` bytes at most; 1 without a chain.
  HRESULT CreateSample(unsigned size, int16_t* buffer, const WAVEFORMATEX* format);
  // Writes the first `bytes` bytes of the buffer as the next block, timed
  // [start, start + duration] in units of 100 ns; 1 without a sample or for
  // a block of no duration, E_FAIL when the file could not be written.
  HRESULT WriteBlock(unsigned bytes);
  // Ends the stream; 1 without a chain, E_FAIL when the file could not be
  // finished.
  HRESULT Finish();
  void Release();

  // The last block's times.
  int64_t BlockStart() const { return blockStart_; }
  int64_t BlockEnd() const { return blockEnd_; }
  int64_t BlockDuration() const { return blockDuration_; }
  // The chosen output format (PCM for "<None>").
  const plat::CodecFormat& OutputFormat() const { return output_; }

 private:
  struct Chain;
  Chain* chain_ = nullptr;
  WAVEFORMATEX format_{};
  int16_t* buffer_ = nullptr;
  unsigned size_ = 0;
  int64_t next_ = 0;
  int64_t blockStart_ = 0;
  int64_t blockEnd_ = 0;
  int64_t blockDuration_ = 0;
  int64_t frames_ = 0;
  plat::CodecFormat output_;
};

// Registers a filter library through its "DllRegisterServer": 1 when the
// library loads, exports it and the call answers 0. The program's own wave
// writer needs no registration; outside filter libraries do.
int RegisterFilterLibrary(const char* path);

// The values of the project as 16-bit PCM: 8 bits × 256, 16 bits as stored,
// floats × 32767 truncated toward zero and held to 16 bits.
int16_t ToPcm16(double value, int bits);

// Writes the project as a wave file through the chosen compressor: 1 after
// the copy, 0 when the chain cannot be built or written or the copy is
// cancelled (no file is left, and a file already at the path stays as it
// was: the chain writes beside it and the finished file replaces it).
int WriteCompressedWave(const char* path, ProjektInfo* waveProject);
// The command: 0 for no project, a refused format (21219, 21220) or
// "&Abbruch" at the overwrite question; 1 otherwise (also after a cancelled
// file requester). An aborted or failed export leaves no file and keeps the
// file it was to overwrite (and its ".HDP" file).
int ExportCompressedWave(ProjektInfo* waveProject, const char* name);
