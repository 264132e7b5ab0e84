// Interface objects of the effect framework and the queues through which
// an effect hands data to the windows that show it.
//
// CAFXInterface: a served-mask word, a user count and a queue of entries
// (state 1 pending, 2 done; a data block made on its first request). The
// global interface list holds every registered interface object.
// CAFXGraphicContextInterface adds records that bind a drawing context's
// key to its queue entry; CAudioEffect derives from it as its second base,
// so IAudioEffect's slot order stays as it is.
//
// The queue and the record list are guarded by the object's own lock;
// effects post from the audio thread only through PostContext, which never
// waits longer than the lock's hold by the window side. Data blocks are
// made on the main thread (GetEntry).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

constexpr int kAFXQueueMemType = 27;

// An object an entry owns and destroys with itself.
struct AFXQueueOwned {
  virtual ~AFXQueueOwned() = default;
};

struct TInterfaceQueueListEntry {
  int32_t state = 1;  // 1 pending, 2 done
  int32_t word = 0;
  uint32_t flags = 0;
  int32_t size = 0;
  void* data = nullptr;  // made on the first GetEntry, freed with the entry
  std::unique_ptr<AFXQueueOwned> owned[2];
  ~TInterfaceQueueListEntry();
};

class CAFXInterface {
 public:
  CAFXInterface() = default;
  virtual ~CAFXInterface();
  CAFXInterface(const CAFXInterface&) = delete;
  CAFXInterface& operator=(const CAFXInterface&) = delete;

  virtual int GetServedMask() { return 0; }
  virtual int OnRegistered(int) { return -1; }

  int HasUsers();
  int AddQueueEntry(int size, uint32_t flags);
  int RemoveQueueEntryAt(int position);
  int MarkEntryDone(int position);
  int MarkEntryPending(int position);
  bool IsEntryDone(int position);
  void* GetEntry(int position, int word, int* size);
  int QueueCount();

  uint32_t servedMaskWord = 0;
  int32_t userCount = 0;
  bool hasUsers = false;

 protected:
  std::recursive_mutex queueLock_;
  std::vector<std::unique_ptr<TInterfaceQueueListEntry>> queue_;
};

// Registers the interface for the highest of the bits 1, 2 and 4 present in
// mask (all bits when none is): appended to the global list once, told by
// OnRegistered, one user more. Answers -2, as the framework always has.
int RegisterInterface(CAFXInterface* iface, int mask);
// Leaves the global list (the interface's destructor does this too).
void UnregisterInterface(CAFXInterface* iface);
int RegisteredInterfaceCount();

struct TAFXGrapicContextData {
  intptr_t key = 0;
  int32_t word = 0;
  int32_t position = 0;
};

// Where an effect's display draws: one pixel at a time.
struct EffectDrawTarget {
  virtual ~EffectDrawTarget() = default;
  virtual void SetPixel(int x, int y, uint32_t colour) = 0;
};

// Plots `count` pairs of 16-bit left and right values as a phase scope in
// the rectangle (left, top, right, bottom): mid upwards, side to the right.
// -3 when a pointer is missing, else -2 (the caller draws the rest).
int PlotPhasePairs(EffectDrawTarget* target, const int16_t* rect, const int16_t* pairs, int count,
                   uint32_t colour);

class CAFXGraphicContextInterface : public CAFXInterface {
 public:
  int GetServedMask() override { return 4; }
  // The display operations of an effect that has a display: the open
  // request, and the drawing request (target, rectangle, 16-bit sample
  // pairs, the rack's colour). -1 for an effect without one.
  virtual int OpenGraphics() { return -1; }
  virtual int DrawGraphics(EffectDrawTarget* /*target*/, const int16_t* /*rect*/,
                           const int16_t* /*pairs*/, uint32_t /*colour*/) {
    return -1;
  }
  int OnRegistered(int) override { return -1; }
  virtual int QueryContext(int a, int b) { return (a && b) ? -1 : -3; }

  int PostContext(intptr_t key, uint32_t flags, int size);
  bool IsContextDone(intptr_t key);
  void* GetContextEntry(intptr_t key, int word, int* size);
  int RemoveContext(intptr_t key);
  int MarkAllDone();
  int MarkAllPending();
  int ContextCount();

 private:
  int findRecord(intptr_t key) const;
  void removeRecordAt(int index);
  std::vector<TAFXGrapicContextData> contexts_;
};
