// The MP3 reader (format kind 1, files whose extension begins with
// ".mp3"): Open scans the file once for the offset of every MPEG audio
// frame (platform/media's decoder), Read decodes only the frames around the
// wanted position, six frames ahead so that the bit reservoir and the
// filter bank are filled, and keeps the decoded block for the reads that
// follow. A quick probe of the first frame header gives format, bit rate and
// an estimated length without a scan.
//
// The frame table travels as the reader's private block (kind 1): a later
// Open of the same file handed it back skips the scan.
//
// The decoder and the scan's read function share process-wide state, so
// every call into the decoder runs under Mp3DecoderLock; several readers
// take turns. A stop asked for during the scan ends the Open with E_FAIL.
// The last frame is decoded up to the end of the file.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "formats/AudioInterfaces.h"

// Held around every call of the MP3 decoder (the program creates it before
// any reader exists; nothing else takes it).
extern std::mutex Mp3DecoderLock;
// Set by the manager's file browser and loop pages while they load a
// dropped or chosen file.
extern std::atomic<bool> ManagerLoadInProgress;

// 1 when a frame header was found in the first 512 KiB: the estimated
// length (frames), the 16-bit PCM format and the bit rate.
int ProbeMp3File(const char* fileName, int64_t* lengthFrames, WAVEFORMATEX* pcm, int* kbps);
// The read function handed to the frame-table scan.
int Mp3ReadCallback(void* dst, int length);

class CMP3Reader : public AudioReader2 {
 public:
  explicit CMP3Reader(int infoOnly) : infoOnly_(infoOnly) {}
  ~CMP3Reader() override;

  HRESULT Probe(const char* fileName) override;
  HRESULT Open(const char* fileName, const ReaderOpenOptions* options, int reserved,
               WorkSimpleCallback* progress) override;
  HRESULT Close() override;
  HRESULT GetInfo(ReaderInfo* info, unsigned flags) override;
  HRESULT Read(int64_t framePosition, void* buffer, int* byteCount, int reserved) override;

  int FrameCount() const { return frameCount_; }
  int FrameSize() const { return frameSize_; }
  // How many times Read called the decoder (for tests of the block cache).
  int DecodeCalls() const { return decodeCalls_; }
  int64_t EstimatedLength() const { return estimatedLength_; }
  // How many frame-table scans all readers ran (for tests of the reopen).
  static int ScanCount();

 private:
  bool ensure(std::vector<uint8_t>* buffer, size_t bytes);
  int infoOnly_;
  FILE* file_ = nullptr;
  std::string fileName_;
  WAVEFORMATEX pcmFormat_{};
  int64_t fileSize_ = 0;
  int frameSize_ = 0;
  std::vector<uint32_t> table_;
  int frameCount_ = 0;
  std::vector<uint8_t> readBuffer_, decodeBuffer_;
  int64_t blockValidFrom_ = -1;  // stream byte where the valid decoded bytes begin
  int64_t blockValidTo_ = -1;
  int64_t blockBufferStart_ = 0;  // stream byte of decodeBuffer_[0]
  bool open_ = false;
  int kbps_ = 0;
  int64_t estimatedLength_ = 0;
  bool surround_ = false;
  int decodeCalls_ = 0;
};

AudioReader2* NewMP3Reader(int infoOnly);
void RegisterMp3Reader();
