#include "DSP/SignalGenerator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "DSP/DspServices.h"
#include "DSP/ProjectToolHooks.h"
#include "DSP/RangeCommandFrame.h"
#include "DSP/RangeCommandHooks.h"
#include "core/FileNames.h"
#include "core/FileRequester.h"
#include "core/PathTable.h"
#include "core/Progress.h"
#include "core/ProjectFileNames.h"
#include "core/ProjectLifecycle.h"
#include "core/Requesters.h"
#include "core/SampleCursor.h"
#include "core/SystemBase.h"
#include "core/Texts.h"
#include "core/UndoCopies.h"
#include "core/WaveProjectInsert.h"

GeneratorSettings& generatorSettings() {
  static GeneratorSettings settings;
  return settings;
}

void InitGeneratorSettings(GeneratorSettings* s) {
  if (!s || s->initialised) return;
  *s = GeneratorSettings{};
  s->initialised = true;
}

void SetGeneratorRate(GeneratorSettings* s, int rate) {
  if (!s || rate <= 0 || s->sampleRate <= 0) return;
  s->length = std::round(s->length * static_cast<double>(rate) / s->sampleRate);
  s->sampleRate = rate;
}

void SetGeneratorLength(GeneratorSettings* s, int64_t samples) {
  if (!s) return;
  s->length = static_cast<float>(std::clamp<int64_t>(samples, 0, int64_t{1} << 30));
}

void SetGeneratorLevel(GeneratorSettings* s, int dB) {
  if (s) s->level = std::min(dB, 0);
}

float NoiseSource::next() {
  state = state * 196314165u + 907633515u;
  const uint32_t bits = (state >> 9) | 0x40000000u;
  float f;
  std::memcpy(&f, &bits, 4);
  return f - 3.0f;
}

namespace {

struct PinkNoise {
  NoiseSource noise;
  float rows[16] = {};
  float sum = 0;
  uint32_t counter = 1;
  float next() {
    const int row = counter == 0 ? 0 : std::countr_zero(counter) % 16;
    for (int tries = 0;; ++tries) {
      const float u = 0.5f * noise.next();
      const float s = sum + u - rows[row];
      if ((s >= -4.0f && s <= 4.0f) || tries > 64) {
        sum = s;
        rows[row] = u;
        break;
      }
    }
    ++counter;
    const float u0 = 0.5f * noise.next();
    return (u0 + sum) * 0.125f * 2.0f;
  }
};

struct BrownNoise {
  NoiseSource noise;
  float sum = 0;
  float next() {
    float b = sum;
    for (int tries = 0;; ++tries) {
      b = sum + 0.5f * noise.next();
      if ((b >= -8.0f && b <= 8.0f) || tries > 64) break;
    }
    sum = b;
    return b * 0.0625f * 2.0f;
  }
};

// One channel's value generator.
struct Wave {
  int waveform = kWaveSine;
  double period = 1, amplitude = 0;
  double phase = 0;
  double sign = 1;
  int64_t index = 0;
  PinkNoise pink;
  BrownNoise brown;
  double next() {
    switch (waveform) {
      case kWaveSquare: {
        phase += 1;
        if (phase > period / 2) {
          phase -= period / 2;
          sign = -sign;
        }
        return sign * amplitude;
      }
      case kWaveTriangle: {
        double v = phase * 4 * amplitude / period;
        if (v > amplitude) v = 2 * amplitude - v;
        if (v < -amplitude) v = -2 * amplitude - v;
        phase += 1;
        if (phase >= period) phase -= period;
        return v;
      }
      case kWaveSine:
        return amplitude * std::sin(2 * M_PI * static_cast<double>(index++) / period);
      case kWaveSawUp:
      case kWaveSawDown: {
        double v = phase * 2 * amplitude / period - amplitude;
        phase += 1;
        if (phase >= period) phase -= period;
        return waveform == kWaveSawUp ? v : -v;
      }
      case kWaveWhiteNoise:
        return amplitude * ((std::rand() & 0x7FFF) - 16383.5) / 16383.5;
      case kWavePinkNoise:
        return amplitude * pink.next();
      default:
        return amplitude * brown.next();
    }
  }
};

}  // namespace

bool GenerateSignal(ProjektInfo* project, int waveform, float frequency) {
  if (!project) return false;
  const GeneratorSettings& settings = generatorSettings();
  const double level = std::pow(10.0, std::min(settings.level, 0) / 20.0);
  const double period = frequency > 0 ? project->pi_SampleRate / static_cast<double>(frequency) : 1;
  KeepGoingFlag() = 1;
  for (int t = 0; t < ProjectChannelCount(project) && KeepGoingFlag(); ++t) {
    SampleInfo* s = ProjectChannel(project, t);
    if (!s || s->si_Size == 0) continue;
    VPointer* c = CreateSamplePointer(s, 0, kVpRead | kVpWrite, __FILE__, __LINE__, 1);
    if (!c) continue;  // a track without cursor is skipped
    const bool isFloat = s->si_SampleBytes == 4;
    double a = isFloat ? 1.0 : 32767.0;
    if (waveform == kWaveSine) a = isFloat ? 1.0 : 32768.0;
    a *= level;
    const int channels = s->si_Channels == 2 ? 2 : 1;
    const int64_t n = s->si_Size / channels;
    Wave left, right;
    for (Wave* w : {&left, &right}) {
      w->waveform = waveform;
      w->period = period;
      w->amplitude = a;
    }
    const bool pinkOrBrown = waveform == kWavePinkNoise || waveform == kWaveBrownNoise;
    if (pinkOrBrown) {
      const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
      left.pink.noise.state = left.brown.noise.state = now;
      const int r = std::rand() & 0x7FFF;
      right.pink.noise.state = right.brown.noise.state = r ? static_cast<uint32_t>(r) : now;
    }
    const bool noise = waveform >= kWaveWhiteNoise;
    ChannelProgress progress(0, n, kTextGenerating, t + 1, ProjectChannelCount(project));
    for (int64_t i = 0; i < n; ++i) {
      const double v = left.next();
      if (noise) {
        PutNextSample(c, v);
        if (channels == 2) PutNextSample(c, right.next());
      } else {
        PutNextSampleDithered(c, v);
        if (channels == 2) PutNextSampleDithered(c, v);
      }
      if (!progress.step(i)) break;
    }
    FreeVPointer(c, __FILE__, __LINE__);
  }
  const bool aborted = !KeepGoingFlag();
  KeepGoingFlag() = 1;
  return !aborted;
}

ProjektInfo* GeneratorTargetVip(ProjektInfo* p) {
  if (!p || p->pi_Kind != kProjektKindVip || (p->pi_State & 0x4000000)) return nullptr;
  return p;
}

namespace {

bool fileExists(const char* folder, const char* name) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::path(folder) / name, ec);
}

void splitChosen(const char* chosen, char* folder, char* name) {
  const std::filesystem::path c(chosen);
  std::string f = c.parent_path().string();
  if (!f.empty() && f.back() != '/') f += '/';
  std::snprintf(folder, kPathBytes, "%s", f.c_str());
  std::snprintf(name, kPathBytes, "%s", c.filename().string().c_str());
}

// Asks for the new file; for a hard-disk file an existing one asks whether
// to overwrite, a refusal asks again. False when cancelled.
bool askFile(const char* proposed, bool ram, char* folder, char* name) {
  for (;;) {
    char chosen[kPathBytes] = "";
    if (ram) {
      if (!FileRequester(311, folder, name, 21263, kFileReqSave, nullptr, chosen)) return false;
      splitChosen(chosen, folder, name);
      SetExtRAP(name, 1);
      return true;
    }
    if (!FileRequester(311, folder, name, 21265, kFileReqSave, nullptr, chosen)) return false;
    splitChosen(chosen, folder, name);
    SetExtWAV(name, 1);
    if (!fileExists(folder, name)) return true;
    char text[kPathBytes + 200];
    std::snprintf(text, sizeof text, LoadTextById(607, "%s"), (std::string(folder) + name).c_str());
    if (TwoReq(text, 333, 21368, nullptr, 0)) return true;
    std::snprintf(name, kPathBytes, "%s", proposed);
  }
}

}  // namespace

ProjektInfo* CreateGeneratorProject(const char* proposed, int kind, int channels, int bits,
                                    int rate, int64_t length, ProjektInfo* properties) {
  char folder[kPathBytes] = "", name[kPathBytes] = "";
  uint32_t kindCode;
  if (properties) {
    SampleInfo* first = ProjectChannel(properties, 0);
    if (!first) return nullptr;
    const std::filesystem::path p(properties->pi_Path[0] ? properties->pi_Path : "");
    std::string f = p.parent_path().string();
    if (f.empty()) f = GetPathByIdStatic(24, properties);
    if (!f.empty() && f.back() != '/') f += '/';
    std::snprintf(folder, sizeof folder, "%s", f.c_str());
    bits = first->si_Bits;
    channels = first->si_Channels == 2 ? 2 : 1;
    if (ProjectChannelCount(properties) == 2) channels = 2;
    rate = properties->pi_SampleRate;
    kind = (first->si_Flags & 1) ? 1 : 2;
  }
  const bool ram = kind == 1;
  if (!properties)
    std::snprintf(folder, sizeof folder, "%s", GetPathByIdStatic(ram ? 32 : 24, nullptr));
  std::snprintf(name, sizeof name, "%s", proposed);
  if (!ram) {
    SetExtWAV(name, 1);
    MakeUniqueNumberedFileName(nullptr, name, folder, ".wav", 1);
  }
  if (!askFile(proposed, ram, folder, name)) return nullptr;
  if (ram)
    kindCode = channels == 2 ? 129 : 65;
  else
    kindCode = channels == 2 ? 162 : 98;
  char fileName[kPathBytes];
  std::snprintf(fileName, sizeof fileName, "%s", name);
  if (!ram) SetExtHDP(name, 1);
  NewProjektParams np;
  np.np_Kind = kProjektKindWave;
  np.np_Length = length;
  np.np_Bits = bits == 24 ? 32 : bits;
  np.np_FileKind = np.np_Bits == 32 ? 3 : 1;
  np.np_SampleFlags = kindCode;
  np.np_Tracks = 1;
  np.np_SampleRate = rate;
  np.np_Tempo = 120.0;
  np.np_TicksPerQuarter = 384;
  np.np_Name = name;
  np.np_Folder = folder;
  std::snprintf(np.np_SourceName, sizeof np.np_SourceName, "%s", fileName);
  ProjektInfo* project = NewProjectFromRequest(&np);
  if (!project) {
    MsgCannotOpenNewWaveProject();
    return nullptr;
  }
  return project;
}

ProjektInfo* FinishGeneratorProject(ProjektInfo* project, ProjektInfo* vip, bool aborted) {
  if (!project) return nullptr;
  if (aborted) {
    CloseAndDeleteTempFiles(project);
    return nullptr;
  }
  ++project->pi_Changes;
  RebuildProjectOverviews(project);
  PaintTracks(project);
  WriteHeader(project);
  ToolMarkCurrentDisplay(project);
  ToolResetView(project);
  if (vip) {
    if (SysBase) SysBase->sb_CurrentProjekt = project;
    const int track = std::max(0, vip->pi_CurrentTrack);
    if (InsertWaveProjectObject(vip, ToolCurrentPosition(vip), track, 0, 0, 0, nullptr, 1, nullptr,
                                1, 0, 0))
      CreateUndoProjekt(vip, kTextGeneratorInsert, 0, 0, nullptr);
    ToolActivateProject(vip);
  }
  return project;
}

ProjektInfo* RunSignalGenerator(ProjektInfo* documentProject) {
  ProjektInfo* vip = GeneratorTargetVip(documentProject);
  GeneratorSettings& s = generatorSettings();
  InitGeneratorSettings(&s);
  if (vip) s.sampleRate = vip->pi_SampleRate;
  // The adopt box is enabled by the playing or active wave project, and the
  // properties come from that same project.
  ProjektInfo* adoptFrom = nullptr;
  if (auto f = dspServices().getPlayOrActiveProject) adoptFrom = f();
  if (adoptFrom && (adoptFrom->pi_Kind != kProjektKindWave || (adoptFrom->pi_Flags & 0x8008)))
    adoptFrom = nullptr;
  if (!adoptFrom) s.adopt = false;
  auto dialog = rangeCommandHooks().generatorDialog;
  if (!dialog || !dialog(&s, adoptFrom)) return nullptr;
  SetGeneratorLevel(&s, s.level);
  ProjektInfo* properties = s.adopt ? adoptFrom : nullptr;
  ProjektInfo* project =
      CreateGeneratorProject("GENERATOR", s.kind, s.channels, s.bits, s.sampleRate,
                             static_cast<int64_t>(s.length), properties);
  if (!project) return nullptr;
  if (vip && s.frequency >= vip->pi_SampleRate / 2.0f) s.frequency = vip->pi_SampleRate / 2.0f - 1;
  const bool done = GenerateSignal(project, s.waveform, s.frequency);
  project = FinishGeneratorProject(project, vip, !done);
  if (project) s.lastGenerated = s.waveform;
  return project;
}
