#include <atomic>
#include <cstring>
#include <new>

#include "AudioEffects/EffectLibrary.h"
#include "core/Memory.h"
#include "core/ProjectLifecycle.h"

namespace {

std::atomic<SideChainMuteHook> g_muteHook{nullptr};
std::atomic<SideChainRenderHook> g_renderHook{nullptr};

// The work buffer's memory type and its size without a render context.
constexpr MemType kSideChainMemType = 42;
constexpr int kDefaultWorkBytes = 65536;
// The plug-in block size the host reports (CAudioHost::GetHostBlockSize).
constexpr int kHostBlockFrames = 4096;

ISCTrack* AsTrack(const std::unique_ptr<ISideChain>& chain) {
  return dynamic_cast<ISCTrack*>(chain.get());
}

}  // namespace

void SetSideChainMuteHook(SideChainMuteHook hook) { g_muteHook.store(hook); }
SideChainMuteHook GetSideChainMuteHook() { return g_muteHook.load(); }
void SetSideChainRenderHook(SideChainRenderHook hook) { g_renderHook.store(hook); }
SideChainRenderHook GetSideChainRenderHook() { return g_renderHook.load(); }

ISCTrackImpl::~ISCTrackImpl() {
  if (work_) MyGlobalFreeMemPtr(work_, static_cast<unsigned>(workBytes_), kSideChainMemType);
}

// Made anew when smaller than needed or more than twice as large; the
// first read of a size allocates, later reads of it do not.
bool ISCTrackImpl::EnsureWork(int bytes) {
  if (bytes <= 0) return false;
  if (work_ && workBytes_ >= bytes && workBytes_ <= 2 * bytes) return true;
  if (work_) MyGlobalFreeMemPtr(work_, static_cast<unsigned>(workBytes_), kSideChainMemType);
  work_ = static_cast<float*>(MyGlobalAllocMemPtr(static_cast<unsigned>(bytes), kSideChainMemType));
  workBytes_ = work_ ? bytes : 0;
  return work_ != nullptr;
}

bool ISCTrackImpl::ReadSideChain(const SideChainRenderContext* context, ProjektInfo* project,
                                 int ownerTrack, float* output, int outputBytes,
                                 const SideChainBlock& block, unsigned flags) {
  int need = kDefaultWorkBytes;
  if (context) {
    need = context->channelBufferBytes[0] > context->channelBufferBytes[1]
               ? context->channelBufferBytes[0]
               : context->channelBufferBytes[1];
  } else if (flags) {
    need = kHostBlockFrames * ((flags & 2) ? 2 : 1) * ((flags & 1) ? 4 : 2);
  }
  if (!EnsureWork(need)) return false;
  int source = source_;
  if (ownerTrack >= 0) {
    if (source == kSideChainTrackBefore) source = ownerTrack - 1;
    else if (source == kSideChainTrackAfter) source = ownerTrack + 1;
  }
  std::memset(work_, 0, static_cast<size_t>(workBytes_));
  // A negative source (none, or no track before the first) renders nothing.
  const SideChainRenderHook render = g_renderHook.load();
  if (render && source >= 0 && output &&
      render(context, project, source, ownerTrack, work_, output, block) != 0)
    return true;
  if (output && outputBytes >= 1) {
    std::memset(output, 0, static_cast<size_t>(outputBytes));
    return true;
  }
  return false;
}

void SideChainRegistry::RemoveAll() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  chains_.clear();
  cursor_ = -1;
}

int SideChainRegistry::LowestFree(int from) {
  for (int n = from; n <= kSideChainMaxNumber; ++n)
    if (chains_.find(n) == chains_.end()) return n;
  return -1;
}

void SideChainRegistry::Store(int number, int sourceTrack) {
  chains_[number].reset(new (std::nothrow) CSCTrack(sourceTrack));
}

int SideChainRegistry::AddSideChain(int sourceTrack, int previous) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  RemoveSideChain(previous);
  const int number = LowestFree(0);
  if (number < 0) return -1;
  Store(number, sourceTrack);
  if (!chains_[number]) {
    chains_.erase(number);
    return -1;
  }
  MarkSourceTrack(sourceTrack, true);
  return number;
}

bool SideChainRegistry::RemoveSideChain(int number) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  const auto it = chains_.find(number);
  if (it == chains_.end() || !it->second) return false;
  ISCTrack* track = AsTrack(it->second);
  const int source = track ? track->GetSourceTrack() : kSideChainNoTrack;
  chains_.erase(it);
  if (source != kSideChainNoTrack) MarkSourceTrack(source, false);
  return true;
}

bool SideChainRegistry::SetSideChainTrack(int sourceTrack, int number) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  const auto it = chains_.find(number);
  ISCTrack* track = it == chains_.end() ? nullptr : AsTrack(it->second);
  if (!track) return false;
  track->SetSourceTrack(sourceTrack);
  return track->GetSourceTrack() == sourceTrack;
}

int SideChainRegistry::GetSideChainTrack(int number) {
  if (number < 0 || project_ != GetMixerProject()) return kSideChainNoTrack;
  std::lock_guard<std::recursive_mutex> hold(lock_);
  const auto it = chains_.find(number);
  ISCTrack* track = it == chains_.end() ? nullptr : AsTrack(it->second);
  return track ? track->GetSourceTrack() : kSideChainNoTrack;
}

bool SideChainRegistry::ReadSideChain(int number, const SideChainRenderContext* context,
                                      int ownerTrack, float* output, int outputBytes,
                                      const SideChainBlock& block, unsigned flags) {
  if (number < 0 || project_ != GetMixerProject()) return false;
  // Held for the read: side chains are destroyed only under the lock.
  std::lock_guard<std::recursive_mutex> hold(lock_);
  const auto it = chains_.find(number);
  ISCTrack* track = it == chains_.end() ? nullptr : AsTrack(it->second);
  return track && track->ReadSideChain(context, project_, ownerTrack, output, outputBytes, block,
                                       flags);
}

bool SideChainRegistry::NextEntry(SideChainEntry* entry, bool restart) {
  if (!entry) return false;
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (restart) cursor_ = -1;
  for (auto it = chains_.upper_bound(cursor_); it != chains_.end(); ++it) {
    cursor_ = it->first;
    ISCTrack* track = AsTrack(it->second);
    if (!track || it->first < 0) continue;
    entry->word0 = track->Reserved();
    entry->number = it->first;
    entry->sourceTrack = track->GetSourceTrack();
    return true;
  }
  return false;
}

bool SideChainRegistry::LoadEntry(const SideChainEntry& entry, bool clearFirst) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (clearFirst) RemoveAll();
  if (entry.number < 0 || entry.word0 != 0 || chains_.count(entry.number)) return false;
  Store(entry.number, entry.sourceTrack);
  if (!chains_[entry.number]) {
    chains_.erase(entry.number);
    return false;
  }
  return true;
}

SideChainRegistry* SideChainRegistry::Clone(ProjektInfo* project) {
  SideChainRegistry* copy = new (std::nothrow) SideChainRegistry(project);
  if (copy) copy->CopyFrom(*this);
  return copy;
}

bool SideChainRegistry::CopyFrom(SideChainRegistry& other) {
  if (&other == this) return !chains_.empty();
  RemoveAll();
  std::scoped_lock hold(lock_, other.lock_);
  bool copied = false;
  for (const auto& [number, chain] : other.chains_) {
    ISCTrack* track = AsTrack(chain);
    if (!track) continue;
    Store(number, track->GetSourceTrack());
    if (chains_[number])
      copied = true;
    else
      chains_.erase(number);
  }
  return copied;
}

void SideChainRegistry::MarkSourceTrack(int track, bool on) {
  if (track < 0) return;
  if (SideChainMuteHook hook = g_muteHook.load()) hook(project_, track, on);
}

int SideChainRegistry::EntryCount() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return static_cast<int>(chains_.size());
}

int SideChainRegistry::Register(int track) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  for (const auto& [number, chain] : chains_) {
    ISCTrack* t = AsTrack(chain);
    if (t && t->GetSourceTrack() == track) return number;
  }
  const int number = LowestFree(1);
  if (number < 0) return -1;
  Store(number, track);
  if (!chains_[number]) {
    chains_.erase(number);
    return -1;
  }
  return number;
}

bool SideChainRegistry::Unregister(int sourceId) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return chains_.erase(sourceId) > 0;
}

bool SideChainRegistry::IsSourceTrack(int track) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  for (const auto& [number, chain] : chains_) {
    ISCTrack* t = AsTrack(chain);
    if (t && t->GetSourceTrack() == track) return true;
  }
  return false;
}
