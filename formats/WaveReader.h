// The wave reader: RIFF and RF64 WAVE files and the first audio stream of
// AVI files, behind the AudioReader2 interface.
//
// - Native sources (PCM of 16 to 32 bits, tag 1 or 0xFFFE, IEEE float of 32
//   or 64 bits) are read straight from the file and delivered as 32-bit
//   float, and can be written back in place. A file of more than two
//   channels delivers one of them (the open option kind 3 chooses; channel
//   0 otherwise) and is not writable.
// - Other wave formats and AVI audio are decoded through the codec manager
//   (platform/media) into the 16-bit PCM it suggests. Decoding shares two
//   program-wide buffers under AcmDecodeLock and keeps an 8-entry cache of
//   decoded tails, so sequential reads continue without seeking.
// - Split files (the main file plus ".W01" to ".W05", the wave exporter's
//   scheme) are read and written as one stream of data bytes.
//
// Opening never writes: parts are created only by Write and SetLength.
// One reader object is used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "formats/AudioInterfaces.h"
#include "platform/base/File.h"
#include "platform/media/AviAudioStream.h"
#include "platform/media/CodecManager.h"

// Guards the two shared decode buffers of every wave reader.
extern std::mutex AcmDecodeLock;

constexpr int kAcmReaderParts = 6;
constexpr int64_t kAcmReaderPartBytes = 2147418096;
constexpr int64_t kAcmReaderOld24PartBytes = 2147418112;
constexpr int64_t kAviRefuseBytes = 1073676288;

class CACMReader : public AudioReader2 {
 public:
  explicit CACMReader(int infoOnly);
  ~CACMReader() override;
  CACMReader(const CACMReader&) = delete;
  CACMReader& operator=(const CACMReader&) = delete;

  HRESULT Probe(const char* fileName) override;
  HRESULT Open(const char* fileName, const ReaderOpenOptions* options, int reserved,
               WorkSimpleCallback* progress) override;
  HRESULT Close() override;
  HRESULT GetInfo(ReaderInfo* info, unsigned flags) override;
  HRESULT Read(int64_t framePosition, void* buffer, int* byteCount, int reserved) override;
  HRESULT GetSourceDetails(void* record) override;
  HRESULT Write(int64_t framePosition, const void* frames, int frameCount, int* bytesConsumed,
                int ditherMode) override;
  HRESULT Flush() override;
  HRESULT SetLength(SampleInfo* sample, int64_t frames) override;
  HRESULT GetDataOffset(int* byteOffset) override;

  // 0 readable, 1 a wave or AVI source without a decoded format, E_FAIL.
  HRESULT OpenWaveSource(const char* fileName);
  // The part holding data byte `offset`, positioned there; bytesLeft: bytes
  // to the part's end. Missing parts are created only when forWrite.
  HMMIO SeekReadPart(int64_t offset, int* bytesLeft, bool forWrite = false);

  int64_t LengthFrames() const { return length_; }
  int64_t DataSize() const { return dataSize_; }
  bool Native() const { return native_; }
  bool Writable() const { return writable_; }
  const WAVEFORMATEX& DecodedFormat() const { return decoded_; }

  // Tests: the data bytes of a part and the AVI size refused outside
  // info-only mode.
  static void SetPartBytesForTesting(int64_t bytes);
  static void SetAviRefuseBytesForTesting(int64_t bytes);

 private:
  struct CacheEntry {
    int64_t sourcePos = 0;
    int64_t nextFrame = -1;
    int kept = 0;
    uint8_t* buffer = nullptr;
    int bufferSize = 0;
    int age = 0;
    bool used = false;
  };
  CacheEntry* FindDecodeCacheEntry(int64_t frame);
  CacheEntry* NewDecodeCacheEntry();
  void freeEntry(CacheEntry& e);
  bool setNativeDecoded();
  bool setSuggestedDecoded();
  int64_t readSource(int64_t offset, uint8_t* into, int64_t bytes);
  int64_t writeSource(int64_t offset, const uint8_t* from, int64_t bytes);
  std::string partName(int index) const;
  HRESULT readDecoded(int64_t framePosition, uint8_t* out, int* byteCount);
  void readNative(int64_t framePosition, uint8_t* out, int byteCount);

  HMMIO parts_[kAcmReaderParts] = {};
  std::unique_ptr<plat::AviAudioStream> avi_;
  std::unique_ptr<plat::CodecStream> stream_;
  std::unique_ptr<plat::File> handle_;
  plat::CodecFormat source_;
  uint8_t sourceBytes_[274] = {};
  WAVEFORMATEX decoded_{};
  bool decodedSet_ = false;
  CacheEntry cache_[8];
  int cacheUsed_ = 0;
  int64_t partSize_ = kAcmReaderPartBytes;
  int64_t length_ = 0, dataSize_ = 0;
  uint32_t dataOffset_ = 0;
  int64_t factFrames_ = 0;
  uint32_t inBlock_ = 256, outSize_ = 1024;
  int channel_ = -1;
  float aviRatio_ = 1.0f;
  bool open_ = false, native_ = false, isAvi_ = false, infoOnly_ = false, writable_ = false,
       lengthChanged_ = false, handleMode_ = false, rf64_ = false, oneOfMany_ = false;
  std::string fileName_;
};

AudioReader2* CreateACMReader(int infoOnly);
// Registers CreateACMReader as the wave reader class.
void RegisterWaveReader();
