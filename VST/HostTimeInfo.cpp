#include "VST/HostTimeInfo.h"

namespace {
HostTimeContext g_contexts[kHostTimeContexts];
int g_current = 0;

HostTimeContext* pick(int context) {
  if (context < 0) context = g_current;
  if (context >= kHostTimeContexts) return nullptr;
  return &g_contexts[context];
}
}  // namespace

int SetHostTimeInfo(int64_t position, int frames, int subOffset, int context) {
  HostTimeContext* c = pick(context);
  if (!c) return 1;
  if (context >= 0) g_current = context;
  if (subOffset < 0) {
    if (c->open) c->lastEnd = c->position + c->frames;
    c->position = position;
    c->frames = frames;
    c->subOffset = 0;
    c->open = 1;
    ++c->blocks;
  } else {
    c->subOffset = subOffset;
  }
  return 1;
}

int EndHostTimeInfo(int context) {
  if (HostTimeContext* c = pick(context)) {
    if (c->open) c->lastEnd = c->position + c->frames;
    c->open = 0;
  }
  return 1;
}

HostTimeContext* GetHostTimeContext(int context) { return pick(context); }

void ResetPluginPlayState() {
  for (HostTimeContext& c : g_contexts) c = HostTimeContext{};
  g_current = 0;
}
