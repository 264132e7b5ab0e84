#include "DSP/SampleFormatConversion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "DSP/ProjectToolHooks.h"
#include "DSP/RangeCommandFrame.h"
#include "arranger/model/RangeMarkerCopy.h"
#include "core/FileNames.h"
#include "core/FileRequester.h"
#include "core/Lists.h"
#include "core/PageCache.h"
#include "core/PathTable.h"
#include "core/Progress.h"
#include "core/ProjectFileNames.h"
#include "core/ProjectLifecycle.h"
#include "core/Requesters.h"
#include "core/SampleCursor.h"
#include "core/SampleStore.h"
#include "dialogs/model/WaveUndoCopies.h"

// --- Element kernels ---------------------------------------------------------

void ShiftRight8(int8_t* d, int64_t n, int s) {
  for (int64_t i = 0; i < n; ++i) d[i] = static_cast<int8_t>(d[i] >> s);
}
void ShiftLeft8(int8_t* d, int64_t n, int s) {
  for (int64_t i = 0; i < n; ++i) d[i] = static_cast<int8_t>(d[i] << s);
}
void ShiftRight16(int16_t* d, int64_t n, int s) {
  for (int64_t i = 0; i < n; ++i) d[i] = static_cast<int16_t>(d[i] >> s);
}
void ShiftLeft16(int16_t* d, int64_t n, int s) {
  for (int64_t i = 0; i < n; ++i) d[i] = static_cast<int16_t>(d[i] << s);
}
void CopyShiftRight8(const int8_t* a, int8_t* d, int64_t n, int s) {
  for (int64_t i = 0; i < n; ++i) d[i] = static_cast<int8_t>(a[i] >> s);
}
void CopyShiftLeft8(const int8_t* a, int8_t* d, int64_t n, int s) {
  for (int64_t i = 0; i < n; ++i) d[i] = static_cast<int8_t>(a[i] << s);
}
void CopyShiftRight16(const int16_t* a, int16_t* d, int64_t n, int s) {
  for (int64_t i = 0; i < n; ++i) d[i] = static_cast<int16_t>(a[i] >> s);
}
void CopyShiftLeft16(const int16_t* a, int16_t* d, int64_t n, int s) {
  for (int64_t i = 0; i < n; ++i) d[i] = static_cast<int16_t>(a[i] << s);
}
void Convert8To16(const int8_t* a, int16_t* d, int64_t n, int s) {
  for (int64_t i = 0; i < n; ++i) d[i] = static_cast<int16_t>(a[i] << s);
}
void Convert16To8(const int16_t* a, int8_t* d, int64_t n, int s) {
  for (int64_t i = 0; i < n; ++i) d[i] = static_cast<int8_t>(a[i] >> s);
}
void Convert8ToFloat(const int8_t* a, float* d, int64_t n, int) {
  for (int64_t i = 0; i < n; ++i) d[i] = a[i] * 0.0078125f;
}
// Separate buffers only (the block widening of the output stage and the
// page walk both pass buffers apart): eight values at a time in explicit
// vector form (the widening and the power-of-two scale are exact, so every
// lane gives the plain loop's float), cloned for AVX2; the plain loop does
// the tail.
__attribute__((target_clones("avx2", "default"))) void Convert16ToFloat(const int16_t* __restrict a,
                                                                        float* __restrict d,
                                                                        int64_t n, int) {
  using Short8 = int16_t __attribute__((vector_size(16)));
  using Float8 = float __attribute__((vector_size(32)));
  int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    Short8 s;
    std::memcpy(&s, a + i, sizeof s);
    const Float8 f = __builtin_convertvector(s, Float8) * 0.000030517578125f;
    std::memcpy(d + i, &f, sizeof f);
  }
  for (; i < n; ++i) d[i] = a[i] * 0.000030517578125f;
}
void ConvertFloatTo8(const float* a, int8_t* d, int64_t n, int) {
  for (int64_t i = 0; i < n; ++i) {
    const float v = std::trunc(a[i] * 128.0f);
    d[i] = static_cast<int8_t>(v >= 127.0f ? 127 : v <= -128.0f ? -128 : v != v ? 0 : v);
  }
}
void ConvertFloatTo16(const float* a, int16_t* d, int64_t n, int) {
  for (int64_t i = 0; i < n; ++i) {
    const float v = std::trunc(a[i] * 32768.0f);
    d[i] = static_cast<int16_t>(v >= 32767.0f ? 32767 : v <= -32768.0f ? -32768 : v != v ? 0 : v);
  }
}

namespace {

// Elements left in the cursor's current page.
int64_t leftInPage(const VPointer* c) {
  if (!c || !c->vp_Ptr || c->vp_Ptr >= c->vp_PageEnd) return 0;
  return (c->vp_PageEnd - c->vp_Ptr) / c->vp_ElemSize;
}

void noteWrite(VPointer* c, int64_t n) {
  if (c->vp_Page && c->vp_Page->pe_ReadFailed)
    NotePageWrite(c->vp_Page, static_cast<int32_t>(c->vp_Ptr - c->vp_PageStart),
                  static_cast<int32_t>(n * c->vp_ElemSize));
}

// Advances by n elements; false when a needed next page is missing.
bool advance(VPointer* c, int64_t n, bool more) {
  c->vp_Ptr += n * c->vp_ElemSize;
  if (c->vp_Ptr >= c->vp_PageEnd && more) return NextPage(c) != 0 && c->vp_Ptr;
  return true;
}

VPointer* cursorFor(SampleInfo* s, int64_t pos, uint32_t access) {
  switch (s->si_SampleBytes) {
    case 1:
      return CreateBytePointer(s, pos, access, __FILE__, __LINE__, 0);
    case 2:
      return CreateShortPointer(s, pos, access, __FILE__, __LINE__, 0);
    default:
      return CreateFloatPointer(s, pos, access, __FILE__, __LINE__, 0);
  }
}

// The page walk of one container pair: kernel(src, dst, n) over chunks.
template <typename Kernel>
void walk(SampleInfo* src, SampleInfo* dst, int64_t sp, int64_t dp, int64_t length, int index,
          int count, Kernel kernel) {
  if (!dst || dst->si_Size == 0) return;
  const bool same = src == dst;
  VPointer* r = cursorFor(src, sp, same ? (kVpRead | kVpWrite) : kVpRead);
  VPointer* w = same ? r : cursorFor(dst, dp, kVpRead | kVpWrite);
  if (r && w) {
    StartProgress(sp, sp + length, kTextConverting, index + 1, count, 0);
    int64_t done = 0;
    while (done < length && KeepGoingFlag().load()) {
      const int64_t n = std::min({length - done, leftInPage(r), leftInPage(w)});
      if (n <= 0) break;
      noteWrite(w, n);
      kernel(r->vp_Ptr, w->vp_Ptr, n);
      done += n;
      const bool more = done < length;
      if (same) {
        if (!advance(r, n, more)) break;
      } else if (!advance(r, n, more) || !advance(w, n, more)) {
        break;
      }
      if (more && UpdateProgress(sp + done, 0, 0)) KeepGoingFlag() = 0;
    }
    EndProgress();
  }
  if (w && w != r) FreeVPointer(w, __FILE__, __LINE__);
  if (r) FreeVPointer(r, __FILE__, __LINE__);
}

template <typename S, typename D>
auto typed(void (*k)(const S*, D*, int64_t, int), int s) {
  return [k, s](uint8_t* a, uint8_t* d, int64_t n) {
    k(reinterpret_cast<const S*>(a), reinterpret_cast<D*>(d), n, s);
  };
}

}  // namespace

void ConvertChannelRange(SampleInfo* src, SampleInfo* dst, int64_t sp, int64_t dp, int64_t length,
                         const SampleFormatRequest* rq, int index, int count) {
  if (!src || !dst || !rq || src->si_Size == 0) return;
  length = std::min(length, src->si_Size - sp);
  length = std::min(length, dst->si_Size - dp);
  if (length <= 0 || sp < 0 || dp < 0) return;
  const int up = rq->newBits - rq->oldBits;
  const int s = std::abs(up);
  const bool same = src == dst;
  switch (rq->oldBytes * 10 + rq->newBytes) {
    case 11:
      if (same)
        walk(src, dst, sp, dp, length, index, count, [up, s](uint8_t* a, uint8_t*, int64_t n) {
          if (up > 0)
            ShiftLeft8(reinterpret_cast<int8_t*>(a), n, s);
          else
            ShiftRight8(reinterpret_cast<int8_t*>(a), n, s);
        });
      else
        walk(src, dst, sp, dp, length, index, count,
             up > 0 ? typed<int8_t, int8_t>(&CopyShiftLeft8, s)
                    : typed<int8_t, int8_t>(&CopyShiftRight8, s));
      break;
    case 22:
      if (same)
        walk(src, dst, sp, dp, length, index, count, [up, s](uint8_t* a, uint8_t*, int64_t n) {
          if (up > 0)
            ShiftLeft16(reinterpret_cast<int16_t*>(a), n, s);
          else
            ShiftRight16(reinterpret_cast<int16_t*>(a), n, s);
        });
      else
        walk(src, dst, sp, dp, length, index, count,
             up > 0 ? typed<int16_t, int16_t>(&CopyShiftLeft16, s)
                    : typed<int16_t, int16_t>(&CopyShiftRight16, s));
      break;
    case 12:
      walk(src, dst, sp, dp, length, index, count,
           typed<int8_t, int16_t>(&Convert8To16, std::max(up, 0)));
      break;
    case 21:
      walk(src, dst, sp, dp, length, index, count,
           typed<int16_t, int8_t>(&Convert16To8, std::max(-up, 0)));
      break;
    case 14:
      walk(src, dst, sp, dp, length, index, count, typed<int8_t, float>(&Convert8ToFloat, 0));
      break;
    case 24:
      walk(src, dst, sp, dp, length, index, count, typed<int16_t, float>(&Convert16ToFloat, 0));
      break;
    case 41:
      walk(src, dst, sp, dp, length, index, count, typed<float, int8_t>(&ConvertFloatTo8, 0));
      break;
    case 42:
      walk(src, dst, sp, dp, length, index, count, typed<float, int16_t>(&ConvertFloatTo16, 0));
      break;
    default:  // float to float: nothing to convert
      return;
  }
  RebuildChannelOverview(dst);
}

int DuplicateMonoToInterleaved(SampleInfo* src, SampleInfo* dst, int64_t sp, int64_t dp,
                               int64_t count) {
  if (!src || !dst || dst->si_Size == 0) return 0;
  VPointer* r = cursorFor(src, sp, kVpRead);
  VPointer* w =
      r ? CreateVPointer(dst, dp, kVpRead | kVpWrite, src->si_SampleBytes, __FILE__, __LINE__, 0)
        : nullptr;
  bool complete = false;
  if (r && w) {
    count = std::min(count, src->si_Size - sp);
    count = std::min(count, (dst->si_Size - dp) / 2);
    StartProgress(sp, sp + count, kTextConverting, 1, 1, 0);
    int64_t i = 0;
    for (; i < count && KeepGoingFlag().load(); ++i) {
      const double v = GetNextSample(r);
      PutNextSample(w, v);
      PutNextSample(w, v);
      if ((i & 4095) == 4095 && UpdateProgress(sp + i, 0, 0)) KeepGoingFlag() = 0;
    }
    EndProgress();
    complete = i == count && KeepGoingFlag().load();
  }
  if (w) FreeVPointer(w, __FILE__, __LINE__);
  if (r) FreeVPointer(r, __FILE__, __LINE__);
  RebuildChannelOverview(dst);
  return complete ? 1 : 0;
}

void RescaleViewForBitChange(ProjektInfo* p, int oldBits, int newBits) {
  if (!p) return;
  const int o = oldBits == 32 ? 24 : oldBits, n = newBits == 32 ? 24 : newBits;
  if (o == n) return;
  const int d = std::abs(n - o);
  auto scaleInt = [&](int32_t& v) {
    v = n > o ? static_cast<int32_t>(static_cast<uint32_t>(v) << d) : v >> d;
  };
  auto scaleFloat = [&](float& v) { v = n > o ? std::ldexp(v, d) : std::ldexp(v, -d); };
  scaleInt(p->pi_RangeInfo.ri_Top);
  scaleInt(p->pi_RangeInfo.ri_Bottom);
  const int displays = std::clamp(p->pi_Displays, 1, 3);
  for (int i = 0; i < ProjectChannelCount(p); ++i) {
    SampleInfo* s = ProjectChannel(p, i);
    for (int k = 0; s && k < displays; ++k) {
      scaleFloat(s->si_Displays[k].topLevel);
      scaleFloat(s->si_Displays[k].bottomLevel);
    }
  }
  // A stored range keeps its vertical extent in mle_CueId and mle_Number2.
  for (ListNode* e = ListFirst(&p->pi_Ranges); e; e = ListNext(e)) {
    auto* r = reinterpret_cast<MarkerListEntry*>(e);
    scaleInt(r->mle_CueId);
    scaleInt(r->mle_Number2);
  }
}

int ChooseConvertedProjectFile(ProjektInfo* p, const SampleFormatRequest* rq, char* name,
                               char* folder) {
  if (!p || !rq || !name || !folder) return 0;
  if (rq->fileName && rq->folder) {
    std::snprintf(name, kPathBytes, "%s", rq->fileName);
    std::snprintf(folder, kPathBytes, "%s", rq->folder);
    return 1;
  }
  const std::filesystem::path path(p->pi_Path[0] ? p->pi_Path : p->pi_Name);
  std::string base = path.stem().string();
  if (base.empty()) base = "Projekt";
  char suffix[32];
  if (rq->oldBytes == 2 && rq->newBytes == 4)
    std::snprintf(suffix, sizeof suffix, "_flt");
  else
    std::snprintf(suffix, sizeof suffix, "_%ldb", static_cast<long>(rq->newBits));
  std::snprintf(name, kPathBytes, "%s%s%s", base.c_str(), suffix,
                path.extension().string().c_str());
  std::string dir = path.parent_path().string();
  if (dir.empty()) dir = GetPathByIdStatic(25, p);
  if (!dir.empty() && dir.back() != '/') dir += '/';
  std::snprintf(folder, kPathBytes, "%s", dir.c_str());
  MakeUniqueNumberedFileName(nullptr, name, folder, ".wav", 1);
  SetExtWAV(name, 1);
  char chosen[kPathBytes] = "";
  if (!FileRequester(21293, folder, name, 21265, kFileReqSave, nullptr, chosen)) return 0;
  const std::filesystem::path c(chosen);
  std::string f = c.parent_path().string();
  if (!f.empty() && f.back() != '/') f += '/';
  std::snprintf(folder, kPathBytes, "%s", f.c_str());
  std::snprintf(name, kPathBytes, "%s", c.filename().string().c_str());
  return 1;
}

namespace {

void setBitFields(SampleInfo* s, int newBits) {
  const int b = newBits == 32 ? 24 : newBits;
  s->si_Bits = newBits;
  s->si_MinValue = -(1 << (b - 1));
  s->si_MaxValue = (1 << (b - 1)) - 1;
}

ProjektInfo* convertInPlace(ProjektInfo* p, SampleFormatRequest* rq) {
  // The conversion's own undo step: it brings an aborted conversion back
  // and stays as the undo of a finished one; an earlier edit's copy is
  // left alone.
  KeepGoingFlag() = 1;
  if (!CreateUndoRangeCopy(p, 0, p->pi_Length, 0, p->pi_Length, 1, 'B', 0)) {
    KeepGoingFlag() = 1;
    return nullptr;
  }
  auto& cancel = processingCancelState();
  cancel.warningKind = kWarnTwoBitDepths;
  const int channels = ProjectChannelCount(p);
  KeepGoingFlag() = 1;
  for (int i = 0; i < channels && KeepGoingFlag(); ++i) {
    SampleInfo* s = ProjectChannel(p, i);
    ConvertChannelRange(s, s, 0, 0, s->si_Size, rq, i, channels);
  }
  cancel.warningKind = kWarnIncomplete;
  if (!KeepGoingFlag()) {
    // An abort leaves no project of two resolutions: every channel gets its
    // samples back and keeps its bits.
    RestoreWaveUndoCopy(p);
    RebuildProjectOverviews(p);
    PaintTracks(p);
    KeepGoingFlag() = 1;
    return nullptr;
  }
  for (int i = 0; i < channels; ++i) setBitFields(ProjectChannel(p, i), rq->newBits);
  ++p->pi_Changes;
  RescaleViewForBitChange(p, rq->oldBits, rq->newBits);
  PaintTracks(p);
  ToolUpdateTitle(p);
  return p;
}

}  // namespace

ProjektInfo* ConvertProjectSampleFormat(ProjektInfo* p, SampleFormatRequest* rq, int showWindow) {
  if (!p || !rq || p->pi_Kind != kProjektKindWave || !ProjectChannel(p, 0)) return nullptr;
  if (rq->newBytes == rq->oldBytes) return convertInPlace(p, rq);

  SampleInfo* first = ProjectChannel(p, 0);
  char name[kPathBytes] = "", folder[kPathBytes] = "";
  auto& cancel = processingCancelState();
  cancel.noWarning = 1;  // the source stays untouched: a plain question
  struct Reset {
    ~Reset() { processingCancelState().noWarning = 0; }
  } reset;
  if (!ChooseConvertedProjectFile(p, rq, name, folder)) return nullptr;
  char fileName[kPathBytes];
  std::snprintf(fileName, sizeof fileName, "%s", name);
  if (first->si_Flags & 1)
    SetExtRAP(name, 1);
  else
    SetExtHDP(name, 1);
  NewProjektParams np;
  np.np_Length = p->pi_Length;
  np.np_Bits = rq->newBits;
  np.np_FileKind = rq->newBits == 32 ? 3 : 1;
  np.np_SampleFlags =
      (first->si_Flags & 0x3FF0) | ((first->si_Flags & 1) ? kStorageRam : kStorageNewFile);
  np.np_Tracks = ProjectChannelCount(p);
  np.np_Kind = p->pi_Kind;
  np.np_SampleRate = p->pi_SampleRate;
  np.np_Tempo = 120.0;
  np.np_TicksPerQuarter = 384;
  // The window of the new project is the document layer's; the request
  // carries no window state here.
  (void)showWindow;
  np.np_Name = name;
  np.np_Folder = folder;
  std::snprintf(np.np_SourceName, sizeof np.np_SourceName, "%s", fileName);
  ProjektInfo* q = NewProjectFromRequest(&np);
  if (!q) {
    MsgCannotOpenNewWaveProject();
    return nullptr;
  }
  q->pi_Displays = p->pi_Displays;
  q->pi_OptionSet = p->pi_OptionSet;
  q->pi_CurrentDisplay = 0;
  ToolResetView(q);
  q->pi_RangeInfo.ri_Left = q->pi_RangeInfo.ri_Right = 0;
  KeepGoingFlag() = 1;
  const int channels = ProjectChannelCount(p);
  for (int i = 0; i < channels && KeepGoingFlag(); ++i) {
    SampleInfo* s = ProjectChannel(p, i);
    SampleInfo* d = ProjectChannel(q, i);
    if (!s || !d) continue;
    ConvertChannelRange(s, d, 0, 0, s->si_Size, rq, i, channels);
    for (int k = 0; k < 3; ++k) d->si_Displays[k] = s->si_Displays[k];
  }
  q->pi_SampleRate = p->pi_SampleRate;
  CopyRangeEntriesInRange(p, q, 0, p->pi_Length);
  CopyCursorEntriesInRange(p, q, 0, p->pi_Length, 0, 0, 1.0f);
  q->pi_RangeInfo.ri_Top = p->pi_RangeInfo.ri_Top;
  q->pi_RangeInfo.ri_Bottom = p->pi_RangeInfo.ri_Bottom;
  RescaleViewForBitChange(q, rq->oldBits, rq->newBits);
  if (!KeepGoingFlag()) {
    KeepGoingFlag() = 1;
    CloseAndDeleteTempFiles(q);
    return nullptr;
  }
  // The unsaved changes move to the copy only once it exists.
  q->pi_Changes = p->pi_Changes + 1;
  p->pi_Changes = 0;
  if (q->pi_Flags & 2) {
    q->pi_Changes = 0;
    WriteHeader(q);
  } else {
    WriteHeader(q);
  }
  ToolUpdateTitle(q);
  return q;
}

ProjektInfo* ConvertProjectBits(ProjektInfo* p, int mode, char* fileName, char* folder,
                                int showWindow) {
  SampleInfo* first = ProjectChannel(p, 0);
  if (!first) return nullptr;
  SampleFormatRequest rq;
  rq.newBits = mode ? 32 : 16;
  rq.oldBits = first->si_Bits;
  if (rq.oldBits == rq.newBits) return nullptr;
  rq.newBytes = BitsToSampleBytes(rq.newBits);
  rq.oldBytes = BitsToSampleBytes(rq.oldBits);
  rq.fileName = fileName;
  rq.folder = folder;
  return ConvertProjectSampleFormat(p, &rq, showWindow);
}
