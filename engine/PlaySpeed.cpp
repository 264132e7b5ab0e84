#include "engine/PlaySpeed.h"

#include <cmath>
#include <vector>

#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "engine/EngineServices.h"
#include "engine/PlayUnit.h"
#include "platform/base/Sync.h"

std::atomic<double> LiveInputSpeed{1.0};

namespace {

struct PlayContext {
  PlayUnit* unit;
  int64_t renderPosition;
  double speed;
  int32_t direction;
  uint8_t directionChanged;
  uint8_t speedChanged;
};

struct PendingChange {
  int64_t position;
  double speed;
};

struct PlayContextTable {
  std::atomic<double> current{1.0};
  double target = 1.0;
  double base = 1.0;
  // One more than kept: an append may briefly hold eleven before folding.
  PendingChange pending[kMaxPendingSpeedChanges + 1] = {};
  int pendingCount = 0;
  std::vector<PlayContext*> contexts;  // empty slots are null
  int used = 0;
  plat::CriticalSection lock;

  ~PlayContextTable() {
    for (PlayContext* c : contexts) delete c;
  }

  PlayContext* find(const PlayUnit* unit) {
    for (auto it = contexts.rbegin(); it != contexts.rend(); ++it)
      if (*it && (*it)->unit == unit) return *it;
    return nullptr;
  }

  void removePending(int index) {
    for (int i = index; i + 1 < pendingCount; ++i) pending[i] = pending[i + 1];
    --pendingCount;
  }

  void setTarget(double value) {
    plat::CriticalSectionLock guard(lock);
    target = value;
    if (used == 0) {
      base = value;
      current.store(value);
    }
  }
};

PlayContextTable& table() {
  static PlayContextTable t;
  return t;
}

bool isLiveInput() {
  ProjektInfo* p = GetPlayOrActiveProject();
  return p && GetLiveInputMode(p, nullptr, 0) != 0;
}

double quantisedLiveSpeed() {
  const double s = LiveInputSpeed.load();
  const double sign = s < 0 ? -1.0 : 1.0;
  const double a = std::fabs(s);
  for (double c : {2.0, 1.0, 0.5, 0.25, 0.125, 0.0625, 0.03125})
    if (a > 0.707 * c) return sign * c;
  return 0.0;
}

}  // namespace

double GetPlaySpeed(int kind) {
  if (kind == 1 || (kind == 2 && isLiveInput())) return quantisedLiveSpeed();
  return table().current.load();
}

void SetPlaySpeed(double speed) {
  double value = speed;
  if (isLiveInput()) {
    LiveInputSpeed.store(speed);
    value = speed > 0.001 ? 1.0 : (speed < -0.001 ? -1.0 : 0.0);
  } else {
    LiveInputSpeed.store(1.0);
  }
  table().setTarget(value);
}

void ReversePlayDirection() { table().setTarget(-table().current.load()); }

int RegisterPlayContext(PlayUnit* unit) {
  if (!unit) return 0;
  PlayContextTable& t = table();
  plat::CriticalSectionLock guard(t.lock);
  if (t.contexts.empty()) t.contexts.assign(128, nullptr);
  if (t.find(unit)) return 1;
  size_t slot = 0;
  while (slot < t.contexts.size() && t.contexts[slot]) ++slot;
  if (slot == t.contexts.size()) t.contexts.push_back(nullptr);
  const double speed = t.current.load();
  t.contexts[slot] = new PlayContext{unit, 0, speed, speed < 0 ? -1 : 1, 0, 0};
  ++t.used;
  return 1;
}

int UnregisterPlayContext(PlayUnit* unit) {
  PlayContextTable& t = table();
  plat::CriticalSectionLock guard(t.lock);
  for (size_t i = t.contexts.size(); i-- > 0;) {
    if (t.contexts[i] && t.contexts[i]->unit == unit) {
      delete t.contexts[i];
      t.contexts[i] = nullptr;
      if (--t.used == 0) {
        t.pendingCount = 0;
        std::vector<PlayContext*>().swap(t.contexts);
        t.base = t.target;
        t.current.store(t.target);
      }
      return 1;
    }
  }
  return 0;
}

int AdvancePlayContext(PlayUnit* unit) {
  PlayContextTable& t = table();
  plat::CriticalSectionLock guard(t.lock);
  if (t.used == 0) {
    t.current.store(t.target);
    return 0;
  }
  PlayContext* ctx = nullptr;
  int64_t lowest = INT64_MAX, highest = INT64_MIN;
  for (PlayContext* c : t.contexts) {
    if (!c) continue;
    lowest = std::min(lowest, c->renderPosition);
    highest = std::max(highest, c->renderPosition);
    if (c->unit == unit) ctx = c;
  }
  if (!ctx) return 0;

  if (ctx->renderPosition >= highest && t.current.load() != t.target) {
    t.current.store(t.target);
    if (t.used < 2) {
      t.base = t.target;
    } else {
      t.pending[t.pendingCount++] = {highest, t.target};
      while (t.pendingCount > kMaxPendingSpeedChanges) {
        t.base = t.pending[0].speed;
        t.removePending(0);
      }
    }
  }

  double speed = t.base;
  for (int i = 0; i < t.pendingCount;) {
    const PendingChange change = t.pending[i];
    if (change.position > ctx->renderPosition) break;
    speed = change.speed;
    if (lowest >= 0 && change.position < lowest) {
      t.base = change.speed;
      t.removePending(i);
    } else {
      ++i;
    }
  }

  const double old = ctx->speed;
  const bool speedChanged = speed != old;
  bool directionChanged = false;
  if (speed < 0 && ctx->direction > 0) {
    ctx->direction = -1;
    directionChanged = true;
  } else if (speed > 0 && ctx->direction < 0) {
    ctx->direction = 1;
    directionChanged = true;
  }
  if (directionChanged) {
    unit->stateBits |= kUnitStateJump;
    if (speedChanged && std::fabs(old) < 0.001) unit->stateBits |= kUnitStateResetEffects;
  } else if (speedChanged) {
    if (std::fabs(speed) < 0.001) unit->stateBits |= kUnitStateJump;
    if (std::fabs(old) < 0.001) unit->stateBits |= kUnitStateResetEffects;
  }
  ctx->directionChanged = directionChanged;
  ctx->speedChanged = speedChanged;
  ctx->speed = speed;
  ctx->renderPosition += unit->framesToRender;
  return 1;
}

double GetUnitPlaySpeed(PlayUnit* unit) {
  if (!unit) return 1.0;
  PlayContextTable& t = table();
  plat::CriticalSectionLock guard(t.lock);
  if (PlayContext* c = t.find(unit)) return c->speed;
  return t.current.load();
}

uint8_t GetUnitDirectionChanged(PlayUnit* unit) {
  PlayContextTable& t = table();
  plat::CriticalSectionLock guard(t.lock);
  PlayContext* c = t.find(unit);
  return c ? c->directionChanged : 0;
}

uint8_t GetUnitSpeedChanged(PlayUnit* unit) {
  PlayContextTable& t = table();
  plat::CriticalSectionLock guard(t.lock);
  PlayContext* c = t.find(unit);
  return c ? c->speedChanged : 0;
}

void ClearPlayContexts() {
  PlayContextTable& t = table();
  plat::CriticalSectionLock guard(t.lock);
  for (PlayContext*& c : t.contexts) {
    delete c;
    c = nullptr;
  }
  std::vector<PlayContext*>().swap(t.contexts);
  t.used = 0;
  t.pendingCount = 0;
  t.base = t.target;
  t.current.store(t.target);
}

int GetPendingSpeedChangeCount() {
  PlayContextTable& t = table();
  plat::CriticalSectionLock guard(t.lock);
  return t.pendingCount;
}

double GetBaseSpeed() {
  PlayContextTable& t = table();
  plat::CriticalSectionLock guard(t.lock);
  return t.base;
}

void SetPracticeMode(int on, ProjektInfo* project) {
  if (!project) project = GetMixerProject();
  if (!project) return;
  if (on && project->pi_Kind == kProjektKindVip &&
      !(project->pi_OutputMode & kPiOutputChildProject))
    project->pi_Options |= kPiOptionPracticeMode;
  else
    project->pi_Options &= ~kPiOptionPracticeMode;
}

int IsPracticeMode(ProjektInfo* project) {
  if (!project) project = GetMixerProject();
  return project && (project->pi_Options & kPiOptionPracticeMode) ? 1 : 0;
}
