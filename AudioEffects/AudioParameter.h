// Parameter objects, interface buffers and presets of an effect.
//
// A parameter's range and value are atomics: dialogs and automation write
// them on the main thread while the playback and driver threads read them
// during processing, so every access is a single lock-free load or store.
// Interface buffers are created, resized and deleted on the main thread; the
// use counter keeps a buffer alive while any thread holds it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class CAudioParameter {
 public:
  CAudioParameter(int effectType, int id, const char* name, unsigned flags)
      : name_(name ? name : ""), id_(id), effectType_(effectType), flags_(flags) {}
  virtual ~CAudioParameter() = default;

  int GetId() const { return id_; }
  const char* GetName() const { return name_.c_str(); }
  unsigned GetFlags() const { return flags_; }
  int GetEffectType() const { return effectType_; }
  int Lock() { return ++useCount_; }
  int Unlock() {
    int count = useCount_.load();
    while (count > 0 && !useCount_.compare_exchange_weak(count, count - 1)) {
    }
    return count > 0 ? count - 1 : 0;
  }
  int GetUseCount() const { return useCount_.load(); }

 private:
  std::string name_;
  int id_;
  int effectType_;
  std::atomic<int> useCount_{0};
  unsigned flags_;
};

// A scalar parameter: lock-free reads and writes from any thread.
class CAudioEffectParameter : public CAudioParameter {
 public:
  CAudioEffectParameter(int effectType, int id, const char* name, float min, float max, float def,
                        unsigned flags)
      : CAudioParameter(effectType, id, name, flags),
        max_(max),
        min_(min),
        default_(def),
        value_(def) {}

  bool GetParamRange(float* min, float* max, float* def) const {
    if (min) *min = min_.load();
    if (max) *max = max_.load();
    if (def) *def = default_.load();
    return true;
  }
  // Stores the range when min < max and min <= def <= max; the value stays.
  bool SetParamRange(float min, float max, float def) {
    if (!(min < max) || def < min || def > max) return false;
    min_.store(min);
    max_.store(max);
    default_.store(def);
    return true;
  }
  float GetParamValue() const { return value_.load(std::memory_order_relaxed); }
  void SetParamValue(float value, bool clamp) {
    if (clamp) {
      if (value < min_.load()) value = min_.load();
      if (value > max_.load()) value = max_.load();
    }
    value_.store(value, std::memory_order_relaxed);
  }
  // Replaces the value with a quarter of itself if it is still `seen`.
  void DecayFrom(float seen) { value_.compare_exchange_strong(seen, seen * 0.25f); }
  void ResetParamToDefault() { value_.store(default_.load()); }
  int GetParamAutomationLane() const { return lane_.load(); }
  void SetParamAutomationLane(int lane) { lane_.store(lane); }

 private:
  std::atomic<float> max_;
  std::atomic<float> min_;
  std::atomic<float> default_;
  std::atomic<float> value_;
  std::atomic<int> lane_{-1};
};

// A numbered block of bulk data (curves, prints, texts, display data).
class CAudioParameterBuffer : public CAudioParameter {
 public:
  static constexpr int kFloatKind = 2;
  static constexpr int kByteKind = 8;

  CAudioParameterBuffer(int kind, int effectType, int id, const char* name, int count,
                        const void* data, unsigned flags = 0);
  int GetKind() const { return kind_; }
  int GetElementSize() const { return kind_ == kFloatKind ? 4 : 1; }
  // Pointer to room for `count` elements of buffer `which` (0 current,
  // 1 second), grown when needed; null when it cannot grow.
  void* GetData(int count, int which = 0);
  int GetCount(int which = 0) const { return GetSize(which) / GetElementSize(); }
  int GetSize(int which = 0) const { return static_cast<int>(Buffer(which).size()); }
  int GrowBy(int bytes);
  // Copies `length` bytes in; with resize the buffer takes that size,
  // otherwise it only grows. Returns the bytes copied.
  int SetData(const void* src, unsigned length, bool resize, int which = 0);
  int ReadData(void* dst, unsigned dstLength) const;
  void ClearData();

 private:
  const std::vector<uint8_t>& Buffer(int which) const { return which == 1 ? second_ : current_; }
  std::vector<uint8_t>& Buffer(int which) { return which == 1 ? second_ : current_; }

  int kind_;
  std::vector<uint8_t> current_;
  std::vector<uint8_t> second_;
};

class CAudioParameterFloatBuffer : public CAudioParameterBuffer {
 public:
  CAudioParameterFloatBuffer(int effectType, int id, const char* name, int count, const float* data)
      : CAudioParameterBuffer(kFloatKind, effectType, id, name, count, data) {}
};

class CAudioParameterByteBuffer : public CAudioParameterBuffer {
 public:
  CAudioParameterByteBuffer(int effectType, int id, const char* name, int count, const void* data)
      : CAudioParameterBuffer(kByteKind, effectType, id, name, count, data) {}
};

// One preset: named values by parameter id, owned by its list.
struct AudioEffectPreset {
  char name[65] = {};
  std::vector<float*> valuePointers;
  std::vector<int32_t> ids;
  int32_t count = 0;
  uint8_t hidden = 0;
  std::vector<float> values;  // the storage behind valuePointers
};
