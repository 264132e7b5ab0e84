// Parameters, state blocks and interface buffers of CAudioEffect.
#include <cmath>
#include <cstring>
#include <new>

#include "AudioEffects/AudioEffect.h"

namespace {
constexpr int kDisplayDataBuffer = 48;
constexpr double kNormalizedFull = 2147483648.0;
bool IsReservedId(int id) {
  return id >= kFirstReservedParameterId && id <= kLastReservedParameterId;
}
}  // namespace

int CAudioEffect::FindParameterIndex(int id) const {
  for (int i = 0; i < parameterCount_; ++i)
    if (parameters_[i]->GetId() == id) return i;
  return -1;
}

int CAudioEffect::AddParameter(int id, const char* name, float min, float max, float def,
                               unsigned flags) {
  if (IsReservedId(id)) return -17;
  if (max < min || def < min || def > max) return -16;
  if ((id == 50 || id == 51) && FindParameterIndex(id) >= 0) return -17;
  auto* parameter = new (std::nothrow) CAudioParameterFloat(type_, id, name, min, max, def, flags);
  auto** array = new (std::nothrow) CAudioParameterFloat*[parameterCount_ + 1];
  if (!parameter || !array || parameterCount_ == INT16_MAX) {
    delete parameter;
    delete[] array;
    return -2;
  }
  for (int i = 0; i < parameterCount_; ++i) array[i] = parameters_[i];
  array[parameterCount_] = parameter;
  delete[] parameters_;
  parameters_ = array;
  ++parameterCount_;
  return 0;
}

int CAudioEffect::RemoveParameter(int id) {
  if (IsReservedId(id)) return -17;
  const int index = FindParameterIndex(id);
  if (index < 0 || !(parameters_[index]->GetFlags() & 0x20)) return -2;
  delete parameters_[index];
  for (int i = index; i + 1 < parameterCount_; ++i) parameters_[i] = parameters_[i + 1];
  --parameterCount_;
  return 0;
}

int CAudioEffect::GetParameterId(int index) {
  if (parameterCount_ == 0) return 0;
  return index >= 0 && index < parameterCount_ ? parameters_[index]->GetId() : -1;
}

const char* CAudioEffect::GetParameterName(int id, int, int) {
  return GetParameterNameByIndex(FindParameterIndex(id));
}

const char* CAudioEffect::GetParameterNameByIndex(int index, int, int) {
  if (parameterCount_ == 0) return nullptr;
  return index >= 0 && index < parameterCount_ ? parameters_[index]->GetName() : "";
}

bool CAudioEffect::GetParameterRange(int id, float* min, float* max, float* def, int, int) {
  return GetParameterRangeByIndex(FindParameterIndex(id), min, max, def);
}

bool CAudioEffect::GetParameterRangeByIndex(int index, float* min, float* max, float* def, int,
                                            int) {
  if (index < 0 || index >= parameterCount_) return false;
  return parameters_[index]->GetRange(min, max, def);
}

bool CAudioEffect::SetParameterRange(int id, float min, float max, float def) {
  return SetParameterRangeByIndex(FindParameterIndex(id), min, max, def);
}

bool CAudioEffect::SetParameterRangeByIndex(int index, float min, float max, float def) {
  if (index < 0 || index >= parameterCount_) return false;
  return parameters_[index]->SetRange(min, max, def);
}

bool CAudioEffect::TestParameterFlagsById(int id, int bits) {
  return TestParameterFlags(FindParameterIndex(id), bits);
}

bool CAudioEffect::TestParameterFlags(int index, int bits) {
  if (index < 0 || index >= parameterCount_) return false;
  return (parameters_[index]->GetFlags() & static_cast<unsigned>(bits)) ==
         static_cast<unsigned>(bits);
}

float CAudioEffect::GetParameterValue(int id, AutomationRequest* query, int, int) {
  const int index = FindParameterIndex(id);
  return index < 0 ? 0.0f : GetParameterValueByIndex(index, query);
}

float CAudioEffect::GetParameterValueByIndex(int index, AutomationRequest*, int, int) {
  if (index < 0 || index >= parameterCount_) return 0.0f;
  // Automation curves are answered by the chains' automation module.
  CAudioParameterFloat* parameter = parameters_[index];
  const float value = parameter->GetValue();
  const int id = parameter->GetId();
  if ((mixFlag_.load() || peakHoldFlag_.load()) && value > 0.0f && id >= 16642 && id <= 16647)
    parameter->DecayFrom(value);
  return value;
}

float CAudioEffect::GetAutomatedValue(AutomationRequest*) { return 0.0f; }

void CAudioEffect::SetParameterValue(int id, float value, bool notify, bool clamp, int, int) {
  const int index = FindParameterIndex(id);
  if (index >= 0) SetParameterValueByIndex(index, value, notify, clamp);
}

void CAudioEffect::SetParameterValueByIndex(int index, float value, bool notify, bool clamp, int,
                                            int) {
  if (parameterCount_ == 0) return;
  if (index >= 0 && index < parameterCount_) {
    CAudioParameterFloat* parameter = parameters_[index];
    if (parameter->GetValue() != value) {
      const int id = parameter->GetId();
      OnParameterChanging(id, value);
      parameter->SetValue(value, clamp);
      if (notify && (IsPowerOn(0) || (parameter->GetFlags() & 0x4))) {
        if (IsReservedId(id))
          RecomputeReservedFlags();
        else
          ParametersChanged(id);
      }
    }
  }
  ClearStateFlags(EFFECT_DEFAULT);
  SetStateFlags(EFFECT_CHANGED);
}

void CAudioEffect::RecomputeReservedFlags() {
  auto value = [this](int id, float* out) {
    const int index = FindParameterIndex(id);
    if (index < 0) return false;
    *out = parameters_[index]->GetValue();
    return true;
  };
  float v = 0.0f;
  bool mix = (value(16385, &v) && v != 1.0f) || (value(16386, &v) && v == 1.0f);
  for (int id = 16642; id <= 16645; ++id) mix = mix || (value(id, &v) && v >= 0.0f);
  const bool hold = (value(16646, &v) && v >= 0.0f) || (value(16647, &v) && v >= 0.0f);
  mixFlag_.store(mix);
  peakHoldFlag_.store(hold);
}

int CAudioEffect::GetParameterAutomationLane(int id) {
  const int index = FindParameterIndex(id);
  return index < 0 ? 0 : parameters_[index]->GetParamAutomationLane();
}

void CAudioEffect::SetParameterAutomationLane(int id, int lane) {
  const int index = FindParameterIndex(id);
  if (index >= 0) parameters_[index]->SetParamAutomationLane(lane);
}

uint32_t CAudioEffect::GetNormalizedValue(int index) {
  float min = 0, max = 0;
  if (!GetParameterRangeByIndex(index, &min, &max, nullptr) || !(max > min)) return 0;
  float value = parameters_[index]->GetValue();
  value = value < min ? min : value > max ? max : value;
  return static_cast<uint32_t>(
      std::llround((value - min) / (static_cast<double>(max) - min) * kNormalizedFull));
}

void CAudioEffect::SetNormalizedValue(int index, uint32_t n) {
  float min = 0, max = 0;
  if (!GetParameterRangeByIndex(index, &min, &max, nullptr)) return;
  const double v = n > 2147483648u ? kNormalizedFull : n;
  SetParameterValueByIndex(
      index, static_cast<float>(min + (static_cast<double>(max) - min) * v / kNormalizedFull), true,
      false);
}

int* CAudioEffect::GetStateBlock(unsigned* count) {
  if (count == nullptr) return nullptr;
  unsigned extraSize = 0;
  const void* extra = GetExtraState(&extraSize);
  const unsigned c = static_cast<unsigned>(parameterCount_);
  unsigned n = 5 + 2 * c;
  if (extra && extraSize) n += 1 + (extraSize + 3) / 4;
  FreeStateBlock();
  stateBlock_ = new (std::nothrow) int[n]();
  if (stateBlock_ == nullptr) return nullptr;
  stateBlock_[0] = static_cast<int>(n);
  stateBlock_[1] = type_;
  stateBlock_[2] = switches_.load();
  stateBlock_[3] = static_cast<int>(c);
  stateBlock_[4] = static_cast<int>(2 * c);
  for (unsigned i = 0; i < c; ++i) {
    stateBlock_[5 + 2 * i] = static_cast<int>(i);
    stateBlock_[6 + 2 * i] = static_cast<int>(GetNormalizedValue(static_cast<int>(i)));
  }
  if (extra && extraSize) {
    stateBlock_[5 + 2 * c] = static_cast<int>(extraSize);
    std::memcpy(&stateBlock_[6 + 2 * c], extra, extraSize);
  }
  *count = n;
  return stateBlock_;
}

void CAudioEffect::FreeStateBlock() {
  delete[] stateBlock_;
  stateBlock_ = nullptr;
}

int CAudioEffect::SetStateBlock(const unsigned* block) {
  if (block == nullptr) return -3;
  if (block[0] < 5) return -2;
  const unsigned n = block[0], c = static_cast<unsigned>(parameterCount_);
  const bool match = block[3] == c && static_cast<int>(block[1]) == type_ && n >= block[4] + 5;
  if (!match) return 0;  // another effect's block changes nothing
  SetSwitches(static_cast<int>(block[2]), true);
  for (unsigned k = 0; k < c; ++k) {
    const unsigned at = 5 + 2 * k;
    if (at + 1 >= n) return -2;
    if (block[at] != k) return -2;
    SetNormalizedValue(static_cast<int>(k), block[at + 1]);
  }
  const unsigned sizeAt = 5 + 2 * c;
  if (sizeAt < n && block[sizeAt] != 0) {
    const unsigned size = block[sizeAt];
    if (sizeAt + 1 + (size + 3) / 4 > n) return -2;
    return SetExtraState(&block[sizeAt + 1], size);
  }
  return 0;
}

// ---- Interface buffers ----

int CAudioEffect::AddInterfaceBuffer(int id, CAudioParameterBuffer* buffer) {
  if (interfaceBuffers_ == nullptr)
    interfaceBuffers_ =
        new (std::nothrow) CMRList<CAudioParameterBuffer>(kInterfaceBufferListSwitches, host_);
  if (interfaceBuffers_ == nullptr || buffer == nullptr) {
    delete buffer;
    return -2;
  }
  if (CAudioParameterBuffer* existing = GetInterfaceBuffer(id)) {
    existing->Unlock();
    delete buffer;
    return 9;
  }
  if (!interfaceBuffers_->AddTail(buffer)) {
    delete buffer;
    return -2;
  }
  return 0;
}

int CAudioEffect::AddFloatInterfaceBuffer(int id, const char* name, int count, const float* data) {
  auto* buffer =
      new (std::nothrow) CAudioParameterFloatBuffer(type_, id, name, count, data, data ? count : 0);
  return buffer ? AddInterfaceBuffer(id, buffer) : -2;
}

int CAudioEffect::AddByteInterfaceBuffer(int id, const char* name, int count, const void* data) {
  auto* buffer =
      new (std::nothrow) CAudioParameterByteBuffer(type_, id, name, count, data, data ? count : 0);
  return buffer ? AddInterfaceBuffer(id, buffer) : -2;
}

CAudioParameterBuffer* CAudioEffect::GetInterfaceBuffer(int idOrCmd) {
  if (interfaceBuffers_ == nullptr) return nullptr;
  CAudioParameterBuffer* found = nullptr;
  switch (idOrCmd) {
    case -10:
      found = interfaceBuffers_->GetFirst();
      break;
    case -9:
      found = interfaceBuffers_->GetNext();
      break;
    case -8:
      found = interfaceBuffers_->GetCurrent();
      break;
    default:
      interfaceBuffers_->LockReader();
      for (CAudioParameterBuffer* b = interfaceBuffers_->GetFirst(); b;
           b = interfaceBuffers_->GetNext())
        if (b->GetId() == idOrCmd) {
          found = b;
          break;
        }
      interfaceBuffers_->UnlockReader();
  }
  if (found) found->Lock();
  return found;
}

int CAudioEffect::PurgeInterfaceBuffers(bool force) {
  if (interfaceBuffers_ == nullptr) return 0;
  return interfaceBuffers_->PurgeDeferred([](CAudioParameterBuffer* b) { delete b; }, force);
}

int CAudioEffect::ReleaseInterfaceBuffer(int idOrCmd) {
  CAudioParameterBuffer* buffer = GetInterfaceBuffer(idOrCmd);
  if (buffer == nullptr) return -2;
  buffer->Unlock();
  buffer->Unlock();
  return 0;
}

int CAudioEffect::ClearInterfaceBuffers() {
  if (interfaceBuffers_ == nullptr) return 0;
  interfaceBuffers_->LockReader();
  for (CAudioParameterBuffer* b = interfaceBuffers_->GetFirst(); b;
       b = interfaceBuffers_->GetNext())
    b->ClearData();
  interfaceBuffers_->UnlockReader();
  return 0;
}

void CAudioEffect::LockInterfaceBuffers() {
  if (interfaceBuffers_) interfaceBuffers_->LockReader();
}

void CAudioEffect::UnlockInterfaceBuffers() {
  if (interfaceBuffers_) interfaceBuffers_->UnlockReader();
}

int CAudioEffect::GetInterfaceBufferSize(int id) {
  CAudioParameterBuffer* b = GetInterfaceBuffer(id);
  if (!b) return -1;
  const int size = b->GetSize();
  b->Unlock();
  return size;
}

int CAudioEffect::GetInterfaceBufferCount(int id) {
  CAudioParameterBuffer* b = GetInterfaceBuffer(id);
  if (!b) return -1;
  const int count = b->GetCount();
  b->Unlock();
  return count;
}

int CAudioEffect::GrowInterfaceBuffer(int id, int bytes) {
  CAudioParameterBuffer* b = GetInterfaceBuffer(id);
  if (!b) return -1;
  const int size = b->Resize(bytes);
  b->Unlock();
  return size;
}

int CAudioEffect::SetInterfaceBufferText(const char* text, int id, int which) {
  CAudioParameterBuffer* b = GetInterfaceBuffer(id);
  if (!b) return -2;
  int result = -2;
  if (b->GetType() == CAudioParameterBuffer::kByteType && text)
    result =
        b->SetData(text, static_cast<int>(std::strlen(text) + 1), 0, 1, true, nullptr, 0, which);
  b->Unlock();
  return result;
}

void CAudioEffect::GetInterfaceBufferText(char* dst, int id, int size) {
  if (!dst || size <= 0) return;
  CAudioParameterBuffer* b = GetInterfaceBuffer(id);
  if (!b) return;
  if (b->GetType() == CAudioParameterBuffer::kByteType) b->ReadData(dst, size);
  b->Unlock();
}

void* CAudioEffect::GetInterfaceBufferData(int idOrCmd, int* size, int wantBytes, int* id,
                                           char* name, int nameSize) {
  if (size) *size = -1;
  if (id) *id = -1;
  if (name && nameSize > 0) name[0] = '\0';
  CAudioParameterBuffer* b = GetInterfaceBuffer(idOrCmd);
  if (!b) return nullptr;
  if (size) *size = 0;
  if (id) *id = b->GetId();
  if (name && nameSize > 0) {
    std::strncpy(name, b->GetName(), static_cast<size_t>(nameSize) - 1);
    name[nameSize - 1] = '\0';
  }
  if (wantBytes > b->GetSize()) return nullptr;  // stays locked for the caller
  void* data =
      b->GetData(wantBytes > 0 && b->GetElementSize() > 0 ? wantBytes / b->GetElementSize() : 0);
  if (size) *size = b->GetSize();
  return data;
}

int CAudioEffect::WriteInterfaceBuffer(int id, const void* data, unsigned bytes, bool resize, int) {
  CAudioParameterBuffer* b = GetInterfaceBuffer(id);
  if (!b) return bytes > 0 ? -2 : 0;
  const int copied = b->SetData(data, static_cast<int>(bytes), 0, 1, resize);
  b->Unlock();
  return copied == static_cast<int>(bytes) ? 0 : -2;
}

bool CAudioEffect::TestInterfaceBufferFlags(int id, int bits) {
  CAudioParameterBuffer* b = GetInterfaceBuffer(id);
  if (!b) return false;
  const bool all = (b->GetFlags() & static_cast<unsigned>(bits)) == static_cast<unsigned>(bits);
  b->Unlock();
  return all;
}

bool CAudioEffect::InterfaceBufferHasSignal(int id) {
  CAudioParameterBuffer* b = GetInterfaceBuffer(id);
  if (!b) return false;
  bool signal = false;
  if (b->GetType() == CAudioParameterBuffer::kFloatType) {
    const auto* data = static_cast<const float*>(b->GetData(0));
    for (int i = 0; data && i < b->GetCount() && !signal; ++i) signal = std::fabs(data[i]) >= 1e-6f;
  }
  b->Unlock();
  return signal;
}

void* CAudioEffect::LockDisplayData(bool tryOnly) {
  if (displayLockCount_.fetch_add(1) > 0 && tryOnly) {
    displayLockCount_.fetch_sub(1);
    return nullptr;
  }
  CAudioParameterBuffer* b = GetInterfaceBuffer(kDisplayDataBuffer);
  if (!b || b->GetSize() == 0) {
    if (b) b->Unlock();
    displayLockCount_.fetch_sub(1);
    return nullptr;
  }
  return b->GetData(0);
}

void CAudioEffect::UnlockDisplayData(void* record) {
  if (record == nullptr) return;
  if (CAudioParameterBuffer* b = GetInterfaceBuffer(kDisplayDataBuffer)) {
    b->Unlock();
    b->Unlock();
  }
  displayLockCount_.fetch_sub(1);
}

bool CAudioEffect::ResetDisplayData() {
  CAudioParameterBuffer* b = GetInterfaceBuffer(kDisplayDataBuffer);
  if (!b) return false;
  b->ClearData();
  b->Unlock();
  return true;
}

int CAudioEffect::CopyInterfaceBuffersFrom(IAudioEffect* source, int id, int) {
  auto* from = dynamic_cast<CAudioEffect*>(source);
  if (from == nullptr) return -2;
  const bool all = id < 0;
  CAudioParameterBuffer* b = all ? from->GetInterfaceBuffer(-10) : from->GetInterfaceBuffer(id);
  while (b) {
    const int bid = b->GetId();
    if (CAudioParameterBuffer* own = GetInterfaceBuffer(bid)) {
      own->SetData(b->GetData(0), b->GetSize(), 0, 1, true);
      own->Unlock();
    }
    b->Unlock();
    b = all ? from->GetInterfaceBuffer(-9) : nullptr;
  }
  return 0;
}

int CAudioEffect::CopyInterfaceBuffersTo(IAudioEffect* target, int) {
  if (target == nullptr) return -2;
  if (interfaceBuffers_ == nullptr) return 0;
  interfaceBuffers_->LockReader();
  for (CAudioParameterBuffer* b = interfaceBuffers_->GetFirst(); b;
       b = interfaceBuffers_->GetNext())
    target->WriteInterfaceBuffer(b->GetId(), b->GetData(0), static_cast<unsigned>(b->GetSize()),
                                 true, 0);
  interfaceBuffers_->UnlockReader();
  return 0;
}
