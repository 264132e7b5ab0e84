#include "cd/ArrangementCdSource.h"

#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "DSP/Dither.h"
#include "arranger/model/MarkerEntries.h"
#include "arranger/model/VipTracks.h"
#include "cd/CdExtraction.h"
#include "core/KeyState.h"
#include "core/Lists.h"
#include "core/MainThread.h"
#include "core/ProjectRecords.h"
#include "core/Progress.h"
#include "core/Requesters.h"
#include "core/Settings.h"
#include "core/ShellHooks.h"
#include "core/Texts.h"
#include "engine/BounceUnit.h"
#include "engine/OutputConversion.h"
#include "engine/PlayPosition.h"
#include "engine/PlayUnit.h"
#include "engine/PlaybackControl.h"
#include "engine/RenderCore.h"
#include "record/MixdownBlocks.h"

namespace fs = std::filesystem;

namespace {

struct CdSourceState {
  ProjektInfo* project = nullptr;
  PlayUnit* unit = nullptr;
  std::FILE* dump = nullptr;
  int64_t position = 0, total = 0, cdStart = 0;
  std::vector<int16_t> block;  // the rendered block, 16-bit stereo
  int blockFrames = 0, copyOffset = 0;
  bool firstRead = false;
  RangeInfo savedRange{};
  uint32_t savedPlayMode = 0;
  int savedMixFormat = 0;
  int dither = 0;
};
CdSourceState g;
std::string g_dumpPath;
int g_lastErrors = 0;

void log(const std::string& text) { shellHook().WriteLogEntry(text, false, "CDBurn.log", nullptr); }

int64_t cdStartOf(ProjektInfo* p) {
  int64_t best = -1;
  for (ListNode* n = ListFirst(&p->pi_Markers[0]); n; n = ListNext(n)) {
    auto* m = reinterpret_cast<MarkerListEntry*>(n);
    if ((m->mle_KindFlags & kMarkerCdTrack) && (best < 0 || m->mle_Start < best))
      best = m->mle_Start;
  }
  return best < 0 ? 0 : best;
}

int64_t cdEndOf(ProjektInfo* p) {
  for (ListNode* n = ListFirst(&p->pi_Markers[0]); n; n = ListNext(n)) {
    auto* m = reinterpret_cast<MarkerListEntry*>(n);
    if (m->mle_KindFlags & kMarkerCdEnd) return m->mle_Start;
  }
  const int64_t end = p->pi_Kind == kProjektKindVip ? GetVipContentEnd(p, 0x90) : 0;
  return end > 0 ? end : p->pi_Length;
}

// A private folder of this user for the dump, made once.
std::string privateDumpFolder() {
  static std::string folder;
  if (folder.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/corvadyne-cd-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data())) {
      folder = buf.data();
      // The folder lives as long as the program; nothing in it outlasts the run.
      std::atexit([] {
        std::error_code ec;
        fs::remove_all(folder, ec);
      });
    }
  }
  return folder;
}

// The play cursor follows the source, on the main thread.
void moveCursor(ProjektInfo* project, int64_t position) {
  if (!project) return;
  if (IsMainThread()) {
    SetPlayCursor(project, position, 8, -1);
    return;
  }
  PostToMainThread([project, position] {
    if (g.project == project) SetPlayCursor(project, position, 8, -1);
  });
}

bool renderBlock() {
  SyncUnitRegion(g.unit, nullptr);
  if (!RenderUnitBuffer(g.unit, 0, -1, 0, 1)) return false;
  g.blockFrames = g.unit->framesPerBuffer;
  g.block.resize(static_cast<size_t>(g.blockFrames) * 2);
  ConvertFloatTo16Dithered(g.block.data(), g.unit->mixBuffer, 2 * g.blockFrames, 0, 0, &g.dither,
                           0);
  g.copyOffset = 0;
  return true;
}

bool silentFrame(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0; }
int16_t valueAt(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

}  // namespace

std::string CdDumpPath() { return g_dumpPath; }
int64_t CdSourcePosition() { return g.position; }
int64_t CdSourceTotal() { return g.total; }
int LastCdCompareErrors() { return g_lastErrors; }

int OpenArrangementCdSource(ProjektInfo* vip, int withDump) {
  if (!vip) return 0;
  CloseArrangementCdSource();
  StopPlayback(17);
  g.project = vip;
  g.cdStart = cdStartOf(vip);
  const int64_t end = cdEndOf(vip);
  g.total = std::max<int64_t>(0, end - g.cdStart);
  g.savedRange = vip->pi_RangeInfo;
  g.savedPlayMode = vip->pi_PlayMode;
  g.savedMixFormat = MixFormat.load();
  MixFormat = kMixFormatFloat;
  vip->pi_RangeInfo.ri_Left = g.cdStart;
  vip->pi_RangeInfo.ri_Right = end + std::max(MainSettings.StudioBuffer, 64);
  vip->pi_PlayMode = (vip->pi_PlayMode & ~kPiPlayModeReverse) | kPlayReverseStops;
  FlushProjectSamplePages(vip);
  g.firstRead = true;
  SetPlaybackAbortFlag(0);
  if (!PrepareBounceUnit(vip, 0, 0)) {
    CloseArrangementCdSource();
    return 0;
  }
  g.unit = &PlayUnits[0];
  SyncUnitRegion(g.unit, nullptr);
  g.unit->readPosition = g.unit->unitPosition = g.unit->loopStart;
  g.unit->countdown = 0;
  g.position = 0;
  if (withDump) {
    const std::string folder = privateDumpFolder();
    if (!folder.empty()) {
      g_dumpPath = (fs::path(folder) / "CD.dmp").string();
      g.dump = std::fopen(g_dumpPath.c_str(), "w+b");
      if (!g.dump) g_dumpPath.clear();
    }
  }
  moveCursor(vip, g.cdStart);
  if (!renderBlock()) {
    CloseArrangementCdSource();
    return 0;
  }
  return 1;
}

int CloseArrangementCdSource() {
  if (g.dump) std::fclose(g.dump);
  g.dump = nullptr;
  if (g.project) {
    if (g.unit) ReleaseBounceUnit(g.project);
    g.project->pi_RangeInfo = g.savedRange;
    g.project->pi_PlayMode = g.savedPlayMode;
    MixFormat = g.savedMixFormat;
  }
  g = CdSourceState{};
  return 1;
}

void ResetCdSourcePosition(ProjektInfo*) { g.position = 0; }

void AdvanceCdProgress(const char*, int bytes) {
  g.position += bytes / 4;
  moveCursor(g.project, g.cdStart + std::clamp<int64_t>(g.position, 0, g.total));
}

int ReadArrangementCdAudio(uint8_t* buffer, int bytes) {
  if (!g.project || !g.unit || bytes <= 0) return bytes;
  if (!buffer && g.firstRead) {
    g.firstRead = false;
    return bytes;
  }
  g.firstRead = false;
  const int frames = bytes / 4;
  auto* out = reinterpret_cast<int16_t*>(buffer);
  if (buffer) std::memset(buffer, 0, static_cast<size_t>(bytes));
  for (int i = 0; i < frames; ++i) {
    const int64_t pos = g.position + i;
    if (pos < 0 || pos >= g.total) continue;  // lead-in and run-out are silent
    if (g.copyOffset >= g.blockFrames && !renderBlock()) return 0;
    if (out) {
      out[2 * i] = g.block[2 * g.copyOffset];
      out[2 * i + 1] = g.block[2 * g.copyOffset + 1];
    }
    ++g.copyOffset;
  }
  g.position += frames;
  if (g.dump && buffer &&
      std::fwrite(buffer, 1, static_cast<size_t>(bytes), g.dump) != static_cast<size_t>(bytes))
    return 0;
  moveCursor(g.project, g.cdStart + std::clamp<int64_t>(g.position, 0, g.total));
  return bytes;
}

int ReadCdReferenceAudio(uint8_t* buffer, int bytes, std::FILE* reference, ProjektInfo* wave) {
  std::memset(buffer, 0, static_cast<size_t>(bytes));
  if (!reference) return ReadArrangementCdAudio(buffer, bytes);
  int64_t want = bytes;
  if (wave) {
    const SampleInfo* s = reinterpret_cast<SampleInfo*>(ListFirst(&wave->pi_Samples));
    if (s && s->si_Extension) {
      const int64_t end = s->si_Extension->se_DataOffset + wave->pi_Length * 4;
      want = std::clamp<int64_t>(end - ftello(reference), 0, bytes);
    }
  }
  const size_t got = std::fread(buffer, 1, static_cast<size_t>(want), reference);
  (void)got;
  return bytes;
}

int TestAndCompareCd(ProjektInfo* vip, ProjektInfo* wave, const char* burnerVendor,
                     const char* burnerProduct, void*) {
  g_lastErrors = 0;
  std::vector<std::unique_ptr<CdExtractionDrive>> drives = ListCdDrives();
  auto removeDump = [] {
    std::error_code ec;
    if (!g_dumpPath.empty()) fs::remove(g_dumpPath, ec);
    g_dumpPath.clear();
  };
  if (drives.empty()) {
    MessageBoxText("Your CD Drive is not supported !", 0);
    return 0;
  }
  // The burner itself reads the disc back when it is among the drives.
  CdExtractionDrive* drive = drives.front().get();
  const std::string bv = burnerVendor ? burnerVendor : "", bp = burnerProduct ? burnerProduct : "";
  auto same = [](const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    return strncasecmp(a.c_str(), b.c_str(), n) == 0;
  };
  for (auto& d : drives)
    if (same(d->vendor(), bv) && same(d->product(), bp)) {
      drive = d.get();
      break;
    }
  log("------------ CDBurnCompare ----------------");
  log("starting CDBurnCompare - Burner: " + bv + " " + bp + " - reading from " + drive->vendor() +
      " " + drive->product());
  drive->lockDoor(false);
  drive->eject();
  drive->closeTray();
  bool disc = false;
  for (int series = 0; series < 4 && !disc; ++series) {
    for (int poll = 0; poll < 100 && !disc; ++poll) {
      const CdDriveStatus s = drive->status();
      disc = s.discPresent;
      if (!disc && s.trayState == 0) break;
      if (!disc) {
        PumpWaitMessages(1);
        usleep(100 * 1000);
      }
    }
    if (disc || series == 3) break;
    if (!TwoReq(LoadTextById(1646, "To continue please close the cd tray."), 21247, 21368, nullptr,
                0)) {
      removeDump();
      return 1;
    }
  }
  std::vector<CdTrackEntry> tracks;
  for (int attempt = 0; attempt < 4 && tracks.empty(); ++attempt) tracks = drive->readTrackList();
  if (tracks.empty()) {
    MessageBoxText(LoadTextById(1184, "Test and compare CD aborted.\n\nCD not readable !"), 0);
    log("CDBurnCompare aborted - CD not readable");
    removeDump();
    return 1;
  }
  const int32_t totalSectors = tracks.back().start + tracks.back().length;

  // The reference: the burned wave project's data, the dump, or the
  // arrangement once more.
  std::FILE* reference = nullptr;
  int64_t referenceStart = 0;
  if (wave) {
    const SampleInfo* s = reinterpret_cast<SampleInfo*>(ListFirst(&wave->pi_Samples));
    if (s && s->si_Extension && (reference = std::fopen(s->si_Extension->se_Path, "rb")))
      referenceStart = s->si_Extension->se_DataOffset;
  }
  if (!reference && !g_dumpPath.empty()) reference = std::fopen(g_dumpPath.c_str(), "rb");
  if (!reference) wave = nullptr;
  if (reference) fseeko(reference, referenceStart, SEEK_SET);
  if (!reference && !OpenArrangementCdSource(vip, 0)) {
    removeDump();
    return 1;
  }
  StartProgress(0, totalSectors, 1206, 0, 0, 0);
  int errors = 0;
  bool asked = false, cancelled = false, stopped = false, secondPass = false;
  std::vector<uint8_t> disc10(10 * kCdSectorBytes), ref10(10 * kCdSectorBytes);
  auto countError = [&](int64_t frameOnCd) {
    ++errors;
    if (asked) return;
    asked = true;
    const int64_t sector = frameOnCd / kCdSectorFrames;
    char msf[32];
    std::snprintf(msf, sizeof msf, "%02d:%02d:%02d", static_cast<int>(sector / 75 / 60),
                  static_cast<int>(sector / 75 % 60), static_cast<int>(sector % 75));
    char text[512];
    std::snprintf(text, sizeof text,
                  LoadTextById(1181,
                               "Test and compare CD\n\nAn error was found on CD at position "
                               "%s (MSF).\nContinue with error counting?"),
                  msf);
    if (!TwoReq(text, 21247, 21368, nullptr, 0)) stopped = true;
  };
  auto differs = [](const uint8_t* a, const uint8_t* b) {
    return std::abs(valueAt(a) - valueAt(b)) > 16 || std::abs(valueAt(a + 2) - valueAt(b + 2)) > 16;
  };
  int32_t sector = 0;
  for (;;) {  // one pass, or a second after a restart
    bool restart = false;
    if (secondPass) {
      // Align both on their first sound.
      int32_t s = 0;
      int frame = -1;
      for (; s < totalSectors && frame < 0; ++s) {
        if (!drive->readAudioSectors(s, 1, disc10.data())) break;
        for (int f = 0; f < kCdSectorFrames && frame < 0; ++f)
          if (!silentFrame(disc10.data() + 4 * f)) frame = f;
      }
      uint8_t r[4];
      int64_t limit = int64_t{totalSectors} * kCdSectorFrames;
      do {
        ReadCdReferenceAudio(r, 4, reference, wave);
      } while (silentFrame(r) && --limit > 0);
      if (frame >= 0) {
        // The first sound frames compare, then the rest of that sector.
        if (differs(disc10.data() + 4 * frame, r)) countError(int64_t{s - 1} * 588 + frame);
        for (int f = frame + 1; f < kCdSectorFrames && !stopped; ++f) {
          ReadCdReferenceAudio(r, 4, reference, wave);
          if (differs(disc10.data() + 4 * f, r)) countError(int64_t{s - 1} * 588 + f);
        }
      }
      sector = s;
    }
    while (sector < totalSectors && !stopped && !cancelled) {
      const int n = std::min<int32_t>(10, totalSectors - sector);
      const int bytes = n * kCdSectorBytes;
      if (!drive->readAudioSectors(sector, n, disc10.data()))
        std::fill(disc10.begin(), disc10.end(), 0);
      ReadCdReferenceAudio(ref10.data(), bytes, reference, wave);
      for (int f = 0; f < n * kCdSectorFrames && !stopped; ++f) {
        if (!differs(disc10.data() + 4 * f, ref10.data() + 4 * f)) continue;
        const int64_t bytePos = (int64_t{sector} * kCdSectorFrames + f) * 4;
        if (!secondPass && reference && errors == 0 && bytePos < 1037232000) {
          restart = true;
          break;
        }
        countError(int64_t{sector} * kCdSectorFrames + f);
      }
      if (restart) break;
      sector += n;
      if (UpdateProgress(sector, 1, 0)) cancelled = true;
      if (AppForegroundFlag() && (AsyncKeyState(kVkEscape) & 0x8001)) cancelled = true;
    }
    if (!restart) break;
    secondPass = true;
    errors = 0;
    sector = 0;
    fseeko(reference, referenceStart, SEEK_SET);
  }
  EndProgress();
  if (!stopped) {
    char text[256];
    std::snprintf(text, sizeof text,
                  cancelled ? LoadTextById(1182,
                                           "Test and compare CD cancelled.\n\n%d Errors found "
                                           "on CD !")
                            : LoadTextById(1183,
                                           "Test and compare CD finished.\n\n%d Errors found "
                                           "on CD !"),
                  errors);
    MessageBoxText(text, 0);
  }
  if (reference)
    std::fclose(reference);
  else
    CloseArrangementCdSource();
  g_lastErrors = errors;
  log("CDBurnCompare finished - " + std::to_string(errors) + " Errors found");
  removeDump();
  return 1;
}
