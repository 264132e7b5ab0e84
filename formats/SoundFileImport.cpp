#include "formats/SoundFileImport.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "MIDI/SmfImport.h"
#include "arranger/model/MarkerEntries.h"
#include "arranger/model/RangeEditServices.h"
#include "arranger/model/VipTracks.h"
#include "core/FileNames.h"
#include "core/FileOperations.h"
#include "core/FileRequester.h"
#include "core/Lists.h"
#include "core/PathTable.h"
#include "core/Progress.h"
#include "core/ProjectFileNames.h"
#include "core/ProgramState.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectNotifications.h"
#include "core/Requesters.h"
#include "core/RiffFile.h"
#include "core/SampleFileIO.h"
#include "core/Settings.h"
#include "core/SettingsIni.h"
#include "core/SettingsSwitches.h"
#include "core/SystemBase.h"
#include "core/Texts.h"
#include "core/UiHook.h"
#include "core/UndoCopies.h"
#include "core/WaveMetadata.h"
#include "formats/AiffImport.h"
#include "formats/DirectShowImport.h"
#include "formats/FileKinds.h"
#include "formats/FileListImport.h"
#include "formats/ImportReaders.h"
#include "formats/OverviewFreshness.h"
#include "formats/RawSampleData.h"
#include "formats/SampleLookup.h"
#include "formats/SubSamples.h"
#include "formats/VipPlacement.h"
#include "project/LegacyProjectFiles.h"
#include "project/MarkerLists.h"
#include "project/MixerPresets.h"
#include "project/MultichannelImport.h"
#include "project/ProjectFileReader.h"
#include "project/ProjectOpenSave.h"
#include "project/ProjectFileWave.h"

namespace {

constexpr uint32_t kTextWrongFormat = 21270;
constexpr uint32_t kTextAiffDirect = 627;
constexpr uint32_t kTextSameAsSource = 1564;
constexpr uint32_t kTextAlreadyOpen = 21235;
constexpr uint32_t kTextOverwrite = 607;
constexpr uint32_t kButtonOverwrite = 333;
constexpr uint32_t kButtonAbort = 21368;
constexpr uint32_t kButtonNewName = 604;
constexpr uint32_t kTextImporting = 21319;
// The path table's conversion folder (the default destination) and the
// folder of converted files (remembered).
constexpr int kPathConversionFolder = 19;
constexpr int kPathConvertedFolder = 17;
constexpr uint32_t kTextRamSize = 426;
constexpr uint32_t kTextProjectType = 10;
constexpr int kSwitchAlwaysInterleaved = 147;
constexpr uint32_t kTextOlderVersion = 601;
constexpr uint32_t kTextLoadIntoVip = 504;
constexpr int kEventObjectFileLoaded = 28;
constexpr uint32_t kFlags5TrackPerFile = 0x10;
constexpr uint32_t kPiFlags2AppendMode = 0x10;
constexpr uint32_t kButtonOpen = 602;
constexpr uint32_t kButtonOpenProtected = 603;

RawImportFormatDialog g_rawDialog = nullptr;
int g_rawHeaderBytes = 0;

void wrongFormat(int showErrors) {
  if (showErrors && !IsQuietMode())
    MessageBoxText(LoadTextById(kTextWrongFormat, "Falsches Datei-Format!"), kMbOk | kMbIconError);
}

void closeFile(HMMIO& file) {
  if (file) MyMmioClose(file);
  file = nullptr;
}

std::string lowerExt(const char* path) {
  std::string e = std::filesystem::path(path).extension().string();
  for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return e;
}

bool fileExists(const char* path) {
  struct stat st {};
  return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

void splitPath(const char* path, std::string* folder, std::string* name) {
  const std::filesystem::path p(path);
  *folder = p.parent_path().string();
  if (!folder->empty() && folder->back() != '/') *folder += '/';
  *name = p.filename().string();
}

}  // namespace

// --- The raw format question --------------------------------------------------------------

void SetRawImportFormatDialog(RawImportFormatDialog dialog) { g_rawDialog = dialog; }

int AskRawImportFormat(int* rate) {
  g_rawHeaderBytes = 0;
  if (!g_rawDialog) return -1;
  int header = 0;
  const int code = g_rawDialog(rate, &header);
  g_rawHeaderBytes = header > 0 ? header : 0;
  return code;
}

bool RawImportLayout(int code, int* kind, int* bits, int* bytesPerFrame) {
  struct Row {
    int kind, bits, bytes;
  };
  static const Row mono[8] = {{11, 16, 2}, {15, 16, 2}, {17, 8, 1},  {13, 8, 1},
                              {19, 32, 4}, {28, 32, 3}, {56, 32, 3}, {54, 32, 4}};
  static const Row stereo[8] = {{10, 16, 4}, {14, 16, 4}, {16, 8, 2},  {12, 8, 2},
                                {18, 32, 8}, {27, 32, 6}, {55, 32, 6}, {53, 32, 8}};
  if (code < 0 || (code & ~(0x8000 | 0x4000 | 7))) return false;
  const Row& r = (code & 0x8000) ? stereo[code & 7] : mono[code & 7];
  *kind = r.kind;
  *bits = r.bits;
  *bytesPerFrame = r.bytes;
  return true;
}

// --- The tables of older wave project files ---------------------------------------------------

namespace {

// The next table's count, when the file holds that many entries of `bytes`
// each behind it: a damaged count never reads past the file.
bool tableCount(HMMIO file, int64_t bytes, int32_t* count) {
  uint8_t b[4];
  if (!file || MyMmioRead(file, b, 4) != 4) return false;
  *count = static_cast<int32_t>(GetLE32(b));
  const int64_t at = MyMmioSeek(file, 0, 2);
  const int64_t end = MyMmioSeek(file, 0, 3);
  MyMmioSeek(file, at, 1);
  return *count >= 0 && at >= 0 && static_cast<int64_t>(*count) * bytes <= end - at;
}

// A name field of `size` bytes: up to its first zero byte.
std::string fieldText(const uint8_t* b, size_t size) {
  size_t n = 0;
  while (n < size && b[n]) ++n;
  return std::string(reinterpret_cast<const char*>(b), n);
}

// Reads a counted table of kEntry-byte entries: the count, then the entries.
// With `counter` each entry only counts; without a project it is read over;
// else use(entry) takes it and answers false to fail the read.
template <int kEntry, class Use>
bool readCountedTable(HMMIO file, ProjektInfo* project, int* counter, Use use) {
  int32_t count = 0;
  if (!tableCount(file, kEntry, &count)) return false;
  for (int32_t i = 0; i < count; ++i) {
    uint8_t e[kEntry];
    if (MyMmioRead(file, e, kEntry) != kEntry) return false;
    if (counter) {
      ++*counter;
      continue;
    }
    if (!project) continue;
    if (!use(e)) return false;
  }
  return true;
}

void markWriteProtected(ProjektInfo* p) {
  p->pi_State |= 0x30;
  for (ListNode* n = ListFirst(&p->pi_Samples); n; n = ListNext(n))
    reinterpret_cast<SampleInfo*>(n)->si_Flags2 |= 0x20000;
}

}  // namespace

int ReadLegacyRangeEntries(ProjektInfo* project, HMMIO file, int, const char*, int* counter) {
  constexpr int kEntry = 62, kSkipped = 64;
  const bool read = readCountedTable<kEntry>(file, project, counter, [&](const uint8_t* e) {
    MarkerListEntry* m = CreateMarkerListEntry(__FILE__, __LINE__);
    if (!m) return false;
    m->mle_Start = static_cast<int32_t>(GetLE32(e));
    m->mle_End = static_cast<int32_t>(GetLE32(e + 8));
    const std::string name = fieldText(e + 24, kEntry - 24);
    if (name.rfind("Take", 0) == 0) m->mle_Flags |= 0x200;
    SetMarkerName(m, name.c_str());
    ListAddTail(&project->pi_Ranges, &m->mle_Node, &project->pi_RangeCount, 0);
    return true;
  });
  if (!read) return 0;
  // The second table is read over.
  int32_t count = 0;
  if (!tableCount(file, kSkipped, &count)) return 0;
  return MyMmioSeek(file, static_cast<int64_t>(count) * kSkipped, 2) >= 0 ? 1 : 0;
}

int ReadLegacyCursorEntries(ProjektInfo* project, HMMIO file, int, const char*, int* counter) {
  constexpr int kEntry = 50;
  return readCountedTable<kEntry>(file, project, counter, [&](const uint8_t* e) {
    const std::string name = fieldText(e + 12, kEntry - 12);
    CursorEntryRequest request;
    request.position = static_cast<int32_t>(GetLE32(e));
    request.name = name.c_str();
    request.mode = 1;
    MarkerListEntry* m = NewCursorEntry(project, request, 0);
    if (!m) return false;
    m->mle_Flags = GetLE32(e + 4);
    return true;
  }) ? 1 : 0;
}

namespace {

// Modes 1 (older RAM project file, the samples behind its header) and 2
// (older HD project file over the wave file `path`): the project, then the
// file's range, cursor and settings tables. projectFile names the older
// project file (mode 2). Closes file.
ProjektInfo* waveProjectFromOlderFile(HMMIO file, int showWindow, unsigned mode, const char* path,
                                      const char* projectFile) {
  const int bits = CheckFileInfo.bits, channels = CheckFileInfo.channels;
  if (bits <= 0) {
    wrongFormat(1);
    closeFile(file);
    return nullptr;
  }
  if (channels < 1 || channels > 2 || CheckFileInfo.bytesPerSample <= 0 ||
      CheckFileInfo.length < 0) {
    closeFile(file);
    return nullptr;
  }
  if (mode == 1) {
    // The samples must lie in the file: a damaged length allocates nothing.
    const int64_t at = MyMmioSeek(file, 0, 2);
    const int64_t end = MyMmioSeek(file, 0, 3);
    MyMmioSeek(file, at, 1);
    if (CheckFileInfo.length * channels * CheckFileInfo.bytesPerSample > end - at) {
      wrongFormat(1);
      closeFile(file);
      return nullptr;
    }
  }
  uint32_t request = CheckFileInfo.formatFlags & 0xE0;
  if (!(request & 0xC0)) request |= channels == 1 ? 0x40 : 0x80;
  request |= mode == 1 ? 1u : 6u;
  NewProjektParams r;
  r.np_Kind = kProjektKindWave;
  r.np_Tracks = 1;
  r.np_Bits = bits;
  r.np_SampleRate = CheckFileInfo.rate;
  r.np_Length = CheckFileInfo.length;
  r.np_SampleFlags = request;
  std::string folder, name;
  splitPath(path, &folder, &name);
  r.np_Folder = folder.c_str();
  r.np_Name = name.c_str();
  if (mode == 2) std::snprintf(r.np_SourceName, sizeof r.np_SourceName, "%s", path);
  ProjektInfo* p = GlobalNewProjekt(&r);
  if (!p) {
    closeFile(file);
    return nullptr;
  }
  if (CheckFileInfo.rate > 0) p->pi_SampleRate = CheckFileInfo.rate;
  p->pi_Displays = 1;
  if (mode == 1)
    for (ListNode* n = ListFirst(&p->pi_Samples); n; n = ListNext(n))
      if (!ReadSampleData(p, reinterpret_cast<SampleInfo*>(n), file, path, kLayoutAsStored)) {
        closeFile(file);
        DeleteProjekt(p);
        return nullptr;
      }
  // A short or damaged table ends the reading of the tables.
  if (ReadLegacyRangeEntries(p, file, 0, path, nullptr) &&
      ReadLegacyCursorEntries(p, file, 0, path, nullptr)) {
    std::vector<uint8_t> state(kLegacyHeaderBytes);
    if (MyMmioRead(file, state.data(), static_cast<int64_t>(state.size())) ==
        static_cast<int64_t>(state.size()))
      ReadLegacyProjectState(p, state.data());
  }
  // Whether the older file may be moved aside: tested by access, not by
  // writing its first byte back, so that opening leaves its time as well.
  const bool writable = mode == 2 && projectFile && ::access(projectFile, W_OK) == 0;
  if (mode == 2 && !writable) markWriteProtected(p);
  closeFile(file);
  if (mode == 1) BuildProjectSubSamples(p, 0, p->pi_Length);
  p->pi_HasFileName = 1;
  if (mode == 2 && writable) {
    // The file name goes in at the text's "%s" (the text is not a format).
    std::string text = LoadTextById(
        kTextOlderVersion,
        "Die Datei\n%s\n ist mit einer älteren Version von Corvadyne Tonehall erstellt worden! "
        "Sie können die Datei im neuen Format öffnen (die alte Version wird als *.hdo "
        "gesichert),\nschreibgeschützt öffnen oder das Laden abbrechen. ");
    if (const size_t at = text.find("%s"); at != std::string::npos)
      text.replace(at, 2, projectFile);
    const int choice = ThreeReq(text.c_str(), kButtonOpen, kButtonAbort, kButtonOpenProtected, 0);
    if (choice == 1) {
      // x.HDP is kept as x.HDO.
      std::string older = projectFile;
      const size_t slash = older.find_last_of('/'), dot = older.find_last_of('.');
      if (dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
          dot + 1 < older.size())
        older.back() = 'O';
      else
        older += ".HDO";
      MoveFileAskOverwrite(projectFile, older.c_str(), 1, 0);
    } else if (choice == 5) {
      markWriteProtected(p);
    } else {
      markWriteProtected(p);
      DeleteProjekt(p);
      return nullptr;
    }
  }
  (void)showWindow;
  return p;
}

}  // namespace

// --- Creating wave projects from files ----------------------------------------------------------

ProjektInfo* CreateWaveProjectFromFile(ProjektInfo* vip, HMMIO file, int showWindow, unsigned mode,
                                       const char* path, void*, unsigned flags,
                                       const char* sourcePath) {
  if (!path) {
    closeFile(file);
    return nullptr;
  }
  int channel = -1;
  const char* source = path;
  if (flags & kLoadKnownReaderSource) {
    channel = SplitChannelIndex(path, sourcePath);
    if (sourcePath) source = sourcePath;
  }
  AudioReader2* reader = nullptr;
  int readerKind = 0;
  if (mode == 0x20000020) {
    closeFile(file);
    if (!OpenImportReader(source, &reader, &readerKind, channel)) return nullptr;
  }
  if (mode == 1 || mode == 2)
    return waveProjectFromOlderFile(file, showWindow, mode, path, sourcePath);
  if (mode == 0x2000) {
    closeFile(file);
    char copy[kPathBytes];
    std::snprintf(copy, sizeof copy, "%s", path);
    return OpenSoundFileAsProject(vip, copy, nullptr, 1, 10 | (showWindow ? 1 : 0));
  }
  auto fail = [&]() -> ProjektInfo* {
    closeFile(file);
    if (reader) {
      reader->Close();
      delete reader;
    }
    return nullptr;
  };
  if (mode != 0x20 && mode != 0x20000020) return fail();
  const int bitsIn = CheckFileInfo.bits;
  if (bitsIn <= 0) {
    wrongFormat(1);
    return fail();
  }
  const int channels = CheckFileInfo.channels;
  // Bytes per sample on file: a plain wave file's follow from its bits (the
  // wave test leaves only those); a reader reports its own.
  const int bytes = mode == 0x20 ? (bitsIn + 7) / 8 : CheckFileInfo.bytesPerSample;
  if (channels <= 0 || channels > 2 || bytes <= 0) return fail();
  NewProjektParams r;
  r.np_Kind = kProjektKindWave;
  r.np_Tracks = 1;
  r.np_Bits = bitsIn == 24 ? 32 : bitsIn;
  r.np_SampleRate = CheckFileInfo.rate;
  uint32_t request =
      (CheckFileInfo.formatFlags & 0xAAA00026u) | 0x26u | (channels == 1 ? 0x40u : 0x80u);
  int64_t length = GetCheckedFileLength();
  if (!(request & kSfReader)) length /= static_cast<int64_t>(bytes) * channels;
  if (flags & kLoadKnownReaderSource) request |= 0x40000;
  r.np_Length = length;
  r.np_SampleFlags = request;
  std::string folder, name;
  splitPath(path, &folder, &name);
  r.np_Folder = folder.c_str();
  r.np_Name = name.c_str();
  std::snprintf(r.np_SourceName, sizeof r.np_SourceName, "%s", source);
  if (reader) {
    r.np_Reader = reader;
    r.np_ReaderKind = readerKind;
    r.np_Access |= 1;
  }
  closeFile(file);
  ProjektInfo* p = GlobalNewProjekt(&r);
  bool owned = false;
  if (p)
    for (ListNode* n = ListFirst(&p->pi_Samples); n; n = ListNext(n)) {
      auto* s = reinterpret_cast<SampleInfo*>(n);
      owned = owned || (s->si_Extension && s->si_Extension->se_Reader == reader);
    }
  if (reader && !owned) {
    // Not taken over by a sample.
    reader->Close();
    delete reader;
  }
  if (!p) return nullptr;
  p->pi_SampleRate = CheckFileInfo.rate;
  p->pi_Displays = 1;
  auto* first = reinterpret_cast<SampleInfo*>(ListFirst(&p->pi_Samples));
  if (reader) {
    // A reader source is never written in place by the project.
    markWriteProtected(p);
  } else if (first && !(first->si_Flags & kSiRF64Handle)) {
    // A wave file may continue in part files beside it; one the program
    // may not write opens write-protected (tested by access: opening
    // writes nothing).
    RescanSplitWaveParts(p);
    if (::access(source, W_OK) != 0) markWriteProtected(p);
  } else if (first && ::access(source, W_OK) != 0) {
    markWriteProtected(p);
  }
  // The file's INFO texts, markers, ranges and loop blocks (a source that
  // is no RIFF file has none), and the chunks behind its data that the
  // program does not write itself, so that a later metadata write keeps
  // them.
  if (first && first->si_Extension && !reader)
    KeepTrailingChunks(first, first->si_Extension->se_Mmio);
  const int read = first && (first->si_Flags & kSiRF64Handle)
                       ? ReadWaveMetadataLarge(p, first, source)
                       : ReadWaveMetadata(p, nullptr, source);
  if (read && first && first->si_Extension) first->si_Extension->se_MetadataRead = 1;
  return p;
}

// --- Loading ----------------------------------------------------------------------------

namespace {

// The channel count of a RIFF or RF64 WAVE file's "fmt " chunk; 0 when none.
int waveChannelCount(const char* path) {
  HMMIO f = MyMmioOpen(path, MMIO_READ, 0);
  if (!f) return 0;
  uint8_t head[12];
  int channels = 0;
  if (MyMmioRead(f, head, 12) == 12 &&
      (!std::memcmp(head, "RIFF", 4) || !std::memcmp(head, "RF64", 4)) &&
      !std::memcmp(head + 8, "WAVE", 4)) {
    int64_t pos = 12;
    for (int guard = 0; guard < 64; ++guard) {
      uint8_t c[8];
      MyMmioSeek(f, pos, 1);
      if (MyMmioRead(f, c, 8) != 8) break;
      const uint32_t size = GetLE32(c + 4);
      if (!std::memcmp(c, "fmt ", 4)) {
        uint8_t fmt[4];
        if (size >= 4 && MyMmioRead(f, fmt, 4) == 4) channels = GetLE16(fmt + 2);
        break;
      }
      pos += 8 + static_cast<int64_t>(size) + (size & 1);
    }
  }
  MyMmioClose(f);
  return channels;
}

}  // namespace

ProjektInfo* ImportMultichannelWave(ProjektInfo* vip, const char* path, int insert,
                                    int showWindow) {
  if (!path) return nullptr;
  const int channels = waveChannelCount(path);
  if (channels < 1) return nullptr;
  ProjektInfo* first = nullptr;
  const std::filesystem::path p(path);
  for (int n = 0; n < channels; ++n) {
    char channelPath[kPathBytes];
    std::snprintf(channelPath, sizeof channelPath, "%s%d.WAV",
                  (p.parent_path() / p.stem()).string().c_str(), n);
    ProjektInfo* one = LoadSoundFile(channelPath, showWindow, kLoadHdAndSoundFiles, 1, nullptr, vip,
                                     path, insert, 0, kLoadKnownReaderSource);
    if (!first) first = one;
  }
  return first;
}

namespace {

// Where an object file's objects go in the VIP. Without 0x800: the range
// start, or the pending insert position when 0x20 asks for it. With 0x800:
// the play position (8, while the VIP plays), the pending position (0x20),
// behind the current track's content when an object there covers the
// second after the range start, else the range start; then on the grid.
int64_t objectFilePosition(ProjektInfo* vip, unsigned insertFlags) {
  VipPlacementHooks& hooks = vipPlacementHooks();
  const bool pending = (insertFlags & kPlaceAtPending) && PendingInsertPosition >= 0;
  int64_t pos = vip->pi_RangeInfo.ri_Left;
  if (!(insertFlags & kPlaceSnapAndStretch)) return pending ? PendingInsertPosition : pos;
  if ((insertFlags & kPlaceAtPlayPosition) && hooks.isPlaying && hooks.isPlaying(vip) &&
      hooks.playPosition) {
    pos = hooks.playPosition(vip);
  } else if (pending) {
    pos = PendingInsertPosition;
  } else if (PlayListEntry* at =
                 FindVipObjectAt(vip, vip->pi_CurrentTrack, pos + vip->pi_SampleRate)) {
    if (pos < at->ple_EndZeit - at->ple_FadeOut) {
      pos = GetVipContentEnd(vip, 0x40);
      if (hooks.setPlayCursor) hooks.setPlayCursor(vip, pos);
    }
  }
  if (hooks.snapToGrid) pos = hooks.snapToGrid(vip, pos);
  return pos;
}

// After a MIDI import or an object file into the VIP: in append mode the
// range moves on by what was loaded; the objects' musical positions and the
// tempo map follow, and the load is one undo step.
void finishLoadIntoVip(ProjektInfo* vip, int64_t loadedLength, bool objectFile) {
  if ((vip->pi_Flags2 & kPiFlags2AppendMode) && !(MainSettings.Flags5 & kFlags5TrackPerFile)) {
    vip->pi_RangeInfo.ri_Left += loadedLength;
    vip->pi_RangeInfo.ri_Right += loadedLength;
  }
  StoreObjectMusicalPositions(vip, 0);
  FollowTempoMap(vip);
  RedrawProject(vip, 0, 1);
  CreateUndoProjekt(vip, static_cast<int>(kTextLoadIntoVip), 0, 0, nullptr);
  if (objectFile) BroadcastProjectEvent(vip, kEventObjectFileLoaded, 0);
}

}  // namespace

ProjektInfo* LoadSoundFile(char* path, int showWindow, int purpose, int showErrors, void*,
                           ProjektInfo* vip, const char* sourcePath, int insert,
                           unsigned insertFlags, unsigned flags) {
  if (!path || !*path) return nullptr;
  if (vip && (vip->pi_Kind != kProjektKindVip || (vip->pi_Flags & 0x4000000))) vip = nullptr;
  const int windowShown = showWindow;
  if (vip) showWindow = 0;
  HMMIO file = nullptr;
  int kind = kFileKindReader;
  if (!(flags & kLoadKnownReaderSource)) {
    // Read only: loading never writes the user's file.
    file = MyMmioOpen(path, MMIO_READ, showErrors);
    if (!file) return nullptr;
    kind = CheckFile(&file, path, 1, showErrors);
    if (kind >= kFileKindWave24Stereo && kind <= kFileKindWave20Mono) kind = kFileKindReader;
  }
  char soundPath[kPathBytes];
  std::snprintf(soundPath, sizeof soundPath, "%s", path);
  if ((kind == kFileKindWave || kind == kFileKindReader) && !(flags & kLoadKnownReaderSource)) {
    char companion[kPathBytes];
    std::snprintf(companion, sizeof companion, "%s", path);
    SetProjectExtByFlags(companion, GetFormatFlagsFromExt(path));
    HMMIO c = fileExists(companion) ? MyMmioOpen(companion, MMIO_READ, 0) : nullptr;
    // None beside the sound file: once more under its flattened name in the
    // program's companion folder, the central HD-project folder
    // (GetCompanionFolderPath).
    if (!c && MakeCentralHdpPath(companion))
      c = fileExists(companion) ? MyMmioOpen(companion, MMIO_READ, 0) : nullptr;
    if (c) {
      const int ck = CheckFile(&c, companion, 1, 1);
      if (ck == kFileKindHdWaveFile) {
        closeFile(file);
        file = c;
        std::snprintf(path, kPathBytes, "%s", companion);
        kind = kFileKindHdWaveFile;
        purpose = kLoadHdAndSoundFiles;
      } else {
        closeFile(c);
      }
    }
  }
  ProjektInfo* result = nullptr;
  const bool soundPurpose = (purpose & (kLoadSoundAndMidi | kLoadHdAndSoundFiles)) != 0;
  switch (kind) {
    case kFileKindHdWaveFile:
      if (!(purpose & kLoadHdAndSoundFiles)) {
        wrongFormat(showErrors);
        break;
      }
      result = OpenHdWaveProjectForFile(vip, path, &file, showWindow,
                                        sourcePath ? sourcePath : soundPath, flags);
      if (result) {
        CheckOverviewUpToDate(result, path, 0);
        FlushWaveProjectHeader(result);
      }
      break;
    case kFileKindRamWaveFile:
      if (!(purpose & kLoadRamProjects)) {
        wrongFormat(showErrors);
        break;
      }
      result = ReadProjectFile(path, file, showWindow, nullptr, 0, 0, 0, nullptr);
      break;
    case kFileKindLegacyHdWave: {
      if (!(purpose & kLoadHdAndSoundFiles)) {
        wrongFormat(showErrors);
        break;
      }
      // The older HD project's samples lie in the wave file of its name;
      // the path buffer names that file from here on.
      char projectFile[kPathBytes];
      std::snprintf(projectFile, sizeof projectFile, "%s", path);
      std::filesystem::path wave(path);
      wave.replace_extension(".wav");
      std::snprintf(path, kPathBytes, "%s", wave.c_str());
      result =
          CreateWaveProjectFromFile(vip, file, showWindow, 2, path, nullptr, flags, projectFile);
      file = nullptr;
      break;
    }
    case kFileKindLegacyRamWave:
      if (!(purpose & kLoadRamProjects)) {
        wrongFormat(showErrors);
        break;
      }
      result = CreateWaveProjectFromFile(vip, file, showWindow, 1, path, nullptr, flags);
      file = nullptr;
      break;
    case kFileKindWave:
    case kFileKindReader:
      if (!soundPurpose) {
        wrongFormat(showErrors);
        break;
      }
      result = CreateWaveProjectFromFile(vip, file, showWindow,
                                         kind == kFileKindWave ? 0x20u : 0x20000020u, path, nullptr,
                                         flags, sourcePath);
      file = nullptr;
      if (result) {
        CheckOverviewUpToDate(result, path, 0);
        FlushWaveProjectHeader(result);
      }
      break;
    case kFileKindRaw:
      if (!(purpose & kLoadSoundAndMidi)) {
        wrongFormat(showErrors);
        break;
      }
      CheckFileInfo.channels = 1;
      CheckFileInfo.bits = 16;
      CheckFileInfo.bytesPerSample = 2;
      CheckFileInfo.rate = 44100;
      CheckFileInfo.formatFlags = 0;
      result = CreateWaveProjectFromFile(vip, file, showWindow, 0x2000, path, nullptr, flags);
      file = nullptr;
      break;
    case kFileKindWaveMultichannel:
      closeFile(file);
      if (GetIniValue(kSwitchAlwaysInterleaved)) {
        wrongFormat(showErrors);
        break;
      }
      return ImportMultichannelWave(vip, path, insert, windowShown);
    case kFileKindMidi: {
      if (!(purpose & (kLoadSoundAndMidi | kLoadMidiOnly))) {
        wrongFormat(showErrors);
        break;
      }
      closeFile(file);
      // The import places its source into the VIP itself; nothing is
      // inserted after it. Without a project the file counts as handled,
      // so the caller does not open it another way.
      int options = 0;
      // The import's own edits of the VIP make no undo copies: the load is
      // one step, recorded after it.
      if (vip) SuspendUndo(vip);
      result = ImportMidiFile(path, vip, nullptr, nullptr, &options);
      if (vip) ResumeUndo(vip);
      if (!result) MidiImportHandledFlag() = true;
      if (result && vip) finishLoadIntoVip(vip, result->pi_Length, false);
      return result;
    }
    case kFileKindObject: {
      if (!vip) {
        wrongFormat(showErrors);
        break;
      }
      closeFile(file);
      if (SysBase)
        for (ListNode* n = ListFirst(&SysBase->sb_Projekts); n; n = ListNext(n))
          reinterpret_cast<ProjektInfo*>(n)->pi_SourceNumber = -1;
      const int64_t at = std::max<int64_t>(0, objectFilePosition(vip, insertFlags));
      uint32_t options = kReadImport | kReadEffectProblems;
      if (!ReadProjectFile(path, nullptr, 1, vip, vip->pi_CurrentTrack,
                           static_cast<int>(static_cast<uint32_t>(at)), 1, &options))
        return nullptr;
      int64_t loaded = 0;
      GetObjectFileLength(path, &loaded);
      finishLoadIntoVip(vip, loaded, true);
      return vip;
    }
    case kFileKindQuickTime:
      if (showErrors)
        MessageBoxText(
            LoadTextById(kTextAiffDirect,
                         "%v kann nicht direkt auf AIFF files arbeiten. \nBitte nutzen Sie "
                         "das Menü Datei ->Import...  "),
            kMbOk);
      break;
    default:
      wrongFormat(showErrors);
      break;
  }
  closeFile(file);
  if (insert && result && vip) InsertSampleIntoVip(result, vip, windowShown, kind, insertFlags);
  return result;
}

// --- A sound file as a project of its own ----------------------------------------------------

ProjektInfo* OpenSoundFileAsProject(ProjektInfo* target, char* path, void*, int askProjectType,
                                    unsigned flags) {
  if (!path) return nullptr;
  if (target && (target->pi_Kind == kProjektKindWave || (target->pi_Flags & 0x4000000)))
    target = nullptr;
  if (flags & 0x10) askProjectType = 0;
  CheckFileInfo = CheckFileRecord{};
  CheckFileInfo.channels = 1;
  CheckFileInfo.bits = 8;
  CheckFileInfo.bytesPerSample = 1;
  CheckFileInfo.rate = 44100;
  HMMIO file = MyMmioOpen(path, MMIO_READ, 1);
  if (!file) return nullptr;
  std::error_code ec;
  const int64_t fileSize = static_cast<int64_t>(std::filesystem::file_size(path, ec));
  int kind = (flags & 2) ? CheckFile(&file, path, 0, 1) : kFileKindRaw;
  if (kind == kFileKindReader && (CheckFileInfo.formatFlags & kSfAiff)) kind = kFileKindQuickTime;
  if (kind == kFileKindReader && CheckFileInfo.formatFlags == 0x20 && lowerExt(path) == ".wav")
    kind = kFileKindWaveMultichannel;
  const std::string ext = lowerExt(path);
  if (ext.empty() || ext == ".l" || ext == ".r" || ext == ".sd2") kind = kFileKindRaw;
  CheckFileInfo.kind = kind;

  int ramChoice = -1;  // the raw dialog's choice of a RAM project
  int64_t frames = 0;
  int bits = 16, channels = 1;
  int layoutKind = kind;
  switch (kind) {
    case kFileKindNone:
      closeFile(file);
      MessageBoxId(kTextWrongFormat, kMbOk | kMbIconError);
      return nullptr;
    case kFileKindLegacyPlay:
    case kFileKindObject:
    case kFileKindMixerSetup:
    case kFileKindTrackSetup:
    case 120:
    case 121:
    case 122:
    case kFileKindCueSheet:
    case kFileKindPlayList:
    case kFileKindAac:
      closeFile(file);
      return nullptr;
    case kFileKindRaw: {
      if (GetProgramStateWord() & kStateQuiet) {
        closeFile(file);
        return nullptr;
      }
      int rate = 44100;
      const int code = AskRawImportFormat(&rate);
      int bytesPerFrame = 0;
      if (code < 0 || !RawImportLayout(code, &layoutKind, &bits, &bytesPerFrame)) {
        closeFile(file);
        return nullptr;
      }
      channels = (code & 0x8000) ? 2 : 1;
      CheckFileInfo.rate = rate;
      const int64_t data = fileSize - g_rawHeaderBytes;
      frames = data > 0 ? data / bytesPerFrame : 0;
      ramChoice = (code & 0x4000) ? 1 : 0;
      MyMmioSeek(file, g_rawHeaderBytes, 1);
      break;
    }
    case kFileKindWaveMultichannel:
      closeFile(file);
      SplitMultichannelWave(target, path, 0, 0);
      return nullptr;
    case kFileKindQuickTime:
      closeFile(file);
      return ImportAiffThroughQuickTime(target, path);
    case kFileKindReader:
      // Ogg Vorbis and FLAC are copied into a new wave file.
      closeFile(file);
      if (ext == ".ogg" || ext == ".flac") return ConvertCompressedFileToWaveProject(target, path);
      return nullptr;
    case kFileKindDirectShow:
      closeFile(file);
      return DirectShowImportFile(target, path, 1, nullptr);
    case kFileKindWave: {
      const int b = CheckFileInfo.bits;
      channels = CheckFileInfo.channels;
      const int width = b <= 8 ? 1 : b <= 16 ? 2 : 4;
      if (channels < 1 || channels > 2 || b <= 0) {
        closeFile(file);
        return nullptr;
      }
      frames = GetCheckedFileLength() / channels / width;
      bits = b <= 8 ? 8 : b <= 16 ? 16 : 32;
      layoutKind = channels == 1 ? (bits == 16  ? 11
                                    : bits == 8 ? 17
                                                : 19)
                                 : (bits == 16  ? 10
                                    : bits == 8 ? 16
                                                : 18);
      break;
    }
    default:
      closeFile(file);
      return nullptr;
  }

  bool ram = false;
  if (askProjectType == 1 && GetIniInt("Setup", "AskForRAMProject", 0)) {
    if (ramChoice >= 0)
      ram = ramChoice == 1;
    else
      ram = TwoReqId(kTextProjectType, 11, 12, nullptr, 0) == 0;
  }
  if (flags & 0x10) ram = true;
  if (ram) {
    const int64_t bytes = static_cast<int64_t>(bits) * frames / 8 * 2;
    if (bytes > kRamQuestionBytes && !(flags & 0x20)) {
      if (MessageBoxText("File size exceeds critical RAM project size, do you want to continue "
                         "nevertheless?",
                         kMbYesNo | kMbIconQuestion) != kIdYes) {
        closeFile(file);
        return nullptr;
      }
    }
  }

  if (!ram && (flags & 4) && kind == kFileKindWave) {
    // Left in place: an HD wave project over the file itself, nothing copied.
    closeFile(file);
    return CreateWaveProjectFromFile(target, nullptr, flags & 1, 0x20, path, nullptr, 0);
  }
  std::string folder, name;
  splitPath(path, &folder, &name);
  NewProjektParams r;
  r.np_Kind = kProjektKindWave;
  r.np_Tracks = 1;
  r.np_Bits = bits;
  r.np_Length = frames;
  r.np_SampleRate = CheckFileInfo.rate;
  std::string destFolder = folder, destName = std::filesystem::path(name).stem().string() + ".wav";
  if (ram) {
    r.np_SampleFlags = 1u | (channels == 2 ? 0x80u : 0x40u);
  } else {
    r.np_SampleFlags = 0x22u | (channels == 2 ? 0x80u : 0x40u);
    // The destination wave file: never the source itself, never a file an
    // open project uses, an existing one only when the user says so.
    for (;;) {
      char chosenFolder[kPathBytes], chosenName[kPathBytes];
      std::snprintf(chosenFolder, sizeof chosenFolder, "%s", destFolder.c_str());
      std::snprintf(chosenName, sizeof chosenName, "%s", destName.c_str());
      if (flags & 8) {
        if (!FileRequester(1089, chosenFolder, chosenName, 21265, kFileReqSave, nullptr, nullptr)) {
          closeFile(file);
          return nullptr;
        }
      }
      std::filesystem::path chosen = std::filesystem::path(chosenFolder) / chosenName;
      chosen.replace_extension(".wav");
      destFolder = chosen.parent_path().string() + "/";
      destName = chosen.filename().string();
      std::error_code e1;
      if (std::filesystem::equivalent(chosen, path, e1) ||
          std::filesystem::absolute(chosen).lexically_normal() ==
              std::filesystem::absolute(path).lexically_normal()) {
        MessageBoxId(kTextSameAsSource, kMbOk | kMbIconError);
        if (!(flags & 8)) {
          closeFile(file);
          return nullptr;
        }
        continue;
      }
      if (FindSampleInfoByFile(chosen.c_str(), 0, 0, nullptr)) {
        MessageBoxId(kTextAlreadyOpen, kMbOk | kMbIconError);
        if (!(flags & 8)) {
          closeFile(file);
          return nullptr;
        }
        continue;
      }
      if (fileExists(chosen.c_str())) {
        char text[kPathBytes + 128];
        std::snprintf(text, sizeof text,
                      "Das Projekt\n%s\nexistiert bereits!\nSoll es überschrieben werden?",
                      chosen.c_str());
        if (TwoReq(text, kButtonOverwrite, kButtonAbort, nullptr, 0) != 1) {
          closeFile(file);
          return nullptr;
        }
      }
      break;
    }
  }
  r.np_Folder = destFolder.c_str();
  r.np_Name = destName.c_str();
  if (layoutKind == 10 || layoutKind == 14 || layoutKind == 16 || layoutKind == 18 ||
      layoutKind == 24 || layoutKind == 27 || layoutKind == 29 || layoutKind == 53 ||
      layoutKind == 55)
    r.np_SampleFlags |= 0xA0;
  ProjektInfo* p = GlobalNewProjekt(&r);
  if (!p) {
    closeFile(file);
    return nullptr;
  }
  p->pi_SampleRate = CheckFileInfo.rate;
  if (!ImportRawSampleData(p, file, layoutKind, path)) {
    closeFile(file);
    CloseProjectAndDeleteTempFiles(p);
    return nullptr;
  }
  closeFile(file);
  p->pi_Displays = 1;
  BuildProjectSubSamples(p, 0, p->pi_Length);
  return p;
}

// --- Compressed files into wave files --------------------------------------------------------

ProjektInfo* ConvertCompressedFileToWaveProject(ProjektInfo*, const char* path) {
  if (!path || !fileImportHooks().openFileByType) return nullptr;
  ProjektInfo* source = fileImportHooks().openFileByType(path, 0x40000);
  if (!source) return nullptr;
  auto fail = [&](ProjektInfo* made) -> ProjektInfo* {
    if (made) CloseProjectAndDeleteTempFiles(made);
    CloseProject(source, 1);
    return nullptr;
  };
  auto* first = reinterpret_cast<SampleInfo*>(ListFirst(&source->pi_Samples));
  if (!first || source->pi_Length <= 0) return fail(nullptr);

  // The destination: the file's name with ".wav", made unique in the
  // conversion folder, then the requester until a free or confirmed name.
  char folder[kPathBytes], name[kPathBytes];
  std::snprintf(folder, sizeof folder, "%s", GetPathById(kPathConversionFolder));
  if (!folder[0]) {
    std::string f, n;
    splitPath(path, &f, &n);
    std::snprintf(folder, sizeof folder, "%s", f.c_str());
  }
  std::snprintf(name, sizeof name, "%s",
                (std::filesystem::path(path).stem().string() + ".wav").c_str());
  MakeUniqueNumberedFileName(source, name, folder, ".wav", 1);
  std::filesystem::path chosen;
  for (;;) {
    if (!FileRequester(1089, folder, name, 21265, kFileReqSave, nullptr, nullptr))
      return fail(nullptr);
    chosen = std::filesystem::path(folder) / name;
    chosen.replace_extension(".wav");
    if (!fileExists(chosen.c_str())) break;
    char text[kPathBytes + 128];
    std::snprintf(text, sizeof text,
                  "Das Projekt\n%s\nexistiert bereits!\nSoll es überschrieben werden?",
                  chosen.c_str());
    if (TwoReq(text, kButtonOverwrite, kButtonNewName, nullptr, 0) == 1) break;
  }
  const std::string destFolder = chosen.parent_path().string() + "/";
  const std::string destName = chosen.filename().string();
  SetPathById(kPathConvertedFolder, nullptr, destFolder.c_str());

  const bool stereo = (first->si_Flags & kSiStereo) != 0;
  const bool wide = first->si_SampleBytes > 2;
  NewProjektParams r;
  r.np_Kind = kProjektKindWave;
  r.np_Tracks = 1;
  for (ListNode* n = ListNext(&first->si_Node); n; n = ListNext(n)) ++r.np_Tracks;
  r.np_Bits = wide ? 32 : 16;
  r.np_Length = source->pi_Length;
  r.np_SampleRate = source->pi_SampleRate;
  r.np_SampleFlags = stereo ? 0xA2u : 0x22u;
  r.np_Folder = destFolder.c_str();
  r.np_Name = destName.c_str();
  ProjektInfo* made = GlobalNewProjekt(&r);
  if (!made) return fail(nullptr);
  made->pi_SampleRate = source->pi_SampleRate;
  made->pi_Displays = 1;

  // Every sample in order, in pieces of 256 elements between the progress
  // steps; 8-bit values are widened to 16 bits.
  constexpr int kPiece = 256;
  int64_t total = 0;
  for (ListNode* n = ListFirst(&source->pi_Samples); n; n = ListNext(n))
    total += reinterpret_cast<SampleInfo*>(n)->si_Size;
  StartProgress(0, total, kTextImporting, 0, 0, 0);
  bool ok = true;
  int64_t done = 0;
  ListNode* to = ListFirst(&made->pi_Samples);
  for (ListNode* from = ListFirst(&source->pi_Samples); from && to && ok;
       from = ListNext(from), to = ListNext(to)) {
    auto* s = reinterpret_cast<SampleInfo*>(from);
    auto* d = reinterpret_cast<SampleInfo*>(to);
    const int inBytes = s->si_SampleBytes, outBytes = d->si_SampleBytes;
    if ((inBytes != 1 && inBytes != 2 && inBytes != 4) || (outBytes != 2 && outBytes != 4) ||
        (inBytes == 4) != (outBytes == 4)) {
      ok = false;
      break;
    }
    const int64_t elements = std::min(s->si_Size, d->si_Size);
    uint8_t in[kPiece * 4], out[kPiece * 4];
    for (int64_t at = 0; at < elements && ok; at += kPiece) {
      const int n = static_cast<int>(std::min<int64_t>(kPiece, elements - at));
      if (!ReadPosition(s, in, n * inBytes, at * inBytes)) {
        ok = false;
        break;
      }
      const uint8_t* bytes = in;
      if (inBytes == 1) {
        for (int i = 0; i < n; ++i) {
          const int16_t v = static_cast<int16_t>(static_cast<int8_t>(in[i]) * 256);
          std::memcpy(out + 2 * i, &v, 2);
        }
        bytes = out;
      }
      if (!WritePosition(d, bytes, n * outBytes, at * outBytes)) ok = false;
      done += n;
      if (UpdateProgress(done, 1, 0)) ok = false;
    }
  }
  EndProgress();
  if (!ok) return fail(made);
  BuildProjectSubSamples(made, 0, made->pi_Length);
  CloseProject(source, 1);
  return made;
}

// --- The companion of a sound file -----------------------------------------------------------

ProjektInfo* OpenHdWaveProjectForFile(ProjektInfo* vip, char* projectPath, HMMIO* file,
                                      int showWindow, const char* sourcePath, unsigned flags) {
  if (!projectPath || !file) return nullptr;
  char entryExt[kPathBytes];
  std::snprintf(entryExt, sizeof entryExt, "%s",
                std::filesystem::path(projectPath).extension().c_str());
  if (!IsHDPFileName(projectPath))
    SetProjectExtByFlags(projectPath, GetFormatFlagsFromExt(projectPath));
  auto restore = [&]() { SetFileExtension(projectPath, entryExt, 1); };
  HdWaveHeaderFacts header;
  ReadHdWaveHeaderFacts(projectPath, &header);

  // A companion made for another sound file of the same base name (an MP3
  // beside a wave file): its overview goes, the sound file is read afresh.
  if (!header.soundFile.empty() && sourcePath && !IsHDPFileName(sourcePath) &&
      strcasecmp(lowerExt(header.soundFile.c_str()).c_str(), lowerExt(sourcePath).c_str()) != 0) {
    char overview[kPathBytes];
    std::snprintf(overview, sizeof overview, "%s", projectPath);
    SetFileExtension(overview, ".H0", 1);
    std::error_code ec;
    std::filesystem::remove(overview, ec);
    restore();
    closeFile(*file);
    HMMIO sound = MyMmioOpen(sourcePath, MMIO_READ, 1);
    if (!sound) return nullptr;
    CheckFile(&sound, sourcePath, 1, 0);
    return CreateWaveProjectFromFile(vip, sound, showWindow, 0x20000020, sourcePath, nullptr, 0);
  }

  bool damaged = false;
  const bool readerSource = header.flags & kSfReader;
  if (header.channels > 0 && header.channels <= 2 && !readerSource) {
    for (int i = 0; i < header.channels; ++i) {
      char name[kPathBytes];
      std::snprintf(name, sizeof name, "%s", projectPath);
      SetFileExtension(name, header.channels == 1 ? ".wav" : (i ? ".wa1" : ".wa0"), 1);
      HMMIO c = MyMmioOpen(name, MMIO_READ, 0);
      if (!c) continue;
      MMCKINFO riff{};
      riff.fccType = Fcc("WAVE");
      bool fmt = false, data = false;
      if (mmioDescend(c, &riff, nullptr, MMIO_FINDRIFF) == MMSYSERR_NOERROR) {
        MMCKINFO f{};
        f.ckid = Fcc("fmt ");
        fmt = mmioDescend(c, &f, &riff, MMIO_FINDCHUNK) == MMSYSERR_NOERROR;
        mmioSeek(c, static_cast<int64_t>(riff.dwDataOffset) + 4, MMIO_SEEK_SET);
        MMCKINFO d{};
        d.ckid = Fcc("data");
        data = mmioDescend(c, &d, &riff, MMIO_FINDCHUNK) == MMSYSERR_NOERROR;
      }
      MyMmioClose(c);
      if (!fmt || !data) damaged = true;
    }
  }
  if ((!damaged && header.channels <= 2) || header.channels <= 0 || readerSource) {
    restore();
    uint32_t options = flags;
    ProjektInfo* p = ReadProjectFile(projectPath, *file, showWindow, nullptr, 0, 0, 0, &options);
    closeFile(*file);
    return p;
  }
  std::string sound = sourcePath ? sourcePath : header.soundFile;
  if (sound.empty()) {
    char wav[kPathBytes];
    std::snprintf(wav, sizeof wav, "%s", projectPath);
    SetFileExtension(wav, ".wav", 1);
    sound = wav;
  }
  restore();
  char text[513];
  std::snprintf(
      text, sizeof text,
      "Das Projekt \"%s\" ist beschädigt.\nWollen Sie die Audiodatei \"%s\" neu importieren "
      "und alle Projektdateien wiederherstellen?\n\nMachen Sie vorher bitte ein Backup "
      "der betroffenen Datei!",
      projectPath, std::filesystem::path(sound).filename().c_str());
  const int answer = ThreeReq(text, 1024, 21368, 1033, 0);
  ProjektInfo* result = nullptr;
  if (answer == 1) {
    if (damaged) {
      RepairChannelFileHeaders(projectPath, header);
      result = ReadProjectFile(projectPath, *file, showWindow, nullptr, 0, 0, 0, nullptr);
      closeFile(*file);
    } else {
      closeFile(*file);
      char wav[kPathBytes];
      std::snprintf(wav, sizeof wav, "%s", projectPath);
      SetFileExtension(wav, ".wav", 1);
      result = OpenSoundFileAsProject(vip, wav, nullptr, 0, showWindow ? 15 : 14);
      if (result) result->pi_Flags &= ~0x100u;
    }
  } else if (answer == 5) {
    result = ReadProjectFile(projectPath, *file, showWindow, nullptr, 0, 0, 0, nullptr);
    closeFile(*file);
  }
  restore();
  return result;
}
