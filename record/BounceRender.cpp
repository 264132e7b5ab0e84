#include "record/BounceRender.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "DSP/BounceResampler.h"
#include "DSP/Dither.h"
#include "core/KeyState.h"
#include "core/Lists.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "core/Progress.h"
#include "core/Requesters.h"
#include "core/SampleCursor.h"
#include "core/SampleStore.h"
#include "core/Settings.h"
#include "core/ShellHooks.h"
#include "core/WaveHeader.h"
#include "core/WaveProjectFiles.h"
#include "engine/BounceUnit.h"
#include "engine/OutputConversion.h"
#include "engine/OutputUnits.h"
#include "engine/PlayPosition.h"
#include "engine/PlaySpeed.h"
#include "engine/PlayUnit.h"
#include "engine/PlaybackControl.h"
#include "engine/RenderCore.h"
#include "project/ProjectOpenSave.h"
#include "record/Bouncing.h"
#include "record/MixdownBlocks.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWriterBytes = 2 * 1024 * 1024;
constexpr int64_t kProgressFrames = 80000;

bool isSilentFloatBlock(const float* v, int values) {
  for (int i = 0; i < values; ++i)
    if (std::fabs(v[i]) >= 1.0f / 65536.0f) return false;
  return true;
}

SampleInfo* sampleAt(ProjektInfo* p, int index) {
  ListNode* n = ListFirst(&p->pi_Samples);
  for (int i = 0; n && i < index; ++i) n = ListNext(n);
  return reinterpret_cast<SampleInfo*>(n);
}

// What a render changes globally, given back on every exit.
struct RenderState {
  ProjektInfo* project;
  RangeInfo savedRange;
  uint32_t savedPlayMode;
  int savedMixFormat;
  unsigned flags;
  bool unitOpen = false;
  ~RenderState() {
    if (unitOpen) ReleaseBounceUnit(project);
    project->pi_PlayMode = savedPlayMode;
    if (!(flags & kBounceKeepRange)) project->pi_RangeInfo = savedRange;
    MixFormat = savedMixFormat;
    ReleaseBounceResampler();
    SetPlaybackAbortFlag(0);
  }
};

// The source of the render: the engine's unit for a virtual project, sample
// cursors for a wave project (16-bit values scaled by 1/32768).
class BounceSource {
 public:
  explicit BounceSource(ProjektInfo* p) : project_(p) {}
  ~BounceSource() {
    for (VPointer*& c : cursors_)
      if (c) FreeVPointer(c, __FILE__, __LINE__);
  }
  bool open(int64_t start, unsigned flags, RenderState& state) {
    if (project_->pi_Kind == kProjektKindVip) {
      if (!PrepareBounceUnit(project_, flags, 0)) return false;
      state.unitOpen = true;
      unit_ = &PlayUnits[0];
      if (!SyncUnitRegion(unit_, nullptr)) return false;
      unit_->readPosition = unit_->unitPosition = unit_->loopStart;
      unit_->countdown = 0;
      block_ = unit_->framesPerBuffer;
      return block_ > 0;
    }
    block_ = 4096;
    buffer_.assign(static_cast<size_t>(block_) * 2, 0.0f);
    SampleInfo* first = sampleAt(project_, 0);
    SampleInfo* second = sampleAt(project_, 1);
    if (!first) return false;
    interleaved_ = first->si_Channels == 2;
    cursors_[0] =
        CreateSamplePointer(first, start * (interleaved_ ? 2 : 1), kVpRead, __FILE__, __LINE__, 0);
    if (!interleaved_ && second)
      cursors_[1] = CreateSamplePointer(second, start, kVpRead, __FILE__, __LINE__, 0);
    return cursors_[0] && (interleaved_ || !second || cursors_[1]);
  }
  int block() const { return block_; }
  const float* next(int frames) {
    if (unit_) {
      SyncUnitRegion(unit_, nullptr);
      if (!RenderUnitBuffer(unit_, 0, -1, 0, 1)) return nullptr;
      return unit_->mixBuffer;
    }
    constexpr float k = 1.0f / 32768.0f;
    for (int f = 0; f < frames; ++f) {
      if (interleaved_) {
        buffer_[2 * f] = static_cast<float>(GetNextSample16(cursors_[0])) * k;
        buffer_[2 * f + 1] = static_cast<float>(GetNextSample16(cursors_[0])) * k;
      } else {
        const float l = static_cast<float>(GetNextSample16(cursors_[0])) * k;
        buffer_[2 * f] = l;
        buffer_[2 * f + 1] = cursors_[1] ? static_cast<float>(GetNextSample16(cursors_[1])) * k : l;
      }
    }
    return buffer_.data();
  }

 private:
  ProjektInfo* project_;
  PlayUnit* unit_ = nullptr;
  int block_ = 0;
  bool interleaved_ = false;
  VPointer* cursors_[2] = {};
  std::vector<float> buffer_;
};

void floatTo24(const float* in, uint8_t* out, int values) {
  for (int i = 0; i < values; ++i) {
    const double v = std::clamp(static_cast<double>(in[i]) * 8388608.0, -8388608.0, 8388607.0);
    const int32_t x = static_cast<int32_t>(std::lrint(v));
    out[3 * i] = static_cast<uint8_t>(x);
    out[3 * i + 1] = static_cast<uint8_t>(x >> 8);
    out[3 * i + 2] = static_cast<uint8_t>(x >> 16);
  }
}

void floatToInt32(const float* in, uint8_t* out, int values) {
  for (int i = 0; i < values; ++i) {
    const double v =
        std::clamp(static_cast<double>(in[i]) * 2147483648.0, -2147483648.0, 2147483647.0);
    const int32_t x = static_cast<int32_t>(std::llrint(v));
    std::memcpy(out + 4 * i, &x, 4);
  }
}

std::vector<fs::path> projectFiles(const std::string& folder, const std::string& title) {
  // The audio (one file, or one per sample of a two-sample result), the
  // project file and the overview companions.
  std::vector<fs::path> files;
  for (const char* ext : {".wav", ".wa0", ".wa1", ".HDP", ".H2", ".H3", ".H4", ".H5"})
    files.push_back(fs::path(folder) / (title + ext));
  return files;
}

}  // namespace

void BounceLog(const char* text) { shellHook().WriteLogEntry(text, true, nullptr, nullptr); }

int64_t BounceOutputFrames(int projectRate, int outRate, int64_t length) {
  if (projectRate <= 0 || outRate <= 0 || projectRate == outRate) return length;
  return static_cast<int64_t>(static_cast<double>(outRate) / projectRate * length);
}

int MonoDownmixFloat(float* v, int frames, int mode) {
  for (int f = 0; f < frames; ++f) {
    const float l = v[2 * f], r = v[2 * f + 1];
    float m = l;
    switch (mode) {
      case 2:
        m = r;
        break;
      case 3:
        m = (l + r) * 0.5f;
        break;
      case 6:
        m = l + r;
        break;
      case 7:
        m = (l - r) * 0.5f;
        break;
      default:
        break;
    }
    v[f] = m;
  }
  return frames;
}

std::string BounceLevelText(int peak) {
  const double db = 20.0 * std::log10(peak / 32768.0);
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", db);
  std::string s = text;
  if (db > 0.0) s += "  ( > 0 dB !)";
  return s;
}

int ConvertBounceValues(const float* v, int values, int bits, bool floatData, uint8_t* out,
                        int* ditherState) {
  if (floatData) {
    std::memcpy(out, v, static_cast<size_t>(values) * 4);
    return 4;
  }
  switch (bits) {
    case 8:
      ConvertFloatTo8Dithered(out, v, values);
      return 1;
    case 24:
      floatTo24(v, out, values);
      return 3;
    case 32:
      floatToInt32(v, out, values);
      return 4;
    default:
      ConvertFloatTo16Dithered(reinterpret_cast<short*>(out), v, values, 0, 0, ditherState,
                               ditherState ? 0 : 1);
      return 2;
  }
}

BounceRenderResult RenderBounceRange(const BounceRenderRequest& req,
                                     const BounceBlockWriter& write) {
  BounceRenderResult res;
  ProjektInfo* p = req.project;
  if (!p) {
    res.aborted = true;
    return res;
  }
  RenderState state{p, p->pi_RangeInfo, p->pi_PlayMode, MixFormat.load(), req.flags};
  // The offline render mixes in float whatever the engine's mix format.
  MixFormat = kMixFormatFloat;
  const int projectRate = p->pi_SampleRate > 0 ? p->pi_SampleRate : 44100;
  const int outRate = req.outRate > 0 ? req.outRate : projectRate;
  const bool convert = outRate != projectRate;
  const double ratio = static_cast<double>(outRate) / projectRate;
  const int step = static_cast<int>(65536.0 / ratio);
  int64_t target = BounceOutputFrames(projectRate, outRate, req.length);
  const int block = std::max(MainSettings.StudioBuffer, 64);
  const int converterValues =
      static_cast<int>(std::max(ratio, 0.5) * std::max(4096, block) * 8 + 16);
  std::vector<float> converted;
  if (convert) {
    converted.resize(static_cast<size_t>(converterValues));
    if (!SetUpBounceResampler(projectRate, outRate, converterValues, req.flags)) {
      res.aborted = true;
      return res;
    }
  }
  p->pi_RangeInfo.ri_Left = req.start;
  p->pi_RangeInfo.ri_Right = req.start + req.length + block;
  p->pi_PlayMode = (p->pi_PlayMode & ~kPiPlayModeReverse) | kPlayReverseStops;
  SetPlaySpeed(1.0);
  FlushProjectSamplePages(p);
  BounceSource source(p);
  if (!source.open(req.start, req.flags, state)) {
    BounceLog("BouncingIntern - PlayUnits not open");
    res.aborted = true;
    return res;
  }
  const int srcBlock = source.block();
  std::vector<float> work(static_cast<size_t>(std::max(srcBlock, 4096)) * 2);
  const bool showProgress = req.length > kProgressFrames;
  if (showProgress)
    StartProgress(0, std::max<int64_t>(1, (req.length - req.tail) / srcBlock), req.textId, 0, 0, 0);
  if (AppForegroundFlag()) AsyncKeyState(kVkEscape);
  auto deliver = [&](float* data, int frames) {
    frames = static_cast<int>(std::min<int64_t>(frames, target - res.frames));
    if (frames <= 0) return true;
    if (!write(data, frames)) return false;
    res.frames += frames;
    return true;
  };
  int64_t remaining = req.length, consumed = 0, blocks = 0;
  const int64_t tail = req.tail;
  while (remaining > 0 && !res.aborted && !res.tailCut) {
    while (BatchPauseFlag) {
      PumpWaitMessages(1);
      usleep(200 * 1000);
    }
    int n = static_cast<int>(std::min<int64_t>(remaining, srcBlock));
    if (showProgress && UpdateProgress(++blocks, 1, 0)) res.aborted = true;
    // Escape held, or pressed since the last look.
    if (AppForegroundFlag() && (AsyncKeyState(kVkEscape) & 0x8001) &&
        TwoReqId(181, 180, 182, nullptr, 0) == 1)
      res.aborted = true;
    if (PlaybackAbort.load()) res.aborted = true;
    if (res.aborted) break;
    const float* mix = source.next(n);
    if (!mix) {
      res.aborted = true;
      break;
    }
    std::memcpy(work.data(), mix, static_cast<size_t>(n) * 2 * sizeof(float));
    // The tail ends at the first silent block: a block reaching into it
    // keeps its part before the tail when the rest is silent.
    if (remaining > tail && remaining - n < tail) {
      const int before = static_cast<int>(remaining - tail);
      if (isSilentFloatBlock(work.data() + 2 * before, 2 * (n - before))) {
        n = before;
        res.tailCut = true;
      }
    } else if (remaining <= tail && isSilentFloatBlock(work.data(), 2 * n)) {
      res.tailCut = true;
      break;
    }
    bool ok = true;
    if (convert) {
      const int bytes = ResampleFloatBlock(work.data(), converted.data(), 2 * n, step);
      ok = deliver(converted.data(), bytes / 8);
    } else {
      ok = deliver(work.data(), n);
    }
    if (!ok) res.aborted = true;
    remaining -= n;
    consumed += n;
  }
  // The converter's delayed output fills the result to its length (to the
  // converted length of what was rendered when the tail was cut).
  if (convert && !res.aborted) {
    if (res.tailCut) target = BounceOutputFrames(projectRate, outRate, consumed);
    for (int guard = 0; guard < 64 && res.frames < target; ++guard) {
      const int bytes = ResampleFloatBlock(nullptr, converted.data(), 0, step);
      if (bytes <= 0) break;
      if (!deliver(converted.data(), bytes / 8)) res.aborted = true;
    }
    std::fill(work.begin(), work.end(), 0.0f);
    while (!res.aborted && res.frames < target)
      if (!deliver(work.data(), static_cast<int>(work.size() / 2))) res.aborted = true;
  }
  if (showProgress) EndProgress();
  return res;
}

// --- BounceResultFile ----------------------------------------------------------

BounceResultFile::BounceResultFile(std::string folder, std::string title)
    : folder_(std::move(folder)), title_(std::move(title)) {
  if (folder_.empty() || folder_.back() != '/') folder_ += '/';
}

// Also removes what a failed create() left under the temporary name.
BounceResultFile::~BounceResultFile() { discard(); }

ProjektInfo* BounceResultFile::create(int64_t frames, int bits, bool floatData, int channels,
                                      int rate, const ProjektInfo* source, int samples) {
  NewProjektParams np;
  np.np_Kind = kProjektKindWave;
  np.np_Tracks = samples == 2 ? 2 : 1;
  if (samples == 2) channels = 1;
  np.np_Length = frames;
  np.np_Bits = bits;
  np.np_FileKind = floatData ? 3 : 1;
  np.np_SampleFlags = kStorageNewFile | kSiWaveFile | kSiRF64Handle | kSiDisk |
                      (channels == 2 ? kSiStereo : kSiMono);
  np.np_SampleRate = rate;
  np.np_Tempo = source->pi_Tempo;
  np.np_TicksPerQuarter = source->pi_TicksPerQuarter;
  tempTitle_ = "." + title_ + ".bounce-" + std::to_string(getpid());
  const std::string name = tempTitle_ + ".wav";
  if (samples != 2) std::snprintf(np.np_SourceName, sizeof np.np_SourceName, "%s", name.c_str());
  np.np_Name = name.c_str();
  np.np_Folder = folder_.c_str();
  np.np_Access = 4;
  project_ = GlobalNewProjekt(&np);
  for (int i = 0; project_ && i < np.np_Tracks; ++i)
    if (!sample(i) || !sample(i)->si_Extension) discard();
  return project_;
}

SampleInfo* BounceResultFile::sample(int index) const {
  return project_ ? sampleAt(project_, index) : nullptr;
}

void BounceResultFile::discard() {
  if (project_) DeleteProjekt(project_);
  project_ = nullptr;
  std::error_code ec;
  if (!tempTitle_.empty())
    for (const fs::path& f : projectFiles(folder_, tempTitle_)) fs::remove(f, ec);
}

bool BounceResultFile::commit(int64_t frames) {
  if (!sample()) return false;
  for (ListNode* n = ListFirst(&project_->pi_Samples); n; n = ListNext(n)) {
    auto* s = reinterpret_cast<SampleInfo*>(n);
    const int channels = s->si_Channels == 2 ? 2 : 1;
    if (frames != project_->pi_Length) SetSampleSize(s, frames * channels, 0, 0);
    if (!SaveWaveHeader(s, project_, -1)) {
      discard();
      return false;
    }
  }
  project_->pi_Length = frames;
  // The old target moves aside, the result takes its name, then the old
  // files go; when the result cannot be renamed the old target comes back.
  std::error_code ec;
  std::vector<std::pair<fs::path, fs::path>> moved;
  for (const fs::path& f : projectFiles(folder_, title_)) {
    if (!fs::exists(f, ec)) continue;
    fs::path aside = f;
    aside += ".old-" + std::to_string(getpid());
    fs::rename(f, aside, ec);
    if (ec) break;
    moved.emplace_back(f, aside);
  }
  const std::string newName = title_ + ".HDP";
  if (ec || !RenameWaveProjectFiles(project_, newName.c_str())) {
    for (auto& m : moved) fs::rename(m.second, m.first, ec);
    discard();
    return false;
  }
  for (auto& m : moved) fs::remove(m.second, ec);
  tempTitle_.clear();
  SaveWaveProjectFile(project_, 0);
  return true;
}

ProjektInfo* BounceResultFile::release() {
  ProjektInfo* p = project_;
  project_ = nullptr;
  tempTitle_.clear();
  return p;
}

// --- BounceSampleWriter --------------------------------------------------------

BounceSampleWriter::BounceSampleWriter(SampleInfo* sample, int bits, bool floatData)
    : sample_(sample), bits_(bits), float_(floatData), writer_(kWriterBytes) {}

bool BounceSampleWriter::write(const float* v, int values, int* ditherState) {
  if (values <= 0) return true;
  bytes_.resize(static_cast<size_t>(values) * 4);
  const int perValue = ConvertBounceValues(v, values, bits_, float_, bytes_.data(), ditherState);
  const int64_t at = sample_->si_Extension->se_DataOffset + position_ * perValue;
  if (!writer_.Write(bytes_.data(), values * perValue, at, sample_->si_Extension->se_Path))
    return false;
  position_ += values;
  return true;
}

bool BounceSampleWriter::finish() { return writer_.Flush() == 1 && writer_.writeErrors() == 0; }
