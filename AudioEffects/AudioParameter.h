// Parameter records, parameter buffers and presets of an effect.
//
// A scalar parameter's range and value are atomics: dialogs and automation
// write them on the main thread while the playback and driver threads read
// them during processing, so every access is a single lock-free load or
// store. Parameter buffers carry no lock of their own: the effect guards its
// buffer list with the list's lock and hands buffers out locked through the
// use counter; DSP code and editors that touch one block at the same time
// take the effect's DSP lock around the change.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// The common head of every parameter record.
class CAudioParameter {
 public:
  // Flag bits of a record.
  static constexpr unsigned kNotStored = 1;  // a buffer skipped when the effect is saved
  static constexpr unsigned kPlainText = 8;  // a buffer the INI writer stores as plain text

  CAudioParameter(int ownerType, int id, const char* name, unsigned flags)
      : name_(name ? name : ""), id_(id), ownerType_(ownerType), flags_(flags) {}
  virtual ~CAudioParameter() = default;

  int GetId() const { return id_; }
  // The name given at construction; an empty text when none was given.
  const char* GetName() const { return name_.c_str(); }
  unsigned GetFlags() const { return flags_; }
  // The type id of the owning effect at construction.
  int GetOwnerType() const { return ownerType_; }
  int GetEffectType() const { return ownerType_; }
  int Lock() { return ++useCount_; }
  // One use less unless the count is already 0; the resulting count.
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
  int ownerType_;
  std::atomic<int> useCount_{0};
  unsigned flags_;
};

// A scalar parameter: one float with a range and a default, lock-free from
// any thread. (Formerly CAudioEffectParameter, with GetParamRange,
// SetParamRange, GetParamValue, SetParamValue and ResetParamToDefault.)
class CAudioParameterFloat : public CAudioParameter {
 public:
  CAudioParameterFloat(int ownerType, int id, const char* name, float min, float max, float def,
                       unsigned flags)
      : CAudioParameter(ownerType, id, name, flags),
        max_(max),
        min_(min),
        default_(def),
        value_(def) {}

  // Fills each output given; false when none is.
  bool GetRange(float* min, float* max, float* def) const {
    if (!min && !max && !def) return false;
    if (min) *min = min_.load();
    if (max) *max = max_.load();
    if (def) *def = default_.load();
    return true;
  }
  // Stores the range when min < max and min <= def <= max; the value stays.
  bool SetRange(float min, float max, float def) {
    if (!(min < max) || !(def >= min) || !(def <= max)) return false;
    min_.store(min);
    max_.store(max);
    default_.store(def);
    return true;
  }
  float GetValue() const { return value_.load(std::memory_order_relaxed); }
  // With clamp a value below min becomes min and any value not <= max (NaN
  // included) becomes max.
  bool SetValue(float value, bool clamp) {
    if (clamp) {
      if (value < min_.load()) value = min_.load();
      if (!(value <= max_.load())) value = max_.load();
    }
    value_.store(value, std::memory_order_relaxed);
    return true;
  }
  // Replaces the value with a quarter of itself if it is still `seen`.
  void DecayFrom(float seen) { value_.compare_exchange_strong(seen, seen * 0.25f); }
  void ResetValue() { value_.store(default_.load()); }
  // The link index the parameter lookup follows to a linked effect; -1 none.
  int GetLink() const { return link_.load(); }
  void SetLink(int link) { link_.store(link); }
  int GetParamAutomationLane() const { return lane_.load(); }
  void SetParamAutomationLane(int lane) { lane_.store(lane); }

 private:
  std::atomic<float> max_;
  std::atomic<float> min_;
  std::atomic<float> default_;
  std::atomic<float> value_;
  std::atomic<int> link_{-1};
  std::atomic<int> lane_{-1};
};

// A block of elements of fixed size (curves, prints, texts, display data)
// with a block of default contents and an optional staging block. The
// selector `which` picks the current block when its low byte is 0 and the
// staging block otherwise. All sizes are in bytes unless said.
class CAudioParameterBuffer : public CAudioParameter {
 public:
  static constexpr int kFloatType = 2;
  static constexpr int kByteType = 8;

  CAudioParameterBuffer(int ownerType, int id, const char* name, int count, int elementSize,
                        const void* init, int initCount, unsigned flags);
  ~CAudioParameterBuffer() override;
  CAudioParameterBuffer(const CAudioParameterBuffer&) = delete;
  CAudioParameterBuffer& operator=(const CAudioParameterBuffer&) = delete;

  // The type code written into files and compared on loading: 2 or 8.
  virtual int GetType() const = 0;
  // 0 after a failed allocation from nothing.
  int GetElementSize() const { return elementSize_; }
  int GetSize(int which = 0) const { return IsStaging(which) ? stagingSize_ : dataSize_; }
  int GetCount(int which = 0) const {
    return elementSize_ <= 0 ? 0 : GetSize(which) / elementSize_;
  }
  // The selected block; with count > 0 the current block is first grown to
  // hold count elements (null when it cannot be). The staging block is not
  // grown: a request larger than it gives null.
  void* GetData(int count = 0, int which = 0);
  // Grows (delta > 0) or shrinks the current block, keeping its leading bytes;
  // a delta that leaves no bytes does nothing. Returns the size.
  int Resize(int delta);
  // Copies src into the selected block at index * unit (at 0, with the block
  // replaced by one of exactly `length` bytes, when resize is set or the
  // block is smaller than the data). `effect` and `spare` are not used.
  // Returns the bytes copied.
  int SetData(const void* src, int length, int index, int unit, bool resize, void* effect = nullptr,
              int spare = 0, int which = 0);
  // Copies from the current block at index * unit; the bytes copied.
  int ReadData(void* dst, int dstLength, int index = 0, int unit = 1) const;
  bool HasStaging() const { return staging_ != nullptr && stagingSize_ > 0; }
  void FreeStaging();
  // Replaces the default block's contents (the current block is untouched);
  // the bytes copied.
  int SetDefaults(const void* src, int length);
  // Copies the default block into the current block and zero-fills the rest.
  void ResetToDefaults();
  // Zero-fills the current and the staging block.
  void ClearData();

  // The load rule of stored blocks: a stored block of `storedLength` bytes
  // replaces the block (resize) when it is longer than the current one or
  // shorter by more than 5 %; otherwise it is copied into the existing block
  // and the tail keeps its contents.
  static bool ResizeOnLoad(int64_t storedLength, int64_t currentSize) {
    if (storedLength == currentSize) return false;
    return storedLength > currentSize || currentSize - storedLength > currentSize / 20;
  }

 private:
  static bool IsStaging(int which) { return (which & 0xff) != 0; }

  uint8_t* data_ = nullptr;
  int dataSize_ = 0;
  int elementSize_;
  uint8_t* defaults_ = nullptr;
  int defaultsSize_ = 0;
  uint8_t* staging_ = nullptr;
  int stagingSize_ = 0;
};

class CAudioParameterFloatBuffer : public CAudioParameterBuffer {
 public:
  CAudioParameterFloatBuffer(int ownerType, int id, const char* name, int count, const float* init,
                             int initCount, unsigned flags = 0)
      : CAudioParameterBuffer(ownerType, id, name, count, 4, init, initCount, flags) {}
  int GetType() const override { return kFloatType; }
};

class CAudioParameterByteBuffer : public CAudioParameterBuffer {
 public:
  CAudioParameterByteBuffer(int ownerType, int id, const char* name, int count, const void* init,
                            int initCount, unsigned flags = 0)
      : CAudioParameterBuffer(ownerType, id, name, count, 1, init, initCount, flags) {}
  int GetType() const override { return kByteType; }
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
