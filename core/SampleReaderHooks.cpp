#include "core/SampleReaderHooks.h"

#include <algorithm>
#include <cstring>

#include "core/ProjectRecords.h"
#include "core/SampleStore.h"

SampleReaderHooks& sampleReaderHooks() {
  static SampleReaderHooks hooks;
  return hooks;
}

namespace {

// length bytes of the sample's data from byte `position` through `reader`.
int readThrough(void* reader, SampleInfo* s, void* buffer, int64_t position, int length) {
  SampleReaderHooks& hooks = sampleReaderHooks();
  if (!reader || !hooks.readBlock) {
    std::memset(buffer, 0, static_cast<size_t>(length));
    return 0;
  }
  const int channels = s->si_Channels > 0 ? s->si_Channels : 1;
  const int frameBytes = (s->si_FileBytes > 0 ? s->si_FileBytes : 2) * channels;
  // Reads start on a frame: a position inside one reads from its start and
  // hands out the bytes asked for.
  const int64_t frame = position / frameBytes;
  const int skip = static_cast<int>(position - frame * frameBytes);
  if (skip == 0) return hooks.readBlock(reader, buffer, frame, length) ? length : 0;
  uint8_t local[4096];
  const int want = skip + length;
  if (want > static_cast<int>(sizeof local)) {
    int done = 0;
    while (done < length) {
      const int piece = std::min(length - done, 2048);
      if (!readThrough(reader, s, static_cast<uint8_t*>(buffer) + done, position + done, piece))
        return 0;
      done += piece;
    }
    return length;
  }
  if (!hooks.readBlock(reader, local, frame, want)) return 0;
  std::memcpy(buffer, local + skip, static_cast<size_t>(length));
  return length;
}

}  // namespace

int ReadReaderSampleBytes(SampleInfo* s, void* buffer, int64_t position, int length) {
  if (!s || !s->si_Extension || !buffer || length <= 0 || position < 0) return 0;
  SampleExtension* ext = s->si_Extension;
  SampleReaderHooks& hooks = sampleReaderHooks();
  if (!ext->se_Reader && hooks.reopen) hooks.reopen(FindProjectOfSample(s), s, ext->se_Path);
  return readThrough(ext->se_Reader, s, buffer, position, length);
}

int ReadObjectReaderBytes(PlayListEntry* object, SampleInfo* s, void* buffer, int64_t position,
                          int length) {
  auto* ext = object ? static_cast<ObjectExtData*>(GetObjectExtData(object, 0)) : nullptr;
  if (!ext || !ext->privateReader) return -1;
  if (!s || !buffer || length <= 0 || position < 0) return 0;
  return readThrough(ext->privateReader, s, buffer, position, length);
}
