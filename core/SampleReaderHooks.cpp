#include "core/SampleReaderHooks.h"

#include <algorithm>
#include <cstring>

#include "core/ProjectRecords.h"
#include "core/SampleStore.h"

SampleReaderHooks& sampleReaderHooks() {
  static SampleReaderHooks hooks;
  return hooks;
}

int ReadReaderSampleBytes(SampleInfo* s, void* buffer, int64_t position, int length) {
  if (!s || !s->si_Extension || !buffer || length <= 0 || position < 0) return 0;
  SampleExtension* ext = s->si_Extension;
  SampleReaderHooks& hooks = sampleReaderHooks();
  if (!ext->se_Reader && hooks.reopen) hooks.reopen(FindProjectOfSample(s), s, ext->se_Path);
  if (!ext->se_Reader || !hooks.readBlock) {
    std::memset(buffer, 0, static_cast<size_t>(length));
    return 0;
  }
  const int channels = s->si_Channels > 0 ? s->si_Channels : 1;
  const int frameBytes = (s->si_FileBytes > 0 ? s->si_FileBytes : 2) * channels;
  // Reads start on a frame: a position inside one reads from its start and
  // hands out the bytes asked for.
  const int64_t frame = position / frameBytes;
  const int skip = static_cast<int>(position - frame * frameBytes);
  if (skip == 0) return hooks.readBlock(ext->se_Reader, buffer, frame, length) ? length : 0;
  uint8_t local[4096];
  const int want = skip + length;
  if (want > static_cast<int>(sizeof local)) {
    int done = 0;
    while (done < length) {
      const int piece = std::min(length - done, 2048);
      if (!ReadReaderSampleBytes(s, static_cast<uint8_t*>(buffer) + done, position + done, piece))
        return 0;
      done += piece;
    }
    return length;
  }
  if (!hooks.readBlock(ext->se_Reader, local, frame, want)) return 0;
  std::memcpy(buffer, local + skip, static_cast<size_t>(length));
  return length;
}
