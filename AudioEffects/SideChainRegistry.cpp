#include <atomic>
#include <new>

#include "AudioEffects/EffectLibrary.h"
#include "core/ProjectLifecycle.h"

namespace {

std::atomic<SideChainMuteHook> g_muteHook{nullptr};

ISCTrack* AsTrack(const std::unique_ptr<ISideChain>& chain) {
  return dynamic_cast<ISCTrack*>(chain.get());
}

}  // namespace

void SetSideChainMuteHook(SideChainMuteHook hook) { g_muteHook.store(hook); }
SideChainMuteHook GetSideChainMuteHook() { return g_muteHook.load(); }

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
