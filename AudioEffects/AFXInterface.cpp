#include "AudioEffects/AFXInterface.h"

#include <algorithm>

#include "core/Memory.h"

namespace {

std::mutex g_listLock;
std::vector<CAFXInterface*>& globalList() {
  static std::vector<CAFXInterface*> list;
  return list;
}

}  // namespace

TInterfaceQueueListEntry::~TInterfaceQueueListEntry() {
  if (data) MyGlobalFreeMemPtr(data, unsigned(size), kAFXQueueMemType);
}

CAFXInterface::~CAFXInterface() { UnregisterInterface(this); }

int CAFXInterface::HasUsers() {
  if (userCount > 0) hasUsers = true;
  return userCount;
}

int CAFXInterface::QueueCount() {
  std::lock_guard<std::recursive_mutex> g(queueLock_);
  return int(queue_.size());
}

int CAFXInterface::AddQueueEntry(int size, uint32_t flags) {
  std::lock_guard<std::recursive_mutex> g(queueLock_);
  const int before = int(queue_.size());
  auto e = std::make_unique<TInterfaceQueueListEntry>();
  e->state = 1;
  e->size = size > 0 ? size : 0;
  e->flags = flags;
  queue_.push_back(std::move(e));
  return before;
}

int CAFXInterface::RemoveQueueEntryAt(int position) {
  std::lock_guard<std::recursive_mutex> g(queueLock_);
  if (position < 0 || position >= int(queue_.size())) return -2;
  queue_.erase(queue_.begin() + position);
  return 0;
}

int CAFXInterface::MarkEntryDone(int position) {
  std::lock_guard<std::recursive_mutex> g(queueLock_);
  const bool served = (uint32_t(GetServedMask()) & servedMaskWord) != 0;
  auto mark = [&](TInterfaceQueueListEntry& e) { e.state = served ? 2 : 1; };
  if (position < 0) {
    for (auto& e : queue_) mark(*e);
  } else {
    if (position >= int(queue_.size())) return -2;
    mark(*queue_[size_t(position)]);
  }
  return served ? 0 : -2;
}

int CAFXInterface::MarkEntryPending(int position) {
  std::lock_guard<std::recursive_mutex> g(queueLock_);
  if (position < 0) {
    for (auto& e : queue_) e->state = 1;
    return 0;
  }
  if (position >= int(queue_.size())) return -2;
  queue_[size_t(position)]->state = 1;
  return 0;
}

bool CAFXInterface::IsEntryDone(int position) {
  std::lock_guard<std::recursive_mutex> g(queueLock_);
  return position >= 0 && position < int(queue_.size()) && queue_[size_t(position)]->state == 2;
}

void* CAFXInterface::GetEntry(int position, int word, int* size) {
  std::lock_guard<std::recursive_mutex> g(queueLock_);
  if (queue_.empty() || position < 0 || position >= int(queue_.size())) return nullptr;
  TInterfaceQueueListEntry& e = *queue_[size_t(position)];
  if (e.size <= 0) return nullptr;
  if (!e.data) e.data = MyGlobalAllocMemPtr(unsigned(e.size), kAFXQueueMemType);
  if (!e.data) return nullptr;
  e.word = word;
  if (size) *size = e.size;
  return e.data;
}

int RegisterInterface(CAFXInterface* iface, int mask) {
  if (!iface) return -2;
  int bit = -1;
  for (int b : {4, 2, 1})
    if (mask & b) {
      bit = b;
      break;
    }
  {
    std::lock_guard<std::mutex> g(g_listLock);
    auto& list = globalList();
    if (std::find(list.begin(), list.end(), iface) == list.end()) list.push_back(iface);
  }
  iface->OnRegistered(bit);
  ++iface->userCount;
  iface->servedMaskWord |= uint32_t(bit);
  return -2;
}

void UnregisterInterface(CAFXInterface* iface) {
  std::lock_guard<std::mutex> g(g_listLock);
  auto& list = globalList();
  list.erase(std::remove(list.begin(), list.end(), iface), list.end());
}

int RegisteredInterfaceCount() {
  std::lock_guard<std::mutex> g(g_listLock);
  return int(globalList().size());
}

int CAFXGraphicContextInterface::findRecord(intptr_t key) const {
  for (size_t i = 0; i < contexts_.size(); ++i)
    if (contexts_[i].key == key) return int(i);
  return -1;
}

void CAFXGraphicContextInterface::removeRecordAt(int index) {
  const int position = contexts_[size_t(index)].position;
  RemoveQueueEntryAt(position);
  contexts_.erase(contexts_.begin() + index);
  // Later entries moved up by one.
  for (TAFXGrapicContextData& d : contexts_)
    if (d.position > position) --d.position;
}

int CAFXGraphicContextInterface::PostContext(intptr_t key, uint32_t flags, int size) {
  std::lock_guard<std::recursive_mutex> g(queueLock_);
  if ((flags & 3) == 3) flags = (flags & ~3u) | 1u;
  const int old = findRecord(key);
  if (old >= 0) removeRecordAt(old);
  const int position = AddQueueEntry(size, flags);
  contexts_.push_back(TAFXGrapicContextData{key, 0, position});
  return 0;
}

bool CAFXGraphicContextInterface::IsContextDone(intptr_t key) {
  std::lock_guard<std::recursive_mutex> g(queueLock_);
  const int i = findRecord(key);
  return i >= 0 && IsEntryDone(contexts_[size_t(i)].position);
}

void* CAFXGraphicContextInterface::GetContextEntry(intptr_t key, int word, int* size) {
  std::lock_guard<std::recursive_mutex> g(queueLock_);
  const int i = findRecord(key);
  return i < 0 ? nullptr : GetEntry(contexts_[size_t(i)].position, word, size);
}

int CAFXGraphicContextInterface::RemoveContext(intptr_t key) {
  std::lock_guard<std::recursive_mutex> g(queueLock_);
  const int i = findRecord(key);
  if (i < 0) return -2;
  removeRecordAt(i);
  return 0;
}

int CAFXGraphicContextInterface::MarkAllDone() {
  std::lock_guard<std::recursive_mutex> g(queueLock_);
  for (const TAFXGrapicContextData& d : contexts_) MarkEntryDone(d.position);
  return 0;
}

int CAFXGraphicContextInterface::MarkAllPending() {
  std::lock_guard<std::recursive_mutex> g(queueLock_);
  for (const TAFXGrapicContextData& d : contexts_) MarkEntryPending(d.position);
  return 0;
}

int CAFXGraphicContextInterface::ContextCount() {
  std::lock_guard<std::recursive_mutex> g(queueLock_);
  return int(contexts_.size());
}

int PlotPhasePairs(EffectDrawTarget* target, const int16_t* rect, const int16_t* pairs, int count,
                   uint32_t colour) {
  if (!target || !rect || !pairs) return -3;
  const int left = rect[0], top = rect[1], right = rect[2], bottom = rect[3];
  const int hh = (bottom - top) / 2, hw = (right - left) / 2;
  if (hh <= 0 || hw <= 0) return -2;
  const int cy = top + hh, dy = 65536 / hh, cx = left + hw, dx = 65536 / hw;
  for (int i = 0; i < count; ++i) {
    const int l = pairs[2 * i], r = pairs[2 * i + 1];
    target->SetPixel(cx + (r - l) / dx, cy - (l + r) / dy, colour);
  }
  return -2;
}
