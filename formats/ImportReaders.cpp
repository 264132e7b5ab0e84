#include "formats/ImportReaders.h"

#include <strings.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "DSP/ProjectLength.h"
#include "MIDI/MidiFileSummary.h"
#include "core/FileNames.h"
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

namespace {

// The reader's reopen options from a reopen chunk: usable only when the chunk
// holds the whole block and the sound file has the stored size and time.
bool reopenOptionsFromChunk(const uint8_t* chunk, int chunkSize, const char* fileName,
                            std::vector<uint8_t>* block, ReaderOpenOptions* options) {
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
  if (usable) {
    block->assign(chunk + kReopenChunkHeaderBytes, chunk + kReopenChunkHeaderBytes + size);
    *options = {kind, size, block->data()};
  }
  return usable;
}

// The reopen chunk of the project's own header file (the companion of the
// sound file, as the project is being read), looked up among its top-level
// chunks; empty when there is none. The sample store opens a sample's
// reader while the header is read, before the chunk itself is reached.
std::vector<uint8_t> companionReopenChunk(ProjektInfo* project, const char* fileName) {
  std::vector<uint8_t> out;
  if (!project || !fileName || !project->pi_Name[0]) return out;
  char header[kPathBytes], own[kPathBytes];
  JoinPath(project->pi_Path, project->pi_Name, header);
  SetProjectExtByFlags(header, GetFormatFlagsFromExt(fileName));
  // Only the sound file the header was made for (not another channel file
  // of the same project) takes its chunk.
  std::snprintf(own, sizeof own, "%s", fileName);
  SetProjectExtByFlags(own, GetFormatFlagsFromExt(fileName));
  if (strcasecmp(header, own) != 0) return out;
  FILE* f = std::fopen(header, "rb");
  if (!f) return out;
  struct stat st{};
  const int64_t fileSize = fstat(fileno(f), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
  uint8_t h[12];
  int64_t at = 12;
  if (std::fread(h, 1, 12, f) == 12 && std::memcmp(h, "RIFF", 4) == 0) {
    for (int i = 0; i < 64 && at + 8 <= fileSize; ++i) {
      uint8_t c[8];
      if (fseeko(f, at, SEEK_SET) != 0 || std::fread(c, 1, 8, f) != 8) break;
      const uint32_t size = GetLE32(c + 4);
      if (at + 8 + static_cast<int64_t>(size) > fileSize) break;
      if (std::memcmp(c, "mp3t", 4) == 0) {
        if (size <= (64u << 20)) {
          out.resize(size);
          if (size && std::fread(out.data(), 1, size, f) != size) out.clear();
        }
        break;
      }
      at += 8 + static_cast<int64_t>(size) + (size & 1);
    }
  }
  std::fclose(f);
  return out;
}

}  // namespace

int ReopenReaderFromChunk(ProjektInfo* project, const uint8_t* chunk, int chunkSize,
                          const char* fileName) {
  SampleInfo* s = firstSample(project);
  if (!s || !fileName || chunkSize < 0 || (!chunk && chunkSize > 0)) return 0;
  std::vector<uint8_t> block;
  ReaderOpenOptions options{};
  const bool usable = reopenOptionsFromChunk(chunk, chunkSize, fileName, &block, &options);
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
  const std::vector<uint8_t> chunk = companionReopenChunk(project, fileName);
  std::vector<uint8_t> block;
  ReaderOpenOptions options{};
  const bool usable = !chunk.empty() &&
                      reopenOptionsFromChunk(chunk.data(), static_cast<int>(chunk.size()), fileName,
                                             &block, &options);
  return ImportAudioFileWithUi(project, sample, fileName, usable ? &options : nullptr, 0);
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

namespace {
FormatImportOptionsDialog g_optionsDialog = nullptr;
}  // namespace

void SetFormatImportOptionsDialog(FormatImportOptionsDialog dialog) { g_optionsDialog = dialog; }

int RunFormatImportOptions() {
  if (!g_optionsDialog) return -1;
  FormatImportOptionChecks checks = ReadFormatImportOptions();
  if (!g_optionsDialog(&checks)) return -1;
  ApplyFormatImportOptions(checks);
  return PreviewAllowed();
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

// --- The file information panel ----------------------------------------------------------

namespace {

// 1234567 as "1.234.567".
std::string withDots(int64_t v) {
  std::string digits = std::to_string(v < 0 ? -v : v), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i && (digits.size() - i) % 3 == 0) out += '.';
    out += digits[i];
  }
  return v < 0 ? "-" + out : out;
}

std::string timeText(int64_t frames, int rate) {
  if (rate <= 0) rate = 44100;
  const int64_t ms = frames * 1000 / rate;
  char out[48];
  std::snprintf(out, sizeof out, "%02lld:%02lld:%02lld.%03lld", static_cast<long long>(ms / 3600000),
                static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                static_cast<long long>(ms % 1000));
  return out;
}

int64_t sizeWithParts(const char* name, bool waveParts) {
  std::error_code ec;
  int64_t size = static_cast<int64_t>(std::filesystem::file_size(name, ec));
  if (ec) return -1;
  if (!waveParts) return size;
  for (int part = 1; part < 100; ++part) {
    std::filesystem::path p(name);
    char ext[8];
    std::snprintf(ext, sizeof ext, ".W%02d", part);
    p.replace_extension(ext);
    const auto more = std::filesystem::file_size(p, ec);
    if (ec) break;
    size += static_cast<int64_t>(more);
  }
  return size;
}

}  // namespace

int BuildFileInfoText(const char* name, int tallPreview, std::string* text) {
  std::string out;
  if (text) text->clear();
  if (!name || !*name) return 0;
  const std::string ext = lowerExtension(name);
  bool typed = false;
  MidiFileSummary midi;
  if (ext == ".mid" && ReadMidiFileSummary(name, &midi)) {
    char line[160];
    std::snprintf(line, sizeof line, "   Dateityp:\tMIDI  (Format %d)\n", midi.format);
    out += line;
    std::snprintf(line, sizeof line, "   Format:\t%d Spuren\n", midi.tracks);
    out += line;
    std::snprintf(line, sizeof line, "   Tempo:\t%0.3f BPM\n\n", midi.tempo);
    out += line;
    out += "   Audiolänge:\t" + timeText(midi.lengthMs, 1000) + "  (" + withDots(midi.notes) +
           " Noten)\n";
    out += "   Dateigröße:\t" + withDots(sizeWithParts(name, false)) + " Bytes\n";
    typed = true;
  } else if (ext != ".vob" && ext != ".mid") {
    AudioReader2* wave = CreateWaveReader(name, 1);
    uint8_t r[kSourceDetailsBytes] = {};
    bool details = false;
    if (wave) {
      try {
        details = wave->Probe(name) == S_OK && SafeReaderOpen(wave, name, nullptr, 0, nullptr) == S_OK &&
                  wave->GetSourceDetails(r) == S_OK;
      } catch (...) {
        details = false;
      }
      destroyReader(wave);
    }
    if (details) {
      const uint16_t tag = GetLE16(r + 152), channels = GetLE16(r + 154);
      const uint32_t rate = GetLE32(r + 156), bytesPerSecond = GetLE32(r + 160);
      const uint16_t bits = GetLE16(r + 166);
      const int64_t frames = static_cast<int64_t>(GetLE64(r + 8));
      const std::string tagText(reinterpret_cast<const char*>(r + 88),
                                strnlen(reinterpret_cast<const char*>(r + 88), 64));
      out += "   Dateityp:\t" + tagText + (tag == 0xFFFE ? " Extensible" : "") + "\n";
      char line[160];
      const std::string layout = channels > 2 ? std::to_string(channels) + "-Ch"
                                 : channels == 2 ? "Stereo"
                                                 : "Mono";
      std::snprintf(line, sizeof line, "   Format:\t%u Hz, %u Bit%s, %s, %u kBit/s\n", rate, bits,
                    tag == 3 ? " (Float)" : "", layout.c_str(),
                    static_cast<unsigned>(static_cast<uint64_t>(bytesPerSecond) * 8 / 1000));
      out += line;
      out += "   Audiolänge:\t" + timeText(frames, static_cast<int>(rate)) + "  (" + withDots(frames) +
             " Samples)\n";
      out += "   Dateigröße:\t" + withDots(sizeWithParts(name, ext == ".wav")) + " Bytes\n";
      typed = true;
    } else {
      const int64_t size = sizeWithParts(name, false);
      AudioReader2* reader = size >= 0 ? CreateAudioReader(name, nullptr, 1) : nullptr;
      ReaderInfo info{};
      bool ok = false;
      if (reader) {
        try {
          ok = reader->Probe(name) == S_OK && reader->GetInfo(&info, 1) == S_OK;
        } catch (...) {
          ok = false;
        }
        destroyReader(reader);
      }
      if (ok) {
        if (info.validMask & kReaderInfoFormatCode) {
          const char* type;
          switch (info.formatCode) {
            case 1: type = "MPEG Layer 3"; break;
            case 5: type = "Ogg Vorbis"; break;
            case 6: type = "Orvanta Video"; break;
            case 7: type = "MPEG"; break;
            case 8: type = "MPEG 1  Layer 2"; break;
            case 9: type = "MPEG 2  Layer 1"; break;
            case 10: type = "MPEG 2  Layer 2"; break;
            case 11: type = "MP3 Surround"; break;
            case 12: type = "FLAC"; break;
            case 98: type = "AIFF"; break;
            case 99: type = "Sound Designer II"; break;
            default: type = "Unknown File Type"; break;
          }
          out += std::string("   Dateityp:\t") + type + "\n";
          typed = true;
        }
        if (info.validMask & kReaderInfoDescription)
          out += std::string("   Format:\t") +
                 std::string(info.description, strnlen(info.description, sizeof info.description)) +
                 "\n";
        if (info.validMask & kReaderInfoPcm)
          out += "   Audiolänge:\t" +
                 timeText(info.lengthFrames, static_cast<int>(info.pcmFormat.nSamplesPerSec)) + "\n";
        out += "   Dateigröße:\t" + withDots(size) + " Bytes\n";
      } else if (size >= 0) {
        std::string upper = ext.size() > 1 ? ext.substr(1) : ext;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        out += "   Dateityp:\t" + upper + "\n";
        out += "   Dateigröße:\t" + withDots(size) + " Bytes\n";
        typed = true;
      }
    }
  }
  if (!typed && ext == ".mid") {
    // A damaged MIDI file: its extension and size.
    const int64_t size = sizeWithParts(name, false);
    if (size >= 0) {
      out += "   Dateityp:\tMID\n   Dateigröße:\t" + withDots(size) + " Bytes\n";
      typed = true;
    }
  }
  if (text) *text = out;
  static const char* const kNoPreview[] = {".mus", ".qvv", ".syn", ".mov", ".qt", ".aac", ".m4a",
                                           ".mp4", ".flac", ".cue", ".vip", ".dv"};
  for (const char* e : kNoPreview)
    if (ext == e) return 0;
  if (ext == ".vob" && !tallPreview) return 0;
  if (IsRF64File(name)) return 0;
  return typed ? 1 : 0;
}
