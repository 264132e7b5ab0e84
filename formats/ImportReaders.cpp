#include "formats/ImportReaders.h"

#include <strings.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "DSP/ProjectLength.h"
#include "core/KeyState.h"
#include "core/Lists.h"
#include "core/MainThread.h"
#include "core/Progress.h"
#include "core/Requesters.h"
#include "core/RiffFile.h"
#include "core/SampleReaderHooks.h"
#include "core/SampleStore.h"
#include "core/Settings.h"
#include "core/SettingsIni.h"
#include "core/ShellHooks.h"
#include "core/Texts.h"
#include "engine/OutputDevices.h"
#include "formats/FileKinds.h"
#include "formats/FileTimes.h"
#include "project/ProjectFileWave.h"

namespace {

constexpr uint32_t kTextImporting = 21319;
constexpr uint32_t kTextCannotOpen = 1093;
constexpr uint32_t kSampleSplitChannel = 0x40000;
constexpr uint32_t kPerFormatMask = 0x555FFFFF;

std::string lowerExtension(const char* fileName) {
  std::string ext = fileName ? std::filesystem::path(fileName).extension().string() : "";
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

void destroyReader(AudioReader2* reader) {
  if (!reader) return;
  try {
    reader->Close();
  } catch (...) {
  }
  try {
    delete reader;
  } catch (...) {
  }
}

SampleInfo* firstSample(ProjektInfo* project) {
  return project ? reinterpret_cast<SampleInfo*>(ListFirst(&project->pi_Samples)) : nullptr;
}

}  // namespace

// --- CorUI ------------------------------------------------------------------------------

CorUI::~CorUI() {
  if (inUse_) EndProgress();
}

HRESULT CorUI::Begin(const char*, int64_t start, int64_t end, int) {
  // A press of Esc before the open does not stop it.
  AsyncKeyState(kVkEscape);
  if (IsMainThread()) {
    StartProgress(start, end, kTextImporting, 0, 0, 0);
    shellHook().ShowStatusText(LoadTextById(kTextImporting, "Importiervorgang läuft"));
    inUse_ = true;
  }
  return S_OK;
}

HRESULT CorUI::Step(int64_t position) {
  if (IsKeyDown(kVkEscape)) return E_FAIL;
  if (inUse_) UpdateProgress(position, 0, 0);
  return S_OK;
}

HRESULT CorUI::End() {
  if (inUse_) EndProgress();
  inUse_ = false;
  return S_OK;
}

// --- Opening readers -----------------------------------------------------------------------

uint32_t ReaderKindFormatBit(int kind, const char* fileName) {
  switch (kind) {
    case 1:
      return kSfMp3;
    case 5:
      return kSfAiff;
    case 7:
      return kSfOgg;
    case 2:
      return lowerExtension(fileName) == ".wav" ? 0 : kSfMpeg;
    case 12:
      return kSfFlac;
    default:
      return 0;
  }
}

int OpenImportReader(const char* fileName, AudioReader2** outReader, int* outKind, int channel) {
  if (outReader) *outReader = nullptr;
  if (!fileName) return 0;
  int kind = 0;
  AudioReader2* reader = CreateAudioReader(fileName, &kind, 0);
  if (outKind) *outKind = kind;
  if (!reader) return 0;
  HRESULT probed = E_FAIL;
  try {
    probed = reader->Probe(fileName);
  } catch (...) {
  }
  if (probed != S_OK) {
    destroyReader(reader);
    return 0;
  }
  ReaderOpenOptions one{kReaderOpenOneChannel, static_cast<uint32_t>(channel), nullptr};
  const ReaderOpenOptions* options = channel >= 0 && kind == 0 ? &one : nullptr;
  CorUI ui;
  ReaderInfo info{};
  bool ok = SafeReaderOpen(reader, fileName, options, 0, &ui) == S_OK;
  if (ok) {
    try {
      ok = reader->GetInfo(&info, 0) == S_OK && info.pcmFormat.nChannels > 0;
    } catch (...) {
      ok = false;
    }
  }
  if (!ok) {
    if (kind != 1) {
      const std::string text =
          std::string(LoadTextById(kTextCannotOpen, "Die Datei konnte nicht geöffnet werden:\n")) +
          "\"" + fileName + "\"" +
          "\n\nDie Medientreiber für dieses Audioformat konnten nicht initialisiert werden.";
      MessageBoxText(text.c_str(), kMbOk | kMbIconError);
    }
    destroyReader(reader);
    return 0;
  }
  const WAVEFORMATEX& f = info.pcmFormat;
  CheckFileInfo.kind = kFileKindReader;
  CheckFileInfo.bits = f.wBitsPerSample;
  CheckFileInfo.channels = f.nChannels;
  CheckFileInfo.bytesPerSample = f.nBlockAlign / f.nChannels;
  CheckFileInfo.rate = static_cast<int32_t>(f.nSamplesPerSec);
  CheckFileInfo.formatFlags =
      (f.nChannels == 1 ? 0x20000060u : 0x200000A0u) | ReaderKindFormatBit(kind, fileName);
  const int64_t length = std::min(info.lengthFrames, kMaxReaderLengthFrames);
  SetCheckedFileLength(length);
  if (outReader)
    *outReader = reader;
  else
    destroyReader(reader);
  return 1;
}

int SplitChannelIndex(const char* channelFile, const char* sourceFile) {
  if (!channelFile) return -1;
  const std::string base = std::filesystem::path(channelFile).stem().string();
  size_t from = std::string::npos;
  if (sourceFile && *sourceFile) {
    const std::string source = std::filesystem::path(sourceFile).stem().string();
    if (base.size() > source.size() && strncasecmp(base.c_str(), source.c_str(), source.size()) == 0)
      from = source.size();
  }
  if (from == std::string::npos) {
    from = base.size();
    while (from > 0 && std::isdigit(static_cast<unsigned char>(base[from - 1]))) --from;
  }
  if (from >= base.size() || base.size() - from > 6) return -1;
  for (size_t i = from; i < base.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(base[i]))) return -1;
  return std::atoi(base.c_str() + from);
}

void ReleaseSampleReader(SampleInfo* sample) {
  if (!sample || !sample->si_Extension) return;
  auto* reader = static_cast<AudioReader2*>(sample->si_Extension->se_Reader);
  sample->si_Extension->se_Reader = nullptr;
  sample->si_Extension->se_ReaderKind = 0;
  if (!reader) return;
  try {
    reader->EndRead();
  } catch (...) {
  }
  destroyReader(reader);
}

int ImportAudioFileWithUi(ProjektInfo* project, SampleInfo* sample, const char* fileName,
                          const ReaderOpenOptions* options, int adjustLength,
                          const char* sourceFile) {
  if (!sample || !sample->si_Extension || !fileName) return 0;
  ReleaseSampleReader(sample);
  int kind = 0;
  AudioReader2* reader = CreateAudioReader(fileName, &kind, 0);
  if (!reader) return 0;
  ReaderOpenOptions one{};
  if (!options && kind == 0 && (sample->si_Flags & kSampleSplitChannel)) {
    const int channel = SplitChannelIndex(sample->si_Extension->se_Path, sourceFile);
    if (channel >= 0) {
      one = {kReaderOpenOneChannel, static_cast<uint32_t>(channel), nullptr};
      options = &one;
    }
  }
  CorUI ui;
  if (SafeReaderOpen(reader, fileName, options, 0, &ui) != S_OK) {
    destroyReader(reader);
    return 0;
  }
  if (!project) project = FindProjectOfSample(sample);
  if (adjustLength && project) {
    ReaderInfo info{};
    HRESULT hr = E_FAIL;
    try {
      hr = reader->GetInfo(&info, 0);
    } catch (...) {
    }
    if (hr == S_OK && (info.validMask & kReaderInfoExactLength) && info.lengthFrames != 0 &&
        info.lengthFrames != project->pi_Length)
      SetProjectLength(project, info.lengthFrames);
  }
  try {
    reader->BeginRead(0);
  } catch (...) {
  }
  sample->si_Extension->se_Reader = reader;
  sample->si_Extension->se_ReaderKind = kind;
  const uint32_t bits = kSfReader | ReaderKindFormatBit(kind, fileName);
  sample->si_Flags = (sample->si_Flags & kPerFormatMask) | bits;
  if (project) project->pi_Flags = (project->pi_Flags & kPerFormatMask) | bits;
  return 1;
}

int HasStreamReader(ProjektInfo* project) {
  if (!project || project->pi_Kind != kProjektKindWave) return 0;
  SampleInfo* s = firstSample(project);
  if (!s || !s->si_Extension || !s->si_Extension->se_Reader) return 0;
  const int kind = s->si_Extension->se_ReaderKind;
  return kind == 1 || kind == 2 ? 1 : 0;
}

// --- The reopen chunk ---------------------------------------------------------------------

bool WriteReaderReopenChunk(ProjektInfo* project, const char* fileName, std::vector<uint8_t>* out) {
  SampleInfo* s = firstSample(project);
  if (!s || !s->si_Extension || !s->si_Extension->se_Reader || !fileName || !out) return false;
  auto* reader = static_cast<AudioReader2*>(s->si_Extension->se_Reader);
  ReaderInfo info{};
  try {
    if (reader->GetInfo(&info, 0) != S_OK) return false;
  } catch (...) {
    return false;
  }
  if (!info.privateSize || !info.privateData) return false;
  SoundFileStamp stamp;
  if (!GetSoundFileStamp(fileName, &stamp)) return false;
  out->assign(kReopenChunkHeaderBytes, 0);
  PutLE32(out->data(), info.privateKind);
  PutLE32(out->data() + 4, info.privateSize);
  PutLE32(out->data() + 8, static_cast<uint32_t>(stamp.size));
  PutLE64(out->data() + 16, stamp.fileTime);
  const auto* block = static_cast<const uint8_t*>(info.privateData);
  out->insert(out->end(), block, block + info.privateSize);
  return true;
}

int ReopenReaderFromChunk(ProjektInfo* project, const uint8_t* chunk, int chunkSize,
                          const char* fileName) {
  SampleInfo* s = firstSample(project);
  if (!s || !fileName || chunkSize < 0 || (!chunk && chunkSize > 0)) return 0;
  uint8_t header[kReopenChunkHeaderBytes] = {};
  std::memcpy(header, chunk, static_cast<size_t>(std::min(chunkSize, kReopenChunkHeaderBytes)));
  const uint32_t kind = GetLE32(header);
  const uint32_t size = GetLE32(header + 4);
  const uint32_t storedSize = GetLE32(header + 8);
  const uint64_t storedTime = GetLE64(header + 16);
  // The block is bounded by the chunk: a size beyond it makes it unusable.
  bool usable = chunkSize >= kReopenChunkHeaderBytes && size > 0 &&
                static_cast<uint64_t>(size) <= static_cast<uint64_t>(chunkSize - kReopenChunkHeaderBytes);
  SoundFileStamp now;
  if (usable && GetSoundFileStamp(fileName, &now)) {
    // A file changed in place keeps its size but not its time: both count.
    if (storedSize && storedSize != static_cast<uint32_t>(now.size)) usable = false;
    if (storedTime && storedTime != now.fileTime) usable = false;
  } else {
    usable = false;
  }
  std::vector<uint8_t> block;
  ReaderOpenOptions options{};
  if (usable) {
    block.assign(chunk + kReopenChunkHeaderBytes, chunk + kReopenChunkHeaderBytes + size);
    options = {kind, size, block.data()};
  }
  return ImportAudioFileWithUi(project, s, fileName, usable ? &options : nullptr, 1);
}

namespace {

int readSampleBlock(void* reader, void* buffer, int64_t frame, int bytes) {
  auto* r = static_cast<AudioReader2*>(reader);
  if (!r || !buffer || frame < 0 || bytes <= 0) return 0;
  int count = bytes;
  try {
    if (r->Read(frame, buffer, &count, 0) != S_OK) return 0;
  } catch (...) {
    return 0;
  }
  if (count < 0) count = 0;
  if (count < bytes)
    std::memset(static_cast<uint8_t*>(buffer) + count, 0, static_cast<size_t>(bytes - count));
  return bytes;
}

int reopenSample(ProjektInfo* project, SampleInfo* sample, const char* fileName) {
  return ImportAudioFileWithUi(project, sample, fileName, nullptr, 0);
}

int setSampleReaderLength(SampleInfo* sample, int64_t frames) {
  auto* r = sample && sample->si_Extension ? static_cast<AudioReader2*>(sample->si_Extension->se_Reader)
                                           : nullptr;
  if (!r) return 0;
  try {
    return r->SetLength(sample, frames) == S_OK ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

bool sampleReaderFormat(SampleInfo* sample, int* bits, int* channels, int* rate) {
  auto* r = sample && sample->si_Extension ? static_cast<AudioReader2*>(sample->si_Extension->se_Reader)
                                           : nullptr;
  ReaderInfo info{};
  try {
    if (!r || r->GetInfo(&info, 0) != S_OK) return false;
  } catch (...) {
    return false;
  }
  if (bits) *bits = info.pcmFormat.wBitsPerSample;
  if (channels) *channels = info.pcmFormat.nChannels;
  if (rate) *rate = static_cast<int>(info.pcmFormat.nSamplesPerSec);
  return info.pcmFormat.nChannels > 0;
}

}  // namespace

void InstallImportReaderHooks() {
  SampleReaderHooks& samples = sampleReaderHooks();
  samples.readBlock = &readSampleBlock;
  samples.reopen = &reopenSample;
  samples.release = &ReleaseSampleReader;
  samples.setLength = &setSampleReaderLength;
  samples.format = &sampleReaderFormat;
  decoderChunkHooks().reopen = &ReopenReaderFromChunk;
  decoderChunkHooks().hasStreamReader = &HasStreamReader;
  decoderChunkHooks().write = &WriteReaderReopenChunk;
}

// --- The import file dialog's logic --------------------------------------------------------

namespace {
constexpr uint32_t kFlags5PreviewOff = 0x20;
constexpr uint32_t kFlags5PreviewWithAsio = 0x20000000;
constexpr const char* kOggSection = "FormatImportDlg";
constexpr const char* kOggKey = "OGGCrashTest";
}  // namespace

int PreviewAllowed() {
  const uint32_t flags5 = static_cast<uint32_t>(MainSettings.Flags5);
  if (flags5 & kFlags5PreviewOff) return 0;
  if (IsAsioMode() && !(flags5 & kFlags5PreviewWithAsio)) return 0;
  return 1;
}

int PreviewFile(FormatImportState& state, const char* name, int allow, std::string* playName) {
  if (playName) playName->clear();
  if (!name) return 0;
  bool play = allow != 0;
  if (lowerExtension(name) == ".ogg") {
    if (GetIniInt(kOggSection, kOggKey, 0) == 0 || state.oggTestArmed) {
      WriteIniInt(kOggSection, kOggKey, 1);
      state.oggTestArmed = true;
    } else {
      // A preview of an earlier run never ended: Ogg Vorbis is not played.
      play = false;
    }
  } else if (state.oggTestArmed) {
    WriteIniInt(kOggSection, kOggKey, 0);
    state.oggTestArmed = false;
  }
  if (play && playName) *playName = name;
  state.lastPreviewed = name;
  return 1;
}

void EndFormatImportDialog(FormatImportState& state) {
  if (state.oggTestArmed) WriteIniInt(kOggSection, kOggKey, 0);
  state.oggTestArmed = false;
}

FormatImportOptionChecks ReadFormatImportOptions() {
  const uint32_t f5 = static_cast<uint32_t>(MainSettings.Flags5);
  FormatImportOptionChecks c;
  c.sortNames = f5 & 0x08;
  c.trackPerFile = f5 & 0x10;
  c.previewOff = f5 & 0x20;
  c.previewWithAsio = f5 & 0x20000000;
  c.byTimeStamp = f5 & 0x40;
  c.deselectFirst = f5 & 0x80;
  c.option4957 = static_cast<uint32_t>(MainSettings.Flags8) & 0x800;
  return c;
}

void ApplyFormatImportOptions(const FormatImportOptionChecks& c) {
  uint32_t f5 = static_cast<uint32_t>(MainSettings.Flags5) & 0xDFFFFF07u;
  uint32_t f8 = static_cast<uint32_t>(MainSettings.Flags8) & ~0x800u;
  if (c.sortNames) f5 |= 0x08;
  if (c.trackPerFile) f5 |= 0x10;
  if (c.previewOff) f5 |= 0x20;
  if (c.previewWithAsio) f5 |= 0x20000000;
  if (c.byTimeStamp) f5 |= 0x40;
  if (c.deselectFirst) f5 |= 0x80;
  if (c.option4957) f8 |= 0x800;
  MainSettings.Flags5 = static_cast<int32_t>(f5);
  MainSettings.Flags8 = static_cast<int32_t>(f8);
}

int NextQuotedName(const char* text, int position, char* out) {
  if (out) out[0] = 0;
  if (!text || position < 0 || position > static_cast<int>(std::strlen(text))) return -1;
  const char* p = text + position;
  while (*p == ' ') ++p;
  if (!*p) return -1;
  std::string name;
  if (*p == '"') {
    ++p;
    while (*p && *p != '"') name += *p++;
    if (*p == '"') ++p;
  } else {
    while (*p && *p != ' ') name += *p++;
  }
  if (out) std::snprintf(out, kPathBytes, "%s", name.c_str());
  return static_cast<int>(p - text);
}
