#include "RIRIDLibraries/ririd/Source/QVListener.h"

#include <algorithm>

int CQV_ListenerAccu::AddListener(CQV_Listener* listener, uint32_t mask) {
  if (listener == nullptr) return 0;
  SetListenerMask(listener, mask);
  Add(listener);
  return 1;
}

void CQV_ListenerAccu::RemoveListener(CQV_Listener* listener) {
  if (listener == nullptr) return;
  Remove(listener);
  std::erase_if(masks_, [&](const auto& entry) { return entry.first == listener; });
}

void CQV_ListenerAccu::SetListenerMask(CQV_Listener* listener, uint32_t mask) {
  if (listener == nullptr) return;
  for (auto& entry : masks_) {
    if (entry.first == listener) {
      entry.second = mask;
      return;
    }
  }
  if (mask != 0) masks_.emplace_back(listener, mask);
}

uint32_t CQV_ListenerAccu::GetListenerMask(CQV_Listener* listener) const {
  if (listener == nullptr) return 0;
  for (const auto& entry : masks_) {
    if (entry.first == listener) return entry.second;
  }
  return 0;
}

bool CQV_ListenerAccu::enter(uint32_t bit) {
  if (busyMark_) {
    if ((reentrancy_ & 0xFF) != 0) return false;
    reentrancy_ = (reentrancy_ & ~0xFFu) | 1u;
    return true;
  }
  if ((reentrancy_ & bit) != 0) return false;
  reentrancy_ |= bit;
  return true;
}

void CQV_ListenerAccu::leave(uint32_t bit) {
  if (busyMark_) {
    reentrancy_ &= ~0xFFu;
  } else {
    reentrancy_ &= ~bit;
  }
}
