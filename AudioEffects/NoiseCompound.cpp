#include "AudioEffects/NoiseCompound.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "AudioEffects/DehisserFftFilter.h"
#include "AudioEffects/Denoiser.h"
#include "AudioEffects/EffectFactory.h"
#include "AudioEffects/NoiseCompoundDsp.h"
#include "AudioEffects/Vocoder.h"
#include "core/Memory.h"
#include "DSP/SpectrumHelpers.h"

namespace {

constexpr int kFollowingBuffers[] = {10, 13, 30, 52, 53, 45, 46};
constexpr int kCompoundBuffers[] = {10, 13, 30, 52, 53};
constexpr int kClearedBuffers[] = {13, 30, 45, 46};
constexpr int kCurveBuffers[] = {10, 52};
constexpr int kMemTypeCurves = 26;

bool IsMainType(int type) { return type == 350 || type == 201 || type == 362; }

void ClearFloats(IAudioEffect* effect, int id) {
  int size = 0;
  auto* data =
      static_cast<float*>(effect->GetInterfaceBufferData(id, &size, 0, nullptr, nullptr, 0));
  if (data == nullptr) return;
  std::memset(data, 0, static_cast<size_t>(size));
  effect->ReleaseInterfaceBuffer(id);
}

}  // namespace

CCompoundDenoisDehiss* CCompoundDenoisDehiss::Create(int type, const EffectCreateInfo* record) {
  if (!IsNoiseCompoundType(type)) return nullptr;
  return new (std::nothrow) CCompoundDenoisDehiss(type, record);
}

CCompoundDenoisDehiss::CCompoundDenoisDehiss(int type, const EffectCreateInfo* record)
    : CCompoundEffChain(type, 0, 0x30001, record) {
  IAudioEffect* children[3] = {new (std::nothrow) CVirtualDenoiser(this, record),
                               new (std::nothrow) CVirtualDehisser(this, record),
                               new (std::nothrow) CVirtualFFT_Filter(this, record, true)};
  for (IAudioEffect* child : children) {
    if (child == nullptr) continue;
    if (!IsMainType(child->GetType(0))) child->SetOptions(0x80);
    if (ChainAdd(child) < 0) child->Release(true);
  }
  ResetParametersToDefault();
  if (IAudioEffect* dehisser = Dehisser()) {
    dehisser->ApplyPreset(1, 0, 0);
    dehisser->SetStateFlags(EFFECT_WAS_RESETED);
    dehisser->ClearStateFlags(EFFECT_CHANGED);
  }
}

CCompoundDenoisDehiss::~CCompoundDenoisDehiss() = default;

const char* CCompoundDenoisDehiss::GetName() { return GetEffectTypeName(GetType(0), false); }

IAudioEffect* CCompoundDenoisDehiss::Child(int type) {
  CChainReadLock read(this);
  return CAudioEffChain::ChainFindByType(type, 0x40);
}

CVirtualDenoiser* CCompoundDenoisDehiss::Denoiser() {
  return dynamic_cast<CVirtualDenoiser*>(Child(NoiseCompoundDenoiserType(GetType(0))));
}
CVirtualDehisser* CCompoundDenoisDehiss::Dehisser() {
  return dynamic_cast<CVirtualDehisser*>(Child(NoiseCompoundDehisserType(GetType(0))));
}
CVirtualFFT_Filter* CCompoundDenoisDehiss::FftFilter() {
  return dynamic_cast<CVirtualFFT_Filter*>(Child(NoiseCompoundFFTFilterType(GetType(0))));
}
IAudioEffect* CCompoundDenoisDehiss::MainChild() {
  for (IAudioEffect* child :
       {static_cast<IAudioEffect*>(Denoiser()), static_cast<IAudioEffect*>(Dehisser()),
        static_cast<IAudioEffect*>(FftFilter())})
    if (child && IsMainType(child->GetType(0))) return child;
  return nullptr;
}

int CCompoundDenoisDehiss::ParametersChanged(int id) {
  if (!adapter_) return 0;
  if (id == 44) RequestChange(2);
  if (id == 15) RequestChange(4);
  return 1;
}

bool CCompoundDenoisDehiss::IsActive() {
  if (!CCompoundEffChain::IsActive()) return false;
  for (IAudioEffect* child :
       {static_cast<IAudioEffect*>(Denoiser()), static_cast<IAudioEffect*>(Dehisser()),
        static_cast<IAudioEffect*>(FftFilter())})
    if (child && child->IsPowerOn(0)) return true;
  return false;
}

void CCompoundDenoisDehiss::ResetBuffers() {
  if (adapter_) adapter_->GetEngine()->ResetAnalysis(0);
}

// ---- DSP lifecycle ----

int CCompoundDenoisDehiss::AllocateDsp() {
  if (adapter_) adapter_->RestartEngines();
  return 0;
}

int CCompoundDenoisDehiss::FreeDsp() {
  if (adapter_) adapter_->Stop(false);
  return 0;
}

int CCompoundDenoisDehiss::ShutdownDsp() {
  if (!adapter_) return -4;
  adapter_->Stop(false);
  return 0;
}

int CCompoundDenoisDehiss::ResetDsp() {
  const unsigned state = state_.load();
  if ((state & (1u << 18)) && !(state & (1u << 30)))
    return ApplyParameterChanges(0, 512, 4) >= 0 ? 9 : 0;
  return 0;
}

int CCompoundDenoisDehiss::InitializeDsp() {
  return ApplyParameterChanges(0, static_cast<int>(0x80000000u), 1) < 0 ? -4 : 9;
}

int CCompoundDenoisDehiss::CreateDsp() {
  if (adapter_) return 0;
  adapter_.reset(new (std::nothrow) NoiseCompoundDsp(NoiseCompoundDsp::kCompoundMode));
  if (!adapter_) return -4;
  {
    CChainReadLock read(this);
    adapter_->Register("Compound", this);
    adapter_->Register("Denoiser", Denoiser());
    adapter_->Register("Dehisser", Dehisser());
    adapter_->Register("FFTFilter", FftFilter());
    adapter_->Register("ACCESS", MainChild());
  }
  ParametersChanged(-1);
  if (DspObject* engine = adapter_->GetEngine()) {
    engine->recordValues[0] = 7;
    IAudioEffect* denoiser = Denoiser();
    IAudioEffect* source =
        denoiser && denoiser->GetType(0) == 350 ? denoiser : static_cast<IAudioEffect*>(Dehisser());
    engine->recordValues[1] = source ? source->GetType(0) : 0;
    engine->Reconfigure(GetQualityMode());
  }
  return 0;
}

bool CCompoundDenoisDehiss::EnsureDsp() {
  if (adapter_) {
    ParametersChanged(-1);
    return true;
  }
  return GetState() == static_cast<int>(EFFECT_OPENED) && CreateDsp() == 0;
}

int CCompoundDenoisDehiss::GetLatencyHook(AudioLatencyResult* info) {
  const int latency =
      GetSpectralLatency(GetQualityMode(), adapter_ ? adapter_->GetFftSize() : 2048);
  if (info) info->latency = latency;
  return latency;
}

int CCompoundDenoisDehiss::Process(void* buffer, unsigned bytes, AudioRatioRecord*,
                                   AudioChannelBuffers* channels) {
  const int check = CheckProcessArguments(buffer, bytes, channels);
  if (check < 0) return check;
  if (format_.modeBits & 0xD0) {
    const int filled = FillInput(buffer, static_cast<int>(bytes), channels);
    if (filled < 0) return filled;
  }
  return ProcessFloat(buffer, static_cast<int>(bytes), channels);
}

int CCompoundDenoisDehiss::ProcessFloat(void* buffer, int bytes, AudioChannelBuffers* channels) {
  const int check = CheckProcessArguments(buffer, static_cast<unsigned>(bytes), channels);
  if (check < 0) return check;
  int formatBits = 0;
  GetProperty(11, &formatBits);
  if (formatBits == 0) return -2;
  if (!adapter_ && CreateDsp() < 0) return -2;
  return adapter_->Process(buffer, static_cast<unsigned>(bytes), this, formatBits,
                           (formatBits & 2) == 0, -999, channels) == 1
             ? 0
             : -2;
}

// ---- Editing ----

int CCompoundDenoisDehiss::BeginDenoiserEditing() {
  if (!Denoiser() || !EnsureDsp()) return -2;
  adapter_->GetEngine()->owner = this;
  adapter_->BeginEditing(NoiseEditor::Denoiser);
  return 0;
}
int CCompoundDenoisDehiss::EndDenoiserEditing() {
  if (!Denoiser() || !adapter_) return -2;
  adapter_->EndEditing(NoiseEditor::Denoiser);
  return 0;
}
int CCompoundDenoisDehiss::BeginDehisserEditing() {
  if (!Dehisser() || !EnsureDsp()) return -2;
  adapter_->GetEngine()->owner = this;
  adapter_->BeginEditing(NoiseEditor::Dehisser);
  return 0;
}
int CCompoundDenoisDehiss::EndDehisserEditing() {
  if (!Dehisser() || !adapter_) return -2;
  adapter_->EndEditing(NoiseEditor::Dehisser);
  return 0;
}
int CCompoundDenoisDehiss::ShowDenoiserEditor(void* context) {
  if (!Denoiser() || !adapter_) return -2;
  return adapter_->ShowEditor(NoiseEditor::Denoiser, context) == 1 ? 2 : 3;
}
int CCompoundDenoisDehiss::ShowDehisserEditor(void* context) {
  if (!Dehisser() || !adapter_) return -2;
  return adapter_->ShowEditor(NoiseEditor::Dehisser, context) == 1 ? 2 : 3;
}
int CCompoundDenoisDehiss::ShowFftFilterEditor(void* context) {
  if (!FftFilter() || !adapter_) return -2;
  const int answer = adapter_->ShowEditor(NoiseEditor::FftFilter, context);
  return answer == -1 ? 1 : answer == 1 ? 2 : 3;
}

int CCompoundDenoisDehiss::GetQualityMode() {
  IAudioEffect* dehisser = Dehisser();
  return dehisser ? static_cast<int>(dehisser->GetParameterValue(15, nullptr, 0, 0)) : 11;
}

void CCompoundDenoisDehiss::SetQualityMode(int mode, bool notify) {
  if (IAudioEffect* dehisser = Dehisser())
    dehisser->SetParameterValue(15, static_cast<float>(mode), notify, true, 0, 0);
}

// ---- FFT size ----

void CCompoundDenoisDehiss::ResizeBuffers(IAudioEffect* effect, const int* ids, int count,
                                          int deltaFloats) {
  if (effect == nullptr || deltaFloats == 0) return;
  for (int i = 0; i < count; ++i) effect->GrowInterfaceBuffer(ids[i], deltaFloats * 4);
}

int CCompoundDenoisDehiss::SwitchFftSize(int updateBits, bool force) {
  if (updateBits == 0 || !adapter_) return -2;
  DspObject* engine = adapter_->GetEngine();
  if (engine == nullptr) return -2;
  CVirtualDenoiser* denoiser = Denoiser();
  const int mode = denoiser ? static_cast<int>(denoiser->GetParameterValue(31, nullptr, 0, 0)) : 0;
  const int target = std::fabs(mode - 1.0) <= 1e-6 ? 4096 : 2048;
  const int current = engine->fftSize;
  if (target == current && !(updateBits & 4)) return 0;
  adapter_->Stop(true);
  adapter_->SetFftSize(target, mode);
  adapter_->Start();
  engine->Reconfigure(GetQualityMode());
  engine->RefreshDisplay();
  IAudioEffect* main = MainChild();
  if (target != current && main) {
    // The curves of the denoiser and the FFT filter keep their shape on the
    // new grid: read as (frequency, gain) points at rate 1000, filled flat
    // and interpolated back.
    const bool carry = force && main != static_cast<IAudioEffect*>(Dehisser());
    struct Saved {
      double* x = nullptr;
      double* v = nullptr;
      int points = 0;
    } saved[2];
    const int oldHalf = current / 2;
    if (carry)
      for (int c = 0; c < 2; ++c) {
        int size = 0;
        auto* data = static_cast<const float*>(
            main->GetInterfaceBufferData(kCurveBuffers[c], &size, 0, nullptr, nullptr, 0));
        if (data == nullptr) continue;
        const int n = std::min(size / 4, oldHalf);
        const unsigned bytes = static_cast<unsigned>(current) * 8u;
        saved[c].x = static_cast<double*>(MyGlobalAllocMemPtr(bytes / 2, kMemTypeCurves, 0));
        saved[c].v = static_cast<double*>(MyGlobalAllocMemPtr(bytes / 2, kMemTypeCurves, 0));
        if (saved[c].x && saved[c].v) {
          for (int i = 0; i < n; ++i) {
            saved[c].x[i] = i * 1000.0 / current;
            saved[c].v[i] = data[i];
          }
          saved[c].points = n;
        }
        main->ReleaseInterfaceBuffer(kCurveBuffers[c]);
      }
    ResizeBuffers(main, kFollowingBuffers, 7, target - current);
    for (int c = 0; c < 2; ++c) {
      if (saved[c].points > 0) {
        int size = 0;
        auto* data = static_cast<float*>(
            main->GetInterfaceBufferData(kCurveBuffers[c], &size, 0, nullptr, nullptr, 0));
        if (data) {
          const int n = std::min(size / 4, target / 2);
          for (int i = 0; i < n; ++i) data[i] = 1.0f;
          InterpolateGainCurve(data, n, saved[c].x, saved[c].v, saved[c].points, 1000);
          main->ReleaseInterfaceBuffer(kCurveBuffers[c]);
        }
      }
      const unsigned half = static_cast<unsigned>(current) * 4u;
      if (saved[c].x) MyGlobalFreeMemPtr(saved[c].x, half, kMemTypeCurves);
      if (saved[c].v) MyGlobalFreeMemPtr(saved[c].v, half, kMemTypeCurves);
    }
    for (int id : kClearedBuffers) ClearFloats(main, id);
  }
  if (denoiser && main == static_cast<IAudioEffect*>(denoiser)) denoiser->ReloadNoisePrint();
  return 0;
}

int CCompoundDenoisDehiss::RestartWithSize() {
  const int size = adapter_->GetFftSize();
  adapter_->Stop(true);
  // The compound's own buffers of these ids follow the size.
  for (int id : kCompoundBuffers) {
    const int now = GetInterfaceBufferSize(id);
    if (now >= 0) GrowInterfaceBuffer(id, size * 4 - now);
  }
  adapter_->SetFftSize(size, adapter_->fftMode);
  adapter_->Start();
  adapter_->GetEngine()->Reconfigure(GetQualityMode());
  adapter_->GetEngine()->RefreshDisplay();
  return 0;
}

// ---- Changes ----

int CCompoundDenoisDehiss::ApplyParameterChanges(int changeMask, int updateBits, int state) {
  const unsigned c = static_cast<unsigned>(changeMask);
  unsigned d = static_cast<unsigned>(updateBits);
  const bool realtime = host_ && host_->IsDriverThread(format_.threadKind);
  bool restart = (state & 2) || (state & 1) || !realtime;
  bool all = false, touched = false, editing = false, refresh = false;
  DspObject* engine = adapter_ ? adapter_->GetEngine() : nullptr;
  if (c & 0x8038) {
    all = restart || (c & 0x38);
    touched = true;
  }
  if (d & 0x40000000u) d |= 0x80000000u | 8u;
  const bool full = (d & 0x80000000u) != 0;
  if (full) {
    int formatBits = 0;
    GetProperty(11, &formatBits);
    if (restart && engine && formatBits) engine->mono = !(formatBits & 2);
    all = true;
    touched = true;
  }
  if (d & 0x100) {
    touched = true;
    all |= restart;
    editing = restart;
  }
  if (d & 0x200) {
    touched = true;
    all |= restart;
    refresh = restart;
  }
  if (d & 6) {
    touched = true;
    all |= restart;
  } else {
    restart = false;
  }
  int result = 0;
  CVirtualDenoiser* denoiser = Denoiser();
  if (d & 1) {
    if (!engine) return -2;
    engine->ResetAnalysis(0);
  }
  if ((d & 8) && !full && denoiser) denoiser->ReloadNoisePrint();
  if ((d & 0x30) && !engine) return -2;
  bool ran = false;
  int way = 0;
  if (all && adapter_) {
    ran = true;
    if (full || (c & 0x8038)) {
      way = 1;
      adapter_->RestartEngines();
      if (denoiser && denoiser->GetType(0) == 350)
        adapter_->fftMode = static_cast<int>(denoiser->GetParameterValue(31, nullptr, 0, 0));
      if ((switches_.load() & 512) && (c & 0x18)) ++engine->playbackReloads;
      RestartWithSize();
      if (denoiser) {
        if (!denoiser->IsPrintLoaded()) denoiser->RefreshNoisePrintList(0);
        if ((d & 8) || denoiser->RateMismatch()) denoiser->ReloadNoisePrint();
      }
      ++engine->settingsTaken;
      if (denoiser) denoiser->ClearRateMismatch();
      result = 9;
    } else if (restart) {
      way = 2;
      SwitchFftSize(static_cast<int>(d), true);
      adapter_->RestartEngines();
      result = 9;
      if (state_.load() & EFFECT_LOCAL_PLAYING) SetStateFlags(1u << 21);
    } else if (refresh) {
      way = 3;
      if (engine) {
        engine->Reconfigure(GetQualityMode());
        result = 9;
      }
      adapter_->RestartEngines();
    } else if (editing) {
      way = 4;
      adapter_->RestartEngines();
    }
    if ((way == 1 || way == 4) && editing && (state_.load() & EFFECT_LOCAL_PLAYING))
      SetStateFlags(1u << 21);
  }
  if (result < 0) return result;
  if (ran) NotifyEditorRefresh();
  if (state & 2) {
    if (d == 8 || restart) return 11;
    const int queued = QueuePendingChanges(changeMask, static_cast<int>(d));
    if ((way == 1 || way == 3 || way == 4) && (state_.load() & EFFECT_LOCAL_PLAYING))
      SetStateFlags(1u << 21);
    return queued;
  }
  if ((state & 4) && touched) return 5;
  return result;
}

int CCompoundDenoisDehiss::OnChangeApplied(int a, int b) {
  const int result = ApplyParameterChanges(a, b, 0);
  return result == 5 ? 0 : result;
}

// ---- Copies ----

IAudioEffect* CCompoundDenoisDehiss::Duplicate(unsigned flags) {
  IAudioEffect* dup = CCompoundEffChain::Duplicate(flags);
  auto* copy = dynamic_cast<CCompoundDenoisDehiss*>(dup);
  if (copy == nullptr || copy == this) return dup;
  IAudioEffect* mine[3] = {Denoiser(), Dehisser(), FftFilter()};
  IAudioEffect* theirs[3] = {copy->Denoiser(), copy->Dehisser(), copy->FftFilter()};
  for (int k = 0; k < 3; ++k) {
    IAudioEffect* from = mine[k];
    IAudioEffect* to = theirs[k];
    if (from == nullptr || to == nullptr) continue;
    const int count = from->GetParameterCount(0, 0);
    for (int i = 0; i < count; ++i)
      to->SetParameterValueByIndex(i, from->GetParameterValueByIndex(i, nullptr, 0, 0), false,
                                   false, 0, 0);
    if (from->GetStateFlags() & 0x2000) to->SetStateFlags(0x2000);
    from->CopyInterfaceBuffersTo(to, 0);
    if (k == 0) {
      auto* source = static_cast<CVirtualDenoiser*>(from);
      auto* target = static_cast<CVirtualDenoiser*>(to);
      char name[260] = {};
      source->ExecuteCommand(2, name);
      target->ExecuteCommand(1, name);
      if (source->IsPrintLoaded() && adapter_) {
        copy->EnsureDsp();
        if (source->DialogObject() && target->DialogObject()) {
          target->DialogObject()->printList = source->DialogObject()->printList;
          target->SetPrintLoaded(true);
        }
      }
    }
    to->ClearOptions(~0u);
    to->SetOptions(from->GetOptions());
    to->SetSwitches(from->GetSwitches(), true);
  }
  return dup;
}

// ---- State blob ----

int* CCompoundDenoisDehiss::GetStateBlock(unsigned* count) {
  if (count == nullptr) return nullptr;
  IAudioEffect* children[3] = {Denoiser(), Dehisser(), FftFilter()};
  const int* blocks[4] = {};
  unsigned lengths[4] = {};
  for (int k = 0; k < 3; ++k)
    if (children[k]) blocks[k] = children[k]->GetStateBlock(&lengths[k]);
  blocks[3] = CAudioEffect::GetStateBlock(&lengths[3]);
  bool complete = true;
  for (const int* b : blocks) complete = complete && b != nullptr;
  int* out = nullptr;
  if (complete) {
    std::vector<int> own(blocks[3], blocks[3] + lengths[3]);
    CAudioEffect::FreeStateBlock();
    uint64_t sum = 0;
    for (unsigned l : lengths) sum += l;
    const uint64_t total = 5 + 4 + sum;
    out = total <= 0x7FFFFFFF ? new (std::nothrow) int[total]() : nullptr;
    if (out) {
      out[0] = static_cast<int>(total);
      out[1] = GetType(0);
      out[2] = switches_.load();
      out[3] = 4;
      out[4] = static_cast<int>(sum + 4);
      uint64_t at = 5;
      for (int k = 0; k < 4; ++k) {
        const int* block = k == 3 ? own.data() : blocks[k];
        if (at + 1 + lengths[k] > total) break;
        out[at] = k;
        std::memcpy(&out[at + 1], block, sizeof(int) * lengths[k]);
        at += 1 + lengths[k];
      }
      stateBlock_ = out;
      *count = static_cast<unsigned>(total);
    }
  } else {
    CAudioEffect::FreeStateBlock();
    *count = 5;
  }
  for (int k = 0; k < 3; ++k)
    if (children[k] && blocks[k]) children[k]->FreeStateBlock();
  return out;
}

int CCompoundDenoisDehiss::SetStateBlock(const unsigned* block) {
  if (block == nullptr) return -3;
  // The framework hands over a block whose first word is its length.
  return LoadState(block, block[0]);
}

int CCompoundDenoisDehiss::LoadState(const unsigned* block, size_t words) {
  if (block == nullptr) return -3;
  if (words < 5) return -2;
  const unsigned n = block[0];
  if (n <= 3 || n > words) return -2;
  if (static_cast<int>(block[1]) != GetType(0) || block[3] != 4) return -2;
  // Every block must lie inside the count before anything is loaded.
  size_t at = 6;
  for (int k = 0; k < 4; ++k) {
    if (at >= n) return -2;
    const unsigned length = block[at];
    if (length < 1 || at + length > n) return -2;
    at += length + 1;
  }
  IAudioEffect* children[3] = {Denoiser(), Dehisser(), FftFilter()};
  SetSwitches(static_cast<int>(block[2]), true);
  at = 6;
  int result = 0;
  for (int k = 0; k < 4 && result == 0; ++k) {
    const unsigned* own = &block[at];
    if (k < 3)
      result = children[k] ? children[k]->SetStateBlock(own) : 0;
    else
      result = CAudioEffect::SetStateBlock(own);
    at += own[0] + 1;
  }
  return result;
}
