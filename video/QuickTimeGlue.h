// The program's glue over the movie and sound-file services the AIFF import
// and the AIFF reader use. On this platform the glue is our own AIFF and
// AIFF-C parser: it is always there (IsQuickTimeAvailable and
// EnsureQuickTime answer 1, so the "install the extension" message never
// shows), opens files read-only and reads the sound description of a FORM
// AIFF or FORM AIFC header.
//
// The parse never trusts a size in the file: chunk walks stop at the end of
// the form and of the file, and a header without "COMM" and "SSND", with no
// channels, no sample size or a rate that is not a positive number fails.
//
// Any thread; one QuickTimeFile is used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/File.h"

// Four-character codes as QuickTime keeps them: the first character in the
// top byte.
constexpr uint32_t QtFourCC(const char (&s)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[3]));
}

// What the AIFF header parser says about a file. Plain AIFF and AIFC "NONE"
// report "twos" (big-endian integers) with the file's sample size; the
// compressed AIFC types report sample size 16, as the movie services do.
struct QtSoundDescription {
  uint32_t flags = 0;
  uint32_t compressionType = 0;
  int16_t channels = 0;
  int16_t sampleSize = 0;
  uint32_t sampleRate = 0;  // unsigned 16.16; rates above 65535 Hz saturate
  int64_t sampleCount = 0;  // frames, as COMM gives them
  // Beyond the movie services' record: the file's own numbers.
  int16_t fileBits = 0;     // COMM's bits per sample
  double exactRate = 0;     // the 80-bit COMM rate
  bool aifc = false;
  int64_t formStart = 0;    // the byte of "FORM"
  int64_t dataBytes = 0;    // sample bytes SSND holds (within the file)
};

// 80-bit IEEE 754 extended, big-endian, as AIFF keeps its sample rate.
double ExtendedToDouble(const unsigned char ext[10]);
void DoubleToExtended(double value, unsigned char out[10]);

int IsQuickTimeAvailable();
// 1: the services are there (always here); quiet is not needed.
int EnsureQuickTime(int quiet);

class QuickTimeFile {
 public:
  // Read-only; false when the file cannot be opened.
  bool openDataFork(const std::string& path);
  void close();
  bool isOpen() const { return file_.isOpen(); }
  // The AIFF header parser, from byte `start`; 0 on success, -1 otherwise.
  // dataOffset: the byte where the sample data begin.
  int parseAiffHeader(int64_t start, QtSoundDescription* out, int64_t* dataOffset);
  // The parse from the start, then from each "FORM" within the first 512
  // bytes (offset 1 on): files with a leading header (a 128-byte MacBinary
  // header) are read too.
  int parseAiffHeaderSearching(QtSoundDescription* out, int64_t* dataOffset);
  bool setPosition(int64_t position);
  // Bytes read (0 at the end), or -1 for an error.
  int64_t read(void* buffer, int64_t bytes);
  int64_t size();

 private:
  plat::File file_;
};
