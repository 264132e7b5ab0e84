// Audio files only the media framework decodes (Windows Media Audio,
// RealAudio, MPEG audio in program streams, QuickTime PCM, …), brought into
// new HD wave projects, and the probe the file kind detection asks (kind
// 104). The media framework here is platform/media's MediaAudioStream on
// FFmpeg: its output is the 16-bit interleaved PCM a renderer takes.
#pragma once

#include <cstdint>

#include "formats/AudioInterfaces.h"
#include "platform/media/MediaAudioStream.h"

struct ProjektInfo;

constexpr uint32_t kProjectFlagFromMediaFile = 0x800000;

// What GetFormatInfo fills.
struct DirectShowFormatInfo {
  WAVEFORMATEX format;  // tag, channels, rate, bytes a second, block align, bits, extra size
  int seekable;         // 1 when the stream can seek
  int64_t duration;     // in units of 100 ns; 0 when the stream reports none
};

class DirectShowAudioReader {
 public:
  DirectShowAudioReader() = default;
  ~DirectShowAudioReader() { Release(); }
  DirectShowAudioReader(const DirectShowAudioReader&) = delete;
  DirectShowAudioReader& operator=(const DirectShowAudioReader&) = delete;

  // 0 ready to read; 1 when the stream cannot be connected (no decodable
  // audio); E_FAIL when the file cannot be opened.
  HRESULT Open(const char* path);
  // 0; 1 for a null out.
  HRESULT GetFormatInfo(DirectShowFormatInfo* out) const;
  // The sample reads into the caller's buffer of `size` bytes. 1 without an
  // open stream.
  HRESULT CreateSample(int size, void* buffer, const WAVEFORMATEX* format);
  // 0 when the buffer holds new data (FilledBytes() of it); any other value
  // ends the reading; 1 without a sample.
  HRESULT ReadNext();
  int FilledBytes() const { return filled_; }
  void Release();

 private:
  plat::MediaAudioStream stream_;
  WAVEFORMATEX format_{};
  int64_t duration_ = 0;
  bool noDuration_ = false;
  int seekable_ = 0;
  void* sampleBuffer_ = nullptr;
  int sampleSize_ = 0;
  int filled_ = 0;
};

// Picks the decoder's output the way a renderer would take it: 0 when the
// stream has a decodable audio stream, else E_FAIL.
HRESULT ReconnectThroughAudioRenderer(plat::MediaAudioStream* stream, const char* path);

// 1 when the media framework delivers an audio stream from the file; -1 when
// the file opens but has no audio stream (message 666 when showErrors is set,
// outside quiet mode); 0 when it cannot be opened.
int ProbeDirectShowAudio(const char* path, int showErrors);

// The file as a new HD wave project (16-bit, one track, interleaved when it
// has two channels), or null. target: the virtual project the import goes
// into (its folder and batch bits), or null; destination: the wave file to
// create, or null to choose one.
ProjektInfo* DirectShowImportFile(ProjektInfo* target, const char* path, int showWindow,
                                  const char* destination);
