#include "core/WaveHeader.h"

#include <cstdio>
#include <cstring>

#include "core/AccessLocks.h"
#include "core/FailureReport.h"
#include "core/Memory.h"
#include "core/Requesters.h"
#include "core/SampleFileIO.h"
#include "core/SampleReaderHooks.h"
#include "core/WaveMetadata.h"
#include "platform/base/Log.h"

namespace {

constexpr const char* kSource = "PRIM";

void report(const char* what, const char* path, int line) {
  char text[400];
  std::snprintf(text, sizeof text, "%s: %s", what, path ? path : "");
  ReportInternalFailure(text, kSource, line, nullptr);
}

int writeExtraChunks(HMMIO file, SampleExtension* ext) {
  if (!ext || !ext->se_ExtraChunks || ext->se_ExtraSize == 0) return 1;
  return mmioWrite(file, ext->se_ExtraChunks, ext->se_ExtraSize) ==
         static_cast<int64_t>(ext->se_ExtraSize);
}

bool sameId(uint32_t id, const char* a, const char* b = nullptr) {
  return id == MakeFourCC(a[0], a[1], a[2], a[3]) ||
         (b && id == MakeFourCC(b[0], b[1], b[2], b[3]));
}

bool isOwnChunk(uint32_t id, const uint8_t* body, uint32_t available) {
  static const char* const kOwn[] = {"cue ", "rgn ", "labl", "ltxt", "smpl", "chrp",
                                     "mede", "IART", "ICMT", "ICOP", "IENG", "IKEY",
                                     "INAM", "ISBJ", "ISFT", "ITCH"};
  for (const char* own : kOwn) {
    if (sameId(id, own)) return true;
  }
  if (id == kFccList && available >= 4) {
    const uint32_t type = GetLE32(body);
    return sameId(type, "INFO") || sameId(type, "adtl");
  }
  return false;
}

// The program's own metadata chunks in front of the audio data (another
// program put its INFO list there) would stand beside the ones written
// behind the data and contradict them once the user changed the metadata:
// each becomes a "JUNK" chunk of the same size, which every reader skips.
// Nothing else in front of the data moves.
bool retireOwnChunksBeforeData(plat::File& file, int64_t dataOffset) {
  int64_t pos = 12;
  while (pos + 8 <= dataOffset - 8) {
    uint8_t head[12] = {};
    if (file.readAt(head, sizeof head, pos) < 8) return false;
    const uint32_t id = GetLE32(head);
    const uint32_t size = GetLE32(head + 4);
    if (id == kFccData) break;
    if (isOwnChunk(id, head + 8, size >= 4 ? 4 : 0)) {
      uint8_t junk[4];
      PutLE32(junk, kFccJunk);
      if (file.writeAt(junk, 4, pos) != 4) return false;
    }
    pos += 8 + static_cast<int64_t>(size) + (size & 1);
  }
  return true;
}

}  // namespace

WaveFormat SampleWaveFormat(const SampleInfo* sample) {
  WaveFormat f{};
  const uint16_t bytes = static_cast<uint16_t>(FileBytesPerValue(sample));
  f.wFormatTag = SampleFormatTag(sample);
  f.nChannels = static_cast<uint16_t>(sample->si_Channels > 0 ? sample->si_Channels : 1);
  f.nSamplesPerSec = static_cast<uint32_t>(sample->si_SampleRate);
  f.nBlockAlign = static_cast<uint16_t>(bytes * f.nChannels);
  f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
  f.wBitsPerSample = static_cast<uint16_t>(sample->si_Bits);
  return f;
}

// The "fmt " body a changed file is written back with: the 16 common bytes,
// and for a file that came with an extensible header its size word, valid
// bits, channel mask and sub-format (the sub-format's tag following the
// sample's kind). Bytes to write, never more than the chunk holds.
static size_t fmtBodyFor(const SampleExtension* ext, const WaveFormat& format, int64_t chunkSize,
                         uint8_t out[40]) {
  PackWaveFormat(format, out);
  const bool extensible = ext && ext->se_FmtExtraSize >= 24 && GetLE16(ext->se_FmtExtra) >= 22 &&
                          chunkSize >= 40;
  if (!extensible) return chunkSize < 16 ? static_cast<size_t>(chunkSize) : 16;
  PutLE16(out, 0xFFFE);
  std::memcpy(out + 16, ext->se_FmtExtra, 24);
  const uint16_t valid = GetLE16(out + 18);
  if (valid == 0 || valid > format.wBitsPerSample) PutLE16(out + 18, format.wBitsPerSample);
  PutLE16(out + 24, format.wFormatTag);
  return 40;
}

int IsRiffFile(HMMIO file) {
  if (!file) return 0;
  uint8_t id[4] = {};
  const bool ok = file->file().readAt(id, 4, 0) == 4;
  file->seek(0, MMIO_SEEK_SET);
  return ok && GetLE32(id) == kFccRiff ? 1 : 0;
}

static int createHeader(SampleInfo* sample, HMMIO file, const char* path, MMCKINFO* riff,
                        MMCKINFO* fmt, MMCKINFO* data, uint32_t* dataOffset) {
  if (!sample || !file) {
    report("CreateWaveHeader: no sample or file", path, __LINE__);
    return 0;
  }
  if (file->seek(0, MMIO_SEEK_SET) != 0) {
    report("CreateWaveHeader: cannot seek", path, __LINE__);
    return 0;
  }
  *riff = MMCKINFO{};
  riff->fccType = kFccWave;
  if (mmioCreateChunk(file, riff, MMIO_CREATERIFF) != MMSYSERR_NOERROR ||
      !WriteJunkReserveMmio(file)) {
    report("CreateWaveHeader: cannot write the RIFF form", path, __LINE__);
    return 0;
  }
  *fmt = MMCKINFO{};
  fmt->ckid = kFccFmt;
  WaveFormat format = SampleWaveFormat(sample);
  format.nChannels = (sample->si_Flags & kSiStereo) ? 2 : 1;
  format.nBlockAlign = static_cast<uint16_t>(format.nChannels * FileBytesPerValue(sample));
  format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
  // Formats other than integer PCM carry the size word of their (empty)
  // extra bytes; readers warn about a float header without it.
  const int32_t fmtBytes = format.wFormatTag == 1 ? 16 : 18;
  fmt->cksize = static_cast<uint32_t>(fmtBytes);
  uint8_t body[18] = {};
  PackWaveFormat(format, body);
  if (mmioCreateChunk(file, fmt, 0) != MMSYSERR_NOERROR ||
      mmioWrite(file, body, fmtBytes) != fmtBytes ||
      mmioAscend(file, fmt, 0) != MMSYSERR_NOERROR) {
    report("CreateWaveHeader: cannot write the format chunk", path, __LINE__);
    return 0;
  }
  *data = MMCKINFO{};
  data->ckid = kFccData;
  if (mmioCreateChunk(file, data, 0) != MMSYSERR_NOERROR) {
    report("CreateWaveHeader: cannot write the data chunk", path, __LINE__);
    return 0;
  }
  *dataOffset = data->dwDataOffset;
  if (sample->si_Extension) sample->si_Extension->se_Format = format;
  return 1;
}

int CreateWaveHeader(SampleInfo* sample, HMMIO file, const char* path) {
  if (sample && (sample->si_Flags & kSiCompressed)) return 1;
  if (!sample || !sample->si_Extension) {
    report("CreateWaveHeader: no sample file record", path, __LINE__);
    return 0;
  }
  SampleExtension* ext = sample->si_Extension;
  return createHeader(sample, file, path, &ext->se_RiffChunk, &ext->se_FmtChunk, &ext->se_DataChunk,
                      &ext->se_DataOffset);
}

// The kinds the sample store holds: integer PCM of 1 to 32 bits and 32-bit
// IEEE float. Anything else (64-bit float, A-law, ADPCM ...) is refused.
static bool isHeldKind(uint16_t tag, uint16_t bits) {
  if (tag == 1) return bits >= 1 && bits <= 32;
  if (tag == 3) return bits == 32;
  return false;
}

// The data size an RF64 file keeps in its "ds64" chunk, or -1.
static int64_t ds64DataSize(HMMIO file) {
  uint8_t head[8 + 16];
  if (file->file().readAt(head, sizeof head, 12) != static_cast<int64_t>(sizeof head)) return -1;
  if (GetLE32(head) != kFccDs64 || GetLE32(head + 4) < 16) return -1;
  return static_cast<int64_t>(GetLE64(head + 16));
}

// Reads a header into the given records; the message id of the failure or 0.
// format: the 16 common bytes with the tag resolved through an extensible
// header's sub-format; extra: the body bytes behind them (up to 24).
static uint32_t readHeader(HMMIO file, MMCKINFO* riff, MMCKINFO* fmt, MMCKINFO* data,
                           WaveFormat* format, bool* isWave, uint8_t* extra = nullptr,
                           uint16_t* extraSize = nullptr) {
  *isWave = false;
  if (file->seek(0, MMIO_SEEK_SET) != 0) return 0;
  *riff = MMCKINFO{};
  riff->fccType = kFccWave;
  if (mmioDescend(file, riff, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR) return 0;
  *isWave = true;
  *fmt = MMCKINFO{};
  fmt->ckid = kFccFmt;
  if (mmioDescend(file, fmt, riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) return 21232;
  uint8_t body[40] = {};
  const int64_t want = fmt->cksize < 40 ? fmt->cksize : 40;
  const int64_t got = mmioRead(file, body, want);
  if (got < 16) return 21392;
  *format = UnpackWaveFormat(body, 16);
  if (extra && extraSize) {
    *extraSize = static_cast<uint16_t>(got - 16);
    std::memcpy(extra, body + 16, static_cast<size_t>(got - 16));
  }
  if (format->wFormatTag == 0xFFFE) {
    // WAVE_FORMAT_EXTENSIBLE: the sub-format GUID begins with the tag.
    if (got < 40) return 21392;
    format->wFormatTag = GetLE16(body + 24);
  }
  if (!isHeldKind(format->wFormatTag, format->wBitsPerSample) || format->nChannels == 0)
    return 21315;
  mmioAscend(file, fmt, 0);
  *data = MMCKINFO{};
  data->ckid = kFccData;
  if (mmioDescend(file, data, riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) return 21391;
  if (riff->ckid == kFccRf64 && data->cksize == 0xFFFFFFFFu) {
    const int64_t size = ds64DataSize(file);
    if (size >= 0) data->cksize = size > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
  }
  // A size that runs past the end of the file counts only to the end.
  const int64_t rest = file->size() - data->dwDataOffset;
  if (rest >= 0 && static_cast<int64_t>(data->cksize) > rest) data->cksize = static_cast<uint32_t>(rest);
  return 0;
}

int ReadWaveHeader(SampleInfo* sample, HMMIO file, const char* path, int showMessages) {
  (void)path;
  if (!sample || !sample->si_Extension || !file) return 0;
  SampleExtension* ext = sample->si_Extension;
  bool isWave = false;
  WaveFormat format{};
  uint8_t extra[24] = {};
  uint16_t extraSize = 0;
  const uint32_t message = readHeader(file, &ext->se_RiffChunk, &ext->se_FmtChunk,
                                      &ext->se_DataChunk, &format, &isWave, extra, &extraSize);
  if (!isWave) return 0;
  if (message) {
    if (showMessages) MessageBoxId(message, 0);
    return 0;
  }
  ext->se_Format = format;
  ext->se_FileKind = format.wFormatTag;
  ext->se_FmtExtraSize = extraSize;
  std::memcpy(ext->se_FmtExtra, extra, sizeof extra);
  ext->se_DataOffset = ext->se_DataChunk.dwDataOffset;
  return 1;
}

int ReadWaveFormatOfHandle(SampleExtension* ext, FileHandle file) {
  if (!ext || !file) return 0;
  int64_t size = 0;
  const int64_t back = file->position();
  if (!FindWaveChunk(file, kFccFmt, &size, 1) || size < 16) {
    file->seek(back);
    return 0;
  }
  uint8_t body[40] = {};
  const int64_t want = size < 40 ? size : 40;
  const int64_t got = file->readAt(body, static_cast<size_t>(want), file->position());
  file->seek(back);
  if (got < 16) return 0;
  WaveFormat format = UnpackWaveFormat(body, 16);
  if (format.wFormatTag == 0xFFFE) {
    if (got < 40) return 0;
    format.wFormatTag = GetLE16(body + 24);
  }
  if (!isHeldKind(format.wFormatTag, format.wBitsPerSample) || format.nChannels == 0) return 0;
  ext->se_Format = format;
  ext->se_FileKind = format.wFormatTag;
  ext->se_FmtExtraSize = static_cast<uint16_t>(got - 16);
  std::memcpy(ext->se_FmtExtra, body + 16, static_cast<size_t>(got - 16));
  return 1;
}

void FilterExtraChunks(SampleInfo* sample, unsigned flags) {
  if (!sample || !sample->si_Extension) return;
  SampleExtension* ext = sample->si_Extension;
  uint8_t* buffer = ext->se_ExtraChunks;
  uint32_t size = buffer ? ext->se_ExtraSize : 0;
  uint32_t pos = 0;
  while (buffer && size - pos >= 8) {
    const uint32_t id = GetLE32(buffer + pos);
    const uint32_t stored = GetLE32(buffer + pos + 4);
    const uint32_t available = size - pos - 8;
    // Chunks in the buffer are as in the file: odd sizes carry their pad byte.
    uint64_t whole = 8 + static_cast<uint64_t>(stored) + (stored & 1);
    if (whole > size - pos) whole = size - pos;
    bool drop = id == 0 || id == kFccJunk;
    if ((flags & 1) && sameId(id, "bext", "BEXT")) drop = true;
    if ((flags & 2) && sameId(id, "levl", "LEVL")) drop = true;
    if ((flags & 4) && isOwnChunk(id, buffer + pos + 8, available)) drop = true;
    if (drop) {
      std::memmove(buffer + pos, buffer + pos + whole, size - pos - whole);
      size -= static_cast<uint32_t>(whole);
    } else {
      pos += static_cast<uint32_t>(whole);
    }
  }
  if (buffer && size < 8) {
    MyGlobalFreeMemPtr(buffer, ext->se_ExtraSize, 9);
    ext->se_ExtraChunks = nullptr;
    size = 0;
  }
  // The block keeps its allocated size for the free; se_ExtraSize is the
  // stored size of what remains, as the writers use it.
  if (ext->se_ExtraChunks && size != ext->se_ExtraSize) {
    auto* smaller = static_cast<uint8_t*>(MyGlobalAllocMemPtr(size, 9));
    if (smaller) {
      std::memcpy(smaller, buffer, size);
      MyGlobalFreeMemPtr(buffer, ext->se_ExtraSize, 9);
      ext->se_ExtraChunks = smaller;
    } else {
      // Keep the old block; account it with its real size.
      return;
    }
  }
  ext->se_ExtraSize = size;
}

int FinishMmioWaveHeader(HMMIO file, MMCKINFO* riff, MMCKINFO* data, const WaveFormat& format,
                         int64_t dataBytes, ProjektInfo* metadataProject, SampleExtension* extra,
                         const SampleExtension* fmtSource) {
  if (!file) return 0;
  const int64_t end = static_cast<int64_t>(data->dwDataOffset) + dataBytes;
  if (file->seek(end, MMIO_SEEK_SET) != end) return 0;
  data->dwFlags |= MMIO_DIRTY;
  if (mmioAscend(file, data, 0) != MMSYSERR_NOERROR) return 0;
  if (metadataProject) {
    if (!WriteWaveMetadata(metadataProject, file, file->path().c_str(), 1)) return 0;
    if (extra) {
      const int64_t here = file->position();
      if (here + extra->se_ExtraSize < 0x7FFFFFC0 && !writeExtraChunks(file, extra)) return 0;
    }
  }
  riff->dwFlags |= MMIO_DIRTY;
  if (mmioAscend(file, riff, 0) != MMSYSERR_NOERROR) return 0;
  if (metadataProject) {
    if (!file->file().setEndOfFile()) return 0;
  }
  int64_t fmtSize = 0;
  if (!FindWaveChunk(&file->file(), kFccFmt, &fmtSize, 1)) return 0;
  uint8_t body[40];
  const size_t bytes = fmtBodyFor(fmtSource, format, fmtSize, body);
  const int64_t fmtPos = file->file().position();
  if (file->file().writeAt(body, bytes, fmtPos) < 0) return 0;
  return 1;
}

int SaveWaveHeader(SampleInfo* sample, ProjektInfo* project, int64_t maxDataBytes) {
  if (project && project->pi_Kind == kProjektKindVip) return 0;
  if (!sample || !(sample->si_Flags & kSiWaveFile) || (sample->si_Flags2 & kSiReadOnly) ||
      !sample->si_Extension) {
    return 1;
  }
  if (sample->si_Flags & kSiCompressed) {
    // A source read through a reader takes its format from the reader; its
    // file is the user's and is never written through the sample.
    int bits = 0, channels = 0, rate = 0;
    SampleReaderHooks& readers = sampleReaderHooks();
    if (!readers.format || !readers.format(sample, &bits, &channels, &rate)) {
      plat::log(plat::LogLevel::Warning, "SaveWaveHeader: no decoder for the source %s",
                sample->si_Extension->se_Path);
      return 0;
    }
    WaveFormat& f = sample->si_Extension->se_Format;
    f.wFormatTag = bits == 32 ? 3 : 1;
    f.nChannels = static_cast<uint16_t>(channels);
    f.nSamplesPerSec = static_cast<uint32_t>(rate);
    f.wBitsPerSample = static_cast<uint16_t>(bits);
    f.nBlockAlign = static_cast<uint16_t>(channels * bits / 8);
    f.nAvgBytesPerSec = f.nBlockAlign * f.nSamplesPerSec;
    return 1;
  }
  CPageAccess lock;
  SampleExtension* ext = sample->si_Extension;
  // Metadata goes back to the file only when it was asked for and edited.
  bool withMetadata =
      project && (project->pi_Flags2 & kPiFlags2WriteMetadata) && IsWaveMetadataChanged(project);
  if (withMetadata && ext->se_TrailingNotKept) {
    plat::log(plat::LogLevel::Warning,
              "SaveWaveHeader: the metadata of %s is not written: it would overwrite the large "
              "chunks behind its audio data",
              ext->se_Path);
    withMetadata = false;
  }
  // Chunks in front of the data are retired only for chunks written behind
  // it that hold what they held.
  const bool retire = withMetadata && ext->se_MetadataRead && WritesWaveMetadataChunks(project);
  // Neither samples, size nor metadata changed: the file keeps its header
  // (and every other byte) as it was.
  if (!ext->se_Changed && !withMetadata) return 1;
  int64_t dataSize = static_cast<int64_t>(FileBytesPerValue(sample)) * sample->si_Size;
  const WaveFormat format = SampleWaveFormat(sample);
  ext->se_Format = format;

  if (sample->si_Flags & kSiRF64Handle) {
    if (!ext->se_Handle && !OpenSampleFile(sample, 0)) return 0;
    FileHandle file = ext->se_Handle;
    int64_t fmtSize = 0;
    if (!FindWaveChunk(file, kFccFmt, &fmtSize, 1)) {
      report("SaveWaveHeader: no format chunk", ext->se_Path, __LINE__);
      return 0;
    }
    uint8_t body[40];
    if (file->write(body, fmtBodyFor(ext, format, fmtSize, body)) < 0) return 0;
    const int64_t end = static_cast<int64_t>(ext->se_DataOffset) + dataSize;
    if (!SetFilePos64(file, end)) return 0;
    if (dataSize & 1) {
      // The pad byte follows the data; the data chunk's size does not count it.
      const uint8_t pad = 0;
      if (file->write(&pad, 1) != 1) return 0;
    }
    int64_t fileSize = 0;
    if (withMetadata) {
      if (!WriteWaveMetadataToHandle(project, file, ext->se_Path, 1)) {
        report("SaveWaveHeader: metadata not written", ext->se_Path, __LINE__);
        return 0;
      }
      FilterExtraChunks(sample, 4);
      if (ext->se_ExtraChunks &&
          file->write(ext->se_ExtraChunks, ext->se_ExtraSize) != ext->se_ExtraSize) {
        return 0;
      }
      if (!file->setEndOfFile()) return 0;
      fileSize = file->position();
    }
    const int64_t frames = sample->si_Channels > 0 ? sample->si_Size / sample->si_Channels : 0;
    if (!FinishWaveFile(file, frames, dataSize, fileSize, ext->se_KeepRF64)) return 0;
    if (withMetadata) {
      if (retire && !retireOwnChunksBeforeData(*file, ext->se_DataOffset)) return 0;
      StampWaveMetadata(project);
    }
    return 1;
  }

  if (!ext->se_Mmio && !OpenSampleFile(sample, 0)) return 0;
  int64_t limit = maxDataBytes;
  if (limit < 0) {
    limit = ext->se_SplitParts > 0 ? ext->se_Parts[0].end - ext->se_Parts[0].first : 0x7FFF0000;
  }
  if (dataSize > limit) dataSize = limit;
  if (withMetadata) FilterExtraChunks(sample, 4);
  const int result =
      FinishMmioWaveHeader(ext->se_Mmio, &ext->se_RiffChunk, &ext->se_DataChunk, format, dataSize,
                           withMetadata ? project : nullptr, withMetadata ? ext : nullptr, ext);
  if (!result) report("SaveWaveHeader: header not written", ext->se_Path, __LINE__);
  if (result && withMetadata) {
    if (retire && !retireOwnChunksBeforeData(ext->se_Mmio->file(), ext->se_DataOffset)) {
      report("SaveWaveHeader: old metadata not retired", ext->se_Path, __LINE__);
      return 0;
    }
    StampWaveMetadata(project);
  }
  return result;
}
