#include "formats/SubSamples.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/KeyState.h"
#include "core/Lists.h"
#include "core/Overview.h"
#include "core/ProgramState.h"
#include "core/Progress.h"
#include "core/Requesters.h"
#include "core/SampleCursor.h"
#include "core/SampleStore.h"
#include "core/SampleStoreHooks.h"
#include "engine/OverviewWorker.h"
#include "engine/PlayUnit.h"
#include "formats/AudioInterfaces.h"

namespace {

std::atomic<int> g_continue{1};
std::atomic<bool> g_stop{false};
std::atomic<bool> g_busy{false};
std::atomic<bool> g_escapeMayAbort{false};

constexpr uint32_t kSiStateOverviewDirty = 0x20;
constexpr int64_t kProgressThreshold = 2000000;

SampleInfo* asSample(ListNode* n) { return reinterpret_cast<SampleInfo*>(n); }

bool pairsLayout(const SampleInfo* s) { return (s->si_State & kSiStateMinMaxOverview) != 0; }
int channelsOf(const SampleInfo* s) {
  return (s->si_Channels == 2 || (s->si_Flags & kSiStereo)) ? 2 : 1;
}

// Escape during a project build: "Vorgang abbrechen?" with "&Weiter" and
// "&Abbruch"; the abort clears the continue flag.
void checkEscape() {
  if (!g_escapeMayAbort.load() || !AppForegroundFlag() || !(AsyncKeyState(kVkEscape) & 0x8001))
    return;
  WaitForKeyRelease(kVkEscape, 2000);
  if (TwoReqId(675, 21247, 21248, nullptr, 0) != 1) g_continue = 0;
}

bool goOn() { return g_continue.load() != 0 && !g_stop.load(); }

constexpr uint32_t kStateBatchImport = 0x8000;

// A background build leaves the disk to the audio output and to a batch
// import: it looks again every 500 ms for as long as it may go on.
void waitWhileOutputRuns() {
  while (goOn() && (PlaybackRunning.load() || (GetProgramStateWord() & kStateBatchImport)))
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

// Reads the next element of a read cursor, crossing pages; false at the end.
template <typename T>
bool next(VPointer* vp, T* out) {
  if (vp->vp_Ptr + sizeof(T) > vp->vp_PageEnd) {
    if (!NextPage(vp) || vp->vp_Ptr + sizeof(T) > vp->vp_PageEnd) return false;
  }
  std::memcpy(out, vp->vp_Ptr, sizeof(T));
  vp->vp_Ptr += sizeof(T);
  return true;
}

// A float of magnitude below 2^-31 (bits 27 to 30 at most 0101) counts as 0.
inline float tiny(float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  return ((u >> 27) & 0xF) <= 5 ? 0.0f : v;
}

template <typename T>
inline T load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}

// The extremes of n mono values in place, in the sample's own type (they
// fit it, and both start at 0); N > 0 fixes the count at compile time, so
// a whole block's loop has no remainder and may be vectorised.
template <typename T, int N, bool ZeroTiny>
void extremes(const uint8_t* p, int n, T* mx, T* mn) {
  if constexpr (N > 0) n = N;
  T hi = 0, lo = 0;
  for (int i = 0; i < n; ++i) {
    T v = load<T>(p + i * sizeof(T));
    if constexpr (ZeroTiny) v = tiny(v);
    hi = v > hi ? v : hi;
    lo = v < lo ? v : lo;
  }
  *mx = hi;
  *mn = lo;
}

#if defined(__SSE2__)
// A whole block of floats sixteen at a time, in four running pairs of
// extremes so that no step waits for the one before. maxps(v, hi) is
// exactly "v > hi ? v : hi" (a NaN leaves hi), and every lane starts at +0,
// so no lane ever holds a NaN or -0 and the lanes combine, in any order, to
// the scalar loop's result.
template <bool ZeroTiny>
inline __m128 floatLoad(const uint8_t* p, int i) {
  __m128 v = _mm_loadu_ps(reinterpret_cast<const float*>(p) + i);
  if constexpr (ZeroTiny) {
    const __m128i e = _mm_and_si128(_mm_srli_epi32(_mm_castps_si128(v), 27), _mm_set1_epi32(0xF));
    v = _mm_and_ps(v, _mm_castsi128_ps(_mm_cmpgt_epi32(e, _mm_set1_epi32(5))));
  }
  return v;
}

// The lane-wise extremes of `floats` floats (a multiple of 16) at p.
template <bool ZeroTiny>
void laneExtremes(const uint8_t* p, int floats, __m128* hiOut, __m128* loOut) {
  __m128 h0 = _mm_setzero_ps(), h1 = h0, h2 = h0, h3 = h0;
  __m128 l0 = h0, l1 = h0, l2 = h0, l3 = h0;
  for (int i = 0; i < floats; i += 16) {
    const __m128 a = floatLoad<ZeroTiny>(p, i), b = floatLoad<ZeroTiny>(p, i + 4);
    const __m128 c = floatLoad<ZeroTiny>(p, i + 8), d = floatLoad<ZeroTiny>(p, i + 12);
    h0 = _mm_max_ps(a, h0);
    l0 = _mm_min_ps(a, l0);
    h1 = _mm_max_ps(b, h1);
    l1 = _mm_min_ps(b, l1);
    h2 = _mm_max_ps(c, h2);
    l2 = _mm_min_ps(c, l2);
    h3 = _mm_max_ps(d, h3);
    l3 = _mm_min_ps(d, l3);
  }
  *hiOut = _mm_max_ps(_mm_max_ps(h0, h1), _mm_max_ps(h2, h3));
  *loOut = _mm_min_ps(_mm_min_ps(l0, l1), _mm_min_ps(l2, l3));
}

template <bool ZeroTiny>
void floatExtremes128(const uint8_t* p, float* mx, float* mn) {
  __m128 hi, lo;
  laneExtremes<ZeroTiny>(p, 128, &hi, &lo);
  alignas(16) float h[4], l[4];
  _mm_store_ps(h, hi);
  _mm_store_ps(l, lo);
  *mx = std::max(std::max(h[0], h[1]), std::max(h[2], h[3]));
  *mn = std::min(std::min(l[0], l[1]), std::min(l[2], l[3]));
}

// A whole block of 128 interleaved two-channel float frames: lanes 0 and 2
// hold the first channel, 1 and 3 the second, with the same max/min rule
// as the single-channel form.
void stereoFloatExtremes128(const uint8_t* p, float mx[2], float mn[2]) {
  __m128 hi, lo;
  laneExtremes<false>(p, 256, &hi, &lo);
  alignas(16) float h[4], l[4];
  _mm_store_ps(h, hi);
  _mm_store_ps(l, lo);
  mx[0] = std::max(h[0], h[2]);
  mx[1] = std::max(h[1], h[3]);
  mn[0] = std::min(l[0], l[2]);
  mn[1] = std::min(l[1], l[3]);
}

template <>
void extremes<float, 128, true>(const uint8_t* p, int, float* mx, float* mn) {
  floatExtremes128<true>(p, mx, mn);
}
template <>
void extremes<float, 128, false>(const uint8_t* p, int, float* mx, float* mn) {
  floatExtremes128<false>(p, mx, mn);
}
#endif

// One block of n frames that lies whole in the cursor's page, read in
// place; the same rules as the element by element path below.
template <typename T, typename Acc>
void scanInPage(const uint8_t* p, int n, int ch, bool srcPairs, bool zeroTiny,
                OverviewBlock<Acc>* b) {
  if (!srcPairs && ch == 1) {
    T mx, mn;
    const bool whole = n == 128;
    if constexpr (sizeof(T) == 4) {
      if (zeroTiny) {
        whole ? extremes<T, 128, true>(p, n, &mx, &mn) : extremes<T, 0, true>(p, n, &mx, &mn);
        b[0].max = mx;
        b[0].min = mn;
        return;
      }
    }
    whole ? extremes<T, 128, false>(p, n, &mx, &mn) : extremes<T, 0, false>(p, n, &mx, &mn);
    b[0].max = static_cast<Acc>(mx);
    b[0].min = static_cast<Acc>(mn);
    return;
  }
#if defined(__SSE2__)
  if constexpr (std::is_same_v<T, float> && std::is_same_v<Acc, float>) {
    if (!srcPairs && ch == 2 && n == 128) {
      float mx[2], mn[2];
      stereoFloatExtremes128(p, mx, mn);
      for (int c = 0; c < 2; ++c) {
        b[c].max = mx[c];
        b[c].min = mn[c];
      }
      return;
    }
  }
#endif
  const int step = srcPairs ? 2 : 1;
  for (int i = 0; i < n; ++i)
    for (int c = 0; c < ch; ++c, p += step * sizeof(T)) {
      if (srcPairs)
        b[c].addPair(static_cast<Acc>(load<T>(p)), static_cast<Acc>(load<T>(p + sizeof(T))));
      else
        b[c].add(static_cast<Acc>(load<T>(p)));
    }
}

template <typename T, typename Acc>
void buildLevel(SampleInfo* src, int64_t start, int64_t count, Acc largest, bool progress,
                bool yieldToOutput) {
  SampleInfo* ov = src->si_Overview;
  const int ch = channelsOf(src);
  const bool srcPairs = src->si_OverviewLevel >= 1 && pairsLayout(src);
  const bool outPairs = pairsLayout(src) || pairsLayout(ov);
  const bool zeroTiny = sizeof(T) == 4 && ch == 1 && src->si_OverviewLevel == 0;
  const int perFrame = ch * (srcPairs ? 2 : 1);
  const int64_t frames = src->si_Size / perFrame;
  int64_t f0 = ch == 2 ? (start & ~int64_t(1)) / 2 : start;
  int64_t nf = count < 0 ? frames : (ch == 2 ? (count & ~int64_t(1)) / 2 : count);
  if (f0 < 0) f0 = 0;
  const int64_t aligned = f0 / 128 * 128;  // blocks lie on 128-frame steps
  nf += f0 - aligned;
  f0 = aligned;
  if (f0 >= frames || nf <= 0) return;
  nf = std::min(nf, frames - f0);
  const int outPerEntry = ch * (outPairs ? 2 : 1);
  const int64_t target = f0 / 128 * outPerEntry;
  if (target >= ov->si_Size) return;
  VPointer* rp = CreateVPointer(src, f0 * perFrame, kVpRead, static_cast<int>(sizeof(T)), __FILE__,
                                __LINE__, 1);
  if (!rp) return;
  VPointer* wp = CreateVPointer(ov, target, kVpWrite, ov->si_SampleBytes, __FILE__, __LINE__, 1);
  if (!wp) {
    FreeVPointer(rp, __FILE__, __LINE__);
    return;
  }
  const bool bar = progress && nf * ch >= kProgressThreshold && !IsProgressActive();
  if (bar) StartProgress(0, nf, src->si_OverviewLevel >= 1 ? 21317 : 21314, 0, 0, 0);
  int64_t room = ov->si_Size - target;
  int64_t blocks = 0;
  for (int64_t done = 0; done < nf && room > 0; done += 128, ++blocks) {
    if (g_busy.load()) checkEscape();
    if (yieldToOutput) waitWhileOutputRuns();
    if (!goOn()) break;
    const int n = static_cast<int>(std::min<int64_t>(128, nf - done));
    OverviewBlock<Acc> b[2];
    bool more = true;
    const size_t bytes = static_cast<size_t>(n) * perFrame * sizeof(T);
    if (rp->vp_Ptr && rp->vp_Ptr + bytes <= rp->vp_PageEnd) {
      scanInPage<T, Acc>(rp->vp_Ptr, n, ch, srcPairs, zeroTiny, b);
      rp->vp_Ptr += bytes;
    } else {
      for (int i = 0; i < n && more; ++i)
        for (int c = 0; c < ch && more; ++c) {
          T v{}, w{};
          if (srcPairs) {
            more = next(rp, &v) && next(rp, &w);
            if (more) b[c].addPair(static_cast<Acc>(v), static_cast<Acc>(w));
          } else {
            more = next(rp, &v);
            if (more) {
              Acc a = static_cast<Acc>(v);
              if constexpr (sizeof(T) == 4) {
                if (zeroTiny) a = tiny(a);
              }
              b[c].add(a);
            }
          }
        }
    }
    for (int c = 0; c < ch && room > 0; ++c) {
      if (outPairs) {
        PutNextSample(wp, static_cast<double>(b[c].max));
        if (--room > 0) PutNextSample(wp, static_cast<double>(b[c].min));
        --room;
      } else {
        PutNextSample(wp, static_cast<double>(b[c].peak(largest)));
        --room;
      }
    }
    if (bar && (blocks & 255) == 0) UpdateProgress(done, 0, 0);
    if (!more) break;
  }
  if (bar) EndProgress();
  FreeVPointer(wp, __FILE__, __LINE__);
  FreeVPointer(rp, __FILE__, __LINE__);
}

int buildWhole(SampleInfo* s) {
  if (!s || !s->si_Overview) return 0;
  g_continue = 1;
  BuildSubSample(s, 0, -1, 0, nullptr, 0);
  return goOn() ? 1 : 0;
}

void buildLevelTwo(SampleInfo* s) {
  g_continue = 1;
  BuildSubSubSample(s, 0, 0, 0);
}

int buildOverview(ProjektInfo*, SampleInfo* s) {
  if (!buildWhole(s)) return 0;
  if (s->si_Overview) BuildSubSample(s->si_Overview, 0, -1, 0, nullptr, 0);
  return goOn() ? 1 : 0;
}

}  // namespace

int OverviewContinueFlag() { return g_continue.load(); }
void SetOverviewContinueFlag(int value) { g_continue = value; }
void RequestOverviewStop(bool stop) { g_stop = stop; }
bool OverviewStopRequested() { return g_stop.load(); }
bool OverviewBuildBusy() { return g_busy.load(); }

void BuildSubSample(SampleInfo* sample, int64_t start, int64_t count, int showProgress, void*,
                    int background) {
  if (!sample || !sample->si_Overview || sample->si_Overview->si_Size <= 0) return;
  const int ch = channelsOf(sample);
  const bool srcPairs = sample->si_OverviewLevel >= 1 && pairsLayout(sample);
  if (sample->si_Size / (ch * (srcPairs ? 2 : 1)) < 128) return;
  sample->si_State &= ~kSiStateOverviewDirty;
  // On the overview worker's thread the float builds, and the background
  // builds of 16-bit samples read through a file reader (not of a 24-bit
  // source), wait while the audio output runs.
  const bool worker = OnOverviewWorkerThread();
  const bool readerSource = (sample->si_Flags & kSfReader) && sample->si_Bits != 24;
  switch (sample->si_SampleBytes) {
    case 1:
      buildLevel<int8_t, int>(sample, start, count, 127, showProgress != 0, false);
      break;
    case 2:
      buildLevel<int16_t, int>(sample, start, count, 32767, showProgress != 0,
                               worker && background == 1 && readerSource);
      break;
    case 4:
      buildLevel<float, float>(sample, start, count, 0.0f, showProgress != 0, worker);
      break;
    default:
      break;
  }
}

void BuildProjectSubSamples(ProjektInfo* project, int64_t start, int64_t count) {
  if (!project) return;
  g_continue = 1;
  g_busy = true;
  g_escapeMayAbort = true;
  ListNode* first = ListFirst(&project->pi_Samples);
  if (first && (asSample(first)->si_Flags & kSiStereo)) {
    start *= 2;
    if (count > 0) count *= 2;
  }
  for (ListNode* n = first; n && goOn(); n = ListNext(n)) {
    SampleInfo* s = asSample(n);
    BuildSubSample(s, start, count, 1, nullptr, 0);
    if (s->si_Overview && goOn())
      BuildSubSample(s->si_Overview, start / 128, count < 0 ? -1 : count / 128, 1, nullptr, 0);
    s->si_State &= ~kSiStateOverviewDirty;
  }
  if (goOn()) {
    project->pi_State &= ~kPiStateOverviewPending;
    project->pi_Flags2 &= ~0x20u;
  }
  g_escapeMayAbort = false;
  g_busy = false;
}

void BuildSubSubSample(SampleInfo* sample, int64_t start, unsigned count, int showProgress) {
  if (!sample || !sample->si_Overview) return;
  BuildSubSample(sample->si_Overview, start / 128, count == 0 ? -1 : int64_t(count) / 128,
                 showProgress, nullptr, 0);
}

void BuildProjectSubSubSamples(ProjektInfo* project, int64_t start, int count, int showProgress) {
  if (!project) return;
  g_continue = 1;
  for (ListNode* n = ListFirst(&project->pi_Samples); n && goOn(); n = ListNext(n)) {
    SampleInfo* s = asSample(n);
    const int c = channelsOf(s);
    BuildSubSubSample(s, start * c, static_cast<unsigned>(count) * c, showProgress);
  }
  project->pi_State &= ~kPiStateOverviewPending;
}

void InstallSubSampleHooks() {
  sampleStoreHooks().buildSubSample = buildWhole;
  sampleStoreHooks().buildSubSubSample = buildLevelTwo;
  overviewWorkerHooks().buildOverview = buildOverview;
  overviewWorkerHooks().requestStop = RequestOverviewStop;
  // The worker's builds read the samples: a deletion waits for the build.
  sampleStoreHooks().releaseFromOverviewWorker = [](ProjektInfo* p) {
    if (!OnOverviewWorkerThread()) WaitWhileOverviewBusy(p);
  };
}
