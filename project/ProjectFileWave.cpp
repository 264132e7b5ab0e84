#include "project/ProjectFileWave.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/Lists.h"
#include "core/ProjectLifecycle.h"
#include "core/Requesters.h"
#include "core/RiffFile.h"
#include "core/SampleFileIO.h"
#include "core/SampleReaderHooks.h"
#include "core/SampleStore.h"
#include "core/SettingsSwitches.h"
#include "core/ShellHooks.h"
#include "platform/base/File.h"
#include "project/ProjectFileInfo.h"
#include "project/ProjectFileMarkers.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kPiStateSaved = 0x10;

SampleInfo* asTrack(ListNode* n) { return reinterpret_cast<SampleInfo*>(n); }

int64_t channelBytes(const SampleInfo* s) {
  return s->si_Size > 0 && s->si_SampleBytes > 0 ? s->si_Size * s->si_SampleBytes : 0;
}

WaveHeader824 headerOf(ProjektInfo* p, bool hd) {
  WaveHeader824 h;
  auto* first = asTrack(ListFirst(&p->pi_Samples));
  h.length = p->pi_Length;
  h.channels = p->pi_Mode;
  h.sampleRate = p->pi_SampleRate;
  h.flags = p->pi_Flags;
  h.bits = first->si_Bits;
  h.sampleBytes = first->si_SampleBytes;
  if (first->si_Extension) h.path = first->si_Extension->se_Path;
  if (hd) {
    if (p->pi_State & 0x10000000) h.flags |= 0x01000000;
    if (first->si_Extension && first->si_Extension->se_SplitParts > 1) h.flags |= 0x4000;
  }
  return h;
}

// The lists and project chunks both kinds share, in file order.
int writeCommon(ProjectWriteContext& ctx) {
  return WriteRangeList(ctx) && WriteMarkerLists(ctx) && WriteViewSlots(ctx) &&
         WriteProjectInfoChunks(ctx) && WriteInfoList(ctx);
}

int writeSplitParts(ProjectWriteContext& ctx) {
  if (ctx.project->pi_Flags & 0x28008) return 1;
  int index = 0;
  for (ListNode* n = ListFirst(&ctx.project->pi_Samples); n; n = ListNext(n), ++index) {
    const SampleExtension* e = asTrack(n)->si_Extension;
    if (!e || e->se_SplitParts < 1) continue;
    const int parts = e->se_SplitParts > kMaxSplitParts ? kMaxSplitParts : e->se_SplitParts;
    uint8_t b[kLwavBytes] = {};
    PutI32(b, 0, index);
    PutI32(b, 4, parts);
    for (int k = 0; k < parts; ++k)
      PutI32(b, 8 + 4 * k, static_cast<int32_t>(e->se_Parts[k].end - e->se_Parts[k].first));
    if (!ctx.out->chunk(kFccLwav, b, sizeof b)) return 0;
  }
  return 1;
}

bool unchanged(const ProjektInfo* p) {
  return (p->pi_Flags & kSiDisk) && (p->pi_State & kPiStateSaved) && !(p->pi_State & 0x01000000) &&
         !(p->pi_Flags2 & 0x08000000) && !(p->pi_Flags & kSiCompressed);
}

void damaged(ProjectReadContext& ctx, const char* what) { ReportDamagedProjectFile(ctx, what); }

// The header of either kind, checked. 0 with the message shown.
int readHeader(ProjectReadContext& ctx, const ProjectChunk& c, WaveHeader824* h, int* bits) {
  if (ctx.project) return 0;  // a second header
  uint8_t b[kWaveHeaderBytes] = {};
  PutI64(b, 0, 44100);
  PutI32(b, 8, 1);
  PutI32(b, 24, 44100);
  PutI32(b, 820, kWaveHeaderFormatMark);
  if (!ctx.in->readFixed(c, b, sizeof b)) return 0;
  *h = UnpackWaveHeader(b);
  if (c.size != kWaveHeaderBytes) h->path.clear();
  *bits = h->bits ? h->bits : h->legacyBits;
  if (h->channels < 1 || h->channels > kMaxProjectTracks || h->length < 0 || h->sampleRate <= 0 ||
      (*bits != 8 && *bits != 16 && *bits != 24 && *bits != 32)) {
    damaged(ctx, "Wave-Projektkopf");
    return 0;
  }
  ctx.formatMark = h->formatMark;
  return 1;
}

// The data chunk of a WAVE file: its first byte's offset and its size; false
// when the file is not a WAVE file with one.
bool waveDataChunk(const std::string& path, int64_t* offset, int64_t* size) {
  plat::File f;
  if (!f.open(path, plat::FileAccess::Read, plat::FileDisposition::OpenExisting)) return false;
  uint8_t head[12];
  if (f.readAt(head, 12, 0) != 12 || std::memcmp(head, "RIFF", 4) != 0 ||
      std::memcmp(head + 8, "WAVE", 4) != 0)
    return false;
  const int64_t end = f.size();
  for (int64_t at = 12; at + 8 <= end;) {
    uint8_t chunk[8];
    if (f.readAt(chunk, 8, at) != 8) return false;
    const int64_t bytes = GetLE32(chunk + 4);
    if (std::memcmp(chunk, "data", 4) == 0) {
      *offset = at + 8;
      *size = bytes;
      return true;
    }
    at += 8 + bytes + (bytes & 1);
  }
  return false;
}

std::string partPath(const SampleExtension* e, int part) {
  if (part == 0) return e->se_Path;
  char path[kPathBytes];
  MakeLargeWavePartName(e->se_Path, part, path, nullptr);
  return path;
}

int makeProject(ProjectReadContext& ctx, NewProjektParams& r) {
  r.np_Kind = kProjektKindWave;
  r.np_Tempo = 120.0;
  r.np_TicksPerQuarter = 384;
  ProjektInfo* p = GlobalNewProjekt(&r);
  if (!p) return 0;
  ctx.project = p;
  ctx.created = true;
  p->pi_Displays = 1;
  p->pi_State |= kPiStateSaved;
  return 1;
}

}  // namespace

int WriteWaveProjectFile(ProjektInfo* p, const char* path, ProjectFileOut& out, int force) {
  if (!p || !path || p->pi_Mode < 1) return 0;
  if (!force && unchanged(p)) return 1;
  ProjectWriteContext ctx;
  ctx.out = &out;
  ctx.project = p;
  ctx.path = path;
  uint8_t b[kWaveHeaderBytes];
  PackWaveHeader(headerOf(p, true), b);
  // A source read through a stream reader keeps its reopen data.
  std::vector<uint8_t> reopen;
  SampleInfo* first = reinterpret_cast<SampleInfo*>(ListFirst(&p->pi_Samples));
  const bool withReopen = decoderChunkHooks().hasStreamReader && decoderChunkHooks().write &&
                          first && first->si_Extension &&
                          decoderChunkHooks().hasStreamReader(p) &&
                          decoderChunkHooks().write(p, first->si_Extension->se_Path, &reopen);
  const bool ok = out.beginList(kFccRiff, kFccKprx) && out.chunk(kFccShdp, b, sizeof b) &&
                  (!withReopen || out.chunk(kFccMp3t, reopen.data(), reopen.size())) &&
                  writeCommon(ctx) && writeSplitParts(ctx) && out.end();
  return ok ? 1 : 0;
}

int WriteRamProjectFile(ProjektInfo* p, const char* path, ProjectFileOut& out) {
  if (!p || !path || p->pi_Mode < 1) return 0;
  // Every channel holds the project's length in frames.
  for (ListNode* n = ListFirst(&p->pi_Samples); n; n = ListNext(n)) {
    SampleInfo* s = asTrack(n);
    const int64_t want = p->pi_Length * (s->si_Channels > 1 ? s->si_Channels : 1);
    if (s->si_Size != want && !SetSampleSize(s, want, 0, 0)) return 0;
  }
  ProjectWriteContext ctx;
  ctx.out = &out;
  ctx.project = p;
  ctx.path = path;
  uint8_t b[kWaveHeaderBytes];
  PackWaveHeader(headerOf(p, false), b);
  if (!out.beginList(kFccRiff, kFccKprx) || !out.chunk(kFccSrap, b, sizeof b) ||
      !out.beginChunk(kFccData))
    return 0;
  for (ListNode* n = ListFirst(&p->pi_Samples); n; n = ListNext(n)) {
    SampleInfo* s = asTrack(n);
    int64_t left = channelBytes(s);
    for (ListNode* e = ListFirst(&s->si_BlockList); e && left > 0; e = ListNext(e)) {
      auto* block = reinterpret_cast<BlockEntry*>(e);
      const int64_t n = std::min<int64_t>(block->be_ByteEnd - block->be_ByteStart, left);
      if (!block->be_Memory || n > block->be_MemBytes) return 0;
      if (!out.put(block->be_Memory, static_cast<size_t>(n))) return 0;
      left -= n;
    }
    if (left) return 0;  // a channel without its memory
  }
  return out.end() && writeCommon(ctx) && out.end() ? 1 : 0;
}

int ReadHdWaveHeader(ProjectReadContext& ctx, const ProjectChunk& c) {
  if (projectFileReadHooks().pleaseWaitText) projectFileReadHooks().pleaseWaitText("Loading HDP");
  WaveHeader824 h;
  int bits = 0;
  if (!readHeader(ctx, c, &h, &bits)) return 0;
  const uint32_t flags = (h.flags & 0xAAA100E0u) + kStorageExistingFile;
  // A source read through a reader needs the readers of the audio file
  // formats (core/SampleReaderHooks.h).
  if ((flags & kSiCompressed) && !sampleReaderHooks().readBlock) {
    ctx.error = "Diese Wave-Projektdatei braucht einen Decoder, der hier nicht vorhanden ist.";
    MessageBoxText(ctx.error.c_str(), kMbOk | kMbIconError);
    return 0;
  }
  // The wave file beside the header file, named like it, or else the stored
  // path.
  std::string ext = fs::path(h.path.empty() ? std::string("x.wav") : h.path).extension().string();
  if (ext.empty()) ext = ".wav";
  std::string folder = ctx.folder, name = ctx.name;
  std::error_code ec;
  const fs::path beside = fs::path(folder) / (fs::path(name).stem().string() + ext);
  if (!fs::is_regular_file(beside, ec) && !h.path.empty() && fs::is_regular_file(h.path, ec)) {
    folder = fs::path(h.path).parent_path().string();
    name = fs::path(h.path).stem().string() + fs::path(ctx.name).extension().string();
  } else if (!fs::is_regular_file(beside, ec)) {
    ctx.error =
        "Die Audiodatei \"" + beside.string() + "\" des Wave-Projekts \"" + ctx.path + "\" fehlt.";
    MessageBoxText(ctx.error.c_str(), kMbOk | kMbIconError);
    return 0;
  }
  NewProjektParams r;
  r.np_Length = h.length;
  r.np_Bits = bits;
  r.np_SampleFlags = flags;
  if (flags & kSiCompressed) r.np_Access |= 1;  // never written through the project
  r.np_Tracks = h.channels;
  r.np_SampleRate = h.sampleRate;
  r.np_Folder = folder.c_str();
  r.np_Name = name.c_str();
  std::snprintf(r.np_SourceName, sizeof r.np_SourceName, "%s", ("x" + ext).c_str());
  if (!makeProject(ctx, r)) {
    ctx.error = "Die Audiodatei des Wave-Projekts \"" + ctx.path + "\" kann nicht geöffnet werden.";
    MessageBoxText(ctx.error.c_str(), kMbOk | kMbIconError);
    return 0;
  }
  // The chunks behind the audio data that the program does not write
  // itself: a later write of the metadata puts them back behind it.
  auto* first = reinterpret_cast<SampleInfo*>(ListFirst(&ctx.project->pi_Samples));
  if (first && first->si_Extension) KeepTrailingChunks(first, first->si_Extension->se_Mmio);
  return 1;
}

int ReadRamWaveHeader(ProjectReadContext& ctx, const ProjectChunk& c) {
  if (projectFileReadHooks().pleaseWaitText) projectFileReadHooks().pleaseWaitText("Loading RAP");
  WaveHeader824 h;
  int bits = 0;
  if (!readHeader(ctx, c, &h, &bits)) return 0;
  const uint32_t flags = (h.flags & 0xE0u) + kStorageRam;
  // The samples must be in the file: a header that promises more than the
  // file holds is damaged, and nothing is allocated for it.
  const int64_t perFrame = (flags & kSiStereo) ? 2 : 1;
  const long double need =
      static_cast<long double>(h.length) * perFrame * BitsToSampleBytes(bits) * h.channels;
  if (need > static_cast<long double>(ctx.in->fileSize())) {
    damaged(ctx, "Länge der Samples");
    return 0;
  }
  NewProjektParams r;
  r.np_Length = h.length;
  r.np_Bits = bits;
  r.np_SampleFlags = flags;
  if (flags & kSiCompressed) r.np_Access |= 1;  // never written through the project
  r.np_Tracks = h.channels;
  r.np_SampleRate = h.sampleRate;
  r.np_Folder = ctx.folder.c_str();
  r.np_Name = ctx.name.c_str();
  if (!makeProject(ctx, r)) {
    ctx.error = "no project";
    return 0;
  }
  return 1;
}

int ReadRamData(ProjectReadContext& ctx, const ProjectChunk& c) {
  ProjektInfo* p = ctx.project;
  if (!p || p->pi_Kind != kProjektKindWave || !(p->pi_Flags & kSiRam)) return 1;
  int64_t total = 0;
  for (ListNode* n = ListFirst(&p->pi_Samples); n; n = ListNext(n))
    total += channelBytes(asTrack(n));
  if (total != static_cast<int64_t>(c.size)) {
    damaged(ctx, "Größe der Sampledaten");
    return 0;
  }
  int64_t at = c.data;
  for (ListNode* n = ListFirst(&p->pi_Samples); n; n = ListNext(n)) {
    SampleInfo* s = asTrack(n);
    int64_t left = channelBytes(s);
    for (ListNode* e = ListFirst(&s->si_BlockList); e && left > 0; e = ListNext(e)) {
      auto* block = reinterpret_cast<BlockEntry*>(e);
      const int64_t bytes = std::min<int64_t>(block->be_ByteEnd - block->be_ByteStart, left);
      if (!block->be_Memory || bytes > block->be_MemBytes) return 0;
      if (!ctx.in->readAt(block->be_Memory, static_cast<size_t>(bytes), at)) return 0;
      at += bytes;
      left -= bytes;
    }
    if (left) return 0;
  }
  return 1;
}

int ReadSplitParts(ProjectReadContext& ctx, const ProjectChunk& c) {
  ProjektInfo* p = ctx.project;
  if (!p || p->pi_Kind != kProjektKindWave) return 1;
  uint8_t b[kLwavBytes] = {};
  if (!ctx.in->readFixed(c, b, sizeof b)) return 0;
  const int32_t index = GetI32(b, 0);
  const int32_t parts = GetI32(b, 4);
  if (index < 0 || index >= p->pi_Mode || parts < 1 || parts > kMaxSplitParts) return 1;
  SampleInfo* s = nullptr;
  int i = 0;
  for (ListNode* n = ListFirst(&p->pi_Samples); n; n = ListNext(n), ++i)
    if (i == index) s = asTrack(n);
  SampleExtension* e = s ? s->si_Extension : nullptr;
  if (!e) return 1;
  int64_t total = 0;
  for (int k = 0; k < parts; ++k) total += static_cast<uint32_t>(GetI32(b, 8 + 4 * k));
  if (parts == e->se_SplitParts) {
    int64_t start = 0;
    for (int k = 0; k < parts; ++k) {
      e->se_Parts[k].first = start;
      start += static_cast<uint32_t>(GetI32(b, 8 + 4 * k));
      e->se_Parts[k].end = start;
    }
    return 1;
  }
  // The parts on disk do not match the file: noted, the parts opened from
  // disk stay.
  const int width = FileBytesPerValue(s) > 0 ? FileBytesPerValue(s) : 1;
  char text[kPathBytes + 160];
  std::snprintf(text, sizeof text,
                "File %s  LargeWaveCount loaded: %d  LargeWaveSamples: %lld  si_Size: %lld",
                ctx.path.c_str(), parts, static_cast<long long>(total / width),
                static_cast<long long>(s->si_Size));
  shellHook().WriteLogEntry(text, true, nullptr, nullptr);
  RescanSplitWaveParts(p);
  return 1;
}

int RescanSplitWaveParts(ProjektInfo* p) {
  if (!p || p->pi_Kind != kProjektKindWave || p->pi_Mode != 1) return 0;
  SampleInfo* s = asTrack(ListFirst(&p->pi_Samples));
  if (!s || !s->si_Extension || (s->si_Flags & kSiRF64Handle) || !s->si_Extension->se_Path[0])
    return 0;
  SampleExtension* e = s->si_Extension;
  const int width = FileBytesPerValue(s);
  if (width <= 0) return 0;
  const int64_t limit = width == 3 ? 0x7FFEFFF0 : kLargeWavePartSize;
  std::error_code ec;
  int64_t whole = 0;
  for (int k = 0; k < kMaxSplitParts; ++k) {
    const auto size = fs::file_size(partPath(e, k), ec);
    if (ec) break;
    whole += static_cast<int64_t>(size);
  }
  if (whole < (int64_t{1} << 31)) return 1;
  int64_t lengths[kMaxSplitParts] = {};
  int count = 0;
  for (int k = 0; k < kMaxSplitParts; ++k) {
    const std::string path = partPath(e, k);
    const auto fileSize = fs::file_size(path, ec);
    if (ec) break;
    ++count;
    int64_t offset = 0, data = 0;
    const bool wave = waveDataChunk(path, &offset, &data);
    const int64_t header = wave ? offset : 0;
    const auto size = static_cast<int64_t>(fileSize);
    if (size < limit + header) {
      lengths[k] = wave ? std::min(data, size - header) : size - header;
      break;
    }
    const bool alwaysLimit = width == 3 && GetIniValue(67) == 0;
    lengths[k] = wave && data > 0 && !alwaysLimit ? std::min(data, size - header) : limit;
  }
  if (count == 0) return 0;
  CloseLargeWaveParts(s);
  int64_t total = 0;
  for (int k = 0; k < count; ++k) {
    e->se_Parts[k].first = total;
    total += lengths[k];
    e->se_Parts[k].end = total;
  }
  if (count > 1) s->si_Flags |= kSiHasSplitParts;
  const int64_t values = total / width;
  const int perFrame = s->si_Channels > 1 ? s->si_Channels : 1;
  if (!SetSampleSize(s, values - values % perFrame, 0, 1)) return 0;
  p->pi_Length = values / perFrame;
  InitLargeWave(s, total > 0 ? total - 1 : 0, 0, 0);  // up to the last byte, no further part
  return 1;
}

DecoderChunkHooks& decoderChunkHooks() {
  static DecoderChunkHooks hooks;
  return hooks;
}

int ReadDecoderChunk(ProjectReadContext& ctx, const ProjectChunk& c) {
  ProjektInfo* p = ctx.project;
  SampleInfo* first = p ? reinterpret_cast<SampleInfo*>(ListFirst(&p->pi_Samples)) : nullptr;
  if (decoderChunkHooks().reopen && first && first->si_Extension) {
    // Only a first sample without its reader yet is reopened from the chunk.
    if (first->si_Extension->se_Reader) return 1;
    // A damaged size is not trusted with memory: a longer chunk reopens
    // without its data (the file is scanned again).
    constexpr uint32_t kMaxReopenBytes = 64u << 20;
    std::vector<uint8_t> bytes(c.size <= kMaxReopenBytes ? c.size : 0);
    if (!bytes.empty() && !ctx.in->readFixed(c, bytes.data(), bytes.size())) bytes.clear();
    if (decoderChunkHooks().reopen(p, bytes.data(), static_cast<int>(bytes.size()),
                                   first->si_Extension->se_Path))
      return 1;
  }
  ctx.error = "Diese Wave-Projektdatei braucht einen Decoder, der hier nicht vorhanden ist.";
  MessageBoxText(ctx.error.c_str(), kMbOk | kMbIconError);
  return 0;
}
