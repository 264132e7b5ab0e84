#include "formats/OverviewFreshness.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/FileNames.h"
#include "core/FileRequester.h"
#include "core/Lists.h"
#include "core/ProgramState.h"
#include "core/Requesters.h"
#include "core/RiffFile.h"
#include "core/SampleStore.h"
#include "core/Settings.h"
#include "engine/OverviewWorker.h"
#include "formats/FileTimes.h"
#include "project/ProjectOpenSave.h"

namespace {

PeakQueueFunction g_queue = nullptr;
std::string g_mountTable;

constexpr uint32_t kTextOverviewStale = 1044;
constexpr uint32_t kButtonComputeOverview = 1043;
constexpr uint32_t kButtonIgnore = 1033;

SampleInfo* firstSample(ProjektInfo* p) {
  return p ? reinterpret_cast<SampleInfo*>(ListFirst(&p->pi_Samples)) : nullptr;
}

bool lastWrite(const char* path, uint64_t* out) {
  SoundFileStamp stamp;
  if (!GetSoundFileStamp(path, &stamp)) return false;
  *out = stamp.fileTime;
  return true;
}

void setExtension(char* path, const char* ext) { SetFileExtension(path, ext, 1); }

// The channel file of a project on wave files: ".wav" for one channel,
// ".wa0", ".wa1" for two.
std::string channelFileName(const char* projectPath, int channel, int count) {
  char name[kPathBytes];
  std::snprintf(name, sizeof name, "%s", projectPath);
  char ext[8];
  if (count <= 1)
    std::snprintf(ext, sizeof ext, ".wav");
  else
    std::snprintf(ext, sizeof ext, ".wa%x", channel < 2 ? channel : 2);
  setExtension(name, ext);
  return name;
}

}  // namespace

void SetPeakQueueForTesting(PeakQueueFunction queue) { g_queue = queue; }
void SetMountTableForTesting(const char* path) { g_mountTable = path ? path : ""; }

// --- The project header --------------------------------------------------------------------

bool ReadHdWaveHeaderFacts(const char* projectPath, HdWaveHeaderFacts* out) {
  if (!out) return false;
  *out = HdWaveHeaderFacts{};
  if (!projectPath) return false;
  std::ifstream in(projectPath, std::ios::binary);
  if (!in) return false;
  uint8_t head[12];
  if (!in.read(reinterpret_cast<char*>(head), 12) || std::memcmp(head, "RIFF", 4) ||
      std::memcmp(head + 8, "KPRX", 4))
    return false;
  const uint64_t formEnd = 8ull + GetLE32(head + 4);
  uint64_t pos = 12;
  while (pos + 8 <= formEnd) {
    uint8_t c[8];
    in.seekg(static_cast<std::streamoff>(pos));
    if (!in.read(reinterpret_cast<char*>(c), 8)) return false;
    const uint32_t size = GetLE32(c + 4);
    if (std::memcmp(c, "SHDP", 4) == 0) {
      uint8_t b[kHdWaveHeaderBytes] = {};
      const uint32_t want = size < kHdWaveHeaderBytes ? size : kHdWaveHeaderBytes;
      in.read(reinterpret_cast<char*>(b), want);
      out->channels = static_cast<int32_t>(GetLE32(b + 8));
      out->rate = static_cast<int32_t>(GetLE32(b + 24));
      out->flags = GetLE32(b + 28);
      out->bits = GetLE16(b + 32);
      // Only a header of its own size names a sound file.
      if (size == kHdWaveHeaderBytes)
        out->soundFile.assign(reinterpret_cast<const char*>(b + 40),
                              strnlen(reinterpret_cast<const char*>(b + 40), kPathBytes));
      return true;
    }
    pos += 8ull + size + (size & 1);
  }
  return false;
}

// --- The format dialog's values ----------------------------------------------------------------

WaveFormatValues& RememberedWaveFormat() {
  static WaveFormatValues values;
  return values;
}

void ApplyWaveFormatChoice(WaveFormatValues* v, const char* rateText, int bits, int channels) {
  if (!v) return;
  char text[65] = "";
  if (rateText) std::snprintf(text, sizeof text, "%s", rateText);
  const long rate = std::strtol(text, nullptr, 10);
  if (rate > 0) v->rate = static_cast<int>(rate);
  if (bits == 8 || bits == 16 || bits == 24 || bits == 32) v->bits = bits;
  if (channels == 1 || channels == 2) v->channels = channels;
}

// --- The repair -----------------------------------------------------------------------------

int RepairChannelFileHeaders(const char* projectPath, const HdWaveHeaderFacts& header) {
  if (!projectPath) return 0;
  int ok = 1;
  for (int i = 0; i < header.channels; ++i) {
    const std::string name = channelFileName(projectPath, i, header.channels);
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const int64_t size = static_cast<int64_t>(st.st_size);
    const bool large = size > kRepairLargeFileBytes;
    const int fd = ::open(name.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) continue;

    WaveFormatValues& v = RememberedWaveFormat();
    WaveFormatValues chosen;
    chosen.rate = header.rate;
    chosen.bits = header.bits;
    chosen.channels = (header.flags & 0x80) ? 2 : 1;
    if (header.rate > 100 && header.rate < 1000000) v.rate = header.rate;
    if (header.bits >= 8 && header.bits <= 32) v.bits = header.bits;
    v.channels = chosen.channels;
    // The format dialog, through the file requester hook: OK takes its
    // choice, cancel keeps the header's format.
    FileRequesterWaveFormat format;
    format.fileName = name;
    format.rateText = std::to_string(v.rate);
    format.bits = v.bits;
    format.channels = v.channels;
    if (fileRequesterHook().askWaveFormat(format)) {
      WaveFormatValues asked = v;
      ApplyWaveFormatChoice(&asked, format.rateText.c_str(), format.bits, format.channels);
      v = asked;
      chosen = asked;
    }
    const int channels = chosen.channels > 0 ? chosen.channels : 1;
    const int bits = chosen.bits > 0 ? chosen.bits : 16;
    // 32 bits are the float of the dialog's "32 Bit Float".
    const uint16_t tag = bits == 32 ? 3 : 1;
    const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    const int64_t end = large ? kRepairLargeDataEnd : size;
    const int64_t dataBytes = end > 44 ? end - 44 : 0;
    uint8_t h[44];
    std::memcpy(h, "RIFF", 4);
    PutLE32(h + 4, static_cast<uint32_t>(dataBytes + 36));
    std::memcpy(h + 8, "WAVEfmt ", 8);
    PutLE32(h + 16, 16);
    PutLE16(h + 20, tag);
    PutLE16(h + 22, static_cast<uint16_t>(channels));
    PutLE32(h + 24, static_cast<uint32_t>(chosen.rate));
    PutLE32(h + 28, static_cast<uint32_t>(align) * static_cast<uint32_t>(chosen.rate));
    PutLE16(h + 32, align);
    PutLE16(h + 34, static_cast<uint16_t>(bits));
    std::memcpy(h + 36, "data", 4);
    PutLE32(h + 40, static_cast<uint32_t>(dataBytes));
    if (size < 44 && ::ftruncate(fd, 44) != 0) ok = 0;
    if (::pwrite(fd, h, sizeof h, 0) != static_cast<ssize_t>(sizeof h)) ok = 0;
    ::close(fd);
  }
  return ok;
}

// --- CD-ROM file systems ---------------------------------------------------------------------

int IsOnCdRomFileSystem(const char* path, const char* mountTable) {
  if (!path || !*path) return 0;
  const std::string table = mountTable ? mountTable
                            : !g_mountTable.empty() ? g_mountTable
                                                    : std::string("/proc/self/mounts");
  std::ifstream in(table);
  if (!in) return 0;
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(path, ec);
  const std::string full = (ec ? std::filesystem::path(path) : abs).lexically_normal().string();
  std::string line, best, bestType;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string device, mount, type;
    if (!(fields >> device >> mount >> type)) continue;
    // Blanks in mount points are written as \040.
    for (size_t at; (at = mount.find("\\040")) != std::string::npos;) mount.replace(at, 4, " ");
    const bool inside = full == mount || mount == "/" ||
                        (full.size() > mount.size() && full.compare(0, mount.size(), mount) == 0 &&
                         full[mount.size()] == '/');
    if (inside && mount.size() >= best.size()) {
      best = mount;
      bestType = type;
    }
  }
  return bestType == "iso9660" || bestType == "udf" ? 1 : 0;
}

// --- Overview freshness -----------------------------------------------------------------------

int CheckOverviewUpToDate(ProjektInfo* wave, char* path, int silent) {
  SampleInfo* first = firstSample(wave);
  if (!wave || !path || !first) return 0;
  if (IsOverviewPending(first)) return 0;

  char project[kPathBytes];
  std::snprintf(project, sizeof project, "%s", path);
  SetProjectExtByFlags(project, wave->pi_Flags);
  uint64_t tc = 0;
  if (!lastWrite(project, &tc)) {
    std::snprintf(project, sizeof project, "%s", path);
    SetOverviewExtByFlags(project, wave->pi_Flags, wave);
    if (!lastWrite(project, &tc)) return 0;
  }
  char sound[kPathBytes];
  std::snprintf(sound, sizeof sound, "%s", path);
  if (wave->pi_AudioExt[0]) setExtension(sound, wave->pi_AudioExt);
  uint64_t ts = 0;
  if (!lastWrite(sound, &ts)) ts = tc;
  if (first->si_Extension && first->si_Extension->se_FileTime) {
    // The stored time of the file record (ns since 1970) as a FILETIME.
    const int64_t ns = first->si_Extension->se_FileTime;
    timespec t{};
    t.tv_sec = static_cast<time_t>(ns / 1000000000);
    t.tv_nsec = static_cast<long>(ns % 1000000000);
    const uint64_t stored = FileTimeFromTimespec(t);
    if (stored >> 32) ts = stored;
  }
  // A companion up to 2^32 units older still counts as current.
  ts = (ts >> 32) ? ts - (1ull << 32) : 0;

  const bool built = !(wave->pi_State & kPiStateOverviewPending);
  if ((built && tc >= ts) || IsOnCdRomFileSystem(sound)) return 1;

  bool compute = true;
  bool ask = built && wave->pi_Length > kOverviewQuestionFrames;
  const uint32_t state = GetProgramStateWord();
  if (state & kStateOverviewCompute) {
    ask = false;
  } else if (state & kStateOverviewLeave) {
    ask = false;
    compute = false;
  }
  if (silent || (state & kStateQuiet)) return compute ? 0 : 1;
  if (ask && !(static_cast<uint32_t>(MainSettings.Flags3) & kFlags3NeverAskOverview)) {
    char text[513];
    std::snprintf(text, sizeof text,
                  "Die Grafikdaten für das Projekt:\n \"%s\"\nsind nicht auf dem letzten Stand.\n\n"
                  "Sollen die Grafikinformationen neu berechnet werden?",
                  sound);
    int check = 1;
    compute = TwoReq(text, kButtonComputeOverview, kButtonIgnore, &check, 0) == 1;
    if (check == 0) MainSettings.Flags3 |= static_cast<int32_t>(kFlags3NeverAskOverview);
    ClearProgramStateBits(kStateOverviewCompute | kStateOverviewLeave);
    SetProgramStateBits(compute ? kStateOverviewCompute : kStateOverviewLeave);
  }
  if (compute) {
    if (g_queue)
      g_queue(wave, first);
    else
      QueuePeakComputation(wave, first);
  }
  FlushWaveProjectHeader(wave);
  return compute ? 0 : 1;
}
