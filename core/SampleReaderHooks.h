// The reader path of the sample store: a sample whose file is read through
// an audio reader (sample flag 0x20000000) keeps the reader in its file
// record (se_Reader, se_ReaderKind) and reads its frames through it. The
// readers belong to the audio file formats, which install these hooks at
// start-up; without them such a sample cannot be made.
//
// A reader source is never written: its sample is read-only, and its
// file stays byte for byte as it was.
//
// Main thread, or the thread that reads the sample's pages (one at a time).
#pragma once

#include <cstdint>

struct PlayListEntry;
struct ProjektInfo;
struct SampleInfo;

struct SampleReaderHooks {
  // ReadReaderBlock: byteCount bytes from the frame (a short read is filled
  // with zeros), or 0.
  int (*readBlock)(void* reader, void* buffer, int64_t framePosition, int byteCount) = nullptr;
  // ImportAudioFileWithUi: a sample that lost its reader gets a new one; 1
  // when it reads again.
  int (*reopen)(ProjektInfo* project, SampleInfo* sample, const char* fileName) = nullptr;
  // ReleaseSampleReader: before the sample is deleted or its files reopened.
  void (*release)(SampleInfo* sample) = nullptr;
  // The reader's SetLength when the sample's size changes.
  int (*setLength)(SampleInfo* sample, int64_t frames) = nullptr;
  // The format the reader delivers (bits, channels, rate); false when none.
  bool (*format)(SampleInfo* sample, int* bits, int* channels, int* rate) = nullptr;
  // Ends an object's private reader (ObjectExtData::privateReader) when its
  // record goes.
  void (*releaseObject)(PlayListEntry* object) = nullptr;
};
SampleReaderHooks& sampleReaderHooks();

// The data bytes of a reader sample from byte position (in the sample's
// data): the bytes read, 0 on failure.
int ReadReaderSampleBytes(SampleInfo* sample, void* buffer, int64_t position, int length);

// The same bytes through the private reader of an object that plays the
// sample (ObjectExtData::privateReader); -1 when the object has none, so
// that the caller reads the sample itself. Render threads.
int ReadObjectReaderBytes(PlayListEntry* object, SampleInfo* sample, void* buffer,
                          int64_t position, int length);
